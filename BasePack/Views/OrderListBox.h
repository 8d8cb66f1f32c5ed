#pragma once
// List boxes whose items the user reorders. TOrderListBox moves the selected
// item one place with Shift+Up and Shift+Down, or along with the pointer
// while the left button drags it. TDimensionOrderListBox lists the nesting
// levels of a measurement tree by their axis labels and answers the order
// the user arranged as a level order for the graph engine. UI thread only.

#include "BasePack/Graph/TranspositionBridge.h"
#include "BasePack/XYZArray/XYZArray.h"

#include "platform/gui/StdCtrls.h"

class TOrderListBox : public TListBox {
public:
    explicit TOrderListBox(TComponent* owner);

protected:
    // With Shift, Up and Down move the selected item first; the list's own
    // arrow handling then puts the selection on it.
    void KeyDown(WORD& key, TShiftState shift) override;
    // The list has selected the pressed item by now: it is the one dragged.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    // The list's selection has followed the pointer by now: the dragged
    // item moves to where the selection went and stays selected.
    void MouseMove(TShiftState shift, int x, int y) override;
    // A drag that moved the item ends with a click, so that OnClick sees
    // the order as it ended: the list announces its selection while the
    // pointer moves, before each move of the item.
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

    // The index of the item being dragged, taken at each press.
    int FDragIndex = -1;

private:
    bool dragMoved_ = false;

    // Item `from` (text and object) moved to `to`, as the drag moves it.
    void MoveItem(int from, int to);
};

class TDimensionOrderListBox : public TOrderListBox {
public:
    using TOrderListBox::TOrderListBox;

    // The levels in their natural order: the X axis label of each array on
    // the path through sub-array 0, with its level number as the object.
    void FillList(const TXYZArray& a);
    // The levels in the order the bridge gives, validated against the
    // array first, then the levels beyond the bridge in natural order.
    void FillList(const TXYZArray& a, TTranspositionBridge bridge);
    // Sub-array 0 taken depth times; null as soon as an array on the way
    // has no children.
    static const TXYZArray* ArrayAtDepth(unsigned depth, const TXYZArray& a);
    // One entry per item: the level number stored with it.
    TTranspositionBridge GetOrderList();

private:
    void AddLevels(const TXYZArray* a, unsigned level);
};
