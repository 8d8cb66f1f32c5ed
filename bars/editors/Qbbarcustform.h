#pragma once
// The customising form: the modeless dialog in which a user shows, hides,
// makes, renames, deletes and resets the toolbars of one bar manager, drags
// commands from a categorised list onto bars and menus and sets the
// manager's display options. At most one is open at a time; the manager
// opens and closes it as it enters and leaves customising mode, and the
// rest of the library keeps an open form in step through the unit's
// routines below, each of which does nothing while no form is open.

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"

#include "platform/gui/Buttons.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

#include <vector>

class TqbBarCustomizingForm;

// Opens the form for `barManager` (show) or closes the open one (hide).
// Opening fires the manager's OnShowCustomizingForm and disables the owner
// forms of every manager while the form is open; nothing when a form is
// already open. Closing re-enables them, frees the form, frees an open
// sub-menu editor and fires OnHideCustomizingForm.
void qbBarCustomizing(TqbBarManager* barManager, bool show);
// The open form; null when none.
TqbBarCustomizingForm* qbBarCustomizingForm();
// Whether the open form customises `barManager` (false when none is open):
// only its own manager's items and groups keep the form in step.
bool CustomizedBy(const TqbBarManager* barManager);
// The customised manager's Style changed.
void HostBarManagerStyleChanged();
// ShowHelpButton or HelpButtonGlyph changed.
void UpdateHelpButton();
// A bar's Caption, Visible, AllowClose or IsMainMenu changed.
void UpdateCustomizingBars(TqbBar* bar);
// The manager updated its items.
void UpdateCustomizingBarItems();
// An item's Category changed, or the form selects an item: its category
// (when `force`, or when another is selected) and the item are selected.
void UpdateCustomizingBarItemsEx(TqbBarItem* item, bool force);
// An item is being destroyed.
void FullUpdateCustomizingBarItems();
// LargeIcons, MenuAnimations, MenusShowRecentItemsFirst,
// ShowFullMenusAfterDelay, ShowHint or ShowShortCutInHint changed.
void UpdateBarManagerOptions();
// An item's Name changed.
void UpdateCustomizingAllCommands();
// A group's Name changed.
void UpdateGroups();
// An item's Name changed: the group members list.
void UpdateGroupItems();

class TqbBarCustomizingForm : public TForm {
public:
    // The form's own list classes, apart from the layer's check-list box
    // of the same name.
    class TCheckListBox;
    class TCommandsListBox;
    class TCheckableButton;

    // Made with NewForm<TqbBarCustomizingForm>(owner, barManager).
    TqbBarCustomizingForm(TComponent* owner, TqbBarManager* barManager);
    ~TqbBarCustomizingForm() override;

    // ---- Components ----
    TPanel* Panel4 = nullptr;
    TPanel* Panel2 = nullptr;
    TPanel* Panel3 = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* BHelp = nullptr;
    TButton* BClose = nullptr;
    TPageControl* PageControl = nullptr;
    TTabSheet* TabSheet1 = nullptr;
    TTabSheet* TabSheet2 = nullptr;
    TTabSheet* TabSheet3 = nullptr;
    TTabSheet* TabSheet4 = nullptr;
    TTabSheet* TabSheet5 = nullptr;
    // Toolbars page.
    TLabel* LabelToobars = nullptr;
    // Freed once the toolbars list has taken its place.
    TListBox* BarsListBoxPlace = nullptr;
    TButton* BBarNew = nullptr;
    TButton* BBarRename = nullptr;
    TButton* BBarDelete = nullptr;
    TButton* BBarReset = nullptr;
    // Options page.
    TPanel* StandardOptionsPanel = nullptr;
    TCheckBox* CBLargeIcons = nullptr;
    TCheckBox* CBHint1 = nullptr;
    TCheckBox* CBHint2 = nullptr;
    TLabel* LabelMenuAnimations = nullptr;
    TComboBox* ComboBoxMenuAnimations = nullptr;
    TPanel* EnhancedOptionsPanel = nullptr;
    TLabel* Label3 = nullptr;
    TBevel* Bevel3 = nullptr;
    TCheckBox* CBMenusShowRecentItemsFirst = nullptr;
    TCheckBox* CBShowFullMenusAfterDelay = nullptr;
    TButton* BResetUsageData = nullptr;
    TLabel* Label2 = nullptr;
    TBevel* Bevel2 = nullptr;
    TCheckBox* CBLargeIconsEx = nullptr;
    TCheckBox* CBHint1Ex = nullptr;
    TCheckBox* CBHint2Ex = nullptr;
    TLabel* Label1 = nullptr;
    TComboBox* ComboBoxMenuAnimationsEx = nullptr;
    // Commands page.
    TPanel* Panel6 = nullptr;
    TLabel* LabelCategories = nullptr;
    TLabel* LabelCommands = nullptr;
    // Freed in every case; two popup buttons take their places while
    // designing.
    TPanel* CategoriesPopupButtonPlace = nullptr;
    TPanel* CommandsPopupButtonPlace = nullptr;
    TPanel* Panel5 = nullptr;
    TPanel* Panel8 = nullptr;
    TPanel* Panel7 = nullptr;
    TListBox* LCategories = nullptr;
    // Freed once the commands list has taken its place.
    TListBox* LCommandsPlace = nullptr;
    TPanel* Panel9 = nullptr;
    TLabel* LabelDescription = nullptr;
    TBevel* Bevel1 = nullptr;
    TLabel* DescriptionLabel = nullptr;
    // All commands page.
    TListBox* LAllCommands = nullptr;
    TCheckBox* CBShowCommandsWithShortCut = nullptr;
    // Groups page.
    TGroupBox* GroupBox1 = nullptr;
    TListBox* lbGroups = nullptr;
    TButton* btnGroupAdd = nullptr;
    TButton* btnGroupDelete = nullptr;
    TSpeedButton* btnMoveUp = nullptr;
    TSpeedButton* btnMoveDown = nullptr;
    TGroupBox* GroupBox2 = nullptr;
    TListBox* lbGroupItems = nullptr;
    TButton* btnGroupItemAdd = nullptr;
    TButton* btnGroupItemDelete = nullptr;
    // The form's own bar manager and its popup menus' items.
    TqbBarManager* BarManager1 = nullptr;
    TqbBarButton* CategoriesAdd = nullptr;
    TqbBarButton* CategoriesInsert = nullptr;
    TqbBarButton* CategoriesRename = nullptr;
    TqbBarButton* CategoriesVisible = nullptr;
    TqbBarCombo* CategoriesItemsVisible = nullptr;
    TqbBarButton* CategoriesDelete = nullptr;
    TqbBarButton* CommandsAdd = nullptr;
    TqbBarButton* CommandsDelete = nullptr;
    TqbBarButton* CommandsClear = nullptr;
    TqbBarButton* CommandsMoveUp = nullptr;
    TqbBarButton* CommandsMoveDown = nullptr;
    TqbBarButton* CommandsSubMenuEditor = nullptr;
    TqbBarPopupMenu* CategoriesPopupMenu = nullptr;
    TqbBarPopupMenu* CommandsPopupMenu = nullptr;
    // ---- end of components ----

    TqbBarManager* GetBarManager() const { return FBarManager; }
    // The toolbars list (named "BarsListBox") and the commands list
    // (named "LCommands"), which take their placeholders' places.
    TListBox* GetBarsListBox() const;
    TListBox* GetCommandsListBox() const;

    // BHelp shows the manager's HelpButtonGlyph while ShowHelpButton holds.
    void UpdateHelpButton();
    // The Options page from the manager: the panel of its style, the boxes
    // and combos, and which boxes are enabled.
    void UpdateOptions();
    // BarManager1 takes the manager's Style; the commands list its colour.
    void BarManagerStyleChanged();
    // Activates page `index` and runs PageControlChange.
    void SelectPage(int index);
    void PageControlChange(TObject* sender);
    // A bar's caption, visibility or closability changed: its entry.
    void BarChanged(TqbBar* bar);

    // Toolbars page.
    void BarsListBoxClick(TObject* sender);
    void BBarNewClick(TObject* sender);
    void BBarRenameClick(TObject* sender);
    void BBarDeleteClick(TObject* sender);
    void BBarResetClick(TObject* sender);
    // Options page: each writes the manager at once.
    void CBLargeIconsClick(TObject* sender);
    void CBHint1Click(TObject* sender);
    void CBHint1ExClick(TObject* sender);
    void CBHint2Click(TObject* sender);
    void ComboBoxMenuAnimationsClick(TObject* sender);
    void CBMenusShowRecentItemsFirstClick(TObject* sender);
    void CBShowFullMenusAfterDelayClick(TObject* sender);
    void BResetUsageDataClick(TObject* sender);
    void BHelpClick(TObject* sender);
    void BCloseClick(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);

    // ---- Command lists, categories and groups ----
    // Constructor step: the commands list, the popup buttons, the texts.
    void SetUpCommandPages();
    // Constructor step: the categories list and the first commands list.
    void FillCommandPages();
    // Constructor step, last: the all-commands and groups lists.
    void FillDesignTimePages();
    // PageControlChange for the All commands and Groups pages.
    void CommandPagesChange();
    void AllCommandsPageActivated();
    void GroupsPageActivated();
    // The unit routines' work on an open form.
    void DoUpdateCustomizingBarItems();
    void DoUpdateCustomizingBarItemsEx(TqbBarItem* item, bool force);
    void DoFullUpdateCustomizingBarItems();
    void DoUpdateCustomizingAllCommands();
    void DoUpdateGroups();
    void DoUpdateGroupItems();

    // The Commands page.
    // The manager's index of the listed category chosen; -1 for none.
    int SelectedCategory();
    // The place of a manager's category in the categories list; -1 when it
    // is not listed.
    int ListedCategoryIndex(int category);
    void LCategoriesClick(TObject* Sender);
    void LCommandsClick(TObject* Sender);
    void LCategoriesMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                              int Y);
    void LCategoriesDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State,
                             bool& Accept);
    void LCategoriesEndDrag(TObject* Sender, TObject* Target, int X, int Y);
    void LCategoriesKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

    // Category editing (design time).
    void CategoriesPopupMenuPopup(TObject* Sender);
    void CategoriesAddClick(TObject* Sender);
    void CategoriesInsertClick(TObject* Sender);
    void CategoriesRenameClick(TObject* Sender);
    void CategoriesVisibleClick(TObject* Sender);
    void CategoriesItemsVisibleChange(TObject* Sender);
    void CategoriesDeleteClick(TObject* Sender);

    // Command editing (design time).
    void CommandsPopupMenuPopup(TObject* Sender);
    void CommandsAddClick(TObject* Sender);
    void CommandsDeleteClick(TObject* Sender);
    void CommandsClearClick(TObject* Sender);
    void CommandsMoveUpClick(TObject* Sender);
    void CommandsMoveDownClick(TObject* Sender);
    void CommandsSubMenuEditorClick(TObject* Sender);
    // Exchanges the chosen command with its neighbour (-1 up, 1 down).
    void MoveCommand(int step);

    // The " All commands " page (design time).
    void CreateAllCommandsListBoxItems();
    void RefreshAllCommandsListBox();
    void LAllCommandsDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    void LAllCommandsClick(TObject* Sender);
    void CBShowCommandsWithShortCutClick(TObject* Sender);

    // The "Groups" page (design time).
    void CreateGroupsListBoxItems();
    void CreateGroupItemsListBoxItems();
    void SelectedGroupChanged(bool rebuild);
    void SelectedGroupItemsChanged();
    void BeginRefreshGroupsEnables();
    void EndRefreshGroupsEnables();
    void RefreshGroupsEnables();
    void lbGroupsClick(TObject* Sender);
    void lbGroupItemsClick(TObject* Sender);
    void lbGroupsEnter(TObject* Sender);
    void lbGroupItemsEnter(TObject* Sender);
    void lbGroupsKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void lbGroupItemsKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void lbGroupsMeasureItem(TWinControl* Control, int Index, int& Height);
    void lbGroupsDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    void lbGroupItemsDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    void btnGroupAddClick(TObject* Sender);
    void btnGroupDeleteClick(TObject* Sender);
    void btnGroupItemAddClick(TObject* Sender);
    void btnGroupItemDeleteClick(TObject* Sender);
    void btnMoveUpClick(TObject* Sender);
    void btnMoveDownClick(TObject* Sender);

private:
    void SelectInDesigner(TPersistent* component);
    void AddCategory(int mode);
    void SelectCommandAfterDeletion(int index);
    TqbBarGroup* SelectedGroup();
    std::vector<int> SelectedGroupMembers();
    // Rebuilds the members list with exactly these members selected.
    void RefreshGroupItemsListBox(const std::vector<TComponent*>& selection);
    void MoveGroupMembers(bool up);
    void MoveGroup(bool up);
    void DrawGroupEntry(TCustomListBox* list, int index, const TRect& rect);
    // ---- end of command lists, categories and groups ----

protected:
    void CreateParams(TCreateParams& params) override;
    void Dispatch(TMessage& message) override;

private:
    friend void BuildqbBarCustomizingForm(TqbBarCustomizingForm* form);
    friend void BuildqbBarCustomizingFormCommands(TqbBarCustomizingForm* form);
    friend void qbBarCustomizing(TqbBarManager* barManager, bool show);

    void WMActivate(TMessage& message);
    void WMDestroy(TMessage& message);
    // Puts the toolbars list in BarsListBoxPlace's place.
    void CreateBarsListBox();
    void FillBarsListBox();
    // The bar of the selected entry; null when none.
    TqbBar* SelectedBar() const;
    void PrepareMenuAnimations(TLabel* label, TComboBox* combo);
    // The window's destruction or the form's: the manager leaves
    // customising mode, once.
    void LeaveCustomizing();

    TCheckListBox* FBarsListBox = nullptr;
    TCommandsListBox* FCommandsListBox = nullptr;
    // Set while the form moves a selection itself: no echo to the designer.
    bool FUpdating = false;
    bool FSuppressGroupItemsSelect = false;
    int FDraggingCategoryIndex = -1;
    bool FDeleting = false;
    int FRefreshGroupsLock = 0;
    bool FGroupItemsActive = false;
    int FAllCommandsColumnWidths[3] = {0, 0, 0};
    TqbBarManager* FBarManager = nullptr;
    // Set once the manager was told to leave customising mode.
    bool FLeftCustomizing = false;
    // Set while UpdateOptions moves the boxes: nothing is written back.
    bool FOptionsUpdating = false;
};
