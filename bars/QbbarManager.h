#pragma once
// The bar manager of a form, its categories, the list of managers and the
// item groups.

#include "bars/QbbarRegistry.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"

#include <functional>
#include <memory>
#include <optional>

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
