// The program's message dialog: one modal window of the layer's, its text
// word-wrapped above a centred row of push buttons. Return presses the
// focused button (the default one at first), Escape and the close box the
// cancel button, Tab and the arrows move the focus, a button's underlined
// letter presses it; Help asks for help and leaves the dialog open. Every
// other top-level window is disabled while it runs.

#include "MessageWindow_p.h"

#include "LayerInternal.h"
#include "WinControls.h"
#include "Windows.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// Shows a message box and blocks its caller until an answer is known. RunMessageWindow keeps a
// Dialog on its stack, hangs the address on the window's user data and pumps messages until a
// handler sets done. Layout measures the text once and stores client rectangles, which Paint draws
// from and ButtonAt hit-tests against. Mouse and keyboard handlers alike end in Press, which
// records the result but destroys nothing; the window is torn down after the loop.
constexpr const char* kClass = "QvMessageDialog";
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kTextWidth = 400;

// The same index addresses row and buttons, and focus, cancel and pressed are such indices, so the
// two vectors must stay equal in length and order.
struct Dialog {
    TMessageRequest request;
    std::vector<TMsgDlgBtn> row;
    std::vector<RECT> buttons;
    RECT text{};
    int focus = 0;
    // Stays -1 when the row holds none of mbCancel, mbNo and mbOK.
    int cancel = -1;
    int pressed = -1; // the button under a held mouse press
    // Whether the pointer is still over the pressed button; it matters only while pressed is not
    // -1.
    bool inside = false;
    bool done = false;
    // This value is returned if the window is destroyed before a button is pressed.
    int result = mrCancel;
};

// Gives null for messages sent during creation, before the pointer is stored, and again once it is
// cleared for destruction.
Dialog* Of(HWND hwnd) {
    return reinterpret_cast<Dialog*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

int IndexOf(const Dialog& d, TMsgDlgBtn button) {
    const auto it = std::find(d.row.begin(), d.row.end(), button);
    return it != d.row.end() ? static_cast<int>(it - d.row.begin()) : -1;
}

// Takes client coordinates; a point in a gap or on the text gives -1.
int ButtonAt(const Dialog& d, POINT p) {
    for (std::size_t i = 0; i < d.buttons.size(); ++i) {
        if (d.buttons[i].Contains(p)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// An index outside the row is ignored, so Escape does nothing when cancel is -1. Setting done is
// enough to close: the loop tests it after each dispatched message.
void Press(HWND hwnd, Dialog& d, int index) {
    if (index < 0 || index >= static_cast<int>(d.row.size())) {
        return;
    }
    if (d.row[static_cast<std::size_t>(index)] == mbHelp) {
        InvokeHelp(d.request.HelpContext);
        return;
    }
    d.result = ButtonResult(d.row[static_cast<std::size_t>(index)]);
    d.done = true;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The letter after a caption's "&", lower-cased; 0 for none.
char Mnemonic(TMsgDlgBtn button) {
    const std::string caption = ButtonCaption(button);
    const std::size_t amp = caption.find('&');
    // A "&" at the very end has no letter after it and counts as none.
    if (amp == std::string::npos || amp + 1 >= caption.size()) {
        return 0;
    }
    // The cast to unsigned char matters because tolower is undefined for negative char values.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[amp + 1])));
}

void Paint(HWND hwnd, Dialog& d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT text = d.text;
    // These flags must match those Layout measures with, or the lines would break differently from
    // the space reserved for them.
    DrawTextA(dc, d.request.Text.c_str(), d.request.Text.Length(), &text,
              DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    for (std::size_t i = 0; i < d.buttons.size(); ++i) {
        RECT r = d.buttons[i];
        const bool down = d.pressed == static_cast<int>(i) && d.inside;
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
        RECT label = d.buttons[i];
        // A held button's caption moves one pixel right and down along with its pushed frame.
        if (down) {
            label = RECT(label.Left + 1, label.Top + 1, label.Right + 1, label.Bottom + 1);
        }
        DrawTextA(dc, ButtonCaption(d.row[i]), -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (static_cast<int>(i) == d.focus) {
            const RECT& b = d.buttons[i];
            RECT f(b.Left + 4, b.Top + 4, b.Right - 4, b.Bottom - 4);
            DrawFocusRect(dc, &f);
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Dialog* d = Of(hwnd);
    if (d == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    // At least 1, since the row is filled before the window can find its Dialog; the modulo for
    // the focus relies on it.
    const int count = static_cast<int>(d->row.size());
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, *d);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased; Paint fills the whole client area itself.
        return 1;
    case WM_LBUTTONDOWN: {
        const int hit = ButtonAt(*d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (hit >= 0) {
            d->pressed = hit;
            d->inside = true;
            d->focus = hit;
            // Capture keeps moves and the release coming here even when the pointer leaves the
            // window.
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (d->pressed >= 0) {
            const bool inside =
                ButtonAt(*d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == d->pressed;
            if (inside != d->inside) {
                d->inside = inside;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (d->pressed >= 0) {
            const int pressed = d->pressed;
            const bool inside =
                ButtonAt(*d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == pressed;
            // The press is cleared before Press runs, because Help leaves the dialog open and its
            // button must not stay pushed.
            d->pressed = -1;
            d->inside = false;
            ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            // Letting go away from the button abandons the press.
            if (inside) {
                Press(hwnd, *d, pressed);
            }
        }
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_RETURN:
        case VK_SPACE:
            Press(hwnd, *d, d->focus);
            return 0;
        case VK_ESCAPE:
            Press(hwnd, *d, d->cancel);
            return 0;
        case VK_TAB:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_LEFT:
        case VK_UP: {
            const bool back = wParam == VK_LEFT || wParam == VK_UP ||
                              (wParam == VK_TAB && GetKeyState(VK_SHIFT) < 0);
            // Stepping back adds count - 1 so that the value never goes negative: with three
            // buttons and focus 0, (0 + 2) % 3 gives 2, the last button.
            d->focus = (d->focus + (back ? count - 1 : 1)) % count;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        default:
            break;
        }
        break;
    case WM_CHAR:
    // Handling both messages lets a letter work with or without Alt. The first matching button in
    // row order wins.
    case WM_SYSCHAR: {
        const char typed = static_cast<char>(std::tolower(static_cast<int>(wParam & 0xFF)));
        for (int i = 0; i < count; ++i) {
            // Mnemonic returns 0 for a caption without a letter, so a typed 0 must not be
            // compared.
            if (typed != 0 && Mnemonic(d->row[static_cast<std::size_t>(i)]) == typed) {
                d->focus = i;
                Press(hwnd, *d, i);
                return 0;
            }
        }
        return 0;
    }
    case WM_CLOSE:
        // Unlike Escape, closing also works without a cancel button and then answers mrCancel.
        if (d->cancel >= 0) {
            Press(hwnd, *d, d->cancel);
        } else {
            d->result = mrCancel;
            d->done = true;
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Must run once per Dialog, as it appends to buttons. Sizes are for the client area, without the
// frame.
void Layout(HWND hwnd, Dialog& d, int& width, int& height) {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT text{0, 0, kTextWidth, 0};
    // DT_CALCRECT draws nothing; it wraps at kTextWidth and writes the size needed back into text.
    DrawTextA(dc, d.request.Text.c_str(), d.request.Text.Length(), &text,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    ReleaseDC(hwnd, dc);
    const int count = static_cast<int>(d.row.size());
    const int rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
    // Two buttons make a row of 2 * 75 + 6 = 156. With text 150 wide the minimum of 200 wins,
    // width is 224, and the row starts at (224 - 156) / 2 = 34.
    width = std::max({static_cast<int>(text.Width()), rowWidth, 200}) + 2 * kMargin;
    d.text = RECT(kMargin, kMargin, kMargin + text.Width(), kMargin + text.Height());
    const int top = d.text.Bottom + kMargin;
    int left = (width - rowWidth) / 2;
    for (int i = 0; i < count; ++i) {
        d.buttons.push_back(RECT(left, top, left + kButtonWidth, top + kButtonHeight));
        left += kButtonWidth + kButtonGap;
    }
    height = top + kButtonHeight + kMargin;
}

} // namespace

int RunMessageWindow(const TMessageRequest& request) {
    WNDCLASSA wc{};
    // The class outlives the dialog, so later calls find it registered already.
    if (!GetClassInfoA(nullptr, kClass, &wc)) {
        wc = WNDCLASSA{};
        wc.lpfnWndProc = DialogProc;
        wc.lpszClassName = kClass;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassA(&wc);
    }
    Dialog d;
    d.request = request;
    d.row = ButtonRow(request.Buttons);
    if (d.row.empty()) {
        d.row.push_back(mbOK);
    }
    // A default that is not in the row counts as no default; then OK, Yes and finally the first
    // button take the focus.
    int focus = request.HasDefault ? IndexOf(d, request.Default) : -1;
    for (TMsgDlgBtn b : {mbOK, mbYes}) {
        focus = focus >= 0 ? focus : IndexOf(d, b);
    }
    d.focus = std::max(focus, 0);
    // The order is the preference: a Yes/No row cancels with No, and a lone OK is its own cancel
    // button.
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK}) {
        d.cancel = d.cancel >= 0 ? d.cancel : IndexOf(d, b);
    }

    const HWND previous = GetActiveWindow();
    const HWND owner = previous != nullptr ? GetAncestor(previous, GA_ROOT) : nullptr;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    // Created hidden and without size, because Layout needs the window's device context to measure
    // the text.
    HWND hwnd = CreateWindowExA(exStyle, kClass, request.Title.c_str(), style, 0, 0, 0, 0, owner,
                                nullptr, nullptr, nullptr);
    if (hwnd == nullptr) {
        return 0;
    }
    // Must come before the window is shown, since DialogProc leaves everything to the default
    // handling until it finds the Dialog.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&d));
    int width = 0;
    int height = 0;
    Layout(hwnd, d, width, height);
    RECT frame(0, 0, width, height);
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    int x = request.X;
    int y = request.Y;
    // One negative coordinate centres both. A 300 by 150 frame in a 1920 by 1040 work area at the
    // origin lands at 810, 445.
    if (x < 0 || y < 0) {
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        x = work.Left + (work.Width() - frame.Width()) / 2;
        y = work.Top + (work.Height() - frame.Height()) / 2;
    }
    SetWindowPos(hwnd, nullptr, x, y, frame.Width(), frame.Height(), SWP_NOZORDER | SWP_NOACTIVATE);

    // Modal: every other enabled top-level window waits.
    std::vector<HWND> disabled;
    for (HWND top : winlayer::Windows().topLevels) {
        // Windows already disabled are left off the list, so they stay disabled afterwards, for
        // instance beneath an outer modal dialog.
        if (top != hwnd && IsWindowEnabled(top)) {
            disabled.push_back(top);
        }
    }
    for (HWND top : disabled) {
        EnableWindow(top, FALSE);
    }
    ShowWindow(hwnd, SW_SHOW);
    SetFocus(hwnd);
    MSG msg;
    while (!d.done && IsWindow(hwnd)) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The program ends: the outer loop sees WM_QUIT too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            d.result =
                d.cancel >= 0 ? ButtonResult(d.row[static_cast<std::size_t>(d.cancel)]) : mrCancel;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // Enabled again before the dialog is destroyed; otherwise the system would find the owner
    // disabled and could activate another program's window.
    for (HWND top : disabled) {
        // Handlers run by the loop may have destroyed some of these windows meanwhile.
        if (IsWindow(top)) {
            EnableWindow(top, TRUE);
        }
    }
    if (IsWindow(hwnd)) {
        // Detaches the Dialog first, so messages sent during destruction get default handling.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
    if (previous != nullptr && IsWindow(previous)) {
        SetActiveWindow(previous);
    }
    return d.result;
}
