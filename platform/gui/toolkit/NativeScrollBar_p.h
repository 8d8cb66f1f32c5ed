#pragma once
// Internal to platform/gui: the toolkit scroll bar behind the layer's scroll
// bars. It never moves by itself: a user's action is reported as a scroll
// code and the thumb stays where the program put it; during a thumb drag the
// thumb follows the mouse and the track position reports it. The "SCROLLBAR"
// class (NativeScrollBar.cpp) makes one per control; a window's own bars
// (WS_HSCROLL, WS_VSCROLL) make theirs through UpdateScrollBar and place it
// themselves.

#include "Natives_p.h"

#include <QPointer>
#include <QScrollBar>

#include <functional>

namespace winlayer::natives {

// A bar's range, page and position, kept as Windows keeps them.
struct ScrollState {
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false; // the thumb is being dragged
};

// SetScrollInfo's rules: a range whose minimum lies above its maximum
// becomes 0..0; the page is at most the range's length; the position stays
// within min..max - page + 1. Answers the position.
int ApplyScrollInfo(ScrollState& s, const SCROLLINFO& info);
// GetScrollInfo's: the parts fMask asks for (SIF_TRACKPOS the dragged
// thumb, the position when none is dragged); FALSE when it asks for none.
BOOL ReadScrollInfo(const ScrollState& s, SCROLLINFO& info);
// Whether the range holds more than one page.
bool Scrollable(const ScrollState& s);

class LayerScrollBar : public QScrollBar {
public:
    // Delivers a user's action: an SB_ code and, for SB_THUMBTRACK and
    // SB_THUMBPOSITION, the thumb's position.
    using Report = std::function<void(WORD code, int pos)>;

    // timerWindow carries the auto-repeat timer of a held arrow or page.
    LayerScrollBar(Qt::Orientation orientation, HWND timerWindow, Report report);
    ~LayerScrollBar() override;

    const ScrollState& State() const { return state_; }
    // Sets range, page and position by SetScrollInfo's rules, and disables
    // the bar while it has nothing to scroll when info asks for
    // SIF_DISABLENOSCROLL (enabled again when it has). Answers the position.
    int SetInfo(const SCROLLINFO& info);
    // Whether the window enables the bar (WM_ENABLE).
    void SetWindowEnabled(bool enabled);

    // Around the replay of a press and of a release of the left button:
    // starts and stops the auto-repeat; the release ends with SB_ENDSCROLL
    // when the press did anything.
    void BeforePress();
    void AfterPress();
    void AfterRelease();
    // The mouse left the bar's keeping (capture lost, cancel mode).
    void Cancel();

protected:
    // The toolkit's own repeat timer would run on real time; the layer's
    // timer drives the repeat instead.
    void timerEvent(QTimerEvent* event) override;

private:
    void Action(int action);
    void Show();
    void UpdateEnabled();
    static void Repeat(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);

    ScrollState state_;
    HWND timerWindow_;
    UINT_PTR timerId_;
    Report report_;
    bool acted_ = false;
    bool windowEnabled_ = true;
    bool noScrollDisabled_ = false;
    bool settingInfo_ = false;
};

// Creates the toolkit bar when bar is null (the caller parents and places
// it), then sets its range, page and position from info. Answers the
// position.
int UpdateScrollBar(QPointer<LayerScrollBar>& bar, HWND timerWindow, bool vertical,
                    const SCROLLINFO& info, LayerScrollBar::Report report);

} // namespace winlayer::natives
