// The customising form: the unit's routines, the form's life cycle, the
// Toolbars and Options pages.
#include "bars/editors/Qbbarcustform_p.h"

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbarnameed.h"
#include "bars/editors/Qbbarpopupmenued.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/PlaceControl.h"
#include "platform/gui/Resources.h"
#include "platform/gui/WinControls.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The one open form; null when none.
TqbBarCustomizingForm* openForm = nullptr;
// Set while the form is being freed for the manager leaving customising
// mode, so that neither its destructor nor qbBarCustomizing frees it again.
bool closing = false;
// The owner forms disabled while the form is open.
std::vector<HWND> disabledWindows;
// Counts the hiding calls of qbBarCustomizing, so that a form that makes
// its manager leave customising mode knows whether the manager called back.
int hideCalls = 0;

void EnableDisabledWindows() {
    std::vector<HWND> windows;
    windows.swap(disabledWindows);
    for (HWND window : windows) {
        if (IsWindow(window)) {
            EnableWindow(window, TRUE);
        }
    }
}

// A text's width in a font on the screen's context.
int TextWidthIn(TFont* font, const AnsiString& text) {
    TCanvas canvas;
    MeasuringCanvas measuring(&canvas);
    canvas.GetFont()->Assign(font);
    return canvas.TextWidth(text);
}

int TextHeightIn(TFont* font, const AnsiString& text) {
    TCanvas canvas;
    MeasuringCanvas measuring(&canvas);
    canvas.GetFont()->Assign(font);
    return canvas.TextHeight(text);
}

TPanel* Strip(TqbBarCustomizingForm* form, TWinControl* parent, const char* name, TAlign align,
              int size) {
    auto* panel = PlaceControl<TPanel>(form, parent, name, 0, 0, size, size);
    panel->SetAlign(align);
    panel->SetBevelOuter(bvNone);
    panel->SetCaption("");
    return panel;
}

TLabel* Caption(TqbBarCustomizingForm* form, TWinControl* parent, const char* name, int left,
                int top, int textId) {
    auto* label = new TLabel(form);
    label->SetName(name);
    label->SetParent(parent);
    label->SetCaption(qbBarCustFormText(textId));
    label->SetLeft(left);
    label->SetTop(top);
    return label;
}

using FormHandler = void (TqbBarCustomizingForm::*)(TObject*);

TNotifyEvent Bind(TqbBarCustomizingForm* form, FormHandler handler) {
    return [form, handler](TObject* sender) { (form->*handler)(sender); };
}

TButton* PushButton(TqbBarCustomizingForm* form, TWinControl* parent, const char* name, int left,
                    int top, int width, int height, int textId, FormHandler handler) {
    auto* button = PlaceControl<TButton>(form, parent, name, left, top, width, height);
    button->SetCaption(qbBarCustFormText(textId));
    button->OnClick = Bind(form, handler);
    return button;
}

TCheckBox* Box(TqbBarCustomizingForm* form, TWinControl* parent, const char* name, int left,
               int top, int textId, FormHandler handler) {
    auto* box = PlaceControl<TCheckBox>(form, parent, name, left, top, 300, 17);
    box->SetCaption(qbBarCustFormText(textId));
    box->OnClick = Bind(form, handler);
    return box;
}

TComboBox* AnimationsCombo(TqbBarCustomizingForm* form, TWinControl* parent, const char* name,
                           int left, int top) {
    auto* combo = PlaceControl<TComboBox>(form, parent, name, left, top, 93, 21);
    combo->SetStyle(csDropDownList);
    for (int id = 39349; id <= 39352; ++id) {
        combo->GetItems()->Add(qbBarCustFormText(id));
    }
    combo->OnClick = Bind(form, &TqbBarCustomizingForm::ComboBoxMenuAnimationsClick);
    return combo;
}

TBevel* Line(TqbBarCustomizingForm* form, TWinControl* parent, const char* name, int top) {
    auto* bevel = PlaceControl<TBevel>(form, parent, name, 12, top, 322, 2);
    bevel->SetShape(bsTopLine);
    return bevel;
}

} // namespace

AnsiString qbBarCustFormText(int id) {
    return LoadResourceString(AnsiString(std::to_string(id).c_str()));
}

// ---------------------------------------------------------------------------
// The unit's routines

void qbBarCustomizing(TqbBarManager* barManager, bool show) {
    if (show) {
        if (openForm != nullptr || barManager == nullptr) {
            return;
        }
        if (barManager->OnShowCustomizingForm) {
            barManager->OnShowCustomizingForm(barManager);
        }
        EnableDisabledWindows();
        for (int i = 0; qbBarManagerList != nullptr && i < qbBarManagerList->GetCount(); ++i) {
            TCustomForm* form = qbBarManagerList->GetBarManager(i)->GetMainForm();
            if (form == nullptr || !form->HandleAllocated()) {
                continue;
            }
            const HWND window = form->GetHandle();
            if (IsWindowEnabled(window) && std::find(disabledWindows.begin(), disabledWindows.end(),
                                                     window) == disabledWindows.end()) {
                disabledWindows.push_back(window);
                EnableWindow(window, FALSE);
            }
        }
        try {
            openForm = NewForm<TqbBarCustomizingForm>(nullptr, barManager);
            openForm->Show();
        } catch (...) {
            // A form that could not be made or shown leaves the program
            // usable: its forms are enabled again.
            EnableDisabledWindows();
            if (openForm != nullptr) {
                TqbBarCustomizingForm* form = openForm;
                FlagScope scope(closing);
                openForm = nullptr;
                delete form;
            }
            throw;
        }
        return;
    }
    ++hideCalls;
    if (!closing && openForm != nullptr) {
        FlagScope scope(closing);
        EnableDisabledWindows();
        TqbBarCustomizingForm* form = openForm;
        openForm = nullptr;
        form->FLeftCustomizing = true;
        delete form;
    }
    if (TqbBarSubMenuEditor* editor = qbBarSubMenuEditor()) {
        delete editor;
    }
    if (barManager != nullptr && barManager->OnHideCustomizingForm) {
        barManager->OnHideCustomizingForm(barManager);
    }
}

TqbBarCustomizingForm* qbBarCustomizingForm() {
    return openForm;
}

bool CustomizedBy(const TqbBarManager* barManager) {
    return openForm != nullptr && barManager != nullptr && openForm->GetBarManager() == barManager;
}

void HostBarManagerStyleChanged() {
    if (openForm != nullptr) {
        UpdateCustomizingBarItems();
        UpdateBarManagerOptions();
        openForm->BarManagerStyleChanged();
    }
}

void UpdateHelpButton() {
    if (openForm != nullptr) {
        openForm->UpdateHelpButton();
    }
}

void UpdateCustomizingBars(TqbBar* bar) {
    if (openForm != nullptr && bar != nullptr) {
        openForm->BarChanged(bar);
    }
}

void UpdateCustomizingBarItems() {
    if (openForm != nullptr) {
        openForm->DoUpdateCustomizingBarItems();
    }
}

void UpdateCustomizingBarItemsEx(TqbBarItem* item, bool force) {
    if (openForm != nullptr) {
        openForm->DoUpdateCustomizingBarItemsEx(item, force);
    }
}

void FullUpdateCustomizingBarItems() {
    if (openForm != nullptr) {
        openForm->DoFullUpdateCustomizingBarItems();
    }
}

void UpdateBarManagerOptions() {
    if (openForm != nullptr) {
        openForm->UpdateOptions();
    }
}

void UpdateCustomizingAllCommands() {
    if (openForm != nullptr) {
        openForm->DoUpdateCustomizingAllCommands();
    }
}

void UpdateGroups() {
    if (openForm != nullptr) {
        openForm->DoUpdateGroups();
    }
}

void UpdateGroupItems() {
    if (openForm != nullptr) {
        openForm->DoUpdateGroupItems();
    }
}

// ---------------------------------------------------------------------------
// The builder

void BuildqbBarCustomizingForm(TqbBarCustomizingForm* form) {
    using F = TqbBarCustomizingForm;
    form->SetName("qbBarCustomizingForm");
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(TBorderIcons{biSystemMenu});
    form->SetCaption(qbBarCustFormText(39228));
    form->SetClientSize(366, 310);
    form->SetPosition(poScreenCenter);
    form->GetFont()->SetName("MS Sans Serif");
    form->GetFont()->SetHeight(-11);
    form->OnClose = [form](TObject* sender, TCloseAction& action) {
        form->FormClose(sender, action);
    };

    form->Panel4 = Strip(form, form, "Panel4", alTop, 8);
    form->Panel2 = Strip(form, form, "Panel2", alLeft, 6);
    form->Panel3 = Strip(form, form, "Panel3", alRight, 6);
    form->Panel1 = Strip(form, form, "Panel1", alBottom, 36);
    form->BHelp = PlaceControl<TBitBtn>(form, form->Panel1, "BHelp", 6, 8, 24, 23);
    form->BHelp->SetStyle(bsNew);
    form->BHelp->OnClick = Bind(form, &F::BHelpClick);
    form->BClose = PushButton(form, form->Panel1, "BClose", 285, 8, 75, 23, 39227, &F::BCloseClick);
    form->BClose->SetDefault(true);
    form->BClose->SetCancel(true);
    form->BClose->SetModalResult(mrOk);

    form->PageControl = PlaceControl<TPageControl>(form, form, "PageControl", 6, 8, 354, 266);
    form->PageControl->SetAlign(alClient);
    form->PageControl->OnChange = Bind(form, &F::PageControlChange);
    auto sheet = [form](const char* name, const AnsiString& caption) {
        auto* page = new TTabSheet(form);
        page->SetName(name);
        page->SetPageControl(form->PageControl);
        page->SetCaption(caption);
        return page;
    };
    form->TabSheet1 = sheet("TabSheet1", qbBarCustFormText(39219));
    form->TabSheet2 = sheet("TabSheet2", qbBarCustFormText(39220));
    form->TabSheet3 = sheet("TabSheet3", qbBarCustFormText(39221));
    form->TabSheet4 = sheet("TabSheet4", " All commands ");
    form->TabSheet5 = sheet("TabSheet5", "Groups");

    // Toolbars page.
    form->LabelToobars = Caption(form, form->TabSheet1, "LabelToobars", 4, 4, 39222);
    form->BarsListBoxPlace =
        PlaceControl<TListBox>(form, form->TabSheet1, "BarsListBoxPlace", 4, 20, 227, 213);
    form->BBarNew =
        PushButton(form, form->TabSheet1, "BBarNew", 239, 21, 104, 22, 39223, &F::BBarNewClick);
    form->BBarRename = PushButton(form, form->TabSheet1, "BBarRename", 239, 50, 104, 22, 39224,
                                  &F::BBarRenameClick);
    form->BBarDelete = PushButton(form, form->TabSheet1, "BBarDelete", 239, 79, 104, 22, 39225,
                                  &F::BBarDeleteClick);
    form->BBarReset = PushButton(form, form->TabSheet1, "BBarReset", 239, 108, 104, 22, 39226,
                                 &F::BBarResetClick);

    // Options page: one panel per kind of manager style. The lines come
    // first, so that their labels, with blanks after the text, cover them.
    form->StandardOptionsPanel = Strip(form, form->TabSheet3, "StandardOptionsPanel", alClient, 0);
    TPanel* standard = form->StandardOptionsPanel;
    form->CBLargeIcons = Box(form, standard, "CBLargeIcons", 24, 38, 39345, &F::CBLargeIconsClick);
    form->CBHint1 = Box(form, standard, "CBHint1", 24, 63, 39346, &F::CBHint1Click);
    form->CBHint2 = Box(form, standard, "CBHint2", 24, 85, 39347, &F::CBHint2Click);
    form->LabelMenuAnimations = Caption(form, standard, "LabelMenuAnimations", 24, 152, 39348);
    form->ComboBoxMenuAnimations =
        AnimationsCombo(form, standard, "ComboBoxMenuAnimations", 134, 148);
    form->LabelMenuAnimations->SetFocusControl(form->ComboBoxMenuAnimations);

    form->EnhancedOptionsPanel = Strip(form, form->TabSheet3, "EnhancedOptionsPanel", alClient, 0);
    TPanel* enhanced = form->EnhancedOptionsPanel;
    form->Bevel3 = Line(form, enhanced, "Bevel3", 19);
    form->Label3 = Caption(form, enhanced, "Label3", 12, 12, 39340);
    form->CBMenusShowRecentItemsFirst = Box(form, enhanced, "CBMenusShowRecentItemsFirst", 20, 32,
                                            39341, &F::CBMenusShowRecentItemsFirstClick);
    form->CBShowFullMenusAfterDelay = Box(form, enhanced, "CBShowFullMenusAfterDelay", 36, 52,
                                          39342, &F::CBShowFullMenusAfterDelayClick);
    form->BResetUsageData = PushButton(form, enhanced, "BResetUsageData", 20, 76, 119, 22, 39343,
                                       &F::BResetUsageDataClick);
    form->Bevel2 = Line(form, enhanced, "Bevel2", 123);
    form->Label2 = Caption(form, enhanced, "Label2", 12, 116, 39344);
    form->CBLargeIconsEx =
        Box(form, enhanced, "CBLargeIconsEx", 20, 132, 39345, &F::CBLargeIconsClick);
    form->CBHint1Ex = Box(form, enhanced, "CBHint1Ex", 20, 152, 39346, &F::CBHint1ExClick);
    form->CBHint2Ex = Box(form, enhanced, "CBHint2Ex", 36, 172, 39347, &F::CBHint2Click);
    form->Label1 = Caption(form, enhanced, "Label1", 20, 200, 39348);
    form->ComboBoxMenuAnimationsEx =
        AnimationsCombo(form, enhanced, "ComboBoxMenuAnimationsEx", 132, 196);
    form->Label1->SetFocusControl(form->ComboBoxMenuAnimationsEx);

    // The Commands, All commands and Groups pages and the form's own bar
    // manager.
    BuildqbBarCustomizingFormCommands(form);

    form->PageControl->SetActivePage(form->TabSheet1);
}

// ---------------------------------------------------------------------------
// The form

TqbBarCustomizingForm::TqbBarCustomizingForm(TComponent* owner, TqbBarManager* barManager)
    : TForm(owner), FBarManager(barManager) {
    BuildqbBarCustomizingForm(this);
    const bool designing = FBarManager->GetIsDesigning();

    // The form speaks in the manager's font.
    TFont* managerFont = FBarManager->GetFont();
    GetFont()->SetName(managerFont->GetName());
    GetFont()->SetCharset(managerFont->GetCharset());
    if (BarManager1 != nullptr) {
        BarManager1->SetFont(GetFont());
    }

    SetCaption(qbBarCustFormText(39228));
    TabSheet1->SetCaption(qbBarCustFormText(39219));
    TabSheet2->SetCaption(qbBarCustFormText(39220));
    TabSheet3->SetCaption(qbBarCustFormText(39221));
    BClose->SetCaption(qbBarCustFormText(39227));
    BClose->SetWidth(TextWidthIn(managerFont, GetTextOf(BClose->GetCaption())) + 49);
    // Its right edge stays with the pages' right edge.
    BClose->SetLeft(Panel3->GetLeft() - BClose->GetWidth());
    UpdateHelpButton();

    CreateBarsListBox();
    BBarReset->SetVisible(!designing && FBarManager->CanReset());
    LabelToobars->SetCaption(qbBarCustFormText(39222));
    BBarNew->SetCaption(qbBarCustFormText(39223));
    BBarRename->SetCaption(qbBarCustFormText(39224));
    BBarDelete->SetCaption(qbBarCustFormText(39225));
    BBarReset->SetCaption(qbBarCustFormText(39226));

    SetUpCommandPages();

    // Both option panels are made ready: the manager's style may change
    // while the form is open.
    BResetUsageData->SetWidth(TextWidthIn(managerFont, GetTextOf(BResetUsageData->GetCaption())) +
                              17);
    PrepareMenuAnimations(Label1, ComboBoxMenuAnimationsEx);
    PrepareMenuAnimations(LabelMenuAnimations, ComboBoxMenuAnimations);

    if (!designing) {
        TabSheet4->SetTabVisible(false);
        TabSheet5->SetTabVisible(false);
    }

    FillBarsListBox();

    FillCommandPages();
    BarManagerStyleChanged();
    UpdateOptions();
    FillDesignTimePages();
}

TqbBarCustomizingForm::~TqbBarCustomizingForm() {
    LeaveCustomizing();
    if (openForm == this) {
        openForm = nullptr;
    }
    if (qbBarDesigner != nullptr && FBarManager != nullptr && FBarManager->GetIsDesigning() &&
        !FBarManager->GetIsDestroying()) {
        qbBarDesigner->SelectComponent(FBarManager, FBarManager);
    }
}

void TqbBarCustomizingForm::LeaveCustomizing() {
    if (closing || FLeftCustomizing) {
        return;
    }
    FLeftCustomizing = true;
    FlagScope scope(closing);
    EnableDisabledWindows();
    if (openForm == this) {
        openForm = nullptr;
    }
    if (FBarManager == nullptr) {
        return;
    }
    // The manager leaving customising mode calls qbBarCustomizing back; a
    // manager that was not customising (the form opened for it directly)
    // does not, and the form finishes the hiding itself.
    const int calls = hideCalls;
    if (!FBarManager->GetIsDestroying()) {
        FBarManager->Customizing(false);
    }
    if (hideCalls == calls) {
        qbBarCustomizing(FBarManager, false);
    }
}

TListBox* TqbBarCustomizingForm::GetBarsListBox() const {
    return FBarsListBox;
}

TListBox* TqbBarCustomizingForm::GetCommandsListBox() const {
    return FCommandsListBox;
}

void TqbBarCustomizingForm::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    params.Style = WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU |
                   (params.Style & (WS_VISIBLE | WS_DISABLED));
    params.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    params.WindowClass.style |= CS_SAVEBITS | CS_OWNDC;
    TCustomForm* owner = FBarManager != nullptr ? FBarManager->GetMainForm() : nullptr;
    if (owner != nullptr && owner->HandleAllocated()) {
        params.WndParent = owner->GetHandle();
    }
}

void TqbBarCustomizingForm::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_ACTIVATE:
        WMActivate(message);
        return;
    case WM_DESTROY:
        WMDestroy(message);
        return;
    default:
        TForm::Dispatch(message);
    }
}

void TqbBarCustomizingForm::WMActivate(TMessage& message) {
    TForm::Dispatch(message);
    if (ComponentState.Contains(csDestroying) || LOWORD(message.WParam) == WA_INACTIVE) {
        return;
    }
    // The owner form is disabled; its manager still hears that the program
    // is active, so that its floating bars stay shown. Handing the message
    // to the form itself would make the disabled form take the focus back.
    TCustomForm* owner = FBarManager->GetMainForm();
    if (owner != nullptr && owner->HandleAllocated() &&
        owner->GetHandle() != reinterpret_cast<HWND>(message.LParam)) {
        FBarManager->MainFormWndProc(WM_ACTIVATE, message.WParam, message.LParam);
    }
    if (qbBarCustomizingPopup() == nullptr) {
        PageControlChange(PageControl);
    }
}

void TqbBarCustomizingForm::WMDestroy(TMessage& message) {
    TForm::Dispatch(message);
    if (ComponentState.Contains(csDestroying) || closing || FLeftCustomizing) {
        return;
    }
    // The window went while the form lives on (its owner window was
    // destroyed): the manager leaves customising mode and the form is freed
    // once the running handlers have finished.
    LeaveCustomizing();
    Release();
}

void TqbBarCustomizingForm::FormClose(TObject* sender, TCloseAction& action) {
    (void)sender;
    EnableDisabledWindows();
    action = caFree;
}

void TqbBarCustomizingForm::BCloseClick(TObject* sender) {
    (void)sender;
    Close();
}

void TqbBarCustomizingForm::BHelpClick(TObject* sender) {
    (void)sender;
    if (FBarManager->GetIsDesigning()) {
        return;
    }
    if (FBarManager->OnHelpButtonClick) {
        FBarManager->OnHelpButtonClick(FBarManager);
    }
    if (FBarManager->GetHelpContext() != 0) {
        Application->HelpContext(FBarManager->GetHelpContext());
    }
}

void TqbBarCustomizingForm::UpdateHelpButton() {
    BHelp->SetGlyph(FBarManager->GetHelpButtonGlyph());
    BHelp->SetVisible(FBarManager->GetShowHelpButton());
}

void TqbBarCustomizingForm::BarManagerStyleChanged() {
    if (BarManager1 != nullptr) {
        BarManager1->SetStyle(FBarManager->GetStyle());
    }
    if (FCommandsListBox != nullptr) {
        FCommandsListBox->SetColor(FBarManager->GetStyle() == bmsFlat ? clWindow : clBtnFace);
    }
}

void TqbBarCustomizingForm::SelectPage(int index) {
    PageControl->SetActivePageIndex(index);
    PageControlChange(PageControl);
}

void TqbBarCustomizingForm::PageControlChange(TObject* sender) {
    (void)sender;
    TTabSheet* page = PageControl->GetActivePage();
    if (page == TabSheet1) {
        if (FBarsListBox != nullptr) {
            BarsListBoxClick(FBarsListBox);
        }
    } else if (page == TabSheet2) {
        if (FBarManager->GetIsDesigning() && qbBarDesigner != nullptr) {
            if (auto* item =
                    dynamic_cast<TqbBarItem*>(qbBarDesigner->SelectedComponent(FBarManager))) {
                DoUpdateCustomizingBarItemsEx(item, false);
            } else {
                LCommandsClick(FCommandsListBox);
            }
        }
    } else if (page == TabSheet4 || page == TabSheet5) {
        CommandPagesChange();
    }
}

// ---------------------------------------------------------------------------
// Toolbars page

void TqbBarCustomizingForm::CreateBarsListBox() {
    auto* list = new TCheckListBox(this);
    list->SetName("BarsListBox");
    list->SetBarManager(FBarManager);
    list->SetParent(BarsListBoxPlace->GetParent());
    list->SetBounds(BarsListBoxPlace->GetLeft(), BarsListBoxPlace->GetTop(),
                    BarsListBoxPlace->GetWidth(), BarsListBoxPlace->GetHeight());
    list->SetTabOrder(BarsListBoxPlace->GetTabOrder());
    list->SetStyle(lbOwnerDrawFixed);
    list->SetItemHeight(TextHeightIn(GetFont(), "0") + 2);
    list->OnClick = Bind(this, &TqbBarCustomizingForm::BarsListBoxClick);
    delete BarsListBoxPlace;
    BarsListBoxPlace = nullptr;
    LabelToobars->SetFocusControl(list);
    FBarsListBox = list;
}

void TqbBarCustomizingForm::FillBarsListBox() {
    TListBoxStrings* items = FBarsListBox->GetItems();
    items->Clear();
    const bool designing = FBarManager->GetIsDesigning();
    int selected = -1;
    TqbBars* bars = FBarManager->GetBars();
    for (int i = 0; i < bars->GetCount(); ++i) {
        TqbBar* bar = bars->GetItem(i);
        if (!designing && bar->GetHidden()) {
            continue;
        }
        const int index = items->AddObject(bar->GetCaption(), bar);
        if (selected < 0 && bar->GetVisible()) {
            selected = index;
        }
    }
    FBarsListBox->SetItemIndex(selected);
}

TqbBar* TqbBarCustomizingForm::SelectedBar() const {
    const int index = FBarsListBox->GetItemIndex();
    if (index < 0 || index >= FBarsListBox->Count()) {
        return nullptr;
    }
    return static_cast<TqbBar*>(FBarsListBox->GetItems()->GetObject(index));
}

void TqbBarCustomizingForm::BarsListBoxClick(TObject* sender) {
    (void)sender;
    TqbBar* bar = SelectedBar();
    const bool designing = FBarManager->GetIsDesigning();
    if (designing && qbBarDesigner != nullptr && !FUpdating) {
        qbBarDesigner->SelectComponent(FBarManager, bar != nullptr
                                                        ? static_cast<TPersistent*>(bar)
                                                        : static_cast<TPersistent*>(FBarManager));
    }
    bool rename = false, remove = false, reset = false;
    if (bar != nullptr) {
        // Bars of the form's own design keep their names at run time.
        rename = designing || !bar->GetLoadedFromForm();
        remove = rename && (designing || bar->CanClose());
        reset = bar->CanReset();
    }
    BBarRename->SetEnabled(rename);
    BBarDelete->SetEnabled(remove);
    BBarReset->SetEnabled(reset);
}

void TqbBarCustomizingForm::BarChanged(TqbBar* bar) {
    if (FBarsListBox == nullptr) {
        return;
    }
    const int index = FBarsListBox->GetItems()->IndexOfObject(bar);
    if (index < 0) {
        return;
    }
    if (FBarsListBox->GetItems()->Get(index) != bar->GetCaption()) {
        FBarsListBox->GetItems()->Put(index, bar->GetCaption());
    }
    BarsListBoxClick(FBarsListBox);
    FBarsListBox->InvalidateCheck(index);
}

void TqbBarCustomizingForm::BBarNewClick(TObject* sender) {
    (void)sender;
    AnsiString name = FBarManager->GetBars()->GetUniqueToolbarName(qbBarCustFormText(39317));
    if (!qbBarEditName(name, 0, 0, FBarManager, nullptr)) {
        return;
    }
    TqbBar* bar = FBarManager->GetBars()->Add();
    bar->SetCaption(name);
    // It floats beside the form: on its left, or on its right when the
    // left would leave the work area.
    const RECT area = GetWorkArea(POINT{GetLeft(), GetTop()});
    int left = GetLeft() - 50;
    if (left < area.Left) {
        left = GetLeft() + GetWidth() + 10;
    }
    int top = GetTop();
    if (top < area.Top) {
        top = area.Top + 10;
    }
    bar->SetFloatLeft(left);
    bar->SetFloatTop(top);
    bar->SetVisible(true);
    const int index = FBarsListBox->GetItems()->AddObject(bar->GetCaption(), bar);
    FBarsListBox->SetItemIndex(index);
    BarsListBoxClick(FBarsListBox);
}

void TqbBarCustomizingForm::BBarRenameClick(TObject* sender) {
    (void)sender;
    TqbBar* bar = SelectedBar();
    if (bar == nullptr) {
        return;
    }
    const int index = FBarsListBox->GetItemIndex();
    AnsiString name = bar->GetCaption();
    if (!qbBarEditName(name, 0, 1, FBarManager, bar)) {
        return;
    }
    FBarsListBox->GetItems()->Put(index, name);
    bar->SetCaption(name);
    FBarsListBox->SetItemIndex(index);
}

void TqbBarCustomizingForm::BBarDeleteClick(TObject* sender) {
    (void)sender;
    TqbBar* bar = SelectedBar();
    if (bar == nullptr) {
        return;
    }
    const AnsiString text =
        AnsiString::Format(qbBarCustFormText(39006).c_str(), bar->GetCaption().c_str());
    if (MessageBox(GetHandle(), text.c_str(), Application->GetTitle().c_str(),
                   MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
        return;
    }
    int index = FBarsListBox->GetItemIndex();
    FBarsListBox->GetItems()->Delete(index);
    index = std::min(index, FBarsListBox->Count() - 1);
    FBarsListBox->SetItemIndex(index);
    bar->SetIndex(FBarManager->GetBars()->GetCount() - 1);
    BarsListBoxClick(FBarsListBox);
    delete bar;
}

void TqbBarCustomizingForm::BBarResetClick(TObject* sender) {
    (void)sender;
    if (TqbBar* bar = SelectedBar()) {
        bar->ResetWithConfirmation();
    }
}

// ---------------------------------------------------------------------------
// Options page

void TqbBarCustomizingForm::PrepareMenuAnimations(TLabel* label, TComboBox* combo) {
    label->SetCaption(qbBarCustFormText(39348));
    combo->SetLeft(std::max(combo->GetLeft(), label->GetLeft() + label->GetWidth() + 10));
    TStrings* items = combo->GetItems();
    items->Clear();
    int widest = 0;
    for (int id = 39349; id <= 39352; ++id) {
        const AnsiString text = qbBarCustFormText(id);
        items->Add(text);
        widest = std::max(widest, TextWidthIn(FBarManager->GetFont(), text));
    }
    combo->SetWidth(widest + 54);
}

void TqbBarCustomizingForm::UpdateOptions() {
    FlagScope scope(FOptionsUpdating);
    const bool standard = FBarManager->GetStyle() == bmsStandard;
    StandardOptionsPanel->SetVisible(standard);
    EnhancedOptionsPanel->SetVisible(!standard);
    CBMenusShowRecentItemsFirst->SetChecked(FBarManager->GetMenusShowRecentItemsFirst());
    CBShowFullMenusAfterDelay->SetChecked(FBarManager->GetShowFullMenusAfterDelay());
    CBShowFullMenusAfterDelay->SetEnabled(CBMenusShowRecentItemsFirst->GetChecked());
    CBLargeIcons->SetChecked(FBarManager->GetLargeIcons());
    CBLargeIconsEx->SetChecked(FBarManager->GetLargeIcons());
    CBHint1->SetChecked(FBarManager->GetShowHint());
    CBHint1Ex->SetChecked(FBarManager->GetShowHint());
    CBHint2->SetChecked(FBarManager->GetShowShortCutInHint());
    CBHint2Ex->SetChecked(FBarManager->GetShowShortCutInHint());
    CBHint2Ex->SetEnabled(CBHint1Ex->GetChecked());
    ComboBoxMenuAnimations->SetItemIndex(FBarManager->GetMenuAnimations());
    ComboBoxMenuAnimationsEx->SetItemIndex(FBarManager->GetMenuAnimations());
}

namespace {
bool CheckedOf(TObject* sender) {
    auto* box = dynamic_cast<TCheckBox*>(sender);
    return box != nullptr && box->GetChecked();
}
} // namespace

void TqbBarCustomizingForm::CBLargeIconsClick(TObject* sender) {
    if (!FOptionsUpdating && dynamic_cast<TCheckBox*>(sender) != nullptr) {
        FBarManager->SetLargeIcons(CheckedOf(sender));
    }
}

void TqbBarCustomizingForm::CBHint1Click(TObject* sender) {
    (void)sender;
    if (!FOptionsUpdating) {
        FBarManager->SetShowHint(CBHint1->GetChecked());
    }
}

void TqbBarCustomizingForm::CBHint1ExClick(TObject* sender) {
    (void)sender;
    if (!FOptionsUpdating) {
        CBHint2Ex->SetEnabled(CBHint1Ex->GetChecked());
        FBarManager->SetShowHint(CBHint1Ex->GetChecked());
    }
}

void TqbBarCustomizingForm::CBHint2Click(TObject* sender) {
    if (!FOptionsUpdating && dynamic_cast<TCheckBox*>(sender) != nullptr) {
        FBarManager->SetShowShortCutInHint(CheckedOf(sender));
    }
}

void TqbBarCustomizingForm::ComboBoxMenuAnimationsClick(TObject* sender) {
    auto* combo = dynamic_cast<TComboBox*>(sender);
    if (FOptionsUpdating || combo == nullptr) {
        return;
    }
    const int index = combo->GetItemIndex();
    if (index >= maNone && index <= maSlide) {
        FBarManager->SetMenuAnimations(static_cast<TqbBarMenuAnimations>(index));
    }
}

void TqbBarCustomizingForm::CBMenusShowRecentItemsFirstClick(TObject* sender) {
    (void)sender;
    if (!FOptionsUpdating) {
        CBShowFullMenusAfterDelay->SetEnabled(CBMenusShowRecentItemsFirst->GetChecked());
        FBarManager->SetMenusShowRecentItemsFirst(CBMenusShowRecentItemsFirst->GetChecked());
    }
}

void TqbBarCustomizingForm::CBShowFullMenusAfterDelayClick(TObject* sender) {
    (void)sender;
    if (!FOptionsUpdating) {
        FBarManager->SetShowFullMenusAfterDelay(CBShowFullMenusAfterDelay->GetChecked());
    }
}

void TqbBarCustomizingForm::BResetUsageDataClick(TObject* sender) {
    (void)sender;
    FBarManager->ResetUsageDataWithConfirmation();
}

// ---------------------------------------------------------------------------
// The toolbars list

TqbBarCustomizingForm::TCheckListBox::TCheckListBox(TComponent* owner) : TListBox(owner) {}

TqbBar* TqbBarCustomizingForm::TCheckListBox::BarAt(int index) {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return static_cast<TqbBar*>(GetItems()->GetObject(index));
}

void TqbBarCustomizingForm::TCheckListBox::Toggle(int index) {
    TqbBar* bar = BarAt(index);
    if (bar == nullptr) {
        return;
    }
    if (!bar->CanClose()) {
        MessageBeep(0);
        return;
    }
    bar->SetVisible(!bar->GetVisible());
    InvalidateCheck(index);
}

void TqbBarCustomizingForm::TCheckListBox::InvalidateCheck(int index) {
    if (!HandleAllocated() || index < 0 || index >= Count()) {
        return;
    }
    TRect rect = ItemRect(index);
    rect.Right = rect.Left + FCheckWidth;
    InvalidateRect(GetHandle(), &rect, TRUE);
    UpdateWindow(GetHandle());
}

bool TqbBarCustomizingForm::TCheckListBox::InCheckColumn(LPARAM position, int& index) {
    const TPoint point(GET_X_LPARAM(position), GET_Y_LPARAM(position));
    index = ItemAtPos(point, true);
    if (index < 0) {
        return false;
    }
    // Before its first drawing the column is as wide as an entry is high.
    const int width = FCheckWidth > 0 ? FCheckWidth : GetItemHeight();
    return point.x - ItemRect(index).Left < width;
}

void TqbBarCustomizingForm::TCheckListBox::Dispatch(TMessage& message) {
    int index = -1;
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (InCheckColumn(message.LParam, index)) {
            Toggle(index);
        }
        break;
    case WM_LBUTTONDBLCLK:
        // Two fast clicks on a check box toggle it twice.
        if (InCheckColumn(message.LParam, index)) {
            message.Msg = WM_LBUTTONDOWN;
            Dispatch(message);
            return;
        }
        TListBox::Dispatch(message);
        if (index >= 0) {
            Toggle(index);
        }
        return;
    case WM_CHAR:
        if (message.WParam == ' ') {
            Toggle(GetItemIndex());
            return;
        }
        break;
    default:
        break;
    }
    TListBox::Dispatch(message);
}

void TqbBarCustomizingForm::TCheckListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    FCheckWidth = rect.Bottom - rect.Top;
    TRect textRect = rect;
    textRect.Left += FCheckWidth;
    TListBox::DrawItem(index, textRect, state);
    TqbBar* bar = BarAt(index);
    if (bar == nullptr) {
        return;
    }
    TCanvas* canvas = GetCanvas();
    const TRect column(rect.Left, rect.Top, rect.Left + FCheckWidth, rect.Bottom);
    canvas->GetBrush()->SetColor(GetColor());
    canvas->FillRect(column);
    RECT box(column.Left + 1, column.Top + 1, column.Right - 1, column.Bottom - 1);
    UINT flags = DFCS_BUTTONCHECK;
    if (bar->GetVisible()) {
        flags |= DFCS_CHECKED;
    }
    if (!bar->CanClose()) {
        flags |= DFCS_INACTIVE;
    }
    DrawFrameControl(canvas->GetHandle(), &box, DFC_BUTTON, flags);
}
