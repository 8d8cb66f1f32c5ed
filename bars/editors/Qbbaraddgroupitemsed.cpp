#include "bars/editors/Qbbaraddgroupitemsed.h"

void BuildfrmAddGroupItems(TfrmAddGroupItems* form) {
    form->SetName("frmAddGroupItems");
}

TfrmAddGroupItems::TfrmAddGroupItems(TComponent* owner) : TForm(owner) {
    BuildfrmAddGroupItems(this);
}

void TfrmAddGroupItems::FormCreate(TObject*) {}
void TfrmAddGroupItems::FormDestroy(TObject*) {}
void TfrmAddGroupItems::FormCloseQuery(TObject*, bool&) {}
void TfrmAddGroupItems::lbGroupItemsDrawItem(TWinControl*, int, TRect, TOwnerDrawState) {}
void TfrmAddGroupItems::lbGroupItemsMeasureItem(TWinControl*, int, int&) {}
void TfrmAddGroupItems::SetGroup(TqbBarGroup* group) {
    group_ = group;
}
void TfrmAddGroupItems::ListBoxWndProc(TMessage&) {}

bool qbBarChooseGroupItem(TqbBarGroup*, std::vector<TComponent*>&) {
    return false;
}
