// List views: the "SysListView32" class's geometry and hit tests, owner
// draw and row measuring, check states, the label editor, sorting with any
// callback, keys and scrolling; and the class library's TListView over it.

#include "ComCtrlsTestSupport.h"
#include "platform/gui/CommCtrlList.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace wintest;

namespace {

class ListViewLayer : public LayerFixture {};

constexpr int kListId = 5;

// What the parent heard from the list.
struct Heard {
    UINT code;
    int item;
    int sub;
    UINT newState;
    UINT oldState;
    std::string text; // LVN_ENDLABELEDITA's text; "<null>" when cancelled
};

struct Parent {
    HWND top = nullptr;
    std::vector<Heard> heard;
    LRESULT beginEditAnswer = 0;
    LRESULT endEditAnswer = TRUE;
    LRESULT changingAnswer = 0;
    int measures = 0;
    int measureAnswer = 0;
    std::vector<DRAWITEMSTRUCT> draws;

    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const Heard& h : heard) {
            codes.push_back(h.code);
        }
        return codes;
    }
    int CountOf(UINT code) const {
        const std::vector<UINT> codes = Codes();
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
};

// A top-level window whose procedure records the list's notifications and
// owner-draw messages.
void MakeParent(Parent& p, int width = 400, int height = 200) {
    p.top = Top(0, 0, width, height, WS_POPUP | WS_VISIBLE);
    Handlers()[p.top] = [&p](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_NOTIFY) {
            const auto* nm = reinterpret_cast<const NMHDR*>(l);
            Heard heard{nm->code, -1, -1, 0, 0, {}};
            switch (nm->code) {
            case LVN_ITEMCHANGING:
            case LVN_ITEMCHANGED:
            case LVN_COLUMNCLICK:
            case NM_CLICK:
            case NM_DBLCLK:
            case NM_RCLICK: {
                if (GetParent(nm->hwndFrom) != h) {
                    break; // the header's, a bare NMHDR
                }
                const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
                heard.item = lv->iItem;
                heard.sub = lv->iSubItem;
                heard.newState = lv->uNewState;
                heard.oldState = lv->uOldState;
                break;
            }
            case LVN_BEGINLABELEDITA:
            case LVN_ENDLABELEDITA: {
                const auto* d = reinterpret_cast<const NMLVDISPINFOA*>(nm);
                heard.item = d->item.iItem;
                heard.text = d->item.pszText != nullptr ? d->item.pszText : "<null>";
                break;
            }
            case LVN_KEYDOWN:
                heard.item = reinterpret_cast<const NMLVKEYDOWN*>(nm)->wVKey;
                break;
            default:
                break;
            }
            p.heard.push_back(heard);
            switch (nm->code) {
            case LVN_BEGINLABELEDITA:
                return p.beginEditAnswer;
            case LVN_ENDLABELEDITA:
                return p.endEditAnswer;
            case LVN_ITEMCHANGING:
                return p.changingAnswer;
            default:
                return 0;
            }
        }
        if (m == WM_MEASUREITEM) {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            if (mi->CtlType == ODT_LISTVIEW) {
                ++p.measures;
                if (p.measureAnswer > 0) {
                    mi->itemHeight = static_cast<UINT>(p.measureAnswer);
                }
            }
            return TRUE;
        }
        if (m == WM_DRAWITEM) {
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            if (d->CtlType == ODT_LISTVIEW) {
                p.draws.push_back(*d);
            }
            return TRUE;
        }
        return DefWindowProcA(h, m, w, l);
    };
}

// Without its column header unless `header`.
HWND MakeList(HWND parent, DWORD style = 0, int width = 400, int height = 200,
              bool header = false) {
    if (!header) {
        style |= LVS_NOCOLUMNHEADER;
    }
    return CreateWindowExA(
        0, "SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 0, 0, width, height,
        parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), nullptr, nullptr);
}

void AddColumn(HWND list, const char* text, int width, int fmt = LVCFMT_LEFT) {
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    c.fmt = fmt;
    c.cx = width;
    c.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_INSERTCOLUMNA, 100, reinterpret_cast<LPARAM>(&c));
}

int AddRow(HWND list, const std::vector<std::string>& fields, LPARAM param = 0) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<char*>(fields[0].c_str());
    item.lParam = param;
    const int at =
        static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (size_t i = 1; i < fields.size(); ++i) {
        LVITEMA sub{};
        sub.iSubItem = static_cast<int>(i);
        sub.pszText = const_cast<char*>(fields[i].c_str());
        SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(at),
                     reinterpret_cast<LPARAM>(&sub));
    }
    return at;
}

std::string ItemText(HWND list, int item, int sub = 0) {
    char buffer[256] = {};
    LVITEMA v{};
    v.iSubItem = sub;
    v.pszText = buffer;
    v.cchTextMax = sizeof buffer;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&v));
    return buffer;
}

UINT State(HWND list, int item, UINT mask = 0xFFFF) {
    return static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
}

RECT SubRect(HWND list, int item, int sub, int code) {
    RECT r{};
    r.Top = sub;
    r.Left = code;
    EXPECT_TRUE(SendMessageA(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item),
                             reinterpret_cast<LPARAM>(&r)));
    return r;
}

LVHITTESTINFO SubHit(HWND list, int x, int y) {
    LVHITTESTINFO h{};
    h.pt = POINT{x, y};
    SendMessageA(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&h));
    return h;
}

// The default font's rows: its height + 2, at least 17 with check boxes.
int FontRowHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight + 2;
}

// A click through the input at a point of the list's client area.
void ClickAt(HWND list, int x, int y, int button = 1) {
    POINT p{x, y};
    ClientToScreen(list, &p);
    RawMouseInput(RawMouseKind::Move, p);
    RawMouseInput(RawMouseKind::Press, p, button);
    RawMouseInput(RawMouseKind::Release, p, button);
    LayerTest::Pump();
    // The next click is a click of its own, not the second of a double one.
    LayerTest::Advance(2000);
    LayerTest::Pump();
}

} // namespace

TEST_F(ListViewLayer, ReportAndHitTests) {
    Parent p;
    MakeParent(p);
    HWND list = MakeList(p.top);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES);
    AddColumn(list, "Trace", 100);
    AddColumn(list, "Name", 150, LVCFMT_RIGHT);
    AddColumn(list, "Level", 100, LVCFMT_CENTER);
    for (int i = 0; i < 30; ++i) {
        AddRow(list, {std::to_string(i), "n" + std::to_string(i), "l"});
    }
    LVITEMA indent{};
    indent.mask = LVIF_INDENT;
    indent.iItem = 1;
    indent.iIndent = 2;
    SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&indent));
    const int h = std::max(FontRowHeight(), 17);

    // Rectangles: column 0's label after the indent and the state image.
    struct RectCase {
        const char* name;
        int item, sub, code;
        RECT want;
    };
    const RectCase rects[] = {
        {"row bounds", 0, 0, LVIR_BOUNDS, RECT(0, 0, 350, h)},
        {"caption label after the box", 0, 0, LVIR_LABEL, RECT(16, 0, 100, h)},
        {"caption icon empty without images", 0, 0, LVIR_ICON, RECT(16, 0, 16, h)},
        {"indented label", 1, 0, LVIR_LABEL, RECT(2 * 16 + 16, h, 100, 2 * h)},
        {"second column", 2, 1, LVIR_BOUNDS, RECT(100, 2 * h, 250, 3 * h)},
        {"third column label", 2, 2, LVIR_LABEL, RECT(250, 2 * h, 350, 3 * h)},
    };
    for (const RectCase& c : rects) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SubRect(list, c.item, c.sub, c.code), c.want);
    }
    RECT item{};
    item.Left = LVIR_LABEL;
    ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item, RECT(48, h, 100, 2 * h));
    EXPECT_EQ(ItemText(list, 3, 1), "n3");

    // Kept settings: the styles that do not act, hover time, tool tips.
    EXPECT_EQ(SendMessageA(list, LVM_GETHOVERTIME, 0, 0), 400);
    EXPECT_EQ(SendMessageA(list, LVM_SETHOVERTIME, 0, 250), 400);
    EXPECT_EQ(SendMessageA(list, LVM_GETHOVERTIME, 0, 0), 250);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE,
                 LVS_EX_TRACKSELECT | LVS_EX_ONECLICKACTIVATE | LVS_EX_TWOCLICKACTIVATE,
                 LVS_EX_TRACKSELECT | LVS_EX_TWOCLICKACTIVATE);
    EXPECT_EQ(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
              LVS_EX_CHECKBOXES | LVS_EX_TRACKSELECT | LVS_EX_TWOCLICKACTIVATE);
    EXPECT_EQ(SendMessageA(list, LVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(p.top), 0), 0);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(list, LVM_GETTOOLTIPS, 0, 0)), p.top);

    // Reordered: Level, Trace, Name.
    const int order[3] = {2, 0, 1};
    ASSERT_TRUE(SendMessageA(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    int back[3] = {};
    ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(back)));
    EXPECT_EQ(std::vector<int>(back, back + 3), std::vector<int>({2, 0, 1}));
    const int bad[3] = {0, 0, 1};
    EXPECT_FALSE(SendMessageA(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));
    EXPECT_EQ(SubRect(list, 0, 0, LVIR_LABEL), RECT(116, 0, 200, h));

    struct HitCase {
        const char* name;
        int x, y;
        int item, sub;
        UINT flags;
    };
    const HitCase hits[] = {
        {"level first", 50, 3, 0, 2, LVHT_ONITEMLABEL},
        {"state image of the moved caption", 104, h + 3, 1, 0, LVHT_NOWHERE},
        {"state image after the indent", 100 + 32 + 4, h + 3, 1, 0, LVHT_ONITEMSTATEICON},
        {"caption label", 160, 2 * h + 1, 2, 0, LVHT_ONITEMLABEL},
        {"name last", 300, 3 * h + 1, 3, 1, LVHT_ONITEMLABEL},
        {"right of the columns", 380, 3, -1, -1, LVHT_NOWHERE},
    };
    for (const HitCase& c : hits) {
        SCOPED_TRACE(c.name);
        const LVHITTESTINFO hit = SubHit(list, c.x, c.y);
        EXPECT_EQ(hit.flags, c.flags);
        if (c.flags != LVHT_NOWHERE) {
            EXPECT_EQ(hit.iItem, c.item);
            EXPECT_EQ(hit.iSubItem, c.sub);
        }
    }

    // Scrolled by rows (pixels rounded down to rows) and by pixels.
    ASSERT_TRUE(SendMessageA(list, LVM_SCROLL, 0, 5 * h + h / 2));
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 5);
    LVHITTESTINFO scrolled = SubHit(list, 50, 3);
    EXPECT_EQ(scrolled.iItem, 5);
    EXPECT_EQ(SubRect(list, 5, 2, LVIR_BOUNDS).Top, 0);
    SetWindowPos(list, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOMOVE);
    ASSERT_TRUE(SendMessageA(list, LVM_SCROLL, 30, 0));
    EXPECT_EQ(SubRect(list, 5, 2, LVIR_BOUNDS), RECT(-30, 0, 70, h));
    scrolled = SubHit(list, 75, 3);
    EXPECT_EQ(scrolled.iItem, 5);
    EXPECT_EQ(scrolled.iSubItem, 0);

    // Pixels: the checked box and the caption's text within its cell.
    LVITEMA check{};
    check.state = INDEXTOSTATEIMAGEMASK(2);
    check.stateMask = LVIS_STATEIMAGEMASK;
    SendMessageA(list, LVM_SETITEMSTATE, 5, reinterpret_cast<LPARAM>(&check));
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(list);
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    int inkInCaption = 0;
    for (int x = 70 + 16; x < 170; ++x) {
        for (int y = 0; y < h; ++y) {
            inkInCaption += image.At(x, y) == ink ? 1 : 0;
        }
    }
    EXPECT_GT(inkInCaption, 0);
    EXPECT_EQ(image.At(200, h * 2 + h / 2), GetSysColor(COLOR_WINDOW));
    // Background colours: the list's, and no text background with CLR_NONE.
    SendMessageA(list, LVM_SETBKCOLOR, 0, RGB(0, 128, 0));
    SendMessageA(list, LVM_SETTEXTBKCOLOR, 0, RGB(0, 0, 255));
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::Capture(list).At(200, h * 2 + h / 2), RGB(0, 0, 255));
    SendMessageA(list, LVM_SETTEXTBKCOLOR, 0, CLR_NONE);
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::Capture(list).At(200, h * 2 + h / 2), RGB(0, 128, 0));
    DestroyWindow(p.top);
}

TEST_F(ListViewLayer, OwnerDrawAndMeasure) {
    Parent p;
    MakeParent(p);
    p.measureAnswer = 20;
    HWND list = MakeList(p.top, LVS_OWNERDRAWFIXED, 300, 100);
    EXPECT_GE(p.measures, 1) << "asked at creation";
    AddColumn(list, "A", 120);
    AddColumn(list, "B", 200);
    for (int i = 0; i < 10; ++i) {
        AddRow(list, {"r" + std::to_string(i)}, 1000 + i);
    }
    EXPECT_EQ(SubRect(list, 1, 0, LVIR_BOUNDS).Top, 20);

    int before = p.measures;
    SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 TRUE);
    EXPECT_EQ(p.measures, before + 1) << "asked on WM_SETFONT";
    before = p.measures;
    p.measureAnswer = 25;
    SetWindowPos(list, nullptr, 0, 0, 300, 101, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(p.measures, before + 1) << "asked on a size change";
    EXPECT_EQ(SubRect(list, 1, 0, LVIR_BOUNDS).Top, 25);

    LVITEMA sel{};
    sel.state = LVIS_SELECTED;
    sel.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&sel));
    SendMessageA(list, LVM_SCROLL, 15, 0);
    LayerTest::Pump();
    p.draws.clear();
    InvalidateRect(list, nullptr, TRUE);
    LayerTest::Pump();
    // The rows the client area shows, each drawn once, over all columns
    // from minus the horizontal scroll.
    RECT client{};
    GetClientRect(list, &client);
    ASSERT_EQ(p.draws.size(), static_cast<size_t>((client.Bottom + 24) / 25));
    for (size_t i = 0; i < p.draws.size(); ++i) {
        const DRAWITEMSTRUCT& d = p.draws[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(d.itemID, i);
        EXPECT_EQ(d.hwndItem, list);
        EXPECT_EQ(d.CtlID, static_cast<UINT>(kListId));
        EXPECT_EQ(d.itemData, static_cast<ULONG_PTR>(1000 + i));
        EXPECT_EQ(d.rcItem,
                  RECT(-15, 25 * static_cast<int>(i), 305, 25 * static_cast<int>(i) + 25));
        EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, i == 2);
    }

    // Painting held: nothing drawn until it is allowed again.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    p.draws.clear();
    InvalidateRect(list, nullptr, TRUE);
    LayerTest::Pump();
    EXPECT_TRUE(p.draws.empty());
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    LayerTest::Pump();
    EXPECT_FALSE(p.draws.empty());

    // Without owner draw: the font's rows, 17 at least with check boxes.
    HWND plain = MakeList(p.top, 0, 200, 100);
    AddColumn(plain, "A", 100);
    AddRow(plain, {"x"});
    AddRow(plain, {"y"});
    EXPECT_EQ(SubRect(plain, 1, 0, LVIR_BOUNDS).Top, FontRowHeight());
    SendMessageA(plain, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES);
    EXPECT_EQ(SubRect(plain, 1, 0, LVIR_BOUNDS).Top, std::max(FontRowHeight(), 17));

    // The class library: rows drawn through OnDrawItem on the canvas.
    auto form = MakeForm(300, 120);
    auto* view = AddTo<TListView>(form.get(), 0, 0, 300, 120);
    view->SetViewStyle(vsReport);
    view->SetOwnerDraw(true);
    view->GetColumns()->Add()->SetWidth(100);
    for (int i = 0; i < 3; ++i) {
        view->GetItems()->Add()->SetCaption(AnsiString::Format("i%d", i));
    }
    std::vector<std::string> drawn;
    view->OnDrawItem = [&](TCustomListView* sender, TListItem* item, const TRect& rect,
                           TOwnerDrawState) {
        drawn.push_back(item->GetCaption().std_str());
        sender->GetCanvas()->GetBrush()->SetColor(clRed);
        sender->GetCanvas()->FillRect(rect);
    };
    form->Show();
    LayerTest::Pump();
    EXPECT_EQ(drawn, std::vector<std::string>({"i0", "i1", "i2"}));
    // The rows start below the column header.
    const TRect row = view->GetItems()->GetItem(0)->DisplayRect(drBounds);
    EXPECT_GT(row.Top, 0);
    const CapturedImage image = LayerTest::Capture(view->GetHandle());
    EXPECT_EQ(image.At(50, row.Top + 2), RGB(255, 0, 0));
    EXPECT_NE(image.At(50, row.Top - 2), RGB(255, 0, 0));
    DestroyWindow(p.top);
}

TEST_F(ListViewLayer, CheckStates) {
    Parent p;
    MakeParent(p);
    HWND list = MakeList(p.top);
    AddColumn(list, "A", 100);
    AddColumn(list, "B", 100);
    for (int i = 0; i < 3; ++i) {
        AddRow(list, {"r" + std::to_string(i), "s"});
    }
    EXPECT_EQ(State(list, 0, LVIS_STATEIMAGEMASK), 0u) << "no boxes, no state image";
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(State(list, i, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "unchecked";
    }
    const int h = std::max(FontRowHeight(), 17);
    SetFocus(list);

    struct Case {
        const char* name;
        int x, y;
        LRESULT changing;
        std::vector<UINT> checkedAfter; // state images of rows 0..2
    };
    const Case cases[] = {
        {"box of row 1 checks it", 5, h + 4, 0, {1, 2, 1}},
        {"box of row 1 again unchecks", 5, h + 4, 0, {1, 1, 1}},
        {"label does not check", 40, 4, 0, {1, 1, 1}},
        {"refused change keeps it", 5, 2 * h + 4, 1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.heard.clear();
        p.changingAnswer = c.changing;
        ClickAt(list, c.x, c.y);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(State(list, i, LVIS_STATEIMAGEMASK),
                      INDEXTOSTATEIMAGEMASK(c.checkedAfter[static_cast<size_t>(i)]))
                << "row " << i;
        }
        EXPECT_EQ(p.CountOf(NM_CLICK), 1);
    }
    p.changingAnswer = 0;

    // The check's own notification pair names the state images.
    p.heard.clear();
    ClickAt(list, 5, 4);
    bool sawCheck = false;
    for (const Heard& e : p.heard) {
        if (e.code == LVN_ITEMCHANGED && e.item == 0 &&
            (e.newState & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) &&
            (e.oldState & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(1)) {
            sawCheck = true;
        }
    }
    EXPECT_TRUE(sawCheck);
    EXPECT_EQ(State(list, 0, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);

    // Space toggles the focused item's check.
    PressKey(VK_SPACE);
    EXPECT_EQ(State(list, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    PressKey(VK_SPACE);
    EXPECT_EQ(State(list, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));

    // The class library reads and writes the same states.
    auto form = MakeForm(300, 120);
    auto* view = AddTo<TListView>(form.get(), 0, 0, 300, 120);
    view->SetViewStyle(vsReport);
    view->GetColumns()->Add();
    TListItem* first = view->GetItems()->Add();
    first->SetChecked(true); // kept until boxes show
    TListItem* second = view->GetItems()->Add();
    view->SetCheckboxes(true);
    form->Show();
    LayerTest::Pump();
    EXPECT_TRUE(first->GetChecked());
    EXPECT_FALSE(second->GetChecked());
    std::vector<std::string> changes;
    view->OnChange = [&](TObject*, TListItem* item, TItemChange) {
        changes.push_back(std::to_string(item->GetIndex()));
    };
    second->SetChecked(true);
    EXPECT_EQ(State(view->GetHandle(), 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(changes, std::vector<std::string>({"1"}));
    EXPECT_THROW(view->GetItems()->GetItem(2), EStringListError);
    try {
        view->GetItems()->GetItem(-1);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, AnsiString("List index out of bounds (-1)"));
    }
    DestroyWindow(p.top);
}

// A text that changes, the caption's or a sub-item's, is announced as the
// state is, with LVIF_TEXT: the class library's OnChange says ctText. The
// same text again announces nothing.
TEST_F(ListViewLayer, TextChangesAreAnnounced) {
    auto form = MakeForm(300, 120);
    auto* view = AddTo<TListView>(form.get(), 0, 0, 300, 120);
    view->SetViewStyle(vsReport);
    view->GetColumns()->Add();
    view->GetColumns()->Add();
    TListItem* item = view->GetItems()->Add();
    item->SetCaption("Trace 1");
    item->GetSubItems()->Add("10 deg");
    view->GetItems()->Add()->SetCaption("Trace 2");
    view->SetCheckboxes(true);
    form->Show();
    LayerTest::Pump();
    std::vector<std::string> changes;
    view->OnChange = [&](TObject*, TListItem* changed, TItemChange change) {
        const char* kinds[] = {"text", "image", "state"};
        changes.push_back(std::to_string(changed->GetIndex()) + " " + kinds[change]);
    };

    struct Case {
        const char* name;
        std::function<void()> step;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"a sub-item's new text", [&] { item->GetSubItems()->Put(0, "Main lobe"); }, {"0 text"}},
        {"the same text again", [&] { item->GetSubItems()->Put(0, "Main lobe"); }, {}},
        {"a new caption", [&] { view->GetItems()->GetItem(1)->SetCaption("Second"); }, {"1 text"}},
        {"a check", [&] { item->SetChecked(true); }, {"0 state"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        c.step();
        EXPECT_EQ(changes, c.heard);
    }
    EXPECT_TRUE(item->GetChecked()) << "a text change leaves the state";
    EXPECT_EQ(item->GetSubItems()->Get(0), "Main lobe");
}

namespace {

// A subclass of the label editor that records the placements it was asked
// for and keeps its own text colour style untouched.
std::vector<RECT>& EditorPlacements() {
    static std::vector<RECT> r;
    return r;
}
WNDPROC& EditorBase() {
    static WNDPROC p = nullptr;
    return p;
}
LRESULT SubclassedEditor(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_WINDOWPOSCHANGING) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(l);
        if ((pos->flags & SWP_NOSIZE) == 0) {
            EditorPlacements().push_back(RECT(pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy));
        }
    }
    return CallWindowProcA(EditorBase(), h, m, w, l);
}

RECT ChildRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

TEST_F(ListViewLayer, LabelEditor) {
    Parent p;
    MakeParent(p);
    HWND list = MakeList(p.top, LVS_EDITLABELS);
    HWND other = Child(p.top, 0, 150, 50, 20);
    AddColumn(list, "A", 120);
    AddColumn(list, "B", 100);
    AddRow(list, {"alpha", "x"});
    AddRow(list, {"beta", "y"});

    // Refused: no editor, the item selected and focused all the same.
    p.beginEditAnswer = 1;
    EXPECT_EQ(SendMessageA(list, LVM_EDITLABELA, 1, 0), 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_EQ(State(list, 1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    p.beginEditAnswer = 0;

    // Allowed: the caption, selected whole, with the focus, over the label.
    auto* edit = reinterpret_cast<HWND>(SendMessageA(list, LVM_EDITLABELA, 1, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0)), edit);
    EXPECT_EQ(GetFocus(), edit);
    char text[64] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "beta");
    DWORD selStart = 0;
    DWORD selEnd = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                 reinterpret_cast<LPARAM>(&selEnd));
    EXPECT_EQ(selStart, 0u);
    EXPECT_EQ(selEnd, 4u);
    EXPECT_EQ(ChildRect(edit).Left, SubRect(list, 1, 0, LVIR_LABEL).Left);
    EXPECT_EQ(ChildRect(edit).Top, SubRect(list, 1, 0, LVIR_LABEL).Top);

    // Subclassed, it is still placed through its procedure of the moment.
    EditorPlacements().clear();
    EditorBase() = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassedEditor)));
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(180, 0));
    SetWindowPos(list, nullptr, 0, 0, 380, 180, SWP_NOZORDER | SWP_NOMOVE);
    LayerTest::Pump();
    ASSERT_FALSE(EditorPlacements().empty());
    const RECT label = SubRect(list, 1, 0, LVIR_LABEL);
    EXPECT_EQ(EditorPlacements().back().Left, label.Left);
    EXPECT_EQ(EditorPlacements().back().Right, label.Right);
    EXPECT_EQ(ChildRect(edit).Left, label.Left);
    EXPECT_EQ(ChildRect(edit).Right, label.Right);

    struct Ending {
        const char* name;
        int how; // 0 Return, 1 Escape, 2 focus elsewhere
        const char* typed;
        std::string heard;
        std::string caption;
    };
    const Ending endings[] = {
        {"Return keeps the text", 0, "gamma", "gamma", "gamma"},
        {"Escape cancels", 1, "delta", "<null>", "gamma"},
        {"focus loss keeps the text", 2, "eps", "eps", "eps"},
    };
    // The subclassed editor ends first, with Return.
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        edit = GetFocus() == edit && IsWindow(edit)
                   ? edit
                   : reinterpret_cast<HWND>(SendMessageA(list, LVM_EDITLABELA, 1, 0));
        ASSERT_NE(edit, nullptr);
        SetWindowTextA(edit, e.typed);
        p.heard.clear();
        if (e.how == 0) {
            PressKey(VK_RETURN);
        } else if (e.how == 1) {
            PressKey(VK_ESCAPE);
        } else {
            SetFocus(other);
            LayerTest::Pump();
        }
        EXPECT_FALSE(IsWindow(edit));
        EXPECT_EQ(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0), 0);
        ASSERT_EQ(p.CountOf(LVN_ENDLABELEDITA), 1);
        for (const Heard& h : p.heard) {
            if (h.code == LVN_ENDLABELEDITA) {
                EXPECT_EQ(h.text, e.heard);
                EXPECT_EQ(h.item, 1);
            }
        }
        EXPECT_EQ(ItemText(list, 1), e.caption);
        EXPECT_EQ(GetFocus(), e.how == 2 ? other : list);
    }

    // The class library: OnEdited may change the text; ReadOnly refuses.
    auto form = MakeForm(300, 120);
    auto* view = AddTo<TListView>(form.get(), 0, 0, 300, 120);
    view->SetViewStyle(vsReport);
    view->GetColumns()->Add()->SetWidth(100);
    TListItem* item = view->GetItems()->Add();
    item->SetCaption("one");
    view->OnEdited = [](TObject*, TListItem*, AnsiString& s) { s = s + "!"; };
    form->Show();
    LayerTest::Pump();
    edit = reinterpret_cast<HWND>(SendMessageA(view->GetHandle(), LVM_EDITLABELA, 0, 0));
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "two");
    PressKey(VK_RETURN);
    EXPECT_EQ(item->GetCaption(), AnsiString("two!"));
    EXPECT_EQ(ItemText(view->GetHandle(), 0), "two!");
    view->SetReadOnly(true);
    EXPECT_EQ(SendMessageA(view->GetHandle(), LVM_EDITLABELA, 0, 0), 0);
    DestroyWindow(p.top);
}

// The list keeps its own scroll bars: the vertical one shows while the rows
// overflow, and a click on its arrow scrolls a row.
TEST_F(ListViewLayer, OwnScrollBars) {
    Parent p;
    MakeParent(p);
    HWND list = MakeList(p.top);
    AddColumn(list, "A", 120);
    for (int i = 0; i < 3; ++i) {
        AddRow(list, {"row"});
    }
    RECT client{};
    GetClientRect(list, &client);
    EXPECT_EQ(client.Right, 400);
    for (int i = 0; i < 40; ++i) {
        AddRow(list, {"more"});
    }
    GetClientRect(list, &client);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(client.Right, 400 - bar);
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 0);
    const POINT down{400 - bar / 2, 200 - 4};
    LayerTest::OnModalIdle([down] { RawMouseInput(RawMouseKind::Release, down, 1); });
    RawMouseInput(RawMouseKind::Press, down, 1);
    LayerTest::Pump();
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 1);
    DestroyWindow(p.top);
}

// The editor's whole text reaches the parent and the item, past any
// fixed buffer.
TEST_F(ListViewLayer, LabelEditorLongText) {
    Parent p;
    MakeParent(p);
    HWND list = MakeList(p.top, LVS_EDITLABELS);
    AddColumn(list, "A", 120);
    AddRow(list, {"alpha"});
    auto* edit = reinterpret_cast<HWND>(SendMessageA(list, LVM_EDITLABELA, 0, 0));
    ASSERT_NE(edit, nullptr);
    std::string typed;
    for (int i = 0; i < 2000; ++i) {
        typed += static_cast<char>('a' + i % 26);
    }
    SetWindowTextA(edit, typed.c_str());
    p.heard.clear();
    PressKey(VK_RETURN);
    ASSERT_EQ(p.CountOf(LVN_ENDLABELEDITA), 1);
    for (const Heard& h : p.heard) {
        if (h.code == LVN_ENDLABELEDITA) {
            EXPECT_EQ(h.text, typed);
        }
    }
    std::vector<char> stored(4096, '\0');
    LVITEMA v{};
    v.pszText = stored.data();
    v.cchTextMax = static_cast<int>(stored.size());
    SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&v));
    EXPECT_EQ(std::string(stored.data()), typed);
    DestroyWindow(p.top);
}

namespace {

int CALLBACK_Random(LPARAM, LPARAM, LPARAM data) {
    auto* rng = reinterpret_cast<std::mt19937*>(data);
    return static_cast<int>((*rng)() % 3) - 1;
}
int CALLBACK_Constant(LPARAM, LPARAM, LPARAM data) {
    return static_cast<int>(data);
}
int CALLBACK_Descending(LPARAM a, LPARAM b, LPARAM) {
    return static_cast<int>(b / 100 - a / 100);
}
int& Calls() {
    static int n = 0;
    return n;
}
int CALLBACK_Counted(LPARAM a, LPARAM b, LPARAM data) {
    ++Calls();
    return CALLBACK_Random(a, b, data);
}

std::vector<LPARAM> Params(HWND list) {
    std::vector<LPARAM> out;
    const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        LVITEMA v{};
        v.mask = LVIF_PARAM;
        v.iItem = i;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&v));
        out.push_back(v.lParam);
    }
    return out;
}

} // namespace

TEST_F(ListViewLayer, SortAnyComparison) {
    Parent p;
    MakeParent(p);
    HWND list = MakeList(p.top);
    AddColumn(list, "A", 100);
    std::vector<LPARAM> original;
    // Params: hundreds give the key, the rest the insertion order.
    for (int i = 0; i < 37; ++i) {
        const LPARAM param = (i % 4) * 100 + i;
        original.push_back(param);
        AddRow(list, {std::to_string(param)}, param);
    }
    std::mt19937 rng(7);

    struct Case {
        const char* name;
        PFNLVCOMPARE compare;
        LPARAM data;
    };
    const Case cases[] = {
        {"zero keeps the order", CALLBACK_Constant, 0},
        {"always greater", CALLBACK_Constant, 1},
        {"always less", CALLBACK_Constant, -1},
        {"random answers", CALLBACK_Random, reinterpret_cast<LPARAM>(&rng)},
        {"descending keys, stable", CALLBACK_Descending, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LPARAM> before = Params(list);
        ASSERT_TRUE(SendMessageA(list, LVM_SORTITEMS, static_cast<WPARAM>(c.data),
                                 reinterpret_cast<LPARAM>(c.compare)));
        std::vector<LPARAM> after = Params(list);
        // Every item is still there once, with its own text.
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(ItemText(list, static_cast<int>(i)), std::to_string(after[i]));
        }
        std::vector<LPARAM> a = after;
        std::vector<LPARAM> b = original;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
        if (c.compare == CALLBACK_Constant && c.data <= 0) {
            EXPECT_EQ(after, before);
        }
        if (c.compare == CALLBACK_Descending) {
            // Keys descending; within a key the order it had before.
            for (size_t i = 1; i < after.size(); ++i) {
                EXPECT_GE(after[i - 1] / 100, after[i] / 100);
                if (after[i - 1] / 100 == after[i] / 100) {
                    const auto at = [&](LPARAM v) {
                        return std::find(before.begin(), before.end(), v) - before.begin();
                    };
                    EXPECT_LT(at(after[i - 1]), at(after[i]));
                }
            }
        }
    }

    // A merge sort: at most n log2 n answers, whatever they are.
    Calls() = 0;
    ASSERT_TRUE(SendMessageA(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&rng),
                             reinterpret_cast<LPARAM>(CALLBACK_Counted)));
    EXPECT_LE(Calls(), 37 * 6);
    EXPECT_FALSE(SendMessageA(list, LVM_SORTITEMS, 0, 0));

    // The class library's items follow the window's order.
    auto form = MakeForm(300, 120);
    auto* view = AddTo<TListView>(form.get(), 0, 0, 300, 120);
    view->SetViewStyle(vsReport);
    view->GetColumns()->Add();
    for (const char* name : {"c", "a", "b"}) {
        view->GetItems()->Add()->SetCaption(name);
    }
    form->Show();
    LayerTest::Pump();
    ASSERT_TRUE(view->CustomSort(
        [](LPARAM a, LPARAM b, LPARAM) {
            return std::string(reinterpret_cast<TListItem*>(a)->GetCaption().c_str())
                .compare(reinterpret_cast<TListItem*>(b)->GetCaption().c_str());
        },
        0));
    std::string order;
    for (int i = 0; i < 3; ++i) {
        order += view->GetItems()->GetItem(i)->GetCaption().std_str();
        EXPECT_EQ(view->GetItems()->GetItem(i)->GetIndex(), i);
    }
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(ItemText(view->GetHandle(), 0), "a");
    // An item moved by an insertion or a deletion before it still knows
    // where it is.
    TListItem* first = view->GetItems()->GetItem(0);
    view->GetItems()->Insert(0)->SetCaption("z");
    EXPECT_EQ(first->GetIndex(), 1);
    EXPECT_EQ(ItemText(view->GetHandle(), 0), "z");
    view->GetItems()->Delete(0);
    EXPECT_EQ(first->GetIndex(), 0);
    DestroyWindow(p.top);
}

namespace {

// 30 rows "0".."29" in one column 300 pixels wide, in a list 200 wide
// showing six whole rows and a part of a seventh above the horizontal bar.
HWND MakeScrollingList(Parent& p) {
    HWND list = MakeList(p.top, 0, 200, 0);
    const int h = FontRowHeight();
    SetWindowPos(list, nullptr, 0, 0, 200, 6 * h + h / 2 + GetSystemMetrics(SM_CYHSCROLL),
                 SWP_NOZORDER | SWP_NOMOVE);
    AddColumn(list, "A", 300);
    for (int i = 0; i < 30; ++i) {
        AddRow(list, {std::to_string(i)});
    }
    EXPECT_EQ(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0), 6);
    return list;
}

} // namespace

TEST_F(ListViewLayer, KeysAndScrolling) {
    Parent p;
    MakeParent(p);
    HWND list = MakeScrollingList(p);
    const int h = FontRowHeight();
    SetFocus(list);

    struct Step {
        const char* name;
        UINT vk;
        int focused;
        int top;
    };
    const Step steps[] = {
        {"down from nothing focuses the first", VK_DOWN, 0, 0},
        {"down", VK_DOWN, 1, 0},
        {"end", VK_END, 29, 24},
        {"up", VK_UP, 28, 24},
        {"page up", VK_PRIOR, 23, 23},
        {"home", VK_HOME, 0, 0},
        {"page down", VK_NEXT, 5, 0},
        {"down past the page scrolls", VK_DOWN, 6, 1},
        {"F2 does nothing", VK_F1 + 1, 6, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        p.heard.clear();
        PressKey(s.vk);
        EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED),
                  s.focused);
        EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED),
                  s.focused);
        EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
        EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), s.top);
        ASSERT_FALSE(p.heard.empty());
        EXPECT_EQ(p.heard.front().code, LVN_KEYDOWN);
        EXPECT_EQ(p.heard.front().item, static_cast<int>(s.vk));
    }
    EXPECT_EQ(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0), 0);

    // Shift extends the selection only where several may be selected.
    RawKeyInput(true, VK_SHIFT);
    PressKey(VK_DOWN);
    RawKeyInput(false, VK_SHIFT);
    LayerTest::Pump();
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    SetWindowLongA(list, GWL_STYLE, GetWindowLongA(list, GWL_STYLE) | LVS_SINGLESEL);
    RawKeyInput(true, VK_SHIFT);
    PressKey(VK_DOWN);
    RawKeyInput(false, VK_SHIFT);
    LayerTest::Pump();
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);

    // Scrolling: rows vertically, pixels horizontally.
    ASSERT_TRUE(SendMessageA(list, LVM_ENSUREVISIBLE, 20, FALSE));
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 15);
    ASSERT_TRUE(SendMessageA(list, LVM_ENSUREVISIBLE, 2, FALSE));
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 2);
    SendMessageA(list, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 3);
    SendMessageA(list, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 24);
    RECT before = SubRect(list, 24, 0, LVIR_BOUNDS);
    SendMessageA(list, LVM_SCROLL, 7, 0);
    RECT after = SubRect(list, 24, 0, LVIR_BOUNDS);
    EXPECT_EQ(after.Left, before.Left - 7);
    SendMessageA(list, WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(SubRect(list, 24, 0, LVIR_BOUNDS).Left, 0);

    // A press on no item clears the selection; Ctrl toggles with several.
    SetWindowLongA(list, GWL_STYLE, GetWindowLongA(list, GWL_STYLE) & ~LVS_SINGLESEL);
    SendMessageA(list, LVM_ENSUREVISIBLE, 0, FALSE);
    ClickAt(list, 20, 2);
    RawKeyInput(true, VK_CONTROL);
    ClickAt(list, 20, h + 2);
    RawKeyInput(false, VK_CONTROL);
    LayerTest::Pump();
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(100, 0));
    ClickAt(list, 150, 2);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);

    // A double click answers NM_DBLCLK on its release; a right click NM_RCLICK.
    p.heard.clear();
    POINT at{20, h + 2};
    ClientToScreen(list, &at);
    RawMouseInput(RawMouseKind::Move, at);
    RawMouseInput(RawMouseKind::Press, at, 1);
    RawMouseInput(RawMouseKind::Release, at, 1);
    RawMouseInput(RawMouseKind::Press, at, 1);
    LayerTest::Pump();
    EXPECT_EQ(p.CountOf(NM_DBLCLK), 0) << "not before the release";
    RawMouseInput(RawMouseKind::Release, at, 1);
    LayerTest::Pump();
    EXPECT_EQ(p.CountOf(NM_CLICK), 1);
    EXPECT_EQ(p.CountOf(NM_DBLCLK), 1);
    LayerTest::Advance(2000);
    ClickAt(list, 20, 2 * h + 2, 2);
    EXPECT_EQ(p.CountOf(NM_RCLICK), 1);
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);

    // A slow second click on the focused item's label edits it; a double
    // click does not.
    ClickAt(list, 20, 2);
    EXPECT_EQ(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0), 0);
    SetWindowLongA(list, GWL_STYLE, GetWindowLongA(list, GWL_STYLE) | LVS_EDITLABELS);
    ClickAt(list, 20, 2);
    EXPECT_NE(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0), 0);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0), 0);
    DestroyWindow(p.top);
}

// Each bar's codes move its own axis only: rows up and down, pixels left
// and right, stopping at either end.
TEST_F(ListViewLayer, ScrollBarCodesOnEitherAxis) {
    Parent p;
    MakeParent(p);
    HWND list = MakeScrollingList(p);
    RECT client{};
    GetClientRect(list, &client);
    const int page = client.Right;
    const int rightmost = 300 - page;
    ASSERT_GT(rightmost, 16) << "room for two lines of 8 pixels";
    ASSERT_LT(rightmost, page) << "a page reaches either end";

    struct Step {
        const char* name;
        UINT msg;
        WORD code;
        int top;
        int x;
    };
    const Step steps[] = {
        {"a line down", WM_VSCROLL, SB_LINEDOWN, 1, 0},
        {"a page down", WM_VSCROLL, SB_PAGEDOWN, 7, 0},
        {"a line up", WM_VSCROLL, SB_LINEUP, 6, 0},
        {"to the bottom", WM_VSCROLL, SB_BOTTOM, 24, 0},
        {"no line past the bottom", WM_VSCROLL, SB_LINEDOWN, 24, 0},
        {"a page up", WM_VSCROLL, SB_PAGEUP, 18, 0},
        {"to the top", WM_VSCROLL, SB_TOP, 0, 0},
        {"no line above the top", WM_VSCROLL, SB_LINEUP, 0, 0},
        {"a line right", WM_HSCROLL, SB_LINERIGHT, 0, 8},
        {"another line right", WM_HSCROLL, SB_LINERIGHT, 0, 16},
        {"a line left", WM_HSCROLL, SB_LINELEFT, 0, 8},
        {"rows move without the columns", WM_VSCROLL, SB_LINEDOWN, 1, 8},
        {"the end of a scroll moves nothing", WM_HSCROLL, SB_ENDSCROLL, 1, 8},
        {"a page right stops at the right end", WM_HSCROLL, SB_PAGERIGHT, 1, rightmost},
        {"a page left stops at the left end", WM_HSCROLL, SB_PAGELEFT, 1, 0},
        {"to the right end", WM_HSCROLL, SB_RIGHT, 1, rightmost},
        {"no line past the right end", WM_HSCROLL, SB_LINERIGHT, 1, rightmost},
        {"columns move without the rows", WM_HSCROLL, SB_LEFT, 1, 0},
        {"no line left of the left end", WM_HSCROLL, SB_LINELEFT, 1, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        SendMessageA(list, s.msg, s.code, 0);
        EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), s.top);
        EXPECT_EQ(GetScrollPos(list, SB_VERT), s.top);
        EXPECT_EQ(GetScrollPos(list, SB_HORZ), s.x);
        EXPECT_EQ(SubRect(list, s.top, 0, LVIR_BOUNDS).Left, -s.x);
    }
    DestroyWindow(p.top);
}

namespace {

// A press, moves and a release through the input, in the header's client
// coordinates.
void DragOnHeader(HWND header, POINT from, POINT to) {
    POINT a = from;
    POINT b = to;
    ClientToScreen(header, &a);
    ClientToScreen(header, &b);
    RawMouseInput(RawMouseKind::Move, a);
    RawMouseInput(RawMouseKind::Press, a, 1);
    RawMouseInput(RawMouseKind::Move, POINT{(a.x + b.x) / 2, (a.y + b.y) / 2});
    RawMouseInput(RawMouseKind::Move, b);
    RawMouseInput(RawMouseKind::Release, b, 1);
    LayerTest::Pump();
    LayerTest::Advance(2000);
    LayerTest::Pump();
}

RECT HeaderItemRect(HWND header, int index) {
    RECT r{};
    EXPECT_TRUE(SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&r)));
    return r;
}

} // namespace

TEST_F(ListViewLayer, ColumnHeaderRelays) {
    Parent p;
    MakeParent(p);
    HWND list = MakeList(p.top, 0, 400, 200, true);
    AddColumn(list, "Trace", 100);
    AddColumn(list, "Name", 80);
    AddColumn(list, "Level", 100);
    AddRow(list, {"1", "a rather long name here", "-3"});
    AddRow(list, {"2", "patch", "-10"});
    auto* header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(GetParent(header), list);
    char cls[32] = {};
    GetClassNameA(header, cls, sizeof cls);
    EXPECT_STREQ(cls, "SysHeader32");
    EXPECT_TRUE(IsWindowVisible(header));
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(HeaderItemRect(header, 1).Left, 100);
    EXPECT_EQ(HeaderItemRect(header, 1).Right, 180);

    // Rows start below the header; hits there name no item.
    RECT headerRect{};
    GetClientRect(header, &headerRect);
    const int top = headerRect.Bottom;
    EXPECT_GT(top, 0);
    EXPECT_EQ(SubRect(list, 0, 1, LVIR_BOUNDS).Top, top);
    EXPECT_EQ(SubHit(list, 120, top + 2).iItem, 0);
    EXPECT_EQ(SubHit(list, 120, top - 2).iItem, -1);

    // An item click: LVN_COLUMNCLICK for its column.
    p.heard.clear();
    const RECT level = HeaderItemRect(header, 2);
    ClickAt(header, (level.Left + level.Right) / 2, 4);
    ASSERT_EQ(p.CountOf(LVN_COLUMNCLICK), 1);
    for (const Heard& h : p.heard) {
        if (h.code == LVN_COLUMNCLICK) {
            EXPECT_EQ(h.sub, 2);
            EXPECT_EQ(h.item, -1);
        }
    }
    EXPECT_EQ(p.CountOf(HDN_ITEMCLICKA), 1) << "passed on to the parent";

    // A right click on the header: its bare NM_RCLICK passed on, nothing more.
    p.heard.clear();
    POINT right{(level.Left + level.Right) / 2, 4};
    ClientToScreen(header, &right);
    RawMouseInput(RawMouseKind::Move, right);
    RawMouseInput(RawMouseKind::Press, right, 2);
    RawMouseInput(RawMouseKind::Release, right, 2);
    LayerTest::Pump();
    EXPECT_EQ(p.CountOf(NM_RCLICK), 1);
    EXPECT_EQ(p.CountOf(LVN_COLUMNCLICK), 0);

    // A divider double click fits the column to its widest cell.
    const RECT name = HeaderItemRect(header, 1);
    POINT divider{name.Right - 1, 4};
    ClientToScreen(header, &divider);
    for (int i = 0; i < 2; ++i) {
        RawMouseInput(RawMouseKind::Move, divider);
        RawMouseInput(RawMouseKind::Press, divider, 1);
        RawMouseInput(RawMouseKind::Release, divider, 1);
        LayerTest::Pump();
    }
    LayerTest::Advance(2000);
    LayerTest::Pump();
    const int fitted = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0));
    EXPECT_GT(fitted, 80);
    EXPECT_EQ(HeaderItemRect(header, 1).Right - HeaderItemRect(header, 1).Left, fitted);
    EXPECT_EQ(SubRect(list, 0, 2, LVIR_BOUNDS).Left, 100 + fitted);

    // Tracking a divider sizes the column.
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(80, 0));
    DragOnHeader(header, POINT{HeaderItemRect(header, 1).Right - 1, 4},
                 POINT{HeaderItemRect(header, 1).Right + 29, 4});
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), 110);

    // Dragging an item: a new column order only with header drag and drop.
    const RECT first = HeaderItemRect(header, 0);
    DragOnHeader(header, POINT{first.Left + 20, 4}, POINT{HeaderItemRect(header, 2).Right - 5, 4});
    int order[3] = {};
    SendMessageA(list, LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order));
    EXPECT_EQ(std::vector<int>(order, order + 3), std::vector<int>({0, 1, 2}));
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_HEADERDRAGDROP, LVS_EX_HEADERDRAGDROP);
    DragOnHeader(header, POINT{first.Left + 20, 4}, POINT{HeaderItemRect(header, 2).Right - 5, 4});
    SendMessageA(list, LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order));
    EXPECT_EQ(std::vector<int>(order, order + 3), std::vector<int>({1, 2, 0}));
    int headerOrder[3] = {};
    SendMessageA(header, HDM_GETORDERARRAY, 3, reinterpret_cast<LPARAM>(headerOrder));
    EXPECT_EQ(std::vector<int>(headerOrder, headerOrder + 3), std::vector<int>({1, 2, 0}));
    EXPECT_EQ(SubRect(list, 0, 0, LVIR_BOUNDS).Left, 0);
    EXPECT_EQ(SubRect(list, 0, 1, LVIR_BOUNDS).Left, 0);
    EXPECT_EQ(SubHit(list, 5, top + 2).iSubItem, 1);

    // Hidden by the style: rows move up.
    SetWindowLongA(list, GWL_STYLE, GetWindowLongA(list, GWL_STYLE) | LVS_NOCOLUMNHEADER);
    EXPECT_FALSE(IsWindowVisible(header));
    EXPECT_EQ(SubRect(list, 0, 1, LVIR_BOUNDS).Top, 0);
    DestroyWindow(p.top);
}
