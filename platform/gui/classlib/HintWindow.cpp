// THintWindow: the window a hint shows in, drawn by the layer.

#include "Controls_p.h"
#include "Forms.h"

#include <algorithm>
#include <climits>

namespace {

// The text's distance from the client area's left and top; the client area
// is this much wider and higher than the text.
constexpr int kTextLeft = 2;
constexpr int kTextTop = 2;
constexpr int kExtraWidth = 6;
constexpr int kExtraHeight = 4;
// The frame around the border.
constexpr int kFrame = 1;

constexpr UINT kTextFlags = DT_LEFT | DT_NOPREFIX | DT_WORDBREAK;

} // namespace

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    // Shown only by ActivateHint.
    visible_ = false;
    SetColor(clInfoBk);
    font_->Assign(Screen->GetHintFont());
}

void THintWindow::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.Style = WS_POPUP | WS_CLIPSIBLINGS;
    // Never active, above every window, the mouse passing through.
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;
    params.WndParent = nullptr;
    params.WinClassName = "THintWindow";
}

TRect THintWindow::CalcHintRect(int maxWidth, const AnsiString& hint, void*) {
    const int frame = kFrame + borderWidth_;
    const int widest = maxWidth > 0 ? std::max(1, maxWidth - 2 * frame - kExtraWidth) : INT_MAX / 4;
    RECT r(0, 0, widest, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    TCanvas* canvas = GetCanvas();
    canvas->SetHandle(dc);
    canvas->SetFont(font_.get());
    DrawTextA(canvas->GetHandle(), hint.c_str(), -1, &r, kTextFlags | DT_CALCRECT);
    canvas->SetHandle(nullptr);
    DeleteDC(dc);
    return TRect(0, 0, r.Width() + kExtraWidth + 2 * frame, r.Height() + kExtraHeight + 2 * frame);
}

void THintWindow::ActivateHint(const TRect& rect, const AnsiString& hint) {
    ActivateHintData(rect, hint, nullptr);
}

void THintWindow::ActivateHintData(const TRect& rect, const AnsiString& hint, void*) {
    // Kept inside the work area: moved left and up as far as needed, never
    // past its left and top.
    const TRect desk = Screen->GetWorkAreaRect();
    const int width = rect.Width();
    const int height = rect.Height();
    int x = rect.Left;
    int y = rect.Top;
    x = std::max(desk.Left, std::min(x, desk.Right - width));
    y = std::max(desk.Top, std::min(y, desk.Bottom - height));
    SetText(hint);
    HandleNeeded();
    SetWindowPos(handle_, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    UpdateBounds();
    SetVisibleFlag(true);
    // A new text or colour in the same place paints again, frame included.
    RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
}

void THintWindow::ReleaseHandle() {
    SetVisibleFlag(false);
    DestroyHandle();
}

void THintWindow::Paint() {
    TCanvas* canvas = GetCanvas();
    const TRect client = GetClientRect();
    canvas->GetBrush()->SetColor(color_);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->FillRect(client);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->GetFont()->SetColor(Screen->GetHintFont()->GetColor());
    RECT r(client.Left + kTextLeft, client.Top + kTextTop, client.Right, client.Bottom);
    const AnsiString text = GetText();
    DrawTextA(canvas->GetHandle(), text.c_str(), -1, &r, kTextFlags);
}

void THintWindow::NCPaint(HDC dc) {
    RECT window{};
    GetWindowRect(handle_, &window);
    const int w = window.Width();
    const int h = window.Height();
    const int b = kFrame + borderWidth_;
    HBRUSH fill = CreateSolidBrush(ColorToRGB(color_));
    const RECT bands[] = {RECT(0, 0, w, b), RECT(0, h - b, w, h), RECT(0, b, b, h - b),
                          RECT(w - b, b, w, h - b)};
    for (const RECT& band : bands) {
        FillRect(dc, &band, fill);
    }
    DeleteObject(fill);
    HBRUSH frame = CreateSolidBrush(ColorToRGB(clWindowFrame));
    const RECT whole(0, 0, w, h);
    FrameRect(dc, &whole, frame);
    DeleteObject(frame);
}

void THintWindow::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_NCHITTEST:
        m.Result = HTTRANSPARENT;
        return;
    case WM_NCCALCSIZE: {
        RECT* r = m.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                                : reinterpret_cast<RECT*>(m.LParam);
        if (r != nullptr) {
            const int b = kFrame + borderWidth_;
            *r = RECT(r->Left + b, r->Top + b, std::max(r->Left + b, r->Right - b),
                      std::max(r->Top + b, r->Bottom - b));
        }
        m.Result = 0;
        return;
    }
    case WM_NCPAINT:
        if (handle_ != nullptr) {
            HDC dc = GetWindowDC(handle_);
            if (dc != nullptr) {
                NCPaint(dc);
                ReleaseDC(handle_, dc);
            }
        }
        m.Result = 0;
        return;
    case WM_ERASEBKGND:
        // Paint fills the whole client area.
        m.Result = 1;
        return;
    case CM_BORDERCHANGED:
        TCustomControl::Dispatch(m);
        if (handle_ != nullptr) {
            SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                             SWP_FRAMECHANGED);
        }
        return;
    case CM_COLORCHANGED:
        TCustomControl::Dispatch(m);
        if (handle_ != nullptr) {
            RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        }
        return;
    default:
        TCustomControl::Dispatch(m);
        return;
    }
}
