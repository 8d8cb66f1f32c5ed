// Status bars: the window class's messages (parts, texts with borders and
// tab alignment, simple mode, background, part rectangles, owner-drawn
// parts) and the class library's panels and hint hand-over.

#include "ComCtrlsTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using Com = LayerFixture;

// The columns within [left, right) that hold a pixel of `ink` between the
// rows top and bottom: first and last, or -1 when none.
struct Columns {
    int first = -1;
    int last = -1;
};

Columns InkColumns(const CapturedImage& image, int left, int right, int top, int bottom,
                   COLORREF ink) {
    Columns c;
    for (int x = left; x < right; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (image.At(x, y) == ink) {
                if (c.first < 0) {
                    c.first = x;
                }
                c.last = x;
                break;
            }
        }
    }
    return c;
}

HWND MakeBar(HWND parent, DWORD style = 0) {
    return CreateWindowExA(0, "msctls_statusbar32", "", WS_CHILD | WS_VISIBLE | style, 0, 80, 400,
                           22, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr,
                           nullptr);
}

std::string PartText(HWND bar, int part, WORD* flags = nullptr) {
    char buffer[256] = {};
    const LRESULT r =
        SendMessageA(bar, SB_GETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer));
    if (flags != nullptr) {
        *flags = HIWORD(static_cast<uintptr_t>(r));
    }
    EXPECT_EQ(static_cast<size_t>(LOWORD(static_cast<uintptr_t>(r))), std::string(buffer).size());
    return buffer;
}

} // namespace

TEST_F(Com, StatusBarTabsAlignTextInItsPart) {
    HWND top = Top(0, 0, 400, 110, WS_POPUP | WS_VISIBLE);
    HWND bar = MakeBar(top);
    const int edges[3] = {150, 300, -1};
    ASSERT_TRUE(SendMessageA(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
    SendMessageA(bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("LLL"));
    SendMessageA(bar, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("\tCCC"));
    SendMessageA(bar, SB_SETTEXTA, 2, reinterpret_cast<LPARAM>("\t\tRRR"));
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(bar);
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    RECT parts[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(SendMessageA(bar, SB_GETRECT, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(&parts[i])));
    }
    EXPECT_EQ(parts[0], RECT(0, 2, 150, 22));
    EXPECT_EQ(parts[1], RECT(152, 2, 300, 22));
    EXPECT_EQ(parts[2], RECT(302, 2, 400, 22));
    auto inside = [&](int i) {
        const RECT& r = parts[i];
        return InkColumns(image, r.Left + 1, r.Right - 1, r.Top + 1, r.Bottom - 1, ink);
    };
    const auto left = inside(0);
    ASSERT_GE(left.first, 0);
    EXPECT_LE(left.first - parts[0].Left, 6);
    const auto centre = inside(1);
    ASSERT_GE(centre.first, 0);
    const int middle = (parts[1].Left + parts[1].Right) / 2;
    EXPECT_LE(std::abs((centre.first + centre.last) / 2 - middle), 3);
    const auto right = inside(2);
    ASSERT_GE(right.first, 0);
    EXPECT_LE(parts[2].Right - right.last, 7);
    EXPECT_GT(right.first - parts[2].Left, 40);
    // The pieces of one text go left, centre and right of one part; without
    // tab parsing the tab is no separator.
    SendMessageA(bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("a\tb\tc"));
    EXPECT_EQ(PartText(bar, 0), "a\tb\tc");
    SendMessageA(bar, SB_SETTEXTA, 1 | SBT_NOTABPARSING, reinterpret_cast<LPARAM>("\tCCC"));
    LayerTest::Pump();
    const CapturedImage after = LayerTest::Capture(bar);
    const auto unparsed = InkColumns(after, parts[1].Left + 1, parts[1].Right - 1, 3, 21, ink);
    ASSERT_GE(unparsed.first, 0);
    EXPECT_LT(unparsed.first - parts[1].Left, 40);
    const auto three = InkColumns(after, parts[0].Left + 1, parts[0].Right - 1, 3, 21, ink);
    EXPECT_LE(three.first - parts[0].Left, 6);
    EXPECT_GE(three.last, 140);
}

TEST_F(Com, StatusBarMessages) {
    HWND top = Top(0, 0, 400, 110, WS_POPUP | WS_VISIBLE);
    HWND bar = MakeBar(top);
    // A new bar has one part reaching the right edge.
    int read[200] = {};
    EXPECT_EQ(SendMessageA(bar, SB_GETPARTS, 200, reinterpret_cast<LPARAM>(read)), 1);
    EXPECT_EQ(read[0], -1);
    // Up to 128 parts; more are refused and change nothing.
    std::vector<int> many(129);
    for (int i = 0; i < 129; ++i) {
        many[static_cast<size_t>(i)] = 4 * (i + 1);
    }
    EXPECT_FALSE(SendMessageA(bar, SB_SETPARTS, 129, reinterpret_cast<LPARAM>(many.data())));
    EXPECT_FALSE(SendMessageA(bar, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(many.data())));
    EXPECT_EQ(SendMessageA(bar, SB_GETPARTS, 0, 0), 1);
    EXPECT_TRUE(SendMessageA(bar, SB_SETPARTS, 128, reinterpret_cast<LPARAM>(many.data())));
    EXPECT_EQ(SendMessageA(bar, SB_GETPARTS, 200, reinterpret_cast<LPARAM>(read)), 128);
    EXPECT_EQ(read[127], 512);
    EXPECT_TRUE(SendMessageA(bar, SB_SETTEXTA, 127, reinterpret_cast<LPARAM>("last")));
    EXPECT_FALSE(SendMessageA(bar, SB_SETTEXTA, 128, reinterpret_cast<LPARAM>("none")));
    // A part past the right edge is cut there.
    RECT r{};
    EXPECT_TRUE(SendMessageA(bar, SB_GETRECT, 127, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(r.Right, 400);
    EXPECT_EQ(r.Left, 400);
    EXPECT_FALSE(SendMessageA(bar, SB_GETRECT, 128, reinterpret_cast<LPARAM>(&r)));

    const int two[2] = {100, -1};
    SendMessageA(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(two));
    // Texts keep their border flags.
    WORD flags = 0;
    SendMessageA(bar, SB_SETTEXTA, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>("up"));
    EXPECT_EQ(PartText(bar, 1, &flags), "up");
    EXPECT_EQ(flags, SBT_POPOUT);
    int borders[3] = {};
    EXPECT_TRUE(SendMessageA(bar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders)));
    EXPECT_EQ(borders[1], 2);

    // Borders: sunk by default, none with SBT_NOBORDERS, raised with
    // SBT_POPOUT (light at the top left).
    SendMessageA(bar, SB_SETTEXTA, 0 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(""));
    LayerTest::Pump();
    CapturedImage image = LayerTest::Capture(bar);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(image.At(0, 10), face);
    EXPECT_EQ(image.At(102, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    SendMessageA(bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));
    LayerTest::Pump();
    image = LayerTest::Capture(bar);
    EXPECT_EQ(image.At(0, 10), GetSysColor(COLOR_BTNSHADOW));

    // Simple mode shows the simple text alone, across the bar.
    SendMessageA(bar, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>("\t\tsimple"));
    SendMessageA(bar, SB_SIMPLE, TRUE, 0);
    EXPECT_TRUE(SendMessageA(bar, SB_ISSIMPLE, 0, 0));
    EXPECT_TRUE(SendMessageA(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(r, RECT(0, 2, 400, 22));
    LayerTest::Pump();
    image = LayerTest::Capture(bar);
    const auto ink = InkColumns(image, 1, 399, 3, 21, GetSysColor(COLOR_BTNTEXT));
    EXPECT_GT(ink.first, 300);
    SendMessageA(bar, SB_SIMPLE, FALSE, 0);
    EXPECT_EQ(PartText(bar, 1), "up");

    // The background colour, and the previous one answered.
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(bar, SB_SETBKCOLOR, 0, RGB(0, 0, 255))),
              CLR_DEFAULT);
    LayerTest::Pump();
    image = LayerTest::Capture(bar);
    EXPECT_EQ(image.At(50, 10), RGB(0, 0, 255));
    EXPECT_EQ(static_cast<COLORREF>(
                  SendMessageA(bar, SB_SETBKCOLOR, 0, static_cast<LPARAM>(CLR_DEFAULT))),
              RGB(0, 0, 255));
}

TEST_F(Com, StatusBarSizeGripOnlyWithTheStyle) {
    HWND top = Top(0, 0, 400, 110, WS_POPUP | WS_VISIBLE);
    HWND plain = MakeBar(top);
    HWND grip = CreateWindowExA(0, "msctls_statusbar32", "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP,
                                0, 30, 400, 22, top, nullptr, nullptr, nullptr);
    for (HWND bar : {plain, grip}) {
        SendMessageA(bar, SB_SETTEXTA, SBT_NOBORDERS, reinterpret_cast<LPARAM>(""));
    }
    LayerTest::Pump();
    const CapturedImage a = LayerTest::Capture(plain);
    const CapturedImage b = LayerTest::Capture(grip);
    int differ = 0;
    for (int y = 8; y < 22; ++y) {
        for (int x = 386; x < 400; ++x) {
            differ += a.At(x, y) != b.At(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(differ, 4);
}

TEST_F(Com, StatusBarOwnerDrawnPartAsksTheParent) {
    HWND top = Top(0, 0, 400, 110, WS_POPUP | WS_VISIBLE);
    std::vector<DRAWITEMSTRUCT> draws;
    Handlers()[top] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DRAWITEM) {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            draws.push_back(*item);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            RECT rc = item->rcItem;
            FillRect(item->hDC, &rc, red);
            DeleteObject(red);
            return TRUE;
        }
        return DefWindowProcA(h, m, w, l);
    };
    HWND bar = MakeBar(top);
    const int edges[2] = {100, -1};
    SendMessageA(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    SendMessageA(bar, SB_SETTEXTA, 1 | SBT_OWNERDRAW, 0x1234);
    LayerTest::Pump();
    ASSERT_FALSE(draws.empty());
    const DRAWITEMSTRUCT& d = draws.back();
    EXPECT_EQ(d.itemID, 1u);
    EXPECT_EQ(d.CtlID, 7u);
    EXPECT_EQ(d.hwndItem, bar);
    EXPECT_EQ(d.itemData, 0x1234u);
    EXPECT_EQ(d.itemAction, 1u); // draw the entire part
    RECT part{};
    SendMessageA(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
    EXPECT_GE(d.rcItem.Left, part.Left);
    EXPECT_LE(d.rcItem.Right, part.Right);
    const CapturedImage image = LayerTest::Capture(bar);
    EXPECT_EQ(image.At((part.Left + part.Right) / 2, 12), RGB(255, 0, 0));
    EXPECT_NE(image.At(50, 12), RGB(255, 0, 0));
    EXPECT_EQ(SendMessageA(bar, SB_GETTEXTA, 1, 0), 0x1234);
}

TEST_F(Com, StatusBarPanels) {
    auto form = MakeForm(400, 120);
    auto* sb = new TStatusBar(form.get());
    sb->SetParent(form.get());
    EXPECT_EQ(sb->GetAlign(), alBottom);
    TStatusPanel* a = sb->GetPanels()->Add();
    EXPECT_EQ(a->GetWidth(), 50);
    EXPECT_EQ(a->GetBevel(), pbLowered);
    EXPECT_EQ(a->GetStyle(), psText);
    a->SetWidth(120);
    a->SetText("one");
    TStatusPanel* b = sb->GetPanels()->Add();
    b->SetWidth(100);
    b->SetAlignment(taRightJustify);
    b->SetText("two");
    TStatusPanel* c = sb->GetPanels()->Add();
    c->SetAlignment(taCenter);
    c->SetBevel(pbRaised);
    c->SetText("three");
    form->Show();
    LayerTest::Pump();
    const HWND h = sb->GetHandle();
    EXPECT_EQ(sb->GetTop(), 120 - 19);
    int edges[4] = {};
    EXPECT_EQ(SendMessageA(h, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 3);
    EXPECT_EQ(edges[0], 120);
    EXPECT_EQ(edges[1], 220);
    EXPECT_EQ(edges[2], -1);
    EXPECT_EQ(PartText(h, 0), "one");
    EXPECT_EQ(PartText(h, 1), "\t\ttwo");
    WORD flags = 0;
    EXPECT_EQ(PartText(h, 2, &flags), "\tthree");
    EXPECT_EQ(flags, SBT_POPOUT);
    EXPECT_THROW(sb->GetPanels()->GetItem(3), Exception);

    // Simple mode and its text.
    sb->SetSimplePanel(true);
    sb->SetSimpleText("ready");
    EXPECT_TRUE(SendMessageA(h, SB_ISSIMPLE, 0, 0));
    EXPECT_EQ(PartText(h, SB_SIMPLEID), "ready");

    // Owner-drawn panels go to OnDrawPanel with their panel and rectangle.
    sb->SetSimplePanel(false);
    std::vector<TStatusPanel*> drawn;
    sb->OnDrawPanel = [&](TStatusBar* bar, TStatusPanel* panel, const TRect& rect) {
        drawn.push_back(panel);
        bar->GetCanvas()->GetBrush()->SetColor(clLime);
        bar->GetCanvas()->FillRect(rect);
    };
    b->SetStyle(psOwnerDraw);
    LayerTest::Pump();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), b);
    const CapturedImage image = LayerTest::Capture(h);
    EXPECT_EQ(image.At(170, 10), RGB(0, 255, 0));

    // 130 panels: only the first 128 become parts.
    sb->GetPanels()->BeginUpdate();
    for (int i = 0; i < 127; ++i) {
        sb->GetPanels()->Add()->SetWidth(2);
    }
    sb->GetPanels()->EndUpdate();
    EXPECT_EQ(sb->GetPanels()->GetCount(), 130);
    EXPECT_EQ(SendMessageA(h, SB_GETPARTS, 0, 0), 128);
}

// The parts' edges are the running sums of the panels' widths, kept within
// what an edge can hold.
TEST_F(Com, StatusBarPanelEdgesStayInRange) {
    struct Case {
        const char* name;
        int widths[3];
        int edges[3];
    };
    const Case cases[] = {
        {"sums past the largest edge stop there", {INT32_MAX, 10, 5}, {INT32_MAX, INT32_MAX, -1}},
        {"negative widths stop at the left edge", {-30, 50, 5}, {0, 20, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = MakeForm(400, 120);
        auto* sb = new TStatusBar(form.get());
        sb->SetParent(form.get());
        for (int width : c.widths) {
            sb->GetPanels()->Add()->SetWidth(width);
        }
        form->Show();
        LayerTest::Pump();
        int edges[3] = {};
        ASSERT_EQ(SendMessageA(sb->GetHandle(), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)),
                  3);
        EXPECT_EQ(edges[0], c.edges[0]);
        EXPECT_EQ(edges[1], c.edges[1]);
        EXPECT_EQ(edges[2], c.edges[2]);
    }
}

TEST_F(Com, StatusBarAutoHint) {
    auto form = MakeForm(400, 120);
    auto* sb = new TStatusBar(form.get());
    sb->SetParent(form.get());
    form->Show();
    LayerTest::Pump();
    // Off, the bar takes no hint.
    EXPECT_FALSE(OfferHintToStatusBars("Open|Opens a file"));
    EXPECT_EQ(std::string(sb->GetSimpleText().c_str()), "");
    sb->SetAutoHint(true);
    sb->SetSimplePanel(true);
    EXPECT_TRUE(OfferHintToStatusBars("File|File related commands"));
    EXPECT_EQ(std::string(sb->GetSimpleText().c_str()), "File related commands");
    EXPECT_EQ(PartText(sb->GetHandle(), SB_SIMPLEID), "File related commands");
    // With panels and not simple: the first panel.
    sb->SetSimplePanel(false);
    sb->GetPanels()->Add();
    sb->GetPanels()->Add();
    EXPECT_TRUE(sb->ShowHint("/tmp/a.raw")); // no "|": all of it
    EXPECT_EQ(std::string(sb->GetPanels()->GetItem(0)->GetText().c_str()), "/tmp/a.raw");
    EXPECT_EQ(PartText(sb->GetHandle(), 0), "/tmp/a.raw");
    // A hidden bar is passed over.
    sb->Hide();
    EXPECT_FALSE(OfferHintToStatusBars("x|y"));
}

// The grip is the bottom-right corner of a sizable form: dragging it runs
// the form's size loop; a maximised form or one without a sizing frame
// leaves it a plain part of the bar.
TEST_F(Com, StatusBarGripSizesItsForm) {
    auto form = MakeForm(300, 200);
    form->SetBorderStyle(bsSizeable);
    auto* bar = AddTo<TStatusBar>(form.get(), 0, 0, 100, 19);
    form->Show();
    LayerTest::Pump();
    const HWND h = bar->GetHandle();
    ASSERT_NE(GetWindowLongA(h, GWL_STYLE) & static_cast<LONG>(SBARS_SIZEGRIP), 0);
    RECT onScreen{};
    GetWindowRect(h, &onScreen);
    const POINT grip{onScreen.Right - 3, onScreen.Bottom - 3};
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)), HTBOTTOMRIGHT);
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(onScreen.Left + 20, grip.y)), HTCLIENT);
    const TRect before = form->GetBoundsRect();
    // The moves leave the form: they reach it once the size loop holds the
    // capture.
    HWND capturedBy = nullptr;
    LayerTest::OnModalIdle([&] {
        capturedBy = GetCapture();
        RawMouseInput(RawMouseKind::Move, POINT{grip.x + 20, grip.y + 10});
        RawMouseInput(RawMouseKind::Move, POINT{grip.x + 40, grip.y + 30});
        RawMouseInput(RawMouseKind::Release, POINT{grip.x + 40, grip.y + 30}, 1);
    });
    RawMouseInput(RawMouseKind::Move, grip);
    RawMouseInput(RawMouseKind::Press, grip, 1);
    LayerTest::Pump();
    EXPECT_EQ(capturedBy, form->GetHandle());
    const TRect after = form->GetBoundsRect();
    EXPECT_EQ(after.Left, before.Left);
    EXPECT_EQ(after.Top, before.Top);
    EXPECT_EQ(after.Width(), before.Width() + 40);
    EXPECT_EQ(after.Height(), before.Height() + 30);
    EXPECT_EQ(GetCapture(), nullptr);
    // The bar went with the form's bottom edge; its grip is at the new corner.
    GetWindowRect(h, &onScreen);
    const POINT moved{onScreen.Right - 3, onScreen.Bottom - 3};
    EXPECT_EQ(moved.x, grip.x + 40);
    EXPECT_EQ(moved.y, grip.y + 30);
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(moved.x, moved.y)), HTBOTTOMRIGHT);

    form->SetWindowState(wsMaximized);
    LayerTest::Pump();
    GetWindowRect(h, &onScreen);
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(onScreen.Right - 3, onScreen.Bottom - 3)),
              HTCLIENT);

    // Without a sizing frame the style alone makes no corner.
    HWND top = Top(0, 0, 400, 110, WS_POPUP | WS_VISIBLE);
    HWND fixed = MakeBar(top, SBARS_SIZEGRIP);
    GetWindowRect(fixed, &onScreen);
    EXPECT_EQ(
        SendMessageA(fixed, WM_NCHITTEST, 0, MAKELPARAM(onScreen.Right - 3, onScreen.Bottom - 3)),
        HTCLIENT);
}

namespace {

class GripFrame : public TForm {
public:
    explicit GripFrame(TComponent* owner) : TForm(owner) {
        SetFormStyle(fsMDIForm);
        SetBounds(40, 30, 640, 480);
    }
};

class GripChild : public TForm {
public:
    explicit GripChild(TComponent* owner) : TForm(owner) {
        SetFormStyle(fsMDIChild);
        SetBounds(10, 10, 300, 200);
        bar = AddTo<TStatusBar>(this, 0, 0, 100, 19);
    }
    TStatusBar* bar = nullptr;
};

} // namespace

// In a document window the grip sizes that window, inside its frame.
TEST_F(Com, StatusBarGripSizesItsMdiChild) {
    GripFrame* frame = nullptr;
    Application->CreateForm(frame);
    frame->Show();
    LayerTest::Pump();
    GripChild* child = NewForm<GripChild>(Application);
    LayerTest::Pump();
    const HWND h = child->bar->GetHandle();
    RECT onScreen{};
    GetWindowRect(h, &onScreen);
    const POINT grip{onScreen.Right - 3, onScreen.Bottom - 3};
    ASSERT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)), HTBOTTOMRIGHT);
    const TRect frameBefore = frame->GetBoundsRect();
    const TRect before = child->GetBoundsRect();
    LayerTest::OnModalIdle([&] {
        RawMouseInput(RawMouseKind::Move, POINT{grip.x + 25, grip.y + 15});
        RawMouseInput(RawMouseKind::Release, POINT{grip.x + 25, grip.y + 15}, 1);
    });
    RawMouseInput(RawMouseKind::Move, grip);
    RawMouseInput(RawMouseKind::Press, grip, 1);
    LayerTest::Pump();
    const TRect after = child->GetBoundsRect();
    EXPECT_EQ(after.Left, before.Left);
    EXPECT_EQ(after.Top, before.Top);
    EXPECT_EQ(after.Width(), before.Width() + 25);
    EXPECT_EQ(after.Height(), before.Height() + 15);
    EXPECT_EQ(frame->GetBoundsRect(), frameBefore);
}
