#pragma once
// The group-member dialog: picks items and groups of a manager to add to
// one of its groups.

#include "bars/QbbarManager.h"

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

#include <vector>

class TfrmAddGroupItems : public TForm {
public:
    explicit TfrmAddGroupItems(TComponent* owner);
    ~TfrmAddGroupItems() override;

    TPanel* Panel4 = nullptr;
    TPanel* Panel2 = nullptr;
    TPanel* Panel3 = nullptr;
    TListBox* lbGroupItems = nullptr;
    TPanel* Panel1 = nullptr;
    TPanel* Panel5 = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void lbGroupItemsDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    void lbGroupItemsMeasureItem(TWinControl* Control, int Index, int& Height);

    // Fills the list: the other groups under "< Groups >" when the manager
    // has more than one, then each category with items under its name.
    void SetGroup(TqbBarGroup* group);
    TqbBarGroup* GetGroup() const { return group_; }

    // Where OK puts the chosen components, in list order; the caller's.
    std::vector<TComponent*>* List = nullptr;

private:
    friend void BuildfrmAddGroupItems(TfrmAddGroupItems* form);
    void ListBoxWndProc(TMessage& message);

    TqbBarGroup* group_ = nullptr;
    TWndMethod savedListBoxWndProc_;
};

void BuildfrmAddGroupItems(TfrmAddGroupItems* form);

// Lets the user choose members for `group`; appends them to `list` and
// answers true when the dialog closes with OK.
bool qbBarChooseGroupItem(TqbBarGroup* group, std::vector<TComponent*>& list);
