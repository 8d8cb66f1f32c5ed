#pragma once
// The name dialog: asks for the name of a toolbar or of a category, as the
// customising form needs one for a new, inserted or renamed entry.

#include "bars/QbbarBars.h"
#include "bars/QbbarManager.h"

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TqbBarNameEd : public TForm {
public:
    explicit TqbBarNameEd(TComponent* owner);

    TLabel* LName = nullptr;
    TEdit* EName = nullptr;
    TButton* BOK = nullptr;
    TButton* BCancel = nullptr;

    void ENameChange(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);

    // 0 a toolbar name, 1 a category name.
    int Kind = 0;
    TqbBarManager* BarManager = nullptr;
    // The toolbar being renamed; null for a new one.
    TqbBar* Bar = nullptr;

private:
    friend void BuildqbBarNameEd(TqbBarNameEd* form);
};

void BuildqbBarNameEd(TqbBarNameEd* form);

// True, with the confirmed text in `name`, when the user closes the dialog
// with OK. Kind 0 names a toolbar, 1 a category; mode 0 is a new one, 1 an
// inserted category or a renamed toolbar, 2 a renamed category. A toolbar
// name another bar of `barManager` than `bar` already carries keeps the
// dialog open with a message.
bool qbBarEditName(AnsiString& name, int kind, int mode, TqbBarManager* barManager, TqbBar* bar);
