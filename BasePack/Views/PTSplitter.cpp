/*
 * Lays out two panes side by side or one above the other, with a bar between them that the user
 * can drag. position_ is the bar's place in pixels from the left or top edge, and proportion_ is a
 * share of the extent from which a resize can place the bar anew. InternalSetPosition clamps and
 * stores a position, InitPanePos derives the panes' bounds from it, and Change then raises the
 * event. A drag runs from BeginDrag through ContinueDrag to EndDrag and either moves the panes at
 * once or shows an inverted line until the button is released.
 */
#include "BasePack/Views/PTSplitter.h"

#include "platform/gui/WinUser.h"
#include "platform/gui/Windows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

// One 8 x 8 checkerboard for the whole program, made on first use; the
// process keeps it until it ends.
HBITMAP HalfToneBitmap() {
    static HBITMAP bitmap = [] {
        // Rows are word aligned; a set bit is a pixel whose column and row
        // differ in parity.
        const uint8_t bits[16] = {0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0,
                                  0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0};
        return CreateBitmap(8, 8, 1, 1, bits);
    }();
    return bitmap;
}

} // namespace

// ---------------------------------------------------------------------------
// TPTPane

TPTPane::TPTPane(TComponent* owner) : TPTGroup(owner) {
    SetMinSize(20);
    SetFrameStyle(ptfsLowered);
}

void TPTPane::Dispatch(TMessage& message) {
    if (message.Msg == CM_DESIGNHITTEST) {
        message.Result = 0;
        return;
    }
    TPTGroup::Dispatch(message);
}

void TPTPane::Paint() {
    TPTGroup::Paint();
    if (!ComponentState.Contains(csDesigning) || !active_) {
        return;
    }
    // The pane selected at design time wears a dotted outline.
    TCanvas* canvas = GetCanvas();
    TPen savedPen;
    savedPen.Assign(canvas->GetPen());
    TBrush savedBrush;
    savedBrush.Assign(canvas->GetBrush());
    canvas->GetPen()->SetStyle(psDot);
    canvas->GetPen()->SetColor(clBlack);
    // pmNot inverts what lies beneath and takes no account of the pen colour. Pen and brush are
    // copied above and put back below, so that later drawing on this canvas does not inherit the
    // outline's settings.
    canvas->GetPen()->SetMode(pmNot);
    canvas->GetBrush()->SetStyle(bsClear);
    const TRect r = GetClientRect();
    canvas->Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    canvas->GetPen()->Assign(&savedPen);
    canvas->GetBrush()->Assign(&savedBrush);
}

// ---------------------------------------------------------------------------
// TPTSplitter

TPTSplitter::TPTSplitter(TComponent* owner) : TCustomControl(owner) {
    ControlStyle =
        TControlStyle{csCaptureMouse, csDesignInteractive, csClickEvents, csDoubleClicks};
    SetBounds(GetLeft(), GetTop(), 200, 140);
}

void TPTSplitter::CreatePanes() {
    for (int i = 0; i < 2; ++i) {
        auto* pane = new TPTPane(this);
        pane->SetIndex(i);
        pane->SetName(GetName() + "_pane" + AnsiString(std::to_string(i + 1).c_str()));
        pane->SetCaption("");
        pane->SetParent(this);
        panes_[i] = pane;
    }
    InitPanePos();
    SetActivePane(0);
}

void TPTSplitter::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TPTSplitter::CreateWnd() {
    TCustomControl::CreateWnd();
    // Only at design time and only while there are no child controls, so a splitter that already
    // has its panes is not given two more.
    if (ComponentState.Contains(csDesigning) && ControlCount() == 0) {
        CreatePanes();
    }
    // The panes were placed by nothing while there was no window.
    InitPanePos();
}

int TPTSplitter::Extent() const {
    return style_ == ptstVertical ? GetWidth() : GetHeight();
}

void TPTSplitter::InitPanePos() {
    if (panes_[0] == nullptr || !HandleAllocated() || ComponentState.Contains(csLoading)) {
        return;
    }
    const TRect client = GetClientRect();
    const int cw = client.Width();
    const int ch = client.Height();
    const int p = position_;
    const int w = splitterWidth_;
    if (style_ == ptstVertical) {
        // Pane 0 ends where the bar begins, and pane 1 begins where the bar ends: with a client
        // 200 wide, p 80 and w 4, pane 0 gets 80 pixels and pane 1 gets 116 from x 84. A size that
        // would fall below zero becomes 0.
        panes_[0]->SetBounds(0, 0, std::max(0, p), ch);
        if (panes_[1] != nullptr) {
            panes_[1]->SetBounds(p + w, 0, std::max(0, cw - (p + w)), ch);
        }
    } else {
        panes_[0]->SetBounds(0, 0, cw, std::max(0, p));
        if (panes_[1] != nullptr) {
            panes_[1]->SetBounds(0, p + w, cw, std::max(0, ch - (p + w)));
        }
    }
}

void TPTSplitter::InternalSetPosition(int p, bool fixProportion) {
    // With an extent of 200 and minimum sizes of 20, a wanted 5 becomes 20 and a wanted 190
    // becomes 180. If the clamped value equals the present position, neither layout nor event
    // follows.
    if (panes_[0] != nullptr) {
        // The lower bound wins when both minimums do not fit.
        const int upper = Extent() - (panes_[1] != nullptr ? panes_[1]->GetMinSize() : 0);
        if (p < panes_[0]->GetMinSize()) {
            p = panes_[0]->GetMinSize();
        } else if (p > upper) {
            p = upper;
        }
    }
    if (p == position_) {
        return;
    }
    position_ = p;
    InitPanePos();
    // A resize passes false, which keeps the wanted share even when the clamp alters the position.
    // At a share of 0.5 and minimums of 20, shrinking from 200 to 30 puts the bar at 20, and
    // growing back to 200 returns it to 100.
    if (fixProportion) {
        FixProportion();
    }
    Change();
}

void TPTSplitter::FixProportion() {
    const int extent = Extent();
    // An extent of 0 allows no division, so the middle is taken; 50 of 200 gives 0.25.
    proportion_ = extent == 0 ? 0.5f : static_cast<float>(position_) / static_cast<float>(extent);
}

void TPTSplitter::SetProportion(float value) {
    proportion_ = value;
    InternalResize(true);
}

void TPTSplitter::InternalResize(bool force) {
    // The force argument lets SetProportion move the bar even with proportional_ off; without
    // either, the bar keeps its pixel position through a resize.
    if (force || proportional_) {
        const double wanted = static_cast<double>(Extent()) * static_cast<double>(proportion_);
        // A share that is not a number, or lies far outside the extent,
        // never reaches the integer conversion; the clamp then applies.
        if (std::isfinite(wanted)) {
            const double bounded = std::clamp(wanted, double(INT_MIN / 2), double(INT_MAX / 2));
            InternalSetPosition(static_cast<int>(std::nearbyint(bounded)), false);
        }
    }
    if (OnResize) {
        OnResize(this);
    }
}

void TPTSplitter::SetStyle(TPTSplitterStyle value) {
    if (value != style_) {
        style_ = value;
        InitPanePos();
    }
}

void TPTSplitter::SetSplitterWidth(int value) {
    if (value != splitterWidth_) {
        splitterWidth_ = value;
        InitPanePos();
    }
}

// The index must be 0 or 1 here and in the accessors below, as it goes into panes_ directly. With
// a null pane the setters do nothing, and the getters for frame style and minimum size answer with
// the values a new pane starts with.
TColor TPTSplitter::GetPaneColor(int i) const {
    return panes_[i] != nullptr ? panes_[i]->GetColor() : clNone;
}

void TPTSplitter::SetPaneColor(int i, TColor value) {
    if (panes_[i] != nullptr) {
        panes_[i]->SetColor(value);
    }
}

TPTFrameStyle TPTSplitter::GetPaneStyle(int i) const {
    return panes_[i] != nullptr ? panes_[i]->GetFrameStyle() : ptfsLowered;
}

void TPTSplitter::SetPaneStyle(int i, TPTFrameStyle value) {
    if (panes_[i] != nullptr) {
        panes_[i]->SetFrameStyle(value);
    }
}

int TPTSplitter::GetPaneMinSize(int i) const {
    return panes_[i] != nullptr ? panes_[i]->GetMinSize() : 20;
}

void TPTSplitter::SetPaneMinSize(int i, int value) {
    if (panes_[i] != nullptr) {
        panes_[i]->SetMinSize(value);
    }
}

void TPTSplitter::SetActivePane(int i) {
    TPTPane* pane = panes_[i];
    if (pane == nullptr || pane->active_) {
        return;
    }
    pane->active_ = true;
    pane->Invalidate();
    pane->SendToBack();
    if (TPTPane* other = panes_[1 - i]) {
        other->active_ = false;
        other->Invalidate();
    }
}

void TPTSplitter::SwapPanes(bool keepSizes) {
    std::swap(panes_[0], panes_[1]);
    for (int i = 0; i < 2; ++i) {
        if (panes_[i] != nullptr) {
            panes_[i]->SetIndex(i);
        }
    }
    if (keepSizes) {
        position_ = Extent() - position_;
        // The share follows, so that a later resize keeps the swapped sizes.
        FixProportion();
    }
    InitPanePos();
}

void TPTSplitter::SetName(const AnsiString& name) {
    TCustomControl::SetName(name);
    // While a form is loading, the panes' names are left alone; otherwise they follow the
    // splitter's, so Split1 has Split1_pane1 and Split1_pane2.
    if (!ComponentState.Contains(csLoading) && !ComponentState.Contains(csReading)) {
        RenamePanes();
    }
}

void TPTSplitter::RenamePanes() {
    for (int i = 0; i < 2; ++i) {
        if (panes_[i] == nullptr) {
            continue;
        }
        const AnsiString name = GetName() + "_pane" + AnsiString(std::to_string(i + 1).c_str());
        if (panes_[i]->GetName() != name) {
            panes_[i]->SetName(name);
        }
    }
}

void TPTSplitter::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

void TPTSplitter::SplitterDrag(int position) {
    if (OnSplitterDrag) {
        OnSplitterDrag(this, position);
    }
}

void TPTSplitter::SplitterDrop(int position) {
    // The share is taken before the handler runs, so later proportional resizes start from the
    // place where the bar was dropped.
    FixProportion();
    if (OnSplitterDrop) {
        OnSplitterDrop(this, position);
    }
}

bool TPTSplitter::FullDrag() const {
    switch (fullDragMode_) {
    case ptfdOff:
        return false;
    case ptfdOn:
        return true;
    case ptfdUser:
        break;
    }
    BOOL full = FALSE;
    return SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &full, 0) && full;
}

// ---------------------------------------------------------------------------
// Dragging the bar

void TPTSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (dragging_) {
        // A second press cancels the drag instead of starting another.
        EndDrag();
        return;
    }
    const bool starts = button == mbLeft || (ComponentState.Contains(csDesigning) &&
                                             button == mbRight && !shift.Contains(ssShift));
    if (!starts || panes_[0] == nullptr) {
        return;
    }
    SetMouseCapture(true);
    dragButton_ = button;
    BeginDrag(TPoint(x, y));
}

void TPTSplitter::BeginDrag(TPoint point) {
    int d = style_ == ptstVertical ? point.x : point.y;
    const TRect pane0 = panes_[0]->GetBoundsRect();
    // Records where the bar was gripped: pane 0 ending at 80 and a press at 82 give 2. Taking this
    // off each pointer position keeps the bar's edge from jumping to the pointer.
    dragOffset_ = d - (style_ == ptstVertical ? pane0.Right : pane0.Bottom);
    d = ClampDrag(d);
    dragging_ = true;
    // The value -1 means that no line is on the screen, so the first SetDragPosition has none to
    // erase.
    dragPos_ = -1;
    SetDragPosition(d);
}

int TPTSplitter::ClampDrag(int d) const {
    const int min0 = panes_[0]->GetMinSize();
    const int min1 = panes_[1] != nullptr ? panes_[1]->GetMinSize() : 0;
    // The limits apply to the bar's edge but the result is a pointer coordinate, so the offset is
    // added back: with minimums of 20, an extent of 200 and an offset of 2, d stays within 22 to
    // 182.
    if (d - dragOffset_ < min0) {
        return min0 + dragOffset_;
    }
    if (d - dragOffset_ > Extent() - min1) {
        return Extent() - min1 + dragOffset_;
    }
    return d;
}

void TPTSplitter::ContinueDrag(TPoint point) {
    const int d = ClampDrag(style_ == ptstVertical ? point.x : point.y);
    if (d != dragPos_) {
        SetDragPosition(d);
    }
}

void TPTSplitter::SetDragPosition(int d) {
    if (!FullDrag()) {
        // PaintSizingLine inverts pixels at dragPos_, so painting again at the old place erases
        // the line. That must happen before dragPos_ changes; a d of -1 erases without drawing a
        // new line.
        if (dragPos_ >= 0) {
            PaintSizingLine();
        }
        dragPos_ = d;
        if (d >= 0) {
            PaintSizingLine();
        }
    } else if (d >= 0) {
        dragPos_ = d;
        SetPosition(d - dragOffset_);
    }
    SplitterDrag(dragPos_);
}

void TPTSplitter::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (dragging_) {
        ContinueDrag(TPoint(x, y));
    }
}

void TPTSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (!dragging_ || button != dragButton_) {
        return;
    }
    ContinueDrag(TPoint(x, y));
    const int old = position_;
    // This is read before EndDrag, which resets dragPos_ to -1 when the line is in use. Where the
    // bar has already followed the pointer to this place, old equals position_ and Change is not
    // raised again.
    position_ = dragPos_ - dragOffset_;
    EndDrag();
    InitPanePos();
    SplitterDrop(position_);
    if (position_ != old) {
        Change();
    }
}

void TPTSplitter::EndDrag() {
    if (!dragging_) {
        return;
    }
    // Erases the line while dragPos_ still tells where it is. dragging_ is cleared before the
    // capture is released, so a capture message arriving during that call finds no drag to end.
    SetDragPosition(-1);
    dragging_ = false;
    SetMouseCapture(false);
}

void TPTSplitter::PaintSizingLine() {
    HWND wnd = GetHandle();
    HDC dc = GetDCEx(wnd, nullptr, DCX_PARENTCLIP | DCX_LOCKWINDOWUPDATE);
    if (dc == nullptr) {
        return;
    }
    struct Release {
        HWND wnd;
        HDC dc;
        ~Release() { ReleaseDC(wnd, dc); }
    } release{wnd, dc};
    // In a one-bit pattern brush, clear bits take the text colour and set bits the background
    // colour. PATINVERT then xors with white, which inverts, or black, which changes nothing:
    // every other pixel flips, and a second pass restores it. The fixed brush origin keeps the
    // pattern on the same pixels in both passes.
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, OPAQUE);
    SetROP2(dc, R2_COPYPEN);
    HBRUSH brush = CreatePatternBrush(HalfToneBitmap());
    SetBrushOrgEx(dc, 0, 0, nullptr);
    HGDIOBJ old = SelectObject(dc, brush);
    const TRect client = GetClientRect();
    const int edge = dragPos_ - dragOffset_;
    if (style_ == ptstVertical) {
        PatBlt(dc, edge, 0, splitterWidth_, client.Height(), PATINVERT);
    } else {
        PatBlt(dc, 0, edge, client.Width(), splitterWidth_, PATINVERT);
    }
    SelectObject(dc, old);
    DeleteObject(brush);
}

// ---------------------------------------------------------------------------
// Messages

void TPTSplitter::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_SIZE:
        return WMSize(message);
    case WM_SETCURSOR:
        return WMSetCursor(message);
    case WM_CANCELMODE:
        return WMCancelMode(message);
    case WM_CAPTURECHANGED:
        return WMCaptureChanged(message);
    case WM_PARENTNOTIFY:
        return WMParentNotify(message);
    case CM_COLORCHANGED:
        return CMColorChanged(message);
    default:
        return TCustomControl::Dispatch(message);
    }
}

void TPTSplitter::WMSize(TMessage& message) {
    TCustomControl::Dispatch(message);
    if (!ComponentState.Contains(csLoading)) {
        InternalResize(false);
        // Needed even if InternalResize left the position alone, as pane 1 and the panes' other
        // dimension still have to follow the new client area.
        InitPanePos();
    }
}

void TPTSplitter::WMSetCursor(TMessage& message) {
    const HWND over = reinterpret_cast<HWND>(message.WParam);
    for (TPTPane* pane : panes_) {
        if (pane != nullptr && pane->HandleAllocated() && pane->GetWindowHandle() == over) {
            TCustomControl::Dispatch(message);
            return;
        }
    }
    ::SetCursor(CursorHandle(style_ == ptstVertical ? crHSplit : crVSplit));
    message.Result = 1;
}

void TPTSplitter::WMCancelMode(TMessage& message) {
    TCustomControl::Dispatch(message);
    // When only the line was shown, position_ has not been touched, so a cancelled drag leaves the
    // panes where they were.
    EndDrag();
}

void TPTSplitter::WMCaptureChanged(TMessage& message) {
    TCustomControl::Dispatch(message);
    // A release lets the capture go to no window; only another window
    // taking it ends the drag.
    const HWND taker = reinterpret_cast<HWND>(message.LParam);
    if (taker != nullptr && taker != GetWindowHandle()) {
        EndDrag();
    }
}

void TPTSplitter::WMParentNotify(TMessage& message) {
    if (ComponentState.Contains(csDesigning) && LOWORD(message.WParam) == WM_LBUTTONDOWN) {
        // The message carries the click in the splitter's client coordinates, the same ones the
        // panes' bounds use.
        const TPoint p(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
        for (TPTPane* pane : panes_) {
            if (pane != nullptr && pane->GetBoundsRect().Contains(p)) {
                SetActivePane(pane->GetIndex());
                break;
            }
        }
    }
    TCustomControl::Dispatch(message);
}

void TPTSplitter::CMColorChanged(TMessage& message) {
    TCustomControl::Dispatch(message);
    Invalidate();
}
