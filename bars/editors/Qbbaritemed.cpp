#include "bars/editors/Qbbaritemed.h"

void BuildqbBarItemAddEditor(TqbBarItemAddEditor* form) {
    form->SetName("qbBarItemAddEditor");
}

TqbBarItemAddEditor::TqbBarItemAddEditor(TComponent* owner) : TForm(owner) {
    BuildqbBarItemAddEditor(this);
}

void TqbBarItemAddEditor::FormShow(TObject*) {}
void TqbBarItemAddEditor::ComboBox1Click(TObject*) {}
void TqbBarItemAddEditor::BOkClick(TObject*) {}

AnsiString qbBarProposeItemName(TqbBarManager*, const AnsiString&) {
    return AnsiString();
}

TqbBarItem* qbBarItemAddEditor(TqbBarManager*, int) {
    return nullptr;
}
