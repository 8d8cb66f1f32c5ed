#pragma once
// The hint window of bars and menus and its timing.

#include "bars/QbbarManager.h"
#include "platform/gui/Controls.h"

#include <functional>

// The library's hint window: one serves every bar manager (made with the
// first manager by qbBarHintWindowClass, freed with the last). A tool
// window of its own, disabled and topmost, shown without activation; its
// text is the control's Text, on clInfoBk inside a raised outer edge.
class TqbBarHintWindow : public TCustomControl {
public:
    explicit TqbBarHintWindow(TComponent* owner);

    // Shows `text` at the screen point for `manager`: in the system's
    // status-bar font when the manager uses the system font (or there is no
    // manager), else in the manager's font; wrapped within the work area's
    // width, 6 pixels wider and higher than the text; moved left to end at
    // the work area's right, 50 pixels above the point when it would pass
    // the bottom, never past the left and top.
    virtual void ActivateHint(TPoint point, const AnsiString& text, TqbBarManager* manager);

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
};

// The class of the library's hint window, as a factory (owner null).
using TqbBarHintWindowClass = std::function<TqbBarHintWindow*(TComponent* owner)>;
extern TqbBarHintWindowClass qbBarHintWindowClass;

// The hint timing (shared by all managers): a requested hint shows after
// 1000 ms, at once while a hint is visible or within 400 ms after a
// request that had nothing to show, and goes after 10000 ms. The timers run
// on the layer's clock (thread timers of the UI thread).
//
// StopHintShowTimer stops the show/hide timer; StopHintHideTimer stops the
// quick-hint timer and clears the quick-hint flag.
void StopHintShowTimer();
void StopHintHideTimer();

// The library's hint window, null while no manager exists.
TqbBarHintWindow* qbBarHintWindow();
// Whether the hint window is showing; with it, its text and its rectangle
// on the screen (for tools and tests). Either pointer may be null.
bool qbBarHintShowing(AnsiString* text, RECT* screenRect);
// The manager whose hint is pending or shown (null when none, or when that
// manager died), and the two flags of the timing.
TqbBarManager* qbBarHintManager();
bool qbBarHintShown();
bool qbBarQuickHint();
