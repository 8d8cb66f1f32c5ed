// The order list boxes: moving items by keys and by dragging, and the levels
// of a measurement tree in an arranged order.

#include "OrderListBox.h"

#include <cstdint>

namespace {

// The level number kept in an item's object slot.
TObject* LevelObject(unsigned level) {
    // The slot holds the number itself, not an address: level 2 becomes the pointer value 2, which
    // must not be dereferenced or deleted. The cast through uintptr_t bridges the widths where a
    // pointer is wider than unsigned.
    return reinterpret_cast<TObject*>(static_cast<uintptr_t>(level));
}

unsigned LevelOf(TObject* object) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}

} // namespace

// ---------------------------------------------------------------------------
// TOrderListBox

TOrderListBox::TOrderListBox(TComponent* owner) : TListBox(owner) {}

void TOrderListBox::KeyDown(WORD& key, TShiftState shift) {
    if (shift.Contains(ssShift)) {
        TListBoxStrings* items = GetItems();
        const int i = GetItemIndex();
        if (key == VK_UP && i > 0) {
            const AnsiString text = items->Get(i);
            TObject* object = items->GetObject(i);
            items->Delete(i);
            items->InsertObject(i - 1, text, object);
        } else if (key == VK_DOWN && i >= 0 && i < Count() - 1) {
            // The copy goes in before the original is removed, so its index is i + 2: moving B in
            // A B C inserts at 3, giving A B C B, and deleting 1 leaves A C B. Selecting i, now C,
            // lets the inherited arrow handling step down onto B.
            items->InsertObject(i + 2, items->Get(i), items->GetObject(i));
            items->Delete(i);
            SetItemIndex(i);
        }
    }
    TListBox::KeyDown(key, shift);
}

void TOrderListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    FDragIndex = GetItemIndex();
    dragMoved_ = false;
    TListBox::MouseDown(button, shift, x, y);
}

void TOrderListBox::MouseMove(TShiftState shift, int x, int y) {
    if (shift.Contains(ssLeft)) {
        const int j = GetItemIndex();
        // Both indexes must name an item: -1 means no selection, and the list may have become
        // shorter since the press. Equal indexes mean the pointer is still on the dragged item.
        if (j >= 0 && FDragIndex >= 0 && FDragIndex < Count() && j != FDragIndex) {
            MoveItem(FDragIndex, j);
            // The moves before the selected item carried the selection to
            // its neighbour; it stays with the dragged item, under the
            // pointer, without waiting for the next move to put it there.
            SetItemIndex(j);
            FDragIndex = j;
            dragMoved_ = true;
        }
    }
    TListBox::MouseMove(shift, x, y);
}

void TOrderListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TListBox::MouseUp(button, shift, x, y);
    if (button == mbLeft && dragMoved_) {
        dragMoved_ = false;
        Click();
    }
}

// Text and object are read before the list changes. Going up, the delete comes first and leaves
// the target index valid; going down, the insert comes first, at to + 1. With A B C D, 1 to 3
// gives A B C D B, then A C D B; 3 to 1 gives A D B C.
void TOrderListBox::MoveItem(int from, int to) {
    TListBoxStrings* items = GetItems();
    const AnsiString text = items->Get(from);
    TObject* object = items->GetObject(from);
    if (to < from) {
        items->Delete(from);
        items->InsertObject(to, text, object);
    } else {
        items->InsertObject(to + 1, text, object);
        items->Delete(from);
    }
}

// ---------------------------------------------------------------------------
// TDimensionOrderListBox

const TXYZArray* TDimensionOrderListBox::ArrayAtDepth(unsigned depth, const TXYZArray& a) {
    const TXYZArray* at = &a;
    for (unsigned d = 0; d < depth; ++d) {
        if (!at->HasZAxis() || at->Z.size() == 0) {
            return nullptr;
        }
        at = &at->Z[0];
    }
    return at;
}

void TDimensionOrderListBox::AddLevels(const TXYZArray* a, unsigned level) {
    TListBoxStrings* items = GetItems();
    while (a != nullptr) {
        items->AddObject(a->X.GetLabel(), LevelObject(level));
        if (!a->HasZAxis() || a->Z.size() == 0) {
            break;
        }
        a = &a->Z[0];
        ++level;
    }
}

void TDimensionOrderListBox::FillList(const TXYZArray& a) {
    Clear();
    AddLevels(&a, 0);
}

void TDimensionOrderListBox::FillList(const TXYZArray& a, TTranspositionBridge bridge) {
    Clear();
    bridge.Validate(a);
    const TTranspositionBridge& order = bridge;
    for (unsigned i = 0; i < order.size(); ++i) {
        const unsigned d = order[i];
        if (const TXYZArray* level = ArrayAtDepth(d, a)) {
            GetItems()->AddObject(level->X.GetLabel(), LevelObject(d));
        }
    }
    // Levels past the bridge follow in tree order: a validated bridge of (1, 0) on a three-level
    // tree lists 1, 0, 2. If the tree is no deeper than the bridge, this is null and AddLevels
    // adds nothing.
    AddLevels(ArrayAtDepth(order.size(), a), order.size());
}

TTranspositionBridge TDimensionOrderListBox::GetOrderList() {
    TTranspositionBridge bridge;
    bridge.resize(static_cast<unsigned>(Count()));
    TListBoxStrings* items = GetItems();
    for (int i = 0; i < Count(); ++i) {
        bridge[static_cast<unsigned>(i)] = LevelOf(items->GetObject(i));
    }
    return bridge;
}
