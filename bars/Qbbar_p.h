#pragma once
// What the library's sources share beyond its public headers.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"

// ---- Registry and shared routines, bar manager, categories, groups,
// unit start-up ----

// Shut-down: every registry entry released, the pattern brush deleted.
void qbBarClearRegistry();
void qbBarDeletePatternBrush();
// The special items' unit starts right after these registrations and shuts
// down first (Qbbarextitems.h).
void qbBarExtItemsStartUp();
void qbBarExtItemsShutDown();

// The hint timing behind a manager's HintActivate and DisplayHint.
void qbBarHintActivate(TqbBarManager* manager, bool show, const AnsiString& text);
void qbBarDisplayHint(TqbBarManager* manager);

// The record a category keeps as its string's object, made on demand.
// A record made by SetCategoryVisible while loading has no pending items
// visibility: only SetCategoryItemsVisible stores one for Loaded.
class TqbBarCategoryRecord : public TPersistent {
public:
    TqbBarItemVisible itemsVisible = ivAlways;
    TqbBarItemVisible pendingItemsVisible = ivNever;
    bool hasPending = false;
    bool visible = true;
};
// ---- end of registry, routines, manager, categories, groups, start-up ----

// ---- Measuring outside a paint ----

// A combo's list canvas measures its entries also outside a paint: while it
// has no context of its own it borrows the screen's.
class MeasuringCanvas {
public:
    explicit MeasuringCanvas(TCanvas* canvas) : canvas_(canvas) {
        if (canvas_ != nullptr && !canvas_->HandleAllocated()) {
            dc_ = GetDC(nullptr);
            canvas_->SetHandle(dc_);
        }
    }
    ~MeasuringCanvas() {
        if (dc_ != nullptr) {
            canvas_->SetHandle(nullptr);
            ReleaseDC(nullptr, dc_);
        }
    }
    MeasuringCanvas(const MeasuringCanvas&) = delete;
    MeasuringCanvas& operator=(const MeasuringCanvas&) = delete;

private:
    TCanvas* canvas_;
    HDC dc_ = nullptr;
};
// ---- end of measuring outside a paint ----

// ---- Bar item base, standard items, item links ----

// Liveness tokens. Code that calls a handler which may free the item, the
// link, the item control or the bar window it works on takes a token of
// each first and asks it afterwards, never comparing addresses: each of
// these objects begins its life in its constructor (qbLifeBegin) and ends it
// first thing in its destructor (qbLifeEnd), and a token holds the serial
// number of that one life, so an object made later at the same address does
// not pass for the one that went. Pass the object's own `this`. UI thread.
void qbLifeBegin(const void* object);
void qbLifeEnd(const void* object);

class TqbLifeToken {
public:
    TqbLifeToken() = default;
    // A token of an object that is not alive is dead from the start.
    explicit TqbLifeToken(const void* object);
    bool Alive() const;

private:
    const void* FObject = nullptr;
    uint64_t FSerial = 0;
};

// The accelerator character of a caption: the one after the last single
// "&" ("&&" is a literal ampersand; a final "&" has none); 0 for none.
char qbAccelCharOf(const AnsiString& caption);
// ---- end of bar item base, standard items, item links ----

// ---- Hint window and hint timing ----

// The hint window's life, run by the manager list: the first manager that
// is not designing makes it (once), the last one frees it with the timers.
void qbBarCreateHintWindow();
void qbBarFreeHintWindow();
// A manager's HintActivate(show, text) and DisplayHint.
void qbBarHintActivate(TqbBarManager* manager, bool show, const AnsiString& text);
void qbBarDisplayHint(TqbBarManager* manager);
// ---- end of hint window and hint timing ----

// ---- Toolbar layout and sizing ----

// The geometry of one toolbar window: the placement of its visible items in
// one line or in rows (columns on a vertical bar), the sizes it can take, its
// outer size for a docking style and the sizing of its floating window. The
// toolbar window owns one and tells it what the bar shows; the layout reads
// the window's docking style, client size, MarkExists and GetBeginGroupSize.
class TqbToolbarLayout {
public:
    explicit TqbToolbarLayout(TCustomqbBarControl* window) : FWindow(window) {}

    // Set by the window. MultiLine: the bar floats or is multi-line.
    bool MultiLine = false;
    // Real MDI buttons (three) or only the manager's close button.
    bool MDIButtonsOnBar = false;
    bool RealMDIButtons = false;
    int MDIButtonWidth = 0;
    int MDIButtonHeight = 0;
    // Written by CalcControlsPositions: not every visible item is shown.
    bool Truncated = false;

    // Marks one MDI button (minimise, restore, close).
    enum MDIButton { mdbMinimize, mdbRestore, mdbClose };
    static constexpr int MarkSize = 11;

    void CalcControlsPositions();
    void GetMultiLineBarSize(TqbBarDockingStyle style, int length, TSize& size);
    TSize GetSizeForWidth(TqbBarDockingStyle style, int width);
    TSize GetSizeForHeight(TqbBarDockingStyle style, int height);
    int GetMinWidth(TqbBarDockingStyle style);
    int GetMinHeight(TqbBarDockingStyle style);
    int GetMaxWidth(TqbBarDockingStyle style);
    int GetMaxHeight(TqbBarDockingStyle style);
    // The outer size for a style: floatClientWidth and the floating frame
    // for dsNone, the dock's client size and the docked frame otherwise.
    TSize GetTrackSize(TqbBarDockingStyle style, int floatClientWidth, TSize floatingNC,
                       TSize dockedNC, TSize dockClient, bool wholeRow);
    int GetMDIWidth() const;
    int GetMDIHeight() const;
    TRect RectMDI(MDIButton button);
    // The docked mark in client coordinates (the floating one lies in the
    // caption, which the frame knows).
    TRect DockedMarkRect(TqbBarManagerStyle style) const;
    // The item rectangle widened across to its row's thickness.
    TRect GetFullItemRect(TqbBarItemControl* control);
    int GetRowThickness(const TqbBarItemLink* link) const;

    // The floating window's WM_SIZING: `edge` is the WMSZ_ code, `r` the
    // rectangle asked for (rewritten), `current` the window's bounds and `nc`
    // the floating frame's non-client width and height.
    void FloatingSizing(int edge, TRect& r, const TRect& current, TSize nc);
    static void FloatingMinMaxInfo(MINMAXINFO& info);
    // WM_WINDOWPOSCHANGING of a floating window: a window wholly outside the
    // work area comes back to its edge. `current` is the window's bounds.
    static void KeepOnScreen(WINDOWPOS& pos, const TRect& current, const TRect& workArea);

private:
    static bool IsVertical(TqbBarDockingStyle style) { return style == dsLeft || style == dsRight; }
    bool HasMark() { return FWindow->MarkExists(); }
    int DefaultButtonWidth() const;
    int DefaultButtonHeight() const;
    // The sizes along and across of item controls, each asked once: the
    // fitting search of a personalised bar sums the same items over and
    // over while only the set of visible links changes, never a size.
    class ItemSizes {
    public:
        std::pair<int, int> Of(TqbBarItemControl* control, bool vertical);

    private:
        std::vector<std::pair<TqbBarItemControl*, std::pair<int, int>>> known_;
    };
    // Sums the visible items along with their separators until the next one
    // would exceed `length`; answers the sum along and the largest across
    // as a width and height. `sizes`, when given, answers the item sizes.
    TSize SumItems(bool vertical, int length, ItemSizes* sizes = nullptr);
    TSize SumForLength(TqbBarDockingStyle style, int length);
    void CenterRow(size_t first, size_t last, bool vertical, int thickness);

    TCustomqbBarControl* FWindow;
    struct Placed {
        TqbBarItemLink* link;
        int thickness;
    };
    std::vector<Placed> FPlaced;
    // SumItems took every visible item.
    bool FSummedAll = false;
};

// The drag-point offset of a window: where the cursor lies inside it while
// dragged into a style. Without a recorded press (width or height 0) that
// axis gives 0.
TPoint qbDragPointOffset(TSize track, int dragOffsetX, int dragWidth, int dragOffsetY,
                         int dragHeight);
// ---- end of toolbar layout and sizing ----

// ---- Toolbar window, its frame and painting ----

// A system-menu command's state flags, as the menus give them.
inline constexpr UINT qbMenuGrayed = 0x0001;
inline constexpr UINT qbMenuDisabled = 0x0002;
// A font's output precision that takes only TrueType faces.
inline constexpr BYTE qbOutTrueTypeOnly = 7;
// ---- end of toolbar window, its frame and painting ----

// ---- Owner-form messages and MDI menu merging ----

// The system command of an MDI button: SC_MINIMIZE, SC_RESTORE, SC_CLOSE.
WPARAM qbMDIButtonCommand(TqbBarMDIButton button);
// The call-window-procedure hooks' steps: before the message reaches its
// window (the owner forms' managers), and after it (the MDI frames'
// managers, for their children's messages).
void qbBarOwnerFormMessage(const CWPSTRUCT& message);
void qbBarOwnerFormMessageDone(const CWPRETSTRUCT& message);
// The capture window of a running drag of items lost the capture: the
// drag's loop wakes to end the drag.
void qbBarDragCaptureChanged(HWND window);
// ---- end of owner-form messages and MDI menu merging ----

// ---- Input hooks ----

// While an MDI button of a menu bar is pressed the keyboard hook swallows
// every key.
bool qbBarMDIButtonPressed();
void qbBarSetMDIButtonPressed(bool value);
// An edit item's window procedure calls the keyboard hook directly: the
// hook answers its own answer without the next hook.
bool qbBarKeyboardHookCalledByEdit();
LRESULT qbBarCallKeyboardHookFromEdit(WPARAM key, LPARAM keyData);
// Whether the three thread hooks are installed.
bool qbBarHooksInstalled();
// Whether the library's mouse hook is installed: the mouse messages then
// pass through it before they are retrieved, so the queued button state
// lags behind the button.
bool qbBarMouseHookInstalled();
// ---- end of input hooks ----

// ---- Menu window ----

// The manager tears a menu off its sub-item now: the keyboard hook leaves
// the active bar window alone meanwhile.
bool qbBarMenuDetaching(TqbBarManager* manager);
// ---- end of menu window ----

// ---- Combo items, drop-down list box, window item controls ----

// An editor that hands an Alt release to the keyboard hook notes first that
// Alt went down alone (the hook did not see it pressed while the editor
// had the keyboard).
void qbBarNoteAltAlone();
// The control of the active bar window's selection when it is a window
// control whose editor holds the focus; null otherwise.
TqbBarWinControl* qbBarFocusedEditor();
// Whether the active bar window's selection is a combo whose drop-down is
// open.
bool qbBarComboDroppedDown();
// ---- end of combo items, drop-down list box, window item controls ----

// ---- Form definitions and reset ----

// Set while a bar reset assigns from the temporary form: item links then
// take the item of the same name on the live manager's form.
bool& qbBarResetting();
// ---- end of form definitions and reset ----
// ---- Toolbars popup and customizing popup ----

// An item the library makes for its own popup: listed by the manager, owned
// by nobody, freed by the next ClearInternalItemList once it shows nowhere.
TqbBarItem* qbBarNewInternalItem(TqbBarManager* manager, const TqbBarItemClass& itemClass);
// The bar window that opens the customizing popup records it; the popup
// clears it as it goes.
void qbBarSetCustomizingPopup(TqbBarCustomizingPopup* popup);
// A link that goes stops being the customizing popup's edited link.
void qbBarForgetCustomizingPopupItemLink(TqbBarItemLink* link);
// ---- end of toolbars popup and customizing popup ----
