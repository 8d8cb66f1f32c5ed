// Combo boxes: silent program changes, the user's choice by keys and in
// the toolkit's open list, the combo box messages, and owner-drawn items.

#include "WindowTestSupport.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using Com = LayerFixture;

// Drives a TComboBox on a shown form and checks its state together with how often its events fire.
// MakeCombo builds the form, fills the list and installs handlers that raise the counters through
// a raw pointer, so the struct must stay at one heap address while the combo lives. Tests act
// through the control's methods, through raw keys or through CB_ messages sent to its handle, and
// pump before checking what arrives posted. The counters are not reset within a test, so an
// expected count is a running total.
struct ComboForm {
    std::unique_ptr<TForm> form;
    // Owned by the form, so it is not deleted here; the pointer dangles once the form goes or a
    // handler deletes the control.
    TComboBox* combo = nullptr;
    int changes = 0;
    int selects = 0;
    int clicks = 0;
    int drops = 0;
    int closes = 0;
};

// The handlers go in after the items are added, so filling the list cannot count. Show and the
// pump come after them, so an event raised by showing the form would spoil the zero totals the
// tests start from.
std::unique_ptr<ComboForm> MakeCombo(TComboBoxStyle style, std::vector<const char*> items) {
    auto f = std::make_unique<ComboForm>();
    f->form = std::make_unique<TForm>(nullptr);
    f->form->SetBorderStyle(bsNone);
    f->form->SetBounds(30, 30, 300, 200);
    f->combo = new TComboBox(f->form.get());
    f->combo->SetStyle(style);
    f->combo->SetParent(f->form.get());
    f->combo->SetBounds(10, 10, 150, 24);
    for (const char* item : items) {
        f->combo->GetItems()->Add(item);
    }
    // The lambdas hold the bare pointer because f itself is handed to the caller; the ComboForm it
    // points to does not move.
    ComboForm* raw = f.get();
    f->combo->OnChange = [raw](TObject*) { ++raw->changes; };
    f->combo->OnClick = [raw](TObject*) { ++raw->clicks; };
    f->combo->OnDropDown = [raw](TObject*) { ++raw->drops; };
    f->combo->OnCloseUp = [raw](TObject*) { ++raw->closes; };
    f->form->Show();
    LayerTest::Pump();
    return f;
}

// Sends a press with empty text and then the release, so the key acts as a command and types
// nothing. The pump lets posted work run before the caller checks.
void Key(UINT vk) {
    RawKeyInput(true, vk, 0, false, u"");
    RawKeyInput(false, vk);
    LayerTest::Pump();
}

TEST_F(Com, Combo) {
    auto f = MakeCombo(csDropDownList, {"Auto", "Black", "Maroon", "Green"});
    TComboBox* c = f->combo;
    // The program's choice is silent.
    c->SetItemIndex(1);
    // Pumping before the checks gives a posted notification time to arrive, so a total of 0 means
    // none was sent.
    LayerTest::Pump();
    EXPECT_EQ(c->GetItemIndex(), 1);
    EXPECT_EQ(std::string(c->GetText().c_str()), "Black");
    EXPECT_EQ(f->changes + f->clicks, 0);

    // An arrow key on the closed box chooses the next item, once.
    c->SetFocus();
    LayerTest::Pump();
    Key(VK_DOWN);
    EXPECT_EQ(c->GetItemIndex(), 2);
    EXPECT_EQ(f->changes, 1);
    EXPECT_EQ(f->clicks, 1);
    EXPECT_EQ(std::string(c->GetText().c_str()), "Maroon");

    // The open list is the toolkit's window; a pick there arrives posted.
    c->SetDroppedDown(true);
    EXPECT_TRUE(c->GetDroppedDown());
    EXPECT_EQ(f->drops, 1);
    ASSERT_TRUE(LayerTest::QtPickInOpenList(c->GetHandle(), 0));
    // Still the 1 from the arrow key: the pick is only queued, and its handler runs in the pump
    // below.
    EXPECT_EQ(f->changes, 1);
    LayerTest::Pump();
    EXPECT_EQ(f->changes, 2);
    EXPECT_EQ(f->clicks, 2);
    EXPECT_EQ(f->closes, 1);
    EXPECT_EQ(c->GetItemIndex(), 0);
    EXPECT_FALSE(c->GetDroppedDown());
    // The pick closed the list, so there is nothing left to pick in and the helper returns false.
    EXPECT_FALSE(LayerTest::QtPickInOpenList(c->GetHandle(), 1));

    // With OnSelect set, the choice goes there instead of OnChange.
    int selects = 0;
    c->OnSelect = [&](TObject*) { ++selects; };
    Key(VK_DOWN);
    EXPECT_EQ(selects, 1);
    // Unchanged since the list pick, while the same key press raised selects to 1.
    EXPECT_EQ(f->changes, 2);
    // The first item stays first: Up there chooses nothing.
    c->SetItemIndex(0);
    Key(VK_UP);
    EXPECT_EQ(selects, 1);
}

// The handler runs while the pump delivers the pick. The first half has it delete its own combo;
// the second has it throw, and expects the exception at the dispatch handler with the new choice
// kept.
TEST_F(Com, ComboPickMayFreeTheComboOrThrow) {
    auto f = MakeCombo(csDropDownList, {"one", "two"});
    TComboBox* c = f->combo;
    // After this runs, both c and f->combo dangle, so the check that follows asks the form for its
    // control count instead.
    c->OnChange = [c](TObject*) { delete c; };
    c->SetDroppedDown(true);
    ASSERT_TRUE(LayerTest::QtPickInOpenList(c->GetHandle(), 1));
    LayerTest::Pump();
    EXPECT_EQ(f->form->ControlCount(), 0);

    // Static so that the lambda can reach it without a capture; the assignment below resets it
    // when the test runs more than once in a process.
    static int reported = 0;
    reported = 0;
    SetDispatchExceptionHandler([](std::exception_ptr) { ++reported; });
    auto g = MakeCombo(csDropDownList, {"one", "two"});
    g->combo->OnChange = [](TObject*) { throw Exception("handler failed"); };
    g->combo->SetDroppedDown(true);
    ASSERT_TRUE(LayerTest::QtPickInOpenList(g->combo->GetHandle(), 1));
    LayerTest::Pump();
    EXPECT_EQ(reported, 1);
    // The choice was in place before the handler threw, and the exception does not undo it.
    EXPECT_EQ(g->combo->GetItemIndex(), 1);
    // Removed again so that exceptions in later tests are not counted here.
    SetDispatchExceptionHandler(nullptr);
}

// Text or an item set by the program leaves the count alone, while each keystroke, cut or paste
// adds one: 2 for "xy", 3 after the cut, 5 after two pastes.
TEST_F(Com, ComboEditFieldReportsTypingOnly) {
    auto f = MakeCombo(csDropDown, {"alpha", "beta"});
    TComboBox* c = f->combo;
    c->SetText("preset");
    EXPECT_EQ(std::string(c->GetText().c_str()), "preset");
    EXPECT_EQ(f->changes, 0);
    c->SetFocus();
    // With all six characters of "preset" selected, the first key replaces them, so the field ends
    // as "xy" and not "presetxy".
    c->SelectAll();
    EXPECT_EQ(c->GetSelLength(), 6);
    for (const char ch : std::string("xy")) {
        // The second element is the terminating zero, since the key's text is passed as a UTF-16
        // string.
        const char16_t text[2] = {static_cast<char16_t>(ch), 0};
        // VkKeyScanA puts the virtual key in the low byte and the shift state in the high one; the
        // mask keeps only the key.
        const UINT vk = static_cast<UINT>(VkKeyScanA(ch) & 0xFF);
        RawKeyInput(true, vk, 0, false, text);
        RawKeyInput(false, vk);
        LayerTest::Pump();
    }
    EXPECT_EQ(std::string(c->GetText().c_str()), "xy");
    EXPECT_EQ(f->changes, 2);
    // The typed text matches neither item, so no item counts as chosen.
    EXPECT_EQ(c->GetItemIndex(), -1);
    // Choosing an item puts its text in the field.
    c->SetItemIndex(1);
    EXPECT_EQ(std::string(c->GetText().c_str()), "beta");
    EXPECT_EQ(f->changes, 2);
    // The clipboard commands work on the field, as the edit actions send them.
    auto previous = SetClipboardBackend(MakeMemoryClipboard());
    // WM_CUT takes only the selection, so the whole text has to be selected for the field to end
    // up empty.
    c->SelectAll();
    SendMessageA(c->GetHandle(), WM_CUT, 0, 0);
    EXPECT_EQ(std::string(c->GetText().c_str()), "");
    EXPECT_EQ(std::string(Clipboard()->GetAsText().c_str()), "beta");
    EXPECT_EQ(f->changes, 3); // a cut changes the field as typing does
    SendMessageA(c->GetHandle(), WM_PASTE, 0, 0);
    // The caret stands behind the first paste, so the second one appends and gives "betabeta".
    SendMessageA(c->GetHandle(), WM_PASTE, 0, 0);
    EXPECT_EQ(std::string(c->GetText().c_str()), "betabeta");
    EXPECT_EQ(f->changes, 5);
    SendMessageA(c->GetHandle(), WM_COPY, 0, 0); // nothing selected
    EXPECT_EQ(f->changes, 5);
    // The clipboard backend is shared beyond this test, so the earlier one is put back.
    SetClipboardBackend(previous);
    // Windows-1252 text reads back as it was given.
    c->SetText("25\xB0"
               "C");
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // \xB0 escape.
    EXPECT_EQ(std::string(c->GetText().c_str()), "25\xB0"
                                                 "C");
    EXPECT_EQ(f->changes, 5);
}

// Red and Green are added, Blue goes in at 0 and Grey at the end, which leaves Blue, Red, Green,
// Grey. The indexes expected below follow from that order until the deletions.
TEST_F(Com, ComboMessages) {
    auto f = MakeCombo(csDropDownList, {});
    const HWND h = f->combo->GetHandle();
    auto send = [h](UINT msg, WPARAM w, const char* text) {
        return SendMessageA(h, msg, w, reinterpret_cast<LPARAM>(text));
    };
    EXPECT_EQ(send(CB_ADDSTRING, 0, "Red"), 0);
    EXPECT_EQ(send(CB_ADDSTRING, 0, "Green"), 1);
    EXPECT_EQ(send(CB_INSERTSTRING, 0, "Blue"), 0);
    // An index of -1 appends even without a sort, so Grey lands at 3.
    EXPECT_EQ(send(CB_INSERTSTRING, static_cast<WPARAM>(-1), "Grey"), 3);
    // Index 9 lies past the end of four items; the insert is refused and the count below stays 4.
    EXPECT_EQ(send(CB_INSERTSTRING, 9, "x"), CB_ERR);
    EXPECT_EQ(SendMessageA(h, CB_GETCOUNT, 0, 0), 4);
    // A search starts at the item behind `after` and wraps to the top; -1 starts at the first
    // item. After 2, "GR" finds Grey at 3; after 3, "gr" wraps round to Green at 2.
    const struct {
        const char* name;
        UINT msg;
        WPARAM after;
        const char* text;
        LRESULT expected;
    } finds[] = {
        {"prefix, any case", CB_FINDSTRING, static_cast<WPARAM>(-1), "gr", 2},
        {"prefix after the first match", CB_FINDSTRING, 2, "GR", 3},
        {"prefix wraps around", CB_FINDSTRING, 3, "gr", 2},
        {"exact", CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "green", 2},
        {"exact is no prefix", CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "gre", CB_ERR},
        {"nothing", CB_FINDSTRING, static_cast<WPARAM>(-1), "z", CB_ERR},
    };
    for (const auto& row : finds) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(send(row.msg, row.after, row.text), row.expected);
    }
    char buffer[16] = {};
    // The length leaves out the terminating zero, so a buffer needs one more byte than this.
    EXPECT_EQ(SendMessageA(h, CB_GETLBTEXTLEN, 2, 0), 5);
    EXPECT_EQ(send(CB_GETLBTEXT, 2, buffer), 5);
    EXPECT_STREQ(buffer, "Green");
    EXPECT_EQ(SendMessageA(h, CB_GETLBTEXT, 7, reinterpret_cast<LPARAM>(buffer)), CB_ERR);
    EXPECT_EQ(SendMessageA(h, CB_SETITEMDATA, 1, 0x1234), TRUE);
    EXPECT_EQ(SendMessageA(h, CB_GETITEMDATA, 1, 0), 0x1234);
    EXPECT_EQ(SendMessageA(h, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 2);
    // Clearing the choice returns CB_ERR even though it works, so the next two lines check the
    // effect itself.
    EXPECT_EQ(SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(GetWindowTextLengthA(h), 0);
    EXPECT_EQ(SendMessageA(h, CB_SETCURSEL, 2, 0), 2);
    // The result is the number of items left. Without Blue the list is Red, Green, Grey, so the
    // chosen Green moves from 2 to 1.
    EXPECT_EQ(SendMessageA(h, CB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 1); // the chosen one moved up
    // This deletes Green, the chosen item; the choice is dropped and does not pass to a neighbour.
    EXPECT_EQ(SendMessageA(h, CB_DELETESTRING, 1, 0), 2);
    EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(SendMessageA(h, CB_SETITEMHEIGHT, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(h, CB_SETDROPPEDWIDTH, 250, 0), 250);
    EXPECT_EQ(SendMessageA(h, CB_GETDROPPEDWIDTH, 0, 0), 250);
    EXPECT_EQ(SendMessageA(h, CB_DELETESTRING, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(h, CB_RESETCONTENT, 0, 0), CB_OKAY);
    EXPECT_EQ(SendMessageA(h, CB_GETCOUNT, 0, 0), 0);
    // Choosing, deleting and clearing by message are program changes too, so OnChange has not run.
    EXPECT_EQ(f->changes, 0);

    // A sorted box keeps its items in order, in the window and the list.
    f->combo->SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig"}) {
        f->combo->GetItems()->Add(s);
    }
    EXPECT_EQ(std::string(f->combo->GetItems()->Get(0).c_str()), "Apple");
    EXPECT_EQ(std::string(f->combo->GetItems()->Get(2).c_str()), "pear");
    // The handle is asked for again instead of reusing h, so the check reads the window the combo
    // has now.
    ASSERT_EQ(
        SendMessageA(f->combo->GetHandle(), CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_STREQ(buffer, "fig");
}

TEST_F(Com, ComboOwnerDrawnItemsAndEditField) {
    // Indexed by item, so the order has to match the item names passed to MakeCombo.
    const TColor colours[] = {clBlack, clRed, clLime, clBlue};
    auto f = MakeCombo(csOwnerDrawFixed, {"Black", "Red", "Lime", "Blue"});
    TComboBox* c = f->combo;
    struct Drawn {
        int index;
        TOwnerDrawState state;
        // Noted at the moment of drawing, because the list's state may differ by the time the
        // records are checked.
        bool dropped;
    };
    std::vector<Drawn> drawn;
    c->OnDrawItem = [&](TWinControl* control, int index, TRect rect, TOwnerDrawState state) {
        auto* box = static_cast<TComboBox*>(control);
        drawn.push_back({index, state, box->GetDroppedDown()});
        box->GetCanvas()->GetBrush()->SetColor(colours[index]);
        box->GetCanvas()->FillRect(rect);
    };
    c->SetItemHeight(18);
    EXPECT_EQ(c->GetItemHeight(), 18);
    c->SetItemIndex(1);
    LayerTest::Pump();
    // The edit field shows the chosen item, drawn as the edit field's.
    ASSERT_FALSE(drawn.empty());
    // Earlier records may show the box before the choice, so only the last one counts.
    EXPECT_EQ(drawn.back().index, 1);
    EXPECT_TRUE(drawn.back().state.Contains(odComboBoxEdit));
    EXPECT_FALSE(drawn.back().dropped);
    // Item 1 is painted clRed, so a row through the middle must hold pure red. The limit of 20 is
    // far below the box's width of 150, leaving room for parts the handler does not paint.
    const CapturedImage shot = LayerTest::Capture(c->GetHandle());
    int red = 0;
    for (int x = 0; x < shot.width; ++x) {
        red += shot.At(x, shot.height / 2) == RGB(255, 0, 0) ? 1 : 0;
    }
    EXPECT_GT(red, 20);

    // Opening the list draws every item, plain and selected, while dropped.
    drawn.clear();
    // No pump follows, so the draws must happen inside this call. Four items, each drawn once
    // plain and once selected, make eight records.
    c->SetDroppedDown(true);
    int plain = 0;
    int selected = 0;
    for (const Drawn& d : drawn) {
        EXPECT_FALSE(d.state.Contains(odComboBoxEdit));
        EXPECT_TRUE(d.dropped);
        (d.state.Contains(odSelected) ? selected : plain) += 1;
    }
    EXPECT_EQ(plain, 4);
    EXPECT_EQ(selected, 4);
    c->SetDroppedDown(false);
    EXPECT_EQ(f->closes, 1);
}

// The scroll bar a combo box is made with belongs to its open list: the box's
// widget covers its whole window, with no band of its own beside it, and
// nothing of it shows outside its bounds.
TEST_F(Com, ComboWidgetCoversExactlyItsWindow) {
    const struct {
        const char* name;
        TComboBoxStyle style;
        std::vector<const char*> items;
    } cases[] = {
        {"list with items", csDropDownList, {"Auto", "Black", "Maroon"}},
        {"edit field with items", csDropDown, {"Auto", "Black", "Maroon"}},
        {"owner-drawn with items", csOwnerDrawFixed, {"Auto", "Black", "Maroon"}},
        {"empty list", csDropDownList, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = MakeCombo(c.style, c.items);
        // Lime gives the form a background colour that the pixel checks can tell from the box.
        f->form->SetColor(clLime);
        if (!c.items.empty()) {
            f->combo->SetItemIndex(1);
        }
        LayerTest::Pump();
        const HWND h = f->combo->GetHandle();
        const TRect bounds = f->combo->GetBoundsRect();
        RECT client;
        ASSERT_TRUE(GetClientRect(h, &client));
        EXPECT_EQ(client.Width(), bounds.Width());
        EXPECT_EQ(client.Height(), bounds.Height());

        // The band a window's own vertical bar would take is the box's
        // picture, not a flat fill; right of the box and below it lies the
        // form's background.
        const CapturedImage form = LayerTest::Capture(f->form->GetHandle());
        const int band = GetSystemMetrics(SM_CXVSCROLL);
        // Collects the distinct colours in the box's right-hand strip, one scroll bar wide; a flat
        // fill would leave just one.
        std::set<COLORREF> bandColours;
        for (int y = bounds.Top; y < bounds.Bottom; ++y) {
            for (int x = bounds.Right - band; x < bounds.Right; ++x) {
                bandColours.insert(form.At(x, y));
            }
        }
        EXPECT_GT(bandColours.size(), 1u);
        int foreign = 0;
        // Bottom is the first row outside the box, and <= takes it in. For a box from 10 to 34
        // this covers rows 10 to 34, so the corner below and to the right is checked as well.
        for (int y = bounds.Top; y <= bounds.Bottom; ++y) {
            for (int x = bounds.Right; x < bounds.Right + band; ++x) {
                foreign += form.At(x, y) != RGB(0, 255, 0) ? 1 : 0;
            }
        }
        for (int x = bounds.Left; x < bounds.Right; ++x) {
            foreign += form.At(x, bounds.Bottom) != RGB(0, 255, 0) ? 1 : 0;
        }
        EXPECT_EQ(foreign, 0);

        // The box's own capture is the whole window, as the form shows it.
        const CapturedImage box = LayerTest::Capture(h);
        EXPECT_EQ(box.width, bounds.Width());
        EXPECT_EQ(box.height, bounds.Height());
        int differing = 0;
        for (int y = 0; y < bounds.Height(); ++y) {
            for (int x = 0; x < bounds.Width(); ++x) {
                // The form's picture is shifted by the box's position, so pixel (x, y) of the box
                // is compared with the form's pixel at Left + x, Top + y.
                differing += form.At(bounds.Left + x, bounds.Top + y) != box.At(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace

namespace {

TEST_F(Com, ComboVariableItemsAskTheirHeights) {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(10, 10, 200, 100);
    auto* c = new TComboBox(&form);
    c->SetStyle(csOwnerDrawVariable);
    std::vector<int> asked;
    c->OnMeasureItem = [&](TWinControl*, int index, int& height) {
        asked.push_back(index);
        height = 10 + 5 * index;
    };
    c->GetItems()->Add("before the window");
    // Without a window the choice follows its item.
    c->SetItemIndex(0);
    // Inserting in front pushes the chosen item from 0 to 1, and deleting that new item brings it
    // back to 0.
    c->GetItems()->Insert(0, "first");
    EXPECT_EQ(c->GetItemIndex(), 1);
    c->GetItems()->Delete(0);
    EXPECT_EQ(c->GetItemIndex(), 0);
    // Only questions asked from here on count, once the combo gets a parent and a window.
    asked.clear();
    c->SetParent(&form);
    c->GetItems()->Add("second");
    c->GetItems()->Add("third");
    const HWND h = c->GetHandle();
    // Each item is asked for once and in order, whether it was added before the parent was set or
    // after.
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
    // The handler answers 10 + 5 * index, so item 0 is 10 high and item 2 is 20.
    EXPECT_EQ(SendMessageA(h, CB_GETITEMHEIGHT, 0, 0), 10);
    EXPECT_EQ(SendMessageA(h, CB_GETITEMHEIGHT, 2, 0), 20);
    // Index -1 means the edit field, whose height comes from the control's item height and not
    // from the handler.
    EXPECT_EQ(SendMessageA(h, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), c->GetItemHeight());
}

} // namespace
