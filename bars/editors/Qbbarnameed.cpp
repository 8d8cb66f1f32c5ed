#include "bars/editors/Qbbarnameed.h"

void BuildqbBarNameEd(TqbBarNameEd* form) {
    form->SetName("qbBarNameEd");
}

TqbBarNameEd::TqbBarNameEd(TComponent* owner) : TForm(owner) {
    BuildqbBarNameEd(this);
}

void TqbBarNameEd::ENameChange(TObject*) {}

void TqbBarNameEd::FormCloseQuery(TObject*, bool&) {}

bool qbBarEditName(AnsiString&, int, int, TqbBarManager*, TqbBar*) {
    return false;
}
