#pragma once
// The toolbar and menu library: one bar manager per form owns the bars, the
// items with their categories and groups; an item shows on a bar or in a
// menu through an item link, and every bar window makes, for each visible
// link, one item control of the class the item-class registry pairs with
// the item's class. No Qt: the library stands on the window layer.

#include "platform/gui/ActnList.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

// The library's classes, those built here and those the bars, menus and
// customisation will bring.
class TqbBarManager;
class TqbBarManagerList;
class TqbBarDesigner;
class TqbBarGroup;
class TqbBarItem;
class TqbBarItemActionLink;
class TqbBarButton;
class TqbBarEdit;
class TqbBarWindowItem;
class TqbBarStatic;
class TCustomqbBarCombo;
class TqbBarCombo;
class TCustomqbBarSubItem;
class TqbBarSubItem;
class TCustomqbBarContainerItem;
class TqbBarContainerItem;
class TqbBarListItem;
class TqbBarQuickCustItem;
class TqbBarQuickCustExtButton;
class TSystemMenuSubItem;
class TqbBarItemLink;
class TqbBarItemLinks;
class TqbBarItemControl;
class TqbBarButtonControl;
class TqbBarWinControl;
class TqbBarEditControl;
class TCustomqbBarComboControl;
class TqbBarComboControl;
class TqbBarSubItemControl;
class TqbBarContainerItemControl;
class TqbBarQuickCustItemControl;
class TqbBarQuickCustExtButtonControl;
class TSystemMenuSubItemControl;
class TCustomqbBarControl;
class TqbBarControl;
class TqbBarSubMenuControl;
class TqbBarQuickControl;
class TqbBarHintWindow;
class TqbBar;
class TqbBars;
class TqbDockControl;
class TqbBarPopupMenu;
class TqbBarPopupMenuLinks;
class TqbBarDropDownListBox;
class TqbBarCustomizingPopup;
class TqbBarTempForm;

// Enumerations (their names and orders are the library's published ones).
enum TqbBarManagerStyle { bmsStandard, bmsEnhanced, bmsFlat };
enum TqbBarItemVisible { ivNever, ivInCustomizing, ivAlways };
enum TqbBarDockingStyle { dsNone, dsLeft, dsTop, dsRight, dsBottom };
using TqbBarDockingStyles = TSet<TqbBarDockingStyle>;
enum TqbBarMenuAnimations { maNone, maRandom, maUnfold, maSlide };
enum TqbBarPaintType { ptHorz, ptMenu, ptVert };
enum TqbBarMarkState { msNone, msSelected, msPressed };
enum TqbCorner : uint8_t { coTopLeft, coTopRight, coBottomLeft, coBottomRight };
enum TqbArrowType { atRight, atDown };
enum TqbBarItemAlign : uint8_t { iaLeft, iaCenter, iaRight, iaClient };
enum TqbBarButtonStyle { bsDefault, bsChecked, bsDropDown };
enum TqbBarPaintStyle { psStandard, psCaption, psCaptionInMenu, psCaptionGlyph };
enum TqbBarUserDefine { udCaption, udGlyph, udPaintStyle, udWidth };
using TqbBarUserDefines = TSet<TqbBarUserDefine>;

// ---- Registry and shared routines, bar manager, categories, groups,
// unit start-up ----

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
// The bar manager

using TqbBarEvent = std::function<void(TqbBarManager* Sender, TqbBar* ABar)>;
using TqbBarVisibleChangeEvent = std::function<void(TqbBarManager* Sender, TqbBar* ABar)>;
using TqbBarItemLinkEvent = std::function<void(TqbBarManager* Sender, TqbBarItemLink* AItemLink)>;
using TqbBarCanDockingEvent = std::function<void(TqbBar* Sender, TqbBarDockingStyle Style,
                                                 TqbDockControl* DockControl, bool& CanDocking)>;
using TqbBarMenuMergeEvent =
    std::function<void(TqbBarManager* Sender, TqbBarManager* ChildBarManager, bool AddItems)>;
using TqbBarShowPopupEvent =
    std::function<void(TqbBarManager* Sender, TqbBarItemLinks* PopupItemLinks)>;
using TqbBarClickItemEvent = std::function<void(TqbBarManager* Sender, TqbBarItem* ClickedItem)>;

// The item categories of a manager: a string list that keeps the items'
// category indexes right when categories are inserted, deleted, exchanged
// or moved, and keeps per category the items' visibility and its own.
class TqbBarManagerCategories : public TStringList {
public:
    explicit TqbBarManagerCategories(TqbBarManager* barManager);
    ~TqbBarManagerCategories() override;

    void Delete(int index) override;
    void Insert(int index, const AnsiString& s) override;
    void Exchange(int index1, int index2) override;
    void Move(int curIndex, int newIndex) override;
    void Clear() override;
    // The strings, and of another category list copies of its records.
    void Assign(const TPersistent* source) override;

    TqbBarManager* GetBarManager() const { return barManager_; }

private:
    friend class TqbBarManager;
    bool moving_ = false;
    TqbBarManager* barManager_;
};

// The one component of the library a form holds: it lists the form's
// items, groups and categories and carries the options every bar and menu
// reads, with the metrics that follow from them.
class TqbBarManager : public TComponent {
public:
    // Exception 39004 when the owner (null: the main form) is not a form,
    // 39003 when the form has a manager already.
    explicit TqbBarManager(TComponent* owner);
    ~TqbBarManager() override;

    void Loaded() override;
    // Counted once for a manager made while its form is built (the form's
    // reading of its state).
    virtual void ReadState();

    // Items, groups, categories
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    TqbBarItem* GetItem(int index) const;
    TqbBarItem* GetItemByName(const AnsiString& name) const;
    void MoveItem(int curIndex, int newIndex);
    void ExchangeItems(int index1, int index2);
    // The item list is kept by the items themselves (they add and remove
    // themselves when they take or leave a manager).
    void AddItem(TqbBarItem* item);
    void RemoveItem(TqbBarItem* item);
    int IndexOfItem(const TqbBarItem* item) const;

    int GetGroupCount() const { return static_cast<int>(groups_.size()); }
    TqbBarGroup* GetGroup(int index) const;
    TqbBarGroup* CreateGroup();
    void AddGroup(TqbBarGroup* group);
    void RemoveGroup(TqbBarGroup* group);
    int IndexOfGroup(const TqbBarGroup* group) const;
    void MoveGroup(int curIndex, int newIndex);

    TqbBarManagerCategories* GetCategories() const { return categories_.get(); }
    void SetCategories(TStrings* value);
    TqbBarItemVisible GetCategoryItemsVisible(int index) const;
    void SetCategoryItemsVisible(int index, TqbBarItemVisible value);
    bool GetCategoryVisible(int index) const;
    void SetCategoryVisible(int index, bool value);
    int GetCategoryRealIndex(int index) const;
    int GetAllItemsByCategory(int index, std::vector<TqbBarItem*>& list) const;
    int GetItemsByCategory(int index, std::vector<TqbBarItem*>& list) const;
    int GetCountByCategory(int index) const;
    TqbBarItem* GetItemByCategory(int index, int i) const;

    // Dock sites: the main docks and the user's, each registered once.
    int GetDockControlCount() const { return static_cast<int>(dockControls_.size()); }
    TqbDockControl* GetDockControl(int index) const;
    void AddDockControl(TqbDockControl* dock);
    // Also clears DockControl and DockedDockControl of every bar naming it.
    void RemoveDockControl(TqbDockControl* dock);
    // The user dock site of that component name, or null.
    TqbDockControl* GetDockControlByName(const AnsiString& name) const;

    // Bars
    TqbBars* GetBars() const { return bars_; }
    void SetBars(TqbBars* value);
    TqbBar* GetMainMenuBar() const { return mainMenuBar_; }
    void SetMainMenuBar(TqbBar* bar) { mainMenuBar_ = bar; }
    TqbBar* BarByCaption(const AnsiString& caption) const;
    // Popup menus (each enters the list when it takes the manager and leaves
    // it when it goes) and the bindings of the form's controls to them.
    int GetPopupMenuCount() const { return static_cast<int>(popupMenus_.size()); }
    TqbBarPopupMenu* GetPopupMenu(int index) const;
    void AddPopupMenu(TqbBarPopupMenu* menu);
    void RemovePopupMenu(TqbBarPopupMenu* menu);
    TqbBarPopupMenuLinks* GetPopupMenuLinks() const { return popupMenuLinks_; }
    void SetPopupMenuLinks(TqbBarPopupMenuLinks* value);
    TqbBar* BarByName(const AnsiString& name) const;
    // The bars to show again when their dock site's window is made again:
    // null until a dock site's window was destroyed.
    std::vector<TqbBar*>* GetBarsToShowAgain() const { return barsToShowAgain_.get(); }
    void MakeBarsToShowAgain();
    // Every dock site takes the dock colour again.
    void DockColorChanged();
    // Fires OnBarDockingStyleChange and marks the designer modified, not
    // while the bars complete their load.
    void DoBarDockingStyleChanged(TqbBar* bar);

    // State
    TCustomForm* GetMainForm() const { return mainForm_; }
    bool GetIsCustomizing() const { return isCustomizing_ || GetIsDesigning(); }
    bool GetIsLoading() const;
    bool GetIsDestroying() const;
    // Read from the component state each time, so that a manager can be
    // put into design mode after it was made.
    bool GetIsDesigning() const { return ComponentState.Contains(csDesigning); }
    bool GetFlat() const { return style_ == bmsFlat; }
    bool GetLockUpdate() const { return lockUpdate_; }
    void SetLockUpdate(bool value);
    // The lock's flag alone, without telling docks and bars.
    void SetLockUpdateFlag(bool value) { lockUpdate_ = value; }
    bool ShowRecentItemsFirst() const;
    bool CanReset() const { return readStateCount_ == 1 && allowReset_; }
    int GetReadStateCount() const { return readStateCount_; }
    void DesignerModified();
    // The customising form's command list follows an item (design time).
    void UpdateItems(TqbBarItem* item);
    bool GetStyleChanging() const { return styleChanging_; }
    TqbBarItemControl* GetSelectedItem() const { return selectedItem_; }
    void SetSelectedItem(TqbBarItemControl* itemControl);
    // Closes every open menu of the active bar window.
    void HideAll();
    // The manager is showing or hiding its floating bars for an activation
    // change of its form (an editor that ends then leaves the focus alone).
    bool GetHandlingActivation() const { return ownerMessageEntered_; }
    // Asks for a hint (show) or withdraws it; a text shows instead of the
    // selected item's hint. DisplayHint shows it now.
    void HintActivate(bool show, const AnsiString& text = AnsiString());
    void DisplayHint();

    // ---- Toolbars popup ----
    // Enters or leaves run-time customising mode: the bars make their item
    // controls again and show every link customising shows.
    void Customizing(bool value);
    // Fills the toolbars popup's links: a checked button per bar that may be
    // closed and is not hidden, the application's entries, "&Customize...".
    void CreateToolbarsPopupList(TqbBarItemLinks* links);
    // Appends "&Customize..." (an internal item of that class), unless
    // customising is not allowed.
    void AddCustomizeLink(TqbBarItemLinks* links, bool beginGroup,
                          const TqbBarItemClass& itemClass);
    // The entries' click: tag 1000 starts customising, any other tag is the
    // index of the bar whose Visible toggles.
    void ToolbarsPopupClick(TPersistent* sender);
    virtual void DoShowToolbarsPopup(TqbBarItemLinks* links);
    // ---- end of toolbars popup ----

    // ---- Customising mode and the customizing popup ----
    // Customising at run time (the customising form's mode), not designing.
    bool GetIsRunTimeCustomizing() const { return isCustomizing_; }
    // Forgets the selected item control without repainting it.
    void ClearSelectedItemQuietly() { selectedItem_ = nullptr; }
    // OnShowCustomizingPopup may add entries to the popup's links.
    virtual void DoShowCustomizingPopup(TqbBarItemLinks* links);
    // ---- end of customising mode and the customizing popup ----

    // ---- Item drag and drop ----
    // Carries `item` to a bar or menu: `link` is the link dragged (null for
    // a command of the customising form's list). A modal loop while the
    // mouse is captured; the drop moves, copies (Ctrl) or deletes the link
    // (released off every bar), or opens or closes a group on its own place.
    void DragAndDrop(TqbBarItem* item, TqbBarItemLink* link);
    // Draws the insertion mark at `control` inverted on its bar window, so
    // that drawing it again erases it. `horizontal`: the mark lies across a
    // vertical bar or menu.
    void DrawDraggingLine(TqbBarItemControl* control, bool inGroupGap, bool horizontal,
                          bool before);
    // A drag runs (the loop above), and what it carries.
    bool GetDragging() const { return dragging_; }
    TqbBarItem* GetDraggingItem() const { return draggingItem_; }
    TqbBarItemLink* GetDraggingItemLink() const { return draggingItemLink_; }
    // A bar window's customising press records what a drag would carry, and
    // a lost capture forgets it (null, null).
    void SetDraggingItem(TqbBarItem* item, TqbBarItemLink* link);
    // The hidden window of the drag source's menu, kept alive while the
    // drag runs and destroyed when it ends; null when none is kept.
    HWND GetDraggingKeptWindow() const { return draggingKeptWindow_; }
    void SetDraggingKeptWindow(HWND window) { draggingKeptWindow_ = window; }
    // ---- end of item drag and drop ----

    // ---- Form definitions and reset ----
    // A copy of this manager as its owner form's registered definition makes
    // it, on a new temporary form without owner, read without events and
    // without a stored layout, with StoreInIniFile and StoreInRegistry off;
    // null when the owner form's class has none. A definition that fails
    // frees the form and passes its exception on.
    std::unique_ptr<TqbBarTempForm> LoadMainFormFromBin();
    // Every bar's and named sub-item's links take back the usage data the
    // definition gives them.
    void ResetUsageData();
    // Asks first (39002, Yes and No, No the default, a warning).
    void ResetUsageDataWithConfirmation();
    // The events around a bar's reset.
    virtual void DoBarBeforeReset(TqbBar* bar);
    virtual void DoBarAfterReset(TqbBar* bar);
    // ---- end of form definitions and reset ----

    // ---- Layout persistence ----
    // The user's layout (options, bars with their places and links, the
    // named sub-items' links) kept under a key of the per-user registry or
    // in sections of an ini file named after the form and the manager. An
    // empty path or file name does nothing; loading can add bars, never
    // removes any, and hides the bars the layout does not mention.
    void SaveToRegistry(const AnsiString& path);
    void LoadFromRegistry(const AnsiString& path);
    void SaveToIniFile(const AnsiString& fileName);
    void LoadFromIniFile(const AnsiString& fileName);
    // The save when the owner form's window goes with the form. By then
    // the form is a window control only (its form part is gone), so it is
    // known by the window control it was made as.
    void SaveLayoutOnDestroy();
    TWinControl* GetMainFormWindow() const { return mainFormWindow_; }
    // ---- end of layout persistence ----

    // Metrics
    int GetGripOffset() const { return gripOffset_; }
    int GetGripSize() const { return gripSize_; }
    int GetSeparatorIndent() const { return separatorIndent_; }
    int GetGlyphSize() const { return glyphSize_; }
    int GetButtonWidth() const { return buttonWidth_; }
    int GetButtonHeight() const { return buttonHeight_; }
    int GetButtonArrowWidthReal() const { return arrowWidth_; }
    int GetRealLargeButtonArrowWidth() const;
    int BorderSizeX() const;
    int BorderSizeY() const;
    int GetMostRecentlyUsedUseCount() const { return mostRecentlyUsedUseCount_; }
    void CalcButtonsConsts();
    void CalcMostRecentlyUsedUseCount();

    // Colours and brushes
    TColor GetDockColor() const;
    void SetDockColor(TColor value);
    bool IsDockColorStored() const { return !autoDockColor_; }
    COLORREF GetFlatToolbarsColor() const;
    COLORREF GetFlatToolbarsDownedColor() const;
    COLORREF GetFlatToolbarsDownedSelColor() const;
    COLORREF GetFlatToolbarsSelColor() const;
    void CreateFlatToolbarsBrushes();
    void DestroyFlatToolbarsBrushes();
    HBRUSH GetFlatToolbarsBrush() const { return flatBrushes_[0]; }
    HBRUSH GetFlatToolbarsDownedBrush() const { return flatBrushes_[1]; }
    HBRUSH GetFlatToolbarsDownedSelBrush() const { return flatBrushes_[2]; }
    HBRUSH GetFlatToolbarsSelBrush() const { return flatBrushes_[3]; }
    HBRUSH GetShadowBrush() const { return shadowBrush_; }

    // Fonts
    TFont* GetFont() const { return font_.get(); }
    void SetFont(TFont* value);
    HFONT GetEditFontHandle() const { return editFontHandle_; }
    void AssignFont();

    // Images
    TCustomImageList* GetImages() const { return images_; }
    void SetImages(TCustomImageList* value);
    TCustomImageList* GetLargeImages() const { return largeImages_; }
    void SetLargeImages(TCustomImageList* value);
    TCustomImageList* GetHotImages() const { return hotImages_; }
    void SetHotImages(TCustomImageList* value);
    TBitmap* GetHelpButtonGlyph() const { return helpButtonGlyph_.get(); }
    void SetHelpButtonGlyph(TBitmap* value);

    // Options
    bool GetAllowCallFromAnotherForm() const { return allowCallFromAnotherForm_; }
    void SetAllowCallFromAnotherForm(bool v) { allowCallFromAnotherForm_ = v; }
    bool GetAllowReset() const { return allowReset_; }
    void SetAllowReset(bool v) { allowReset_ = v; }
    bool GetAlwaysMerge() const { return alwaysMerge_; }
    void SetAlwaysMerge(bool v) { alwaysMerge_ = v; }
    bool GetAlwaysSaveText() const { return alwaysSaveText_; }
    void SetAlwaysSaveText(bool v) { alwaysSaveText_ = v; }
    bool GetAutoDockColor() const { return autoDockColor_; }
    void SetAutoDockColor(bool v);
    bool GetAutoHideEmptyBars() const { return autoHideEmptyBars_; }
    void SetAutoHideEmptyBars(bool v);
    bool GetScaled() const { return scaled_; }
    void SetScaled(bool v);
    int GetButtonArrowWidth() const { return buttonArrowWidth_; }
    void SetButtonArrowWidth(int v);
    bool GetCanCustomize() const { return canCustomize_; }
    void SetCanCustomize(bool v) { canCustomize_ = v; }
    bool GetFlatCloseButton() const { return flatCloseButton_; }
    void SetFlatCloseButton(bool v);
    int GetHelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }
    TColor GetImageListBkColor() const { return imageListBkColor_; }
    void SetImageListBkColor(TColor v);
    AnsiString GetIniFileName() const { return iniFileName_; }
    void SetIniFileName(const AnsiString& v) { iniFileName_ = v; }
    int GetLargeButtonArrowWidth() const { return largeButtonArrowWidth_; }
    void SetLargeButtonArrowWidth(int v);
    bool GetLargeIcons() const { return largeIcons_; }
    void SetLargeIcons(bool v);
    TqbBarMenuAnimations GetMenuAnimations() const { return menuAnimations_; }
    void SetMenuAnimations(TqbBarMenuAnimations v);
    bool GetMenusShowRecentItemsFirst() const { return menusShowRecentItemsFirst_; }
    void SetMenusShowRecentItemsFirst(bool v);
    int GetMostRecentItemsPercents() const { return mostRecentItemsPercents_; }
    void SetMostRecentItemsPercents(int v);
    TqbBarDockingStyles GetNotDocking() const { return notDocking_; }
    void SetNotDocking(TqbBarDockingStyles v) { notDocking_ = v; }
    AnsiString GetRegistryPath() const { return registryPath_; }
    void SetRegistryPath(const AnsiString& v) { registryPath_ = v; }
    bool GetShowCloseButton() const { return showCloseButton_; }
    void SetShowCloseButton(bool v);
    bool GetShowFullMenusAfterDelay() const { return showFullMenusAfterDelay_; }
    void SetShowFullMenusAfterDelay(bool v);
    bool GetShowHelpButton() const { return showHelpButton_; }
    void SetShowHelpButton(bool v);
    bool GetShowHint() const { return showHint_; }
    void SetShowHint(bool v);
    bool GetShowHintForDisabledItems() const { return showHintForDisabledItems_; }
    void SetShowHintForDisabledItems(bool v) { showHintForDisabledItems_ = v; }
    bool GetShowShortCutInHint() const { return showShortCutInHint_; }
    void SetShowShortCutInHint(bool v);
    bool GetStoreInIniFile() const { return storeInIniFile_; }
    void SetStoreInIniFile(bool v) { storeInIniFile_ = v; }
    bool GetStoreInRegistry() const { return storeInRegistry_; }
    void SetStoreInRegistry(bool v) { storeInRegistry_ = v; }
    bool GetStretchGlyphs() const { return stretchGlyphs_; }
    void SetStretchGlyphs(bool v) { stretchGlyphs_ = v; }
    TqbBarManagerStyle GetStyle() const { return style_; }
    void SetStyle(TqbBarManagerStyle v);
    bool GetSunkenBorder() const { return sunkenBorder_; }
    // Every dock site measures its frame again.
    void SetSunkenBorder(bool v);
    bool GetUseF10ForMenu() const { return useF10ForMenu_; }
    void SetUseF10ForMenu(bool v) { useF10ForMenu_ = v; }
    bool GetUseFullReset() const { return useFullReset_; }
    void SetUseFullReset(bool v) { useFullReset_ = v; }
    bool GetUseSystemFont() const { return useSystemFont_; }
    void SetUseSystemFont(bool v);
    int GetWaitForDockingTime() const { return waitForDockingTime_; }
    void SetWaitForDockingTime(int v);

    virtual void DoClickItem(TqbBarItem* item);
    virtual bool DoDocking(TqbBar* bar, TqbBarDockingStyle style, TqbDockControl* dockControl);

    TqbBarEvent OnBarAdd, OnBarAfterReset, OnBarBeforeReset, OnBarClose, OnBarDelete,
        OnBarDockingStyleChange;
    TqbBarVisibleChangeEvent OnBarVisibleChange;
    TqbBarItemLinkEvent OnItemLinkAdd, OnItemLinkChange, OnItemLinkDelete;
    TNotifyEvent OnCloseButtonClick, OnHelpButtonClick, OnHideCustomizingForm,
        OnShowCustomizingForm;
    TqbBarCanDockingEvent OnDocking;
    TqbBarMenuMergeEvent OnMenuMerge;
    TqbBarShowPopupEvent OnShowCustomizingPopup, OnShowToolbarsPopup;
    TqbBarClickItemEvent OnClickItem;

    // ---- Owner-form messages and MDI menu merging ----
    // The owner form's messages reach the manager through the thread's
    // call-window-procedure hook, before the form handles them.
    void MainFormWndProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The MDI frame's manager hears its children's WM_CHILDACTIVATE,
    // WM_DESTROY, WM_MDIACTIVATE and WM_SIZE after the child handled them:
    // it merges the active child's main menu into its own and, while that
    // child is maximised, puts the child's system menu first.
    void MainFormClientWndProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Moves every floating toolbar back into the work area of the display
    // that holds the owner form's centre.
    void CheckToolbarsVisibility();
    // The owner form's active MDI child window; null when there is none.
    HWND ActiveMDIChild() const;
    // The active MDI child is maximised (as the last merge saw it).
    bool GetMDIChildMaximized() const { return mdiChildMaximized_; }
    HWND GetLastActiveMDIChild() const { return lastActiveMDIChild_; }
    // While a child's window is being destroyed it is no active child any
    // more, though its client still names it (the hook tells the manager).
    void SetDestroyingMDIChild(HWND child) { destroyingMDIChild_ = child; }
    // ---- end of owner-form messages and MDI menu merging ----

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TqbBarManagerCategories;
    void ImagesChanged();
    void LargeImagesChanged();
    void HotImagesChanged();
    void FontChanged();
    void ChangeItemsCategory(int from, int to);
    // Without ChangeItemsCategory's checks: from a parked category.
    void ChangeItemsCategoryFrom(int from, int to);
    void SetItemVisible(TqbBarItem* item, TqbBarItemVisible value);
    void SetImageList(TCustomImageList*& field, TCustomImageList* value, TChangeLink* link);

    bool styleChanging_ = false;
    bool constructing_ = true;
    bool isCustomizing_ = false;
    bool lockUpdate_ = false;
    TCustomForm* mainForm_ = nullptr;
    TWinControl* mainFormWindow_ = nullptr;
    int mostRecentlyUsedUseCount_ = 0;
    int readStateCount_ = 0;
    TqbBarItemControl* selectedItem_ = nullptr;
    HBRUSH shadowBrush_ = nullptr;
    HBRUSH flatBrushes_[4] = {nullptr, nullptr, nullptr, nullptr};
    HFONT editFontHandle_ = nullptr;
    int gripOffset_ = 0, gripSize_ = 0, separatorIndent_ = 0;
    int glyphSize_ = 0, buttonWidth_ = 0, buttonHeight_ = 0, arrowWidth_ = 0;

    std::vector<TqbBarItem*> items_;
    std::vector<TqbBarGroup*> groups_;
    std::vector<TqbBarPopupMenu*> popupMenus_;
    TqbBarPopupMenuLinks* popupMenuLinks_ = nullptr; // owned
    std::vector<TqbDockControl*> dockControls_;
    TqbBars* bars_ = nullptr; // owned
    TqbBar* mainMenuBar_ = nullptr;
    std::unique_ptr<std::vector<TqbBar*>> barsToShowAgain_;
    bool docksUpdating_ = false;
    std::unique_ptr<TqbBarManagerCategories> categories_;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TBitmap> helpButtonGlyph_;
    std::unique_ptr<TChangeLink> imagesLink_, largeImagesLink_, hotImagesLink_;

    bool allowCallFromAnotherForm_ = false;
    bool allowReset_ = true;
    bool alwaysMerge_ = false;
    bool alwaysSaveText_ = false;
    bool autoDockColor_ = true;
    bool autoHideEmptyBars_ = false;
    bool scaled_ = true;
    int buttonArrowWidth_ = 9;
    bool canCustomize_ = true;
    TColor dockColor_ = clBtnFace;
    bool flatCloseButton_ = false;
    int helpContext_ = 0;
    TCustomImageList* hotImages_ = nullptr;
    TColor imageListBkColor_ = clFuchsia;
    TCustomImageList* images_ = nullptr;
    AnsiString iniFileName_;
    TCustomImageList* largeImages_ = nullptr;
    int largeButtonArrowWidth_ = 14;
    bool largeIcons_ = false;
    TqbBarMenuAnimations menuAnimations_ = maNone;
    bool menusShowRecentItemsFirst_ = true;
    int mostRecentItemsPercents_ = 95;
    TqbBarDockingStyles notDocking_;
    AnsiString registryPath_;
    bool showCloseButton_ = false;
    bool showFullMenusAfterDelay_ = true;
    bool showHelpButton_ = false;
    bool showHint_ = true;
    bool showHintForDisabledItems_ = true;
    bool showShortCutInHint_ = false;
    bool storeInIniFile_ = false;
    bool storeInRegistry_ = false;
    bool stretchGlyphs_ = true;
    TqbBarManagerStyle style_ = bmsStandard;
    bool sunkenBorder_ = false;
    bool useF10ForMenu_ = true;
    bool useFullReset_ = false;
    bool useSystemFont_ = false;
    int waitForDockingTime_ = 21;

    // ---- Item drag and drop ----
    bool dragging_ = false;
    TqbBarItem* draggingItem_ = nullptr;
    TqbBarItemLink* draggingItemLink_ = nullptr;
    HWND draggingKeptWindow_ = nullptr;
    // Where the cursor lay inside the dragged link's rectangle at the start.
    TPoint draggingOffset_{0, 0};
    // ---- end of item drag and drop ----

    // ---- Owner-form messages and MDI menu merging ----
    void ShowFloatingBars(bool active, HWND other);
    void HelpOverBars(const HELPINFO& info);
    void MergeChildMenu(HWND child, bool activate, bool skipItems, bool keepLock);
    // The maximised child's system menu as the main menu bar's first link,
    // and its removal (of that child's, or of a child that went).
    void AddSystemMenuLink(HWND child);
    void RemoveSystemMenuLink(HWND child);
    HWND lastActiveMDIChild_ = nullptr;
    bool savedChildBarVisible_ = false;
    bool mdiChildMaximized_ = false;
    bool savedMainMenuLock_ = false;
    bool ownerMessageEntered_ = false;
    HWND destroyingMDIChild_ = nullptr;
    // ---- end of owner-form messages and MDI menu merging ----
};

// The system the library runs on: not of the 9x family, not Windows 95,
// with the extended menu-item information.
inline constexpr bool qbBarIsWin9x = false;
inline constexpr bool qbBarIsWin95 = false;
inline constexpr bool qbBarExtendedMenuInfo = true;

// Every live manager, in creation order.
class TqbBarManagerList {
public:
    int GetCount() const { return static_cast<int>(managers_.size()); }
    TqbBarManager* GetBarManager(int index) const;
    TqbBarManager* GetCustomizingBarManager() const;
    void Add(TqbBarManager* manager) { managers_.push_back(manager); }
    void Remove(TqbBarManager* manager);

private:
    std::vector<TqbBarManager*> managers_;
};
// Made at start-up, freed at shut-down; null outside.
extern TqbBarManagerList* qbBarManagerList;
// The first listed manager whose owner form is `form`; null for null.
TqbBarManager* GetBarManagerByForm(TCustomForm* form);
void qbBarDesignerModified(TqbBarManager* manager);

// The manager list's hooks: the manager enters the list (once) and leaves
// it; the first manager makes the hint window and installs the keyboard,
// mouse and call-window-procedure hooks of the thread, the last removes
// them and frees the hint window.
void InstallBarHooks(TqbBarManager* manager);
void RemoveBarHooks(TqbBarManager* manager);

// ---------------------------------------------------------------------------
// Item groups

// Switches its members (items and nested groups) on or off, or shows and
// hides them, with one assignment.
class TqbBarGroup : public TComponent {
public:
    explicit TqbBarGroup(TComponent* owner);
    ~TqbBarGroup() override;
    // An open customising form lists groups by name.
    void SetName(const AnsiString& name) override;

    TqbBarManager* GetBarManager() const { return barManager_; }
    void SetBarManager(TqbBarManager* manager) { barManager_ = manager; }
    int GetCount() const { return static_cast<int>(members_.size()); }
    // Exception "List index out of bounds (N)" for a bad index.
    TComponent* GetItem(int index) const;
    int GetIndex() const;
    void SetIndex(int value);
    // Nothing for null, a member, or what is neither an item nor a group;
    // Exception 39012 for a group that is or holds this one.
    void Add(TComponent* component);
    void Delete(int index);
    void Remove(TComponent* component);
    int IndexOf(const TComponent* component) const;
    void Move(int curIndex, int newIndex);
    // Whether the group is `group` or holds it at any depth.
    bool Contains(const TqbBarGroup* group) const;

    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool value);
    TqbBarItemVisible GetVisible() const { return visible_; }
    void SetVisible(TqbBarItemVisible value);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TqbBarManager* barManager_ = nullptr;
    bool enabled_ = true;
    std::vector<TComponent*> members_;
    TqbBarItemVisible visible_ = ivAlways;
};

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
// ---- end of registry, routines, manager, categories, groups, start-up ----

// ---- Bar item base, standard items, item links ----
#include "platform/rtl/Collections.h"
using THelpContext = int;

// Binds an item to an action both ways: the action's properties reach the
// item while the item still shows the action's value (each Is...Linked).
class TqbBarItemActionLink : public TActionLink {
public:
    // `client` must be a TqbBarItem: anything else is EInvalidCast.
    explicit TqbBarItemActionLink(TObject* client);

    bool IsOnExecuteLinked() override;
    void SetOnExecute(const TNotifyEvent& value) override;
    bool IsCaptionLinked() override;
    bool IsCheckedLinked() override;
    bool IsEnabledLinked() override;
    bool IsHelpContextLinked() override;
    bool IsHintLinked() override;
    bool IsImageIndexLinked() override;
    bool IsShortCutLinked() override;
    bool IsVisibleLinked() override;
    void SetCaption(const AnsiString& value) override;
    void SetChecked(bool value) override;
    void SetEnabled(bool value) override;
    void SetHelpContext(int value) override;
    void SetHint(const AnsiString& value) override;
    void SetImageIndex(int value) override;
    void SetShortCut(TShortCut value) override;
    void SetVisible(bool value) override;

    TqbBarItem* GetClient() const { return FClient; }

protected:
    void AssignClient(TObject* client) override;
    void ActionFreed() override;

private:
    TqbBarItem* FClient = nullptr;
};

// The command object: one per command, listed by one bar manager and shown
// through item links, each of which owns the control that draws it. Every
// change fans out to those controls and to the manager.
class TqbBarItem : public TComponent {
public:
    // With a form as owner, the manager of that form (else the first
    // manager there is) lists the item.
    explicit TqbBarItem(TComponent* AOwner);
    ~TqbBarItem() override;
    // An open customising form lists commands and group members by name.
    void SetName(const AnsiString& name) override;

    // Read accessors.
    TBasicAction* GetAction() const;
    TqbBarItemActionLink* GetActionLink() const { return FActionLink.get(); }
    TqbBarItemAlign GetAlign() const { return FAlign; }
    TqbBarManager* GetBarManager() const { return FBarManager; }
    const AnsiString& GetCaption() const { return FCaption; }
    int GetCategory() const { return FCategory; }
    TqbBarItemLink* GetClickedLink() const { return FClickedLink; }
    void SetClickedLink(TqbBarItemLink* link) { FClickedLink = link; }
    const AnsiString& GetDescription() const { return FDescription; }
    TBitmap* GetGlyph() const { return FGlyph.get(); }
    THelpContext GetHelpContext() const { return FHelpContext; }
    const AnsiString& GetHint() const { return FHint; }
    int GetImageIndex() const { return FImageIndex; }
    TqbBarItemVisible GetLoadedVisible() const { return FLoadedVisible; }
    TShortCut GetShortCut() const { return FShortCut; }
    bool GetUnclickAfterDoing() const { return FUnclickAfterDoing; }
    void SetUnclickAfterDoing(bool value) { FUnclickAfterDoing = value; }
    TqbBarItemVisible GetVisible() const { return FVisible; }

    bool GetActuallyVisible() const;
    TqbBarItemLink* GetCurItemLink() const;
    bool GetEnabled() const;
    bool GetFlat() const;
    int GetIndex() const;
    bool GetIsDesigning() const;
    bool GetIsDestroying() const;
    bool GetIsLoading() const;
    int GetLinkCount() const { return static_cast<int>(FLinks.size()); }
    // Null outside 0..count-1.
    TqbBarItemLink* GetLinks(int Index) const;
    bool GetVisibleForUser() const;
    bool HasControls() const;
    bool ImageIndexLinked() const;
    // The caption without its first "&" and then its first "...".
    AnsiString GetHintFromCaption() const;

    // Setters.
    void SetAction(TBasicAction* Value);
    void SetAlign(TqbBarItemAlign Value);
    // A hint that followed the old caption follows the new one.
    void SetCaption(const AnsiString& Value);
    void SetCategory(int Value);
    void SetDescription(const AnsiString& Value);
    void SetEnabled(bool Value);
    void SetGlyph(TBitmap* Value);
    void SetHelpContext(THelpContext Value) { FHelpContext = Value; }
    void SetHint(const AnsiString& Value) { FHint = Value; }
    void SetImageIndex(int Value);
    void SetShortCut(TShortCut Value);
    void SetVisible(TqbBarItemVisible Value);

    // Whether the form stream writes the property: not when it comes from
    // the action.
    bool IsCaptionStored() const;
    bool IsEnabledStored() const;
    bool IsHelpContextStored() const;
    bool IsHintStored() const;
    bool IsImageIndexStored() const;
    bool IsShortCutStored() const;
    bool IsVisibleStored() const;
    bool IsOnClickStored() const;

    void DestroyLinks();
    void DoActionChange(TObject* Sender);
    void OnGlyphChanged(TObject* Sender);

    virtual void BarManagerChanged() {}
    virtual bool CanClicked() { return true; }
    virtual void CaptionChanged();
    virtual void EnabledChanged();
    virtual bool GetHidden() { return false; }
    virtual void GlyphChanged();
    virtual bool HasAccel(TqbBarItemLink* ItemLink);
    virtual void HideControl(TqbBarItemControl*) {}
    virtual void HotGlyphChanged() {}
    virtual void LargeGlyphChanged() {}
    virtual bool NeedToBeHidden() { return false; }
    virtual void ObjectNotification(TOperation, TComponent*) {}
    virtual void ShortCutChanged();
    // Repaints the item's controls (a selected one only while its window
    // is not active).
    virtual void Update();
    // Has the bars that show the item re-laid out.
    virtual void UpdateEx();
    virtual bool UseHotImages() { return false; }
    virtual bool UseLargeImages() { return false; }
    virtual void VisibleChanged();

    virtual void ActionChange(TObject* Sender, bool CheckDefaults);
    virtual void AlignChanged();
    virtual std::unique_ptr<TqbBarItemActionLink> GetActionLinkClass();
    // A programmatic click: DirectClick when CanClicked.
    virtual void Click();
    // The manager's OnClickItem, then DoClick; an exception of either goes
    // to the application's handler.
    virtual void DirectClick();
    virtual void DoClick();
    // Sub-items (with the menus) keep their hint when the caption changes
    // and refuse an item that would contain them.
    virtual bool IsSubItem() const { return false; }
    virtual bool CanContainItem(TqbBarItem*) { return true; }

    // Into a TCustomAction; anything else is refused (EConvertError).
    void AssignTo(TPersistent* Dest) const override;
    void Loaded() override;
    // The manager that lists the item (streaming's parent component).
    void SetParentComponent(TComponent* Value);
    TComponent* GetParentComponent() const;
    bool HasParent() const;

    TNotifyEvent OnClick;
    TNotifyEvent OnLoaded;
    TNotifyEvent OnDestroy;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TqbBarItemActionLink;
    friend class TqbBarItemLink;
    friend class TqbBarManager;
    // Calls f on the control of every link (skipping links whose user
    // override `user` covers the property when skipUser).
    template <class F> void ForEachControl(bool skipUser, TqbBarUserDefine user, F f);
    std::unique_ptr<TqbBarItemActionLink> FActionLink;
    TqbBarItemAlign FAlign = iaLeft;
    TqbBarManager* FBarManager = nullptr;
    AnsiString FCaption;
    int FCategory = -1;
    TqbBarItemLink* FClickedLink = nullptr;
    AnsiString FDescription;
    bool FEnabled = true;
    std::unique_ptr<TBitmap> FGlyph;
    THelpContext FHelpContext = 0;
    AnsiString FHint;
    int FImageIndex = -1;
    std::vector<TqbBarItemLink*> FLinks;
    TqbBarItemVisible FLoadedVisible = ivAlways;
    TShortCut FShortCut = 0;
    bool FUnclickAfterDoing = false;
    TqbBarItemVisible FVisible = ivAlways;
};

// The common base of items whose control hosts an editor window (edit,
// combo): the text and the editor's events.
class TqbBarWindowItem : public TqbBarItem {
public:
    explicit TqbBarWindowItem(TComponent* AOwner);

    bool GetHideEditor() const { return FHideEditor; }
    void SetHideEditor(bool value) { FHideEditor = value; }
    const AnsiString& GetText() const { return FText; }
    // What the current link's editor shows, else Text.
    AnsiString GetCurText() const;
    void SetCurText(const AnsiString& Value);
    TqbBarItemLink* GetFocusedItemLink() const;

    bool CanClicked() override { return false; }
    // Ends the editing of the control's editor.
    void HideControl(TqbBarItemControl* control) override;
    virtual void SetText(const AnsiString& Value);
    virtual void Change();
    virtual void CurChange();
    virtual void DoEnter();
    virtual void DoExit();
    virtual void KeyDown(WORD& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void KeyUp(WORD& Key, TShiftState Shift);

    TNotifyEvent OnChange;
    TNotifyEvent OnCurChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;

private:
    bool FHideEditor = false;
    AnsiString FText;
};

// The button: push button, check button with radio groups, and a button
// with a drop-down menu.
class TqbBarButton : public TqbBarItem {
public:
    explicit TqbBarButton(TComponent* AOwner);

    bool GetAllowAllUp() const { return FAllowAllUp; }
    TqbBarButtonStyle GetButtonStyle() const { return FButtonStyle; }
    bool GetCloseSubMenuOnClick() const { return FCloseSubMenuOnClick; }
    void SetCloseSubMenuOnClick(bool value) { FCloseSubMenuOnClick = value; }
    bool GetDown() const { return FDown; }
    bool GetDropDownEnabled() const { return FDropDownEnabled; }
    TqbBarPopupMenu* GetDropDownMenu() const { return FDropDownMenu; }
    int GetGroupIndex() const { return FGroupIndex; }
    bool GetLowered() const { return FLowered; }
    TqbBarPaintStyle GetPaintStyle() const { return FPaintStyle; }

    void SetAllowAllUp(bool Value);
    void SetButtonStyle(TqbBarButtonStyle Value);
    // Pressing a button of a radio group releases the one that was down;
    // releasing the only pressed one is refused unless AllowAllUp.
    void SetDown(bool Value);
    void SetDropDownEnabled(bool Value);
    void SetDropDownMenu(TqbBarPopupMenu* Value);
    void SetGroupIndex(int Value);
    void SetLowered(bool Value);
    void SetPaintStyle(TqbBarPaintStyle Value);
    bool IsDownStored() const;

    virtual void ButtonStyleChanged();
    virtual bool CanChangePaintStyle() { return true; }
    virtual void DownChanged();
    virtual void DropDownEnabledChanged();
    virtual void PaintStyleChanged();

    bool HasAccel(TqbBarItemLink* ItemLink) override;
    void Click() override;
    // Opens the drop-down menu at a screen point (the menus bring it).
    virtual void DoDropDown(int X, int Y, bool ByMouse);

protected:
    // The drop-down menu that goes leaves the button.
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    bool FAllowAllUp = false;
    TqbBarButtonStyle FButtonStyle = bsDefault;
    bool FCloseSubMenuOnClick = true;
    bool FDown = false;
    bool FDropDownEnabled = true;
    TqbBarPopupMenu* FDropDownMenu = nullptr;
    int FGroupIndex = 0;
    bool FLowered = false;
    TqbBarPaintStyle FPaintStyle = psStandard;
};

// The edit item: a text box of its own width on a bar.
class TqbBarEdit : public TqbBarWindowItem {
public:
    explicit TqbBarEdit(TComponent* AOwner);

    int GetMaxLength() const { return FMaxLength; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool GetShowCaption() const { return FShowCaption; }
    int GetWidth() const { return FWidth; }

    // Negative values store 0.
    void SetMaxLength(int Value);
    void SetShowCaption(bool Value);
    // Clamped to 20..600.
    void SetWidth(int Value);

    virtual void DrawInterior(TCanvas* Canvas, TRect R, TqbBarItemLink* ItemLink);
    virtual void WidthChanged();
    bool HasAccel(TqbBarItemLink* ItemLink) override;

private:
    int FMaxLength = 0;
    bool FReadOnly = false;
    bool FShowCaption = false;
    int FWidth = 100;
};

// One occurrence of an item on a bar or in a menu, with the user's
// overrides, its group separator, its visibility and its usage data.
class TqbBarItemLink : public TCollectionItem {
public:
    explicit TqbBarItemLink(TCollection* Collection);
    ~TqbBarItemLink() override;

    void Assign(const TPersistent* Source) override;

    // The effective separator: a hidden link's separator passes to the next
    // visible link, and the first visible link never shows one.
    bool GetBeginGroup() const;
    bool GetRawBeginGroup() const { return FBeginGroup; }
    void SetBeginGroup(bool Value);
    int GetData() const { return FData; }
    void SetData(int Value) { FData = Value; }
    TqbBarItem* GetItem() const { return FItem; }
    // Null frees the link. A sub-item that cannot contain the item leaves
    // the link without item and raises "You cannot create recursive
    // subitems".
    void SetItem(TqbBarItem* Value);
    bool GetMostRecentlyUsed() const { return FMostRecentlyUsed; }
    void SetMostRecentlyUsed(bool Value);
    const AnsiString& GetUserCaption() const { return FUserCaption; }
    void SetUserCaption(const AnsiString& Value);
    TqbBarUserDefines GetUserDefine() const { return FUserDefine; }
    void SetUserDefine(TqbBarUserDefines Value);
    TBitmap* GetUserGlyph() const { return FUserGlyph.get(); }
    void SetUserGlyph(TBitmap* Value);
    TqbBarPaintStyle GetUserPaintStyle() const { return FUserPaintStyle; }
    void SetUserPaintStyle(TqbBarPaintStyle Value);
    int GetUserWidth() const { return FUserWidth; }
    // Clamped to 20..600.
    void SetUserWidth(int Value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool Value);

    TqbBarItemControl* GetControl() const { return FControl; }
    // The control leaves its link as it goes.
    void ClearControl() { FControl = nullptr; }
    const TRect& GetItemRect() const { return FItemRect; }
    void SetItemRect(const TRect& r) { FItemRect = r; }
    TqbBarItemLinks* GetLinks() const { return FLinks; }
    TqbBarItemLink* GetRealItemLink() { return FRealItemLink != nullptr ? FRealItemLink : this; }
    void SetRealItemLink(TqbBarItemLink* link) { FRealItemLink = link; }
    int GetUseCount() const { return FUseCount; }
    // Usage read back by the layout readers, applied by the links' Loaded.
    void SetLoadedUsage(int RecentIndex, int UseCount);
    // The visibility read back by the layout readers, applied by the links'
    // Loaded.
    void SetLoadedVisible(bool Value) { FLoadedVisible = Value; }

    AnsiString GetCaption() const;
    TBitmap* GetGlyph() const;
    TqbBarPaintStyle GetPaintStyle() const;
    int GetWidth() const;
    bool CanVisible() const;
    TqbBarManager* GetBarManager() const;
    TCustomqbBarControl* GetBarControl() const;

    void CreateControl();
    void DestroyControl();
    // Whether the key with that shift state is the caption's accelerator.
    bool IsAccel(WORD Key, TShiftState Shift) const;
    bool HasItem(TqbBarItem* AItem) const;
    void InitiateAction();
    void ItemLinkChanged();

    int GetAvailableIndex() const;
    int GetCanVisibleIndex() const;
    int GetVisibleIndex() const;

    int GetRecentIndex() const;
    void SetRecentIndex(int Value);
    void SaveRecentIndex();
    void RestoreRecentIndex();
    void AddToRecentList();
    void RemoveFromRecentList();
    void BringToTopInRecentList(bool IncCount);
    void InternalBringToTopInRecentList(bool IncCount);
    void SendToBottomInRecentList();
    void CheckMostRecentlyUsed();
    void Synchronize(TqbBarItemLink* Source);

private:
    friend class TqbBarItem;
    friend class TqbBarItemLinks;
    friend class TqbBarItemControl;
    bool FBeginGroup = false;
    int FData = 0;
    TqbBarItem* FItem = nullptr;
    bool FMostRecentlyUsed = true;
    AnsiString FUserCaption;
    TqbBarUserDefines FUserDefine;
    std::unique_ptr<TBitmap> FUserGlyph;
    TqbBarPaintStyle FUserPaintStyle = psStandard;
    int FUserWidth = 0;
    bool FVisible = true;

    TqbBarItemLinks* FLinks = nullptr;
    TqbBarItemControl* FControl = nullptr;
    TRect FItemRect{};
    bool FLoadedVisible = true;
    int FUseCount = 0;
    int FSavedRecentIndex = -1;
    int FLoadedRecentIndex = -1;
    int FLoadedUseCount = 0;
    TqbBarItemLink* FRealItemLink = nullptr;
};

// The ordered links of one owner (a bar, a popup menu, a sub-item or one of
// the library's popups; none for a collection made on its own), with the
// derived lists of available, can-visible and visible links, the recent
// list of personalised menus, and keyboard navigation.
class TqbBarItemLinks : public TCollection {
public:
    // `Bar` is the owner when the owner is a bar.
    TqbBarItemLinks(TqbBarManager* ABarManager, TPersistent* AOwner, TqbBar* Bar = nullptr);
    ~TqbBarItemLinks() override;

    TqbBarItemLink* Add();
    TqbBarItemLink* GetItem(int Index) const;
    void SetItem(int Index, TqbBarItemLink* Value);
    int IndexOf(const TqbBarItemLink* Link) const;

    TqbBarManager* GetBarManager() const { return FBarManager; }
    // A sub-item or popup menu that moves to another manager takes its links.
    void SetBarManager(TqbBarManager* Value) { FBarManager = Value; }
    TPersistent* GetOwner() const override { return FOwner; }
    TqbBar* GetBar() const { return FBar; }
    TCustomqbBarControl* GetBarControl() const { return FBarControl; }
    void SetBarControl(TCustomqbBarControl* Value) { FBarControl = Value; }

    int AvailableIndexOf(const TqbBarItemLink* Link) const;
    int CanVisibleIndexOf(const TqbBarItemLink* Link) const;
    int VisibleIndexOf(const TqbBarItemLink* Link) const;
    TqbBarItemLink* GetAvailableItem(int Index) const;
    int GetAvailableItemCount() const { return static_cast<int>(FAvailable.size()); }
    TqbBarItemLink* GetCanVisibleItem(int Index) const;
    int GetCanVisibleItemCount() const { return static_cast<int>(FCanVisible.size()); }
    TqbBarItemLink* GetVisibleItem(int Index) const;
    int GetVisibleItemCount() const { return static_cast<int>(FVisible.size()); }
    int GetRealVisibleItemCount() const;
    // The recent list, most recently used first.
    TqbBarItemLink* GetRecentItem(int Index) const;
    int GetRecentItemCountInList() const { return static_cast<int>(FRecent.size()); }

    TqbBarItemLink* First() const;
    TqbBarItemLink* Last() const;
    TqbBarItemLink* Next(TqbBarItemLink* Link) const;
    TqbBarItemLink* Prev(TqbBarItemLink* Link) const;
    TqbBarItemLink* FindItemWithAccel(WORD Key, TShiftState Shift, TqbBarItemLink* After) const;
    bool HasItem(TqbBarItem* AItem) const;
    void InitiateActions();
    // A bar's links make the bar's toolbar window and show in it; other
    // links make none until their menu windows come.
    TCustomqbBarControl* CreateBarControl();
    void EmptyItemRects();
    void RefreshVisibilityLists();
    int GetRecentItemCount() const { return FRecentItemCount; }
    void SetRecentItemCount(int Value);
    // SetRecentItemCount for a count tried while no link or item changes
    // (a toolbar's fitting search tries one count after another): the
    // available and can-visible links stay as the last refresh found them
    // and only the visible ones are picked again.
    void TryRecentItemCount(int Value);
    void RestoreRecentItemCount();
    int GetMostRecentItemCount() const;
    bool CanUseRecentItems() const;
    bool GetUseRecentItems() const { return FUseRecentItems; }
    void SetUseRecentItems(bool Value) { FUseRecentItems = Value; }
    void Loaded(bool CheckVisible);
    void AssignUsageData(TqbBarItemLinks* Source);
    void CheckVisibleIntegrity();
    void FreeForeignItems(TqbBarManager* ABarManager);
    void Assign(const TPersistent* Source) override;
    bool GetAssigning() const { return FAssigning; }

    TNotifyEvent OnChange;

protected:
    void Update(TCollectionItem* Item) override;
    void Notify(TCollectionItem* Item, TOperation Action) override;

private:
    friend class TqbBarItemLink;
    void MoveInRecentList(TqbBarItemLink* Link, int Index);
    bool IsToolbarSearch() const;
    // FVisible from FCanVisible for FRecentItemCount above 0.
    void PickRecentVisible();

    TqbBarManager* FBarManager;
    TPersistent* FOwner;
    TqbBar* FBar;
    TCustomqbBarControl* FBarControl = nullptr;
    std::vector<TqbBarItemLink*> FAvailable;
    std::vector<TqbBarItemLink*> FCanVisible;
    std::vector<TqbBarItemLink*> FVisible;
    std::vector<TqbBarItemLink*> FRecent;
    int FRecentItemCount = -1;
    int FPrevRecentItemCount = -1;
    bool FUseRecentItems = true;
    bool FAssigning = false;
    bool FDestroying = false;
};
// ---- end of bar item base, standard items, item links ----

// ---- Item controls, standard controls, common bar window ----

// The on-screen instance of one item link inside one bar window: not a
// window; the bar window lays it out, routes input to it and lets it paint
// on its canvas.
class TqbBarItemControl : public TObject {
public:
    explicit TqbBarItemControl(TqbBarItemLink* itemLink);
    ~TqbBarItemControl() override;
    TqbBarItemControl(const TqbBarItemControl&) = delete;
    TqbBarItemControl& operator=(const TqbBarItemControl&) = delete;

    TqbBarItemLink* GetItemLink() const { return itemLink_; }
    // The link forgets its control before it frees it (or the control the
    // link) so that neither reaches the other afterwards.
    void DetachItemLink() { itemLink_ = nullptr; }
    TCustomqbBarControl* GetParent() const { return parent_; }
    TqbBarManager* GetBarManager() const;
    TqbBarItem* GetItem() const;
    bool GetFlat() const;
    TqbBarItemAlign GetAlign() const;
    bool GetIsSelected() const;
    int GetRealWidth();
    int GetRealHeight();
    bool GetUnclickAfterDoing() const;
    bool GetPressed() const { return pressed_; }
    void SetPressed(bool value);
    bool GetActive() const { return active_; }
    bool GetMouseSelected() const { return mouseSelected_; }
    void SetMouseSelected(bool value) { mouseSelected_ = value; }
    bool IsWindowControl() const { return window_; }
    bool ImageIndexLinked();
    bool ImageExists();
    bool MousePressed();
    bool WantMouse() { return CanSelect() || CanClicked(); }
    bool IsDestroying() const { return destroying_; }

    // Layout fields the bar window sets.
    TRect SeparatorRect{0, 0, 0, 0};
    bool NewRow = false;
    bool Boundary = false;
    bool LastInRow = false;
    bool NonRecent = false;

    // Reactions to item changes.
    virtual void BeforeDestroyParentHandle() {}
    virtual void BeginGroupChanged();
    virtual void CaptionChanged();
    virtual void EnabledChanged();
    virtual void GlyphChanged();
    virtual void PressedChanged();
    virtual void ShortCutChanged();
    virtual void VisibleChanged();
    virtual void AlignChanged();

    virtual bool CanClicked() { return true; }
    virtual bool CanCustomize();
    virtual bool CanSelect();
    virtual void Click(bool byMouse);
    virtual void ControlActivate(bool immediately);
    virtual void ControlInactivate(bool immediately);
    virtual void ControlClick(bool byMouse);
    virtual void ControlUnclick(bool byMouse);
    virtual bool DrawSelected() { return GetIsSelected(); }
    virtual void KeyDown(WORD key);
    virtual bool WantsKey(WORD key);
    virtual AnsiString GetCaption();
    virtual bool GetEnabled();
    virtual TBitmap* GetGlyph();
    virtual int GetImageIndex();
    virtual TCustomImageList* GetImages();
    virtual AnsiString GetHint();
    virtual TCustomImageList* GetHotImages();
    virtual TCustomImageList* GetLargeImages();
    virtual TShortCut GetShortCut();
    virtual int GetTextAreaOffset();
    virtual int GetHeight() { return 0; }
    virtual int GetMinHeight() { return 1; }
    virtual int GetMinWidth() { return 1; }
    virtual int GetWidth() { return 0; }
    virtual bool HasHint();
    virtual bool IsDestroyOnClick() { return true; }
    virtual bool IsExpandable() { return false; }
    virtual bool NeedCaptureMouse() { return false; }
    virtual void Paint(const TRect& r, TqbBarPaintType paintType);
    virtual void Repaint();
    virtual void DblClick() {}
    virtual bool WantsDblClick();

    // Painting primitives every item class uses, on the parent's canvas.
    void DrawGlyph(TRect r, TqbBarPaintType paintType, bool noImage, bool selected, bool down,
                   bool pressed, bool keepRectSize, bool plainBackground);
    void DrawGlyphAndBkgnd(TRect r, TRect glyphRect, TqbBarPaintType paintType, TBitmap* glyph,
                           TCustomImageList* images, int imageIndex, bool noImage, bool selected,
                           bool down, bool pressed, bool plainBackground, bool extra);
    void DrawItemText(HDC dc, const AnsiString& s, TRect r, UINT format, bool enabled,
                      bool selected, bool rotated, bool clip, bool flat);
    void DrawGlyphAndTextInSubMenu(HDC dc, TRect& r, bool selected, bool showGlyph, bool down);
    void DrawCheckMark(HDC dc, const TRect& r, bool enabled);
    void DrawLowered(HDC dc, TRect& r);
    void FrameAndFillRect(HDC dc, TRect& r, bool selected, bool down);
    void GetArrowParams(TqbBarPaintType paintType, bool selected, bool droppedDown, HBRUSH& brush,
                        int& arrowColor);

protected:
    // The brush the parent recorded for item painting.
    HBRUSH BackgroundBrush() const;
    bool ParentIsMenu() const;
    bool ParentIsToolbar() const;
    // The width of the caption's text (accelerator marks taken out) on the
    // parent's canvas; 0 without a parent.
    int CaptionTextWidth();
    bool window_ = false;

private:
    TqbBarItemLink* itemLink_;
    TCustomqbBarControl* parent_;
    // A bar lays its items out many times over (every fitting test of a
    // row, every row of the dock), and measuring text is the dearest part of
    // it: the last measure is kept with what it depends on, the caption and
    // the canvas font object in its state of the time (the font's change
    // count moves with each of its settings, the manager's or bar's font
    // assigned to it, a system font or scale change that reaches it).
    struct CaptionMeasure {
        const TFont* font = nullptr;
        uint32_t fontChanges = 0;
        AnsiString caption;
        int width = 0;
    };
    std::optional<CaptionMeasure> captionMeasure_;
    bool active_ = false;
    bool pressed_ = false;
    bool mouseSelected_ = false;
    bool destroying_ = false;
};

// The control of a button: sizes and painting on toolbars and in menus,
// checked buttons, the drop-down arrow part.
class TqbBarButtonControl : public TqbBarItemControl {
public:
    explicit TqbBarButtonControl(TqbBarItemLink* itemLink) : TqbBarItemControl(itemLink) {}

    TqbBarButtonStyle GetButtonStyle() const;
    bool GetDown() const;
    bool GetDropDownEnabled() const;
    int GetGroupIndex() const;
    bool GetLowered() const;
    TqbBarButton* GetButton() const;
    TqbBarPaintStyle GetPaintStyle();
    bool GetDroppedDown() const { return droppedDown_; }
    bool GetClickedByMouse() const { return clickedByMouse_; }
    void SetClickedByMouse(bool value) { clickedByMouse_ = value; }
    bool MouseOverArrow();
    bool ArrowPressed();
    // The open window of the item's drop-down menu; null without one.
    TqbBarSubMenuControl* GetDropDownMenuControl() const;

    virtual int ArrowWidth();
    virtual void ButtonStyleChanged();
    virtual void DownChanged() { Repaint(); }
    virtual void DropDownEnabledChanged() { Repaint(); }
    virtual int GetDefaultHeight();
    virtual int GetDefaultWidth();
    virtual void PaintStyleChanged();
    virtual void DoCloseUp();
    virtual void DoDropDown(bool byMouse);

    void GlyphChanged() override;
    void ControlInactivate(bool immediately) override;
    void ControlClick(bool byMouse) override;
    void ControlUnclick(bool byMouse) override;
    bool DrawSelected() override;
    void KeyDown(WORD key) override;
    bool WantsKey(WORD key) override;
    int GetHeight() override;
    int GetWidth() override;
    bool IsDestroyOnClick() override;
    bool NeedCaptureMouse() override { return !droppedDown_; }
    void Paint(const TRect& r, TqbBarPaintType paintType) override;

protected:
    void DrawArrow(const TRect& r, bool selected, TqbBarPaintType paintType);
    int CaptionWidth();

private:
    bool droppedDown_ = false;
    bool clickedByMouse_ = false;
};

// The window class shared by toolbar and menu windows: it shows the item
// controls of one link collection, keeps the selected control, tracks the
// mouse over the controls, handles the keyboard, draws the flat shadow and
// takes part in the chain of active bar windows. The subclasses lay out and
// paint.
class TCustomqbBarControl : public TCustomControl {
public:
    explicit TCustomqbBarControl(TComponent* owner);
    ~TCustomqbBarControl() override;

    TqbBarManager* GetBarManager() const;
    TqbBarItemLinks* GetItemLinks() const { return itemLinks_; }
    void SetItemLinks(TqbBarItemLinks* links) { itemLinks_ = links; }
    TqbBarItemControl* GetSelectedItem() const { return selectedItem_; }
    // Clears the selection without repainting or other side effects.
    void ClearSelectedItem() { selectedItem_ = nullptr; }
    TCustomqbBarControl* GetParentBar() const { return parentBar_; }
    void SetParentBar(TCustomqbBarControl* bar) { parentBar_ = bar; }
    TCustomqbBarControl* GetChildBar() const { return childBar_; }
    void SetChildBar(TCustomqbBarControl* bar) { childBar_ = bar; }
    TCustomqbBarControl* GetPrevActiveBar() const { return prevActive_; }
    bool GetIsActive() const { return isActive_; }
    TqbBarDockingStyle GetDockingStyle() const { return dockingStyle_; }
    int GetMarkState() const { return markState_; }
    TqbBarItemControl* GetPressedControl() const { return pressedControl_; }
    bool GetIgnoreMouseClick() const { return ignoreMouseClick_; }
    void SetIgnoreMouseClick(bool value) { ignoreMouseClick_ = value; }
    bool GetLockPainting() const { return lockPainting_; }
    void SetNoShadowRegion(bool value) { noShadowRegion_ = value; }
    int GetTextHeight() const { return textHeight_; }
    int GetTextSize() const { return textSize_; }
    int GetEditHeight() const { return editHeight_; }
    int GetEditTextSize() const { return editTextSize_; }
    HBRUSH GetBkBrush() const { return bkBrush_; }
    bool IsDestroying() const { return destroying_; }
    // The next mouse move is handled even at the same place.
    void ResetLastMousePos() { lastMousePos_ = TPoint(-1, -1); }

    TqbBarItemControl* ItemAtPos(TPoint point);
    bool ItemExists(TqbBarItemControl* control);
    TRect GetItemRect(TqbBarItemControl* control);
    TRect GetWindowRect();
    bool HasShadow();
    bool IsChildBar(TCustomqbBarControl* window);
    bool SelectedItemWantsKey(WORD key);
    bool WantMouse();
    void UpdateControlStyle();
    void DrawSelectedItem(TqbBarItemControl* control);
    void BeforeDestroyHandle();

    virtual void CreateControls();
    virtual void DestroyControls();
    virtual void CalcDrawingConsts();
    virtual bool CanAlignControls() { return false; }
    virtual bool CanCallInheritedNCCalcSize() { return true; }
    virtual bool CanCustomizing();
    virtual int GetBeginGroupSize() = 0;
    virtual HFONT GetEditFontHandle();
    virtual TRect GetFullItemRect(TqbBarItemControl* control) { return GetItemRect(control); }
    virtual bool GetIsCustomizing();
    virtual TRect GetItemRectEx(TqbBarItemControl* control) { return GetItemRect(control); }
    virtual HRGN GetItemRegion(TqbBarItemControl* control);
    virtual HBRUSH GetToolbarBrush();
    virtual HBRUSH GetToolbarDownedBrush();
    virtual HBRUSH GetToolbarDownedSelBrush();
    virtual HBRUSH GetToolbarSelBrush();
    virtual bool HideOnClick() { return false; }
    virtual bool IsChildBarOf(TCustomqbBarControl* window) { return IsChildBar(window); }
    virtual TqbBarItemControl* ItemAtPosEx(TPoint point, bool& outside, bool& vertical,
                                           bool& before);
    virtual bool MarkExists() { return false; }
    virtual bool NotHandleMouseMove(TPoint screenPoint);
    virtual void PaintItem(TqbBarItemControl* control);
    virtual void PaintSelectedItem(TqbBarItemControl* previous);
    virtual void SetDockingStyle(TqbBarDockingStyle style);
    virtual void SetFont() = 0;
    virtual void SetIsActive(bool value);
    virtual void SetKeySelectedItem(TqbBarItemControl* control);
    virtual void SetMarkState(int value) = 0;
    virtual void SetMouseSelectedItem(TqbBarItemControl* control);
    virtual void SetSelectedItem(TqbBarItemControl* control);
    virtual void HideAll();
    virtual void RepaintBar() {}
    virtual void AdjustSize() {}
    virtual bool CanFinishMouseTracking(LRESULT hitTest) { return hitTest != HTCLIENT; }
    virtual void DblClickOnItem(TqbBarItemControl* control);
    // Keyboard (menu) mode with `control` key-selected (none: no selection),
    // as the input hooks enter it for Alt, F10 and accelerators: the window
    // becomes the active one. The toolbar window adds its own steps.
    virtual void BarGetFocus(TqbBarItemControl* control);
    // Seams of the menu window: a menu window remaps arrows and expands
    // short menus; a toolbar window captures a pressed control.
    virtual bool IsMenuWindow() const { return false; }
    virtual bool IsToolbarWindow() const { return false; }
    // A vertical toolbar, and one whose items are drawn rotated.
    virtual bool IsVerticalWindow() const { return false; }
    virtual bool IsRotatedWindow() const { return false; }
    // A menu window's normal item height.
    virtual int GetNormalItemHeight() const { return textHeight_; }
    // A control that goes forgets the window's references to it.
    void ForgetControl(TqbBarItemControl* control);
    // Whether the last key down went to the selected item (its KeyDown ran):
    // a window handling the key further does not offer it a second time.
    bool GetKeyTakenBySelected() const { return keyTakenBySelected_; }

    static const UINT WM_REPAINTBAR = WM_USER + 1;

protected:
    // A menu window's own row height and its items' background brush.
    void SetTextHeight(int value) { textHeight_ = value; }
    void SetBkBrush(HBRUSH brush) { bkBrush_ = brush; }
    void WndProc(TMessage& message) override;
    void Dispatch(TMessage& message) override;
    void CreateWindowHandle(const TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWindowHandle() override;

    int markState_ = 0;

private:
    void WMKeyDown(TMessage& m);
    void WMLButtonDown(TMessage& m);
    void WMLButtonUp(TMessage& m);
    void WMLButtonDblClk(TMessage& m);
    void WMMouseMove(TMessage& m);
    void WMMouseLeave(TMessage& m);
    void WMNCPaint(TMessage& m);
    void WMNCCalcSize(TMessage& m);
    void WMSize(TMessage& m);
    void SelectByKey(TqbBarItemLink* link, bool tab);
    bool InActiveChain();
    void ForwardToEditor(TqbBarWinControl* control, const TMessage& m, TPoint point);
    // Customising mode's mouse actions.
    void CustomizingPress(TqbBarItemControl* control, bool inClient, TPoint point);
    void StartCustomizingDrag();
    void CustomizingRightClick(TPoint point);

    TqbBarItemLinks* itemLinks_ = nullptr;
    TqbBarItemControl* selectedItem_ = nullptr;
    TCustomqbBarControl* parentBar_ = nullptr;
    TCustomqbBarControl* childBar_ = nullptr;
    TCustomqbBarControl* prevActive_ = nullptr;
    bool isActive_ = false;
    TqbBarDockingStyle dockingStyle_ = dsNone;
    TqbBarItemControl* pressedControl_ = nullptr;
    bool mouseOverPressed_ = false;
    bool dragPending_ = false;
    TPoint dragPoint_{0, 0};
    bool ignoreMouseClick_ = false;
    bool lockPainting_ = false;
    bool noShadowRegion_ = false;
    bool destroying_ = false;
    TPoint lastMousePos_{-1, -1};
    bool keyTakenBySelected_ = false;
    int textHeight_ = 0;
    int textSize_ = 4;
    int editHeight_ = 0;
    int editTextSize_ = 0;
    HBRUSH bkBrush_ = nullptr;
};

// ---- end of item controls, standard controls, common bar window ----

// ---- Hint window and hint timing ----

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
// ---- end of hint window and hint timing ----

// ---- Bars, dock sites and dock row layout ----

enum TqbBarBorderStyle { bbsNone, bbsSingle };
enum TqbBarDockAlign { dalNone, dalTop, dalBottom, dalLeft, dalRight };

class TqbDockRow;
class TqbDockCol;
class TqbBarDockControl;

// One toolbar of a manager (or its main menu bar, or a status bar): where it
// docks and floats, its row, its visibility, its font and its item links.
// It owns no window while hidden; shown, its links make the toolbar window,
// which docks into a dock site or floats.
class TqbBar : public TCollectionItem {
public:
    explicit TqbBar(TCollection* collection);
    ~TqbBar() override;

    void Assign(const TPersistent* source) override;

    TqbBars* GetBars() const;
    TqbBarManager* GetBarManager() const;
    // The toolbar window, null while hidden.
    TqbBarControl* GetControl() const;
    // DockControl when set, else the main dock of the docking style (null
    // for dsNone).
    TqbDockControl* GetRealDockControl() const;

    bool GetAllowClose() const { return FAllowClose; }
    void SetAllowClose(bool v);
    bool GetAllowCustomizing() const { return FAllowCustomizing; }
    void SetAllowCustomizing(bool v) { FAllowCustomizing = v; }
    bool GetAllowQuickCustomizing() const { return FAllowQuickCustomizing; }
    void SetAllowQuickCustomizing(bool v);
    bool GetAllowReset() const { return FAllowReset; }
    void SetAllowReset(bool v) { FAllowReset = v; }
    TqbBarBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TqbBarBorderStyle v);
    AnsiString GetCaption() const { return FCaption; }
    void SetCaption(const AnsiString& v);
    AnsiString GetName() const { return FName; }
    void SetName(const AnsiString& v);
    TqbBarDockControl* GetDockControl() const { return FDockControl; }
    void SetDockControl(TqbBarDockControl* value);
    TqbBarDockControl* GetDockedDockControl() const { return FDockedDockControl; }
    void SetDockedDockControl(TqbBarDockControl* value);
    TqbBarDockingStyle GetDockedDockingStyle() const;
    void SetDockedDockingStyle(TqbBarDockingStyle value);
    // Index 1 DockedLeft, 2 DockedTop; negative values are stored as 0.
    int GetDockedLeft() const { return FDockedLeft; }
    int GetDockedTop() const { return FDockedTop; }
    void SetDockedValue(int index, int value);
    void SetDockedLeft(int v) { SetDockedValue(1, v); }
    void SetDockedTop(int v) { SetDockedValue(2, v); }
    TqbBarDockingStyle GetDockingStyle() const;
    void SetDockingStyle(TqbBarDockingStyle value);
    // Moves the bar to a docking style and dock site (null: a main dock),
    // asking the manager's DoDocking first.
    void ChangeDockingStyle(TqbBarDockingStyle style, TqbDockControl* dock);
    // Index 1 FloatLeft, 2 FloatTop, 3 FloatClientWidth, 4 FloatClientHeight.
    int GetFloatLeft() const { return FFloatLeft; }
    int GetFloatTop() const { return FFloatTop; }
    int GetFloatClientWidth() const { return FFloatClientWidth; }
    int GetFloatClientHeight() const { return FFloatClientHeight; }
    void SetFloatValue(int index, int value);
    void SetFloatLeft(int v) { SetFloatValue(1, v); }
    void SetFloatTop(int v) { SetFloatValue(2, v); }
    void SetFloatClientWidth(int v) { SetFloatValue(3, v); }
    void SetFloatClientHeight(int v) { SetFloatValue(4, v); }
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* value);
    HFONT GetFontHandle() const { return FFontHandle; }
    bool GetHidden() const { return FHidden; }
    void SetHidden(bool v);
    bool GetIsMainMenu() const { return FIsMainMenu; }
    void SetIsMainMenu(bool value);
    TqbBarItemLinks* GetItemLinks() const { return FItemLinks; }
    void SetItemLinks(TqbBarItemLinks* value);
    bool GetMultiLine() const { return FMultiLine; }
    void SetMultiLine(bool value);
    TqbBarDockingStyles GetNotDocking() const { return FNotDocking; }
    void SetNotDocking(TqbBarDockingStyles v) { FNotDocking = v; }
    bool GetOneOnRow() const { return FOneOnRow; }
    void SetOneOnRow(bool value);
    bool GetRotateWhenVertical() const { return FRotateWhenVertical; }
    void SetRotateWhenVertical(bool value);
    int GetRow() const { return FRow; }
    void SetRow(int value);
    bool GetShowMark() const { return FShowMark; }
    void SetShowMark(bool value);
    bool GetSizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool value);
    bool GetUseOwnFont() const { return FUseOwnFont; }
    void SetUseOwnFont(bool value);
    bool GetUseRecentItems() const { return FUseRecentItems; }
    void SetUseRecentItems(bool value);
    bool GetUseRestSpace() const { return FUseRestSpace; }
    void SetUseRestSpace(bool value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value);
    bool GetWholeRow() const { return FWholeRow; }
    void SetWholeRow(bool value);

    // Non-client width and height of the toolbar window for a style.
    int BarNCSizeX(TqbBarDockingStyle style) const;
    int BarNCSizeY(TqbBarDockingStyle style) const;
    bool CanClose() const;
    bool CanReset() const { return FLoadedFromForm && FAllowReset; }
    bool HasShadow() const;
    bool HasSizeGrip() const;
    bool IsStatusBar() const;
    // Clicks the first clickable item of the bar whose ShortCut is this one.
    bool IsShortCut(TShortCut shortCut);
    void AddFreeNotification(TqbBarItem* item);
    void RemoveFreeNotification(TqbBarItem* item);
    // Takes back the state the form's definition gives the bar of this
    // index (the whole bar with the manager's UseFullReset, else its links),
    // its sub-menus' links with it. A bar the form did not make keeps its
    // state.
    void Reset();
    // Asks first (39001 with the caption, OK and Cancel, a warning: the
    // box's flags 49).
    void ResetWithConfirmation();
    // The quick-customisation list's "&Reset Toolbar".
    void ResetToolbarClick(TPersistent* sender);

    // Whether the bar was ever docked (set at its first docking, not
    // stored): a floating bar that never was docks at the top.
    bool GetWasDocked() const { return FWasDocked; }
    void SetWasDocked(bool v) { FWasDocked = v; }
    // The manager's Loaded marks the bars present when it finished loading.
    bool GetLoadedFromForm() const { return FLoadedFromForm; }
    void SetLoadedFromForm(bool v) { FLoadedFromForm = v; }
    // Hidden automatically because it was empty.
    bool GetAutoHidden() const { return FAutoHidden; }
    void SetAutoHidden(bool v) { FAutoHidden = v; }
    bool GetLockUpdate() const { return FLockUpdate; }
    // Stores the flag; the window repaints when it is cleared.
    void SetLockUpdate(bool v);
    void SetLockUpdateFlag(bool v) { FLockUpdate = v; }
    // The values recorded while the manager loads, applied by its Loaded:
    // dock control, then docking style (only without one), then visibility.
    void ApplyPending();
    void ApplyPendingVisible();

private:
    friend class TqbBars;
    void FontChanged();
    void ItemLinksChanged();

    bool FAllowClose = true;
    bool FAllowCustomizing = true;
    bool FAllowQuickCustomizing = true;
    bool FAllowReset = true;
    TqbBarBorderStyle FBorderStyle = bbsSingle;
    AnsiString FCaption;
    AnsiString FName;
    TqbBarDockControl* FDockControl = nullptr;
    TqbBarDockControl* FDockedDockControl = nullptr;
    TqbBarDockingStyle FDockedDockingStyle = dsTop;
    int FDockedLeft = 0;
    int FDockedTop = 0;
    TqbBarDockingStyle FDockingStyle = dsNone;
    int FFloatLeft = 0;
    int FFloatTop = 0;
    int FFloatClientWidth = 0;
    int FFloatClientHeight = 0;
    std::unique_ptr<TFont> FFont;
    HFONT FFontHandle = nullptr;
    bool FHidden = false;
    bool FIsMainMenu = false;
    TqbBarItemLinks* FItemLinks = nullptr;
    bool FMultiLine = false;
    TqbBarDockingStyles FNotDocking;
    bool FOneOnRow = false;
    bool FRotateWhenVertical = true;
    int FRow = 0;
    bool FShowMark = true;
    bool FSizeGrip = true;
    bool FUseOwnFont = false;
    bool FUseRecentItems = true;
    bool FUseRestSpace = false;
    bool FVisible = false;
    bool FWholeRow = false;

    bool FWasDocked = false;
    bool FLoadedFromForm = false;
    bool FAutoHidden = false;
    bool FLockUpdate = false;
    bool FSettingDock = false;
    bool FHasPendingDockControl = false;
    TqbBarDockControl* FPendingDockControl = nullptr;
    bool FHasPendingDockingStyle = false;
    TqbBarDockingStyle FPendingDockingStyle = dsNone;
    bool FHasPendingVisible = false;
    bool FPendingVisible = false;
    std::vector<TqbBarItem*> FFreeNotifies;
};

// The bars of one manager, with the four main dock sites along the form's
// edges and the state of a toolbar drag.
class TqbBars : public TCollection {
public:
    explicit TqbBars(TqbBarManager* barManager);
    ~TqbBars() override;

    TqbBar* Add();
    TqbBar* GetItem(int index) const;
    void SetItem(int index, TqbBar* value);
    TPersistent* GetOwner() const override;
    TqbBarManager* GetBarManager() const { return FBarManager; }

    // One of the four main docks (null for dsNone).
    TqbDockControl* GetDockControl(TqbBarDockingStyle style) const;
    // Makes the four main docks on the manager's form (once).
    void CreateDocks();
    void DestroyDocks();
    // A main dock that goes leaves its slot.
    void ForgetDock(TqbDockControl* dock);
    AnsiString GetUniqueToolbarName(const AnsiString& base) const;
    // The dock zone width every dock site uses, 23.
    int GetDockZoneWidth() const { return 23; }
    // Set by the manager's Loaded while it applies pending values: dock
    // changes fire no OnBarDockingStyleChange then.
    bool GetLoading() const { return FLoading; }
    void SetLoading(bool v) { FLoading = v; }

    // Adds a window to `dock`, or to the main dock of `style` without one
    // (nothing for dsNone), at a screen point; removes it the same way.
    void RegInDock(TqbBarDockingStyle style, TqbDockControl* dock, TPoint point,
                   TqbBarControl* barControl);
    void UnregFromDock(TqbBarDockingStyle style, TqbDockControl* dock, TqbBarControl* barControl);

    // The drag of a toolbar (its loop, its placing and the choice of a dock
    // live with the drag).
    void Moving(TqbBarControl* barControl);
    void ChangeBarControlPos(TqbBarControl* barControl, TPoint point);
    TqbBarDockingStyle GetDockingStyleAtPos(TqbBar* bar, TPoint point, TqbDockControl*& dock);
    bool GetMoving() const { return FMoving; }
    void SetMoving(bool v) { FMoving = v; }
    TqbBarControl* GetMovingBarControl() const { return FMovingBarControl; }
    void SetMovingBarControl(TqbBarControl* v) { FMovingBarControl = v; }
    TPoint GetRowSnapOffset() const { return FRowSnapOffset; }
    void SetRowSnapOffset(TPoint v) { FRowSnapOffset = v; }
    TPoint GetGrabOffset() const { return FGrabOffset; }
    void SetGrabOffset(TPoint v) { FGrabOffset = v; }
    TqbBarDockingStyle GetStartDockingStyle() const { return FStartDockingStyle; }
    void SetStartDockingStyle(TqbBarDockingStyle v) { FStartDockingStyle = v; }

protected:
    void Update(TCollectionItem* item) override;

private:
    TqbBarManager* FBarManager;
    TqbDockControl* FDocks[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    bool FLoading = false;
    bool FMoving = false;
    TqbBarControl* FMovingBarControl = nullptr;
    TPoint FRowSnapOffset{0, 0};
    TPoint FGrabOffset{0, 0};
    TqbBarDockingStyle FStartDockingStyle = dsNone;
};

// One toolbar window in a dock row, with the position it wants there
// (site client coordinates).
class TqbDockCol {
public:
    TqbDockCol(TqbDockRow* row, TqbBarControl* barControl);

    TqbDockRow* GetRow() const { return FRow; }
    TqbBarControl* GetBarControl() const { return FBarControl; }
    TPoint GetPos() const { return FPos; }
    void SetPos(TPoint v) { FPos = v; }
    // The wanted position becomes the window's current one.
    void AssignPosition();

private:
    friend class TqbDockControl;
    TqbDockRow* FRow;
    TqbBarControl* FBarControl;
    TPoint FPos{0, 0};
};

// A row of a dock site: its columns in order, owned.
class TqbDockRow {
public:
    explicit TqbDockRow(TqbDockControl* dockControl) : FDockControl(dockControl) {}
    ~TqbDockRow();

    TqbDockControl* GetDockControl() const { return FDockControl; }
    int GetColCount() const { return static_cast<int>(FCols.size()); }
    TqbDockCol* GetCol(int index) const;
    int IndexOf(const TqbDockCol* col) const;

private:
    friend class TqbDockControl;
    TqbDockControl* FDockControl;
    std::vector<TqbDockCol*> FCols;
};

// A window that holds docked toolbar windows in rows: the four main docks
// of every manager and the user's dock sites.
class TqbDockControl : public TCustomControl {
public:
    explicit TqbDockControl(TComponent* owner);
    // A main dock of `style` for the manager.
    TqbDockControl(TComponent* owner, TqbBarDockingStyle style, TqbBarManager* barManager);
    ~TqbDockControl() override;

    TqbBarManager* GetBarManager() const { return FBarManager; }
    void SetBarManager(TqbBarManager* value);
    bool GetAllowDocking() const { return FAllowDocking; }
    void SetAllowDocking(bool v) { FAllowDocking = v; }
    bool GetMain() const { return FMainStyle != dsNone; }
    TqbBarDockingStyle GetMainStyle() const { return FMainStyle; }
    TqbBarDockingStyle GetDockingStyle() const;
    bool GetHorizontal() const;
    bool GetVertical() const;
    bool GetTopLeft() const;
    TqbBars* GetBars() const;
    int GetRowCount() const { return static_cast<int>(FRows.size()); }
    TqbDockRow* GetRow(int index) const;
    int IndexOfRow(const TqbDockRow* row) const;

    // Rows and columns.
    void AddBarControl(TqbBarControl* barControl, TPoint point, bool update);
    void DeleteBarControl(TqbBarControl* barControl, TqbDockCol* col, bool update);
    void MoveBarControl(TqbBarControl* barControl, TPoint point);
    void AssignPositions();
    // Rows left without columns (after the manager's load) go.
    void RemoveEmptyRows();
    void UpdateDock();
    void NCChanged();

    // Row geometry and layout.
    TRect GetRectForRow(int row) const;
    int GetRowThickness(int row) const;
    virtual int GetClientSize();
    int GetSize();
    void SetSize();
    TRect GetDockZoneBounds() const;
    // The interval [lo, hi) across the site of a zone kind (0 join, 1 new
    // row band, 2 join the next) of row r (-1 before the first).
    void GetDockZoneMargins(int row, int kind, int& lo, int& hi);
    int GetRowAtPos(TPoint screenPoint, bool& oneOnRow);
    int GetColAtPos(int row, TPoint screenPoint);
    TPoint GetPosForRow(int row, bool oneOnRow, TPoint screenPoint);
    void PaintBarControls();

    virtual void BarManagerChanged() {}
    virtual bool CanDocking(TqbBar* bar);
    virtual void ColorChanged();
    virtual bool GetSunkenBorder() const;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void WndProc(TMessage& message) override;
    void CreateParams(TCreateParams& params) override;
    void AlignControls(TControl* control, TRect& rect) override;

    std::vector<TqbDockRow*> FRows;

private:
    TqbBarManager* FBarManager = nullptr;
    bool FAllowDocking = true;
    TqbBarDockingStyle FMainStyle = dsNone;
};

// The user's dock site, placed anywhere on the manager's form.
class TqbBarDockControl : public TqbDockControl {
public:
    explicit TqbBarDockControl(TComponent* owner);
    ~TqbBarDockControl() override;

    TqbBarDockAlign GetDockAlign() const;
    void SetDockAlign(TqbBarDockAlign value);
    bool GetAllowZeroSizeInDesignTime() const { return FAllowZeroSizeInDesignTime; }
    void SetAllowZeroSizeInDesignTime(bool v);
    void SetSunkenBorder(bool value);
    bool GetUseOwnColor() const { return FUseOwnColor; }
    void SetUseOwnColor(bool value);
    bool GetUseOwnSunkenBorder() const { return FUseOwnSunkenBorder; }
    void SetUseOwnSunkenBorder(bool value);
    int GetMinSize() const;

    void BarManagerChanged() override;
    bool CanDocking(TqbBar* bar) override;
    void ColorChanged() override;
    int GetClientSize() override;
    bool GetSunkenBorder() const override;

protected:
    void WndProc(TMessage& message) override;
    void Paint() override;

private:
    bool FAllowZeroSizeInDesignTime = false;
    bool FSunkenBorder = false;
    bool FUseOwnColor = false;
    bool FUseOwnSunkenBorder = false;
};
// ---- end of bars, dock sites and dock row layout ----
// ---- Toolbar window, its frame and painting ----

// The MDI buttons at the end of a main menu, in the order of their system
// commands (SC_MINIMIZE, SC_RESTORE, SC_CLOSE).
enum TqbBarMDIButton { mdbMinimize, mdbRestore, mdbClose };

class TqbToolbarLayout;

// The window of one toolbar: a child of its dock site while docked, an
// owned tool window with a small caption while floating. It holds an item
// control per visible link, places them (layout and sizing), paints its
// frame and content, and turns input into item activation, keyboard mode,
// undocking, docking and sizing. Its bar makes and frees it.
class TqbBarControl : public TCustomqbBarControl {
public:
    TqbBarControl(TComponent* owner, TqbBar* bar);
    ~TqbBarControl() override;

    TqbBar* GetBar() const { return FBar; }
    bool GetMoving() const { return FMoving; }
    void SetMoving(bool value);
    bool GetTruncated() const { return FTruncated; }
    void SetTruncated(bool value) { FTruncated = value; }
    bool GetCaptionVisible() const { return FCaptionVisible; }
    void SetCaptionVisible(bool value) { FCaptionVisible = value; }
    bool GetSizeGrip() const { return FSizeGrip; }
    int GetHitTest() const { return FHitTest; }
    void SetHitTest(int value) { FHitTest = value; }
    bool GetMenuTracking() const { return FMenuTracking; }
    void SetMenuTracking(bool value) { FMenuTracking = value; }
    TqbBarMarkState GetCloseButtonState() const { return FCloseButtonState; }
    HWND GetDockedHandle() const { return FDockedHandle; }
    HWND GetFloatingHandle() const { return FFloatingHandle; }
    TqbDockControl* GetDockControl() const { return FDockControl; }
    void SetDockControl(TqbDockControl* dock) { FDockControl = dock; }
    int GetMDIButtonWidth() const { return FMDIButtonWidth; }
    int GetMDIButtonHeight() const { return FMDIButtonHeight; }

    // Docked: dsLeft..dsBottom; floating is neither horizontal nor vertical
    // and always lays out in several rows.
    bool Horizontal() const;
    bool Vertical() const;
    bool MultiLine() const;
    bool InternallyLocked() const { return FInternalLockCount > 0; }
    void BeginInternal() { ++FInternalLockCount; }
    void EndInternal();
    COLORREF CaptionBkColor();

    void ChangeStyleWinTo(TqbBarDockingStyle style, TqbDockControl* dock);
    void SavePos();
    int GetRow();
    int GetCol();
    TqbDockCol* GetDockCol();
    virtual void BarGetFocus(TqbBarItemControl* item);
    virtual void BarLostFocus();
    void RebuildBar();
    void FrameChanged();
    virtual void CaptionChanged();
    void BarManagerStyleChanged();

    // The dock row layout's values: the minimum and maximum length along
    // the row, and the computed left, top, length and thickness.
    int FMinLength = 0;
    int FMaxLength = 0;
    int FDockLeft = 0, FDockTop = 0, FDockLength = 0, FDockThickness = 0;
    // The press that starts a drag: the cursor's distance from the window's
    // left and top, and the window's width and height then.
    int FDragOffsetX = 0, FDragWidth = 0, FDragOffsetY = 0, FDragHeight = 0;

    // Layout and sizing.
    void CalcControlsPositions();
    void GetMultiLineBarSize(TqbBarDockingStyle style, int length, TSize& size);
    TSize GetSizeForWidth(TqbBarDockingStyle style, int width);
    TSize GetSizeForHeight(TqbBarDockingStyle style, int height);
    int GetMinWidth(TqbBarDockingStyle style);
    int GetMinHeight(TqbBarDockingStyle style);
    int GetMaxWidth(TqbBarDockingStyle style);
    int GetMaxHeight(TqbBarDockingStyle style);
    TSize GetTrackSize(TqbBarDockingStyle style);
    TPoint GetDragPointOffset(TqbBarDockingStyle style);
    TRect MarkRect();
    TRect MarkRectNC();
    bool RealMDIButtonsOnBar();
    bool MDIButtonsOnBar();
    bool MDIButtonEnabled(TqbBarMDIButton button, UINT flags);
    int GetMDIWidth();
    int GetMDIHeight();
    TRect RectMDI(TqbBarMDIButton button);
    TRect SizeGripRect();

    // Frame and painting.
    TRect GetCaptionNCRect();
    TRect GetCaptionRect();
    TRect CloseButtonRect();
    TRect CloseButtonRectNC();
    void DrawCaptionElement(HDC dc, TRect r, bool selected);
    void DrawCloseButton(HDC dc);
    void DrawMark(HDC dc);
    void DrawMDIButton(TqbBarMDIButton button, bool pressed);
    void InvalidateMark();
    void SetCloseButtonState(TqbBarMarkState state);
    void CheckMarkState(TPoint point);
    void StartMoreButtonsHintTimer();
    void FinishMoreButtonsHintTimer();

    // From the common bar window.
    void CalcDrawingConsts() override;
    bool CanAlignControls() override;
    bool CanCallInheritedNCCalcSize() override;
    bool CanCustomizing() override;
    int GetBeginGroupSize() override;
    HFONT GetEditFontHandle() override;
    TRect GetFullItemRect(TqbBarItemControl* control) override;
    HRGN GetItemRegion(TqbBarItemControl* control) override;
    HBRUSH GetToolbarBrush() override;
    TqbBarItemControl* ItemAtPosEx(TPoint point, bool& outside, bool& vertical,
                                   bool& before) override;
    bool MarkExists() override;
    bool NotHandleMouseMove(TPoint screenPoint) override;
    void PaintItem(TqbBarItemControl* control) override;
    void SetDockingStyle(TqbBarDockingStyle style) override;
    void SetFont() override;
    void SetIsActive(bool value) override;
    void SetKeySelectedItem(TqbBarItemControl* control) override;
    void SetMarkState(int value) override;
    void HideAll() override;
    void RepaintBar() override;
    bool CanFinishMouseTracking(LRESULT hitTest) override;
    bool IsToolbarWindow() const override { return true; }
    bool IsVerticalWindow() const override;
    bool IsRotatedWindow() const override;
    void Repaint() override;
    bool IsDestroyingBar() const { return FDestroying; }
    // The flat look of the manager (bmsFlat).
    bool GetFlatLook() const;
    TqbToolbarLayout* GetLayout() const { return FLayout.get(); }
    // The quick-customisation window the pressed mark opened, or null.
    TqbBarQuickControl* GetQuickControl() const { return FQuickControl; }

protected:
    void WndProc(TMessage& message) override;
    void Dispatch(TMessage& message) override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Paint() override;
    // A window that frees the bar it shows forgets it first.
    void ForgetBar() { FBar = nullptr; }

private:
    void WMLButtonDown(TMessage& m);
    void WMLButtonUp(TMessage& m);
    void WMLButtonDblClk(TMessage& m);
    void WMMouseMove(TMessage& m);
    void WMKeyDown(TMessage& m);
    void WMNCCalcSize(TMessage& m);
    void WMNCHitTest(TMessage& m);
    void WMNCPaint(TMessage& m);
    void WMNCLButtonDown(TMessage& m);
    void WMDestroy(TMessage& m);
    void WMWindowPosChanged(TMessage& m);
    void WMSizing(TMessage& m);
    void WMGetMinMaxInfo(TMessage& m);
    void WMWindowPosChanging(TMessage& m);
    void WMSetCursor(TMessage& m);
    void DrawEditSizingFrame(int width);
    void CMFontChanged(TMessage& m);
    void DockByDoubleClick();
    void TrackCloseButton();
    void PaintSeparator(TqbBarItemLink* link, HRGN region);
    void PaintDockedMark(HDC dc);
    // Sizes the window so that its client area has that size.
    void SetBarClientSize(int width, int height);
    // The layout told what the window shows now.
    void PrepareLayout();

    HWND FPrevFocus = nullptr;
    TqbBar* FBar;
    TqbBarMarkState FCloseButtonState = msNone;
    HWND FDockedHandle = nullptr;
    HWND FFloatingHandle = nullptr;
    bool FEditSizing = false;
    bool FEditSizingRight = false;
    bool FCaptionVisible = true;
    bool FSizeGrip = false;
    int FHitTest = 0;
    int FInternalLockCount = 0;
    bool FMenuTracking = false;
    int FMDIButtonWidth = 0, FMDIButtonHeight = 0;
    UINT_PTR FMoreButtonsHintTimer = 0;
    bool FMoving = false;
    bool FFontRotating = false;
    int FNewEditWidth = 0;
    bool FTruncated = false;
    bool FDestroying = false;
    TqbDockControl* FDockControl = nullptr;
    std::unique_ptr<TqbToolbarLayout> FLayout;
    // The quick-customisation window the pressed mark opened; owned.
    TqbBarQuickControl* FQuickControl = nullptr;
};

// The toolbar window of a manager that holds the keyboard focus (keyboard
// mode, BarGetFocus), null when none.
TqbBarControl* qbFocusedBarControl(TqbBarManager* manager);
void qbSetFocusedBarControl(TqbBarManager* manager, TqbBarControl* barControl);
// ---- end of toolbar window, its frame and painting ----

// ---- Menu window ----

// The popup window of a menu: the menu of a sub-item, of a popup menu, a
// button's drop-down menu and the library's own popups. It shows its links
// in one column, scrolls when they do not fit on the screen, can be torn off
// into its sub-item's floating bar and expands container items into itself
// while open. It is made for one showing by its opener, which sets position,
// owner extents, parent bar, opener control, events and the animation flag
// before Show; it frees itself when it closes.
class TqbBarSubMenuControl : public TCustomqbBarControl {
public:
    explicit TqbBarSubMenuControl(TComponent* owner);
    ~TqbBarSubMenuControl() override;

    // Shows the menu (made, placed, kept on the screen, possibly animated).
    void Show();
    // Closes and frees this menu; nothing when it already goes.
    void Hide();
    void HideAll() override;
    virtual void DoPopup();
    virtual void DoCloseUp();
    // Raised with this window as sender when it is shown / destroyed.
    TNotifyEvent OnCloseUp;
    TNotifyEvent OnPopup;

    int GetTopIndex() const { return FTopIndex; }
    void SetTopIndex(int value);
    bool UpArrowExists();
    bool DownArrowExists();
    int VisibleCount();
    bool MouseOnUpArrow();
    bool MouseOnDownArrow();
    bool MouseOnMark();
    bool MouseOnDetachCaption();
    bool Detachable();
    bool CanDetach();
    int DetachCaptionAreaSize();
    TRect DetachCaptionRect();
    int GetBorderSize();
    bool GetDetachCaptionSelected() const { return FDetachCaptionSelected; }
    void SetDetachCaptionSelected(bool value);

    // What the opener sets before Show.
    TqbBarButtonControl* GetButtonControl() const { return FButtonControl; }
    void SetButtonControl(TqbBarButtonControl* value) { FButtonControl = value; }
    TqbBarSubItemControl* GetSubItemControl() const { return FSubItemControl; }
    void SetSubItemControl(TqbBarSubItemControl* value) { FSubItemControl = value; }
    // The item control that opened this menu: the sub-item control, else the
    // button control; null for a root popup.
    TqbBarItemControl* GetOpenerControl() const;
    HWND GetOwnerWindow() const { return FOwnerWindow; }
    void SetOwnerWindow(HWND value) { FOwnerWindow = value; }
    int GetOwnerWidth() const { return FOwnerWidth; }
    int GetOwnerHeight() const { return FOwnerHeight; }
    void SetOwnerExtent(int width, int height) {
        FOwnerWidth = width;
        FOwnerHeight = height;
    }
    bool GetOpenRightward() const { return FOpenRightward; }
    void SetOpenRightward(bool value) { FOpenRightward = value; }
    bool GetOpenDownward() const { return FOpenDownward; }
    void SetOpenDownward(bool value) { FOpenDownward = value; }
    bool GetAnimate() const { return FAnimate; }
    void SetAnimate(bool value) { FAnimate = value; }
    bool GetRecreating() const { return FRecreating; }
    void SetRecreating(bool value) { FRecreating = value; }
    TqbBarMenuAnimations GetAnimation() const { return FAnimation; }
    int GetInitialLeft() const { return FInitialLeft; }
    int GetInitialTop() const { return FInitialTop; }
    bool IsScrolling() const { return FScrollTimer != 0; }

    // From the common bar window.
    void CreateControls() override;
    void DestroyControls() override;
    void CalcDrawingConsts() override;
    bool CanCustomizing() override;
    int GetBeginGroupSize() override;
    HFONT GetEditFontHandle() override;
    TRect GetItemRectEx(TqbBarItemControl* control) override;
    bool HideOnClick() override { return true; }
    TqbBarItemControl* ItemAtPosEx(TPoint point, bool& outside, bool& vertical,
                                   bool& before) override;
    bool MarkExists() override;
    void PaintItem(TqbBarItemControl* control) override;
    void SetFont() override;
    void SetIsActive(bool value) override;
    void SetMarkState(int value) override;
    void SetSelectedItem(TqbBarItemControl* control) override;
    void RepaintBar() override;
    bool IsMenuWindow() const override { return true; }
    int GetNormalItemHeight() const override { return FNormalItemHeight; }

    // ---- Menu layout and painting ----
    // Places the items that fit from TopIndex; with a size, measures the
    // whole menu instead (width and height of the window).
    void CalcControlsPositions();
    void CalcControlsPositions(TSize& size);
    int GetMaxVisibleCount();
    // Sizes the menu and keeps it in the work area of its monitor, flipped
    // beside its owner or shortened to scroll.
    void SetSizeAndCheckBounds(bool& flippedHorizontally, bool& flippedVertically);
    // The expand button, client coordinates, and the size of its chevrons.
    TRect MarkRect();
    int MarkArrowSize() const;
    // The item's rectangle, one pixel higher for a boundary item of a
    // rarely used run in the non-flat look, and with its separator band when
    // asked and shown.
    TRect GetItemRectEx(TqbBarItemControl* control, bool withSeparator);
    void DrawBar(const TRect& r);
    // The side-bar width of the owner (a popup menu's or sub-item's).
    int GetBarSize();
    HBRUSH GetToolbarItemsBrush();
    void CreateLightBrush();
    void DestroyLightBrush();
    void InvalidateDetachCaption();
    int GetMarkHeight() const { return FMarkHeight; }
    HBRUSH GetLightBrush() const { return FLightBrush; }
    // The manager's flat look (bmsFlat).
    bool FlatLook() const;
    // The frame, the animation's frames and the expand timers reach the
    // window here; false for any other message.
    bool MenuPaintMessage(TMessage& m);

private:
    void HandSelectionToOpener();
    void Place(TSize* size);
    void PaintItems(HDC dc, int r, int itemsLeft, int clientWidth, int clientHeight, bool flat,
                    HBRUSH I);
    bool IsLastVisibleNonRecent(TqbBarItemLinks* links, int n, bool down);
    void PaintNonRecentShading(HDC dc, TqbBarItemControl* control, const TRect& r, bool separator);
    TqbBarItemLink* UpArrowLink();
    TqbBarItemLink* DownArrowLink();
    HBRUSH LightBrush();
    // What the last SetSizeAndCheckBounds reported, for the animation.
    bool FFlippedHorizontally = false;
    bool FFlippedVertically = false;

public:
    // ---- end of menu layout and painting ----

    // ---- Menu animation and personalised expansion ----
    // Menus show recently used items first (the manager's
    // ShowRecentItemsFirst), and they open expanded now.
    bool Personalised() const;
    bool ExtendedView() const;
    // Ends a running animation and lets its pending paints through.
    void FinishAnimation();
    // The animation thread runs for this window.
    bool IsAnimating() const;
    // Starts the animation of a window just made (FAnimate set).
    void StartAnimation();
    // The recent-item count of a short personalised menu.
    void SetRecentItemCount();
    // Shows the menu again with every item, where it first opened.
    void ExpandMenu();
    // The expand timer: kind 0 highlights the expand button, kind 1
    // expands the menu.
    void SetExpandMenuTimer(unsigned milliseconds, int kind);
    void KillExpandMenuTimer();
    // A selection change: the highlight of the expand button follows after
    // that time, while the menu would expand by itself.
    void StartExpandMenuTimer(unsigned milliseconds);
    void StopExpandMenuTimer();

private:
    bool ExpandTimerTick(UINT_PTR id);
    void DrawAnimationFrame(int n);
    void EndAnimation();

public:
    // ---- end of menu animation and personalised expansion ----

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWindowHandle() override;
    void DestroyWnd() override;
    void Paint() override;
    void Dispatch(TMessage& message) override;

private:
    void WMKeyDown(TMessage& m);
    void WMLButtonDown(TMessage& m);
    void WMMouseLeave(TMessage& m);
    void WMMouseMove(TMessage& m);
    void WMNCCalcSize(TMessage& m);
    void WMNCHitTest(TMessage& m);
    void WMNCPaint(TMessage& m);
    void WMTimer(TMessage& m);
    void CMFontChanged(TMessage& m);
    void ScrollTick();
    void StopScrollTimer();
    void DoDetachMenu();
    // The owner of the links: a sub-item, a popup menu or another.
    TPersistent* LinksOwner() const;

    bool FContainersExpanding = false;
    bool FDetachCaptionSelected = false;
    TqbBarButtonControl* FButtonControl = nullptr;
    bool FRecreating = false;
    UINT_PTR FExpandMenuTimer = 0;
    HBRUSH FLightBrush = nullptr;
    // The one-entry palette of displays of 8 bits per pixel or less; the
    // window layer draws in true colour, so it stays null.
    HGDIOBJ FLightPalette = nullptr;
    int FMarkHeight = 0;
    TqbBarMenuAnimations FAnimation = maNone;
    int FNormalItemHeight = 19;
    int FInitialLeft = 0, FInitialTop = 0;
    int FOwnerWidth = 0, FOwnerHeight = 0;
    // Entry i: the container link that had index i; empty when none.
    std::vector<TqbBarItemLink*> FContainerLinks;
    UINT_PTR FScrollTimer = 0;
    bool FAnimate = false;
    int FTopIndex = 0;
    TqbBarSubItemControl* FSubItemControl = nullptr;
    bool FOpenRightward = true;
    bool FOpenDownward = true;
    HWND FOwnerWindow = nullptr;
    // Scrolling upward (else downward) while the scroll timer runs.
    bool FScrollUp = false;
    // Hide runs: the window goes and the object frees itself.
    bool FHiding = false;
};

// Menu chains. Opens `menu` (made by its links' CreateBarControl) beside its
// opener control: in a menu at the opener's right edge, aligned by the
// parent's border size; in a vertical toolbar at its right edge; otherwise
// below it. The opener records the menu as its parent's open child; the
// menu animates when `animate`.
void qbBarShowMenuBeside(TqbBarSubMenuControl* menu, TqbBarItemControl* opener, bool animate);
// Opens `menu` as the root of a chain at a screen point, with the extents of
// the owner it opens beside (0, 0 for a context menu).
void qbBarShowMenuAt(TqbBarSubMenuControl* menu, TPoint point, int ownerWidth, int ownerHeight,
                     bool animate);
// The menu window at the head of the active chain; null when the head is
// no menu (or nothing is active).
TqbBarSubMenuControl* qbBarActiveMenu();
// Closes the active chain, menus and the toolbar's menu mode alike.
void qbBarCloseMenus();

// The delayed opening and closing of sub-menus: one pending control for the
// whole library. Makes `control` the pending one and starts the 400 ms
// timer whose expiry calls its ControlActivate(true) (open) or
// ControlInactivate(true).
void qbBarStartSubMenuDelay(TqbBarItemControl* control, bool open);
// Cancels the pending timer when `control` is the pending one (null: any).
void qbBarCancelSubMenuDelay(TqbBarItemControl* control);
TqbBarItemControl* qbBarPendingSubMenuControl();
inline constexpr unsigned qbBarSubMenuDelay = 400;
// ---- end of menu window ----

// ---- Popup menus, sub-items and container items ----

class TqbBarPopupMenuLink;

using TqbBarPaintSubMenuBarEvent =
    std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& R)>;
using TqbBarPopupMenuLinkActionEvent = std::function<void(
    TqbBarPopupMenuLink* Sender, int& X, int& Y, bool ClickedByMouse, bool& AllowPopup)>;

// A list of item links shown as a menu at a screen point: a context menu
// with its own modal loop, or the drop-down menu of a button.
class TqbBarPopupMenu : public TComponent {
public:
    // Exception 39005 when no bar manager exists.
    explicit TqbBarPopupMenu(TComponent* AOwner);
    ~TqbBarPopupMenu() override;

    void Loaded() override;

    TqbBarManager* GetBarManager() const { return FBarManager; }
    // Null only while the menu is destroyed.
    void SetBarManager(TqbBarManager* Value);
    int GetBarSize() const { return FBarSize; }
    // Negative values store 0.
    void SetBarSize(int Value);
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* Value);
    HFONT GetFontHandle() const { return FFontHandle; }
    TqbBarItemLinks* GetItemLinks() const { return FItemLinks; }
    void SetItemLinks(TqbBarItemLinks* Value);
    bool GetUseOwnFont() const { return FUseOwnFont; }
    void SetUseOwnFont(bool Value);
    bool GetUseRecentItems() const { return FUseRecentItems; }
    void SetUseRecentItems(bool Value);
    // Shown as a button's drop-down (set by the button around PopupEx).
    bool GetIsDropDown() const { return FIsDropDown; }
    void SetIsDropDown(bool Value) { FIsDropDown = Value; }
    // Popup's modal loop runs.
    bool GetIsRunning() const { return FRunning; }
    int GetOwnerWidth() const { return FOwnerWidth; }
    int GetOwnerHeight() const { return FOwnerHeight; }
    bool GetAnimate() const { return FAnimate; }
    // The open menu window, null while closed.
    TqbBarSubMenuControl* GetSubMenuControl() const;

    // Screen coordinates. Nothing while the menu is open.
    void Popup(int X, int Y);
    void PopupEx(int X, int Y, int OwnerWidth, int OwnerHeight, bool Animate);
    void PopupFromCursorPos();
    // The menu window's open and close handlers.
    void SubMenuPopup(TObject* Sender);
    void SubMenuCloseUp(TObject* Sender);
    void OwnerDesignerModified();
    // The manager's font changed: a menu without its own font takes it.
    void ManagerFontChanged();

    virtual void DoPaintBar(TCanvas* Canvas, const TRect& R);

    TNotifyEvent OnCloseUp;
    TqbBarPaintSubMenuBarEvent OnPaintBar;
    TNotifyEvent OnPopup;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void FontChanged(TObject* Sender);

    TqbBarManager* FBarManager = nullptr;
    int FBarSize = 0;
    std::unique_ptr<TFont> FFont;
    HFONT FFontHandle = nullptr;
    TqbBarItemLinks* FItemLinks = nullptr; // owned
    bool FUseOwnFont = false;
    bool FUseRecentItems = false;
    bool FIsDropDown = false;
    bool FRunning = false;
    bool FDestroying = false;
    // The window Popup's loop waits on; its end wakes the loop.
    TqbBarSubMenuControl* FLoopMenu = nullptr;
    int FOwnerWidth = 0;
    int FOwnerHeight = 0;
    bool FAnimate = true;
};

// Binds a control of the manager's form to a popup menu: a right click,
// Shift+F10 or the Apps key over the control opens the menu.
class TqbBarPopupMenuLink : public TCollectionItem {
public:
    explicit TqbBarPopupMenuLink(TCollection* Collection);
    ~TqbBarPopupMenuLink() override;

    void Assign(const TPersistent* Source) override;
    TqbBarManager* GetBarManager() const;
    TWinControl* GetControl() const { return FControl; }
    // A control of another form stays unbound (null).
    void SetControl(TWinControl* Value);
    TqbBarPopupMenu* GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TqbBarPopupMenu* Value);
    // `point` in screen coordinates, (-1, -1) for a keyboard request.
    // Whether the request was handled.
    bool DoAction(HWND Window, TPoint Point);

    TqbBarPopupMenuLinkActionEvent OnAction;

private:
    TWinControl* FControl = nullptr;
    TqbBarPopupMenu* FPopupMenu = nullptr;
};

class TqbBarPopupMenuLinks : public TCollection {
public:
    explicit TqbBarPopupMenuLinks(TqbBarManager* ABarManager);

    TqbBarPopupMenuLink* Add();
    TqbBarPopupMenuLink* GetItem(int Index) const;
    void SetItem(int Index, TqbBarPopupMenuLink* Value);
    TPersistent* GetOwner() const override;
    TqbBarManager* GetBarManager() const { return FBarManager; }
    // The links bound to `control`, in order, until one handles it.
    bool DoAction(TWinControl* Control, HWND Window, TPoint Point);
    // The links whose control or popup menu goes forget it.
    void ComponentRemoved(TComponent* AComponent);

private:
    TqbBarManager* FBarManager;
};

// The item that opens a menu of its own item links.
class TCustomqbBarSubItem : public TqbBarItem {
public:
    explicit TCustomqbBarSubItem(TComponent* AOwner);
    ~TCustomqbBarSubItem() override;

    int GetBarSize() const { return FBarSize; }
    // Negative values store 0.
    void SetBarSize(int Value);
    bool GetDetachable() const { return FDetachable; }
    void SetDetachable(bool Value) { FDetachable = Value; }
    TqbBar* GetDetachingBar() const { return FDetachingBar; }
    // -1 when none.
    int GetDetachingBarIndex() const;
    // An index outside the manager's bars counts as -1.
    void SetDetachingBar(int Index);
    TqbBarItemLinks* GetItemLinks() const { return FItemLinks; }
    void SetItemLinks(TqbBarItemLinks* Value);
    bool GetShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value);
    // The detaching bar goes (its free notice).
    void DetachingBarFreed(TqbBar* Bar);

    // Its links take their loaded usage, as a bar's do.
    void Loaded() override;
    bool CanContainItem(TqbBarItem* Item) override;
    bool IsSubItem() const override { return true; }
    void BarManagerChanged() override;
    bool CanClicked() override { return false; }

    virtual void DoPaintBar(TCanvas* Canvas, const TRect& R);
    virtual void DoCloseUp();
    virtual void DoDetaching();
    virtual void DoPopup();

    TNotifyEvent OnCloseUp;
    TNotifyEvent OnDetaching;
    TqbBarPaintSubMenuBarEvent OnPaintBar;
    TNotifyEvent OnPopup;

private:
    int FBarSize = 0;
    bool FDetachable = false;
    TqbBar* FDetachingBar = nullptr;
    TqbBarItemLinks* FItemLinks = nullptr; // owned
    bool FShowCaption = true;
};

class TqbBarSubItem : public TCustomqbBarSubItem {
public:
    explicit TqbBarSubItem(TComponent* AOwner) : TCustomqbBarSubItem(AOwner) {}

    bool GetAllowCustomizing() const { return FAllowCustomizing; }
    void SetAllowCustomizing(bool Value) { FAllowCustomizing = Value; }

private:
    bool FAllowCustomizing = true;
};

// An item whose menu (or, in a menu, whose place) shows links made from
// its data: a menu window showing it inserts them after its link.
class TCustomqbBarContainerItem : public TCustomqbBarSubItem {
public:
    explicit TCustomqbBarContainerItem(TComponent* AOwner) : TCustomqbBarSubItem(AOwner) {}
    ~TCustomqbBarContainerItem() override;

    // Adds the listed links to `ItemLinks` from `Index` on, each remembering
    // `ContainerLink`; OnGetData first when `FireGetData`.
    virtual void AddListedItemLinks(TqbBarItemLinks* ItemLinks, int Index, bool FireGetData,
                                    TqbBarItemLink* ContainerLink);
    virtual void DeleteListedItemLinks(TqbBarItemLinks* ItemLinks, int Index);
    virtual void ClearItemList();
    // At run time the container's own link gives way to the listed links.
    virtual bool HideWhenRun() { return true; }
    void NeedClearItemList() { FNeedClearItemList = true; }
    bool GetNeedClearItemList() const { return FNeedClearItemList; }

    TNotifyEvent OnGetData;

private:
    bool FNeedClearItemList = false;
};

// Lists the strings of a string list as numbered buttons; "-" separates.
class TqbBarListItem : public TCustomqbBarContainerItem {
public:
    explicit TqbBarListItem(TComponent* AOwner);
    ~TqbBarListItem() override;

    int GetDataIndex() const;
    // A value naming no real entry sets ItemIndex -1.
    void SetDataIndex(int Value);
    int GetItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value) { FItemIndex = Value; }
    TStringList* GetItems() const { return FItems.get(); }
    void SetItems(TStrings* Value);
    bool GetShowCheck() const { return FShowCheck; }
    void SetShowCheck(bool Value) { FShowCheck = Value; }
    bool GetShowNumbers() const { return FShowNumbers; }
    void SetShowNumbers(bool Value) { FShowNumbers = Value; }
    // The generated buttons, one per real entry, while listed.
    int GetButtonCount() const { return static_cast<int>(FButtons.size()); }
    TqbBarButton* GetButton(int Index) const;

    void AddListedItemLinks(TqbBarItemLinks* ItemLinks, int Index, bool FireGetData,
                            TqbBarItemLink* ContainerLink) override;
    void DeleteListedItemLinks(TqbBarItemLinks* ItemLinks, int Index) override;
    void ClearItemList() override;
    void DirectClick() override;
    virtual AnsiString GetDisplayText(const AnsiString& S) { return S; }

protected:
    // A generated button freed elsewhere (its form goes) leaves the list.
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void ClickItem(TObject* Sender);
    void FreeButtons();

    int FItemIndex = -1;
    std::vector<TqbBarButton*> FButtons;
    std::unique_ptr<TStringList> FItems;
    bool FShowCheck = false;
    bool FShowNumbers = true;
};

// Lists the visible links of its own link list.
class TqbBarContainerItem : public TCustomqbBarContainerItem {
public:
    explicit TqbBarContainerItem(TComponent* AOwner) : TCustomqbBarContainerItem(AOwner) {}

    void AddListedItemLinks(TqbBarItemLinks* ItemLinks, int Index, bool FireGetData,
                            TqbBarItemLink* ContainerLink) override;
    void DeleteListedItemLinks(TqbBarItemLinks* ItemLinks, int Index) override;
};

// The control of a sub-item: measures and paints itself, opens its menu
// (in menus after the library-wide 400 ms delay) and closes it.
class TqbBarSubItemControl : public TqbBarItemControl {
public:
    explicit TqbBarSubItemControl(TqbBarItemLink* itemLink) : TqbBarItemControl(itemLink) {}
    ~TqbBarSubItemControl() override;

    TCustomqbBarSubItem* GetSubItem() const;
    bool GetOpenedByMouse() const { return openedByMouse_; }
    void SetOpenedByMouse(bool value) { openedByMouse_ = value; }

    virtual TqbBarSubMenuControl* GetSubMenuControl();
    virtual void CreateSubMenuControl();
    virtual int GetDefaultHeight();
    virtual int GetDefaultWidth();
    virtual bool HasSubMenu() { return true; }

    void GlyphChanged() override;
    bool CanClicked() override { return false; }
    void ControlActivate(bool immediately) override;
    void ControlInactivate(bool immediately) override;
    void ControlClick(bool byMouse) override;
    void KeyDown(WORD key) override;
    bool WantsKey(WORD key) override;
    int GetHeight() override;
    int GetWidth() override;
    bool IsDestroyOnClick() override { return false; }
    bool IsExpandable() override { return true; }
    void Paint(const TRect& r, TqbBarPaintType paintType) override;

private:
    bool openedByMouse_ = false;
};

// The control of a container item: on a toolbar it opens a menu of the
// listed links.
class TqbBarContainerItemControl : public TqbBarSubItemControl {
public:
    explicit TqbBarContainerItemControl(TqbBarItemLink* itemLink)
        : TqbBarSubItemControl(itemLink) {}

    bool ShowRealCaption();
    AnsiString GetCaption() override;
    bool IsExpandable() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    void CreateSubMenuControl() override;
};

// The menu window of a container item on a toolbar: it shows the links the
// container lists, takes them out as it closes and never customises them.
class TContainerItemSubMenuControl : public TqbBarSubMenuControl {
public:
    explicit TContainerItemSubMenuControl(TComponent* owner) : TqbBarSubMenuControl(owner) {}
    ~TContainerItemSubMenuControl() override;

    TCustomqbBarContainerItem* GetContainerItem() const { return FContainerItem; }
    void SetContainerItem(TCustomqbBarContainerItem* value) { FContainerItem = value; }
    void DoCloseUp() override;
    bool GetIsCustomizing() override { return false; }

private:
    TCustomqbBarContainerItem* FContainerItem = nullptr;
};
// ---- end of popup menus, sub-items and container items ----

// ---- Combo items, drop-down list box, window item controls ----

class TqbBarCustomCombo;

using TqbBarCheckKeyForDropDownWindowEvent =
    std::function<void(TCustomqbBarCombo* Sender, WORD Key, TShiftState Shift, bool& AcceptKey)>;
using TqbBarGetDropDownWindowEvent = std::function<void(TCustomqbBarCombo* Sender, HWND& Window)>;
using TqbBarDrawItemEvent =
    std::function<void(TqbBarCustomCombo* Sender, int AIndex, TRect ARect, TOwnerDrawState AState)>;
using TqbBarMeasureItemEvent =
    std::function<void(TqbBarCustomCombo* Sender, int AIndex, int& AHeight)>;

// The combo item: an edit item with a button that drops a window down below
// the item (beside it in a menu or on a vertical toolbar). The window comes
// from a descendant or from OnGetDropDownWindow.
class TCustomqbBarCombo : public TqbBarEdit {
public:
    explicit TCustomqbBarCombo(TComponent* AOwner);

    // The current link's combo control's state; False without one.
    bool GetDroppedDown() const;
    void SetDroppedDown(bool Value);
    bool GetShowEditor() const { return !GetHideEditor(); }
    void SetShowEditor(bool Value) { SetHideEditor(!Value); }

    // True for every key but Escape, Enter and Tab, then the event decides:
    // True sends the key to the open drop-down window.
    virtual bool CheckKeyForDropDownWindow(WORD Key, TShiftState Shift);
    virtual HWND GetDropDownWindow();
    virtual void InitDropDownWindow() {}
    virtual void AfterDropDown() {}
    // Hides the drop-down window, fires OnCloseUp.
    virtual void CloseUp();
    // Opens the window with its top-left corner at the screen point (kept
    // on the work area by CheckDropDownPoint), without activating it.
    virtual void DropDown(int X, int Y);
    // Flips the point beside or above the item when the window would leave
    // the work area of the monitor holding the point, and keeps it inside
    // that work area.
    void CheckDropDownPoint(int& X, int& Y);

    TqbBarCheckKeyForDropDownWindowEvent OnCheckKeyForDropDownWindow;
    TNotifyEvent OnCloseUp;
    TNotifyEvent OnDropDown;
    TqbBarGetDropDownWindowEvent OnGetDropDownWindow;
};

// The list a string combo drops down: an owner-drawn list box made a
// top-level tool window, its 2-pixel frame the whole non-client area, with
// hot tracking and a selection by releasing the button that opened it.
class TqbBarDropDownListBox : public TCustomListBox {
public:
    explicit TqbBarDropDownListBox(TComponent* owner);

    TqbBarCustomCombo* GetCombo() const { return FCombo; }
    void SetCombo(TqbBarCustomCombo* combo) { FCombo = combo; }
    bool GetMouseTracking() const { return FMouseTracking; }
    void SetMouseTracking(bool value) { FMouseTracking = value; }

    void Click() override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    void KeyDown(WORD& key, TShiftState shift) override;

private:
    void WMNCPaint(TMessage& m);
    void WMLButtonUp(TMessage& m);
    void WMMouseMove(TMessage& m);

    TqbBarCustomCombo* FCombo = nullptr;
    bool FMouseTracking = false;
};

// The string combo: a string list shown in the drop-down list box, owner
// drawing and measuring, type-ahead and keyboard steps through the list.
class TqbBarCustomCombo : public TCustomqbBarCombo {
public:
    explicit TqbBarCustomCombo(TComponent* AOwner);
    ~TqbBarCustomCombo() override;

    int GetDropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int Value) { FDropDownCount = Value; }
    int GetDropDownWidthValue() const { return FDropDownWidth; }
    void SetDropDownWidth(int Value) { FDropDownWidth = Value; }
    int GetItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value) { FItemHeight = Value; }
    int GetItemIndex() const { return FItemIndex; }
    // -1 for a negative value or one past the last string; the text follows.
    void SetItemIndex(int Value);
    TStringList* GetItems() const { return FItems.get(); }
    void SetItems(const TStrings* Value);
    bool GetSorted() const { return FSorted; }
    void SetSorted(bool Value);
    TqbBarDropDownListBox* GetListBox() const { return FListBox.get(); }
    // The focused editor's local index, else ItemIndex.
    int GetCurItemIndex() const;
    void SetCurItemIndex(int Value);
    int GetItemsHeight(int Index);
    // The index of the string sharing the longest start with S (compared
    // in upper case); -1 when none shares a character.
    int GetNearestItemIndex(const AnsiString& S) const;
    // The focused combo control's local index follows its editor's text;
    // an open list selects or scrolls to it.
    void CheckLocalPos();

    virtual void DrawItem(int Index, TRect R, TOwnerDrawState State);
    virtual TCanvas* GetCanvas();
    virtual int GetDropDownWidth();
    virtual void MeasureItem(int Index, int& Height);
    virtual void MeasureItemWidth(int Index, int& Width);

    void SetText(const AnsiString& Value) override;
    void DrawInterior(TCanvas* Canvas, TRect R, TqbBarItemLink* ItemLink) override;
    bool CheckKeyForDropDownWindow(WORD Key, TShiftState Shift) override;
    HWND GetDropDownWindow() override;
    void InitDropDownWindow() override;
    void AfterDropDown() override;
    void CloseUp() override;
    void CurChange() override;
    void DropDown(int X, int Y) override;

    TqbBarDrawItemEvent OnDrawItem;
    TqbBarMeasureItemEvent OnMeasureItem;

private:
    void ItemsChanged(TObject* Sender);

    int FDropDownCount = 8;
    int FDropDownWidth = 0;
    bool FOwnFieldPainting = false;
    int FItemHeight = 0;
    int FItemIndex = -1;
    std::unique_ptr<TStringList> FItems;
    std::unique_ptr<TqbBarDropDownListBox> FListBox;
    bool FSorted = false;
    TCanvas* FOverrideCanvas = nullptr;
};

// The published string combo.
class TqbBarCombo : public TqbBarCustomCombo {
public:
    explicit TqbBarCombo(TComponent* AOwner) : TqbBarCustomCombo(AOwner) {}
};

// A control that hosts an editor window on its bar window: made and
// subclassed with the control, shown only while the control has the focus
// (otherwise the item's text is painted).
class TqbBarWinControl : public TqbBarItemControl {
public:
    explicit TqbBarWinControl(TqbBarItemLink* itemLink);
    ~TqbBarWinControl() override;

    bool GetFocused() const { return FFocused; }
    HWND GetHandle() const { return FHandle; }
    bool GetSettingText() const { return FSettingText; }
    TqbBarWindowItem* GetWindowItem() const;
    // The text field in the bar window's client coordinates; empty when the
    // control is disabled, zero wide when the item hides its editor.
    TRect GetWindowRect();
    const TRect& GetTextFieldRect() const { return FTextFieldRect; }

    virtual void CreateWindowHandle();
    virtual void DestroyWindowHandle();
    // The editor's whole text.
    virtual AnsiString GetText();
    virtual void SetFocused(bool Value);
    virtual void SetText(const AnsiString& S);
    virtual void WndProc(TMessage& Message);

    bool CanClicked() override;
    void ControlInactivate(bool immediately) override;
    void ControlClick(bool byMouse) override;
    bool IsDestroyOnClick() override { return false; }

protected:
    bool DoKeyDown(TMessage& Message);
    bool DoKeyUp(TMessage& Message);
    bool DoKeyPress(TMessage& Message);
    // The editor's own processing of the message.
    void DefaultProcessing(TMessage& Message);
    // Removes the editor's queued character messages.
    void DiscardChars();
    // The editor a descendant made, before the base subclasses it.
    void SetEditorHandle(HWND handle) { FHandle = handle; }

    bool FSettingText = false;
    TRect FTextFieldRect{0, 0, 0, 0};

private:
    static LRESULT EditorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    bool FFocused = false;
    HWND FHandle = nullptr;
    int FSysKeyDowns = 0;
    // The item's key event already ran for the key message under way.
    bool FKeyEventRun = false;
    // The last key that went down in the editor was Alt.
    bool FAltAlone = false;
    WNDPROC FPrevWndProc = nullptr;
    HWND FPrevFocus = nullptr;
};

// The edit item's control: a standard "EDIT" editor with a caption and a
// border drawn by the bar.
class TqbBarEditControl : public TqbBarWinControl {
public:
    // Makes the editor, except on a toolbar that is moving.
    explicit TqbBarEditControl(TqbBarItemLink* itemLink);

    TqbBarEdit* GetEdit() const;
    bool GetShowCaption();
    int GetCaptionWidth();
    int GetMaxLength() const;
    bool GetReadOnly() const;

    virtual void WidthChanged();

    void ControlClick(bool byMouse) override;
    void CreateWindowHandle() override;
    bool DrawSelected() override;
    int GetHeight() override;
    int GetMinWidth() override;
    int GetWidth() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    void SetFocused(bool Value) override;
    void SetText(const AnsiString& S) override;
    void WndProc(TMessage& Message) override;

protected:
    void DrawCaption(HDC dc, TRect& r, bool selected, TqbBarPaintType paintType);
    void DrawBorder(HDC dc, TRect& r, bool selected, TqbBarPaintType paintType);
    void DrawTextField(HDC dc, const TRect& r);
};

// The combo's control: the drop-down button and the opening and closing
// of the item's drop-down window.
class TCustomqbBarComboControl : public TqbBarEditControl {
public:
    explicit TCustomqbBarComboControl(TqbBarItemLink* itemLink) : TqbBarEditControl(itemLink) {}
    // An open drop-down closes with the control.
    ~TCustomqbBarComboControl() override;

    TCustomqbBarCombo* GetCombo() const;
    bool GetDroppedDown() const { return FDroppedDown; }
    HWND GetDropDownWindow();
    const TRect& GetButtonRect() const { return FButtonRect; }

    virtual void SetDroppedDown(bool Value);

    void ControlInactivate(bool immediately) override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    void WndProc(TMessage& Message) override;

private:
    TRect FButtonRect{0, 0, 0, 0};
    bool FDroppedDownAtPress = false;
    bool FDroppedDown = false;
    // The last key down went to the drop-down window (its character too).
    bool FKeyForwarded = false;
};

// The string combo's control: the local index of the string the editor
// shows until the user confirms it.
class TqbBarComboControl : public TCustomqbBarComboControl {
public:
    explicit TqbBarComboControl(TqbBarItemLink* itemLink) : TCustomqbBarComboControl(itemLink) {}

    TqbBarCustomCombo* GetStringCombo() const;
    int GetLocalItemIndex() const { return FLocalItemIndex; }
    // Stores the index and shows its string (the item's Text for none).
    void SetLocalItemIndex(int Value);
    // The field alone, without showing anything.
    void StoreLocalItemIndex(int Value) { FLocalItemIndex = Value; }
    int GetItemIndex() const;
    TStrings* GetItems() const;
    bool GetSorted() const;

    void SetFocused(bool Value) override;
    void WndProc(TMessage& Message) override;

private:
    int FLocalItemIndex = -1;
};
// ---- end of combo items, drop-down list box, window item controls ----

// ---- Quick-customisation window ----

// The one item behind every entry of the "&Add or Remove Buttons" list:
// each entry is a link of it whose Data is the toolbar link it stands for.
// A click toggles that toolbar link's Visible.
class TqbBarQuickCustItem : public TqbBarButton {
public:
    explicit TqbBarQuickCustItem(TComponent* AOwner) : TqbBarButton(AOwner) {}
    void DoClick() override;
};

// "&Reset Toolbar" and "&Customize..." of that list.
class TqbBarQuickCustExtButton : public TqbBarButton {
public:
    explicit TqbBarQuickCustExtButton(TComponent* AOwner) : TqbBarButton(AOwner) {}
};

// The toolbar link an entry of the list stands for; null when the entry's
// Data names no link.
TqbBarItemLink* qbQuickCustSourceLink(TqbBarItemLink* entry);

// An entry of the list: the toolbar link's caption, glyph, hint and
// shortcut after a check square; the list stays open after a click.
class TqbBarQuickCustItemControl : public TqbBarButtonControl {
public:
    explicit TqbBarQuickCustItemControl(TqbBarItemLink* itemLink) : TqbBarButtonControl(itemLink) {}

    AnsiString GetCaption() override;
    TBitmap* GetGlyph() override;
    int GetImageIndex() override;
    TCustomImageList* GetImages() override;
    AnsiString GetHint() override;
    TShortCut GetShortCut() override;
    int GetDefaultWidth() override;
    bool IsDestroyOnClick() override { return false; }
    void ControlUnclick(bool byMouse) override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
};

// "&Reset Toolbar" and "&Customize...": an empty square where the others
// show the check box.
class TqbBarQuickCustExtButtonControl : public TqbBarButtonControl {
public:
    explicit TqbBarQuickCustExtButtonControl(TqbBarItemLink* itemLink)
        : TqbBarButtonControl(itemLink) {}

    int GetTextAreaOffset() override;
    int GetDefaultWidth() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
};

// The small floating toolbar a pressed "more buttons" mark opens: the links
// of the owner toolbar that did not fit, then "&Add or Remove Buttons",
// whose menu lists every available link of the toolbar as a check entry.
// It shows a hidden bar of its own and closes when the mark is released,
// when the selection moves away or when anything in it is clicked.
class TqbBarQuickControl : public TqbBarControl {
public:
    TqbBarQuickControl(TqbBarManager* manager, TqbBarControl* ownerToolbar);
    ~TqbBarQuickControl() override;

    // Sizes and places the window beside the mark (a screen rectangle) and
    // shows it without activation.
    void ShowQuickControl(const TRect& markRect);
    TqbBarControl* GetOwnerToolbar() const { return FOwnerToolbar; }
    TqbBarSubItem* GetSubItem() const { return FSubItem; }
    TqbBarQuickCustItem* GetQuickCustItem() const { return FQuickCustItem; }
    // The hidden bar the window shows (never part of a stored layout).
    TqbBar* GetOwnBar() const { return FOwnBar; }

    HBRUSH GetToolbarBrush() override;
    bool HideOnClick() override { return true; }
    void HideAll() override;

protected:
    void Dispatch(TMessage& message) override;

private:
    void SubItemPopup(TPersistent* sender);

    TqbBarSubItem* FSubItem = nullptr;
    TqbBarControl* FOwnerToolbar = nullptr;
    TqbBarQuickCustItem* FQuickCustItem = nullptr;
    TqbBar* FOwnBar = nullptr;
};

// The quick-customisation window that exists (at most one), null when none.
TqbBarQuickControl* qbBarQuickControl();
// Starts the 200 ms close timer of the quick-customisation window (one at a
// time): at its tick the window closes when the manager's selected control
// lies under another top-level toolbar.
void StartQuickCloseTimer();
// The close timer's id, 0 when none runs.
UINT_PTR qbBarQuickCloseTimer();
// ---- end of quick-customisation window ----

// ---- Toolbars popup ----

// The menu a right click on a toolbar or a dock site opens: a checked entry
// per bar that may be closed, the application's entries and
// "&Customize...". It owns its links, which show in it.
class TqbBarToolbarsPopup : public TqbBarSubMenuControl {
public:
    explicit TqbBarToolbarsPopup(TqbBarManager* manager);
    ~TqbBarToolbarsPopup() override;

    bool GetIsCustomizing() override { return false; }
    TqbBarItemLinks* GetPopupLinks() const { return FLinks; }

private:
    TqbBarItemLinks* FLinks = nullptr;
};

// Opens the manager's toolbars popup at a screen point, the manager's open
// menus closed first; an empty popup is not shown.
void ShowToolbarsPopup(TqbBarManager* manager, TPoint point);
// ---- end of toolbars popup ----

// ---- Customizing popup ----

// The small menu a right click on an item control opens in customising
// mode: it edits that one link (reset, delete, name, paint style, group
// start; visibility and recent use while designing). It owns its links,
// which show in it; its entries are internal items whose tags say what
// they do.
class TqbBarCustomizingPopup : public TqbBarSubMenuControl {
public:
    // The entries by tag; each shows the text 39150 + tag.
    enum TEntry {
        ceReset = 0,
        ceDelete = 1,
        ceName = 2,
        ceDefaultStyle = 3,
        ceTextOnlyAlways = 4,
        ceTextOnlyInMenus = 5,
        ceImageAndText = 6,
        ceBeginGroup = 7,
        ceVisible = 8,
        ceMostRecentlyUsed = 9
    };

    explicit TqbBarCustomizingPopup(TqbBarManager* manager);
    ~TqbBarCustomizingPopup() override;

    bool GetIsCustomizing() override { return false; }
    void DoCloseUp() override;
    TqbBarItemLinks* GetPopupLinks() const { return FLinks; }
    // The entry of a tag; null when this popup has none (8 and 9 at run
    // time).
    TqbBarItem* EntryByTag(int tag) const;
    // The link becomes the edited one and the entries show its state.
    void PrepareForItemLink(TqbBarItemLink* link);

private:
    // Both may run after the popup closed: they act on the edited link.
    static void NameChanged(TPersistent* sender);
    static void ItemClick(TPersistent* sender);
    TqbBarItemLinks* FLinks = nullptr;
};

// The open customizing popup, null when none is open.
TqbBarCustomizingPopup* qbBarCustomizingPopup();
// The link the customizing popup edits (or last edited); null when none or
// once that link went.
TqbBarItemLink* qbBarCustomizingPopupItemLink();
// ---- end of customizing popup ----

// ---- Owner-form messages and MDI menu merging ----

// The system menu of a maximised MDI child, first on its frame's main menu
// bar: opening it builds its links from the child's system menu (a button
// per command, which sends the child WM_SYSCOMMAND with it; a sub-item per
// sub-menu).
class TSystemMenuSubItem : public TCustomqbBarSubItem {
public:
    explicit TSystemMenuSubItem(TComponent* AOwner) : TCustomqbBarSubItem(AOwner) {}

    HWND GetChildWindow() const { return FChildWindow; }
    void SetChildWindow(HWND value) { FChildWindow = value; }
    // The links built again, then the menu opens.
    void DirectClick() override;
    // Builds the links from the child's system menu; none without one.
    void BuildLinks();

private:
    HWND FChildWindow = nullptr;
};

// Its control on the main menu bar: the child's small icon, never
// customised; a double click gives the child its system menu's default
// command.
class TSystemMenuSubItemControl : public TqbBarSubItemControl {
public:
    explicit TSystemMenuSubItemControl(TqbBarItemLink* itemLink) : TqbBarSubItemControl(itemLink) {}

    bool CanCustomize() override { return false; }
    bool CanSelect() override;
    int GetHeight() override;
    int GetWidth() override;
    bool IsExpandable() override { return false; }
    bool WantsDblClick() override { return true; }
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    void DblClick() override;

private:
    HWND ChildWindow() const;
};
// ---- end of owner-form messages and MDI menu merging ----

// ---- Menu animation and personalised expansion ----

// Menus open expanded until menu mode begins anew (set then to whether the
// manager customises; ExpandMenu sets it).
bool& qbBarMenusExpanded();
// The library's one menu animation: whether it runs, whether its thread
// still exists (an ended one is joined first), whether the thread waits for
// the tick count to change (or none runs), and the frames drawn.
bool qbBarMenuAnimationRunning();
bool qbBarMenuAnimationThreadExists();
bool qbBarMenuAnimationWaitsForTick();
int qbBarMenuAnimationFramesDrawn();
// The last animation that ended: the window rectangle of each frame drawn
// (screen pixels, frame and all).
const std::vector<TRect>& qbBarLastMenuAnimationFrames();
// Called when an animation ended with its menu shown: the kind it took
// (maSlide or maUnfold) and the client height of each frame drawn.
using TqbBarMenuAnimationEndedEvent = std::function<void(
    TqbBarSubMenuControl* menu, TqbBarMenuAnimations kind, const std::vector<int>& heights)>;
void qbBarSetMenuAnimationEnded(TqbBarMenuAnimationEndedEvent event);
// ---- end of menu animation and personalised expansion ----

// ---- Form definitions and reset ----

// There are no stored form resources: a form class registers the function
// that builds its bar manager part (the manager with its options,
// categories, groups, items, bars and their links, popup menus and user dock
// sites) on a form, with or without binding events. The form's own builder
// calls it with events; a reset calls it without on a temporary form.
using TqbBarFormDefinition = std::function<void(TCustomForm* form, bool withEvents)>;
// An empty function takes the class's definition away.
void qbBarRegisterFormDefinition(const AnsiString& className, TqbBarFormDefinition fn);
// The definition registered for that class name; empty for none.
TqbBarFormDefinition qbBarFormDefinition(const AnsiString& className);

// The temporary form a manager's copy is built on; never shown.
class TqbBarTempForm : public TForm {
public:
    TqbBarTempForm(TComponent* owner, const TqbBarFormDefinition& definition);
};
// ---- end of form definitions and reset ----

// ---- Layout persistence ----

// Set while a temporary copy of a form's manager is being built: the copy's
// Loaded then reads no stored layout.
extern bool qbBarReadingTempForm;
// ---- end of layout persistence ----
