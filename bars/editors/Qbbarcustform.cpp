// The customising form: the unit's routines, the form's life cycle, the
// Toolbars and Options pages.
#include "bars/editors/Qbbarcustform_p.h"

#include "platform/gui/Resources.h"

#include <string>

namespace {
TqbBarCustomizingForm* openForm = nullptr;
} // namespace

AnsiString qbBarCustFormText(int id) {
    return LoadResourceString(AnsiString(std::to_string(id).c_str()));
}

void qbBarCustomizing(TqbBarManager* barManager, bool show) {
    if (show) {
        if (openForm != nullptr) {
            return;
        }
        openForm = NewForm<TqbBarCustomizingForm>(nullptr, barManager);
        openForm->Show();
    } else if (openForm != nullptr) {
        TqbBarCustomizingForm* form = openForm;
        openForm = nullptr;
        delete form;
    }
}

TqbBarCustomizingForm* qbBarCustomizingForm() {
    return openForm;
}

void HostBarManagerStyleChanged() {}
void UpdateHelpButton() {}
void UpdateCustomizingBars(TqbBar* bar) {
    (void)bar;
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
void UpdateBarManagerOptions() {}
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

void BuildqbBarCustomizingForm(TqbBarCustomizingForm* form) {
    form->SetName("qbBarCustomizingForm");
    form->SetBorderStyle(bsDialog);
    form->SetClientSize(366, 310);
    form->SetPosition(poScreenCenter);
    BuildqbBarCustomizingFormCommands(form);
}

TqbBarCustomizingForm::TqbBarCustomizingForm(TComponent* owner, TqbBarManager* barManager)
    : TForm(owner), FBarManager(barManager) {
    BuildqbBarCustomizingForm(this);
}

TqbBarCustomizingForm::~TqbBarCustomizingForm() {
    if (openForm == this) {
        openForm = nullptr;
    }
}

TListBox* TqbBarCustomizingForm::GetBarsListBox() const {
    return FBarsListBox;
}
TListBox* TqbBarCustomizingForm::GetCommandsListBox() const {
    return FCommandsListBox;
}

void TqbBarCustomizingForm::UpdateHelpButton() {}
void TqbBarCustomizingForm::UpdateOptions() {}
void TqbBarCustomizingForm::BarManagerStyleChanged() {}
void TqbBarCustomizingForm::SelectPage(int index) {
    (void)index;
}
void TqbBarCustomizingForm::PageControlChange(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::BarsListBoxClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::BBarNewClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::BBarRenameClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::BBarDeleteClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::BBarResetClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::CBLargeIconsClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::CBHint1Click(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::CBHint1ExClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::CBHint2Click(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::ComboBoxMenuAnimationsClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::CBMenusShowRecentItemsFirstClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::CBShowFullMenusAfterDelayClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::BResetUsageDataClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::BHelpClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::BCloseClick(TObject* sender) {
    (void)sender;
    Close();
}
void TqbBarCustomizingForm::FormClose(TObject* sender, TCloseAction& action) {
    (void)sender;
    action = caFree;
}

void TqbBarCustomizingForm::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
}
void TqbBarCustomizingForm::Dispatch(TMessage& message) {
    TForm::Dispatch(message);
}
void TqbBarCustomizingForm::WMActivate(TMessage& message) {
    (void)message;
}
void TqbBarCustomizingForm::WMDestroy(TMessage& message) {
    (void)message;
}
void TqbBarCustomizingForm::CreateBarsListBox() {}
void TqbBarCustomizingForm::FillBarsListBox() {}
void TqbBarCustomizingForm::PrepareMenuAnimations(TLabel* label, TComboBox* combo) {
    (void)label;
    (void)combo;
}

TqbBarCustomizingForm::TCheckListBox::TCheckListBox(TComponent* owner) : TListBox(owner) {}
void TqbBarCustomizingForm::TCheckListBox::Toggle(int index) {
    (void)index;
}
void TqbBarCustomizingForm::TCheckListBox::InvalidateCheck(int index) {
    (void)index;
}
void TqbBarCustomizingForm::TCheckListBox::Dispatch(TMessage& message) {
    TListBox::Dispatch(message);
}
void TqbBarCustomizingForm::TCheckListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    TListBox::DrawItem(index, rect, state);
}
void TqbBarCustomizingForm::LeaveCustomizing() {}
