// The list view's input: in-place editing of single cells, the control's
// notifications, clicks on cells, links and anchors, dragging items,
// column moves by key, scrolling, hints and the auto-scroll timer.

#include "controls/VelaListView.h"

#include "controls/HtmlText.h"
#include "controls/VelaListView_p.h"
#include "controls/VelaRichEdit.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Services.h"

#include <strings.h>

#include <string>

using namespace vela_listview;

namespace {

// The label editor being pinned to a cell. One per program: only one label
// editor exists at a time, and the record belongs to that edit.
struct EditorPlacement {
    HWND editor = nullptr;
    WNDPROC previous = nullptr;
    RECT rect{};
};

EditorPlacement& Placement() {
    static EditorPlacement placement;
    return placement;
}

// Whatever the list asks of the editor's position and size, it covers the
// cell being edited.
LRESULT PinnedEditorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    EditorPlacement& p = Placement();
    if (hwnd != p.editor || p.previous == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_WINDOWPOSCHANGING) {
        if (auto* pos = reinterpret_cast<WINDOWPOS*>(lParam)) {
            pos->x = p.rect.Left;
            pos->y = p.rect.Top;
            pos->cx = p.rect.Right - p.rect.Left;
            pos->cy = p.rect.Bottom - p.rect.Top;
            pos->flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
        }
    }
    const WNDPROC previous = p.previous;
    const LRESULT result = CallWindowProcA(previous, hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY && Placement().editor == hwnd) {
        Placement() = EditorPlacement();
    }
    return result;
}

// Gives the editor its previous procedure back and forgets it.
void ReleaseEditor() {
    EditorPlacement& p = Placement();
    if (p.editor != nullptr && p.previous != nullptr && IsWindow(p.editor)) {
        SetWindowLongPtrA(p.editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p.previous));
    }
    p = EditorPlacement();
}

bool HasLink(const AnsiString& text) {
    return text.Pos("://") > 0 || text.Pos("mailto:") > 0;
}

bool IsHtml(const AnsiString& text) {
    return text.Pos("</") > 0;
}

bool StartsWithNoCase(const AnsiString& text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return static_cast<size_t>(text.Length()) >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Cell texts are data: only web and mail addresses go to the shell, never
// files or other schemes a cell might name.
void OpenAddress(const AnsiString& address) {
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://") &&
        !StartsWithNoCase(address, "mailto:")) {
        return;
    }
    // The shell reports nothing back; its failures are ignored.
    ShellExecuteA(Application->GetHandle(), "open", address.c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}

// A canvas on the window's device context, released with it.
class WindowCanvas {
public:
    explicit WindowCanvas(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) { canvas_.SetHandle(dc_); }
    ~WindowCanvas() {
        canvas_.SetHandle(nullptr);
        if (dc_ != nullptr) {
            ReleaseDC(hwnd_, dc_);
        }
    }
    WindowCanvas(const WindowCanvas&) = delete;
    WindowCanvas& operator=(const WindowCanvas&) = delete;
    TCanvas* operator->() { return &canvas_; }
    TCanvas* Get() { return &canvas_; }

private:
    HWND hwnd_;
    HDC dc_;
    TCanvas canvas_;
};

} // namespace

// ---------------------------------------------------------------------------
// Editing

void TVelaListView::StartEdit(int item, int column) {
    currentItem_ = item;
    currentColumn_ = column;
    if (HandleAllocated()) {
        SendMessageA(GetHandle(), LVM_EDITLABELA, static_cast<WPARAM>(item), 0);
    }
}

void TVelaListView::SetEditText(const AnsiString& text) {
    if (const HWND editor = GetEditHandle()) {
        SetWindowTextA(editor, text.c_str());
    }
}

void TVelaListView::SetColumnIndex(int column) {
    currentColumn_ = column;
    // Selected again, so that the row paints its new current cell.
    if (TListItem* selected = GetSelected()) {
        SetSelected(nullptr);
        SetSelected(selected);
    }
}

int TVelaListView::FocusRepaint() {
    int last = 0;
    for (int i = 0; i < GetItems()->GetCount(); ++i) {
        TListItem* item = GetItems()->GetItem(i);
        if (item->GetFocused()) {
            item->SetSelected(false);
            item->SetSelected(true);
            last = i;
        }
    }
    return last;
}

// An edit the base class started: allowed by OnCanEditCell for the current
// cell, then the editor is pinned over that cell and shows its text.
void TVelaListView::NotifyBeginLabelEdit(TMessage& message) {
    if (!subItemEdit_ || message.Result != 0) {
        return;
    }
    const auto* info = reinterpret_cast<const NMLVDISPINFOA*>(message.LParam);
    if (currentItem_ < 0 || currentItem_ >= GetItems()->GetCount()) {
        currentItem_ = info->item.iItem;
    }
    if (currentItem_ < 0 || currentItem_ >= GetItems()->GetCount()) {
        message.Result = 1;
        return;
    }
    bool allow = true;
    if (OnCanEditCell) {
        OnCanEditCell(this, currentItem_, currentColumn_, allow);
    }
    if (!allow) {
        message.Result = 1;
        return;
    }
    const HWND editor = GetEditHandle();
    if (editor == nullptr) {
        return;
    }
    ReleaseEditor();
    SetWindowLongA(editor, GWL_STYLE, GetWindowLongA(editor, GWL_STYLE) | ES_MULTILINE);
    TListItem* item = GetItems()->GetItem(currentItem_);
    TRect rect = GetItemRect(currentItem_, currentColumn_);
    if (currentColumn_ == 0) {
        TCustomImageList* images = GetSmallImages();
        rect.Left -= images == nullptr || item->GetImageIndex() >= 0 ? 2 : images->GetWidth();
    }
    EditorPlacement& p = Placement();
    p.rect = rect;
    p.editor = editor;
    p.previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PinnedEditorProc)));
    SetWindowTextA(editor, GetTextAtColRow(currentColumn_, currentItem_).c_str());
    savedCaption_ = item->GetCaption();
    editing_ = true;
}

// The end of a sub-item edit stores the editor's whole text in the cell and
// keeps the caption; the control itself changes nothing (result 0). An
// edit this control did not start is the base class's, which stores the
// caption and calls OnEdited.
void TVelaListView::NotifyEndLabelEdit(TMessage& message) {
    if (!editing_) {
        TListView::Dispatch(message);
        return;
    }
    const auto* info = reinterpret_cast<const NMLVDISPINFOA*>(message.LParam);
    const bool cancelled = info == nullptr || info->item.pszText == nullptr;
    AnsiString text;
    const HWND editor = Placement().editor != nullptr ? Placement().editor : GetEditHandle();
    if (editor != nullptr) {
        std::string buffer(static_cast<size_t>(std::max(0, GetWindowTextLengthA(editor))) + 1,
                           '\0');
        const int read = GetWindowTextA(editor, buffer.data(), static_cast<int>(buffer.size()));
        buffer.resize(static_cast<size_t>(std::max(0, read)));
        text = AnsiString(buffer.data(), static_cast<int>(buffer.size()));
    }
    ReleaseEditor();
    editing_ = false;
    message.Result = 0;
    if (cancelled || currentItem_ < 0 || currentItem_ >= GetItems()->GetCount()) {
        return;
    }
    if (OnEdited) {
        OnEdited(this, GetItems()->GetItem(currentItem_), text);
    }
    SetTextAtColRow(currentColumn_, currentItem_, text);
    if (currentColumn_ > 0) {
        SetTextAtColRow(0, currentItem_, savedCaption_);
    }
}

void TVelaListView::NotifyItemChanged(TMessage& message) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(message.LParam);
    if ((nm->uNewState & LVIS_SELECTED) != 0) {
        SelectionChanged(nm->iItem);
    }
}

void TVelaListView::NotifyClick(TMessage& message) {
    const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(message.LParam);
    if (nm->hdr.code == NM_CLICK) {
        LeftClickCell(nm->iItem, nm->iSubItem);
    } else {
        RightClickCell(nm->iItem, nm->iSubItem);
    }
}

void TVelaListView::LeftClickCell(int item, int subitem) {
    if (OnLeftClickCell) {
        OnLeftClickCell(this, item, subitem);
    }
}

void TVelaListView::RightClickCell(int item, int subitem) {
    if (OnRightClickCell) {
        OnRightClickCell(this, item, subitem);
    }
}

void TVelaListView::SetHoverTime(int value) {
    if (value == hoverTime_) {
        return;
    }
    hoverTime_ = value;
    if (HandleAllocated()) {
        SendMessageA(GetHandle(), LVM_SETHOVERTIME, 0, static_cast<LPARAM>(value));
    }
}

// ---------------------------------------------------------------------------
// Moving items

void TVelaListView::MoveItem(int from, int to) {
    TListItems* items = GetItems();
    if (from == to || from < 0 || from >= items->GetCount()) {
        return;
    }
    const bool checkboxes = GetCheckboxes();
    TListItem* source = items->GetItem(from);
    const bool selected = source->GetSelected();
    const bool checked = source->GetChecked();
    source->SetSelected(false);
    TListItem copy(items);
    copy.Assign(source);
    items->Delete(from);
    TListItem* moved = to < 0 || to >= items->GetCount() ? items->Add() : items->Insert(to);
    moved->Assign(&copy);
    moved->SetChecked(checked);
    moved->SetSelected(selected);
    moved->SetFocused(true);
    SetCheckboxes(checkboxes);
    // Measured again with the row height the list has.
    SetItemHeight(itemHeight_ + 1);
    SetItemHeight(itemHeight_ - 1);
}

void TVelaListView::SwapItems(int a, int b) {
    TListItems* items = GetItems();
    if (a == b || a < 0 || b < 0 || a >= items->GetCount() || b >= items->GetCount()) {
        return;
    }
    TListItem* first = items->GetItem(a);
    TListItem* second = items->GetItem(b);
    const bool firstChecked = first->GetChecked();
    const bool secondChecked = second->GetChecked();
    TListItem temp(items);
    temp.Assign(first);
    first->Assign(second);
    second->Assign(&temp);
    first->SetChecked(secondChecked);
    second->SetChecked(firstChecked);
    SetCheckboxes(GetCheckboxes());
}

// ---------------------------------------------------------------------------
// Mouse

// The anchor of the HTML text drawn in `rect` under the client point, by the
// renderer's hit test on a canvas of the window; false when none is there.
bool TVelaListView::AnchorAt(const AnsiString& text, const TRect& rect, int x, int y,
                             AnsiString& anchor) {
    WindowCanvas canvas(GetHandle());
    canvas->GetFont()->Assign(GetFont());
    AnsiString plain;
    AnsiString focusAnchor;
    int width = 0;
    int height = 0;
    int anchors = 0;
    int under = 0;
    TRect hover;
    return DrawFormattedText(canvas.Get(), text, rect, GetSmallImages(), x, y, -1, -1, 1, true,
                             false, false, false, true, false, true, 0.0, urlColor_, clNone, clNone,
                             static_cast<TColor>(0x808080), anchor, plain, focusAnchor, width,
                             height, anchors, under, hover, GetPictureCache(),
                             GetVelaPictureContainer());
}

// Steps of a left button down on a cell before the check box and the base
// class: HTML anchors, links, the start of a drag, the current column.
void TVelaListView::LButtonDownInput(int x, int y) {
    const AnsiString text = GetTextAtPoint(x, y);
    int item = -1;
    int column = -1;
    GetIndexAtPoint(x, y, item, column);
    const bool html = IsHtml(text);
    if (html && item >= 0) {
        TRect rect = GetItemRect(item, column);
        rect.Left += 2;
        AnsiString anchor;
        const bool hit = AnchorAt(text, rect, x, y, anchor);
        if (hit) {
            if (anchor.Pos("://") == 0) {
                if (OnAnchorClick) {
                    OnAnchorClick(this, anchor);
                }
            } else {
                bool handled = false;
                if (OnURLClick) {
                    OnURLClick(this, item, anchor, handled);
                }
                if (!handled) {
                    OpenAddress(anchor);
                }
            }
        }
    }
    if (reArrangeItems_) {
        draggedItem_ = currentItem_;
    }
    if (!subItemEdit_ && !subItemSelect_) {
        currentColumn_ = 0;
    }
    if (urlShow_ && (!GetCheckboxes() || x > 14) && HasLink(text) && !html) {
        bool handled = false;
        if (OnURLClick) {
            OnURLClick(this, currentItem_, text, handled);
        }
        if (!handled) {
            OpenAddress(text);
        }
    }
}

void TVelaListView::LButtonDownAfterBase(int x, int y) {
    GetIndexAtPoint(x, y, currentItem_, currentColumn_);
    if (subItemEdit_ || subItemSelect_) {
        FocusRepaint();
    }
}

// The drop of a dragged item: on the item under the point, or at the end
// when the point is on no item.
void TVelaListView::WMLButtonUp(TMessage& message) {
    TListView::Dispatch(message);
    if (draggedItem_ == -1) {
        return;
    }
    int target = -1;
    int column = -1;
    if (!GetIndexAtPoint(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam), target,
                         column)) {
        target = -1;
    }
    const int dragged = draggedItem_;
    draggedItem_ = -1;
    MoveItem(dragged, target);
}

void TVelaListView::MouseMove(TShiftState shift, int x, int y) {
    const AnsiString text = GetTextAtPoint(x, y);
    int item = -1;
    int column = -1;
    GetIndexAtPoint(x, y, item, column);
    bool cursorSet = false;
    const bool html = IsHtml(text);
    if (urlShow_ && draggedItem_ == -1 && HasLink(text) && !html && (!GetCheckboxes() || x > 16)) {
        SetCursor(crLinkCursor);
        cursorSet = true;
    }
    if (html && item >= 0) {
        TRect rect = GetItemRect(item, column);
        rect.Left += 2;
        if (column > 0 && column - 1 < GetItems()->GetItem(item)->GetSubItems()->Count() &&
            GetSubItemImage(item, column - 1) >= 0) {
            rect.Left += 16;
        }
        AnsiString anchor;
        const bool hit = AnchorAt(text, rect, x, y, anchor);
        if (hit) {
            SetCursor(crLinkCursor);
            cursorSet = true;
            if (!insideAnchor_ && anchor != anchorUnderMouse_) {
                if (OnAnchorEnter) {
                    OnAnchorEnter(this, anchor);
                }
                anchorUnderMouse_ = anchor;
                insideAnchor_ = true;
            }
        }
    }
    if (insideAnchor_ && !cursorSet) {
        const AnsiString left = anchorUnderMouse_;
        anchorUnderMouse_ = AnsiString();
        insideAnchor_ = false;
        if (OnAnchorExit) {
            OnAnchorExit(this, left);
        }
    }
    // The button held keeps the mouse captured, so no leave comes while
    // the mouse is outside; a drag that moves out of the client area ends
    // as a leave would end it. Nor is a move without the button a drag
    // (its release went elsewhere).
    if (draggedItem_ != -1 &&
        (!GetClientRect().Contains(TPoint(x, y)) || !shift.Contains(ssLeft))) {
        draggedItem_ = -1;
    }
    if (draggedItem_ != -1) {
        SetCursor(crDrag);
        cursorSet = true;
    }
    if (!cursorSet) {
        SetCursor(loadedCursor_);
    }
    if (hintColumn_ >= 0 && hintItem_ >= 0 && (column != hintColumn_ || item != hintItem_)) {
        Application->CancelHint();
        hintColumn_ = -1;
        hintItem_ = -1;
    }
    TListView::MouseMove(shift, x, y);
}

// A drag ends without moving anything when the mouse leaves.
void TVelaListView::CMMouseLeave(TMessage& message) {
    TListView::Dispatch(message);
    draggedItem_ = -1;
}

// Every 300 ms while an item is dragged: one line up near the top edge, one
// line down near the bottom edge.
void TVelaListView::WMTimer(TMessage& message) {
    if (timerId_ == -1 || message.WParam != static_cast<WPARAM>(timerId_)) {
        TListView::Dispatch(message);
        return;
    }
    message.Result = 0;
    if (draggedItem_ == -1 || !HandleAllocated()) {
        return;
    }
    POINT p{};
    GetCursorPos(&p);
    ::ScreenToClient(GetHandle(), &p);
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    int headerHeight = 0;
    if (const HWND header = HeaderHandle(); header != nullptr && IsWindowVisible(header)) {
        RECT r{};
        GetWindowRect(header, &r);
        headerHeight = r.Bottom - r.Top;
    }
    if (p.y < client.Top + itemHeight_ + headerHeight) {
        Perform(WM_VSCROLL, SB_LINEUP, 0);
    } else if (p.y > client.Bottom - itemHeight_) {
        Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    }
}

// ---------------------------------------------------------------------------
// Keys

void TVelaListView::KeyDownInput(WORD key) {
    if (!subItemEdit_ && !subItemSelect_) {
        return;
    }
    if (key == VK_LEFT && currentColumn_ > 0) {
        --currentColumn_;
    }
    if (key == VK_RIGHT && currentColumn_ < GetColumns()->GetCount() - 1) {
        ++currentColumn_;
    }
    if (key != VK_SPACE && key != VK_LEFT && key != VK_RIGHT && key != VK_F2) {
        return;
    }
    const int focused = FocusRepaint();
    if ((key == VK_SPACE || key == VK_F2) && subItemEdit_) {
        currentItem_ = focused;
        if (HandleAllocated()) {
            SendMessageA(GetHandle(), LVM_EDITLABELA, static_cast<WPARAM>(focused), 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Scrolling and hints

void TVelaListView::WMVScroll(TMessage& message) {
    TListView::Dispatch(message);
    if (!wallpaper_->GetEmpty() && wallpaper_->GetHeight() != itemHeight_) {
        Invalidate();
    }
    if (!scrollHint_) {
        return;
    }
    const int code = LOWORD(message.WParam);
    if (code == SB_ENDSCROLL) {
        scrollHintWindow_->ReleaseHandle();
        return;
    }
    if (code != SB_THUMBTRACK || !HandleAllocated()) {
        return;
    }
    // The thumb's position; the bar's own track position when the message's
    // 16 bits cut it.
    int position = HIWORD(message.WParam);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
    if (GetScrollInfo(GetHandle(), SB_VERT, &info) && (info.nTrackPos & 0xFFFF) == position) {
        position = info.nTrackPos;
    }
    const AnsiString caption = position >= 0 && position < GetItems()->GetCount()
                                   ? GetItems()->GetItem(position)->GetCaption()
                                   : AnsiString();
    POINT cursor{};
    GetCursorPos(&cursor);
    scrollHintWindow_->SetColor(Application->GetHintColor());
    TRect rect = scrollHintWindow_->CalcHintRect(100, caption, nullptr);
    rect = TRect(cursor.x + 10 + rect.Left, cursor.y + rect.Top, cursor.x + 10 + rect.Right,
                 cursor.y + rect.Bottom);
    scrollHintWindow_->ActivateHint(rect, caption);
}

void TVelaListView::CMHintShow(TMessage& message) {
    TListView::Dispatch(message);
    auto* info = reinterpret_cast<THintInfo*>(message.LParam);
    if (info == nullptr) {
        return;
    }
    bool canShow = true;
    ShowHintProc(info->HintStr, canShow, *info);
    message.Result = canShow ? 0 : 1;
}

// The cell's text as the hint, at the cell, only when the column cuts it.
void TVelaListView::ShowHintProc(AnsiString& hintText, bool& canShow, THintInfo& hintInfo) {
    if (hintInfo.HintControl != this || !autoHint_ || !HandleAllocated()) {
        return;
    }
    const int x = hintInfo.CursorPos.x;
    const int y = hintInfo.CursorPos.y;
    AnsiString text = GetTextAtPoint(x, y);
    if (text.IsEmpty()) {
        return;
    }
    int item = -1;
    int column = -1;
    if (GetIndexAtPoint(x, y, item, column)) {
        TRect rect = GetItemRect(item, column);
        if (column == 0) {
            rect.Left = 0;
        }
        hintInfo.HintPos = ClientToScreen(rect.TopLeft());
        hintColumn_ = column;
        hintItem_ = item;
    }
    WindowCanvas canvas(GetHandle());
    canvas->GetFont()->Assign(GetFont());
    canvas->GetBrush()->SetColor(GetColor());
    // Styled as the row painter styles the cell (sub-item index, -1 the
    // caption).
    QueryDrawProp(item, column - 1, TOwnerDrawState(), canvas->GetBrush(), canvas->GetFont(), text);
    if (text.Pos("{\\") == 1) {
        if (TVelaRichEdit* rich = GetRichEdit()) {
            ItemToRich(item, column - 1, rich);
            text = rich->GetText();
        }
    } else if (IsHtml(text) && !htmlHint_) {
        AnsiString anchor;
        AnsiString plain;
        int width = 0;
        int height = 0;
        DrawFormattedTextSimple(canvas.Get(), text, TRect(0, 0, 65535, 65535), GetSmallImages(), 0,
                                0, true, false, false, false, true, 0.0, urlColor_, anchor, plain,
                                width, height);
        text = plain;
    }
    if (column >= 0) {
        canShow = GetColumns()->GetItem(column)->GetWidth() < canvas->TextWidth(text) + 4;
    }
    hintText = text;
}
