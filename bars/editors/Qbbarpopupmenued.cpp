#include "bars/editors/Qbbarpopupmenued.h"

namespace {
TqbBarSubMenuEditor* openEditor = nullptr;
}

void BuildqbBarSubMenuEditor(TqbBarSubMenuEditor* form) {
    form->SetName("qbBarSubMenuEditor");
}

TqbBarSubMenuEditor::TqbBarSubMenuEditor(TComponent* owner) : TForm(owner) {
    BuildqbBarSubMenuEditor(this);
}

TqbBarSubMenuEditor::~TqbBarSubMenuEditor() {
    if (openEditor == this) {
        openEditor = nullptr;
    }
}

void TqbBarSubMenuEditor::SetItemLinks(TqbBarItemLinks* value) {
    itemLinks_ = value;
}
void TqbBarSubMenuEditor::FormActivate(TObject*) {}
void TqbBarSubMenuEditor::FormClose(TObject*, TCloseAction&) {}
void TqbBarSubMenuEditor::FormDestroy(TObject*) {}
void TqbBarSubMenuEditor::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
}
void TqbBarSubMenuEditor::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
}
void TqbBarSubMenuEditor::Dispatch(TMessage& message) {
    TForm::Dispatch(message);
}
void TqbBarSubMenuEditor::WMGetMinMaxInfo(TMessage&) {}
void TqbBarSubMenuEditor::WMMove(TMessage&) {}
void TqbBarSubMenuEditor::WMNCLButtonDown(TMessage&) {}
TCustomqbBarControl* TqbBarSubMenuEditor::MenuWindow() const {
    return itemLinks_ != nullptr ? itemLinks_->GetBarControl() : nullptr;
}

void ShowqbBarSubMenuEditor(TqbBarItemLinks*) {}

TqbBarSubMenuEditor* qbBarSubMenuEditor() {
    return openEditor;
}
