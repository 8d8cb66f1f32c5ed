#pragma once
// Bar items and their links: the item base, the standard items, item links,
// popup menus, sub-items and containers, combos, the quick-customisation
// items and the system menu item.

#include "bars/QbbarManager.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Collections.h"

#include <functional>
#include <memory>
#include <optional>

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
