// Edits, memos, labels, list boxes and check list boxes of the class
// library in a form: typing and clicking, what they show, their events.

#include "WindowTestSupport.h"
#include "platform/gui/CheckLst.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrlsText.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

class Std : public LayerFixture {};
class StdText : public LayerFixture {};

std::unique_ptr<TForm> MakeForm() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 320, 240);
    return form;
}

template <class T>
T* Add(TWinControl* parent, const char* name, const TRect& bounds) {
    auto* c = new T(parent);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBoundsRect(bounds);
    return c;
}

void Type(const char* keys) {
    for (const char* c = keys; *c != '\0'; ++c) {
        const char16_t text[2] = {static_cast<char16_t>(*c), 0};
        const UINT vk = *c == '\t' ? VK_TAB : static_cast<UINT>(VkKeyScanA(*c) & 0xFF);
        // Tab types what the layout gives it, as a keyboard would.
        RawKeyInput(true, vk, 0, false, *c == '\t' ? nullptr : text);
        RawKeyInput(false, vk);
        // A key goes to the focus of its time: each is handled before the next.
        LayerTest::Pump();
    }
}

void Key(UINT vk) {
    RawKeyInput(true, vk);
    RawKeyInput(false, vk);
    LayerTest::Pump();
}

void ClickAt(TControl* control, const TPoint& p, int button = 1) {
    const TPoint s = control->ClientToScreen(p);
    RawMouseInput(RawMouseKind::Press, POINT{s.x, s.y}, button);
    RawMouseInput(RawMouseKind::Release, POINT{s.x, s.y}, button);
    LayerTest::Pump();
}

TPoint Centre(const TRect& r) {
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Takes Return and Escape as a form's default and cancel buttons do.
class DialogKeys : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::vector<WPARAM> keys;

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_DIALOGKEY && (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE)) {
            keys.push_back(m.WParam);
            m.Result = 1;
            return;
        }
        TCustomControl::Dispatch(m);
    }
};

} // namespace

TEST_F(Std, Typing) {
    auto form = MakeForm();
    auto* first = Add<TEdit>(form.get(), "first", TRect(10, 10, 110, 31));
    auto* second = Add<TEdit>(form.get(), "second", TRect(10, 40, 110, 61));
    auto* list = Add<TListBox>(form.get(), "list", TRect(130, 10, 250, 120));
    int firstChanges = 0;
    int secondChanges = 0;
    int clicks = 0;
    first->OnChange = [&](TObject*) { ++firstChanges; };
    second->OnChange = [&](TObject*) { ++secondChanges; };
    list->OnClick = [&](TObject*) { ++clicks; };
    for (const char* s : {"zero", "one", "two", "three"}) {
        list->GetItems()->Add(s);
    }
    form->Show();
    LayerTest::Pump();
    first->SetFocus();
    Type("ab\tc");
    EXPECT_EQ(first->GetText(), AnsiString("ab"));
    EXPECT_EQ(second->GetText(), AnsiString("c"));
    EXPECT_EQ(firstChanges, 2);
    EXPECT_EQ(secondChanges, 1);
    // The program's changes fire what the class library fires for them.
    first->SetText("x");
    EXPECT_EQ(firstChanges, 3);
    EXPECT_EQ(first->GetText(), AnsiString("x"));
    list->SetItemIndex(2);
    EXPECT_EQ(list->GetItemIndex(), 2);
    EXPECT_EQ(clicks, 0);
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
    const auto colour = [](int i) { return TColor(RGB(30 * i, 100, 250 - 20 * i)); };
    std::vector<TOwnerDrawState> states(20);
    list->OnDrawItem = [&](TWinControl*, int index, TRect rect, TOwnerDrawState state) {
        states[static_cast<size_t>(index)] = state;
        TCanvas* canvas = list->GetCanvas();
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
    const int ex = e.x - f.x;
    const int ey = e.y - f.y;
    EXPECT_EQ(img.At(ex + 28, ey + 10), RGB(255, 0, 255));
    EXPECT_EQ(img.At(ex + 60, ey + 10), GetSysColor(COLOR_WINDOW));
    // A 95-pixel integral list of 13-pixel items shows 7 whole rows (its
    // border takes 4 of the 95).
    EXPECT_EQ(list->GetHeight(), 95);
    EXPECT_EQ(list->GetClientHeight(), 91);
    const TPoint l = list->ClientToScreen(TPoint(0, 0));
    const int lx = l.x - f.x;
    const int ly = l.y - f.y;
    EXPECT_EQ(img.At(lx + 50, ly + 6), ColorToRGB(colour(0)));
    EXPECT_EQ(img.At(lx + 50, ly + 13 + 6), ColorToRGB(clRed));
    EXPECT_EQ(img.At(lx + 50, ly + 6 * 13 + 12), ColorToRGB(colour(6)));
    EXPECT_TRUE(states[1].Contains(odSelected));
    EXPECT_FALSE(states[0].Contains(odSelected));
    EXPECT_EQ(list->ItemAtPos(TPoint(50, 90), true), 6);
    EXPECT_EQ(list->GetTopIndex(), 0);
}

TEST_F(Std, UnhandledContextMenuOnAnEditOpensItsOwnMenuWithoutWaiting) {
    auto form = MakeForm();
    auto* edit = Add<TEdit>(form.get(), "edit", TRect(10, 10, 210, 31));
    bool handled = false;
    int popups = 0;
    edit->OnContextPopup = [&](TObject*, TPoint, bool& h) {
        ++popups;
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
    EXPECT_EQ(edit->GetSelLength(), 5);
    EXPECT_TRUE(LayerTest::PopupMenuItems().empty());
    // A handler that takes the right click keeps the edit's menu shut.
    handled = true;
    ClickAt(edit, TPoint(50, 8), 2);
    EXPECT_EQ(popups, 2);
    EXPECT_TRUE(LayerTest::PopupMenuItems().empty());
}

TEST_F(Std, ReadOnlyMemoLeavesReturnAndEscapeToTheDialog) {
    auto form = MakeForm();
    auto* memo = Add<TMemo>(form.get(), "memo", TRect(10, 10, 230, 83));
    auto* buttons = Add<DialogKeys>(form.get(), "buttons", TRect(240, 10, 300, 40));
    memo->SetText("message");
    memo->SetReadOnly(true);
    form->Show();
    LayerTest::Pump();
    memo->SetFocus();
    Key(VK_RETURN);
    Key(VK_ESCAPE);
    EXPECT_EQ(buttons->keys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE}));
    EXPECT_EQ(memo->GetText(), AnsiString("message"));
    // An editable memo keeps Return for a new line.
    memo->SetReadOnly(false);
    memo->SetSelStart(7);
    Key(VK_RETURN);
    EXPECT_EQ(buttons->keys.size(), 2u);
    EXPECT_EQ(memo->GetText(), AnsiString("message\r\n"));
}
