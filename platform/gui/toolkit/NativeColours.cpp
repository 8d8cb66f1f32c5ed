// The colours a native control asks its parent for (WM_CTLCOLOR...).

#include "Natives_p.h"

namespace winlayer::natives {

void ParentColours(HWND hwnd, HWND parent, UINT msg, COLORREF& base, COLORREF& text) {
    if (Find(hwnd) == nullptr || parent == nullptr || Find(parent) == nullptr) {
        return;
    }
    // Given back also when the parent's handler throws.
    struct WindowDc {
        HWND hwnd;
        HDC dc;
        ~WindowDc() { ReleaseDC(hwnd, dc); }
    } context{hwnd, GetDC(hwnd)};
    SetTextColor(context.dc, text);
    SetBkColor(context.dc, base);
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageA(
        parent, msg, reinterpret_cast<WPARAM>(context.dc), reinterpret_cast<LPARAM>(hwnd)));
    LOGBRUSH lb{};
    if (brush != nullptr && GetObjectA(brush, sizeof lb, &lb) == static_cast<int>(sizeof lb) &&
        lb.lbStyle == BS_SOLID) {
        base = lb.lbColor;
    }
    text = GetTextColor(context.dc);
}

} // namespace winlayer::natives
