#pragma once
// Bar windows: the common bar window, bars and their collection, dock sites
// and their rows, the toolbar window, the menu window, the quick-customisation,
// toolbars and customizing popups, menu animation, form definitions and the
// layout's temporary form.

#include "bars/QbbarHint.h"
#include "bars/QbbarItemControls.h"
#include "platform/gui/Forms.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    void BarGetFocus(TqbBarItemControl* item) override;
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
    // The parts of the frame WMNCPaint draws on the window's context: W the
    // window's rectangle and C the client's, in window coordinates; B the
    // toolbar's brush.
    void PaintFloatingFrame(HDC dc, const TRect& W, const TRect& C, HBRUSH B);
    void PaintDockedFrame(HDC dc, const TRect& W, const TRect& C, HBRUSH B);
    void PaintGrips(HDC dc, const TRect& frame, HBRUSH B);
    void PaintFloatingCaption(HDC dc, HBRUSH B);
    void PaintCaptionText(HDC dc, const TRect& text);
    void PaintStatusBarFrame(HDC dc, const TRect& W, HBRUSH B);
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

// Set while a temporary copy of a form's manager is being built: the copy's
// Loaded then reads no stored layout.
extern bool qbBarReadingTempForm;
