#pragma once
// The one presentation of the system's exceptions: a modal dialog with the
// first raised error in a read-only text box and, on request, the context
// messages wrapped around it; the whole chain goes to the clipboard with
// "Copy " or Ctrl+C. For the UI thread only: a worker hands its exception
// to the UI thread first.

#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TKZExceptionDlg : public TForm {
public:
    // The exception must outlive the dialog: it is shown, not copied.
    TKZExceptionDlg(TComponent* owner, const TKZExceptions& e);

    TLabel* Label1 = nullptr;
    TMemo* mException = nullptr;
    TButton* OKBtn = nullptr;
    TButton* bnHelp = nullptr;
    TButton* bnMore = nullptr;
    TButton* bnCopy = nullptr;
    TLabel* lbStack = nullptr;
    TListBox* lbxStack = nullptr;

    void bnMoreClick(TObject* Sender);
    void bnCopyClick(TObject* Sender);
    void bnHelpClick(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

    bool DetailsShown() const { return details_; }

private:
    friend void BuildKZExceptionDlg(TKZExceptionDlg* form);

    const TKZExceptions* exception_;
    bool details_ = false;
};

// The help context the dialog's Help button asks for.
inline constexpr int KZExceptionDlgHelpContext = 1750;

// Shows `e` modally in a dialog owned by the application and frees it
// afterwards. With `filter`, a chain whose first raised error is a user
// abort (7) or a finished batch (70) shows nothing. The data model's
// ShowExceptionDialog reaches this once the viewer installs it with
// SetShowExceptionDialogHandler.
void ShowKZExceptionDialog(const TKZExceptions& e, bool filter);
