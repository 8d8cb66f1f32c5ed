#pragma once
// The item-class registry, the form designer's interface, the list of live
// bar windows and the routines every part of the library shares: windows and
// mouse, texts, fonts and colours, drawing; the unit's start-up and cursors.

#include "bars/QbbarTypes.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Windows.h"

#include <functional>
#include <type_traits>
#include <typeinfo>
#include <vector>

// ---------------------------------------------------------------------------
// Item classes as values: a name, the exact dynamic type and a factory.

using TqbBarItemFactory = std::function<TqbBarItem*(TComponent* owner)>;
using TqbBarItemControlFactory = std::function<TqbBarItemControl*(TqbBarItemLink* link)>;

struct TqbBarItemClass {
    AnsiString Name;
    const std::type_info* Type = nullptr;
    TqbBarItemFactory Create;
    // The same factory for the component streams.
    TComponentFactory CreateComponent;
    // Whether the class has a shortcut a user may set (buttons and their
    // descendants): the customising form lists only those on request.
    bool PublishesShortCut = false;

    explicit operator bool() const { return Type != nullptr; }
    friend bool operator==(const TqbBarItemClass& a, const TqbBarItemClass& b) {
        return a.Type == b.Type || (a.Type != nullptr && b.Type != nullptr && *a.Type == *b.Type);
    }
};

struct TqbBarItemControlClass {
    AnsiString Name;
    const std::type_info* Type = nullptr;
    TqbBarItemControlFactory Create;

    explicit operator bool() const { return Type != nullptr; }
};

// The class value of an item class T (made with its owner) and of an item
// control class C (made for its link).
template <class T> TqbBarItemClass qbItemClassOf(const char* name) {
    return {name, &typeid(T), [](TComponent* owner) -> TqbBarItem* { return new T(owner); },
            [](TComponent* owner) -> TComponent* { return new T(owner); },
            std::is_base_of_v<TqbBarButton, T>};
}
template <class C> TqbBarItemControlClass qbItemControlClassOf(const char* name) {
    return {name, &typeid(C),
            [](TqbBarItemLink* link) -> TqbBarItemControl* { return new C(link); }};
}

// The registry of item classes, in registration order. Registering also
// makes the item class known to the component streams by its name.
void qbBarRegisterItem(const TqbBarItemClass& itemClass, const TqbBarItemControlClass& controlClass,
                       bool visible);
// Removes the first entry of that class; nothing when it is not there.
void qbBarUnregisterItem(const TqbBarItemClass& itemClass);
int qbBarItemCount();
// EListError "List index out of bounds (N)" for a bad index.
TqbBarItemClass qbBarItemClass(int index);
int qbBarVisibleItemCount();
// The n-th class (from 0) among the visible entries; an empty value when
// there is none.
TqbBarItemClass qbBarVisibleItemClass(int index);
// The control class of the first entry whose item class is exactly that
// type, an item's dynamic type (typeid(*item): a descendant does not
// match); empty when none.
TqbBarItemControlClass qbBarItemControlClassOf(const std::type_info& itemType);
// The flag of the entry of the item's exact class; false for null and for
// a class that is not registered.
bool qbBarItemPublishesShortCut(const TqbBarItem* item);

// A form designer's interface. No design environment sets one: it stays
// null, and what asks it does nothing without it.
class TqbBarDesigner {
public:
    virtual ~TqbBarDesigner() = default;
    virtual void DeleteComponent(TqbBarManager* manager, TComponent* component) = 0;
    virtual void SelectComponent(TqbBarManager* manager, TPersistent* component) = 0;
    virtual TPersistent* SelectedComponent(TqbBarManager* manager) = 0;
    virtual void ShowDefaultEventHandler(TqbBarItem* item) = 0;
    virtual AnsiString UniqueName(TqbBarManager* manager, const AnsiString& baseName) = 0;
    // Told when the manager's design changed (its DesignerModified, only
    // while the manager is designing).
    virtual void Modified(TqbBarManager* manager) { (void)manager; }
};
extern TqbBarDesigner* qbBarDesigner;

// The amounts by which flat toolbars and rarely used menu items lighten.
inline constexpr int qbBarFlatToolbarsColorDelta = 20;
inline constexpr int qbBarNonrecentlyUsedItemsColorDelta = 20;

// ---------------------------------------------------------------------------
// Bar windows and the active bar window

// Every bar window enters the list when made and leaves it when destroyed;
// code that keeps one across message processing asks IsBarControlAlive.
void RegisterBarControl(TCustomqbBarControl* barControl);
void UnregisterBarControl(TCustomqbBarControl* barControl);
bool IsBarControlAlive(const TCustomqbBarControl* barControl);
int BarControlCount();
TCustomqbBarControl* ActiveBarControl();
void SetActiveBarControl(TCustomqbBarControl* barControl);
// The bar window reached from `barControl` up its parent bar windows while
// none is being destroyed; a menu window without parent bar leads on to the
// bar window of the item control that opened it. Null for null. The toolbar
// variant answers null when the window reached is a menu window.
TCustomqbBarControl* GetRootBarControl(TCustomqbBarControl* barControl);
TCustomqbBarControl* GetRootToolbarControl(TCustomqbBarControl* barControl);
// The same for the bar window that holds an item control.
TCustomqbBarControl* GetItemRootBarControl(TqbBarItemControl* itemControl);
TCustomqbBarControl* GetItemRootToolbarControl(TqbBarItemControl* itemControl);

// The internal items the library's own popups make; each leaves the list
// when it is destroyed.
std::vector<TqbBarItem*>& InternalItemList();
// Frees, last first, every internal item that shows nowhere (has no item
// controls); the ones that still show stay.
void ClearInternalItemList();

// ---------------------------------------------------------------------------
// Windows and mouse

// The first window from `window` up its parents that belongs to a control
// of the class library; null when none.
HWND FindControlOfWindow(HWND window);
// Whether `ancestor` is one of the window's parents (not the window itself).
bool IsChildWindowOf(HWND window, HWND ancestor);
// The deepest shown window under the screen point; null when none.
HWND WindowAtScreenPoint(POINT point);
// The logical buttons, the physical ones exchanged when they are swapped.
bool LeftButtonPressed();
bool RightButtonPressed();
// Dispatch every queued mouse (paint) message of the thread; a WM_QUIT
// taken out is posted again and ends the loop.
void ProcessMouseMessages();
void ProcessPaintMessages();
// Mouse-leave tracking by TrackMouseEvent: stopping a tracked window
// cancels its notice and sends it WM_MOUSELEAVE itself, once.
void StartMouseLeaveTracking(HWND window);
void StopMouseLeaveTracking(HWND window);
bool IsMouseLeaveTracked(HWND window);
// The work area of the monitor nearest to the screen point.
RECT GetWorkArea(POINT point);
int GetSmallCaptionHeight();
// 0 "MenuPopup", 1 "MenuCommand": played asynchronously, without a
// default sound, never stopping one that plays.
void PlayMenuSound(int index);

// ---------------------------------------------------------------------------
// Texts, fonts and colours

// The caption without its accelerator marks: every "&" followed by a
// character goes and that character stays ("&&" gives "&"); a last "&" stays.
AnsiString GetTextOf(const AnsiString& caption);
TqbBarItemVisible VisibleToqbBarVisible(bool visible);
// A new font handle of the same description; the caller owns it.
HFONT CloneFont(HFONT font);
// The edit font: scaled, the font with the icon-title font's height but
// never smaller than 11 pixels; otherwise a plain copy. Deletes the old
// handle first.
void CreateEditFontHandle(TFont* font, HFONT& handle, bool scaled);
// The colour itself: every colour of the layer shows as it is.
COLORREF GetRealColor(COLORREF color);
// The system colour with the deltas added, each channel kept in 0..255.
COLORREF AdjustedSystemColor(int systemColor, int red, int green, int blue);
// An edit item's width kept in 20..600.
void CheckEditWidth(int& width);

// ---------------------------------------------------------------------------
// Drawing

void FrameFlatSelRect(HDC dc, const RECT& rect);
void DrawItemArrow(HDC dc, RECT rect, TqbArrowType arrowType, bool enabled, bool selected,
                   bool flat);
void DrawLargeItemArrow(HDC dc, RECT rect, TqbArrowType arrowType, int size, bool selected,
                        bool enabled, bool flat);
// The corners of the filled triangle DrawLargeItemArrow paints.
void ItemArrowCorners(const RECT& rect, TqbArrowType arrowType, int size, POINT corners[3]);
// The size DrawItemArrow gives DrawLargeItemArrow for that rectangle.
int ItemArrowSize(const RECT& rect, TqbArrowType arrowType);
// A filled triangle of a control's button: enabled in `enabledColor` (a
// system colour index); disabled in the button shadow, over a copy in the
// button highlight one pixel down and right unless flat.
void qbBarDrawButtonTriangle(HDC dc, const POINT (&corners)[3], bool enabled, bool flat,
                             int enabledColor);
void DrawVerticalGradient(TCanvas* canvas, const RECT& rect, uint8_t red1, uint8_t red2,
                          uint8_t green1, uint8_t green2, uint8_t blue1, uint8_t blue2);
// How many device pixels a glyph pixel takes on the screen: the glyphs are
// drawn at 96 pixels per inch and shown at the screen's resolution (an
// image list's Width and Height already answer the drawn size; a glyph
// bitmap's size is its own).
int qbGlyphScale();
// One glyph cell: the target filled with the brush and the glyph (the
// bitmap when it is given and not empty, else image `imageIndex` of the
// list) stretched into glyphRect, transparent where it has the colour of
// its bottom-left pixel (an image list's background: imageBkColor).
// Enabled it is drawn as it is (greyed: in grey by channel mean; flat and
// selected and not down: lifted, one pixel up left over a shadow);
// disabled, embossed in the button-highlight and button-shadow colours.
void TransparentDraw(HDC dc, HBRUSH brush, const RECT& target, const RECT& glyphRect,
                     TBitmap* bitmap, TCustomImageList* images, int imageIndex, bool enabled,
                     bool greyed, bool flat, bool selected, bool down, TColor imageBkColor);
// The 8 x 8 checker brush of button highlight and button face.
void RebuildPatternBrush();
HBRUSH PatternBrush();

// ---------------------------------------------------------------------------
// The unit's start-up and shut-down

// Once, on the UI thread, at the library's first use (a manager's
// construction runs it): the lists, the pattern brush, the group class for
// the component streams, the registered item classes, the cursors at 1041
// to 1044. Shut-down runs once at program end.
void qbBarUnitStartUp();
void qbBarUnitShutDown();
bool qbBarUnitStarted();

// The screen cursor slots of item dragging and edit sizing, and their
// resource names in slot order.
inline constexpr int crqbBarDragCursor = 1041;
inline constexpr int crqbBarDragCopyCursor = 1042;
inline constexpr int crqbBarDragNoDropCursor = 1043;
inline constexpr int crqbBarEditSizingCursor = 1044;
extern const char* const qbBarCursorNames[4];
// Fills those of the four slots that are empty (the start-up fills them; a
// manager made later fills again the ones emptied since).
void qbBarFillCursorSlots();
