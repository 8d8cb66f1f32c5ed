// The spin edit's parts: their layout over the edit, the pop-up track bar
// of the drop button and the gauge under the text.

#include "BMSpinEdit.h"

#include "BMSpinEditFormat.h"

#include "BasePack/Utils/Utils.h"

#include "platform/gui/CommCtrl.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/Windows.h"

#include <algorithm>
#include <cmath>

namespace {

// The drop button stays down in a group of its own while the track bar shows.
constexpr int kDropGroup = 333553;
// The track bar's panel border, between the pop-up's edge and the bar.
constexpr int kPopupBorder = 4;

// Half away from zero, kept within lo..hi; not a number gives lo.
int ClampRound(double v, int lo, int hi) {
    if (std::isnan(v)) {
        return lo;
    }
    // Both limits are tested before the cast, so infinities and values too large for an int never
    // reach it.
    if (v <= lo) {
        return lo;
    }
    if (v >= hi) {
        return hi;
    }
    return static_cast<int>(std::trunc(v + 0.5));
}

int FontHeight(HDC dc, HGDIOBJ font) {
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The old font goes back in before the caller deletes the DC, so the measured font is not left
    // selected.
    SelectObject(dc, old);
    return static_cast<int>(tm.tmHeight);
}

RECT TrackPart(TTrackBar* bar, UINT message) {
    RECT r{};
    SendMessageA(bar->GetHandle(), message, 0, reinterpret_cast<LPARAM>(&r));
    // The track bar answers in its own client coordinates; the corners become screen coordinates
    // because the callers compare them with the pointer and with the pop-up's origin.
    POINT corners[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
    ClientToScreen(bar->GetHandle(), &corners[0]);
    ClientToScreen(bar->GetHandle(), &corners[1]);
    return RECT(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
}

} // namespace

// ---------------------------------------------------------------------------
// The pop-up window

TBMPopupForm::TBMPopupForm(TComponent* owner) : TCustomForm(owner) {
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    Panel = new TPanel(this);
    Panel->SetBorderWidth(kPopupBorder);
    Panel->SetCaption("");
    Panel->SetAlign(alClient);
    Panel->SetParent(this);
    TrackBar = new TTrackBar(this);
    // The same 0..1000 scale that TrackPosition returns; change both together.
    TrackBar->SetRange(0, 1000);
    TrackBar->SetFrequency(50);
    TrackBar->SetTabStop(false);
    TrackBar->SetThumbLength(15);
    TrackBar->SetTickMarks(tmTopLeft);
    // Its own thickness less 10, before the panel aligns it.
    const int thickness = TrackBar->GetHeight() - 10;
    TrackBar->SetAlign(alClient);
    TrackBar->SetParent(Panel);
    SetBounds(0, 0, 150, thickness);
}

void TBMPopupForm::CreateParams(TCreateParams& params) {
    TCustomForm::CreateParams(params);
    // Runs after the base class has filled in its style, so the frame bits it may have set can be
    // taken out again. WS_EX_NOACTIVATE keeps a click on the window from activating it.
    params.Style = (params.Style & ~(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU)) | WS_POPUP;
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    params.WndParent = nullptr;
}

void TBMPopupForm::ShowQuiet() {
    // SetWindowPos needs an existing window, so the handle is made first. The drop button's
    // handlers test GetVisible, so the form's own flag has to agree with what is on screen.
    HandleNeeded();
    SetVisibleFlag(true);
    SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// ---------------------------------------------------------------------------
// Layout

int TBMSpinEdit::MinimumHeight() {
    HDC dc = CreateCompatibleDC(nullptr);
    const int system = FontHeight(dc, GetStockObject(SYSTEM_FONT));
    const int own = FontHeight(dc, GetFont()->GetHandle());
    DeleteDC(dc);
    // With a border of 1, a system font of 16 and an own font of 13 the base is 4 + 3 + 13 + 2 =
    // 22. A gauge of height 5 makes that 28; without a gauge it is 21.
    const int base = 4 * GetSystemMetrics(SM_CYBORDER) + std::min(system, own) / 4 + own + 2;
    return gaugeVisible_ ? base + gaugeHeight_ + 1 : base - 1;
}

void TBMSpinEdit::SetBounds(int left, int top, int width, int height) {
    // gauge_ is still null while the control is being built, and MinimumHeight is not asked for
    // until it exists.
    if (gauge_ != nullptr && !laying_) {
        height = std::max(height, MinimumHeight());
    }
    TCustomEdit::SetBounds(left, top, width, height);
    LayoutParts();
}

void TBMSpinEdit::LayoutParts() {
    // Only gauge_ is tested, yet all the parts are used below, so the others must exist before
    // gauge_ is set.
    if (gauge_ == nullptr || laying_) {
        return;
    }
    // Blocks a nested layout should placing a part lead back into SetBounds.
    laying_ = true;
    const int upDownWidth = upDown_->GetWidth();
    const int buttonWidth = trackBarEnabled_ ? dropButton_->GetWidth() : 0;
    const int panelHeight = std::max(0, gaugeVisible_ ? height_ - gaugeHeight_ - 4 : height_ - 2);
    // With a width of 100, an up-down of 14 and a drop button of 12, the panel starts at 67 and is
    // 29 wide, ending 4 pixels short of the control's width.
    buttonPanel_->SetBounds(width_ - upDownWidth - buttonWidth - 7, 0,
                            upDownWidth + buttonWidth + 3, panelHeight);
    const int partHeight = std::max(0, panelHeight - 3);
    upDown_->SetBounds(1, 1, upDownWidth, partHeight);
    dropButton_->SetBounds(15, 1, dropButton_->GetWidth(), partHeight);
    dropButton_->SetVisible(trackBarEnabled_);
    // A hidden gauge is parked just below the control. The 2 extra pixels of height are the lines
    // that Paint's frame takes at top and bottom.
    gauge_->SetBounds(0, gaugeVisible_ ? height_ - gaugeHeight_ - 5 : height_,
                      std::max(0, width_ - 4), gaugeHeight_ + 2);
    gauge_->SetVisible(gaugeVisible_);
    laying_ = false;
    SetEditRect();
}

void TBMSpinEdit::SetEditRect() {
    if (!HandleAllocated()) {
        return;
    }
    // EM_SETRECTNP sets the text rectangle without a repaint and has an effect only on a
    // multi-line edit.
    RECT r(0, 0, GetClientWidth(), GetClientHeight());
    SendMessageA(GetHandle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
}

void TBMSpinEdit::SetGaugeVisible(bool value) {
    if (value == gaugeVisible_) {
        return;
    }
    gaugeVisible_ = value;
    // Equals the difference between MinimumHeight's two results, (base + h + 1) - (base - 1) = h +
    // 2, so a control at its minimum height stays at the minimum after the switch. gaugeVisible_
    // is changed first because SetBounds measures with it.
    const int change = gaugeHeight_ + 2;
    SetBounds(left_, top_, width_, value ? height_ + change : height_ - change);
}

void TBMSpinEdit::SetGaugeHeight(int value) {
    value = std::min(std::max(value, 0), 1000);
    if (value == gaugeHeight_) {
        return;
    }
    gaugeHeight_ = value;
    // The same height is passed again on purpose: SetBounds raises it if the new gauge needs more
    // room, and lays out the parts.
    SetBounds(left_, top_, width_, height_);
}

void TBMSpinEdit::SetTrackBarEnabled(bool value) {
    if (value == trackBarEnabled_) {
        return;
    }
    trackBarEnabled_ = value;
    LayoutParts();
}

// ---------------------------------------------------------------------------
// The drop button and its track bar

void TBMSpinEdit::LoadDropGlyph() {
    TBitmap glyph;
    // If the resource cannot be loaded, the button keeps the glyph it has.
    if (LoadResourceBitmap(trackBarOrientation_ == trHorizontal ? "DropDown" : "DropLeft",
                           &glyph)) {
        dropButton_->SetGlyph(&glyph);
    }
}

int TBMSpinEdit::TrackPosition() {
    double value = GetValue();
    if (type_ == vseList && listType_ == vselNumber) {
        // For a list of numbers the track bar runs over the indexes, not the numbers. This call
        // also sets minValue_ and maxValue_, so the range must be read after it.
        value = FindListedNumber(value);
    }
    double range = maxValue_ - minValue_;
    // Written as a negation so that a NaN range is caught along with an empty or reversed one.
    if (!(range > 0)) {
        range = 100;
    }
    // A value of 20 in 0..50 gives 400, or 600 on a vertical bar, whose zero is at the top. NaN
    // and minus infinity end at 0, plus infinity at 1000.
    const double p = (value - minValue_) * 1000 / range;
    int position = 0;
    if (std::isfinite(p)) {
        position = static_cast<int>(std::trunc(std::min(std::max(p, 0.0), 1000.0)));
    } else if (p > 0) {
        position = 1000;
    }
    return trackBarOrientation_ == trVertical ? 1000 - position : position;
}

void TBMSpinEdit::UpdatePopup() {
    if (popup_ != nullptr && popup_->GetVisible()) {
        popup_->TrackBar->SetPosition(TrackPosition());
    }
}

void TBMSpinEdit::DropMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbLeft || GetReadOnly() || !trackBarEnabled_) {
        return;
    }
    const TPoint press = dropButton_->ClientToScreen(TPoint(x, y));
    // Kept for PopupShown, which moves the pop-up so that the thumb lies under this point.
    pressPoint_ = POINT{press.x, press.y};
    const TPoint corner = dropButton_->ClientToScreen(TPoint(0, 0));
    const bool horizontal = trackBarOrientation_ == trHorizontal;
    // The pop-up still has the shape of its last showing, upright or flat, so the smaller side is
    // taken as the thickness.
    const int thickness =
        popup_->GetHeight() < popup_->GetWidth() ? popup_->GetHeight() : popup_->GetWidth();
    const int left = horizontal ? corner.x : corner.x + dropButton_->GetWidth();
    const int top = corner.y + dropButton_->GetHeight();
    popup_->TrackBar->SetOrientation(trackBarOrientation_);
    if (horizontal) {
        popup_->SetBounds(left, top, trackBarWidth_, thickness);
    } else {
        popup_->SetBounds(left, top, thickness, trackBarWidth_);
    }
    popup_->TrackBar->SetPosition(TrackPosition());
    if (CanFocus()) {
        SetFocus();
    }
    // The text stays; only its selection goes.
    if (HandleAllocated()) {
        SetSelLength(0);
    }
    // Orientation, size and position are set before this, because PopupShown measures the thumb
    // where they have put it.
    popup_->ShowQuiet();
    PopupShown();
}

void TBMSpinEdit::PopupShown() {
    const RECT thumb = TrackPart(popup_->TrackBar, TBM_GETTHUMBRECT);
    const TPoint origin = popup_->TrackBar->ClientToScreen(TPoint(0, 0));
    // The thumb's place inside the pop-up.
    const int thumbLeft = thumb.Left - origin.x + kPopupBorder;
    const int thumbTop = thumb.Top - origin.y + kPopupBorder;
    if (trackBarOrientation_ == trHorizontal) {
        // Puts the thumb's middle under the pointer, so the value does not jump at the first move.
        // For a press at 500, a thumb 64 inside and 10 wide, Left is 500 - 64 - 5 = 431.
        popup_->SetLeft(pressPoint_.x - thumbLeft - (thumb.Right - thumb.Left) / 2);
    } else {
        popup_->SetTop(pressPoint_.y - thumbTop - (thumb.Bottom - thumb.Top) / 2);
    }
    // A speed button stays down only as a member of a group, so the index is set before SetDown.
    dropButton_->SetGroupIndex(kDropGroup);
    dropButton_->SetDown(true);
}

void TBMSpinEdit::DropMouseMove(TObject*, TShiftState, int x, int y) {
    if (!popup_->GetVisible()) {
        return;
    }
    // The moves arrive at the drop button, not at the pop-up, so the pointer is compared with the
    // track bar in screen coordinates.
    const TPoint mouse = dropButton_->ClientToScreen(TPoint(x, y));
    const RECT channel = TrackPart(popup_->TrackBar, TBM_GETCHANNELRECT);
    const RECT thumb = TrackPart(popup_->TrackBar, TBM_GETTHUMBRECT);
    int span = 0;
    int p = 0;
    // The thumb's middle follows the pointer along the channel.
    if (trackBarOrientation_ == trHorizontal) {
        const int size = thumb.Right - thumb.Left;
        span = (channel.Right - channel.Left) - size;
        p = (mouse.x - channel.Left) - size / 2;
    } else {
        const int size = thumb.Bottom - thumb.Top;
        span = (channel.Bottom - channel.Top) - size;
        p = span - ((mouse.y - channel.Top) - size / 2);
    }
    if (span <= 0) {
        return;
    }
    // A pointer beyond the channel gives the nearest end. In a horizontal channel 130 wide with a
    // thumb of 10, span is 120; a pointer 65 from the left gives p = 60, half the range.
    p = std::min(std::max(p, 0), span);
    double value = minValue_ + p * (maxValue_ - minValue_) / span;
    if (incrementGauge_ > 0) {
        // Steps are counted from zero, not from minValue_: with a step of 10, 25 becomes 30. A
        // very small step can overflow the quotient, and the unsnapped value is then kept.
        const double snapped = std::round(value / incrementGauge_) * incrementGauge_;
        if (std::isfinite(snapped)) {
            value = snapped;
        }
    }
    if (type_ == vseList && listType_ == vselNumber) {
        const int count = items_->Count();
        if (count == 0) {
            return;
        }
        // Up to here value is an index; SetValue expects the listed number itself.
        value = ReadLeadingNumber(items_->Get(ClampRound(value, 0, count - 1)));
    }
    SetValue(value);
}

void TBMSpinEdit::DropMouseUp(TObject*, TMouseButton button, TShiftState, int, int) {
    if (button != mbLeft || !popup_->GetVisible()) {
        return;
    }
    popup_->Hide();
    dropButton_->SetGroupIndex(0);
    if (changePending_ && changeOnMouseUp_) {
        // Cleared before the call, so a change that the handler itself leaves pending is not lost.
        // The pop-up is already hidden when the handler runs.
        changePending_ = false;
        FireChange();
    }
    if (GetAutoSelect()) {
        SelectAll();
    }
}

// ---------------------------------------------------------------------------
// The gauge

void TBMSpinEdit::GaugeRange(double& min, double& range) const {
    double max = 0;
    if (gaugeMinValue_ == 0 && gaugeMaxValue_ == 0) {
        min = minValue_;
        max = maxValue_;
    } else {
        min = gaugeMinValue_;
        max = gaugeMaxValue_;
    }
    range = max - min;
    // Leaves range above zero in every case, so Paint can divide by it; bounds of 0 and 0 on both
    // the gauge and the edit give 0..100.
    if (!(range > 0)) {
        range = 100;
    }
}

void TBMSpinEdit::RepaintGauge() {
    if (gauge_ != nullptr && gaugeVisible_) {
        gauge_->Invalidate();
    }
}

TBMSpinEdit::TAGauge::TAGauge(TComponent* owner, TBMSpinEdit* edit)
    : TCustomControl(owner), edit_(edit), buffer_(std::make_unique<TBitmap>()) {
    ControlStyle << csOpaque;
}

void TBMSpinEdit::TAGauge::Paint() {
    const int width = GetClientWidth();
    const int height = GetClientHeight();
    if (width <= 0 || height <= 0) {
        return;
    }
    buffer_->SetSize(width, height);
    TCanvas* c = buffer_->GetCanvas();
    c->GetBrush()->SetColor(edit_->GetColor());
    c->FillRect(TRect(0, 0, width, height));

    double min = 0;
    double range = 0;
    edit_->GaugeRange(min, range);
    const double max = min + range;
    // Read without writing: GetValue would rewrite the text in the middle of a paint.
    const double value = edit_->ReadValue(false);
    const int w = width - 1;
    const double centre = edit_->gaugeAroundCenter_;
    // The centre must lie strictly inside, which keeps both divisors below above zero. The default
    // centre 0 with a range starting at 0 therefore gives a plain bar from the left.
    const bool around = centre > min && centre < max;
    int from = 0;
    int to = 0;
    double t = 0;
    if (!around) {
        // With w = 100 and a value of 25 in 0..50, the bar ends at 51 and t is 129, about half way
        // between the colours. The extra 1 at the minimum fills only column 0, which the frame
        // then covers.
        to = ClampRound((value - min) * w / range + 1, 0, w);
        t = (value - min) * 256 / range + 1;
    } else {
        from = ClampRound((centre - min) * w / range + 1, 0, w);
        to = ClampRound((value - min) * w / range + 1, 0, w);
        // The colour follows the distance from the centre on the value's own side: in -50..50
        // around 0, both 25 and -25 give 129.
        t = value >= centre ? (value - centre) * 256 / (max - centre) + 1
                            : (centre - value) * 256 / (centre - min) + 1;
    }
    const int fraction = ClampRound(t, 0, 256);
    const COLORREF begin = ColorToRGB(edit_->gaugeBeginColor_);
    const COLORREF end = ColorToRGB(edit_->gaugeEndColor_);
    // Works in int because e - b may be negative; a fraction of 256 gives exactly e.
    auto channel = [fraction](int b, int e) { return b + (e - b) * fraction / 256; };
    const COLORREF colour =
        RGB(channel(GetRValue(begin), GetRValue(end)), channel(GetGValue(begin), GetGValue(end)),
            channel(GetBValue(begin), GetBValue(end)));
    c->GetBrush()->SetColor(static_cast<TColor>(colour));
    c->FillRect(TRect(std::min(from, to), 0, std::max(from, to), height));
    if (around) {
        c->GetPen()->SetColor(clWindowFrame);
        c->MoveTo(from, 0);
        c->LineTo(from, height);
    }
    // The frame is drawn last, over the ends of the bar and the centre line, and the finished
    // buffer is then copied in one step.
    c->GetBrush()->SetColor(clBtnFace);
    c->FrameRect(TRect(0, 0, width, height));
    GetCanvas()->Draw(0, 0, buffer_.get());
}

void TBMSpinEdit::TAGauge::Dispatch(TMessage& m) {
    if (m.Msg == WM_ERASEBKGND) {
        // The paint covers every pixel.
        m.Result = 1;
        return;
    }
    TCustomControl::Dispatch(m);
}

void TBMSpinEdit::TAGauge::TakeValueAt(int x) {
    const int width = GetWidth();
    if (width <= 2) {
        return;
    }
    double min = 0;
    double range = 0;
    edit_->GaugeRange(min, range);
    // Pixel 0 is the minimum and pixel width - 2 the maximum: in a gauge 102 wide over 0..50, x =
    // 50 gives 25.
    double value = x <= 0 ? min : min + range * x / (width - 2);
    const double step = edit_->incrementGauge_;
    if (step > 0) {
        const double snapped = std::round(value / step) * step;
        if (std::isfinite(snapped)) {
            value = snapped;
        }
    }
    edit_->SetValue(value);
    Invalidate();
}

void TBMSpinEdit::TAGauge::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || edit_->GetReadOnly()) {
        return;
    }
    // With the capture, moves and the release still arrive when the pointer leaves the narrow
    // strip.
    SetMouseCapture(true);
    tracking_ = true;
    TakeValueAt(x);
}

void TBMSpinEdit::TAGauge::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    // tracking_ is set only by an accepted left press, so a press refused for a read-only edit
    // does not turn into a drag.
    if (tracking_) {
        TakeValueAt(x);
    }
}

void TBMSpinEdit::TAGauge::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (!tracking_ || button != mbLeft) {
        return;
    }
    TakeValueAt(x);
    tracking_ = false;
    SetMouseCapture(false);
    if (edit_->GetAutoSelect() && edit_->HandleAllocated()) {
        edit_->SelectAll();
    }
}
