// Keys and focus of controls: the tab order, dialog keys, key preview, key
// presses into a native edit, accelerators, help and the enter and exit
// chain.

#include "WindowTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"

#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

// Feeds raw key events to small forms and checks which control receives the key, the focus or the
// help request. A test builds its form with MakeForm and Add, shows it and settles the focus with
// a pump before sending keys, because keys go to whatever has the focus. Box is a custom control
// that answers dialog messages and can log focus changes, while Edit wraps the native edit window
// for tests that need its text or key events. Modifiers are pressed and released with RawKeyInput
// around the Key calls they should affect.
class ControlKeys : public LayerFixture {};

// A focusable control that records what reaches it.
class Box : public TCustomControl {
public:
    explicit Box(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
    // Lets Dispatch claim Return when it arrives as CM_DIALOGKEY, even while another control has
    // the focus; isCancel does the same for Escape.
    bool isDefault = false;
    bool isCancel = false;
    // Counts claimed dialog keys and accelerators, not ordinary key presses.
    int presses = 0;
    // Borrowed from the test; while it is null, entering and leaving go unrecorded.
    std::vector<std::string>* log = nullptr;

protected:
    // A Result of 1 without a call to the base marks the message as handled. Everything else must
    // reach the base, or the control would lose its normal behaviour.
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_DIALOGKEY &&
            ((isDefault && m.WParam == VK_RETURN) || (isCancel && m.WParam == VK_ESCAPE))) {
            ++presses;
            m.Result = 1;
            return;
        }
        // An accelerator also takes the focus, unlike Return and Escape above, which leave it
        // where it was.
        if (m.Msg == CM_DIALOGCHAR && IsAccel(static_cast<WORD>(m.WParam), GetCaption())) {
            ++presses;
            SetFocus();
            m.Result = 1;
            return;
        }
        TCustomControl::Dispatch(m);
    }
    // Does not call the base version, so a Box only records the event; DoExit works the same way.
    void DoEnter() override {
        if (log != nullptr) {
            log->push_back("enter " + std::string(GetName().c_str()));
        }
    }
    void DoExit() override {
        if (log != nullptr) {
            log->push_back("exit " + std::string(GetName().c_str()));
        }
    }
};

class Edit : public TWinControl {
public:
    explicit Edit(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

protected:
    // The base fills in the parameters first, and CreateSubClass then bases the window on the
    // system's EDIT class.
    void CreateParams(TCreateParams& params) override {
        TWinControl::CreateParams(params);
        CreateSubClass(params, "EDIT");
    }
};

// The form is returned unshown, so a test can set tab order, handlers and captions before any
// control takes the focus.
std::unique_ptr<TForm> MakeForm() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 300, 200);
    return form;
}

// The parent is also the owner, so the control is freed with it. The name is what FocusName and
// the logs report. Bounds are edges, not sizes: TRect(10, 10, 40, 30) is 30 wide and 20 high.
template <class T> T* Add(TWinControl* parent, const char* name, const TRect& bounds) {
    auto* c = new T(parent);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBoundsRect(bounds);
    return c;
}

// The text is the character the key produces, null for keys without one. A modifier held down
// through RawKeyInput stays down across this call.
void Key(UINT vk, const char16_t* text = nullptr) {
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk);
    LayerTest::Pump();
}

// Goes from the focused window back to its control and gives "none" when the focus is on no
// control.
const char* FocusName() {
    TWinControl* c = TWinControl::FindControl(GetFocus());
    return c != nullptr ? c->GetName().c_str() : "none";
}

} // namespace

TEST_F(ControlKeys, TabCyclesInTabOrderSkippingDisabledAndShiftTabReverses) {
    auto form = MakeForm();
    auto* a = Add<Box>(form.get(), "a", TRect(10, 10, 40, 30));
    auto* b = Add<Box>(form.get(), "b", TRect(50, 10, 80, 30));
    auto* c = Add<Box>(form.get(), "c", TRect(90, 10, 120, 30));
    auto* d = Add<Box>(form.get(), "d", TRect(130, 10, 160, 30));
    b->SetEnabled(false);
    d->SetTabStop(false);
    // Has to come before Show, since the first control in tab order takes the focus then.
    c->SetTabOrder(0); // c, a, b, d
    form->Show();
    LayerTest::Pump();
    EXPECT_STREQ(FocusName(), "c"); // the first in tab order takes the focus
    EXPECT_EQ(form->GetActiveControl(), c);
    std::vector<std::string> forward;
    for (int i = 0; i < 3; ++i) {
        Key(VK_TAB);
        forward.push_back(FocusName());
    }
    // With b disabled and d no tab stop, only c and a take part: from c to a, past b and d round
    // to c, and on to a.
    EXPECT_EQ(forward, (std::vector<std::string>{"a", "c", "a"}));
    // Shift stays down over both Tabs: a goes back to c, and c wraps backwards to a.
    RawKeyInput(true, VK_SHIFT);
    Key(VK_TAB);
    EXPECT_STREQ(FocusName(), "c");
    Key(VK_TAB);
    EXPECT_STREQ(FocusName(), "a");
    RawKeyInput(false, VK_SHIFT);
    LayerTest::Pump();
    EXPECT_EQ(form->GetActiveControl(), a);
    // The arrows move within the parent, tab stops or not (b is disabled).
    Key(VK_RIGHT);
    // From a, Right skips the disabled b and lands on d; the next Right wraps to c, and Left wraps
    // back to d.
    EXPECT_STREQ(FocusName(), "d");
    Key(VK_RIGHT);
    EXPECT_STREQ(FocusName(), "c");
    Key(VK_LEFT);
    EXPECT_STREQ(FocusName(), "d");
}

// The claiming boxes sit in a panel beside the focused one, so the dialog key has to be offered to
// nested controls and not just to the focus and its parents.
TEST_F(ControlKeys, ReturnAndEscapeReachTheDefaultAndCancelControls) {
    auto form = MakeForm();
    auto* focus = Add<Box>(form.get(), "focus", TRect(10, 10, 40, 30));
    auto* panel = Add<TPanel>(form.get(), "panel", TRect(10, 50, 200, 150));
    auto* ok = Add<Box>(panel, "ok", TRect(10, 10, 60, 30));
    auto* cancel = Add<Box>(panel, "cancel", TRect(70, 10, 120, 30));
    ok->isDefault = true;
    cancel->isCancel = true;
    form->Show();
    focus->SetFocus();
    LayerTest::Pump();
    Key(VK_RETURN);
    EXPECT_EQ(ok->presses, 1);
    EXPECT_EQ(cancel->presses, 0);
    Key(VK_ESCAPE);
    EXPECT_EQ(ok->presses, 1);
    EXPECT_EQ(cancel->presses, 1);
    EXPECT_STREQ(FocusName(), "focus");
}

TEST_F(ControlKeys, KeyPreviewFormSeesCtrlCBeforeTheFocusedControl) {
    auto form = MakeForm();
    auto* edit = Add<Edit>(form.get(), "edit", TRect(10, 10, 110, 34));
    std::vector<std::string> order;
    form->SetKeyPreview(true);
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState shift) {
        // Pressing Ctrl raises a key-down of its own, so the handlers log only the letter.
        if (key == 'C' && shift.Contains(ssCtrl)) {
            order.push_back("form");
        }
    };
    edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        if (key == 'C') {
            order.push_back("edit");
        }
    };
    form->Show();
    edit->SetFocus();
    LayerTest::Pump();
    RawKeyInput(true, VK_CONTROL);
    // With Ctrl held, C produces the control character U+0003, which is passed as the key's text.
    Key('C', u"\x03");
    EXPECT_EQ(order, (std::vector<std::string>{"form", "edit"}));

    // Key = 0 in the preview stops it there.
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        // Logs any key without a test, which works because Ctrl went down earlier and only C is
        // pressed while this handler is in place.
        order.push_back("form");
        key = 0;
    };
    order.clear();
    Key('C', u"\x03");
    RawKeyInput(false, VK_CONTROL);
    LayerTest::Pump();
    EXPECT_EQ(order, std::vector<std::string>{"form"});
}

TEST_F(ControlKeys, KeyPressLettingOnlyDigitsThroughLeavesTheDigitsInTheEdit) {
    auto form = MakeForm();
    auto* edit = Add<Edit>(form.get(), "edit", TRect(10, 10, 110, 34));
    std::string pressed;
    // The key comes by reference, and setting it to 0 swallows it. All three characters reach the
    // handler, giving "a1b", but only "1" reaches the edit.
    edit->OnKeyPress = [&](TObject*, char& key) {
        pressed += key;
        if (key < '0' || key > '9') {
            key = 0;
        }
    };
    form->Show();
    edit->SetFocus();
    LayerTest::Pump();
    Key('A', u"a");
    Key('1', u"1");
    Key('B', u"b");
    EXPECT_EQ(pressed, "a1b");
    EXPECT_EQ(edit->GetText(), "1");
}

TEST_F(ControlKeys, KeyPressGetsTheWindows1252Byte) {
    auto form = MakeForm();
    auto* edit = Add<Edit>(form.get(), "edit", TRect(10, 10, 110, 34));
    std::vector<unsigned char> pressed;
    edit->OnKeyPress = [&](TObject*, char& key) {
        // A plain char may be signed, which would turn 0x80 negative; the cast keeps the byte
        // value for the comparison.
        pressed.push_back(static_cast<unsigned char>(key));
    };
    form->Show();
    edit->SetFocus();
    LayerTest::Pump();
    Key('E', u"\u20AC"); // the euro sign is 0x80 in Windows-1252
    Key('O', u"\u00B0"); // the degree sign keeps its byte
    Key('X', u"\u4E2D"); // outside the code page
    // A character with no place in the code page arrives as a question mark.
    EXPECT_EQ(pressed, (std::vector<unsigned char>{0x80, 0xB0, '?'}));
}

TEST_F(ControlKeys, AltLetterReachesTheControlWithThatAmpersandLetter) {
    auto form = MakeForm();
    auto* focus = Add<Edit>(form.get(), "focus", TRect(10, 10, 110, 34));
    auto* panel = Add<TPanel>(form.get(), "panel", TRect(10, 50, 200, 150));
    auto* one = Add<Box>(panel, "one", TRect(10, 10, 60, 30));
    auto* two = Add<Box>(panel, "two", TRect(70, 10, 120, 30));
    one->SetCaption("&Open");
    two->SetCaption("Sa&ve");
    form->Show();
    focus->SetFocus();
    LayerTest::Pump();
    // Alt stays down while V is pressed, so the letter is looked up among the captions instead of
    // being typed into the edit.
    RawKeyInput(true, VK_MENU);
    Key('V');
    RawKeyInput(false, VK_MENU);
    LayerTest::Pump();
    EXPECT_EQ(one->presses, 0);
    EXPECT_EQ(two->presses, 1);
    EXPECT_STREQ(FocusName(), "two");
    // Case does not matter. A doubled ampersand is a literal one and marks no letter, so "&&O&pen"
    // answers to P alone, and an ampersand at the end marks nothing.
    EXPECT_TRUE(IsAccel('o', "&Open"));
    EXPECT_FALSE(IsAccel('O', "&&Open"));
    EXPECT_TRUE(IsAccel('P', "&&O&pen"));
    EXPECT_FALSE(IsAccel('N', "Open&"));
}

TEST_F(ControlKeys, ShortCutOfTheFormTakesTheKeyFirst) {
    auto form = MakeForm();
    auto* edit = Add<Edit>(form.get(), "edit", TRect(10, 10, 110, 34));
    int shortcuts = 0;
    form->OnShortCut = [&](TWMKey& msg, bool& handled) {
        // F12 is left unhandled and goes on to the edit; F10 is marked handled and stops at the
        // form.
        if (msg.CharCode == VK_F10) {
            ++shortcuts;
            handled = true;
        }
    };
    int reached = 0;
    edit->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++reached; };
    form->Show();
    edit->SetFocus();
    LayerTest::Pump();
    Key(VK_F12);
    Key(VK_F10);
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(reached, 1); // F12 only
}

TEST_F(ControlKeys, F1InAControlWithoutContextReachesHelpWithItsParentsContext) {
    auto form = MakeForm();
    auto* panel = Add<TPanel>(form.get(), "panel", TRect(0, 0, 200, 100));
    // box has no context of its own, so F1 there asks for the panel's 42; own has 7, which wins
    // over its parent's.
    panel->SetHelpContext(42);
    auto* box = Add<Box>(panel, "box", TRect(10, 10, 60, 30));
    auto* own = Add<Box>(panel, "own", TRect(70, 10, 120, 30));
    own->SetHelpContext(7);
    std::vector<int> asked;
    SetHelpFunction([&](int context) {
        asked.push_back(context);
        return true;
    });
    form->Show();
    box->SetFocus();
    LayerTest::Pump();
    Key(VK_F1);
    own->SetFocus();
    LayerTest::Pump();
    Key(VK_F1);
    // The function refers to the local vector, so it must be removed before the test ends.
    SetHelpFunction(nullptr);
    EXPECT_EQ(asked, (std::vector<int>{42, 7}));
}

// x and y sit in different panels whose common parent is the form. Both leave steps run outwards
// from x, then both enter steps run inwards to y, and the form, which keeps the focus inside it,
// gets neither.
TEST_F(ControlKeys, ExitAndEnterRunFromTheOldFocusUpToTheCommonParentAndDown) {
    auto form = MakeForm();
    std::vector<std::string> log;
    const auto addBox = [&](TWinControl* parent, const char* name, const TRect& r) {
        auto* b = Add<Box>(parent, name, r);
        b->log = &log;
        return b;
    };
    auto* left = Add<TPanel>(form.get(), "left", TRect(0, 0, 100, 100));
    auto* right = Add<TPanel>(form.get(), "right", TRect(100, 0, 200, 100));
    for (TPanel* p : {left, right}) {
        // p is captured by value because the loop variable is gone by the time the handler runs.
        p->OnEnter = [&log, p](TObject*) {
            log.push_back("enter " + std::string(p->GetName().c_str()));
        };
        p->OnExit = [&log, p](TObject*) {
            log.push_back("exit " + std::string(p->GetName().c_str()));
        };
    }
    auto* x = addBox(left, "x", TRect(10, 10, 50, 30));
    auto* y = addBox(right, "y", TRect(10, 10, 50, 30));
    form->Show();
    x->SetFocus();
    LayerTest::Pump();
    // Drops the entries made while the form was shown and x took the focus, so only the move to y
    // is compared.
    log.clear();
    LayerTest::StartTrace({x->GetHandle(), left->GetHandle(), right->GetHandle(), y->GetHandle()});
    y->SetFocus();
    LayerTest::Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"exit x", "exit left", "enter right", "enter y"}));
    std::vector<UINT> cm;
    for (const TracedMessage& m : LayerTest::Trace()) {
        if (m.message == CM_EXIT || m.message == CM_ENTER) {
            cm.push_back(m.message);
        }
    }
    LayerTest::StopTrace();
    EXPECT_EQ(cm, (std::vector<UINT>{CM_EXIT, CM_EXIT, CM_ENTER, CM_ENTER}));
    EXPECT_EQ(form->GetActiveControl(), y);
}

TEST_F(ControlKeys, ActiveControlGetsTheFocusBackWhenTheFormIsActivated) {
    auto form = MakeForm();
    // Comes first in the tab order, so the focus returning to b shows that it was remembered and
    // not chosen afresh.
    auto* a = Add<Box>(form.get(), "a", TRect(10, 10, 40, 30));
    auto* b = Add<Box>(form.get(), "b", TRect(50, 10, 80, 30));
    (void)a;
    auto other = MakeForm();
    other->SetLeft(400);
    form->Show();
    b->SetFocus();
    LayerTest::Pump();
    other->Show();
    LayerTest::Pump();
    EXPECT_NE(GetFocus(), b->GetHandle());
    SetActiveWindow(form->GetHandle());
    LayerTest::Pump();
    EXPECT_EQ(GetFocus(), b->GetHandle());
    // Hiding the focus control hands the focus back to the form.
    b->SetVisible(false);
    EXPECT_EQ(form->GetActiveControl(), nullptr);
    // A hidden control cannot be the active one, so asking for it throws instead of being ignored.
    EXPECT_THROW(form->SetActiveControl(b), EInvalidOperation);
}
