// Edits, memos, labels, list boxes and check list boxes of the class
// library in a form: typing and clicking, what they show, their events.

#include "platform/gui/StdCtrlsText.h"
#include "WindowTestSupport.h"
#include "platform/gui/CheckLst.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrlsButtons.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace wintest;

namespace {

// The Std suite spans the standard controls' test files: one fixture class
// for all of them.
using Std = LayerFixture;
using StdText = LayerFixture;

// The border style none makes the client area start at the form's own corner, so a control's
// bounds in the form are also its coordinates in a picture of the form, and its screen position is
// those bounds plus 20. The caller holds the form; controls given to it by Add are freed with it
// unless a test deletes them first.
std::unique_ptr<TForm> MakeForm() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 320, 240);
    return form;
}

// The parent is passed as owner and also set as window parent, so the test keeps only a plain
// pointer. SetParent comes before SetBoundsRect because the bounds are meant in the parent's
// coordinates. Templated so that a test can add its own derived class and still get the derived
// pointer back.
template <class T> T* Add(TWinControl* parent, const char* name, const TRect& bounds) {
    auto* c = new T(parent);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBoundsRect(bounds);
    return c;
}

// Sends a press and a release for each character. The low byte of VkKeyScanA is the virtual key;
// the Shift state in its high byte is dropped, so a capital would arrive with its text but with no
// Shift held. Plain ASCII is expected, since the character is widened by a bare cast.
void Type(const char* keys) {
    for (const char* c = keys; *c != '\0'; ++c) {
        const char16_t text[2] = {static_cast<char16_t>(*c), 0};
        const UINT vk = *c == '\t' ? VK_TAB : static_cast<UINT>(VkKeyScanA(*c) & 0xFF);
        // Tab types what the layout gives it, as a keyboard would.
        RawKeyInput(true, vk, 0, false, *c == '\t' ? nullptr : text);
        // The release carries no text, so a character is typed once, by the press alone.
        RawKeyInput(false, vk);
        // A key goes to the focus of its time: each is handled before the next.
        LayerTest::Pump();
    }
}

// Takes a point in the control's client coordinates and a button number; 2 is the right button,
// which the context menu tests use. The control is used only for the conversion to screen
// coordinates, before any input is queued, so a handler may free it during the pump. Press and
// release are handled by one pump.
void ClickAt(TControl* control, const TPoint& p, int button = 1) {
    const TPoint s = control->ClientToScreen(p);
    RawMouseInput(RawMouseKind::Press, POINT{s.x, s.y}, button);
    RawMouseInput(RawMouseKind::Release, POINT{s.x, s.y}, button);
    LayerTest::Pump();
}

// Integer halves, rounded down for positive sums: rows from 13 to 26 give 19, which is well inside
// a 13-pixel item.
TPoint Centre(const TRect& r) {
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Takes Return and Escape as a form's default and cancel buttons do.
class DialogKeys : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    // The keys taken, in the order they came; the memo test reads it to learn which ones got past
    // the memo.
    std::vector<WPARAM> keys;

protected:
    void Dispatch(TMessage& m) override {
        // A result of 1 tells the sender that the key is taken, as a default or cancel button
        // would. Any other dialog key goes on to the base class, so Tab and the arrows keep their
        // normal meaning.
        if (m.Msg == CM_DIALOGKEY && (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE)) {
            keys.push_back(m.WParam);
            m.Result = 1;
            return;
        }
        TCustomControl::Dispatch(m);
    }
};

} // namespace

// Drives an edit, a second edit, a check box and a list through one form and counts their events,
// to separate changes by the user from changes by the program: text and check state announce both,
// the list's selection only the user's.
TEST_F(Std, Typing) {
    auto form = MakeForm();
    auto* first = Add<TEdit>(form.get(), "first", TRect(10, 10, 110, 31));
    auto* second = Add<TEdit>(form.get(), "second", TRect(10, 40, 110, 61));
    auto* list = Add<TListBox>(form.get(), "list", TRect(130, 10, 250, 120));
    auto* box = Add<TCheckBox>(form.get(), "box", TRect(10, 130, 110, 147));
    int firstChanges = 0;
    int secondChanges = 0;
    int clicks = 0;
    int boxClicks = 0;
    box->OnClick = [&](TObject*) { ++boxClicks; };
    first->OnChange = [&](TObject*) { ++firstChanges; };
    second->OnChange = [&](TObject*) { ++secondChanges; };
    list->OnClick = [&](TObject*) { ++clicks; };
    for (const char* s : {"zero", "one", "two", "three"}) {
        list->GetItems()->Add(s);
    }
    form->Show();
    LayerTest::Pump();
    first->SetFocus();
    // The Tab in the middle moves the focus from first to second instead of being typed, so "ab"
    // makes two changes in one edit and "c" makes one in the other.
    Type("ab\tc");
    EXPECT_EQ(first->GetText(), AnsiString("ab"));
    EXPECT_EQ(second->GetText(), AnsiString("c"));
    EXPECT_EQ(firstChanges, 2);
    EXPECT_EQ(secondChanges, 1);
    // The program's changes fire what the class library fires for them.
    first->SetText("x");
    EXPECT_EQ(firstChanges, 3);
    EXPECT_EQ(first->GetText(), AnsiString("x"));
    box->SetChecked(true);
    EXPECT_EQ(boxClicks, 1);
    EXPECT_EQ(SendMessageA(box->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    // Choosing an item from the program moves the selection but fires no OnClick, unlike
    // SetChecked on the check box just above.
    list->SetItemIndex(2);
    EXPECT_EQ(list->GetItemIndex(), 2);
    EXPECT_EQ(clicks, 0);
    // Item 2 is already selected, so the selection does not change, yet the click still counts.
    // The next click does change the selection and also counts once.
    ClickAt(list, Centre(list->ItemRect(2)));
    EXPECT_EQ(clicks, 1);
    ClickAt(list, Centre(list->ItemRect(1)));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(list->GetItemIndex(), 1);
    EXPECT_EQ(firstChanges, 3);
}

TEST_F(Std, Mask) {
    auto form = MakeForm();
    auto* edit = Add<TEdit>(form.get(), "edit", TRect(10, 10, 210, 40));
    // Owner-drawn items in colours of their own, the selected one red.
    auto* list = Add<TListBox>(form.get(), "list", TRect(10, 60, 160, 155));
    list->SetStyle(lbOwnerDrawFixed);
    list->SetItemHeight(13);
    list->SetIntegralHeight(true);
    // Gives each row a colour of its own, so a pixel tells which item was drawn there: item 0 is
    // (0, 100, 250) and item 6 is (180, 100, 130). The red part stays within a byte up to item 8,
    // beyond the last row looked at.
    const auto colour = [](int i) { return TColor(RGB(30 * i, 100, 250 - 20 * i)); };
    // Holds the last state each item was drawn with, indexed by item number. It must be at least
    // as long as the list; 20 covers the 12 items added below. An item never drawn keeps an empty
    // state.
    std::vector<TOwnerDrawState> states(20);
    list->OnDrawItem = [&](TWinControl*, int index, TRect rect, TOwnerDrawState state) {
        states[static_cast<size_t>(index)] = state;
        TCanvas* canvas = list->GetCanvas();
        // The selected item ignores its own colour. That is why row 1, chosen below, must come out
        // red while its neighbours keep theirs.
        canvas->GetBrush()->SetColor(state.Contains(odSelected) ? clRed : colour(index));
        canvas->FillRect(rect);
    };
    for (int i = 0; i < 12; ++i) {
        list->GetItems()->Add(AnsiString(i));
    }
    form->Show();
    LayerTest::Pump();
    // A layer window inside the edit shows over the edit's widget.
    HWND badge = Child(edit->GetHandle(), 20, 5, 16, 10);
    Handlers()[badge] = Painter(RGB(255, 0, 255));
    list->SetItemIndex(1);
    LayerTest::Pump();
    const CapturedImage img = LayerTest::Capture(form->GetHandle());
    const TPoint e = edit->ClientToScreen(TPoint(0, 0));
    const TPoint f = form->ClientToScreen(TPoint(0, 0));
    // The picture starts at the form's client corner, so screen positions are turned into offsets
    // from that corner. Using the edit's client origin takes its border into account, whatever its
    // width.
    const int ex = e.x - f.x;
    const int ey = e.y - f.y;
    // The badge covers x 20 to 35 and y 5 to 14 of the edit's client area. The point (28, 10)
    // falls inside it, and (60, 10) falls to its right, where the edit's own background must still
    // show.
    EXPECT_EQ(img.At(ex + 28, ey + 10), RGB(255, 0, 255));
    EXPECT_EQ(img.At(ex + 60, ey + 10), GetSysColor(COLOR_WINDOW));
    // A 95-pixel integral list of 13-pixel items shows 7 whole rows (its
    // border takes 4 of the 95; at a device scale of 2 it takes 8, leaving
    // room for 6).
    const int border = 2 * GetSystemMetrics(SM_CYEDGE);
    const int rows = (95 - border) / 13;
    EXPECT_EQ(rows, LayerTest::LayerScale() == 1 ? 7 : 6);
    // The height snaps to whole rows plus the border: 4 + 7 * 13 = 95 keeps the size asked for,
    // while 8 + 6 * 13 = 86 shrinks it.
    EXPECT_EQ(list->GetHeight(), border + rows * 13);
    EXPECT_EQ(list->GetClientHeight(), rows * 13);
    const TPoint l = list->ClientToScreen(TPoint(0, 0));
    const int lx = l.x - f.x;
    const int ly = l.y - f.y;
    EXPECT_EQ(img.At(lx + 50, ly + 6), ColorToRGB(colour(0)));
    EXPECT_EQ(img.At(lx + 50, ly + 13 + 6), ColorToRGB(clRed));
    // The last pixel line of the last whole row, (7 - 1) * 13 + 12 = 90 in a client area 91 high.
    // It shows that the row is drawn to its end and not cut off.
    EXPECT_EQ(img.At(lx + 50, ly + (rows - 1) * 13 + 12), ColorToRGB(colour(rows - 1)));
    EXPECT_TRUE(states[1].Contains(odSelected));
    EXPECT_FALSE(states[0].Contains(odSelected));
    // The same last line, asked as a hit test: y = 90 must belong to item 6, so drawing and hit
    // testing agree about the rows.
    EXPECT_EQ(list->ItemAtPos(TPoint(50, rows * 13 - 1), true), rows - 1);
    EXPECT_EQ(list->GetTopIndex(), 0);
}

TEST_F(Std, UnhandledContextMenuOnAnEditOpensItsOwnMenuWithoutWaiting) {
    auto form = MakeForm();
    auto* edit = Add<TEdit>(form.get(), "edit", TRect(10, 10, 210, 31));
    // Captured by reference, so the test changes the handler's answer later without installing a
    // new handler.
    bool handled = false;
    int popups = 0;
    edit->OnContextPopup = [&](TObject*, TPoint, bool& h) {
        ++popups;
        // Left false, the control goes on to open its own menu; set to true, the request ends with
        // the handler.
        h = handled;
    };
    edit->SetText("hello");
    form->Show();
    LayerTest::Pump();
    ClickAt(edit, TPoint(50, 8), 2);
    EXPECT_EQ(popups, 1);
    // The click returned with the menu open: nothing waited for it.
    const std::vector<std::string> items = LayerTest::PopupMenuItems();
    ASSERT_FALSE(items.empty());
    EXPECT_NE(std::find(items.begin(), items.end(), "Select All"), items.end());
    EXPECT_TRUE(LayerTest::ChoosePopupMenuItem("Select All"));
    LayerTest::Pump();
    // The menu command acts on the edit: the selection covers the five letters of "hello".
    EXPECT_EQ(edit->GetSelLength(), 5);
    EXPECT_TRUE(LayerTest::PopupMenuItems().empty());
    // From the keyboard (no point) the menu opens as well.
    SendMessageA(edit->GetHandle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit->GetHandle()),
                 -1);
    EXPECT_EQ(popups, 2);
    EXPECT_FALSE(LayerTest::PopupMenuItems().empty());
    // Choosing an entry also shuts the menu. Without this step the menu opened from the keyboard
    // would still be there when the last check asks for an empty list.
    EXPECT_TRUE(LayerTest::ChoosePopupMenuItem("Copy"));
    LayerTest::Pump();
    // A handler that takes the right click keeps the edit's menu shut.
    handled = true;
    ClickAt(edit, TPoint(50, 8), 2);
    EXPECT_EQ(popups, 3);
    EXPECT_TRUE(LayerTest::PopupMenuItems().empty());
}

// A read-only memo has no use for Return, so it must let both keys reach the dialog's buttons; an
// editable one must keep Return. DialogKeys stands in for the buttons and records what arrives.
TEST_F(Std, ReadOnlyMemoLeavesReturnAndEscapeToTheDialog) {
    auto form = MakeForm();
    auto* memo = Add<TMemo>(form.get(), "memo", TRect(10, 10, 230, 83));
    auto* buttons = Add<DialogKeys>(form.get(), "buttons", TRect(240, 10, 300, 40));
    memo->SetText("message");
    memo->SetReadOnly(true);
    form->Show();
    LayerTest::Pump();
    // What the memo shows is in the form's picture.
    const CapturedImage img = LayerTest::Capture(form->GetHandle());
    int ink = 0;
    // Scans the memo's bounds for dark pixels, with each colour part below 96. Counting by a
    // threshold rather than by one exact colour also takes in the smoothed edges of letters.
    for (int y = 10; y < 83; ++y) {
        for (int x = 10; x < 230; ++x) {
            const COLORREF c = img.At(x, y);
            ink += GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20);
    memo->SetFocus();
    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(buttons->keys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE}));
    EXPECT_EQ(memo->GetText(), AnsiString("message"));
    // An editable memo keeps Return for a new line.
    memo->SetReadOnly(false);
    // Position 7 is the end of "message", so the new line is added after the text and does not
    // split it.
    memo->SetSelStart(7);
    PressKey(VK_RETURN);
    // Still the two keys from before: the Return typed into the editable memo never became a
    // dialog key.
    EXPECT_EQ(buttons->keys.size(), 2u);
    EXPECT_EQ(memo->GetText(), AnsiString("message\r\n"));
}

// The line list and the text are two views of the same content. The test changes one and reads the
// other, in both directions, and also asks the window itself how many lines it holds.
TEST_F(StdText, MemoLinesSplitAtCrLf) {
    auto form = MakeForm();
    auto* memo = Add<TMemo>(form.get(), "memo", TRect(10, 10, 230, 100));
    int changes = 0;
    memo->OnChange = [&](TObject*) { ++changes; };
    form->Show();
    LayerTest::Pump();
    memo->SetText("one\r\ntwo\r\nthree");
    // Replacing the whole text is one change, however many lines it has.
    EXPECT_EQ(changes, 1);
    TMemoStrings* lines = memo->GetLines();
    ASSERT_EQ(lines->Count(), 3);
    EXPECT_EQ(lines->Get(1), AnsiString("two"));
    lines->Add("four");
    EXPECT_EQ(memo->GetText(), AnsiString("one\r\ntwo\r\nthree\r\nfour"));
    lines->Delete(0);
    lines->Insert(1, "2.5");
    EXPECT_EQ(memo->GetText(), AnsiString("two\r\n2.5\r\nthree\r\nfour"));
    // A line written through the reference reaches the control.
    lines->Strings[0] = "TWO";
    EXPECT_EQ(memo->GetText(), AnsiString("TWO\r\n2.5\r\nthree\r\nfour"));
    EXPECT_EQ(SendMessageA(memo->GetHandle(), EM_GETLINECOUNT, 0, 0), 4);
    // What the user types shows in the lines.
    memo->SetFocus();
    SendMessageA(memo->GetHandle(), EM_SETSEL, 0, 0);
    Type("x");
    EXPECT_EQ(lines->Get(0), AnsiString("xTWO"));
    lines->Clear();
    EXPECT_EQ(memo->GetText(), AnsiString(""));
    EXPECT_EQ(lines->Count(), 0);
    EXPECT_THROW(lines->Get(0), EStringListError);
}

// Sets properties before and after the window exists and looks for their effect in the pixels, the
// window styles and the messages. Later it follows the text, the modified flag and the size
// through a change of style and of font.
TEST_F(StdText, EditColoursAndPropertiesReachTheWindow) {
    auto form = MakeForm();
    auto* edit = Add<TEdit>(form.get(), "edit", TRect(10, 10, 110, 31));
    auto* memo = Add<TMemo>(form.get(), "memo", TRect(10, 40, 230, 113));
    memo->SetBorderStyle(bsNone);
    memo->SetParentColor(true); // the form's colour, as a message text
    memo->SetReadOnly(true);
    memo->SetText("read only");
    edit->SetMaxLength(4);
    edit->GetFont()->SetColor(clRed);
    form->Show();
    LayerTest::Pump();
    const CapturedImage img = LayerTest::Capture(form->GetHandle());
    // Both points lie inside their control but away from its text: (100, 20) near the right end of
    // the empty edit, (200, 100) low in the memo, right of its one short line.
    EXPECT_EQ(img.At(100, 20), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(img.At(200, 100), GetSysColor(COLOR_BTNFACE));
    edit->SetColor(clYellow);
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::Capture(form->GetHandle()).At(100, 20), ColorToRGB(clYellow));
    EXPECT_EQ(SendMessageA(edit->GetHandle(), EM_GETLIMITTEXT, 0, 0), 4);
    EXPECT_NE(GetWindowLongA(memo->GetHandle(), GWL_STYLE) &
                  static_cast<LONG>(ES_MULTILINE | ES_READONLY),
              0);
    // The memo has no border style, so it lacks the sunken edge; the edit below keeps its default
    // border and with it the edge.
    EXPECT_EQ(GetWindowLongA(memo->GetHandle(), GWL_EXSTYLE) & static_cast<LONG>(WS_EX_CLIENTEDGE),
              0);
    EXPECT_NE(GetWindowLongA(edit->GetHandle(), GWL_EXSTYLE) & static_cast<LONG>(WS_EX_CLIENTEDGE),
              0);
    // The text, the selection and the modified flag live on with a new window.
    edit->SetText("abcd");
    // Positions count from 0: starting at 1 with length 2 in "abcd" picks "bc".
    edit->SetSelStart(1);
    edit->SetSelLength(2);
    EXPECT_EQ(edit->GetSelText(), AnsiString("bc"));
    edit->SetFocus();
    // Cut and paste make a round trip through the clipboard: the edit is empty in between and the
    // same text comes back. The test therefore replaces what the clipboard held before.
    edit->SelectAll();
    edit->CutToClipboard();
    EXPECT_EQ(edit->GetText(), AnsiString(""));
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->GetText(), AnsiString("abcd"));
    // Set just before the password character is changed, so that there is a flag to lose if the
    // change did not carry it over. GetText must go on giving the real text, not the characters
    // shown in its place.
    edit->SetModified(true);
    edit->SetPasswordChar('*');
    EXPECT_EQ(edit->GetText(), AnsiString("abcd"));
    EXPECT_TRUE(edit->GetModified());
    EXPECT_NE(GetWindowLongA(edit->GetHandle(), GWL_STYLE) & static_cast<LONG>(ES_PASSWORD), 0);
    // A new font makes the edit as high as the font asks; a memo keeps its size.
    edit->GetFont()->SetHeight(-20);
    // The edit was made 31 - 10 = 21 pixels high, so anything above that is due to the larger
    // font.
    EXPECT_GT(edit->GetHeight(), 21);
    EXPECT_EQ(edit->GetClientHeight(), edit->GetHeight() - 2 * GetSystemMetrics(SM_CYEDGE));
    memo->GetFont()->SetHeight(-20);
    // The height it was given, 113 - 40, unmoved by a font that made the edit grow.
    EXPECT_EQ(memo->GetHeight(), 73);
    // With automatic sizing off, the height set by hand wins, even when the font becomes smaller
    // again.
    edit->SetAutoSize(false);
    edit->SetHeight(40);
    edit->GetFont()->SetHeight(-11);
    EXPECT_EQ(edit->GetHeight(), 40);
}

// A label has no focus of its own. Its letter is worth something only through the control it
// names, so the test checks the drawing first and then who has the focus after Alt with a letter.
TEST_F(StdText, LabelDrawsItsCaptionAndFocusesItsControlOnItsLetter) {
    auto form = MakeForm();
    auto* label = Add<TLabel>(form.get(), "label", TRect(10, 10, 100, 30));
    auto* first = Add<TEdit>(form.get(), "first", TRect(10, 40, 110, 61));
    auto* second = Add<TEdit>(form.get(), "second", TRect(10, 70, 110, 91));
    label->SetCaption("&Name");
    label->SetFocusControl(second);
    form->Show();
    LayerTest::Pump();
    // Sized to its caption and drawn by the layer in the font's colour.
    EXPECT_GT(label->GetWidth(), 10);
    // The label was given a width of 90. A width under 80 shows that the caption decided it and
    // not the bounds passed to Add.
    EXPECT_LT(label->GetWidth(), 80);
    const CapturedImage img = LayerTest::Capture(form->GetHandle());
    int ink = 0;
    // Goes over the label's actual size, which is known only after it fitted itself to its
    // caption, and counts pixels of exactly the text colour.
    for (int y = 10; y < 10 + label->GetHeight(); ++y) {
        for (int x = 10; x < 10 + label->GetWidth(); ++x) {
            ink += img.At(x, y) == ColorToRGB(clWindowText) ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20);
    first->SetFocus();
    RawKeyInput(true, VK_MENU);
    LayerTest::Pump();
    // Typed while Alt is down, the letter acts as a shortcut: the focus goes to second, although
    // first comes earlier in the form, and no "n" is entered in first.
    Type("n");
    RawKeyInput(false, VK_MENU);
    LayerTest::Pump();
    EXPECT_EQ(GetFocus(), second->GetHandle());
    EXPECT_EQ(first->GetText(), AnsiString(""));
    // Without its letter nothing moves.
    first->SetFocus();
    RawKeyInput(true, VK_MENU);
    LayerTest::Pump();
    Type("q");
    RawKeyInput(false, VK_MENU);
    LayerTest::Pump();
    EXPECT_EQ(GetFocus(), first->GetHandle());
}

// A label holds a plain reference to its focus control and neither owns the other, so the
// reference must be dropped when that control goes. Two labels on one control show that each of
// them is told.
TEST_F(StdText, LabelForgetsAFocusControlThatIsFreed) {
    auto form = MakeForm();
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    label->SetBounds(10, 10, 60, 20);
    label->SetCaption("&Name");
    auto* first = Add<TEdit>(form.get(), "first", TRect(10, 40, 110, 61));
    auto* second = Add<TEdit>(form.get(), "second", TRect(10, 70, 110, 91));
    label->SetFocusControl(second);
    // Another label may name the same control; a change of mind lets go of
    // the old one.
    auto* other = new TLabel(form.get());
    other->SetParent(form.get());
    other->SetFocusControl(first);
    // Changing from first to second has to undo the tie to first as well as make the new one;
    // deleting first at the end depends on that.
    other->SetFocusControl(second);
    form->Show();
    LayerTest::Pump();
    // Gives the focus a known place before the deletion, so the later check can tell that the
    // letter moved nothing.
    first->SetFocus();
    delete second;
    EXPECT_EQ(label->GetFocusControl(), nullptr);
    EXPECT_EQ(other->GetFocusControl(), nullptr);
    // Its letter now focuses nothing and touches no freed control.
    RawKeyInput(true, VK_MENU);
    LayerTest::Pump();
    Type("n");
    RawKeyInput(false, VK_MENU);
    LayerTest::Pump();
    EXPECT_EQ(GetFocus(), first->GetHandle());
    // A control the label no longer names is freed without touching it.
    delete other;
    delete first;
    EXPECT_EQ(label->GetFocusControl(), nullptr);
}

TEST_F(StdText, ListBoxItemsSelectionAndOwnerDraw) {
    auto form = MakeForm();
    auto* list = Add<TListBox>(form.get(), "list", TRect(10, 10, 160, 150));
    // Only the addresses matter here: they serve as three distinct marks that can be compared
    // after a move. The test never uses them as objects.
    int dummy[3] = {};
    list->GetItems()->AddObject("a", reinterpret_cast<TObject*>(&dummy[0]));
    list->GetItems()->AddObject("b", reinterpret_cast<TObject*>(&dummy[1]));
    list->GetItems()->AddObject("c", reinterpret_cast<TObject*>(&dummy[2]));
    list->SetItemIndex(1);
    form->Show();
    LayerTest::Pump();
    EXPECT_EQ(list->GetItemIndex(), 1); // kept from before the window
    EXPECT_EQ(SendMessageA(list->GetHandle(), LB_GETCOUNT, 0, 0), 3);
    // Moving an item moves its object; the window shows the new order.
    list->GetItems()->Move(2, 0);
    EXPECT_EQ(list->GetItems()->GetObject(0), reinterpret_cast<TObject*>(&dummy[2]));
    char text[8] = {};
    SendMessageA(list->GetHandle(), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "c");
    // Index 1 now holds "a", which was pushed down by the move; replacing it in place changes the
    // window's text as well.
    list->GetItems()->Strings[1] = "A";
    LayerTest::Pump();
    SendMessageA(list->GetHandle(), LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "A");
    // Multiple selection and a new window keep the selection.
    list->SetMultiSelect(true);
    list->SetSelected(0, true);
    list->SetSelected(2, true);
    EXPECT_EQ(list->GetSelCount(), 2);
    // The change of style puts the list into another window mode. Items 0 and 2 must still be
    // selected and item 1 must not, which rules out both losing the selection and selecting too
    // much.
    list->SetStyle(lbOwnerDrawVariable);
    EXPECT_TRUE(list->GetSelected(0));
    EXPECT_FALSE(list->GetSelected(1));
    EXPECT_TRUE(list->GetSelected(2));
    // Variable heights come from OnMeasureItem, once per item.
    std::vector<int> measured;
    // Installed only after the style change, so the three older items are not asked about. Adding
    // "d" asks once, for index 3, and gets 10 + 10 * 3 = 40.
    list->OnMeasureItem = [&](TWinControl*, int index, int& height) {
        measured.push_back(index);
        height = 10 + 10 * index;
    };
    list->GetItems()->Add("d");
    EXPECT_EQ(measured, (std::vector<int>{3}));
    EXPECT_EQ(list->ItemRect(3).Height(), 40);
    // The list has four items; an index past the end is refused with an exception and not answered
    // with false.
    EXPECT_THROW(list->GetSelected(9), EStringListError);
    int doubles = 0;
    list->OnDblClick = [&](TObject*) { ++doubles; };
    // Worked out once and used twice, because two clicks make a double click only when they fall
    // close together.
    const TPoint p = Centre(list->ItemRect(1));
    ClickAt(list, p);
    ClickAt(list, p);
    EXPECT_EQ(doubles, 1);
}

// Checks that toggling depends on where the click lands and that OnClickCheck reports only the
// user's toggles, while OnClick reports the selection. The state belongs to the item and not to
// its row, which the move near the end shows.
TEST_F(StdText, CheckListBoxTogglesOnTheBoxAndOnSpace) {
    auto form = MakeForm();
    auto* list = Add<TCheckListBox>(form.get(), "checks", TRect(10, 10, 160, 150));
    for (const char* s : {"alpha", "beta", "gamma"}) {
        list->GetItems()->Add(s);
    }
    int checks = 0;
    int clicks = 0;
    list->OnClickCheck = [&](TObject*) { ++checks; };
    list->OnClick = [&](TObject*) { ++clicks; };
    list->SetChecked(0, true); // the program's change fires nothing
    form->Show();
    LayerTest::Pump();
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(list->GetChecked(0));
    const TRect r = list->ItemRect(1);
    // Four pixels from the left is on the box. The one click does two things: it toggles the box
    // and selects the row, so each of the two counters goes up by one.
    ClickAt(list, TPoint(r.Left + 4, (r.Top + r.Bottom) / 2));
    EXPECT_TRUE(list->GetChecked(1));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(clicks, 1);
    ClickAt(list, TPoint(r.Left + 80, (r.Top + r.Bottom) / 2)); // on the text: no toggle
    EXPECT_TRUE(list->GetChecked(1));
    EXPECT_EQ(checks, 1);
    // Space acts on the selected item, which is still item 1 after the click on its text, and
    // clears the check that the click on its box had set.
    Type(" ");
    EXPECT_EQ(list->GetItemIndex(), 1);
    EXPECT_FALSE(list->GetChecked(1));
    EXPECT_EQ(checks, 2);
    list->SetAllowGrayed(true);
    Type(" ");
    Type(" ");
    EXPECT_EQ(list->GetState(1), cbGrayed);
    // The state moves with its item.
    list->GetItems()->Move(1, 2);
    EXPECT_EQ(list->GetState(2), cbGrayed);
    EXPECT_EQ(list->GetState(1), cbUnchecked);
    // The box is drawn: a checked item's box differs from an unchecked one's.
    LayerTest::Pump();
    const CapturedImage img = LayerTest::Capture(list->GetHandle());
    const TRect a = list->ItemRect(0);
    const TRect b = list->ItemRect(1);
    int differences = 0;
    // Compares two squares as wide as a row is high, taken from the left end of the checked row
    // and of the unchecked one.
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Height(); ++x) {
            differences += img.At(a.Left + x, a.Top + y) != img.At(b.Left + x, b.Top + y) ? 1 : 0;
        }
    }
    EXPECT_GT(differences, 4);
}

// Code outside the library may put its own window procedure in front of the edit's. The control
// must then accept the place the window really took and still receive its typing and its change
// notices.
TEST_F(StdText, SubclassedEditKeepsItsPlaceAndItsEvents) {
    auto form = MakeForm();
    auto* edit = Add<TEdit>(form.get(), "edit", TRect(10, 10, 110, 31));
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    form->Show();
    LayerTest::Pump();
    // Static, because a window procedure cannot be a lambda with captures; the lambda below
    // reaches a static without capturing it.
    static WNDPROC previous = nullptr;
    // Pinned to one rectangle whatever is asked, as an in-place editor is.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        edit->GetHandle(), GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // Windows sends this message before a move and uses the values left in the structure.
            // Overwriting them replaces the request, so SetBounds(0, 0, 300, 100) ends at left 40,
            // top 50, right 40 + 120 = 160 and bottom 50 + 24 = 74.
            if (m == WM_WINDOWPOSCHANGING) {
                auto* pos = reinterpret_cast<WINDOWPOS*>(l);
                pos->x = 40;
                pos->y = 50;
                pos->cx = 120;
                pos->cy = 24;
            }
            // Passes the message on after the edit, so the original procedure works with the
            // pinned rectangle and still sees the keys typed later.
            return CallWindowProcA(previous, h, m, w, l);
        })));
    edit->SetBounds(0, 0, 300, 100);
    EXPECT_EQ(edit->GetBoundsRect(), TRect(40, 50, 160, 74));
    // Inside its border.
    EXPECT_EQ(LayerTest::NativeGeometry(edit->GetHandle()).Left, 40 + GetSystemMetrics(SM_CXEDGE));
    edit->SetFocus();
    Type("ok");
    EXPECT_EQ(edit->GetText(), AnsiString("ok"));
    EXPECT_EQ(changes, 2);
    // Puts the edit's own procedure back while the window is still alive, so the form tears it
    // down without passing through the lambda.
    SetWindowLongPtrA(edit->GetHandle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
}

// A handler may delete the control that is calling it, and with it the handler object itself. The
// test does this from typing, an arrow key, a click, a double click and a menu command, and then
// counts the form's controls to see that each one is gone.
TEST_F(StdText, HandlersThatFreeTheirControlRunClean) {
    auto form = MakeForm();
    auto* edit = Add<TEdit>(form.get(), "edit", TRect(10, 10, 110, 31));
    auto* list = Add<TListBox>(form.get(), "list", TRect(10, 40, 110, 140));
    list->GetItems()->Add("first");
    list->GetItems()->Add("second");
    // The pointer is left dangling after this runs, so the test does not use it again and asks the
    // form for its count: two controls before, one after.
    edit->OnChange = [&](TObject*) { delete edit; };
    list->OnClick = [&](TObject*) { delete list; };
    form->Show();
    LayerTest::Pump();
    edit->SetFocus();
    Type("x");
    EXPECT_EQ(form->ControlCount(), 1);
    list->SetFocus();
    // Nothing is selected yet, so the arrow picks an item, which fires OnClick and frees the list
    // in the middle of its key handling.
    PressKey(VK_DOWN);
    EXPECT_EQ(form->ControlCount(), 0);
    // A click whose OnClick frees the list inside the press, and a double
    // click whose OnDblClick does.
    auto* clicked = Add<TListBox>(form.get(), "clicked", TRect(10, 40, 110, 140));
    clicked->GetItems()->Add("item");
    // The variable is cleared before the delete starts. The handler's captures go away with the
    // list, so nothing may be read from them afterwards, and the null pointer proves that the
    // handler ran.
    clicked->OnClick = [&clicked](TObject*) { delete std::exchange(clicked, nullptr); };
    LayerTest::Pump();
    ClickAt(clicked, Centre(clicked->ItemRect(0)));
    EXPECT_EQ(clicked, nullptr);
    auto* doubled = Add<TListBox>(form.get(), "doubled", TRect(10, 40, 110, 140));
    doubled->GetItems()->Add("item");
    doubled->OnDblClick = [&doubled](TObject*) { delete std::exchange(doubled, nullptr); };
    LayerTest::Pump();
    const TPoint at = Centre(doubled->ItemRect(0));
    ClickAt(doubled, at);
    // The first click leaves the list alone, as only OnDblClick is set; this second one completes
    // the double click and frees it.
    ClickAt(doubled, at);
    EXPECT_EQ(doubled, nullptr);
    EXPECT_EQ(form->ControlCount(), 0);
    // A command of the edit's own menu: the change arrives later, from the
    // toolkit's queue, and its handler frees the edit.
    auto* menuEdit = Add<TEdit>(form.get(), "menuEdit", TRect(10, 10, 110, 31));
    menuEdit->SetText("gone");
    // Set after SetText, because a change of text by the program fires OnChange too and would have
    // freed the edit right here.
    menuEdit->OnChange = [&](TObject*) { delete menuEdit; };
    LayerTest::Pump();
    menuEdit->SetFocus();
    // The menu's Delete needs a selection to remove; without one there would be no change and no
    // OnChange.
    menuEdit->SelectAll();
    ClickAt(menuEdit, TPoint(50, 8), 2);
    ASSERT_TRUE(LayerTest::ChoosePopupMenuItem("Delete"));
    LayerTest::Pump();
    EXPECT_EQ(form->ControlCount(), 0);
}

TEST_F(StdText, TabInAMemoWhoseOnChangeThrowsEndsClean) {
    auto form = MakeForm();
    auto* memo = Add<TMemo>(form.get(), "memo", TRect(10, 10, 210, 110));
    // Without this the Tab would move the focus on instead of being entered in the memo.
    memo->SetWantTabs(true);
    int changes = 0;
    bool throwing = true;
    memo->OnChange = [&](TObject*) {
        ++changes;
        if (throwing) {
            throw std::runtime_error("refused");
        }
    };
    form->Show();
    LayerTest::Pump();
    memo->SetFocus();
    // Sent raw and not through Type, which pumps by itself: here the pump that throws has to stand
    // inside EXPECT_THROW.
    RawKeyInput(true, VK_TAB);
    RawKeyInput(false, VK_TAB);
    // The exception leaves the toolkit's frames behind and reaches the loop.
    EXPECT_THROW(LayerTest::Pump(), std::runtime_error);
    // Works off whatever the interrupted pump left waiting. The count must stay at 1: the change
    // is not announced a second time.
    LayerTest::Pump();
    EXPECT_EQ(changes, 1);
    // The tab had been entered before the handler threw, and the exception does not take it back.
    EXPECT_EQ(memo->GetText(), AnsiString("\t"));
    // The memo goes on taking tabs and characters, each announced.
    throwing = false;
    Type("a\tb");
    EXPECT_EQ(memo->GetText(), AnsiString("\ta\tb"));
    // The one that threw plus one for each of the three keys typed since.
    EXPECT_EQ(changes, 4);
}

namespace {

// Reorders its items as the user drags the selected one or presses
// Shift+Up and Shift+Down, through the list box's virtual key and mouse
// handling.
class OrderList : public TListBox {
public:
    using TListBox::TListBox;

protected:
    // Runs before the list box handles the arrow, so the arrow's own step comes on top of what is
    // done here. The reordering therefore only has to leave the selection where that step will
    // land it on the moved item. At either end of the list nothing is reordered.
    void KeyDown(WORD& key, TShiftState shift) override {
        const int i = GetItemIndex();
        if (shift.Contains(ssShift) && key == VK_UP && i > 0) {
            // Text and object are copied out first, because the item is deleted before it is
            // inserted again one place higher.
            const AnsiString s = GetItems()->Get(i);
            TObject* o = GetItems()->GetObject(i);
            GetItems()->Delete(i);
            GetItems()->InsertObject(i - 1, s, o);
        } else if (shift.Contains(ssShift) && key == VK_DOWN && i >= 0 && i < Count() - 1) {
            // The copy goes in before the original is removed, hence i + 2. With A, B, C, D and i
            // = 1: inserting at 3 gives A, B, C, B, D, and deleting index 1 gives A, C, B, D.
            GetItems()->InsertObject(i + 2, GetItems()->Get(i), GetItems()->GetObject(i));
            GetItems()->Delete(i);
            // Selects the neighbour that moved up, not the moved item. The list's own Down then
            // goes from i to i + 1, where the moved item now is; selecting i + 1 here would end
            // one row too far.
            SetItemIndex(i);
        }
        TListBox::KeyDown(key, shift);
    }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
        // The list has already selected the item under the pointer, so this is the item about to
        // be dragged, or -1 when there is no selection.
        dragIndex_ = GetItemIndex();
        TListBox::MouseDown(button, shift, x, y);
    }
    void MouseMove(TShiftState shift, int x, int y) override {
        // While the button is held, the list has already moved its selection to the row under the
        // pointer. A difference from dragIndex_ means that the pointer reached another row, and
        // the dragged item is moved there.
        const int j = GetItemIndex();
        if (shift.Contains(ssLeft) && dragIndex_ >= 0 && j >= 0 && j != dragIndex_) {
            GetItems()->Move(dragIndex_, j);
            // Selects the item at its new place and remembers that place, so the next move message
            // starts from it and one that stays on the row does nothing.
            SetItemIndex(j);
            dragIndex_ = j;
        }
        TListBox::MouseMove(shift, x, y);
    }

private:
    // The dragged item's present index. It is -1 until a press finds a selection, which keeps
    // MouseMove from reordering.
    int dragIndex_ = -1;
};

// Joins the item texts without separators, so one-letter items give the order as a short word.
std::string Order(TListBox* list) {
    std::string s;
    for (int i = 0; i < list->Count(); ++i) {
        s += list->GetItems()->Get(i).c_str();
    }
    return s;
}

} // namespace

// Exercises OrderList with real input: Shift with an arrow carries B one place down and back
// again, then a drag carries A from the top to the third place.
TEST_F(StdText, ListBoxReordersByKeysAndDragging) {
    auto form = MakeForm();
    auto* list = Add<OrderList>(form.get(), "order", TRect(10, 10, 160, 150));
    for (const char* s : {"A", "B", "C", "D"}) {
        list->GetItems()->Add(s);
    }
    form->Show();
    LayerTest::Pump();
    list->SetFocus();
    list->SetItemIndex(1);
    // Held across both arrow presses and released only after them; an arrow without Shift would
    // just move the selection.
    RawKeyInput(true, VK_SHIFT);
    PressKey(VK_DOWN);
    EXPECT_EQ(Order(list), "ACBD");
    EXPECT_EQ(list->GetItemIndex(), 2); // the arrow followed the moved item
    PressKey(VK_UP);
    RawKeyInput(false, VK_SHIFT);
    LayerTest::Pump();
    EXPECT_EQ(Order(list), "ABCD");
    EXPECT_EQ(list->GetItemIndex(), 1);
    // Dragging item 0 down over item 2 carries it along.
    const TPoint from = list->ClientToScreen(Centre(list->ItemRect(0)));
    const TPoint to = list->ClientToScreen(Centre(list->ItemRect(2)));
    RawMouseInput(RawMouseKind::Press, POINT{from.x, from.y}, 1);
    LayerTest::Pump();
    // The half-way point is on item 1. Pumping after each step lets the list reorder before the
    // next one: A, B, C, D becomes B, A, C, D here and B, C, A, D at the target.
    RawMouseInput(RawMouseKind::Move, POINT{from.x, (from.y + to.y) / 2});
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Move, POINT{to.x, to.y});
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Release, POINT{to.x, to.y}, 1);
    LayerTest::Pump();
    EXPECT_EQ(Order(list), "BCAD");
    EXPECT_EQ(list->GetItemIndex(), 2);
}

namespace {

// Notes what the list shows each time its virtual handlers run.
class WatchedList : public TListBox {
public:
    using TListBox::TListBox;
    struct Seen {
        char what; // 'd' MouseDown, 'm' MouseMove, 'k' KeyDown
        int index; // the selection then
        bool left; // the left button held
    };
    // One entry for each handler call, oldest first. The test clears it before a step, so that
    // what it finds belongs to that step.
    std::vector<Seen> seen;

protected:
    void KeyDown(WORD& key, TShiftState shift) override {
        // Noted before the base class runs, so the index is what a derived handler finds on entry.
        // A key event tells nothing of the mouse button here, hence the plain false.
        seen.push_back({'k', GetItemIndex(), false});
        TListBox::KeyDown(key, shift);
    }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
        seen.push_back({'d', GetItemIndex(), shift.Contains(ssLeft)});
        TListBox::MouseDown(button, shift, x, y);
    }
    void MouseMove(TShiftState shift, int x, int y) override {
        seen.push_back({'m', GetItemIndex(), shift.Contains(ssLeft)});
        TListBox::MouseMove(shift, x, y);
    }
};

} // namespace

// What a list reordering its items relies on, through the toolkit's input:
// the mouse handlers run after the list handled the message, the key
// handler before; the selection follows the pointer while the left button
// is held; Shift+Up and Shift+Down move it as Up and Down do; an item
// inserted or deleted before the selected one leaves the selection on it.
TEST_F(StdText, ListBoxAsADerivedListSeesIt) {
    auto form = MakeForm();
    auto* list = Add<WatchedList>(form.get(), "watched", TRect(10, 10, 160, 150));
    for (const char* s : {"A", "B", "C", "D", "E"}) {
        list->GetItems()->Add(s);
    }
    form->Show();
    LayerTest::Pump();
    // The input helpers are given the form's window, not the list's, so finding the right control
    // is part of what is tested.
    const HWND top = form->GetHandle();
    // The item's centre in the form's client coordinates.
    const auto at = [&](int i) {
        const TPoint p = Centre(list->ItemRect(i));
        return POINT{p.x + 10, p.y + 10};
    };

    LayerTest::QtMouse(top, RawMouseKind::Press, at(1), 1);
    LayerTest::Pump();
    ASSERT_EQ(list->seen.size(), 1u);
    EXPECT_EQ(list->seen[0].what, 'd');
    EXPECT_EQ(list->seen[0].index, 1) << "MouseDown runs after the list selected the item";
    EXPECT_EQ(list->GetItemIndex(), 1);
    list->seen.clear();
    // The button is still down from the press on item 1, so this is a drag and the selection goes
    // along to item 3.
    LayerTest::QtMouse(top, RawMouseKind::Move, at(3));
    LayerTest::Pump();
    ASSERT_FALSE(list->seen.empty());
    EXPECT_EQ(list->seen.back().what, 'm');
    EXPECT_TRUE(list->seen.back().left);
    EXPECT_EQ(list->seen.back().index, 3) << "MouseMove runs after the selection followed";
    LayerTest::QtMouse(top, RawMouseKind::Move, at(2));
    LayerTest::Pump();
    EXPECT_EQ(list->seen.back().index, 2);
    LayerTest::QtMouse(top, RawMouseKind::Release, at(2), 1);
    LayerTest::Pump();
    EXPECT_EQ(list->GetItemIndex(), 2);
    // Without the button the selection stays where it is.
    list->seen.clear();
    LayerTest::QtMouse(top, RawMouseKind::Move, at(4));
    LayerTest::Pump();
    ASSERT_FALSE(list->seen.empty());
    EXPECT_FALSE(list->seen.back().left);
    EXPECT_EQ(list->seen.back().index, 2);
    EXPECT_EQ(list->GetItemIndex(), 2);

    // Keys: KeyDown sees the selection before the arrow moved it; Shift
    // changes nothing about where it goes.
    struct KeyCase {
        const char* name;
        bool shift;
        UINT vk;
        int before;
        int after;
    };
    // The rows run in order on one list. Most begin where the one before ended, starting from the
    // 2 that the mouse part left. With five items, index 4 is the last, so the last two rows check
    // that the selection stops at the ends.
    const KeyCase keys[] = {
        {"Down", false, VK_DOWN, 2, 3},
        {"Up", false, VK_UP, 3, 2},
        {"Shift+Down", true, VK_DOWN, 2, 3},
        {"Shift+Up", true, VK_UP, 3, 2},
        {"Shift+Up", true, VK_UP, 2, 1},
        {"Shift+Down at the end", true, VK_DOWN, 4, 4},
        {"Shift+Up at the top", true, VK_UP, 0, 0},
    };
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(k.name);
        // Sets the selection only where a row does not follow on from the one before, so the other
        // rows test an arrow that continues from an arrow.
        if (k.before != list->GetItemIndex()) {
            list->SetItemIndex(k.before);
        }
        list->seen.clear();
        if (k.shift) {
            LayerTest::QtKey(top, true, VK_SHIFT);
        }
        LayerTest::QtKey(top, true, k.vk);
        LayerTest::QtKey(top, false, k.vk);
        if (k.shift) {
            LayerTest::QtKey(top, false, VK_SHIFT);
        }
        LayerTest::Pump();
        // Takes the first key entry of the row, whose index was noted before the arrow could move
        // the selection.
        const auto key = std::find_if(list->seen.begin(), list->seen.end(),
                                      [](const WatchedList::Seen& s) { return s.what == 'k'; });
        ASSERT_NE(key, list->seen.end());
        EXPECT_EQ(key->index, k.before) << "KeyDown runs before the list moves the selection";
        EXPECT_EQ(list->GetItemIndex(), k.after);
        EXPECT_EQ(list->GetSelected(k.after), true);
    }

    // Items inserted or deleted before the selected one keep it selected.
    list->SetItemIndex(2); // "C"
    list->GetItems()->Insert(0, "new");
    EXPECT_EQ(list->GetItemIndex(), 3);
    list->GetItems()->Delete(1);
    list->GetItems()->Delete(0);
    EXPECT_EQ(list->GetItemIndex(), 1);
    EXPECT_EQ(list->GetItems()->Get(list->GetItemIndex()), "C");
    // After it, nothing moves.
    list->GetItems()->Insert(2, "after");
    list->GetItems()->Delete(3);
    EXPECT_EQ(list->GetItemIndex(), 1);
    // The arrow goes on from there.
    LayerTest::QtKey(top, true, VK_DOWN);
    LayerTest::QtKey(top, false, VK_DOWN);
    LayerTest::Pump();
    EXPECT_EQ(list->GetItemIndex(), 2);
}

// In the standard style the rows take their height from the font and not from ItemHeight, and a
// list of integral height fits itself to them again when the font changes.
TEST_F(StdText, StandardListBoxRowsFollowTheFont) {
    auto form = MakeForm();
    auto* list = Add<TListBox>(form.get(), "stack", TRect(8, 136, 317, 231));
    list->SetIntegralHeight(true);
    list->SetItemHeight(13);
    for (int i = 0; i < 10; ++i) {
        list->GetItems()->Add(AnsiString("context ") + AnsiString(i));
    }
    form->Show();
    LayerTest::Pump();
    // The default font's rows are 13 pixels: 7 whole rows in 95 pixels
    // (6 at a device scale of 2, where the border takes 8).
    const int border = 2 * GetSystemMetrics(SM_CYEDGE);
    const int rows = (95 - border) / 13;
    EXPECT_EQ(list->GetItemHeight(), 13);
    EXPECT_EQ(list->GetHeight(), border + rows * 13);
    EXPECT_EQ(list->ItemAtPos(TPoint(50, rows * 13 - 1), true), rows - 1);
    // The list's colour comes through the parent's colour message.
    list->SetColor(clYellow);
    LayerTest::Pump();
    // Looks near the right edge, 30 pixels in and low in the last whole row, where the short item
    // texts do not reach.
    EXPECT_EQ(LayerTest::Capture(list->GetHandle()).At(list->GetClientWidth() - 30, rows * 13 - 3),
              ColorToRGB(clYellow));
    list->GetFont()->SetHeight(-16);
    EXPECT_GT(list->GetItemHeight(), 13);
    // No rest means that the list was cut to whole rows of the new height, and not left at the
    // size that suited rows of 13.
    EXPECT_EQ((list->GetClientHeight()) % list->GetItemHeight(), 0);
}

TEST_F(StdText, LabelAlignmentTransparencyAndDisabledText) {
    auto form = MakeForm();
    form->SetColor(clAqua);
    auto* right = Add<TLabel>(form.get(), "right", TRect(10, 10, 200, 30));
    // Keeps the label at its 190 pixels. A label shrunk to its caption would have no spare room in
    // which alignment could show.
    right->SetAutoSize(false);
    right->SetAlignment(taRightJustify);
    right->SetCaption("Right");
    auto* clear = Add<TLabel>(form.get(), "clear", TRect(10, 40, 200, 60));
    clear->SetAutoSize(false);
    // A colour that would be easy to spot against the form's: the label must not paint it once it
    // is transparent.
    clear->SetColor(clYellow);
    clear->SetTransparent(true);
    clear->SetCaption("Clear");
    auto* off = Add<TLabel>(form.get(), "off", TRect(10, 70, 200, 90));
    off->SetCaption("Off");
    off->SetEnabled(false);
    form->Show();
    LayerTest::Pump();
    const CapturedImage img = LayerTest::Capture(form->GetHandle());
    // Counts pixels of exactly this colour in a rectangle whose right and bottom edges are left
    // out. Inside it, the parameter right hides the label of the same name.
    const auto inkIn = [&](int left, int top, int right, int bottom, COLORREF c) {
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                n += img.At(x, y) == c ? 1 : 0;
            }
        }
        return n;
    };
    // Right-aligned text sits at the right end of the label.
    EXPECT_EQ(inkIn(10, 10, 100, 30, ColorToRGB(clWindowText)), 0);
    // The text must lie in the last 50 pixels of the label, while the left 90 hold none of it.
    EXPECT_GT(inkIn(150, 10, 200, 30, ColorToRGB(clWindowText)), 10);
    // A transparent label leaves the form's colour around its text.
    EXPECT_EQ(inkIn(10, 40, 200, 60, ColorToRGB(clYellow)), 0);
    EXPECT_EQ(img.At(190, 50), ColorToRGB(clAqua));
    // A disabled label's text is grey.
    EXPECT_EQ(inkIn(10, 70, 10 + off->GetWidth(), 70 + off->GetHeight(), ColorToRGB(clWindowText)),
              0);
    EXPECT_GT(inkIn(10, 70, 10 + off->GetWidth(), 70 + off->GetHeight(), ColorToRGB(clGrayText)),
              5);
}

namespace {

// A list set loose from its parent window as a floating drop-down list,
// owner-drawn by its control.
class LooseList : public TCustomListBox {
public:
    // Starts hidden, so showing the form does not bring the list up; the test shows the window
    // itself once it has been placed.
    explicit LooseList(TComponent* owner) : TCustomListBox(owner) {
        SetStyle(lbOwnerDrawVariable);
        SetVisible(false);
    }

protected:
    // The base class fills in the parameters first; the two styles are added to what it chose and
    // replace nothing.
    void CreateParams(TCreateParams& params) override {
        TCustomListBox::CreateParams(params);
        params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    }
    // The window must exist before it can be taken from its parent, so this comes after the base
    // class. Being part of the window's creation, it applies again whenever the window is made
    // anew.
    void CreateWnd() override {
        TCustomListBox::CreateWnd();
        ::SetParent(GetWindowHandle(), nullptr);
    }
};

} // namespace

// Measuring, drawing and selection notices normally reach a list box's control by way of its
// parent window. This list has none of its form's windows above it, and its control must still get
// them.
TEST_F(StdText, ListSetLooseStillMeasuresDrawsAndNotifiesThroughItsControl) {
    auto form = MakeForm();
    auto* list = Add<LooseList>(form.get(), "drop", TRect(0, 0, 120, 80));
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    list->OnMeasureItem = [](TWinControl*, int, int& height) { height = 20; };
    list->OnDrawItem = [list](TWinControl*, int index, TRect rect, TOwnerDrawState) {
        list->GetCanvas()->GetBrush()->SetColor(index == 0 ? clLime : clFuchsia);
        list->GetCanvas()->FillRect(rect);
    };
    form->Show();
    LayerTest::Pump();
    // The list is hidden, so its window is asked for explicitly; the check that follows needs it,
    // and the items are then added to a window already set loose.
    list->HandleNeeded();
    ASSERT_EQ(GetParent(list->GetHandle()), nullptr);
    list->GetItems()->Add("one");
    list->GetItems()->Add("two");
    // With no parent window the position is in screen coordinates.
    SetWindowPos(list->GetHandle(), nullptr, 200, 200, 120, 80, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(list->GetHandle(), SW_SHOWNOACTIVATE);
    LayerTest::Pump();
    EXPECT_EQ(list->ItemRect(1).Top, 20);
    const CapturedImage img = LayerTest::Capture(list->GetHandle());
    // Rows of 20 pixels put y = 10 in the middle of item 0 and y = 30 in the middle of item 1,
    // each with its own colour.
    EXPECT_EQ(img.At(40, 10), ColorToRGB(clLime));
    EXPECT_EQ(img.At(40, 30), ColorToRGB(clFuchsia));
    const TPoint p = list->ClientToScreen(Centre(list->ItemRect(1)));
    RawMouseInput(RawMouseKind::Press, POINT{p.x, p.y}, 1);
    RawMouseInput(RawMouseKind::Release, POINT{p.x, p.y}, 1);
    LayerTest::Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list->GetItemIndex(), 1);
}

// ---------------------------------------------------------------------------
// The messages each class of the class library answers, one row each.

namespace {

// The controls and the event log for one row of the table. The form is declared first because the
// members after it are initialised with it, in the order in which they stand.
struct ClassBench {
    std::unique_ptr<TForm> form = MakeForm();
    TEdit* edit = Add<TEdit>(form.get(), "edit", TRect(10, 10, 110, 31));
    TMemo* memo = Add<TMemo>(form.get(), "memo", TRect(10, 40, 200, 100));
    TLabel* label = Add<TLabel>(form.get(), "label", TRect(10, 110, 100, 125));
    TListBox* list = Add<TListBox>(form.get(), "list", TRect(210, 10, 310, 100));
    TCheckListBox* checks = Add<TCheckListBox>(form.get(), "checks", TRect(210, 110, 310, 200));
    std::vector<std::string> events;

    ClassBench() {
        edit->OnChange = [this](TObject*) { events.push_back("edit change"); };
        list->OnClick = [this](TObject*) { events.push_back("list click"); };
        list->OnDblClick = [this](TObject*) { events.push_back("list double click"); };
        for (const char* s : {"a", "b"}) {
            list->GetItems()->Add(s);
            checks->GetItems()->Add(s);
        }
        form->Show();
        LayerTest::Pump();
    }
};

// An item drawn into a bitmap of its own through the list's control.
struct ItemBitmap {
    HDC dc = CreateCompatibleDC(nullptr);
    // The bitmap is 60 by 20, the size of the one item drawn into it. A new memory DC has only a
    // single pixel to draw on until a bitmap is selected.
    HBITMAP bmp = CreateBitmap(60, 20, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The old bitmap goes back in first, because one that is still selected into a DC cannot be
    // deleted.
    ~ItemBitmap() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    // Builds what Windows would send for one item, but with this bitmap's DC and a rectangle
    // covering all of it. The control then draws here, away from the screen, and single pixels can
    // be read afterwards.
    DRAWITEMSTRUCT Item(TWinControl* control, UINT id, UINT state) {
        return DRAWITEMSTRUCT{ODT_LISTBOX,        0, id, 1, state, control->GetHandle(), dc,
                              RECT(0, 0, 60, 20), 0};
    }
};

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct ClassCase {
    const char* name;
    std::function<void(ClassBench&)> run;
};

class ClassMessages : public LayerFixture, public ::testing::WithParamInterface<ClassCase> {};

// Each row sends its messages straight to the control with Perform, so it tests the control's
// answer alone, without input, focus or painting bringing the message about.
const ClassCase kClassCases[] = {
    {"EditChangeFiresOnChange",
     [](ClassBench& b) {
         b.edit->Perform(CN_COMMAND, MAKEWPARAM(0, EN_CHANGE), 0);
         // A second notification of the same kind that is not a change: the log must still hold
         // one entry.
         b.edit->Perform(CN_COMMAND, MAKEWPARAM(0, EN_MAXTEXT), 0);
         EXPECT_EQ(b.events, (std::vector<std::string>{"edit change"}));
     }},
    {"EditColoursAreItsFontOnItsColour",
     [](ClassBench& b) {
         b.edit->SetColor(clYellow);
         b.edit->GetFont()->SetColor(clRed);
         HDC dc = GetDC(b.edit->GetHandle());
         const auto brush = reinterpret_cast<HBRUSH>(
             b.edit->Perform(CN_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0));
         LOGBRUSH lb{};
         GetObjectA(brush, sizeof lb, &lb);
         EXPECT_EQ(lb.lbColor, ColorToRGB(clYellow));
         EXPECT_EQ(GetTextColor(dc), ColorToRGB(clRed));
         EXPECT_EQ(GetBkColor(dc), ColorToRGB(clYellow));
         // Windows uses this second message for edits that are read-only or disabled. It must give
         // the same brush as the first.
         EXPECT_EQ(b.edit->Perform(CN_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0),
                   reinterpret_cast<LRESULT>(brush));
         ReleaseDC(b.edit->GetHandle(), dc);
     }},
    {"MemoDialogCodesFollowWantTabsAndWantReturns",
     [](ClassBench& b) {
         const LRESULT base = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
         // Taking Return is the memo's default and shows as the flag for all keys. Each switch
         // then touches only its own flag, and the single-line edit at the end has neither.
         EXPECT_EQ(b.memo->Perform(WM_GETDLGCODE, 0, 0), base | DLGC_WANTALLKEYS);
         b.memo->SetWantTabs(true);
         EXPECT_EQ(b.memo->Perform(WM_GETDLGCODE, 0, 0), base | DLGC_WANTALLKEYS | DLGC_WANTTAB);
         b.memo->SetWantReturns(false);
         EXPECT_EQ(b.memo->Perform(WM_GETDLGCODE, 0, 0), base | DLGC_WANTTAB);
         EXPECT_EQ(b.edit->Perform(WM_GETDLGCODE, 0, 0), base);
     }},
    {"LabelTakesItsLetterOnlyWithAControlThatCanFocus",
     [](ClassBench& b) {
         b.label->SetCaption("&Memo");
         // An answer of 1 means that the letter was taken and 0 that it goes on to other controls.
         // The row removes one condition at a time: no control named, a wrong letter, a disabled
         // control, no accelerator.
         EXPECT_EQ(b.label->Perform(CM_DIALOGCHAR, 'M', 0), 0); // no FocusControl
         b.label->SetFocusControl(b.memo);
         EXPECT_EQ(b.label->Perform(CM_DIALOGCHAR, 'X', 0), 0);
         EXPECT_EQ(b.label->Perform(CM_DIALOGCHAR, 'M', 0), 1);
         EXPECT_EQ(GetFocus(), b.memo->GetHandle());
         b.memo->SetEnabled(false);
         EXPECT_EQ(b.label->Perform(CM_DIALOGCHAR, 'M', 0), 0);
         // Enabled again, so that the last refusal can only come from the accelerator being
         // switched off.
         b.memo->SetEnabled(true);
         b.label->SetShowAccelChar(false);
         EXPECT_EQ(b.label->Perform(CM_DIALOGCHAR, 'M', 0), 0);
     }},
    {"ListSelectionAndDoubleClickFireTheirEvents",
     [](ClassBench& b) {
         b.list->Perform(CN_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE), 0);
         b.list->Perform(CN_COMMAND, MAKEWPARAM(0, LBN_DBLCLK), 0);
         EXPECT_EQ(b.events, (std::vector<std::string>{"list click", "list double click"}));
     }},
    {"ListMeasuresVariableItemsThroughOnMeasureItem",
     [](ClassBench& b) {
         b.list->SetItemHeight(17);
         // Describes item 1 with a height of 0, so the height read afterwards is the control's
         // answer. First it is the property's 17, then 30 + 1 = 31 from the handler.
         MEASUREITEMSTRUCT mis{ODT_LISTBOX, 0, 1, 100, 0, 0};
         b.list->Perform(CN_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
         EXPECT_EQ(mis.itemHeight, 17u); // fixed: the property
         b.list->SetStyle(lbOwnerDrawVariable);
         b.list->OnMeasureItem = [](TWinControl*, int index, int& height) { height = 30 + index; };
         b.list->Perform(CN_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
         EXPECT_EQ(mis.itemHeight, 31u);
     }},
    {"ListDrawsItemsThroughOnDrawItemWithTheirState",
     [](ClassBench& b) {
         b.list->SetStyle(lbOwnerDrawFixed);
         std::vector<std::pair<int, bool>> drawn;
         b.list->OnDrawItem = [&](TWinControl*, int index, TRect rect, TOwnerDrawState state) {
             drawn.emplace_back(index, state.Contains(odSelected));
             // The canvas comes prepared: its brush already has the colour that fits the item's
             // state, so a handler can simply fill the rectangle.
             EXPECT_EQ(b.list->GetCanvas()->GetBrush()->GetColor(),
                       state.Contains(odSelected) ? clHighlight : clWindow);
             b.list->GetCanvas()->FillRect(rect);
         };
         // Starts from an empty record, so the one entry expected below comes from the message
         // sent here and not from any earlier painting of the list.
         drawn.clear();
         ItemBitmap bitmap;
         DRAWITEMSTRUCT item = bitmap.Item(b.list, 1, 0x0001 | 0x0010);
         EXPECT_EQ(b.list->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item)), 1);
         EXPECT_EQ(drawn, (std::vector<std::pair<int, bool>>{{1, true}}));
         EXPECT_EQ(GetPixel(bitmap.dc, 30, 10), ColorToRGB(clHighlight));
         // The focus rectangle is drawn over the item's edge.
         EXPECT_NE(GetPixel(bitmap.dc, 0, 0), ColorToRGB(clHighlight));
     }},
    {"ListDrawsPlainItemsWithoutAHandler",
     [](ClassBench& b) {
         b.list->SetStyle(lbOwnerDrawFixed);
         ItemBitmap bitmap;
         DRAWITEMSTRUCT item = bitmap.Item(b.list, 0, 0);
         b.list->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
         int ink = 0;
         // Looks for the text colour in the left third of the item, where its text begins; the
         // point at x = 55 is past the text and shows the plain background.
         for (int y = 0; y < 20; ++y) {
             for (int x = 0; x < 20; ++x) {
                 ink += GetPixel(bitmap.dc, x, y) == ColorToRGB(clWindowText) ? 1 : 0;
             }
         }
         EXPECT_GT(ink, 3); // the item's text "a"
         EXPECT_EQ(GetPixel(bitmap.dc, 55, 10), ColorToRGB(clWindow));
     }},
    {"CheckListDrawsTheBoxBeforeTheItem",
     [](ClassBench& b) {
         b.checks->SetChecked(0, true);
         ItemBitmap on;
         ItemBitmap off;
         DRAWITEMSTRUCT first = on.Item(b.checks, 0, 0);
         DRAWITEMSTRUCT second = off.Item(b.checks, 1, 0);
         b.checks->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&first));
         b.checks->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&second));
         int differences = 0;
         for (int y = 0; y < 20; ++y) {
             for (int x = 0; x < 20; ++x) {
                 differences += GetPixel(on.dc, x, y) != GetPixel(off.dc, x, y) ? 1 : 0;
             }
         }
         EXPECT_GT(differences, 4);
     }},
};

// Gives each case its row's name in place of a number, so a failure names the behaviour that
// broke.
std::string ClassCaseName(const ::testing::TestParamInfo<ClassCase>& info) {
    return info.param.name;
}

} // namespace

TEST_P(ClassMessages, Answers) {
    // A new bench for each row: the rows change styles, handlers and enabled states freely and
    // leave nothing behind for the next.
    ClassBench bench;
    GetParam().run(bench);
}

INSTANTIATE_TEST_SUITE_P(StdText, ClassMessages, ::testing::ValuesIn(kClassCases), ClassCaseName);
