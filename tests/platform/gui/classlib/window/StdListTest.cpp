// The "LISTBOX" class's messages, its notifications and owner draw.

#include "WindowTestSupport.h"
#include "platform/gui/Controls.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace wintest;

namespace {

// Checks the "LISTBOX" class through its messages, raw mouse and key input, and captured pixels.
// Each table entry pairs a list style with a function that gets a new bench: a parent window with
// one list in it. The parent's handler logs the list's notifications, answers its measuring
// requests and paints owner-drawn items in colours that tell the rows apart, so a case can compare
// messages, notifications and pixels. Input and painting take effect when the messages are pumped,
// so a case pumps before it reads a capture or a drawn state.
constexpr UINT kOdsSelected = 0x0001;
constexpr UINT kOdsDisabled = 0x0004;
constexpr UINT kOdsFocus = 0x0010;

std::string ItemText(HWND list, int i) {
    // LB_GETTEXT is given no buffer size, so an item must fit in 127 characters. The zeroed buffer
    // makes a failed call give an empty string.
    char buffer[128] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

void Add(HWND list, std::initializer_list<const char*> items) {
    for (const char* s : items) {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
}

// Takes client coordinates and turns them into screen ones for the raw input. It pumps before
// returning, so a modifier key held around the call is still down when the click is handled.
void Click(HWND list, int x, int y) {
    POINT p{x, y};
    ClientToScreen(list, &p);
    RawMouseInput(RawMouseKind::Press, p, 1);
    RawMouseInput(RawMouseKind::Release, p, 1);
    LayerTest::Pump();
}

// The result is in client coordinates, ready for Click; the item must be scrolled into view for a
// click there to reach it.
POINT ItemCentre(HWND list, int i) {
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return POINT{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// A parent that logs the list's notifications and draws owner-drawn items
// in a colour of their own.
struct ListBench {
    HWND top = nullptr;
    HWND list = nullptr;
    // Notification codes in the order they came; the list's creation is not in it, since its
    // handle is not yet stored then.
    std::vector<WORD> notes;
    std::vector<UINT> drawnStates; // by item, the last state drawn
    // One entry per measuring request, so a repeated item number would show that an item was
    // measured twice.
    std::vector<UINT> measured;
    // Asked at each measuring request. A case that needs other heights must replace it before it
    // adds items.
    std::function<UINT(UINT)> heightOf = [](UINT) { return 13u; };

    // Item 0 gives (0, 200, 100) and item 3 gives (120, 140, 100); the colours repeat after six
    // items. Red stays at 200 or less, so no item matches the pure red of a selected one.
    static COLORREF Colour(UINT i) { return RGB(40 * (i % 6), 200 - 20 * (i % 6), 100); }

    // The default of 95 is no multiple of the item height 13: seven items take 91, which leaves 4
    // pixels to tell whole-item sizing from exact sizing.
    ListBench(DWORD style, int height = 95) {
        top = Top(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
        // In place before the list is created, because an owner-drawn list may ask for its item
        // height during creation.
        Handlers()[top] = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_COMMAND && reinterpret_cast<HWND>(l) == list) {
                notes.push_back(HIWORD(w));
            }
            if (m == WM_MEASUREITEM) {
                auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
                measured.push_back(mis->itemID);
                mis->itemHeight = heightOf(mis->itemID);
                return TRUE;
            }
            if (m == WM_DRAWITEM) {
                const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
                if (drawnStates.size() <= dis->itemID) {
                    // Items not drawn yet are marked 0xFFFF, which no case expects, so a gap
                    // cannot pass for a state of 0.
                    drawnStates.resize(dis->itemID + 1, 0xFFFF);
                }
                drawnStates[dis->itemID] = dis->itemState;
                // Deliberately larger than the item: the list clips it.
                RECT r = dis->rcItem;
                r.Top -= 5;
                r.Bottom += 5;
                HBRUSH b = CreateSolidBrush(
                    (dis->itemState & kOdsSelected) != 0 ? RGB(255, 0, 0) : Colour(dis->itemID));
                FillRect(dis->hDC, &r, b);
                DeleteObject(b);
                return TRUE;
            }
            return DefWindowProcA(h, m, w, l);
        };
        // LBS_NOTIFY is added for all cases; without it the parent would hear of no selection
        // change or double click. The list does not get the focus here, so a case that sends keys
        // must focus or click it first.
        list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | style, 10, 10,
                               150, height, top, reinterpret_cast<HMENU>(static_cast<intptr_t>(9)),
                               nullptr, nullptr);
        LayerTest::Pump();
    }
};

struct ListCase {
    // Used in the test's name, so it must be unique and free of spaces and punctuation.
    const char* name;
    DWORD style;
    std::function<void(ListBench&)> run;
};

class ListMessages : public LayerFixture, public ::testing::WithParamInterface<ListCase> {};

const ListCase kListCases[] = {
    {"AddInsertDeleteResetCount", 0,
     [](ListBench& b) {
         Add(b.list, {"one", "two"});
         EXPECT_EQ(SendMessageA(b.list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("between")),
                   1);
         // Index -1 appends, even in an unsorted list: after "one", "between" and "two" the new
         // item gets index 3.
         EXPECT_EQ(SendMessageA(b.list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>("last")),
                   3);
         EXPECT_EQ(SendMessageA(b.list, LB_GETCOUNT, 0, 0), 4);
         EXPECT_EQ(ItemText(b.list, 1), "between");
         EXPECT_EQ(SendMessageA(b.list, LB_GETTEXTLEN, 1, 0), 7);
         // Deleting answers with the number of items left, not with the index.
         EXPECT_EQ(SendMessageA(b.list, LB_DELETESTRING, 0, 0), 3);
         EXPECT_EQ(ItemText(b.list, 0), "between");
         EXPECT_EQ(SendMessageA(b.list, LB_DELETESTRING, 7, 0), LB_ERR);
         // No buffer is passed, so the index has to be refused before any text is written.
         EXPECT_EQ(SendMessageA(b.list, LB_GETTEXT, 7, 0), LB_ERR);
         SendMessageA(b.list, LB_RESETCONTENT, 0, 0);
         EXPECT_EQ(SendMessageA(b.list, LB_GETCOUNT, 0, 0), 0);
     }},
    {"StandardItemsShowTheirSelection", 0,
     [](ListBench& b) {
         Add(b.list, {"a", "b", "c"});
         SendMessageA(b.list, LB_SETCURSEL, 1, 0);
         LayerTest::Pump();
         RECT r{};
         SendMessageA(b.list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
         const CapturedImage img = LayerTest::Capture(b.list);
         // The style shades the system's highlight colour a little.
         const COLORREF selected = img.At(r.Right - 10, (r.Top + r.Bottom) / 2);
         const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
         EXPECT_LE(std::abs(GetBValue(selected) - GetBValue(highlight)), 24)
             << std::hex << selected;
         EXPECT_LE(std::abs(GetRValue(selected) - GetRValue(highlight)), 24)
             << std::hex << selected;
         // Five pixels below item 1 is item 2, which must keep the plain background. Measuring
         // near the right edge keeps clear of the text.
         EXPECT_EQ(img.At(r.Right - 10, r.Bottom + 5), GetSysColor(COLOR_WINDOW));
     }},
    {"SortedAddKeepsTheOrder", LBS_SORT,
     [](ListBench& b) {
         // Added out of order on purpose: the list itself has to place each item.
         Add(b.list, {"pear", "Apple", "fig"});
         EXPECT_EQ(ItemText(b.list, 0), "Apple");
         EXPECT_EQ(ItemText(b.list, 1), "fig");
         EXPECT_EQ(ItemText(b.list, 2), "pear");
     }},
    {"SingleSelectionByProgramIsNotAnnounced", 0,
     [](ListBench& b) {
         Add(b.list, {"a", "b", "c"});
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), LB_ERR);
         EXPECT_EQ(SendMessageA(b.list, LB_SETCURSEL, 2, 0), 2);
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), 2);
         EXPECT_EQ(SendMessageA(b.list, LB_GETSEL, 2, 0), 1);
         // Clearing the selection answers LB_ERR although it works; the next check shows the
         // cleared state.
         EXPECT_EQ(SendMessageA(b.list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), LB_ERR);
         EXPECT_EQ(SendMessageA(b.list, LB_GETSELCOUNT, 0, 0), LB_ERR); // single selection
         EXPECT_TRUE(b.notes.empty());
     }},
    {"UserSelectionIsAnnouncedAndADoubleClickToo", 0,
     [](ListBench& b) {
         Add(b.list, {"a", "b", "c"});
         const POINT p = ItemCentre(b.list, 1);
         Click(b.list, p.x, p.y);
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), 1);
         EXPECT_EQ(b.notes, (std::vector<WORD>{LBN_SELCHANGE}));
         // The click also brings the focus, which the Down key below relies on.
         EXPECT_EQ(GetFocus(), b.list);
         RawKeyInput(true, VK_DOWN);
         RawKeyInput(false, VK_DOWN);
         LayerTest::Pump();
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), 2);
         EXPECT_EQ(b.notes.size(), 2u);
         b.notes.clear();
         POINT s = ItemCentre(b.list, 0);
         ClientToScreen(b.list, &s);
         // Both clicks go in at the same point before the pump, so they count as a double click.
         RawMouseInput(RawMouseKind::Press, s, 1);
         RawMouseInput(RawMouseKind::Release, s, 1);
         RawMouseInput(RawMouseKind::Press, s, 1);
         RawMouseInput(RawMouseKind::Release, s, 1);
         LayerTest::Pump();
         // Stops the case here if nothing was logged, since back() on an empty vector is
         // undefined.
         ASSERT_FALSE(b.notes.empty());
         // The first click may log a selection change, so the last entry is the one that matters.
         EXPECT_EQ(b.notes.back(), LBN_DBLCLK);
     }},
    {"MultipleSelection", LBS_MULTIPLESEL,
     [](ListBench& b) {
         Add(b.list, {"a", "b", "c", "d"});
         // The state is the first parameter and the index the second; success answers 0.
         EXPECT_EQ(SendMessageA(b.list, LB_SETSEL, TRUE, 1), 0);
         EXPECT_EQ(SendMessageA(b.list, LB_SETSEL, TRUE, 3), 0);
         EXPECT_EQ(SendMessageA(b.list, LB_GETSELCOUNT, 0, 0), 2);
         // The -1 entries cannot be mistaken for an index, so a row left unwritten would show.
         int rows[4] = {-1, -1, -1, -1};
         EXPECT_EQ(SendMessageA(b.list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(rows)), 2);
         EXPECT_EQ(rows[0], 1);
         EXPECT_EQ(rows[1], 3);
         // Setting the one current item belongs to single selection and is refused here.
         EXPECT_EQ(SendMessageA(b.list, LB_SETCURSEL, 1, 0), LB_ERR);
         SendMessageA(b.list, LB_SETCARETINDEX, 2, 0);
         EXPECT_EQ(SendMessageA(b.list, LB_GETCARETINDEX, 0, 0), 2);
         EXPECT_EQ(SendMessageA(b.list, LB_GETSELCOUNT, 0, 0), 2); // the caret selects nothing
         // Index -1 stands for all items.
         SendMessageA(b.list, LB_SETSEL, FALSE, -1);
         EXPECT_EQ(SendMessageA(b.list, LB_GETSELCOUNT, 0, 0), 0);
         const POINT p = ItemCentre(b.list, 2);
         Click(b.list, p.x, p.y);
         EXPECT_EQ(SendMessageA(b.list, LB_GETSEL, 2, 0), 1);
         // The selections made by message above left no entry; the click alone did.
         EXPECT_EQ(b.notes, (std::vector<WORD>{LBN_SELCHANGE}));
     }},
    {"ExtendedSelectionTakesShiftAndCtrlClicks", LBS_EXTENDEDSEL,
     [](ListBench& b) {
         Add(b.list, {"a", "b", "c", "d", "e"});
         POINT p = ItemCentre(b.list, 1);
         Click(b.list, p.x, p.y);
         RawKeyInput(true, VK_SHIFT);
         p = ItemCentre(b.list, 3);
         // The first click set the anchor at item 1, so Shift extends the selection to items 1, 2
         // and 3.
         Click(b.list, p.x, p.y);
         RawKeyInput(false, VK_SHIFT);
         EXPECT_EQ(SendMessageA(b.list, LB_GETSELCOUNT, 0, 0), 3);
         RawKeyInput(true, VK_CONTROL);
         p = ItemCentre(b.list, 2);
         // Ctrl turns item 2 off and leaves the rest, so items 1 and 3 stay selected.
         Click(b.list, p.x, p.y);
         RawKeyInput(false, VK_CONTROL);
         LayerTest::Pump();
         EXPECT_EQ(SendMessageA(b.list, LB_GETSELCOUNT, 0, 0), 2);
         EXPECT_EQ(SendMessageA(b.list, LB_GETSEL, 2, 0), 0);
         EXPECT_EQ(b.notes.size(), 3u);
     }},
    {"DataTopIndexAndItemGeometry", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
     [](ListBench& b) {
         // Twenty items of 13 pixels need 260, well over the height of 95, so the list can scroll.
         for (int i = 0; i < 20; ++i) {
             SendMessageA(b.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
         }
         EXPECT_EQ(SendMessageA(b.list, LB_SETITEMDATA, 4, 1234), TRUE);
         EXPECT_EQ(SendMessageA(b.list, LB_GETITEMDATA, 4, 0), 1234);
         EXPECT_EQ(SendMessageA(b.list, LB_GETITEMHEIGHT, 0, 0), 13);
         RECT r{};
         SendMessageA(b.list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
         // Two items of 13 lie above item 2, so it spans 26 to 39.
         EXPECT_EQ(r.Top, 26);
         EXPECT_EQ(r.Bottom, 39);
         EXPECT_EQ(r.Left, 0);
         // The low word is the item, here 30 / 13 = 2; the high word is 0 when the point is inside
         // the client area.
         EXPECT_EQ(LOWORD(SendMessageA(b.list, LB_ITEMFROMPOINT, 0, MAKELPARAM(140, 30))), 2);
         EXPECT_EQ(HIWORD(SendMessageA(b.list, LB_ITEMFROMPOINT, 0, MAKELPARAM(140, 30))), 0);
         EXPECT_EQ(SendMessageA(b.list, LB_GETTOPINDEX, 0, 0), 0);
         SendMessageA(b.list, LB_SETTOPINDEX, 5, 0);
         EXPECT_EQ(SendMessageA(b.list, LB_GETTOPINDEX, 0, 0), 5);
         SendMessageA(b.list, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&r));
         EXPECT_EQ(r.Top, 0);
         // The answer counts from the top item: y = 14 is in the second visible row, so 5 + 1 = 6.
         EXPECT_EQ(LOWORD(SendMessageA(b.list, LB_ITEMFROMPOINT, 0, MAKELPARAM(10, 14))), 6);
         EXPECT_EQ(SendMessageA(b.list, LB_SETITEMHEIGHT, 0, MAKELPARAM(20, 0)), 0);
         EXPECT_EQ(SendMessageA(b.list, LB_GETITEMHEIGHT, 0, 0), 20);
     }},
    {"VariableHeightsAreMeasuredOncePerItem", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS,
     [](ListBench& b) {
         // Gives heights of 10, 15 and 20, so item 2 starts at 10 + 15 = 25 and ends at 45. It
         // must be set before the items are added, which is when they are measured.
         b.heightOf = [](UINT i) { return 10u + 5u * i; };
         Add(b.list, {"a", "b", "c"});
         EXPECT_EQ(b.measured, (std::vector<UINT>{0, 1, 2}));
         EXPECT_EQ(SendMessageA(b.list, LB_GETITEMHEIGHT, 2, 0), 20);
         RECT r{};
         SendMessageA(b.list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
         EXPECT_EQ(r.Top, 25);
         EXPECT_EQ(r.Bottom, 45);
         InvalidateRect(b.list, nullptr, TRUE);
         LayerTest::Pump();
         EXPECT_EQ(b.measured.size(), 3u); // painting measures nothing again
     }},
    {"OwnerDrawStatesAndPixels", LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT,
     [](ListBench& b) {
         for (int i = 0; i < 4; ++i) {
             // Without LBS_HASSTRINGS the parameter is kept as the item's data and is not read as
             // a string pointer.
             SendMessageA(b.list, LB_ADDSTRING, 0, 100 + i); // item data, no strings
         }
         EXPECT_EQ(SendMessageA(b.list, LB_GETITEMDATA, 2, 0), 102);
         SendMessageA(b.list, LB_SETCURSEL, 1, 0);
         SetFocus(b.list);
         LayerTest::Pump();
         // Makes sure the entries read below exist.
         ASSERT_GE(b.drawnStates.size(), 4u);
         EXPECT_EQ(b.drawnStates[0], 0u);
         EXPECT_EQ(b.drawnStates[1], kOdsSelected | kOdsFocus);
         const CapturedImage img = LayerTest::Capture(b.list);
         EXPECT_EQ(img.At(75, 6), ListBench::Colour(0));
         // The last pixel row of item 0. Item 1 starts at 13 but its fill starts at 8, so without
         // clipping this would be red.
         EXPECT_EQ(img.At(75, 12), ListBench::Colour(0)); // the next item's drawing stays out
         EXPECT_EQ(img.At(75, 19), RGB(255, 0, 0));
         // Item 3 spans 39 to 52.
         EXPECT_EQ(img.At(75, 45), ListBench::Colour(3));
         EXPECT_EQ(img.At(75, 60), GetSysColor(COLOR_WINDOW)); // below the items
         EnableWindow(b.list, FALSE);
         LayerTest::Pump();
         EXPECT_EQ(b.drawnStates[0], kOdsDisabled);
     }},
    {"OddRowsKeepTheirDevicePixels", LBS_NOINTEGRALHEIGHT | WS_VSCROLL,
     [](ListBench& b) {
         // At a device scale of 2 too, rows of 13 pixels lie 13 apart:
         // shown, clicked and scrolled by the device pixel.
         for (int i = 0; i < 20; ++i) {
             SendMessageA(b.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
         }
         // Sets the height to 13 explicitly, since a standard list would otherwise take it from
         // its font.
         SendMessageA(b.list, LB_SETITEMHEIGHT, 0, MAKELPARAM(13, 0));
         SendMessageA(b.list, LB_SETCURSEL, 1, 0);
         LayerTest::Pump();
         // The selection's colour, as the style shades it.
         const auto selected = [](COLORREF c) { return GetBValue(c) > 150 && GetRValue(c) < 100; };
         CapturedImage img = LayerTest::Capture(b.list);
         // Item 1 covers rows 13 to 25; the four points are the first and last row inside it and
         // their neighbours outside.
         EXPECT_FALSE(selected(img.At(40, 12)));
         EXPECT_TRUE(selected(img.At(40, 13)));
         EXPECT_TRUE(selected(img.At(40, 25)));
         EXPECT_FALSE(selected(img.At(40, 26)));
         // Row 26 is the first of item 2, 38 its last, and 39 the first of item 3, so clicks must
         // split at the same pixels as the painting.
         Click(b.list, 40, 26);
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), 2);
         Click(b.list, 40, 38);
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), 2);
         Click(b.list, 40, 39);
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), 3);
         // 95 pixels hold 7 whole rows: the top row goes as far as 13.
         SendMessageA(b.list, LB_SETTOPINDEX, 19, 0);
         EXPECT_EQ(SendMessageA(b.list, LB_GETTOPINDEX, 0, 0), 13);
         SendMessageA(b.list, LB_SETCURSEL, 14, 0);
         LayerTest::Pump();
         img = LayerTest::Capture(b.list);
         // With item 13 on top, item 14 is the second row and again covers 13 to 25.
         EXPECT_TRUE(selected(img.At(40, 13)));
         EXPECT_FALSE(selected(img.At(40, 26)));
         // Keys move the caret by rows and keep it in view.
         SendMessageA(b.list, LB_SETCURSEL, 0, 0);
         SetFocus(b.list);
         for (int i = 0; i < 7; ++i) {
             RawKeyInput(true, VK_DOWN);
             RawKeyInput(false, VK_DOWN);
         }
         LayerTest::Pump();
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), 7);
         // Item 7 is the eighth row and seven fit, so the list scrolls by one: 7 - 6 = 1.
         EXPECT_EQ(SendMessageA(b.list, LB_GETTOPINDEX, 0, 0), 1);
         // A page is the 7 rows the view holds: the caret moves by 6.
         RawKeyInput(true, VK_NEXT);
         RawKeyInput(false, VK_NEXT);
         LayerTest::Pump();
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), 13);
         // The caret goes from 7 to 13 and becomes the bottom row, so the top is 13 - 6 = 7.
         EXPECT_EQ(SendMessageA(b.list, LB_GETTOPINDEX, 0, 0), 7);
         RawKeyInput(true, VK_PRIOR);
         RawKeyInput(false, VK_PRIOR);
         LayerTest::Pump();
         EXPECT_EQ(SendMessageA(b.list, LB_GETCURSEL, 0, 0), 7);
         // Going back 6 lands on item 7, which is already the top row, so nothing scrolls.
         EXPECT_EQ(SendMessageA(b.list, LB_GETTOPINDEX, 0, 0), 7);
     }},
    {"IntegralHeightShowsWholeItems", LBS_OWNERDRAWFIXED,
     [](ListBench& b) {
         for (int i = 0; i < 12; ++i) {
             SendMessageA(b.list, LB_ADDSTRING, 0, i);
         }
         LayerTest::Pump();
         RECT w{};
         GetWindowRect(b.list, &w);
         EXPECT_EQ(w.Height(), 91); // 95 shrinks to 7 items of 13
         const CapturedImage img = LayerTest::Capture(b.top);
         // The capture is of the parent, so the list's offset of 10 is added; the point is in the
         // middle of item 6, the last whole one.
         EXPECT_EQ(img.At(80, 10 + 6 * 13 + 6), ListBench::Colour(6));
         // Below the shrunk list the parent shows, as far from the list.
         EXPECT_EQ(img.At(80, 10 + 92), img.At(250, 150));
         // Resizing rounds down as well: 70 holds 5 items of 13, which makes 65.
         SetWindowPos(b.list, nullptr, 0, 0, 150, 70, SWP_NOMOVE | SWP_NOZORDER);
         GetWindowRect(b.list, &w);
         EXPECT_EQ(w.Height(), 65);
     }},
    {"NoIntegralHeightKeepsTheHeight", LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT,
     [](ListBench& b) {
         RECT w{};
         GetWindowRect(b.list, &w);
         EXPECT_EQ(w.Height(), 95);
     }},
    {"FontHeightAndDialogCodes", 0,
     [](ListBench& b) {
         HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
         SendMessageA(b.list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
         EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(b.list, WM_GETFONT, 0, 0)), font);
         HDC dc = CreateCompatibleDC(nullptr);
         // Measures the same font in a memory context, so the expected height follows the
         // machine's font and is not a fixed number.
         SelectObject(dc, font);
         TEXTMETRICA tm{};
         GetTextMetricsA(dc, &tm);
         DeleteDC(dc);
         EXPECT_EQ(SendMessageA(b.list, LB_GETITEMHEIGHT, 0, 0), tm.tmHeight);
         EXPECT_EQ(SendMessageA(b.list, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
         EXPECT_EQ(SendMessageA(b.list, 0x01AA /* unknown */, 0, 0), 0);
     }},
};

std::string CaseName(const ::testing::TestParamInfo<ListCase>& info) {
    return info.param.name;
}

} // namespace

TEST_P(ListMessages, Answers) {
    // Uses the default height of 95, on which the row counts in the cases depend.
    ListBench bench(GetParam().style);
    GetParam().run(bench);
}

INSTANTIATE_TEST_SUITE_P(ListBox, ListMessages, ::testing::ValuesIn(kListCases), CaseName);
