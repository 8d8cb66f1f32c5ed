// The drop-down window frame: the grip corner for every placement of the
// drop-down beside its item, the hit codes, the non-client size with and
// without resizing, and the painted frame (border, strip and separator on
// the side away from the item, the grip mirrored into its corner, the
// close button at the strip's free end, the square between scroll bars).

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"
#include "bars/Qbbarcommon.h"

#include "platform/gui/Forms.h"
#include "platform/gui/WinControls.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Rgb(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c));
}

std::string Sys(int index) {
    return Rgb(GetSysColor(index));
}

// ---------------------------------------------------------------------------
// A drop-down window that keeps what the frame routines need and calls them
// from its non-client handlers, as a bar item's drop-down does.

struct DropDownState {
    TqbBarItem* item = nullptr;
    bool allowResizing = true;
    bool flat = false;
    bool mouseOverClose = false;
    bool closePressed = false;
    TqbCorner corner = coTopLeft;
    TRect closeRect;
    TRect gripRect;
};

std::map<HWND, DropDownState*>& States() {
    static std::map<HWND, DropDownState*> states;
    return states;
}
DropDownState* g_creating = nullptr;

LRESULT DropDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = States().find(hwnd);
    DropDownState* s = it != States().end() ? it->second : g_creating;
    if (s == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
    case WM_NCCALCSIZE: {
        const LRESULT result = DefWindowProcA(hwnd, msg, wParam, lParam);
        auto* rect = wParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                 : reinterpret_cast<RECT*>(lParam);
        qbBarPopupNCCalcSize(hwnd, *rect, s->corner, s->item, s->allowResizing);
        return result;
    }
    case WM_NCPAINT:
        DefWindowProcA(hwnd, msg, wParam, lParam);
        qbBarPopupNCPaint(hwnd, s->allowResizing, s->flat, s->mouseOverClose, s->closePressed,
                          s->closeRect, s->gripRect, s->corner);
        return 0;
    case WM_NCHITTEST: {
        const LRESULT result = DefWindowProcA(hwnd, msg, wParam, lParam);
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (s->gripRect.Contains(p)) {
            return GetHitTestByCorner(s->corner);
        }
        return result;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

const char* DropDownClass() {
    static const char* name = "TestDropDownFrame";
    WNDCLASSA existing;
    if (!GetClassInfoA(nullptr, name, &existing)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DropDownProc;
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    return name;
}

// A form with a manager and a row window at (10, 10) of the form showing
// one button, whose control is active (the item's current link), and a
// drop-down window placed beside the button.
class BarsFrame : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        LayerTest::SetWorkArea(RECT{0, 0, 1000, 800});
        form_ = NewForm<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(300, 300, 400, 300);
        manager_ = new TqbBarManager(form_);
        links_ = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
        row_ = new TqbTestRowBar(manager_);
        row_->SetParent(form_);
        row_->SetBounds(10, 10, 300, 40);
        row_->SetVisible(true);
        form_->Show();
        row_->HandleNeeded();
        row_->ShowLinks(links_.get());
        button_ = new TqbBarButton(form_);
        button_->SetCaption("Open");
        links_->Add()->SetItem(button_);
        row_->RepaintBar();
        LayerTest::Pump();
        control_ = links_->GetItem(0)->GetControl();
        ASSERT_NE(control_, nullptr);
        control_->ControlActivate(true);
        ASSERT_EQ(button_->GetCurItemLink(), links_->GetItem(0));
    }

    void TearDown() override {
        for (auto& [hwnd, state] : States()) {
            DestroyWindow(hwnd);
        }
        States().clear();
        states_.clear();
        const TqbLifeToken rowAlive(row_);
        if (rowAlive.Alive()) {
            delete row_;
        }
        links_.reset();
        delete form_;
        LayerTest::Reset();
    }

    // The button's rectangle on the screen.
    TRect ButtonOnScreen() {
        const TRect r = row_->GetItemRect(control_);
        POINT a{r.Left, r.Top};
        POINT b{r.Right, r.Bottom};
        ClientToScreen(row_->GetHandle(), &a);
        ClientToScreen(row_->GetHandle(), &b);
        return TRect(a.x, a.y, b.x, b.y);
    }

    // A drop-down at that screen rectangle; its frame is worked out there.
    HWND Open(const TRect& screen, DropDownState state, DWORD style = 0) {
        states_.push_back(std::make_unique<DropDownState>(state));
        DropDownState* s = states_.back().get();
        g_creating = s;
        HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, DropDownClass(), "", WS_POPUP | style,
                                    screen.Left, screen.Top, screen.Width(), screen.Height(),
                                    nullptr, nullptr, nullptr, nullptr);
        g_creating = nullptr;
        States()[hwnd] = s;
        // The size is worked out again where the window now stands.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        LayerTest::Pump();
        return hwnd;
    }

    DropDownState& State(HWND hwnd) { return *States()[hwnd]; }

    // The client rectangle in window coordinates.
    static TRect ClientInWindow(HWND hwnd) {
        RECT window;
        GetWindowRect(hwnd, &window);
        RECT client;
        GetClientRect(hwnd, &client);
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        return Bounds(origin.x - window.Left, origin.y - window.Top, client.Width(),
                      client.Height());
    }

    static TRect ToWindow(HWND hwnd, const TRect& screen) {
        RECT window;
        GetWindowRect(hwnd, &window);
        return TRect(screen.Left - window.Left, screen.Top - window.Top, screen.Right - window.Left,
                     screen.Bottom - window.Top);
    }

    // Repaints the frame with the state's flags.
    void RepaintFrame(HWND hwnd) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        LayerTest::Pump();
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    std::unique_ptr<TqbBarItemLinks> links_;
    TqbTestRowBar* row_ = nullptr;
    TqbBarButton* button_ = nullptr;
    TqbBarItemControl* control_ = nullptr;
    std::vector<std::unique_ptr<DropDownState>> states_;
};

// The system's size-grip glyph, w x h, as it points into the bottom-right
// corner: its pixels row by row.
std::vector<COLORREF> GripGlyph(int w, int h) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT r(0, 0, w, h);
    DrawFrameControl(memory, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pixels.push_back(GetPixel(memory, x, y));
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// ---------------------------------------------------------------------------

TEST_F(BarsFrame, CornerTable) {
    const TRect item(100, 100, 150, 120);
    const struct {
        const char* name;
        TRect dropDown;
        TqbCorner corner;
    } rows[] = {
        {"below, to the right", TRect(100, 120, 250, 300), coBottomRight},
        {"below, wholly left of the item", TRect(-60, 120, 90, 300), coBottomLeft},
        {"below, ending at the item's left edge", TRect(-50, 120, 100, 300), coBottomLeft},
        {"below, ending one pixel past the left edge", TRect(-49, 120, 101, 300), coBottomRight},
        {"above, to the right", TRect(100, -80, 250, 100), coTopRight},
        {"above, wholly left", TRect(-60, -80, 90, 100), coTopLeft},
        {"bottoms level counts as above", TRect(100, 0, 250, 120), coTopRight},
        {"one pixel lower counts as below", TRect(100, 0, 250, 121), coBottomRight},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GetCornerForRects(item, row.dropDown), row.corner) << row.name;
    }
    EXPECT_EQ(GetHitTestByCorner(coTopLeft), HTTOPLEFT);
    EXPECT_EQ(GetHitTestByCorner(coTopRight), HTTOPRIGHT);
    EXPECT_EQ(GetHitTestByCorner(coBottomLeft), HTBOTTOMLEFT);
    EXPECT_EQ(GetHitTestByCorner(coBottomRight), HTBOTTOMRIGHT);
    EXPECT_EQ(HTTOPLEFT, 13);
    EXPECT_EQ(HTBOTTOMRIGHT, 17);
}

TEST_F(BarsFrame, Corners) {
    // The strip: the larger of the scroll bar's height + 2 and the caption
    // button's height, and the separator line.
    const int strip = qbDropDownNCHeight();
    EXPECT_EQ(strip, std::max(GetSystemMetrics(SM_CYHSCROLL) + 2, GetSystemMetrics(SM_CYSIZE)) + 1);
    if (LayerTest::LayerScale() == 1) {
        EXPECT_EQ(strip, 19);
    }

    const TRect button = ButtonOnScreen();
    const struct {
        const char* name;
        TRect place;
        TqbCorner corner;
    } rows[] = {
        {"below and right", Bounds(button.Left, button.Bottom, 150, 120), coBottomRight},
        {"below, wholly left", Bounds(button.Left - 160, button.Bottom, 150, 120), coBottomLeft},
        {"above and right", Bounds(button.Left, button.Top - 120, 150, 120), coTopRight},
        {"above, wholly left", Bounds(button.Left - 160, button.Top - 120, 150, 120), coTopLeft},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DropDownState state;
        state.item = button_;
        HWND hwnd = Open(row.place, state);
        const DropDownState& s = State(hwnd);
        EXPECT_EQ(s.corner, row.corner);
        const bool bottom = row.corner == coBottomLeft || row.corner == coBottomRight;
        // The border on every side, the strip away from the item.
        const TRect client = ClientInWindow(hwnd);
        EXPECT_EQ(client, TRect(1, bottom ? 1 : 1 + strip, 149, bottom ? 119 - strip : 119));

        // The grip answers the corner's hit code, so the system sizes the
        // window from there.
        const TRect grip = s.gripRect;
        const POINT inGrip{(grip.Left + grip.Right) / 2, (grip.Top + grip.Bottom) / 2};
        EXPECT_EQ(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(inGrip.x, inGrip.y)),
                  GetHitTestByCorner(row.corner));
    }
}

TEST_F(BarsFrame, WithoutResizing) {
    const TRect button = ButtonOnScreen();
    DropDownState state;
    state.item = button_;
    state.allowResizing = false;
    state.corner = coTopLeft; // what the window had: it stays
    HWND hwnd = Open(Bounds(button.Left, button.Bottom, 150, 120), state);
    const DropDownState& s = State(hwnd);
    EXPECT_EQ(ClientInWindow(hwnd), TRect(1, 1, 149, 119));
    EXPECT_EQ(s.corner, coTopLeft);
    EXPECT_TRUE(s.closeRect.IsEmpty());
    EXPECT_TRUE(s.gripRect.IsEmpty());
    const CapturedImage frame = LayerTest::CaptureFrame(hwnd);
    EXPECT_EQ(Rgb(frame.At(0, 60)), Sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(Rgb(frame.At(149, 60)), Sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(Rgb(frame.At(70, 119)), Sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(Rgb(frame.At(70, 110)), Sys(COLOR_WINDOW)) << "no strip";

    // An item whose control is not active has no place to measure from:
    // only the border, the corner left alone.
    control_->ControlInactivate(true);
    DropDownState loose;
    loose.item = button_;
    loose.corner = coTopRight;
    HWND other = Open(Bounds(button.Left, button.Bottom, 150, 120), loose);
    EXPECT_EQ(ClientInWindow(other), TRect(1, 1, 149, 119));
    EXPECT_EQ(State(other).corner, coTopRight);
}

TEST_F(BarsFrame, StripPerCorner) {
    const int strip = qbDropDownNCHeight();
    const int cell = GetSystemMetrics(SM_CXVSCROLL);
    const int closeSize = GetSystemMetrics(SM_CXSIZE);
    const std::vector<COLORREF> glyph = GripGlyph(cell - 2, cell - 2);
    const TRect button = ButtonOnScreen();
    const struct {
        const char* name;
        TRect place;
        bool flat;
    } rows[] = {
        {"below and right", Bounds(button.Left, button.Bottom, 150, 120), false},
        {"below, wholly left", Bounds(button.Left - 160, button.Bottom, 150, 120), true},
        {"above and right", Bounds(button.Left, button.Top - 120, 150, 120), true},
        {"above, wholly left", Bounds(button.Left - 160, button.Top - 120, 150, 120), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DropDownState state;
        state.item = button_;
        state.flat = row.flat;
        HWND hwnd = Open(row.place, state);
        const DropDownState& s = State(hwnd);
        const bool bottom = s.corner == coBottomLeft || s.corner == coBottomRight;
        const bool left = s.corner == coTopLeft || s.corner == coBottomLeft;
        const CapturedImage frame = LayerTest::CaptureFrame(hwnd);
        const std::string border = Sys(row.flat ? COLOR_BTNSHADOW : COLOR_WINDOWFRAME);

        // Border and separator in the border colour, the strip between.
        const TRect stripRect =
            bottom ? TRect(1, 119 - strip + 1, 149, 119) : TRect(1, 1, 149, 1 + strip - 1);
        const int separator = bottom ? stripRect.Top - 1 : stripRect.Bottom;
        EXPECT_EQ(Rgb(frame.At(0, 60)), border);
        EXPECT_EQ(Rgb(frame.At(75, 0)), border);
        EXPECT_EQ(Rgb(frame.At(75, separator)), border);
        EXPECT_EQ(Rgb(frame.At(75, (stripRect.Top + stripRect.Bottom) / 2)), Sys(COLOR_BTNFACE));
        EXPECT_EQ(Rgb(frame.At(75, bottom ? separator - 1 : separator + 1)), Sys(COLOR_WINDOW));

        // The grip: in the corner's end of the strip, two face pixels along
        // its outer edges, the glyph mirrored to point into the corner.
        const TRect grip = ToWindow(hwnd, s.gripRect);
        const int gx = left ? stripRect.Left : stripRect.Right - cell;
        const int gy = bottom ? stripRect.Bottom - cell : stripRect.Top;
        EXPECT_EQ(grip, TRect(gx - 2, stripRect.Top, gx + cell + 2, stripRect.Bottom));
        EXPECT_EQ(Rgb(frame.At(left ? gx : gx + cell - 1, gy + cell / 2)), Sys(COLOR_BTNFACE));
        EXPECT_EQ(Rgb(frame.At(gx + cell / 2, bottom ? gy + cell - 1 : gy)), Sys(COLOR_BTNFACE));
        const int ox = left ? gx + 2 : gx;
        const int oy = bottom ? gy : gy + 2;
        const int n = cell - 2;
        int mismatches = 0;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const int sx = left ? n - 1 - x : x;
                const int sy = bottom ? y : n - 1 - y;
                if (frame.At(ox + x, oy + y) != glyph[static_cast<size_t>(sy * n + sx)]) {
                    ++mismatches;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "the grip's pixels mirror the system glyph";

        // The close button at the other end, its cell centred on the strip
        // and one pixel lower in a bottom strip.
        const TRect close = ToWindow(hwnd, s.closeRect);
        const int cx = left ? stripRect.Right - closeSize : stripRect.Left;
        const int cy = (stripRect.Top + stripRect.Bottom - (closeSize + 1)) / 2 + (bottom ? 1 : 0);
        EXPECT_EQ(close, TRect(cx + 1, cy + 2, cx + closeSize - 1, cy + closeSize + 1 - 2));
        DestroyWindow(hwnd);
        States().erase(hwnd);
    }
}

TEST_F(BarsFrame, CloseButton) {
    const TRect button = ButtonOnScreen();
    DropDownState state;
    state.item = button_;
    HWND hwnd = Open(Bounds(button.Left, button.Bottom, 150, 120), state);
    DropDownState& s = State(hwnd);
    ASSERT_EQ(s.corner, coBottomRight);
    const TRect edge = ToWindow(hwnd, s.closeRect);

    // Cold: the edge is framed in the face colour; the glyph is the
    // system's flat caption close glyph moved one pixel down (the caption
    // button here is not 22 pixels wide), clipped to the edge inset by 2.
    ASSERT_NE(GetSystemMetrics(SM_CXSIZE), 22);
    CapturedImage frame = LayerTest::CaptureFrame(hwnd);
    EXPECT_EQ(Rgb(frame.At(edge.Left, edge.Top)), Sys(COLOR_BTNFACE));
    EXPECT_EQ(Rgb(frame.At(edge.Left + 1, edge.Top + 1)), Sys(COLOR_BTNFACE));
    {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, edge.Width(), edge.Height() + 1);
        HGDIOBJ old = SelectObject(memory, bitmap);
        RECT r(0, 1, edge.Width(), edge.Height() + 1);
        DrawFrameControl(memory, &r, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_FLAT);
        int mismatches = 0;
        int differsUnshifted = 0;
        for (int y = 2; y < edge.Height() - 2; ++y) {
            for (int x = 2; x < edge.Width() - 2; ++x) {
                const COLORREF shown = frame.At(edge.Left + x, edge.Top + y);
                mismatches += shown != GetPixel(memory, x, y) ? 1 : 0;
                differsUnshifted += shown != GetPixel(memory, x, y + 1) ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(differsUnshifted, 0) << "the glyph must show its shift";
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }

    // Hot: a raised edge; pressed and over it: a sunken one; pressed but
    // the mouse gone: hot, not pushed.
    const struct {
        const char* name;
        bool over;
        bool pressed;
        bool flat;
        int topLeft;
    } rows[] = {
        {"hot", true, false, false, COLOR_BTNHIGHLIGHT},
        {"pressed", true, true, false, COLOR_BTNSHADOW},
        {"pressed, mouse away", false, true, false, COLOR_BTNHIGHLIGHT},
        {"flat and pressed", true, true, true, COLOR_BTNFACE},
    };
    for (const auto& row : rows) {
        s.mouseOverClose = row.over;
        s.closePressed = row.pressed;
        s.flat = row.flat;
        RepaintFrame(hwnd);
        frame = LayerTest::CaptureFrame(hwnd);
        EXPECT_EQ(Rgb(frame.At(edge.Left, edge.Top)), Sys(row.topLeft)) << row.name;
    }
}

TEST_F(BarsFrame, SquareBetweenScrollBars) {
    const int strip = qbDropDownNCHeight();
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const TRect button = ButtonOnScreen();
    // The bars' own windows lie over the bands in what the window shows:
    // the frame's pixels are read from the window's surface under them.
    auto faceCount = [](HWND hwnd, const TRect& r) {
        HDC dc = GetWindowDC(hwnd);
        int face = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                face += Rgb(GetPixel(dc, x, y)) == Sys(COLOR_BTNFACE) ? 1 : 0;
            }
        }
        ReleaseDC(hwnd, dc);
        return face;
    };
    DropDownState state;
    state.item = button_;

    // Below: the square ends just above the separator, right-aligned with
    // the strip.
    HWND below = Open(Bounds(button.Left, button.Bottom, 150, 120), state, WS_HSCROLL | WS_VSCROLL);
    ASSERT_EQ(State(below).corner, coBottomRight);
    const int separator = 119 - strip;
    const TRect square(149 - bar, separator - bar, 149, separator);
    EXPECT_EQ(faceCount(below, square), bar * bar);
    // One bar alone leaves the place to the default handling.
    HWND one = Open(Bounds(button.Left, button.Bottom, 150, 120), state, WS_VSCROLL);
    EXPECT_LT(faceCount(one, square), bar * bar);

    // Above: the strip is on top and the square is left to the default
    // handling.
    HWND above =
        Open(Bounds(button.Left, button.Top - 120, 150, 120), state, WS_HSCROLL | WS_VSCROLL);
    ASSERT_EQ(State(above).corner, coTopRight);
    EXPECT_LT(faceCount(above, square), bar * bar);
    EXPECT_EQ(faceCount(above, TRect(40, 1, 100, strip - 1)), 60 * (strip - 2))
        << "the strip on top";
}

} // namespace
