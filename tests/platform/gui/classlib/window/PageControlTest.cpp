// Page controls on the tab strip: the user's changes asked and told, the
// program's silent, hidden tabs, no active page, bottom tabs and images.

#include "ComCtrlsTestSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using Com = LayerFixture;

// What a page-control test works on: the form, the control, its sheets and a log of the events
// fired. The form owns the sheets, so the raw pointers here stay good only while it lives, and a
// test that deletes a sheet must take its pointer out of `sheets` by hand. `sheets` keeps the
// order of creation, which stops matching the page order once a page is moved.
struct Pages {
    std::unique_ptr<TForm> form;
    TPageControl* pc = nullptr;
    std::vector<TTabSheet*> sheets;
    std::vector<std::string> events;
    bool refuse = false;
};

// Builds a shown form whose page control holds `count` sheets captioned Page0, Page1 and so on,
// with the first one active. The result lives on the heap because the event handlers keep a raw
// pointer to it, which stays valid however the unique_ptr is moved.
std::unique_ptr<Pages> MakePages(int count, TTabPosition position = tpTop) {
    auto p = std::make_unique<Pages>();
    p->form = MakeForm();
    p->pc = AddTo<TPageControl>(p->form.get(), 10, 10, 280, 180);
    p->pc->SetTabPosition(position);
    for (int i = 0; i < count; ++i) {
        auto* sheet = new TTabSheet(p->form.get());
        sheet->SetCaption(AnsiString("Page") + AnsiString(std::to_string(i).c_str()));
        sheet->SetPageControl(p->pc);
        p->sheets.push_back(sheet);
    }
    // Done before the handlers are attached, so choosing the first page cannot reach the log.
    p->pc->SetActivePageIndex(0);
    Pages* raw = p.get();
    p->pc->OnChanging = [raw](TObject*, bool& allow) {
        raw->events.push_back("changing");
        // `refuse` is read each time the event fires, so a test can switch between vetoing and
        // allowing without attaching a new handler.
        allow = !raw->refuse;
    };
    p->pc->OnChange = [raw](TObject*) { raw->events.push_back("change"); };
    p->form->Show();
    LayerTest::Pump();
    return p;
}

// Returns the middle of a tab in screen coordinates, as the raw mouse input takes them. `tab`
// counts places on the strip, not pages: with page 1 hidden, tab 1 is page 2. The check does not
// stop the test, so if no rectangle comes back the point falls on the control's client origin.
POINT TabCentre(TPageControl* pc, int tab) {
    RECT r{};
    EXPECT_TRUE(SendMessageA(pc->GetHandle(), TCM_GETITEMRECT, static_cast<WPARAM>(tab),
                             reinterpret_cast<LPARAM>(&r)));
    POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    ClientToScreen(pc->GetHandle(), &p);
    return p;
}

// Presses and releases at one point worked out beforehand, since a page change could alter the
// strip in between. It pumps before returning, so callers can check pages and events at once.
void ClickTab(TPageControl* pc, int tab) {
    const POINT p = TabCentre(pc, tab);
    RawMouseInput(RawMouseKind::Press, p, 1);
    RawMouseInput(RawMouseKind::Release, p, 1);
    LayerTest::Pump();
}

// Goes to the next page, or with `shift` to the one before. The modifiers go down before Tab and
// come up after it, so that Tab is seen with them held; releasing Ctrl earlier would make it a
// plain Tab.
void CtrlTab(bool shift = false) {
    RawKeyInput(true, VK_CONTROL);
    if (shift) {
        RawKeyInput(true, VK_SHIFT);
    }
    RawKeyInput(true, VK_TAB, 0, false, u"");
    RawKeyInput(false, VK_TAB);
    if (shift) {
        RawKeyInput(false, VK_SHIFT);
    }
    RawKeyInput(false, VK_CONTROL);
    LayerTest::Pump();
}

// Sends one key without modifiers to whatever has the focus, so the caller must focus the control
// first.
void Key(UINT vk) {
    RawKeyInput(true, vk, 0, false, u"");
    RawKeyInput(false, vk);
    LayerTest::Pump();
}

// Which sheets show.
std::vector<bool> Shown(const Pages& p) {
    std::vector<bool> shown;
    for (TTabSheet* s : p.sheets) {
        // Both the sheet's own property and its window must agree. IsWindowVisible also needs
        // every parent visible, so this reads true only on a shown form. A sheet whose property is
        // false is not asked for its handle at all.
        shown.push_back(s->GetVisible() && IsWindowVisible(s->GetHandle()));
    }
    return shown;
}

// Asks the strip itself rather than the control's properties, so a test can tell when the two
// disagree. The answer is a tab index, which hidden tabs make smaller than the page index, or -1
// for no selection.
int CurSel(TPageControl* pc) {
    return static_cast<int>(SendMessageA(pc->GetHandle(), TCM_GETCURSEL, 0, 0));
}

// A list of `count` red 8 x 8 images.
std::unique_ptr<TImageList> RedImages(int count) {
    auto images = std::make_unique<TImageList>(nullptr, 8, 8);
    TBitmap bitmap;
    // One wide bitmap holds all the images side by side, and the list cuts it up by its own image
    // width: for a count of 2 it is 16 x 8 and yields images 0 and 1.
    bitmap.SetSize(8 * count, 8);
    bitmap.GetCanvas()->GetBrush()->SetColor(clRed);
    bitmap.GetCanvas()->FillRect(TRect(0, 0, 8 * count, 8));
    images->AddMasked(&bitmap, clNone);
    return images;
}

} // namespace

TEST_F(Com, PageVeto) {
    auto p = MakePages(3);
    // The arrow keys below act on the strip only while it has the focus.
    p->pc->SetFocus();
    LayerTest::Pump();

    // A refusing OnChanging keeps the page on a click and on Ctrl+Tab.
    p->refuse = true;
    ClickTab(p->pc, 1);
    EXPECT_EQ(p->events, (std::vector<std::string>{"changing"}));
    EXPECT_EQ(p->pc->GetActivePageIndex(), 0);
    // The strip must have stayed on the old tab too, not just the control's property.
    EXPECT_EQ(CurSel(p->pc), 0);
    p->events.clear();
    CtrlTab();
    EXPECT_EQ(p->events, (std::vector<std::string>{"changing"}));
    EXPECT_EQ(p->pc->GetActivePageIndex(), 0);
    p->events.clear();
    Key(VK_RIGHT);
    EXPECT_EQ(p->events, (std::vector<std::string>{"changing"}));
    EXPECT_EQ(p->pc->GetActivePageIndex(), 0);
    EXPECT_EQ(Shown(*p), (std::vector<bool>{true, false, false}));

    // Allowed, each of them changes the page and tells after.
    p->refuse = false;
    p->events.clear();
    ClickTab(p->pc, 1);
    EXPECT_EQ(p->events, (std::vector<std::string>{"changing", "change"}));
    EXPECT_EQ(p->pc->GetActivePageIndex(), 1);
    EXPECT_EQ(Shown(*p), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(GetFocus(), p->pc->GetHandle());
    p->events.clear();
    CtrlTab();
    EXPECT_EQ(p->pc->GetActivePageIndex(), 2);
    CtrlTab(); // wraps
    EXPECT_EQ(p->pc->GetActivePageIndex(), 0);
    // From page 1 the three chords go to 2, to 0 by wrapping, and back to 2 by wrapping the other
    // way. Each logs its own pair, hence six entries.
    CtrlTab(true);
    EXPECT_EQ(p->pc->GetActivePageIndex(), 2);
    EXPECT_EQ(p->events, (std::vector<std::string>{"changing", "change", "changing", "change",
                                                   "changing", "change"}));
    p->events.clear();
    Key(VK_LEFT);
    EXPECT_EQ(p->pc->GetActivePageIndex(), 1);
    EXPECT_EQ(CurSel(p->pc), 1);
    EXPECT_EQ(p->events, (std::vector<std::string>{"changing", "change"}));

    // The program's change fires neither event.
    p->events.clear();
    p->pc->SetActivePageIndex(2);
    EXPECT_TRUE(p->events.empty());
    EXPECT_EQ(p->pc->GetActivePage(), p->sheets[2]);
    EXPECT_EQ(CurSel(p->pc), 2);
    EXPECT_EQ(Shown(*p), (std::vector<bool>{false, false, true}));

    // The wheel over the strip changes nothing.
    const POINT over = TabCentre(p->pc, 1);
    RawMouseInput(RawMouseKind::Move, over);
    RawMouseInput(RawMouseKind::Wheel, over, 0, -WHEEL_DELTA);
    RawMouseInput(RawMouseKind::Wheel, over, 0, WHEEL_DELTA);
    LayerTest::Pump();
    // A turn down and a turn up could cancel out and end on page 2 again, so the empty log is what
    // shows that neither of them changed the page.
    EXPECT_TRUE(p->events.empty());
    EXPECT_EQ(p->pc->GetActivePageIndex(), 2);
    EXPECT_EQ(CurSel(p->pc), 2);
}

TEST_F(Com, CtrlTabWorksFromAControlOnTheSheetAndSkipsHiddenTabs) {
    auto p = MakePages(4);
    // The child is itself a page control, but one without pages, so the chord has to reach the
    // outer control for the page to change.
    auto* inner =
        AddTo<TPageControl>(p->form.get(), 5, 5, 100, 60, p->sheets[0]); // any focusable child
    p->sheets[1]->SetTabVisible(false);
    inner->SetFocus();
    LayerTest::Pump();
    // Without the focus on the child the chord would not test the path from inside a sheet.
    ASSERT_EQ(GetFocus(), inner->GetHandle());
    CtrlTab();
    EXPECT_EQ(p->pc->GetActivePageIndex(), 2);
    CtrlTab(true);
    EXPECT_EQ(p->pc->GetActivePageIndex(), 0);
}

// An index outside the pages leaves no page active, the strip keeping its
// highlight; a click on any tab, the highlighted one too, activates it.
TEST_F(Com, OutOfRangeIndexLeavesNoActivePage) {
    auto p = MakePages(3);
    p->pc->SetActivePageIndex(1);
    LayerTest::Pump();
    RECT row{};
    SendMessageA(p->pc->GetHandle(), TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
    // The rectangle of the last tab, stretched to the left edge, covers the whole row of tabs, so
    // comparing its pixels catches a change of highlight on any of the three.
    row.Left = 0;
    auto strip = [&] {
        const CapturedImage image = LayerTest::Capture(p->pc->GetHandle());
        std::vector<COLORREF> pixels;
        for (int y = row.Top; y < row.Bottom; ++y) {
            for (int x = row.Left; x < row.Right; ++x) {
                pixels.push_back(image.At(x, y));
            }
        }
        return pixels;
    };
    const std::vector<COLORREF> highlighted = strip();
    // The first index past three pages, one well past them, and the usual "none".
    for (int bad : {3, 7, -1}) {
        SCOPED_TRACE(bad);
        // Every round starts from page 1 again, so the highlight left behind is tab 1 each time
        // and can be compared with the one picture taken before the loop.
        p->pc->SetActivePageIndex(1);
        p->pc->SetActivePageIndex(bad);
        EXPECT_EQ(p->pc->GetActivePageIndex(), -1);
        EXPECT_EQ(p->pc->GetActivePage(), nullptr);
        EXPECT_EQ(Shown(*p), (std::vector<bool>{false, false, false}));
        EXPECT_EQ(CurSel(p->pc), -1);
        LayerTest::Pump();
        EXPECT_EQ(strip(), highlighted); // the strip still shows tab 1 chosen
    }
    // All the changes so far came from the program, so nothing has been logged, and the click
    // below starts from an empty log.
    EXPECT_TRUE(p->events.empty());
    // The highlighted tab (1) activates on a click.
    ClickTab(p->pc, 1);
    EXPECT_EQ(p->pc->GetActivePageIndex(), 1);
    EXPECT_EQ(Shown(*p), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(p->events, (std::vector<std::string>{"changing", "change"}));
    // This time the click is on a tab other than the highlighted one, which is still tab 2's
    // neighbour.
    p->pc->SetActivePageIndex(5);
    ClickTab(p->pc, 2);
    EXPECT_EQ(p->pc->GetActivePageIndex(), 2);
    // Ctrl+Tab from no page starts at the first.
    p->pc->SetActivePageIndex(-1);
    p->pc->SetFocus();
    CtrlTab();
    EXPECT_EQ(p->pc->GetActivePageIndex(), 0);
}

// Hiding the active tab activates the tab now at its place (the last one
// when it was last), none when none is left; ActivePageIndex counts hidden
// sheets.
TEST_F(Com, HidingTheActiveTab) {
    auto p = MakePages(4);
    p->pc->SetActivePageIndex(1);
    // The strip goes from pages 0, 1, 2, 3 to 0, 2, 3. Place 1 now belongs to page 2, which takes
    // over: page index 2 but tab index 1.
    p->sheets[1]->SetTabVisible(false);
    EXPECT_EQ(p->pc->GetActivePage(), p->sheets[2]);
    EXPECT_EQ(p->pc->GetActivePageIndex(), 2);
    EXPECT_EQ(p->pc->GetTabIndex(), 1);
    EXPECT_EQ(SendMessageA(p->pc->GetHandle(), TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(p->sheets[3]->GetTabIndex(), 2);
    EXPECT_EQ(p->sheets[1]->GetTabIndex(), -1);
    EXPECT_EQ(p->sheets[3]->GetPageIndex(), 3);

    p->pc->SetActivePageIndex(3);
    // The strip shrinks from 0, 2, 3 to 0, 2. Place 2 no longer exists, so the last tab, page 2 at
    // place 1, becomes active.
    p->sheets[3]->SetTabVisible(false); // the last: the new last takes over
    EXPECT_EQ(p->pc->GetActivePage(), p->sheets[2]);
    EXPECT_EQ(CurSel(p->pc), 1);
    p->sheets[2]->SetTabVisible(false);
    EXPECT_EQ(p->pc->GetActivePage(), p->sheets[0]);
    p->sheets[0]->SetTabVisible(false);
    EXPECT_EQ(p->pc->GetActivePage(), nullptr);
    EXPECT_EQ(p->pc->GetActivePageIndex(), -1);
    EXPECT_EQ(Shown(*p), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(p->events.empty());

    // A shown tab comes back in page order.
    p->sheets[2]->SetTabVisible(true);
    p->sheets[0]->SetTabVisible(true);
    char text[32] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(p->pc->GetHandle(), TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, "Page2");
}

TEST_F(Com, SheetsFillTheDisplayAreaAboveOrBelowTheTabs) {
    for (TTabPosition position : {tpTop, tpBottom}) {
        SCOPED_TRACE(position);
        auto p = MakePages(2, position);
        RECT tab{};
        SendMessageA(p->pc->GetHandle(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
        const TRect display = p->pc->GetDisplayRect();
        const TRect sheet = p->sheets[0]->GetBoundsRect();
        // Both rectangles are in the page control's client coordinates, so they can be compared
        // directly.
        EXPECT_EQ(sheet, display);
        if (position == tpTop) {
            EXPECT_LT(tab.Bottom, display.Top);
        } else {
            EXPECT_GT(tab.Top, display.Bottom);
        }
        // Both tabs answer clicks where they are drawn.
        ClickTab(p->pc, 1);
        EXPECT_EQ(p->pc->GetActivePageIndex(), 1);
        const CapturedImage image = LayerTest::Capture(p->pc->GetHandle());
        const COLORREF face = ColorToRGB(clBtnFace);
        EXPECT_EQ(image.At(display.Left + 10, display.Top + 10), face);
        // The frame around the display area is the layer's.
        const int frameY = position == tpTop ? display.Top - 4 : display.Bottom + 3;
        EXPECT_NE(image.At(display.Left + 10, frameY), face);
    }
}

TEST_F(Com, CaptionAndImageReachTheTab) {
    auto p = MakePages(2);
    auto images = RedImages(2);
    p->pc->SetImages(images.get());
    p->sheets[1]->SetImageIndex(1);
    p->sheets[1]->SetCaption("Graph");
    char text[32] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(p->pc->GetHandle(), TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(text, "Graph");
    EXPECT_EQ(item.iImage, 1);
    LayerTest::Pump();
    // The red image shows inside the second tab.
    RECT r{};
    SendMessageA(p->pc->GetHandle(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    const CapturedImage image = LayerTest::Capture(p->pc->GetHandle());
    int red = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            red += image.At(x, y) == RGB(255, 0, 0) ? 1 : 0;
        }
    }
    // A whole image is 8 x 8, or 64 pixels. Half of them are enough, so the check does not depend
    // on every pixel being drawn in pure red.
    EXPECT_GE(red, 32);
    // A freed list leaves the control and its strip without images.
    images.reset();
    EXPECT_EQ(p->pc->GetImages(), nullptr);
    p->sheets[1]->SetCaption("Graph 2");
    p->sheets[0]->SetImageIndex(0);
    EXPECT_EQ(SendMessageA(p->pc->GetHandle(), TCM_GETIMAGELIST, 0, 0), 0);
    LayerTest::Pump();
}

TEST_F(Com, PagesMoveLeaveAndTheTabsTurnDown) {
    auto p = MakePages(4);
    auto tabText = [&](int tab) {
        char text[32] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(p->pc->GetHandle(), TCM_GETITEMA, static_cast<WPARAM>(tab),
                     reinterpret_cast<LPARAM>(&item));
        return std::string(text);
    };
    p->pc->SetActivePageIndex(2);
    // Moving a page moves its tab; the active page stays active.
    p->sheets[2]->SetPageIndex(0);
    EXPECT_EQ(p->pc->GetPage(0), p->sheets[2]);
    EXPECT_EQ(p->pc->GetActivePageIndex(), 0);
    EXPECT_EQ(tabText(0), "Page2");
    EXPECT_EQ(tabText(1), "Page0");
    EXPECT_EQ(CurSel(p->pc), 0);
    // Freeing the active page activates the one now at its tab.
    delete p->sheets[2];
    // The pointer is dangling after the delete. With it removed, `sheets` holds pages 0, 1 and 3,
    // so sheets[2] below means Page3.
    p->sheets.erase(p->sheets.begin() + 2);
    EXPECT_EQ(p->pc->GetPageCount(), 3);
    EXPECT_EQ(p->pc->GetActivePage(), p->sheets[0]);
    EXPECT_EQ(tabText(0), "Page0");
    // A page taken off the control leaves its strip.
    p->sheets[2]->SetPageControl(nullptr);
    EXPECT_EQ(p->pc->GetPageCount(), 2);
    EXPECT_EQ(SendMessageA(p->pc->GetHandle(), TCM_GETITEMCOUNT, 0, 0), 2);
    // Taking the sheet off the control did not free it, so it is deleted here, and its pointer
    // dropped before Shown walks the list again.
    delete p->sheets[2];
    p->sheets.pop_back();
    // The tabs turn to the bottom with the window made again: pages, tabs
    // and the active page are kept, the sheets below the new row.
    const TRect before = p->pc->GetDisplayRect();
    p->pc->SetTabPosition(tpBottom);
    LayerTest::Pump();
    EXPECT_EQ(SendMessageA(p->pc->GetHandle(), TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(p->pc->GetActivePage(), p->sheets[0]);
    EXPECT_EQ(CurSel(p->pc), 0);
    const TRect after = p->pc->GetDisplayRect();
    // With no row of tabs above it any more, the display area starts higher up.
    EXPECT_LT(after.Top, before.Top);
    EXPECT_EQ(p->sheets[0]->GetBoundsRect(), after);
    EXPECT_EQ(Shown(*p), (std::vector<bool>{true, false}));
    // The tab's place is asked for anew from the current window, so the click lands on the row at
    // the bottom.
    ClickTab(p->pc, 1);
    EXPECT_EQ(p->pc->GetActivePage(), p->sheets[1]);
}

// TCM_HITTEST names the tab under a client point and the part of it: the
// image, the caption, the rest of the tab, or nowhere.
TEST_F(Com, HitTestNamesTheTabAndItsPart) {
    auto p = MakePages(3);
    auto images = RedImages(1);
    p->pc->SetImages(images.get());
    p->sheets[1]->SetImageIndex(0);
    // Hiding the third tab makes tab 1 the last one and leaves empty row to its right for the
    // point past the last tab.
    p->sheets[2]->SetTabVisible(false);
    LayerTest::Pump();
    const HWND h = p->pc->GetHandle();
    RECT tab0{};
    RECT tab1{};
    SendMessageA(h, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab0));
    SendMessageA(h, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab1));
    // The image and the caption's ink, found in the picture.
    const CapturedImage image = LayerTest::Capture(h);
    // Starts inside out, with each edge at the far side of the tab, so the first red pixel sets
    // all four. Right and bottom are exclusive: red in columns 20 to 27 gives 20 and 28. If no red
    // is found, left stays beyond right and the assertion after the loop fails.
    RECT red{tab1.Right, tab1.Bottom, tab1.Left, tab1.Top};
    for (int y = tab1.Top; y < tab1.Bottom; ++y) {
        for (int x = tab1.Left; x < tab1.Right; ++x) {
            if (image.At(x, y) == RGB(255, 0, 0)) {
                red = RECT(std::min<int>(red.Left, x), std::min<int>(red.Top, y),
                           std::max<int>(red.Right, x + 1), std::max<int>(red.Bottom, y + 1));
            }
        }
    }
    ASSERT_LT(red.Left, red.Right);
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    POINT caption{-1, -1};
    // Goes column by column from just past the image and stops at the leftmost pixel in the text
    // colour. The break leaves only the inner loop; the test on caption.x ends the outer one.
    for (int x = red.Right + 2; x < tab1.Right && caption.x < 0; ++x) {
        for (int y = tab1.Top; y < tab1.Bottom; ++y) {
            if (image.At(x, y) == ink) {
                caption = POINT{x, y};
                break;
            }
        }
    }
    ASSERT_GE(caption.x, 0);
    struct Case {
        const char* name;
        POINT pt;
        int index;
        UINT flags;
    };
    // The points come from the measured tabs, image and ink, so they do not rely on fixed tab
    // sizes. Tab 0 has no image, and its middle therefore falls on the caption.
    const Case cases[] = {
        {"Image", POINT{(red.Left + red.Right) / 2, (red.Top + red.Bottom) / 2}, 1,
         TCHT_ONITEMICON},
        {"Caption", caption, 1, TCHT_ONITEMLABEL},
        {"CaptionWithoutImage", POINT{(tab0.Left + tab0.Right) / 2, (tab0.Top + tab0.Bottom) / 2},
         0, TCHT_ONITEMLABEL},
        {"TabEdgeBesideTheCaption", POINT{tab1.Right - 2, (tab1.Top + tab1.Bottom) / 2}, 1,
         TCHT_ONITEM},
        {"RowPastTheLastTab", POINT{tab1.Right + 20, (tab1.Top + tab1.Bottom) / 2}, -1,
         TCHT_NOWHERE},
        {"DisplayArea", POINT{(tab0.Left + tab0.Right) / 2, tab0.Bottom + 30}, -1, TCHT_NOWHERE},
        {"LeftOfTheControl", POINT{-5, (tab0.Top + tab0.Bottom) / 2}, -1, TCHT_NOWHERE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags start with a value none of the cases expects, so a message that fails to write
        // them is noticed even when the index is right.
        TCHITTESTINFO info{c.pt, 0xFFFF};
        EXPECT_EQ(SendMessageA(h, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), c.index);
        EXPECT_EQ(info.flags, c.flags);
    }
    // A null structure is answered as no tab rather than being read.
    EXPECT_EQ(SendMessageA(h, TCM_HITTEST, 0, 0), -1);
}
