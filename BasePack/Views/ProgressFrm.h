#pragma once
// The "Status" window of long exports: a main progress bar and an optional
// auxiliary one, each with its percentage line and status text, and a Cancel
// button that the working code polls through ProgressAbort(). Modeless and
// stay-on-top; it refuses to close while the work runs. UI thread only.

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

#include <cstdint>

class TProgressFrm : public TForm {
public:
    // Shows itself at the short height, the auxiliary part hidden.
    explicit TProgressFrm(TComponent* owner);

    // The main bar's percent and status text; exactly 100 completes the work.
    void Progress(int percent, const AnsiString& text);
    // The auxiliary bar's percent and status text, the window made tall
    // enough to show it on the first call.
    void AuxProgress(int percent, const AnsiString& text);
    // Hides and empties the auxiliary part, back at the short height.
    void CloseAuxProgress();
    // Ends the work as aborted and closes the window.
    void Abort();
    // Whether the user asked to cancel.
    bool ProgressAbort() const { return abortRequested_; }

    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void Button1Click(TObject* Sender);

    TLabel* lblStatus = nullptr;
    TProgressBar* ProgressBar1 = nullptr;
    TLabel* lbStatusText = nullptr;
    TLabel* lblAuxStatus = nullptr;
    TProgressBar* AuxBar = nullptr;
    TLabel* lblAuxStatusText = nullptr;
    TButton* Button1 = nullptr;
    TLabel* MarkHalf = nullptr;
    TLabel* MarkFull = nullptr;

    // The state of the work.
    static constexpr uint8_t StateComplete = 1;
    static constexpr uint8_t StateAborted = 2;
    static constexpr uint8_t StateRunning = 3;
    uint8_t State() const { return state_; }

private:
    bool abortRequested_ = false;
    uint8_t state_ = StateRunning;
};

// The form's component tree, properties and event bindings.
void ProgressFrmBuilder(TProgressFrm& form);
