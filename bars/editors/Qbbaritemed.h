#pragma once
// The new-item dialog: makes an item of one of the registered visible item
// classes, with a name, a category and a caption.

#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TqbBarItemAddEditor : public TForm {
public:
    explicit TqbBarItemAddEditor(TComponent* owner);

    TLabel* LType = nullptr;
    TComboBox* ComboBox1 = nullptr;
    TLabel* LCategory = nullptr;
    TComboBox* ComboBox2 = nullptr;
    TLabel* LName = nullptr;
    TEdit* Edit1 = nullptr;
    TLabel* LCaption = nullptr;
    TEdit* Edit2 = nullptr;
    TButton* BOk = nullptr;
    TButton* BCancel = nullptr;

    void FormShow(TObject* Sender);
    // Proposes a free name for the chosen class.
    void ComboBox1Click(TObject* Sender);
    void BOkClick(TObject* Sender);

    // Null until OK made one.
    TqbBarItem* Item = nullptr;
    TqbBarManager* BarManager = nullptr;

private:
    friend void BuildqbBarItemAddEditor(TqbBarItemAddEditor* form);
};

void BuildqbBarItemAddEditor(TqbBarItemAddEditor* form);

// The name proposed for a new item of the class named `className` in
// `barManager`: the class name without its first letter followed by the
// smallest number from 1 that no item of the manager and no component of
// its owner carries (case-insensitive).
AnsiString qbBarProposeItemName(TqbBarManager* barManager, const AnsiString& className);

// The item made, owned by the manager's owner; null when cancelled.
TqbBarItem* qbBarItemAddEditor(TqbBarManager* barManager, int categoryIndex);
