// The class library's buttons, check boxes, radio buttons, group boxes,
// radio groups and scroll bars: their clicks and OnClick, dialog keys and
// letters, and the scroll bar's positions.

#include "WindowTestSupport.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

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
using StdButtons = LayerFixture;

using Edit = EditControl;

void Key(UINT vk, const char16_t* text = nullptr) {
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk);
    LayerTest::Pump();
}

void AltKey(UINT vk) {
    RawKeyInput(true, VK_MENU);
    Key(vk);
    RawKeyInput(false, VK_MENU);
    LayerTest::Pump();
}

// A click at a point of the client area of a PlainForm (at (20, 20) on the
// screen).
void ClickAt(int x, int y) {
    RawMouseInput(RawMouseKind::Press, POINT{20 + x, 20 + y}, 1);
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Release, POINT{20 + x, 20 + y}, 1);
    LayerTest::Pump();
}

struct Counter {
    int count = 0;
    TNotifyEvent Event() {
        return [this](TObject*) { ++count; };
    }
};

const char* FocusName() {
    TWinControl* c = TWinControl::FindControl(GetFocus());
    return c != nullptr ? c->GetName().c_str() : "none";
}

// ---------------------------------------------------------------------------
// OnClick: programmatic changes fire it as the class library does; user
// clicks fire it once.

TEST_F(Std, Clicks) {
    auto form = PlainForm();
    auto* box = AddControl<TCheckBox>(form.get(), "box", TRect(10, 10, 150, 27), "&Box");
    auto* group = AddControl<TRadioGroup>(form.get(), "group", TRect(10, 40, 200, 160), "Group");
    auto* edit = AddControl<Edit>(form.get(), "edit", TRect(220, 10, 320, 34));
    Counter boxClicks;
    Counter groupClicks;
    box->OnClick = boxClicks.Event();
    group->OnClick = groupClicks.Event();
    group->GetItems()->Add("zero");
    group->GetItems()->Add("one");
    group->GetItems()->Add("two");
    form->Show();
    edit->SetFocus();
    LayerTest::Pump();

    // Checked := true fires one OnClick; setting it again none.
    box->SetChecked(true);
    EXPECT_EQ(boxClicks.count, 1);
    box->SetChecked(true);
    EXPECT_EQ(boxClicks.count, 1);
    EXPECT_EQ(SendMessageA(box->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);

    // ItemIndex := 2 checks the third button and fires one OnClick.
    group->SetItemIndex(2);
    EXPECT_EQ(groupClicks.count, 1);
    EXPECT_TRUE(group->GetButton(2)->GetChecked());
    EXPECT_EQ(SendMessageA(group->GetButton(2)->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    group->SetItemIndex(2);
    EXPECT_EQ(groupClicks.count, 1);
    // -1 checks none and fires nothing.
    group->SetItemIndex(-1);
    EXPECT_EQ(groupClicks.count, 1);
    EXPECT_FALSE(group->GetButton(2)->GetChecked());

    // A click on the check box toggles it and fires once.
    ClickAt(100, 18);
    EXPECT_FALSE(box->GetChecked());
    EXPECT_EQ(boxClicks.count, 2);
    EXPECT_EQ(SendMessageA(box->GetHandle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_STREQ(FocusName(), "box");

    // A click on item 1 of the group chooses it and fires once.
    const TRect one = group->GetButton(1)->GetBoundsRect();
    ClickAt(10 + one.Left + 20, 40 + one.Top + one.Height() / 2);
    EXPECT_EQ(group->GetItemIndex(), 1);
    EXPECT_EQ(groupClicks.count, 2);
    // The arrows move the choice through the group, one OnClick each.
    Key(VK_DOWN);
    EXPECT_EQ(group->GetItemIndex(), 2);
    EXPECT_EQ(groupClicks.count, 3);
    EXPECT_FALSE(group->GetButton(1)->GetChecked());
    EXPECT_EQ(SendMessageA(group->GetButton(1)->GetHandle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // Return presses the default button, Escape the cancel one.
    auto* ok = AddControl<TButton>(form.get(), "ok", TRect(300, 200, 375, 225), "OK");
    auto* cancel = AddControl<TButton>(form.get(), "cancel", TRect(300, 240, 375, 265), "Cancel");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    Counter okClicks;
    Counter cancelClicks;
    ok->OnClick = okClicks.Event();
    cancel->OnClick = cancelClicks.Event();
    edit->SetFocus();
    LayerTest::Pump();
    Key(VK_RETURN, u"\r");
    EXPECT_EQ(okClicks.count, 1);
    EXPECT_EQ(form->GetModalResult(), mrOk);
    Key(VK_ESCAPE, u"\x1b");
    EXPECT_EQ(cancelClicks.count, 1);
    EXPECT_EQ(form->GetModalResult(), mrCancel);
    EXPECT_STREQ(FocusName(), "edit");
}

// A dialog laid out like the exception dialog's buttons: OK is the default,
// "Details >>" and a hidden "Copy " are cancel buttons.
struct Dialog {
    std::unique_ptr<TForm> form = PlainForm();
    Edit* memo = AddControl<Edit>(form.get(), "memo", TRect(8, 24, 229, 97));
    TButton* ok = AddControl<TButton>(form.get(), "ok", TRect(240, 8, 315, 33), "OK");
    TButton* help = AddControl<TButton>(form.get(), "help", TRect(240, 40, 315, 65), "Help");
    TButton* more = AddControl<TButton>(form.get(), "more", TRect(240, 72, 315, 97), "Details >>");
    TButton* copy = AddControl<TButton>(form.get(), "copy", TRect(240, 104, 315, 129), "Copy ");
    std::vector<std::string> log;

    Dialog() {
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
        more->SetCancel(true);
        copy->SetCancel(true);
        copy->SetVisible(false);
        for (TButton* b : {ok, help, more, copy}) {
            b->OnClick = [this, b](TObject*) { log.push_back(b->GetName().c_str()); };
        }
        form->Show();
        memo->SetFocus();
        LayerTest::Pump();
    }
};

TEST_F(StdButtons, ReturnPressesTheFocusedButtonElseTheDefault) {
    Dialog d;
    Key(VK_RETURN, u"\r");
    d.help->SetFocus();
    LayerTest::Pump();
    Key(VK_RETURN, u"\r");
    EXPECT_EQ(d.log, (std::vector<std::string>{"ok", "help"}));
    // Help has no modal result: the form's goes back to none.
    EXPECT_EQ(d.form->GetModalResult(), mrNone);
    // With a modifier held Return presses nothing.
    d.memo->SetFocus();
    LayerTest::Pump();
    RawKeyInput(true, VK_CONTROL);
    Key(VK_RETURN, u"\n");
    RawKeyInput(false, VK_CONTROL);
    LayerTest::Pump();
    EXPECT_EQ(d.log.size(), 2u);
}

TEST_F(StdButtons, EscapePressesTheFirstCancelButtonThatCanTakeIt) {
    Dialog d;
    Key(VK_ESCAPE, u"\x1b");
    EXPECT_EQ(d.log, std::vector<std::string>{"more"});
    // Shown, "Copy " comes after "Details >>": still the first.
    d.copy->SetVisible(true);
    Key(VK_ESCAPE, u"\x1b");
    EXPECT_EQ(d.log, (std::vector<std::string>{"more", "more"}));
    // "Details >>" disabled: "Copy " takes it.
    d.more->SetEnabled(false);
    Key(VK_ESCAPE, u"\x1b");
    EXPECT_EQ(d.log.back(), "copy");
    // The focus never moved.
    EXPECT_STREQ(FocusName(), "memo");
}

TEST_F(StdButtons, TheButtonReturnPressesLooksLikeIt) {
    Dialog d;
    const auto style = [](TButton* b) {
        return static_cast<DWORD>(GetWindowLongPtrA(b->GetHandle(), GWL_STYLE)) & BS_TYPEMASK;
    };
    EXPECT_EQ(style(d.ok), BS_DEFPUSHBUTTON);
    EXPECT_EQ(style(d.help), BS_PUSHBUTTON);
    EXPECT_EQ(SendMessageA(d.ok->GetHandle(), WM_GETDLGCODE, 0, 0),
              DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    d.help->SetFocus();
    LayerTest::Pump();
    EXPECT_EQ(style(d.ok), BS_PUSHBUTTON);
    EXPECT_EQ(style(d.help), BS_DEFPUSHBUTTON);
    d.memo->SetFocus();
    LayerTest::Pump();
    EXPECT_EQ(style(d.ok), BS_DEFPUSHBUTTON);
    EXPECT_EQ(style(d.help), BS_PUSHBUTTON);
    d.ok->SetDefault(false);
    d.more->SetDefault(true);
    EXPECT_EQ(style(d.ok), BS_PUSHBUTTON);
    EXPECT_EQ(style(d.more), BS_DEFPUSHBUTTON);
}

TEST_F(StdButtons, AClickSetsTheFormsModalResult) {
    Dialog d;
    ClickAt(270, 20);
    EXPECT_EQ(d.log, std::vector<std::string>{"ok"});
    EXPECT_EQ(d.form->GetModalResult(), mrOk);
    // BM_CLICK, as a program presses a button.
    SendMessageA(d.more->GetHandle(), BM_CLICK, 0, 0);
    EXPECT_EQ(d.log.back(), "more");
    EXPECT_EQ(d.form->GetModalResult(), mrNone);
}

TEST_F(StdButtons, AHandlerThatFreesItsCheckBoxAndThrowsEndsClean) {
    auto form = PlainForm();
    auto* box = AddControl<TCheckBox>(form.get(), "box", TRect(10, 10, 150, 27), "Box");
    // Frees the box, and with it this very handler: nothing of it is read
    // after the delete.
    box->OnClick = [&box](TObject*) {
        TCheckBox* victim = std::exchange(box, nullptr);
        delete victim;
        throw std::runtime_error("gone");
    };
    form->Show();
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Press, POINT{60, 38}, 1);
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Release, POINT{60, 38}, 1);
    // The exception leaves the toolkit's frames behind and reaches the loop.
    EXPECT_THROW(LayerTest::Pump(), std::runtime_error);
    EXPECT_EQ(box, nullptr);
    LayerTest::Pump();
    EXPECT_EQ(form->ControlCount(), 0);
    // The form goes on working.
    auto* button = AddControl<TButton>(form.get(), "button", TRect(10, 10, 85, 35), "Go");
    int clicks = 0;
    button->OnClick = [&clicks](TObject*) { ++clicks; };
    ClickAt(40, 20);
    EXPECT_EQ(clicks, 1);
}

// ---------------------------------------------------------------------------
// The "&" letters

TEST_F(StdButtons, LettersClickButtonsToggleBoxesAndChooseRadioButtons) {
    auto form = PlainForm();
    auto* edit = AddControl<Edit>(form.get(), "edit", TRect(10, 10, 110, 34));
    auto* go = AddControl<TButton>(form.get(), "go", TRect(120, 10, 195, 35), "&Go");
    auto* box = AddControl<TCheckBox>(form.get(), "box", TRect(10, 50, 150, 67), "&Box");
    auto* radioA =
        AddControl<TRadioButton>(form.get(), "radioA", TRect(10, 80, 150, 97), "Radio &A");
    auto* radioB =
        AddControl<TRadioButton>(form.get(), "radioB", TRect(10, 100, 150, 117), "Radio &C");
    auto* frame = AddControl<TGroupBox>(form.get(), "frame", TRect(200, 50, 380, 150), "&Frame");
    auto* inner = AddControl<Edit>(frame, "inner", TRect(10, 30, 100, 54));
    auto* speed = AddControl<TSpeedButton>(form.get(), "speed", TRect(10, 200, 33, 222), "&Speed");
    Counter goClicks;
    Counter boxClicks;
    Counter speedClicks;
    go->OnClick = goClicks.Event();
    box->OnClick = boxClicks.Event();
    speed->OnClick = speedClicks.Event();
    radioA->SetChecked(true);
    form->Show();
    edit->SetFocus();
    LayerTest::Pump();

    AltKey('G');
    EXPECT_EQ(goClicks.count, 1);
    AltKey('B');
    EXPECT_TRUE(box->GetChecked());
    EXPECT_EQ(boxClicks.count, 1);
    EXPECT_STREQ(FocusName(), "box");
    AltKey('C');
    EXPECT_TRUE(radioB->GetChecked());
    EXPECT_FALSE(radioA->GetChecked());
    EXPECT_STREQ(FocusName(), "radioB");
    AltKey('F');
    EXPECT_EQ(form->GetActiveControl(), inner);
    AltKey('S');
    EXPECT_EQ(speedClicks.count, 1);
    // A disabled button's letter does nothing.
    go->SetEnabled(false);
    AltKey('G');
    EXPECT_EQ(goClicks.count, 1);
}

// ---------------------------------------------------------------------------
// Check boxes and radio buttons

TEST_F(StdButtons, CheckBoxStatesAndTheirCycle) {
    auto form = PlainForm();
    auto* box = AddControl<TCheckBox>(form.get(), "box", TRect(10, 10, 150, 27), "Box");
    Counter clicks;
    box->OnClick = clicks.Event();
    // Before the window exists the state waits for it.
    box->SetState(cbGrayed);
    EXPECT_EQ(clicks.count, 1);
    form->Show();
    LayerTest::Pump();
    EXPECT_EQ(SendMessageA(box->GetHandle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    // Clicks: grayed -> checked -> unchecked -> checked without AllowGrayed.
    std::vector<TCheckBoxState> seen;
    for (int i = 0; i < 3; ++i) {
        ClickAt(50, 18);
        seen.push_back(box->GetState());
    }
    EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbChecked, cbUnchecked, cbChecked}));
    box->SetAllowGrayed(true);
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        ClickAt(50, 18);
        seen.push_back(box->GetState());
    }
    EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbUnchecked, cbGrayed, cbChecked}));
    EXPECT_EQ(clicks.count, 7);
    // The space bar toggles the focused box.
    Key(VK_SPACE, u" ");
    EXPECT_EQ(box->GetState(), cbUnchecked);
}

TEST_F(StdButtons, RadioButtonsOfOneParentExcludeEachOther) {
    auto form = PlainForm();
    auto* a = AddControl<TRadioButton>(form.get(), "a", TRect(10, 10, 150, 27), "a");
    auto* b = AddControl<TRadioButton>(form.get(), "b", TRect(10, 30, 150, 47), "b");
    auto* panel = AddControl<TGroupBox>(form.get(), "panel", TRect(10, 60, 200, 160), "other");
    auto* c = AddControl<TRadioButton>(panel, "c", TRect(10, 30, 150, 47), "c");
    std::vector<std::string> clicks;
    for (TRadioButton* r : {a, b, c}) {
        r->OnClick = [&clicks, r](TObject*) { clicks.push_back(r->GetName().c_str()); };
    }
    form->Show();
    LayerTest::Pump();
    a->SetChecked(true);
    c->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->GetChecked());
    EXPECT_TRUE(c->GetChecked()); // another parent
    // Unchecking fires nothing; the checked one is the tab stop.
    EXPECT_EQ(clicks, (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_TRUE(b->GetTabStop());
    EXPECT_FALSE(a->GetTabStop());
    ClickAt(50, 18);
    EXPECT_TRUE(a->GetChecked());
    EXPECT_FALSE(b->GetChecked());
    EXPECT_EQ(SendMessageA(b->GetHandle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(clicks.back(), "a");
    EXPECT_EQ(clicks.size(), 4u);
}

// ---------------------------------------------------------------------------
// Group boxes and radio groups

TEST_F(StdButtons, RadioGroupLaysItsButtonsOutInColumns) {
    auto form = PlainForm();
    auto* group = AddControl<TRadioGroup>(form.get(), "group", TRect(10, 10, 210, 110), "Group");
    for (const char* s : {"a", "b", "c", "d", "e"}) {
        group->GetItems()->Add(s);
    }
    group->SetColumns(2);
    form->Show();
    LayerTest::Pump();
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, group->GetFont()->GetHandle());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    DeleteDC(dc);
    const int space = 100 - tm.tmHeight - 5;
    const int rowHeight = space / 3;
    const int top = tm.tmHeight + 1 + (space % 3) / 2;
    const int columnWidth = (200 - 10) / 2;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(
            group->GetButton(i)->GetBoundsRect(),
            Bounds((i / 3) * columnWidth + 8, (i % 3) * rowHeight + top, columnWidth, rowHeight))
            << "item " << i;
        EXPECT_EQ(group->GetButton(i)->GetCaption(), group->GetItems()->Get(i));
    }
    // Fewer items: fewer buttons, the choice kept within them.
    group->SetItemIndex(4);
    group->GetItems()->Delete(4);
    EXPECT_EQ(group->GetButton(4), nullptr);
    EXPECT_EQ(group->GetItemIndex(), 3);
    EXPECT_TRUE(group->GetButton(3)->GetChecked());
    group->GetItems()->Clear();
    EXPECT_EQ(group->GetItemIndex(), -1);
    EXPECT_EQ(group->GetButton(0), nullptr);
}

TEST_F(StdButtons, RadioGroupShowsAnItemChangedInPlaceAtOnce) {
    auto form = PlainForm();
    auto* group = AddControl<TRadioGroup>(form.get(), "group", TRect(10, 10, 210, 110), "Group");
    for (const char* s : {"&One", "Two", "Three"}) {
        group->GetItems()->Add(s);
    }
    group->SetItemIndex(1);
    int clicks = 0;
    group->OnClick = [&clicks](TObject*) { ++clicks; };
    form->Show();
    LayerTest::Pump();
    TRadioButton* second = group->GetButton(1);
    group->GetItems()->Strings[1] = "&Second";
    EXPECT_EQ(second->GetCaption(), AnsiString("&Second"));
    char shown[32] = {};
    GetWindowTextA(second->GetHandle(), shown, sizeof shown);
    EXPECT_STREQ(shown, "&Second");
    group->GetItems()->Put(2, "Third");
    EXPECT_EQ(group->GetButton(2)->GetCaption(), AnsiString("Third"));
    // The same buttons, the choice kept and no click for it.
    EXPECT_EQ(group->GetButton(1), second);
    EXPECT_EQ(group->GetItemIndex(), 1);
    EXPECT_TRUE(second->GetChecked());
    EXPECT_EQ(clicks, 0);
    // The new letter chooses the item.
    group->GetButton(0)->SetFocus();
    RawKeyInput(true, VK_MENU);
    Key('S');
    RawKeyInput(false, VK_MENU);
    LayerTest::Pump();
    EXPECT_EQ(group->GetItemIndex(), 1);
    EXPECT_EQ(GetFocus(), second->GetHandle());
}

TEST_F(StdButtons, GroupBoxDrawsItsFrameAndCaption) {
    auto form = PlainForm();
    form->SetColor(clWhite);
    auto* frame = AddControl<TGroupBox>(form.get(), "frame", TRect(10, 10, 210, 110), "Frame");
    frame->SetColor(clWhite);
    frame->GetFont()->SetColor(clRed);
    form->Show();
    LayerTest::Pump();
    const CapturedImage img = LayerTest::Capture(frame->GetHandle());
    // The etched frame: a shadow line with a highlight inside it on the
    // left, the other way round on the right; the caption in the top edge in
    // the font's colour.
    EXPECT_EQ(img.At(0, 50), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(img.At(1, 50), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(img.At(198, 50), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(img.At(199, 50), GetSysColor(COLOR_BTNHIGHLIGHT));
    bool red = false;
    for (int y = 0; y < 15 && !red; ++y) {
        for (int x = 8; x < 60 && !red; ++x) {
            red = img.At(x, y) == RGB(255, 0, 0);
        }
    }
    EXPECT_TRUE(red);
    EXPECT_EQ(img.At(100, 50), RGB(255, 255, 255));
    // Controls inside keep below the caption.
    TRect client = frame->GetClientRect();
    frame->AdjustClientRect(client);
    EXPECT_GT(client.Top, 10);
}

// ---------------------------------------------------------------------------
// Scroll bars

TEST_F(StdButtons, ScrollBarPositionHoldsUntilSetAndFollowsOnScroll) {
    auto form = PlainForm();
    auto* bar = AddControl<TScrollBar>(form.get(), "bar", TRect(10, 10, 27, 210));
    bar->SetKind(sbVertical);
    bar->SetBoundsRect(TRect(10, 10, 27, 210));
    bar->SetParams(0, 0, 99);
    bar->SetPageSize(50);
    bar->SetSmallChange(3);
    bar->SetLargeChange(20);
    std::vector<std::pair<TScrollCode, int>> scrolls;
    Counter changes;
    bar->OnChange = changes.Event();
    bool veto = false;
    bar->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
        scrolls.emplace_back(code, pos);
        if (veto) {
            pos = bar->GetPosition();
        }
    };
    form->Show();
    LayerTest::Pump();
    HWND h = bar->GetHandle();
    // The lower arrow: a line down, then the end.
    RawMouseInput(RawMouseKind::Press, POINT{38, 225}, 1);
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Release, POINT{38, 225}, 1);
    LayerTest::Pump();
    EXPECT_EQ(scrolls,
              (std::vector<std::pair<TScrollCode, int>>{{scLineDown, 3}, {scEndScroll, 3}}));
    EXPECT_EQ(bar->GetPosition(), 3);
    EXPECT_EQ(SendMessageA(h, SBM_GETPOS, 0, 0), 3);
    EXPECT_EQ(changes.count, 1);
    // A handler that keeps the position keeps the bar where it was.
    veto = true;
    RawMouseInput(RawMouseKind::Press, POINT{38, 185}, 1);
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Release, POINT{38, 185}, 1);
    LayerTest::Pump();
    EXPECT_EQ(scrolls[2], std::make_pair(scPageDown, 23));
    EXPECT_EQ(bar->GetPosition(), 3);
    EXPECT_EQ(SendMessageA(h, SBM_GETPOS, 0, 0), 3);
    EXPECT_EQ(changes.count, 1);
    // Positions stay within the last page; a range upside down is refused.
    bar->SetPosition(90);
    EXPECT_EQ(bar->GetPosition(), 50);
    EXPECT_EQ(SendMessageA(h, SBM_GETPOS, 0, 0), 50);
    EXPECT_THROW(bar->SetParams(0, 10, 5), EInvalidOperation);
    EXPECT_EQ(bar->GetMin(), 0);
    EXPECT_EQ(bar->GetMax(), 99);
}

TEST_F(StdButtons, ScrollBarThumbDragScrollsThroughTheTrackPosition) {
    auto form = PlainForm();
    auto* bar = AddControl<TScrollBar>(form.get(), "bar", TRect(10, 10, 210, 27));
    bar->SetParams(0, 0, 999999);
    bar->SetPageSize(500000);
    std::vector<std::pair<TScrollCode, int>> scrolls;
    bar->OnScroll = [&](TObject*, TScrollCode code, int& pos) { scrolls.emplace_back(code, pos); };
    form->Show();
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Press, POINT{70, 38}, 1);
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Move, POINT{130, 38});
    LayerTest::Pump();
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].first, scTrack);
    // Beyond 16 bits: the control reads the whole track position.
    EXPECT_GT(scrolls[0].second, 0xFFFF);
    EXPECT_EQ(bar->GetPosition(), scrolls[0].second);
    RawMouseInput(RawMouseKind::Release, POINT{130, 38}, 1);
    LayerTest::Pump();
    ASSERT_EQ(scrolls.size(), 3u);
    EXPECT_EQ(scrolls[1], std::make_pair(scPosition, scrolls[0].second));
    EXPECT_EQ(scrolls[2].first, scEndScroll);
    EXPECT_EQ(SendMessageA(bar->GetHandle(), SBM_GETPOS, 0, 0), scrolls[0].second);
}

} // namespace
