// The header class "SysHeader32": tracking, clicks and drags with their ANSI
// notifications, the items' formats and owner drawing on pixels, layout,
// held painting, and the filter bar's typing announced after the pause on
// the virtual clock.

#include "ComCtrlsTestSupport.h"
#include "platform/gui/CommCtrl.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace wintest;

namespace {

class HeaderLayer : public LayerFixture {};

constexpr int kHeaderId = 12;

// A top-level window at the screen's origin holding a header over its top;
// the parent writes down the header's notifications and answers them from
// `answers`.
struct Scene {
    HWND top = nullptr;
    HWND header = nullptr;
    std::vector<std::string> events;
    std::map<UINT, LRESULT> answers;
    std::vector<DRAWITEMSTRUCT> drawn;
    LRESULT notifyFormatQueries = 0;
};

std::string Describe(const NMHDR* hdr) {
    // Records other than NMHEADERA first.
    if (hdr->code == NM_RCLICK) {
        return "rclick";
    }
    if (hdr->code == HDN_FILTERBTNCLICK) {
        const auto* b = reinterpret_cast<const NMHDFILTERBTNCLICK*>(hdr);
        return "filterbutton " + std::to_string(b->iItem) + " " + std::to_string(b->rc.Left) + "," +
               std::to_string(b->rc.Top) + "," + std::to_string(b->rc.Right) + "," +
               std::to_string(b->rc.Bottom);
    }
    const auto* nm = reinterpret_cast<const NMHEADERA*>(hdr);
    const std::string item = " " + std::to_string(nm->iItem);
    auto width = [&] {
        return nm->pitem != nullptr && (nm->pitem->mask & HDI_WIDTH) != 0
                   ? " w" + std::to_string(nm->pitem->cxy)
                   : std::string(" w?");
    };
    switch (hdr->code) {
    case HDN_BEGINTRACKA:
        return "begintrack" + item + width();
    case HDN_TRACKA:
        return "track" + item + width();
    case HDN_ENDTRACKA:
        return "endtrack" + item + width();
    case HDN_ITEMCHANGINGA:
        return "changing" + item + width();
    case HDN_ITEMCHANGEDA:
        return "changed" + item + width();
    case HDN_ITEMCLICKA:
        return "click" + item + " b" + std::to_string(nm->iButton);
    case HDN_DIVIDERDBLCLICKA:
        return "dividerdblclick" + item;
    case HDN_BEGINDRAG:
        return "begindrag" + item;
    case HDN_ENDDRAG:
        return "enddrag" + item + " o" + std::to_string(nm->pitem->iOrder);
    case HDN_FILTERCHANGE:
        return "filterchange" + item;
    default:
        return "code " + std::to_string(static_cast<int>(hdr->code));
    }
}

void MakeScene(Scene& scene, DWORD style, int width = 300, int height = 60) {
    Handlers()[nullptr] = [&scene](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_NOTIFYFORMAT) {
            ++scene.notifyFormatQueries;
            return NFR_ANSI;
        }
        if (m == WM_NOTIFY) {
            const auto* hdr = reinterpret_cast<const NMHDR*>(l);
            EXPECT_EQ(hdr->idFrom, static_cast<UINT_PTR>(kHeaderId));
            EXPECT_EQ(w, static_cast<WPARAM>(kHeaderId));
            scene.events.push_back(Describe(hdr));
            const auto answer = scene.answers.find(hdr->code);
            return answer != scene.answers.end() ? answer->second : 0;
        }
        if (m == WM_DRAWITEM) {
            const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            scene.drawn.push_back(*draw);
            HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
            RECT inner(draw->rcItem.Left + 3, draw->rcItem.Top + 3, draw->rcItem.Right - 3,
                       draw->rcItem.Bottom - 3);
            FillRect(draw->hDC, &inner, green);
            DeleteObject(green);
            return TRUE;
        }
        return DefWindowProcA(h, m, w, l);
    };
    scene.top = Top(0, 0, width, height, WS_POPUP | WS_VISIBLE);
    scene.header = CreateWindowExA(
        0, "SysHeader32", "", WS_CHILD | WS_VISIBLE | style, 0, 0, width, 24, scene.top,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(kHeaderId)), nullptr, nullptr);
    ASSERT_NE(scene.header, nullptr);
    LayerTest::Pump();
}

void AddItem(HWND header, const char* text, int width, int fmt = HDF_LEFT | HDF_STRING,
             LPARAM data = 0) {
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
    item.pszText = const_cast<char*>(text);
    item.cxy = width;
    item.fmt = fmt;
    item.lParam = data;
    const LRESULT count = SendMessageA(header, HDM_GETITEMCOUNT, 0, 0);
    ASSERT_EQ(SendMessageA(header, HDM_INSERTITEMA, static_cast<WPARAM>(count),
                           reinterpret_cast<LPARAM>(&item)),
              count);
}

std::vector<int> Widths(HWND header) {
    std::vector<int> widths;
    const int count = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        HDITEMA item{};
        item.mask = HDI_WIDTH;
        EXPECT_TRUE(SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(&item)));
        widths.push_back(item.cxy);
    }
    return widths;
}

std::vector<int> Order(HWND header) {
    const int count = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    std::vector<int> order(static_cast<size_t>(count));
    EXPECT_TRUE(SendMessageA(header, HDM_GETORDERARRAY, static_cast<WPARAM>(count),
                             reinterpret_cast<LPARAM>(order.data())));
    return order;
}

RECT ItemRect(HWND header, int index) {
    RECT r{};
    EXPECT_TRUE(SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&r)));
    return r;
}

// One step of a gesture through the toolkit's input, in the header's (and
// the top window's) client coordinates.
struct Step {
    RawMouseKind kind;
    POINT at;
    int button = 1;
};

void Play(const Scene& scene, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        LayerTest::QtMouse(scene.top, step.kind, step.at,
                           step.kind == RawMouseKind::Move ? 0 : step.button);
        LayerTest::Pump();
    }
}

Step Press(int x, int y = 5, int button = 1) {
    return Step{RawMouseKind::Press, POINT{x, y}, button};
}
Step Move(int x, int y = 5) {
    return Step{RawMouseKind::Move, POINT{x, y}};
}
Step Release(int x, int y = 5, int button = 1) {
    return Step{RawMouseKind::Release, POINT{x, y}, button};
}

// Pixels of exactly `colour` within the rectangle.
int CountColour(const CapturedImage& image, RECT r, COLORREF colour) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            n += image.At(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// The first and last columns in [left, right) holding `colour` between the
// rows top and bottom; -1 when none.
std::pair<int, int> ColourColumns(const CapturedImage& image, int left, int right, int top,
                                  int bottom, COLORREF colour) {
    int first = -1;
    int last = -1;
    for (int x = left; x < right; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (image.At(x, y) == colour) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

HBITMAP SolidBitmap(int width, int height, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r(0, 0, width, height);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

int FontLineHeight(HWND hwnd, HFONT font) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return static_cast<int>(tm.tmHeight);
}

int LayoutHeight(HWND header) {
    RECT room(0, 0, 300, 200);
    WINDOWPOS pos{};
    HDLAYOUT layout{&room, &pos};
    EXPECT_TRUE(SendMessageA(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
    EXPECT_EQ(pos.hwnd, header);
    EXPECT_EQ(pos.x, 0);
    EXPECT_EQ(pos.y, 0);
    EXPECT_EQ(pos.cx, 300);
    EXPECT_EQ(room.Top, pos.cy); // the rest lies below the header
    return pos.cy;
}

} // namespace

// Gestures on three items (A 100, B 80, C 60) each as a named row: the
// notifications in order, then widths and display order.
TEST_F(HeaderLayer, TrackingAndClicks) {
    struct Case {
        const char* name;
        DWORD style;
        std::map<UINT, LRESULT> answers;
        std::vector<Step> steps;
        std::vector<std::string> events;
        std::vector<int> widths;
        std::vector<int> order;
    };
    const DWORD full = HDS_BUTTONS | HDS_FULLDRAG | HDS_DRAGDROP;
    const std::vector<Case> cases = {
        {"refused track",
         full,
         {{HDN_BEGINTRACKA, 1}},
         {Press(100), Move(130), Move(140), Release(140)},
         {"begintrack 0 w100"},
         {100, 80, 60},
         {0, 1, 2}},
        {"live tracking with full drag",
         full,
         {},
         {Press(101), Move(121), Move(151), Release(151)},
         {"begintrack 0 w100", "track 0 w120", "changing 0 w120", "changed 0 w120", "track 0 w150",
          "changing 0 w150", "changed 0 w150", "endtrack 0 w150"},
         {150, 80, 60},
         {0, 1, 2}},
        {"tracking without full drag applies at the release",
         HDS_BUTTONS,
         {},
         {Press(180), Move(200), Release(200)},
         {"begintrack 1 w80", "track 1 w100", "endtrack 1 w100", "changing 1 w100",
          "changed 1 w100"},
         {100, 100, 60},
         {0, 1, 2}},
        {"a refused change keeps the width",
         HDS_BUTTONS,
         {{HDN_ITEMCHANGINGA, 1}},
         {Press(180), Move(200), Release(200)},
         {"begintrack 1 w80", "track 1 w100", "endtrack 1 w100", "changing 1 w100"},
         {100, 80, 60},
         {0, 1, 2}},
        {"tracking never goes below zero",
         full,
         {},
         {Press(240), Move(100), Release(100)},
         {"begintrack 2 w60", "track 2 w0", "changing 2 w0", "changed 2 w0", "endtrack 2 w0"},
         {100, 80, 0},
         {0, 1, 2}},
        {"item click",
         full,
         {},
         {Press(50), Release(52)},
         {"click 0 b0"},
         {100, 80, 60},
         {0, 1, 2}},
        {"release off the item clicks nothing",
         HDS_BUTTONS,
         {},
         {Press(130), Move(230), Release(230)},
         {},
         {100, 80, 60},
         {0, 1, 2}},
        {"without buttons no click", 0, {}, {Press(50), Release(50)}, {}, {100, 80, 60}, {0, 1, 2}},
        {"divider double click",
         full,
         {},
         {Press(180), Release(180), Press(180), Release(180)},
         {"begintrack 1 w80", "endtrack 1 w80", "dividerdblclick 1"},
         {100, 80, 60},
         {0, 1, 2}},
        {"drag to a new order",
         full,
         {},
         {Press(30), Move(40), Move(200), Release(200)},
         {"begindrag 0", "enddrag 0 o2"},
         {100, 80, 60},
         {1, 2, 0}},
        {"drag refused at the end keeps the order",
         full,
         {{HDN_ENDDRAG, 1}},
         {Press(230), Move(220), Move(20), Release(20)},
         {"begindrag 2", "enddrag 2 o0"},
         {100, 80, 60},
         {0, 1, 2}},
        {"refused drag stays a click",
         full,
         {{HDN_BEGINDRAG, 1}},
         {Press(30), Move(60), Release(60)},
         {"begindrag 0", "click 0 b0"},
         {100, 80, 60},
         {0, 1, 2}},
        {"without drag and drop a move clicks",
         HDS_BUTTONS,
         {},
         {Press(30), Move(60), Release(60)},
         {"click 0 b0"},
         {100, 80, 60},
         {0, 1, 2}},
        {"right click",
         full,
         {},
         {Press(50, 5, 2), Release(50, 5, 2)},
         {"rclick"},
         {100, 80, 60},
         {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        MakeScene(scene, c.style);
        // The parent was asked which form it takes and answered ANSI.
        EXPECT_EQ(scene.notifyFormatQueries, 1);
        AddItem(scene.header, "A", 100);
        AddItem(scene.header, "B", 80);
        AddItem(scene.header, "C", 60);
        scene.answers = c.answers;
        Play(scene, c.steps);
        EXPECT_EQ(scene.events, c.events);
        EXPECT_EQ(Widths(scene.header), c.widths);
        EXPECT_EQ(Order(scene.header), c.order);
        EXPECT_EQ(GetCapture(), nullptr);
        DestroyWindow(scene.top);
        Handlers().clear();
        LayerTest::Advance(1000); // no double click across rows
    }
}

// The divider follows the mouse while tracking with full drag: the pixels
// move before the release. The class library's windows take the ANSI form.
TEST_F(HeaderLayer, TrackingRepaintsLiveAndClassLibraryAnswersAnsi) {
    Scene scene;
    MakeScene(scene, HDS_BUTTONS | HDS_FULLDRAG);
    AddItem(scene.header, "A", 100);
    AddItem(scene.header, "B", 80);
    LayerTest::Pump();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Beyond the last item the header shows its face only.
    EXPECT_EQ(CountColour(LayerTest::Capture(scene.header), RECT(190, 0, 300, 24), face), 110 * 24);
    Play(scene, {Press(180), Move(240)});
    EXPECT_EQ(ItemRect(scene.header, 1), RECT(100, 0, 240, 24));
    EXPECT_LT(CountColour(LayerTest::Capture(scene.header), RECT(190, 0, 300, 24), face),
              110 * 24 - 2 * 24);
    Play(scene, {Release(240)});
    EXPECT_EQ(scene.events.back(), "endtrack 1 w140");

    auto form = MakeForm();
    form->Show();
    EXPECT_EQ(SendMessageA(form->GetHandle(), WM_NOTIFYFORMAT, 0, NF_QUERY), NFR_ANSI);
}

// Hit tests name the item and its part.
TEST_F(HeaderLayer, HitTests) {
    Scene scene;
    MakeScene(scene, HDS_BUTTONS);
    AddItem(scene.header, "A", 100);
    AddItem(scene.header, "Z", 0);
    AddItem(scene.header, "B", 80);
    struct Case {
        const char* name;
        POINT pt;
        int item;
        UINT flags;
    };
    const Case cases[] = {
        {"on the first item", {50, 10}, 0, HHT_ONHEADER},
        {"left of the first divider", {97, 10}, 0, HHT_ONDIVIDER},
        {"right of a divider before a zero-width item", {102, 10}, 1, HHT_ONDIVOPEN},
        {"on the last item", {140, 10}, 2, HHT_ONHEADER},
        {"on the last divider", {181, 10}, 2, HHT_ONDIVIDER},
        {"past the items", {250, 10}, -1, HHT_NOWHERE},
        {"left of the window", {-5, 10}, -1, HHT_TOLEFT},
        {"below the window", {50, 30}, -1, HHT_BELOW},
        {"right and above", {400, -1}, -1, HHT_TORIGHT | HHT_ABOVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HDHITTESTINFO info{c.pt, 0, 99};
        EXPECT_EQ(SendMessageA(scene.header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)),
                  c.item);
        EXPECT_EQ(info.iItem, c.item);
        EXPECT_EQ(info.flags, c.flags);
    }
    // The order array moves the rectangles; only a permutation is taken.
    const int order[3] = {2, 0, 1};
    ASSERT_TRUE(SendMessageA(scene.header, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    EXPECT_EQ(ItemRect(scene.header, 2), RECT(0, 0, 80, 24));
    EXPECT_EQ(ItemRect(scene.header, 0), RECT(80, 0, 180, 24));
    EXPECT_EQ(SendMessageA(scene.header, HDM_ORDERTOINDEX, 0, 0), 2);
    const int bad[3] = {0, 0, 1};
    EXPECT_FALSE(SendMessageA(scene.header, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));
    EXPECT_FALSE(SendMessageA(scene.header, HDM_SETORDERARRAY, 2, reinterpret_cast<LPARAM>(order)));
    EXPECT_EQ(Order(scene.header), (std::vector<int>{2, 0, 1}));
    // An item inserted with an order takes that place; deleting keeps the
    // rest in their order.
    HDITEMA item{};
    item.mask = HDI_WIDTH | HDI_ORDER;
    item.cxy = 10;
    item.iOrder = 0;
    ASSERT_EQ(SendMessageA(scene.header, HDM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_EQ(Order(scene.header), (std::vector<int>{1, 3, 0, 2}));
    ASSERT_TRUE(SendMessageA(scene.header, HDM_DELETEITEM, 0, 0));
    EXPECT_EQ(Order(scene.header), (std::vector<int>{0, 2, 1}));
    EXPECT_FALSE(SendMessageA(scene.header, HDM_DELETEITEM, 3, 0));
    EXPECT_EQ(ItemRect(scene.header, 2), RECT(10, 0, 90, 24));
}

// Each format as a named row on a 120-pixel item: where text, bitmap and
// image land; owner-drawn items go to the parent as WM_DRAWITEM.
TEST_F(HeaderLayer, FormatsAndOwnerDraw) {
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    const COLORREF red = RGB(255, 0, 0);
    const COLORREF blue = RGB(0, 0, 255);
    HBITMAP bitmap = SolidBitmap(10, 10, red);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24, 1, 1);
    HBITMAP picture = SolidBitmap(16, 16, blue);
    ASSERT_EQ(ImageList_Add(images, picture, nullptr), 0);
    struct Case {
        const char* name;
        int fmt;
        COLORREF colour;
        int first; // columns of `colour` within the item, -1 none
        int last;
        bool between; // first and last only bound the columns
    };
    // The item spans 0..120; the content box starts 6 in from each edge.
    const Case cases[] = {
        {"left text", HDF_LEFT | HDF_STRING, ink, 6, 40, true},
        {"right text", HDF_RIGHT | HDF_STRING, ink, 80, 113, true},
        {"centred text", HDF_CENTER | HDF_STRING, ink, 40, 80, true},
        {"text without the string flag", HDF_LEFT, ink, -1, -1, false},
        {"bitmap on the left", HDF_BITMAP, red, 6, 15, false},
        {"bitmap on the right", HDF_BITMAP | HDF_BITMAP_ON_RIGHT | HDF_STRING, red, 104, 113,
         false},
        {"image", HDF_IMAGE | HDF_STRING, blue, 6, 21, false},
        {"owner drawn", HDF_OWNERDRAW | HDF_STRING, ink, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        MakeScene(scene, HDS_BUTTONS);
        AddItem(scene.header, "WWW", 120, c.fmt, 77);
        HDITEMA item{};
        item.mask = HDI_BITMAP | HDI_IMAGE;
        item.hbm = bitmap;
        item.iImage = 0;
        ASSERT_TRUE(SendMessageA(scene.header, HDM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        SendMessageA(scene.header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
        LayerTest::Pump();
        const CapturedImage image = LayerTest::Capture(scene.header);
        const auto [first, last] = ColourColumns(image, 2, 118, 2, 22, c.colour);
        if (c.first < 0) {
            EXPECT_EQ(first, -1);
        } else if (c.between) {
            EXPECT_GE(first, c.first);
            EXPECT_LE(last, c.last);
            EXPECT_GT(last, first);
        } else {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
        if ((c.fmt & HDF_BITMAP_ON_RIGHT) != 0) {
            // The text keeps left of the bitmap.
            const auto text = ColourColumns(image, 2, 118, 2, 22, ink);
            EXPECT_GE(text.first, 6);
            EXPECT_LT(text.second, 104);
        }
        if ((c.fmt & HDF_OWNERDRAW) != 0) {
            ASSERT_FALSE(scene.drawn.empty());
            const DRAWITEMSTRUCT& d = scene.drawn.back();
            EXPECT_EQ(d.CtlType, ODT_HEADER);
            EXPECT_EQ(d.CtlID, static_cast<UINT>(kHeaderId));
            EXPECT_EQ(d.itemID, 0u);
            EXPECT_EQ(d.hwndItem, scene.header);
            EXPECT_EQ(d.itemData, 77u);
            EXPECT_EQ(d.rcItem, ItemRect(scene.header, 0));
            EXPECT_EQ(image.At(60, 12), RGB(0, 200, 0));
        } else {
            EXPECT_TRUE(scene.drawn.empty());
        }
        DestroyWindow(scene.top);
        Handlers().clear();
    }
    ImageList_Destroy(images);
    DeleteObject(picture);
    DeleteObject(bitmap);
}

// An item's members round-trip; the layout follows the font, also after
// WM_SETFONT; WM_SETREDRAW off holds painting until it is on again.
TEST_F(HeaderLayer, ItemsLayoutAndHeldPainting) {
    Scene scene;
    MakeScene(scene, HDS_BUTTONS);
    AddItem(scene.header, "Level", 90, HDF_RIGHT | HDF_STRING, 5);
    char text[4] = {};
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_LPARAM | HDI_ORDER;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(scene.header, HDM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(text, "Lev"); // cut to the buffer
    EXPECT_EQ(item.cxy, 90);
    EXPECT_EQ(item.fmt, HDF_RIGHT | HDF_STRING);
    EXPECT_EQ(item.lParam, 5);
    EXPECT_EQ(item.iOrder, 0);
    EXPECT_FALSE(SendMessageA(scene.header, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    // SETITEM is a change the parent hears of.
    HDITEMA change{};
    change.mask = HDI_WIDTH;
    change.cxy = 70;
    ASSERT_TRUE(SendMessageA(scene.header, HDM_SETITEMA, 0, reinterpret_cast<LPARAM>(&change)));
    EXPECT_EQ(scene.events, (std::vector<std::string>{"changing 0 w70", "changed 0 w70"}));

    const auto defaultFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(LayoutHeight(scene.header), FontLineHeight(scene.header, defaultFont) + 6);
    HFONT big = CreateFontA(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SendMessageA(scene.header, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
    const int bigLine = FontLineHeight(scene.header, big);
    EXPECT_GT(bigLine, FontLineHeight(scene.header, defaultFont));
    EXPECT_EQ(LayoutHeight(scene.header), bigLine + 6);
    SetWindowLongA(scene.header, GWL_STYLE,
                   static_cast<LONG>(GetWindowLongA(scene.header, GWL_STYLE) | HDS_FILTERBAR));
    EXPECT_EQ(LayoutHeight(scene.header), 2 * (bigLine + 6));
    SendMessageA(scene.header, WM_SETFONT, 0, TRUE);
    SetWindowLongA(scene.header, GWL_STYLE,
                   static_cast<LONG>(GetWindowLongA(scene.header, GWL_STYLE) & ~HDS_FILTERBAR));
    LayerTest::Pump();

    // Held painting: a wider item shows only once redrawing is on again.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const RECT beyond(72, 2, 150, 22);
    EXPECT_EQ(CountColour(LayerTest::Capture(scene.header), beyond, face), 78 * 20);
    SendMessageA(scene.header, WM_SETREDRAW, FALSE, 0);
    change.cxy = 140;
    ASSERT_TRUE(SendMessageA(scene.header, HDM_SETITEMA, 0, reinterpret_cast<LPARAM>(&change)));
    LayerTest::Pump();
    EXPECT_EQ(CountColour(LayerTest::Capture(scene.header), beyond, face), 78 * 20);
    SendMessageA(scene.header, WM_SETREDRAW, TRUE, 0);
    LayerTest::Pump();
    EXPECT_LT(CountColour(LayerTest::Capture(scene.header), beyond, face), 78 * 20);
    DestroyWindow(scene.top);
    DeleteObject(big);
}

namespace {

// The filter fields, the header's "EDIT" children, from left to right.
std::vector<HWND> FilterEdits(HWND header) {
    std::vector<HWND> edits;
    for (HWND w = GetWindow(header, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        edits.push_back(w);
    }
    std::sort(edits.begin(), edits.end(), [](HWND a, HWND b) {
        RECT ra{};
        RECT rb{};
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.Left < rb.Left;
    });
    return edits;
}

std::string TextFilter(HWND header, int index, UINT* type = nullptr) {
    char text[kHeaderFilterMaxText + 1] = {};
    HD_TEXTFILTERA filter{text, sizeof text};
    HDITEMA item{};
    item.mask = HDI_FILTER;
    item.type = HDFT_ISSTRING;
    item.pvFilter = &filter;
    EXPECT_TRUE(SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&item)));
    if (type != nullptr) {
        *type = item.type;
    }
    return text;
}

} // namespace

// Typing in a filter field is announced once, after the time-out passes
// without typing, on the virtual clock; filters are text of at most 255
// bytes or numbers.
TEST_F(HeaderLayer, FilterBar) {
    Scene scene;
    MakeScene(scene, HDS_BUTTONS | HDS_FILTERBAR, 300, 80);
    MoveWindow(scene.header, 0, 0, 300, 40, TRUE);
    AddItem(scene.header, "Name", 120);
    AddItem(scene.header, "Level", 100);
    LayerTest::Pump();
    const std::vector<HWND> edits = FilterEdits(scene.header);
    ASSERT_EQ(edits.size(), 2u);
    // The fields lie in the lower half, left of the filter buttons.
    RECT field{};
    GetWindowRect(edits[1], &field);
    EXPECT_EQ(field.Left, 121);
    EXPECT_GE(field.Top, 20);
    EXPECT_LE(field.Bottom, 40);
    EXPECT_LT(field.Right, 220 - 10);
    EXPECT_EQ(SendMessageA(scene.header, HDM_SETFILTERCHANGETIMEOUT, 0, 500), 1000);

    // Typing, a pause shorter than the time-out, more typing: one
    // notification 500 ms after the last change.
    LayerTest::QtNativeSetText(edits[0], "di");
    LayerTest::Pump();
    LayerTest::Advance(400);
    LayerTest::QtNativeSetText(edits[0], "dip");
    LayerTest::Pump();
    LayerTest::Advance(499);
    EXPECT_TRUE(scene.events.empty());
    LayerTest::Advance(1);
    EXPECT_EQ(scene.events, (std::vector<std::string>{"filterchange 0"}));
    LayerTest::Advance(3000);
    EXPECT_EQ(scene.events.size(), 1u);
    UINT type = 0;
    EXPECT_EQ(TextFilter(scene.header, 0, &type), "dip");
    EXPECT_EQ(type, HDFT_ISSTRING);

    // A number filter: set by the program (no notification, the field
    // shows it), then typed.
    int number = 42;
    HDITEMA item{};
    item.mask = HDI_FILTER;
    item.type = HDFT_ISNUMBER;
    item.pvFilter = &number;
    ASSERT_TRUE(SendMessageA(scene.header, HDM_SETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    LayerTest::Advance(1000);
    EXPECT_EQ(scene.events,
              (std::vector<std::string>{"filterchange 0", "changing 1 w?", "changed 1 w?"}));
    char shown[32] = {};
    GetWindowTextA(edits[1], shown, sizeof shown);
    EXPECT_STREQ(shown, "42");
    scene.events.clear();
    LayerTest::QtNativeSetText(edits[1], "-17");
    LayerTest::Pump();
    LayerTest::Advance(500);
    EXPECT_EQ(scene.events, (std::vector<std::string>{"filterchange 1"}));
    number = 0;
    item.type = HDFT_ISNUMBER;
    ASSERT_TRUE(SendMessageA(scene.header, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(number, -17);
    EXPECT_EQ(item.type, HDFT_ISNUMBER);
    // A text buffer is not written with a number.
    EXPECT_EQ(TextFilter(scene.header, 1, &type), "");
    EXPECT_EQ(type, HDFT_ISNUMBER);

    // Typing in two fields within the pause names no single item.
    scene.events.clear();
    LayerTest::QtNativeSetText(edits[0], "horn");
    LayerTest::Pump();
    LayerTest::QtNativeSetText(edits[1], "");
    LayerTest::Pump();
    LayerTest::Advance(500);
    EXPECT_EQ(scene.events, (std::vector<std::string>{"filterchange -1"}));
    ASSERT_TRUE(SendMessageA(scene.header, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.type, HDFT_ISNUMBER | HDFT_HASNOVALUE);

    // A text filter keeps at most 255 bytes.
    const std::string longText(300, 'x');
    HD_TEXTFILTERA filter{const_cast<char*>(longText.c_str()), 300};
    item.type = HDFT_ISSTRING;
    item.pvFilter = &filter;
    ASSERT_TRUE(SendMessageA(scene.header, HDM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(TextFilter(scene.header, 0), std::string(255, 'x'));

    // The filter button: its click is told with its rectangle; a non-zero
    // answer asks for the filter change at once.
    scene.events.clear();
    scene.answers[HDN_FILTERBTNCLICK] = 1;
    Play(scene, {Press(210, 30), Release(210, 30)});
    EXPECT_EQ(scene.events,
              (std::vector<std::string>{"filterbutton 1 200,20,220,40", "filterchange 1"}));

    // Clearing every filter empties the fields and is told for all items.
    scene.events.clear();
    ASSERT_TRUE(SendMessageA(scene.header, HDM_CLEARFILTER, static_cast<WPARAM>(-1), 0));
    EXPECT_EQ(scene.events, (std::vector<std::string>{"filterchange -1"}));
    EXPECT_EQ(TextFilter(scene.header, 0, &type), "");
    EXPECT_EQ(type, HDFT_ISSTRING | HDFT_HASNOVALUE);
    GetWindowTextA(edits[0], shown, sizeof shown);
    EXPECT_STREQ(shown, "");
    LayerTest::Advance(2000);
    EXPECT_EQ(scene.events.size(), 1u);

    // Without the filter bar the fields go.
    SetWindowLongA(scene.header, GWL_STYLE,
                   static_cast<LONG>(GetWindowLongA(scene.header, GWL_STYLE) & ~HDS_FILTERBAR));
    EXPECT_TRUE(FilterEdits(scene.header).empty());
    DestroyWindow(scene.top);
}

// An owner paints past its item as on Windows: the next item covers that
// paint, and past the last item it stays up to the header's right edge.
TEST_F(HeaderLayer, OwnerDrawPastTheItem) {
    Scene scene;
    MakeScene(scene, HDS_BUTTONS);
    AddItem(scene.header, "WWW", 100, HDF_LEFT | HDF_STRING | HDF_OWNERDRAW);
    AddItem(scene.header, "WWW", 100, HDF_LEFT | HDF_STRING | HDF_OWNERDRAW);
    Handlers()[nullptr] = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DRAWITEM) {
            const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            // Each item in its own colour, to the header's right edge.
            HBRUSH brush = CreateSolidBrush(draw->itemID == 0 ? RGB(200, 0, 0) : RGB(0, 0, 200));
            RECT wide(draw->rcItem.Left, draw->rcItem.Top, 300, draw->rcItem.Bottom);
            FillRect(draw->hDC, &wide, brush);
            DeleteObject(brush);
            return TRUE;
        }
        if (m == WM_NOTIFYFORMAT) {
            return NFR_ANSI;
        }
        return DefWindowProcA(h, m, w, l);
    };
    InvalidateRect(scene.header, nullptr, TRUE);
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(scene.header);
    EXPECT_EQ(image.At(50, 12), RGB(200, 0, 0));
    EXPECT_EQ(image.At(150, 12), RGB(0, 0, 200)); // the second item covers the first's paint
    EXPECT_EQ(image.At(250, 12), RGB(0, 0, 200)); // past the last item
    DestroyWindow(scene.top);
    Handlers().clear();
}

// A pressed button item is drawn pushed (owner-drawn: ODS_SELECTED) while
// the mouse stays on it; with hot tracking the item under the mouse shows
// its text in the hot colour until the mouse leaves. Deleting items during a
// press keeps the gesture on its item.
TEST_F(HeaderLayer, PressedAndHotLooks) {
    Scene scene;
    MakeScene(scene, HDS_BUTTONS | HDS_HOTTRACK);
    AddItem(scene.header, "WWW", 100, HDF_LEFT | HDF_STRING | HDF_OWNERDRAW);
    AddItem(scene.header, "WWW", 100);
    AddItem(scene.header, "WWW", 100);
    LayerTest::Pump();
    const COLORREF hotInk = GetSysColor(COLOR_HOTLIGHT);
    ASSERT_NE(hotInk, GetSysColor(COLOR_BTNTEXT));
    const RECT second(102, 2, 198, 22);
    EXPECT_EQ(CountColour(LayerTest::Capture(scene.header), second, hotInk), 0);
    Play(scene, {Move(150)});
    EXPECT_GT(CountColour(LayerTest::Capture(scene.header), second, hotInk), 0);
    Play(scene, {Move(50)});
    EXPECT_EQ(CountColour(LayerTest::Capture(scene.header), second, hotInk), 0);
    Play(scene, {Move(150), Step{RawMouseKind::Leave, POINT{150, 5}}});
    EXPECT_EQ(CountColour(LayerTest::Capture(scene.header), second, hotInk), 0);

    scene.drawn.clear();
    Play(scene, {Press(50)});
    ASSERT_FALSE(scene.drawn.empty());
    EXPECT_EQ(scene.drawn.back().itemState, ODS_SELECTED);
    Play(scene, {Move(150)}); // off the item: drawn up again
    EXPECT_EQ(scene.drawn.back().itemState, 0u);
    Play(scene, {Move(60)});
    EXPECT_EQ(scene.drawn.back().itemState, ODS_SELECTED);
    // The pressed item moves to index 0 when the one before it goes.
    Play(scene, {Release(60)});
    EXPECT_EQ(scene.events, (std::vector<std::string>{"click 0 b0"}));
    LayerTest::Advance(1000);
    scene.events.clear();
    Play(scene, {Press(150)});
    ASSERT_TRUE(SendMessageA(scene.header, HDM_DELETEITEM, 0, 0));
    Play(scene, {Release(60)});
    EXPECT_EQ(scene.events, (std::vector<std::string>{"click 0 b0"}));
    DestroyWindow(scene.top);
}
