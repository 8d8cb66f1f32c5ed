// TCheckListBox: check boxes drawn by the layer before owner-drawn items.

#include "CheckLst.h"

#include "WinControls.h"

#include <algorithm>

TCheckListBox::TCheckListBox(TComponent* owner) : TCustomListBox(owner) {
    SetStyle(lbOwnerDrawFixed);
}

// The state is kept in the list box's own extra value for the item, so this class has no second
// array that must follow insertions, deletions or sorting.
TCheckBoxState TCheckListBox::GetState(int index) const {
    return static_cast<TCheckBoxState>(GetItemExtra(index));
}

void TCheckListBox::SetState(int index, TCheckBoxState value) {
    // An unchanged state costs neither a write nor a repaint.
    if (GetState(index) != value) {
        SetItemExtra(index, value);
        InvalidateItem(index);
    }
}

void TCheckListBox::InvalidateItem(int index) {
    // Without a window there is nothing to repaint, and the new state shows when the item is first
    // drawn.
    if (HandleAllocated()) {
        const RECT r = ItemRect(index);
        InvalidateRect(GetWindowHandle(), &r, FALSE);
    }
}

int TCheckListBox::CheckWidth() {
    // As wide as an item is high: the box sits in a square of its own.
    return GetItemHeight();
}

void TCheckListBox::ToggleClickCheck(int index) {
    // The index is -1 when Space is pressed with no item selected, or when a click misses the
    // items.
    if (index < 0 || index >= Count() || !GetEnabled()) {
        return;
    }
    TCheckBoxState next = cbChecked;
    switch (GetState(index)) {
    case cbUnchecked:
        next = cbChecked;
        break;
    case cbChecked:
        next = allowGrayed_ ? cbGrayed : cbUnchecked;
        break;
    case cbGrayed:
        next = cbUnchecked;
        break;
    }
    SetState(index, next);
    // The handler runs after the state is stored, so it reads the new one.
    ClickCheck();
}

void TCheckListBox::ClickCheck() {
    if (OnClickCheck) {
        OnClickCheck(this);
    }
}

void TCheckListBox::KeyPress(char& key) {
    if (key == ' ') {
        ToggleClickCheck(GetItemIndex());
    }
    TCustomListBox::KeyPress(key);
}

void TCheckListBox::Dispatch(TMessage& m) {
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
        // The list box handles the press first, so its own selection work is done before the box
        // toggles. A double click also arrives here, so two quick clicks toggle twice.
        TCustomListBox::Dispatch(m);
        const TPoint p(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
        const int index = ItemAtPos(p, true);
        if (index >= 0 && p.x < ItemRect(index).Left + CheckWidth()) {
            ToggleClickCheck(index);
        }
        return;
    }
    TCustomListBox::Dispatch(m);
}

void TCheckListBox::DrawItemMessage(DRAWITEMSTRUCT& item) {
    const int index = static_cast<int>(item.itemID);
    const int width = item.rcItem.Height();
    if (index >= 0 && index < Count()) {
        // The item's own colour behind the box, then the box.
        HBRUSH back = CreateSolidBrush(ColorToRGB(GetColor()));
        RECT square(item.rcItem.Left, item.rcItem.Top, item.rcItem.Left + width,
                    item.rcItem.Bottom);
        FillRect(item.hDC, &square, back);
        DeleteObject(back);
        // An item 16 high gets a 13 pixel box set in by (16 - 13) / 2 = 1; one 10 high gets a box
        // of 8, also set in by 1.
        const int size = std::min(13, std::max(1, width - 2));
        RECT box(square.Left + (width - size) / 2, square.Top + (width - size) / 2, 0, 0);
        box.Right = box.Left + size;
        box.Bottom = box.Top + size;
        UINT state = DFCS_BUTTONCHECK;
        if (GetState(index) == cbChecked) {
            state |= DFCS_CHECKED;
        } else if (GetState(index) == cbGrayed) {
            // This replaces the plain check box style instead of adding to it, since the grayed
            // look belongs to the three-state box.
            state = DFCS_BUTTON3STATE | DFCS_CHECKED;
        }
        if (!GetEnabled()) {
            state |= DFCS_INACTIVE;
        }
        DrawFrameControl(item.hDC, &box, DFC_BUTTON, state);
    }
    // Moving the left edge makes the inherited drawing start right of the box's square.
    item.rcItem.Left += width;
    TCustomListBox::DrawItemMessage(item);
}
