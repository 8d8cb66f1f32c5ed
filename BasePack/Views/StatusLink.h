#pragma once
// Links that let code write into one panel of a status bar without knowing
// its kind: TStatusLink routes a text to a panel (or the simple text) of the
// class library's TStatusBar or of the HTML status bar TVelaStatusBar;
// TProgressLink drives the progress and the text of one HTML status panel,
// with a percentage and an estimated time left, from any thread. A link
// forgets a bar that is destroyed. The marshalling unit's text updates
// (VCLInterface.h) take a TStatusLink as a target.

#include "controls/VelaStatusBar.h"

#include "platform/gui/ComCtrls.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ClockService.h"

#include <mutex>

class TCustomStatusLink : public TComponent {
public:
    explicit TCustomStatusLink(TComponent* owner);
    ~TCustomStatusLink() override;

    // Setting either bar to non-null clears the other. UI thread only.
    TStatusBar* GetStatusBar() const { return statusBar_; }
    void SetStatusBar(TStatusBar* bar);
    TVelaStatusBar* GetVelaStatusBar() const { return velaStatusBar_; }
    void SetVelaStatusBar(TVelaStatusBar* bar);
    int GetPanelIndex() const { return panelIndex_; }
    void SetPanelIndex(int index) { panelIndex_ = index; }

    // The bar's panel PanelIndex, or its simple text in simple-panel mode or
    // when the bar has no such panel; without a bar the link's own text.
    // UI thread only.
    void SetText(const AnsiString& text);
    AnsiString GetText() const;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TStatusBar* statusBar_ = nullptr;
    TVelaStatusBar* velaStatusBar_ = nullptr;
    int panelIndex_ = 0;
    AnsiString text_;
};

class TStatusLink : public TCustomStatusLink {
public:
    using TCustomStatusLink::TCustomStatusLink;
};

// The progress of one HTML status panel (panel PanelIndex of VelaStatusBar,
// through its progress style) with its text "NN% - hh:mm:ss" and the hint
// "Est. Time Left: hh:mm:ss". Values are fractions of the whole. Every
// operation may be called from any thread: the numbers are kept under a
// lock, and everything that touches the bar runs on the UI thread through
// blocking requests. Without an HTML status bar, or with PanelIndex outside
// its panels, nothing shows.
class TProgressLink : public TCustomStatusLink {
public:
    explicit TProgressLink(TComponent* owner);

    bool GetVisible() const;
    // Hiding clears the position, the text and the hint.
    void SetVisible(bool value);

    // Progress from 0 to max, timed from now.
    void StartProgress(int max);
    // One step more, up to the maximum, with the time left from the time
    // taken so far.
    void StepProgress();
    // The fraction done, shown at most once a second and only while
    // visible and above 0; the time left comes from the time taken so far.
    void UpdateProgress(double value);
    // The fraction done and the seconds left, shown at once.
    void UpdateProgress(double value, double secondsLeft);

private:
    struct State {
        TDateTime start = 0;
        TDateTime lastUpdate = 0;
        double value = 0;
        double secondsLeft = 0;
        int max = 0;
        bool visible = true;
    };
    State Snapshot() const;
    // The panel of the progress on the UI thread, or null.
    TVelaStatusPanel* Panel() const;
    // The fraction and the time left in the panel (UI thread).
    void Show(double value, double secondsLeft);

    mutable std::mutex mutex_;
    State state_;
};
