// The control core: alignment and anchors, windowless controls, window
// re-creation, the window procedure chain, parent properties, and the
// messages of cancel mode, change, drag and the wheel.

#include "WindowTestSupport.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace wintest;

namespace {

// Builds small forms with controls at known pixel positions, then compares what the controls
// report, log or paint with literal values. Input comes either as simulated mouse and key events
// or as messages sent straight to a window; after simulated events the tests pump the queue before
// they read results. Order is checked by letting event handlers and a window procedure hook write
// into one shared list of strings, which is emptied between steps. Hooks put the previous
// procedure back when they are done, so a hook has to end while its control still lives; declaring
// it after the form ensures that.
class Controls : public LayerFixture {};

// The form is borderless, so its client area starts at its own corner, at screen point (50, 50).
// Tests that compare screen positions count on this. The form is returned hidden; a test that
// needs painting or input calls Show itself.
std::unique_ptr<TForm> MakeForm(int clientWidth, int clientHeight) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(50, 50, clientWidth, clientHeight);
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(clientHeight);
    return form;
}

// The parent is also the owner, so the returned pointer is not for the caller to delete and is
// valid only while the parent lives. Bounds are set before the alignment, because an aligned
// control takes its thickness from them: a top panel given (0, 0, 10, 30) keeps the height 30 and
// gets its width from the parent.
template <class T> T* Add(TWinControl* parent, const TRect& bounds, TAlign align = alNone) {
    auto* c = new T(parent);
    c->SetParent(parent);
    c->SetBoundsRect(bounds);
    c->SetAlign(align);
    return c;
}

// A windowless control that counts its paints and fills its area.
class Swatch : public TGraphicControl {
public:
    // csOpaque declares that the control covers its whole rectangle, which Paint below does with a
    // single fill.
    explicit Swatch(TComponent* owner) : TGraphicControl(owner) { ControlStyle << csOpaque; }
    int paints = 0;
    int enters = 0;
    int leaves = 0;
    TColor fill = clRed;

protected:
    // Counts enter and leave messages on their way in and then hands every message to the base
    // class, so counting does not change how the control behaves.
    void Dispatch(TMessage& m) override {
        enters += m.Msg == CM_MOUSEENTER ? 1 : 0;
        leaves += m.Msg == CM_MOUSELEAVE ? 1 : 0;
        TGraphicControl::Dispatch(m);
    }
    // The fill colour is read at each paint, so a test may change it after creating the control,
    // as long as it does so before the next paint.
    void Paint() override {
        ++paints;
        GetCanvas()->GetBrush()->SetColor(fill);
        GetCanvas()->FillRect(GetClientRect());
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Alignment and anchors

struct AlignCase {
    // Becomes the last part of the test's name, where googletest accepts only letters, digits and
    // underscores, and no duplicates.
    const char* name;
    TAlign align;
    TAnchors anchors;
    // For an aligned control only the thickness matters here. For alNone these are the real
    // bounds, from which the distances to the parent's edges follow.
    TRect start;
    TRect atStart; // after the first alignment in a 300 x 200 client
    TRect resized; // after the client became 400 x 260
};

// Runs the test body once for each AlignCase, with the same fixture as the other tests.
class Aligning : public LayerFixture, public ::testing::WithParamInterface<AlignCase> {};

// Fixed neighbours: top 30 high, bottom 20, left 40 wide, right 50; the
// control under test joins them.
TEST_P(Aligning, TakesItsSideThenKeepsItsAnchors) {
    // Top and bottom take the full width, left and right share the height between them. In 300 x
    // 200 this leaves 40 to 300 - 50 = 250 across and 30 to 200 - 20 = 180 down, the rectangle the
    // alClient case expects.
    const AlignCase& c = GetParam();
    auto form = MakeForm(300, 200);
    Add<TPanel>(form.get(), TRect(0, 0, 10, 30), alTop);
    Add<TPanel>(form.get(), TRect(0, 0, 10, 20), alBottom);
    Add<TPanel>(form.get(), TRect(0, 0, 40, 10), alLeft);
    Add<TPanel>(form.get(), TRect(0, 0, 50, 10), alRight);
    auto* tested = Add<TPanel>(form.get(), c.start, c.align);
    // Anchors are set while the client still measures 300 x 200, so the distances they keep are
    // those of the start rectangle.
    tested->SetAnchors(c.anchors);
    EXPECT_EQ(tested->GetBoundsRect(), c.atStart);
    // Width and height grow in separate steps, so the client is 400 x 200 in between. The final
    // bounds must come out right despite this intermediate size.
    form->SetClientWidth(400);
    form->SetClientHeight(260);
    EXPECT_EQ(tested->GetBoundsRect(), c.resized);
}

// With right anchored, the distance 300 - 240 = 60 is kept, so the right edge moves to 400 - 60 =
// 340. With bottom anchored, 200 - 170 = 30 is kept, which gives 260 - 30 = 230. With no anchors
// the centre keeps its share of the client: 150 of 300 becomes 200 of 400 and 100 of 200 becomes
// 130 of 260, while the size stays 20 x 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, Aligning,
    ::testing::Values(
        AlignCase{"ClientFillsWhatIsLeft", alClient, TAnchors{akLeft, akTop}, TRect(0, 0, 5, 5),
                  TRect(40, 30, 250, 180), TRect(40, 30, 350, 240)},
        AlignCase{"SecondTopGoesBelowTheFirst", alTop, TAnchors{akLeft, akTop}, TRect(0, 0, 5, 15),
                  TRect(0, 30, 300, 45), TRect(0, 30, 400, 45)},
        AlignCase{"RightAnchoredKeepsItsRightDistance", alNone, TAnchors{akTop, akRight},
                  TRect(200, 50, 240, 70), TRect(200, 50, 240, 70), TRect(300, 50, 340, 70)},
        AlignCase{"LeftAndRightAnchoredStretches", alNone, TAnchors{akLeft, akTop, akRight},
                  TRect(60, 50, 240, 70), TRect(60, 50, 240, 70), TRect(60, 50, 340, 70)},
        AlignCase{"BottomRightAnchoredFollowsTheCorner", alNone, TAnchors{akRight, akBottom},
                  TRect(200, 150, 240, 170), TRect(200, 150, 240, 170), TRect(300, 210, 340, 230)},
        AlignCase{"UnanchoredKeepsItsCentreProportional", alNone, TAnchors{},
                  TRect(140, 90, 160, 110), TRect(140, 90, 160, 110), TRect(190, 120, 210, 140)}),
    [](const ::testing::TestParamInfo<AlignCase>& info) { return std::string(info.param.name); });

// The alClient panel serves as the probe: its top edge is 30 while the top panel holds its side
// and 0 once that side is given up.
TEST_F(Controls, HiddenAlignedControlGivesUpItsSide) {
    auto form = MakeForm(200, 100);
    auto* top = Add<TPanel>(form.get(), TRect(0, 0, 10, 30), alTop);
    auto* client = Add<TPanel>(form.get(), TRect(0, 0, 5, 5), alClient);
    EXPECT_EQ(client->GetBoundsRect(), TRect(0, 30, 200, 100));
    top->SetVisible(false);
    EXPECT_EQ(client->GetBoundsRect(), TRect(0, 0, 200, 100));
    // While alignment is disabled nothing moves; enabling catches up.
    form->DisableAlign();
    top->SetVisible(true);
    EXPECT_EQ(client->GetBoundsRect(), TRect(0, 0, 200, 100));
    // The catching up happens inside this call: the client panel is compared right after it, with
    // no message pumping in between.
    form->EnableAlign();
    EXPECT_EQ(client->GetBoundsRect(), TRect(0, 30, 200, 100));
}

// The outer bevel is not set here, so its 1 pixel is the panel's default. The inset of 5 turns 100
// x 60 into 5 to 95 across and 5 to 55 down, in the panel's own coordinates.
TEST_F(Controls, PanelBevelsAndBorderNarrowTheAlignedArea) {
    auto form = MakeForm(200, 100);
    auto* panel = Add<TPanel>(form.get(), TRect(0, 0, 100, 60));
    panel->SetBevelInner(bvLowered);
    panel->SetBorderWidth(3);
    auto* inner = Add<TPanel>(panel, TRect(0, 0, 5, 5), alClient);
    // 1 (outer) + 3 (border) + 1 (inner) on every side.
    EXPECT_EQ(inner->GetBoundsRect(), TRect(5, 5, 95, 55));
}

// ---------------------------------------------------------------------------
// Windowless controls

TEST_F(Controls, InvalidatingAGraphicControlRepaintsOnlyItsRectangle) {
    // The swatches have a gap from x = 50 to x = 100 between them, so an update area that is too
    // large would show up in the rectangle or in the other swatch's count.
    auto form = MakeForm(200, 100);
    auto* left = Add<Swatch>(form.get(), TRect(10, 10, 50, 50));
    auto* right = Add<Swatch>(form.get(), TRect(100, 10, 140, 50));
    right->fill = clBlue;
    form->Show();
    LayerTest::Pump();
    ASSERT_GE(left->paints, 1);
    ASSERT_GE(right->paints, 1);
    // How often a control paints while the form is being shown is left open, so later counts are
    // compared with these values and not with fixed numbers.
    const int leftBefore = left->paints;
    const int rightBefore = right->paints;

    left->Invalidate();
    RECT update{};
    // The update rectangle has to be read before the pump, because painting validates the window
    // and empties it. A graphic control has no window of its own, so its invalid area appears on
    // the form's window, in form coordinates.
    ASSERT_TRUE(GetUpdateRect(form->GetHandle(), &update, FALSE));
    EXPECT_EQ(update, TRect(10, 10, 50, 50));
    LayerTest::Pump();
    EXPECT_EQ(left->paints, leftBefore + 1);
    EXPECT_EQ(right->paints, rightBefore);
    const CapturedImage image = LayerTest::Capture(form->GetHandle());
    EXPECT_EQ(image.At(10, 10), RGB(255, 0, 0));
    // Right and bottom edges are exclusive, so (49, 49) is the last pixel inside a rectangle that
    // ends at 50.
    EXPECT_EQ(image.At(49, 49), RGB(255, 0, 0));
    EXPECT_EQ(image.At(100, 10), RGB(0, 0, 255));
    // A point in the gap shows the form's background, so neither swatch painted outside its area.
    EXPECT_EQ(image.At(60, 30), ColorToRGB(clBtnFace));
}

// The mouse events go to the form's window, since the swatch has none. The form must work out
// which control lies under the point and translate the position: (20, 30) less the swatch's origin
// (10, 10) gives (10, 20).
TEST_F(Controls, ClickOnAGraphicControlFiresItsOnClickNotTheParents) {
    auto form = MakeForm(200, 100);
    auto* swatch = Add<Swatch>(form.get(), TRect(10, 10, 50, 50));
    int swatchClicks = 0;
    int formClicks = 0;
    TPoint down;
    swatch->OnClick = [&](TObject*) { ++swatchClicks; };
    swatch->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        down = TPoint(x, y);
    };
    form->OnClick = [&](TObject*) { ++formClicks; };
    form->Show();
    LayerTest::Pump();
    // The move comes first so that the swatch becomes the control under the mouse before it is
    // pressed, which also produces its one enter message.
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{20, 30});
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Press, POINT{20, 30}, 1);
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Release, POINT{20, 30}, 1);
    LayerTest::Pump();
    EXPECT_EQ(swatchClicks, 1);
    EXPECT_EQ(formClicks, 0);
    EXPECT_EQ(down, TPoint(10, 20)); // in the control's own coordinates
    EXPECT_EQ(GetMouseControl(), swatch);

    // Beside it the form gets the click, and the mouse left the swatch.
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{120, 30});
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Press, POINT{120, 30}, 1);
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Release, POINT{120, 30}, 1);
    LayerTest::Pump();
    EXPECT_EQ(swatchClicks, 1);
    EXPECT_EQ(formClicks, 1);
    // One enter and one leave over both clicks: pressing and releasing inside the swatch must not
    // count as leaving and entering again.
    EXPECT_EQ(swatch->enters, 1);
    EXPECT_EQ(swatch->leaves, 1);
    EXPECT_EQ(GetMouseControl(), form.get());
}

// Both controls set a cursor, so the second move proves that the form's own cursor comes back
// after the swatch's.
TEST_F(Controls, CursorOfTheControlUnderTheMouseIsShown) {
    auto form = MakeForm(200, 100);
    auto* swatch = Add<Swatch>(form.get(), TRect(10, 10, 50, 50));
    swatch->SetCursor(crHandPoint);
    form->SetCursor(crCross);
    form->Show();
    LayerTest::Pump();
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{20, 20});
    LayerTest::Pump();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{120, 20});
    LayerTest::Pump();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
}

// ---------------------------------------------------------------------------
// Windows of controls

TEST_F(Controls, RecreateWndChangesTheHandleAndKeepsChildrenBoundsTextAndHandlers) {
    // The child sits inside the panel because destroying a window also destroys its child windows.
    // Re-creating the panel therefore has to build the child's window again and put it under the
    // new handle.
    auto form = MakeForm(200, 100);
    auto* panel = Add<TPanel>(form.get(), TRect(10, 10, 110, 60));
    panel->SetCaption("Panel");
    auto* child = Add<TPanel>(panel, TRect(5, 5, 25, 25));
    int clicks = 0;
    panel->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    LayerTest::Pump();
    // Both old handles are saved now, since the objects report only their current ones afterwards.
    const HWND before = panel->GetHandle();
    const HWND childBefore = child->GetHandle();

    panel->RecreateWnd();
    const HWND after = panel->GetHandle();
    EXPECT_NE(after, before);
    EXPECT_FALSE(IsWindow(before));
    EXPECT_NE(child->GetHandle(), childBefore);
    EXPECT_EQ(::GetParent(child->GetHandle()), after);
    EXPECT_EQ(panel->GetBoundsRect(), TRect(10, 10, 110, 60));
    EXPECT_EQ(child->GetBoundsRect(), TRect(5, 5, 25, 25));
    EXPECT_EQ(panel->GetText(), "Panel");
    // The caption is read from the window as well as from the object. The object could still know
    // its text while the new window was created without it.
    char text[16] = {};
    GetWindowTextA(after, text, sizeof text);
    EXPECT_STREQ(text, "Panel");
    EXPECT_TRUE(IsWindowVisible(after));
    // A press and a release sent to the new handle must still end in OnClick, which shows that the
    // new window is tied to the same object and its handlers. The point (50, 20) lies beside the
    // child, which ends at x = 25.
    SendMessageA(after, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 20));
    SendMessageA(after, WM_LBUTTONUP, 0, MAKELPARAM(50, 20));
    EXPECT_EQ(clicks, 1);

    // Without a window the object keeps its text and bounds.
    panel->DestroyHandle();
    // Destroying the panel's window takes the child's with it, so neither object may go on
    // reporting a handle.
    EXPECT_FALSE(panel->HandleAllocated());
    EXPECT_FALSE(child->HandleAllocated());
    EXPECT_EQ(panel->GetText(), "Panel");
    EXPECT_EQ(panel->GetBoundsRect(), TRect(10, 10, 110, 60));
}

namespace {

// Replaces a control's WindowProc and keeps the previous one, as a
// splitter or a dock site does.
class Interceptor {
public:
    // Stores the control without hooking it, so a test can compare the procedures before and after
    // Hook. The control is not owned and must outlive the hook.
    explicit Interceptor(TControl* control) : control_(control) {}
    // The current procedure has to be saved before it is replaced. In the other order previous_
    // would point at Proc itself and the first message would recurse without end.
    void Hook() {
        previous_ = control_->WindowProc;
        control_->WindowProc = TWndMethod(this, &Interceptor::Proc);
    }
    // Puts back what Hook saved. Another hook installed on top in the meantime would be dropped as
    // well, so hooks on one control must be removed in reverse order.
    void Unhook() { control_->WindowProc = previous_; }
    std::vector<UINT> seen;

private:
    // Records just the messages from WM_USER upwards, which keeps ordinary system messages out of
    // the list. Each message is passed on either way, so the control works as usual while hooked.
    void Proc(TMessage& m) {
        if (m.Msg >= WM_USER) {
            seen.push_back(m.Msg);
        }
        previous_(m);
    }
    TControl* control_;
    TWndMethod previous_;
};

} // namespace

TEST_F(Controls, ReplacedAndRestoredWindowProcRoutesOneMessageThroughTheReplacement) {
    auto form = MakeForm(200, 100);
    auto* panel = Add<TPanel>(form.get(), TRect(0, 0, 50, 50));
    // A copy of the method value, kept to prove by comparison that Unhook restores exactly the
    // procedure that was there.
    const TWndMethod original = panel->WindowProc;
    Interceptor hook(panel);
    hook.Hook();
    EXPECT_FALSE(panel->WindowProc == original);
    SendMessageA(panel->GetHandle(), WM_USER + 1, 0, 0);
    hook.Unhook();
    EXPECT_TRUE(panel->WindowProc == original);
    // After unhooking, one message is sent through the window and one goes through Perform.
    // Neither may reach the hook, so the list still holds just WM_USER + 1.
    SendMessageA(panel->GetHandle(), WM_USER + 2, 0, 0);
    panel->Perform(WM_USER + 3, 0, 0);
    EXPECT_EQ(hook.seen, std::vector<UINT>{WM_USER + 1});
}

TEST_F(Controls, SubclassedEditStillBehavesAsAnEdit) {
    class Edit : public TWinControl {
    public:
        using TWinControl::TWinControl;

    protected:
        // The base class fills in the parameters first; CreateSubClass then builds on them with
        // the system's EDIT class.
        void CreateParams(TCreateParams& params) override {
            TWinControl::CreateParams(params);
            CreateSubClass(params, "EDIT");
        }
    };
    auto form = MakeForm(200, 100);
    auto* edit = Add<Edit>(form.get(), TRect(10, 10, 110, 34));
    edit->SetText("start");
    char cls[32] = {};
    GetClassNameA(edit->GetHandle(), cls, sizeof cls);
    EXPECT_STRNE(cls, "EDIT"); // a class of its own over the built-in one
    EXPECT_EQ(edit->GetText(), "start");
    // The class above does not answer WM_GETDLGCODE itself. The DLGC_WANTCHARS bit shows that
    // messages still arrive at the built-in edit procedure.
    EXPECT_NE(edit->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, 0);

    // Detached, the window lives on under its own class procedure.
    const HWND window = edit->GetHandle();
    // The handle was saved beforehand because the object forgets it here. Lookup by handle must
    // fail from now on, or messages could be routed to an object that no longer holds the window.
    edit->SetWindowHandle(nullptr);
    EXPECT_FALSE(edit->HandleAllocated());
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(TWinControl::FindControl(window), nullptr);
    // The text changes while no control is attached. Reading "alone" after the window is attached
    // again proves that GetText asks the window and does not return the old "start".
    SetWindowTextA(window, "alone");
    edit->SetWindowHandle(window);
    EXPECT_EQ(TWinControl::FindControl(window), edit);
    EXPECT_EQ(edit->GetText(), "alone");
}

// ---------------------------------------------------------------------------
// Parent properties

TEST_F(Controls, ParentFontAndParentColorFollowTheParentUntilSetOwn) {
    // Three levels are used, form, panel and follower, so a change on the form has to travel
    // through the panel to reach the innermost control.
    auto form = MakeForm(200, 100);
    auto* panel = Add<TPanel>(form.get(), TRect(0, 0, 100, 100));
    panel->SetParentColor(true);
    auto* follower = Add<TPanel>(panel, TRect(0, 0, 10, 10));
    follower->SetParentColor(true);
    auto* own = Add<TPanel>(panel, TRect(20, 0, 30, 10));
    // Setting a font height or a colour directly is enough to clear the matching parent flag, as
    // the two checks below confirm. No explicit SetParentFont(false) is needed.
    own->GetFont()->SetHeight(-20);
    own->SetColor(clYellow);
    EXPECT_FALSE(own->GetParentFont());
    EXPECT_FALSE(own->GetParentColor());

    form->GetFont()->SetName("Arial");
    form->GetFont()->SetHeight(-14);
    form->SetColor(clTeal);
    // A font that arrives from the parent must not count as the control's own change. If it
    // cleared the flag, the second change on the form, the height, would no longer get through.
    EXPECT_TRUE(panel->GetParentFont());
    EXPECT_EQ(panel->GetFont()->GetHeight(), -14);
    EXPECT_EQ(follower->GetFont()->GetHeight(), -14);
    EXPECT_EQ(follower->GetFont()->GetName(), "Arial");
    EXPECT_EQ(follower->GetColor(), clTeal);
    EXPECT_TRUE(follower->GetParentFont());
    EXPECT_EQ(own->GetFont()->GetHeight(), -20);
    EXPECT_EQ(own->GetColor(), clYellow);

    // Back to the parent's.
    own->SetParentFont(true);
    // Turning a flag on takes over the parent's current value at once, without waiting for the
    // parent's next change.
    own->SetParentColor(true);
    EXPECT_EQ(own->GetFont()->GetHeight(), -14);
    EXPECT_EQ(own->GetColor(), clTeal);
}

// With neither owner nor parent there is nothing to inherit from, so the font seen is the built-in
// default. A negative height gives the character height without the internal leading.
TEST_F(Controls, DefaultControlFontIsMsSansSerifElevenPixels) {
    TPanel panel(nullptr);
    EXPECT_EQ(panel.GetFont()->GetName(), "MS Sans Serif");
    EXPECT_EQ(panel.GetFont()->GetHeight(), -11);
}

// Edges are scaled, not sizes, and halves round up. The top 15 * 3 / 2 = 22.5 becomes 23, the
// right edge 41 * 3 / 2 = 61.5 becomes 62 and the bottom 36 * 3 / 2 is exactly 54. Scaling the
// height 21 by itself would give 32 and a bottom of 55.
TEST_F(Controls, ChangeScaleRoundsWithMulDiv) {
    auto form = MakeForm(400, 300);
    auto* panel = Add<TPanel>(form.get(), TRect(10, 15, 41, 36));
    panel->ChangeScale(3, 2);
    EXPECT_EQ(panel->GetBoundsRect(), TRect(15, 23, 62, 54));
}

// The swatches overlap from 20 to 50 in both directions, so (30, 30) lies in both and the one
// added later wins. The second argument lets disabled controls be found; a hidden control is
// passed over even when it is true.
TEST_F(Controls, ControlAtPosSkipsHiddenAndDisabledUnlessAsked) {
    auto form = MakeForm(200, 100);
    auto* bottom = Add<Swatch>(form.get(), TRect(0, 0, 50, 50));
    auto* top = Add<Swatch>(form.get(), TRect(20, 20, 70, 70));
    EXPECT_EQ(form->ControlAtPos(TPoint(30, 30), false), top);
    top->SetEnabled(false);
    EXPECT_EQ(form->ControlAtPos(TPoint(30, 30), false), bottom);
    EXPECT_EQ(form->ControlAtPos(TPoint(30, 30), true), top);
    top->SetVisible(false);
    EXPECT_EQ(form->ControlAtPos(TPoint(30, 30), true), bottom);
    EXPECT_EQ(form->ControlAtPos(TPoint(100, 90), true), nullptr);
}

TEST_F(Controls, CommandsOfAChildWindowAreReflectedToItsControl) {
    class Reflecting : public TWinControl {
    public:
        using TWinControl::TWinControl;
        std::vector<UINT> got;

    protected:
        // The two reflected messages are answered here and do not reach the base class. The result
        // 7 is an arbitrary mark that the tests look for at the sender's end.
        void Dispatch(TMessage& m) override {
            if (m.Msg == CN_COMMAND || m.Msg == CN_NOTIFY) {
                got.push_back(m.Msg);
                m.Result = 7;
                return;
            }
            TWinControl::Dispatch(m);
        }
    };
    auto form = MakeForm(200, 100);
    auto* child = Add<Reflecting>(form.get(), TRect(0, 0, 20, 20));
    // Asking for the handle creates the child's window. The form needs this handle to find the
    // control that a command or notification came from.
    const HWND h = child->GetHandle();
    // The message is sent to the form, yet the answer is the child's 7. So the form must pass the
    // message on and also carry the result back.
    EXPECT_EQ(
        SendMessageA(form->GetHandle(), WM_COMMAND, MAKEWPARAM(1, 0), reinterpret_cast<LPARAM>(h)),
        7);
    // WM_COMMAND names the child's window in its lParam, while WM_NOTIFY names it in the first
    // field of this structure.
    NMHDR nm{h, 1, 5};
    EXPECT_EQ(SendMessageA(form->GetHandle(), WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&nm)), 7);
    EXPECT_EQ(child->got, (std::vector<UINT>{CN_COMMAND, CN_NOTIFY}));
}

TEST_F(Controls, AccessibilityReportsNameStateAndRectangle) {
    auto form = MakeForm(200, 100);
    auto* panel = Add<TPanel>(form.get(), TRect(10, 20, 60, 40));
    panel->SetCaption("Readings");
    EXPECT_EQ(panel->GetAccessibleName(), "Readings");
    // The rectangle equals the panel's bounds, so it is given in the parent's coordinates and not
    // in screen coordinates.
    EXPECT_EQ(panel->GetAccessibleRect(), TRect(10, 20, 60, 40));
    // The state is a set of bits, and others may be set at the same time, so each check masks out
    // the one it is about.
    EXPECT_EQ(panel->GetAccessibleState() & STATE_SYSTEM_UNAVAILABLE, 0u);
    panel->SetEnabled(false);
    EXPECT_NE(panel->GetAccessibleState() & STATE_SYSTEM_UNAVAILABLE, 0u);
    EXPECT_NE(panel->GetAccessibleState() & STATE_SYSTEM_INVISIBLE, 0u); // the form is hidden
}

namespace {

// A control that answers drags over itself only from one source, the way a
// control of the system overrides the handler.
class PickyTarget : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    // Compared by address. While it is null, no real source is accepted.
    TObject* welcome = nullptr;
    // The base class runs first and fires OnDragOver, so the handler sees sources that are refused
    // afterwards too. The result is then narrowed: the override can turn a yes into a no, but not
    // a no into a yes.
    void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override {
        TGraphicControl::DragOver(source, x, y, state, accept);
        accept = accept && source == welcome;
    }
};

} // namespace

TEST_F(Controls, DragHandlersFireTheirEventsAndRefuseWithoutOne) {
    auto form = MakeForm(200, 100);
    auto* target = Add<PickyTarget>(form.get(), TRect(0, 0, 50, 50));
    auto* source = Add<Swatch>(form.get(), TRect(60, 0, 110, 50));

    bool accept = true;
    target->DragOver(source, 1, 2, dsDragEnter, accept);
    EXPECT_FALSE(accept) << "no OnDragOver refuses";

    std::vector<std::string> seen;
    target->welcome = source;
    // Accepts by position, x below 40, so the cases can tell a refusal by the handler from one by
    // the override.
    target->OnDragOver = [&](TObject* sender, TObject* src, int x, int y, TDragState state,
                             bool& acc) {
        EXPECT_TRUE(acc) << "the handler starts from acceptance";
        EXPECT_EQ(sender, target);
        seen.push_back(std::string(src == source ? "over source " : "over other ") +
                       std::to_string(x) + "," + std::to_string(y) + " " +
                       std::to_string(static_cast<int>(state)));
        acc = x < 40;
    };
    struct OverCase {
        const char* name;
        TObject* source;
        int x;
        TDragState state;
        bool accepted;
    };
    // At x = 5 the handler agrees, since 5 < 40, and at 45 it refuses. In the last case the
    // handler agrees again, but the form is not the welcome source, so the answer is still no.
    const OverCase overs[] = {
        {"welcome source inside", source, 5, dsDragMove, true},
        {"handler refuses", source, 45, dsDragMove, false},
        {"override refuses another source", form.get(), 5, dsDragLeave, false}};
    for (const OverCase& c : overs) {
        // Starts from the opposite of the expected answer, so a call that leaves the variable
        // untouched fails the check.
        accept = !c.accepted;
        target->DragOver(c.source, c.x, 7, c.state, accept);
        EXPECT_EQ(accept, c.accepted) << c.name;
    }

    target->OnDragOver = nullptr;
    target->DragDrop(source, 3, 4); // nothing assigned: nothing happens
    target->OnDragDrop = [&](TObject* sender, TObject* src, int x, int y) {
        EXPECT_EQ(sender, target);
        EXPECT_EQ(src, source);
        seen.push_back("drop " + std::to_string(x) + "," + std::to_string(y));
    };
    target->DragDrop(source, 3, 4);
    // No OnEndDrag is assigned yet, so this call must add nothing to the list. The same call is
    // repeated below once the handler is there.
    source->DoEndDrag(target, 5, 6);
    source->OnEndDrag = [&](TObject* sender, TObject* tgt, int x, int y) {
        EXPECT_EQ(sender, source);
        seen.push_back(std::string("end ") + (tgt == target ? "target " : "nowhere ") +
                       std::to_string(x) + "," + std::to_string(y));
    };
    source->DoEndDrag(target, 5, 6);
    source->DoEndDrag(nullptr, 0, 0);
    // The number that ends each "over" entry is the drag state, 2 for a move and 1 for a leave.
    // The calls made without a handler have left no trace.
    const std::vector<std::string> expected = {"over source 5,7 2", "over source 45,7 2",
                                               "over other 5,7 1",  "drop 3,4",
                                               "end target 5,6",    "end nowhere 0,0"};
    EXPECT_EQ(seen, expected);
}

// ---------------------------------------------------------------------------
// The controls core's messages: cancel mode with its sender, CM_CHANGED,
// the visible flag alone, CM_DRAG and the wheel's notches

namespace {

// Hooks a control's window procedure and writes the watched messages that
// reach it into a shared log, by name, before the control handles them.
class MessageLog {
public:
    using Namer = std::function<std::string(const TMessage&)>;
    // Hooks at once, and the destructor unhooks, so the hook lasts exactly as long as the object.
    // Both the control and the log are held by reference or pointer and must outlive it.
    MessageLog(TControl* control, std::vector<std::string>& log, Namer namer)
        : control_(control), log_(log), namer_(std::move(namer)) {
        previous_ = control->WindowProc;
        control->WindowProc = TWndMethod(this, &MessageLog::Proc);
    }
    // Restores the procedure that was there at construction, so several hooks on one control must
    // be destroyed in reverse order. Local variables in one scope are.
    ~MessageLog() { control_->WindowProc = previous_; }
    // The control's procedure points at this very object. A copy would not be hooked, yet its
    // destructor would still change the control's procedure.
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

private:
    // An empty name means the message is not watched. The entry is written before the message is
    // passed on, so whatever the control logs while handling it comes later in the list.
    void Proc(TMessage& m) {
        if (std::string name = namer_(m); !name.empty()) {
            log_.push_back(name);
        }
        previous_(m);
    }
    TControl* control_;
    std::vector<std::string>& log_;
    Namer namer_;
    TWndMethod previous_;
};

// Lets a log entry show that a message named no control, where calling GetName on null would be
// invalid.
std::string NameOf(TControl* control) {
    return control == nullptr ? std::string("nobody") : control->GetName().std_str();
}

} // namespace

TEST_F(Controls, CancelModeSender) {
    // A form that notes when its frame (the default handling) gets a press
    // on the non-client area.
    class FrameForm : public TForm {
    public:
        using TForm::TForm;
        // While this is null the form writes nothing, so the messages of creation and destruction
        // stay out of the log.
        std::vector<std::string>* log = nullptr;
        void DefaultHandler(TMessage& m) override {
            if (m.Msg == WM_NCLBUTTONDOWN && log != nullptr) {
                log->emplace_back("frame");
            }
            TForm::DefaultHandler(m);
        }
    };
    auto form = std::make_unique<FrameForm>(nullptr);
    // The log identifies controls by name, so each one that can be reported as the sender gets a
    // name.
    form->SetName("Form");
    form->SetBorderStyle(bsNone);
    form->SetBounds(50, 50, 300, 200);
    auto* edit = AddControl<EditControl>(form.get(), "Edit", TRect(10, 10, 110, 34));
    auto* swatch = Add<Swatch>(form.get(), TRect(150, 10, 200, 60));
    swatch->SetName("Swatch");
    AddControl<TPanel>(form.get(), "Panel", TRect(10, 100, 110, 150));
    form->Show();
    LayerTest::Pump();
    edit->SetFocus();
    LayerTest::Pump();
    // The expectations below hold for a focused edit, so the test stops here if the focus did not
    // arrive.
    ASSERT_EQ(form->GetActiveControl(), edit);

    std::vector<std::string> log;
    form->log = &log;
    // The message wrapper takes a non-const reference, hence the cast; the message is only read
    // through it.
    const MessageLog hook(edit, log, [](const TMessage& m) {
        if (m.Msg == CM_CANCELMODE) {
            return "CM_CANCELMODE " + NameOf(TCMCancelMode(const_cast<TMessage&>(m)).Sender());
        }
        return std::string(m.Msg == WM_CANCELMODE ? "WM_CANCELMODE" : "");
    });
    // Performs a whole click and returns what was logged, leaving the log empty for the next
    // click. The pump comes before the exchange so that the messages of this click are counted
    // with it.
    const auto click = [&](POINT at) {
        LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, at);
        LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Press, at, 1);
        LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Release, at, 1);
        LayerTest::Pump();
        return std::exchange(log, {});
    };
    using Log = std::vector<std::string>;
    // A press elsewhere, on a windowless or a windowed control, ends the
    // focused control's modes: it learns who was pressed, and its
    // WM_CANCELMODE handling runs as before.
    EXPECT_EQ(click(POINT{170, 30}), (Log{"CM_CANCELMODE Swatch", "WM_CANCELMODE"}));
    EXPECT_EQ(click(POINT{50, 120}), (Log{"CM_CANCELMODE Panel", "WM_CANCELMODE"}));
    // Its own press tells it so and cancels nothing.
    EXPECT_EQ(click(POINT{50, 20}), (Log{"CM_CANCELMODE Edit"}));
    // Neither the swatch nor the panel took the focus when pressed, so the edit is still the
    // control to be told in the next step.
    ASSERT_EQ(form->GetActiveControl(), edit);
    // A press on the form's non-client area comes from the form, before
    // the frame acts on it.
    SendMessageA(form->GetHandle(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTNOWHERE),
                 MAKELPARAM(60, 60));
    // The order is what matters: the edit hears from the form and ends its modes before the form's
    // default handling sees the press. HTNOWHERE names no part of the frame, so no moving or
    // sizing starts.
    EXPECT_EQ(std::exchange(log, {}), (Log{"CM_CANCELMODE Form", "WM_CANCELMODE", "frame"}));
    // The log is declared after the form and is therefore destroyed first. Without this reset, the
    // form could write to a dead vector during its own destruction.
    form->log = nullptr;
}

TEST_F(Controls, ChangedReachesTheWindowProcedureBeforeOnChange) {
    auto form = MakeForm(400, 300);
    form->Show();
    LayerTest::Pump();
    std::vector<std::string> log;
    // The changed control travels in the message's LParam, so the log shows whom the message names
    // and not merely which control was hooked.
    const auto changed = [](const TMessage& m) {
        return m.Msg == CM_CHANGED ? "CM_CHANGED " + NameOf(reinterpret_cast<TControl*>(m.LParam))
                                   : std::string();
    };
    const auto noted = [&](TObject* sender) {
        log.push_back("OnChange " + NameOf(static_cast<TControl*>(sender)));
    };
    using Log = std::vector<std::string>;

    // Typed into an edit.
    auto* edit = AddControl<TEdit>(form.get(), "Edit", TRect(10, 10, 110, 34));
    edit->OnChange = noted;
    {
        // Each hook lives in a block of its own and ends there, so one control's later messages
        // cannot appear in the next control's check.
        const MessageLog hook(edit, log, changed);
        edit->SetFocus();
        LayerTest::Pump();
        LayerTest::QtKey(form->GetHandle(), true, 'A', "a");
        LayerTest::QtKey(form->GetHandle(), false, 'A');
        LayerTest::Pump();
        EXPECT_EQ(edit->GetText(), "a");
        // One typed character gives one pair, the message first and the event after it. A second
        // pair would mean the change was reported twice.
        EXPECT_EQ(std::exchange(log, {}), (Log{"CM_CHANGED Edit", "OnChange Edit"}));
    }
    // A memo's text set by the program.
    auto* memo = AddControl<TMemo>(form.get(), "Memo", TRect(120, 10, 220, 60));
    memo->OnChange = noted;
    {
        const MessageLog hook(memo, log, changed);
        memo->SetText("one");
        EXPECT_EQ(std::exchange(log, {}), (Log{"CM_CHANGED Memo", "OnChange Memo"}));
    }
    // A list box's selection moved by a key.
    auto* list = AddControl<TListBox>(form.get(), "List", TRect(10, 70, 110, 150));
    // The items are added before the hook is installed, so filling the list cannot add entries to
    // the log.
    list->GetItems()->Add("a");
    list->GetItems()->Add("b");
    {
        const MessageLog hook(list, log, changed);
        list->SetFocus();
        LayerTest::Pump();
        PressKey(VK_DOWN);
        // No event handler is assigned to the list box, so the message stands alone. It is sent
        // whether or not anyone listens to an event.
        EXPECT_EQ(std::exchange(log, {}), (Log{"CM_CHANGED List"}));
    }
    // A drop-down list's choice moved by a key, with OnSelect set.
    auto* combo = AddControl<TComboBox>(form.get(), "Combo", TRect(120, 70, 220, 94));
    combo->SetStyle(csDropDownList);
    combo->GetItems()->Add("x");
    combo->GetItems()->Add("y");
    combo->OnSelect = [&](TObject*) { log.emplace_back("OnSelect"); };
    {
        const MessageLog hook(combo, log, changed);
        combo->SetFocus();
        LayerTest::Pump();
        PressKey(VK_DOWN);
        EXPECT_EQ(std::exchange(log, {}), (Log{"CM_CHANGED Combo", "OnSelect"}));
    }
    // A radio group's button chosen, and a track bar moved.
    auto* radios = AddControl<TRadioGroup>(form.get(), "Radios", TRect(10, 160, 110, 260));
    radios->GetItems()->Add("p");
    radios->GetItems()->Add("q");
    auto* track = AddControl<TTrackBar>(form.get(), "Track", TRect(120, 160, 320, 200));
    track->OnChange = noted;
    {
        // Two hooks on different controls share one log, which shows the order across both
        // controls as well as within each.
        const MessageLog radioHook(radios, log, changed);
        const MessageLog trackHook(track, log, changed);
        // Both values are set by the program here, not by a key or the mouse, and the message is
        // still expected.
        radios->SetItemIndex(1);
        track->SetPosition(3);
        EXPECT_EQ(std::exchange(log, {}),
                  (Log{"CM_CHANGED Radios", "CM_CHANGED Track", "OnChange Track"}));
    }
}

TEST_F(Controls, VisibleFlagAloneLeavesTheWindowAndTakesTheControlOutOfTabOrderAndAlignment) {
    auto form = MakeForm(300, 200);
    // The bounds already match what the alignment gives, with rest starting at 30 below the top
    // panel. The change to 0 later is therefore due to the flag.
    auto* top = Add<TPanel>(form.get(), TRect(0, 0, 300, 30), alTop);
    auto* rest = Add<TPanel>(form.get(), TRect(0, 30, 300, 200), alClient);
    auto* first = AddControl<EditControl>(rest, "First", TRect(10, 10, 110, 34));
    auto* middle = AddControl<EditControl>(rest, "Middle", TRect(10, 40, 110, 64));
    auto* last = AddControl<EditControl>(rest, "Last", TRect(10, 70, 110, 94));
    form->Show();
    LayerTest::Pump();
    first->SetFocus();
    LayerTest::Pump();
    // The tab order before the change, from First to Middle. Without this check, finding Last
    // below would prove little.
    ASSERT_EQ(form->FindNextControl(first, true, true, false), middle);

    std::vector<std::string> log;
    // Watches the two messages that would announce a change of visibility. The log has to stay
    // empty both when the flag is cleared and when it is set again.
    const MessageLog hook(middle, log, [](const TMessage& m) {
        return std::string(m.Msg == CM_VISIBLECHANGED || m.Msg == CM_SHOWINGCHANGED ? "told" : "");
    });
    middle->SetVisibleFlag(false);
    top->SetVisibleFlag(false);
    // The alignment is run on purpose, since the test wants to see how Realign treats a control
    // whose flag is off while its window is still shown.
    form->Realign();
    EXPECT_FALSE(middle->GetVisible());
    EXPECT_TRUE(IsWindowVisible(middle->GetHandle())) << "the window stays shown";
    EXPECT_TRUE(IsWindowVisible(top->GetHandle()));
    EXPECT_TRUE(log.empty()) << "nobody is told";
    EXPECT_EQ(form->FindNextControl(first, true, true, false), last);
    EXPECT_EQ(rest->GetTop(), 0) << "the aligned neighbour takes the room";
    // Tab goes past it.
    PressKey(VK_TAB);
    EXPECT_EQ(form->GetActiveControl(), last);

    middle->SetVisibleFlag(true);
    top->SetVisibleFlag(true);
    form->Realign();
    // Setting the flags back restores the layout and the tab order completely, again without any
    // notice to the control.
    EXPECT_EQ(rest->GetTop(), 30);
    EXPECT_EQ(form->FindNextControl(first, true, true, false), middle);
    EXPECT_TRUE(log.empty());
}

TEST_F(Controls, DragMessageReachesDragOverAndDragDropThroughTheWindowProcedure) {
    auto form = MakeForm(200, 100);
    auto* target = AddControl<TPanel>(form.get(), "Target", TRect(10, 10, 110, 60));
    auto* source = Add<Swatch>(form.get(), TRect(150, 10, 190, 50));
    form->Show();
    LayerTest::Pump();
    std::vector<std::string> log;
    // Accepts by position, x below 50, so the same handler can give both answers the message has
    // to carry back.
    target->OnDragOver = [&](TObject*, TObject* src, int x, int y, TDragState state, bool& accept) {
        log.push_back("over " + std::to_string(static_cast<int>(state)) + " " + std::to_string(x) +
                      "," + std::to_string(y) + (src == source ? " source" : " other"));
        accept = x < 50;
    };
    target->OnDragDrop = [&](TObject*, TObject* src, int x, int y) {
        log.push_back("drop " + std::to_string(x) + "," + std::to_string(y) +
                      (src == source ? " source" : " other"));
    };
    const MessageLog hook(target, log, [](const TMessage& m) {
        return std::string(m.Msg == CM_DRAG ? "CM_DRAG" : "");
    });
    struct DragCase {
        const char* name;
        TDragMessage message;
        TPoint pos;
        LRESULT answer;
        const char* handled;
    };
    // The answer is 1 when OnDragOver accepts and 0 when it refuses, as at x = 70. A drop answers
    // 0 although it is carried out. The position is handed on as given: (5, 6) stays (5, 6),
    // although the target itself lies at (10, 10).
    const DragCase cases[] = {
        {"enter, accepted", dmDragEnter, TPoint(5, 6), 1, "over 0 5,6 source"},
        {"move, refused", dmDragMove, TPoint(70, 6), 0, "over 2 70,6 source"},
        {"leave", dmDragLeave, TPoint(7, 8), 1, "over 1 7,8 source"},
        {"drop", dmDragDrop, TPoint(9, 10), 0, "drop 9,10 source"},
    };
    for (const DragCase& c : cases) {
        // The record can live on the stack because SendMessage returns only after the message has
        // been handled.
        TDragRec rec{c.pos, source};
        EXPECT_EQ(SendMessageA(target->GetHandle(), CM_DRAG, static_cast<WPARAM>(c.message),
                               reinterpret_cast<LPARAM>(&rec)),
                  c.answer)
            << c.name;
        // Two entries are expected for each message, the message itself and one handler call. A
        // drop therefore fires OnDragDrop without asking OnDragOver again.
        EXPECT_EQ(std::exchange(log, {}), (std::vector<std::string>{"CM_DRAG", c.handled}))
            << c.name;
    }
}

TEST_F(Controls, BeginDragRunsTheDragThroughTheMouse) {
    auto form = MakeForm(300, 100);
    auto* source = AddControl<TPanel>(form.get(), "Source", TRect(10, 10, 110, 60));
    auto* target = AddControl<TPanel>(form.get(), "Target", TRect(150, 10, 250, 60));
    form->Show();
    LayerTest::Pump();
    // The press handler captures this by reference, so each case can choose how the drag begins
    // without assigning new handlers.
    bool immediate = false;
    std::vector<std::string> log;
    // Only the left button begins a drag. One case presses the right button during a drag, and
    // that press must not begin another.
    source->OnMouseDown = [&](TObject*, TMouseButton button, TShiftState, int, int) {
        if (button == mbLeft) {
            source->BeginDrag(immediate);
        }
    };
    // An "up" entry means the press stayed an ordinary click. In the drag cases it must be absent,
    // because the drag uses up the release.
    source->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        log.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    source->OnEndDrag = [&](TObject*, TObject* t, int x, int y) {
        log.push_back(std::string("end ") +
                      (t == target ? "target "
                       : t         ? "other "
                                   : "none ") +
                      std::to_string(x) + "," + std::to_string(y));
    };
    target->OnDragOver = [&](TObject*, TObject* src, int x, int, TDragState state, bool& accept) {
        log.push_back("over " + std::to_string(static_cast<int>(state)) +
                      (src == source ? "" : " other"));
        // The x here is relative to the target, whose left edge is at 150: form point 170 gives 20
        // and is accepted, 230 gives 80 and is refused.
        accept = x < 50;
    };
    target->OnDragDrop = [&](TObject*, TObject*, int x, int y) {
        log.push_back("drop " + std::to_string(x) + "," + std::to_string(y));
    };
    // Points in the form's client coordinates.
    const auto mouse = [&](RawMouseKind kind, int x, int y, int button = 0) {
        POINT p{x, y};
        ClientToScreen(form->GetHandle(), &p);
        RawMouseInput(kind, p, button);
        LayerTest::Pump();
    };
    struct Step {
        RawMouseKind kind;
        int x, y, button;
    };
    using K = RawMouseKind;
    struct Case {
        const char* name;
        bool immediate;
        std::vector<Step> steps;
        std::vector<std::string> log;
    };
    // A move from 20 to 24 is still a click, while 25 starts the drag. Leaving a refusing target
    // gives "over 1" before the end, and an accepted drop gives none. The end point is in the
    // target's coordinates after a drop, 170 - 150 = 20, and otherwise in the source's, 230 - 10 =
    // 220. After a cancel, the later releases add nothing.
    const Case cases[] = {
        {"within the threshold a click stays a click",
         false,
         {{K::Press, 20, 20, 1}, {K::Move, 24, 24, 0}, {K::Release, 24, 24, 1}},
         {"up 14,14"}},
        {"dropped where the target accepts",
         false,
         {{K::Press, 20, 20, 1},
          {K::Move, 25, 20, 0},
          {K::Move, 160, 20, 0},
          {K::Move, 170, 25, 0},
          {K::Release, 170, 25, 1}},
         {"over 0", "over 2", "drop 20,15", "end target 20,15"}},
        {"released where the target refuses",
         false,
         {{K::Press, 20, 20, 1},
          {K::Move, 160, 20, 0},
          {K::Move, 230, 20, 0},
          {K::Release, 230, 20, 1}},
         {"over 0", "over 2", "over 1", "end none 220,10"}},
        {"a right press cancels",
         false,
         {{K::Press, 20, 20, 1},
          {K::Move, 160, 20, 0},
          {K::Press, 160, 20, 2},
          {K::Release, 160, 20, 2},
          {K::Release, 160, 20, 1}},
         {"over 0", "over 1", "end none 150,10"}},
        {"an immediate drag needs no threshold",
         true,
         {{K::Press, 20, 20, 1}, {K::Move, 21, 20, 0}, {K::Release, 21, 20, 1}},
         {"end none 11,10"}},
    };
    // All cases share one form, so each must leave no drag and no capture behind. The two checks
    // at the end of the loop also protect the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        immediate = c.immediate;
        log.clear();
        for (const Step& s : c.steps) {
            mouse(s.kind, s.x, s.y, s.button);
        }
        EXPECT_EQ(log, c.log);
        EXPECT_FALSE(source->Dragging());
        EXPECT_EQ(GetCapture(), nullptr);
    }
    // A control that takes no capture of its own keeps none after a click:
    // the capture the drag took goes with the release.
    source->ControlStyle >> csCaptureMouse;
    immediate = false;
    log.clear();
    mouse(RawMouseKind::Press, 20, 20, 1);
    // With csCaptureMouse removed, the press itself takes no capture. It is BeginDrag, waiting for
    // the threshold, that needs the mouse and takes it.
    EXPECT_EQ(GetCapture(), source->GetHandle());
    mouse(RawMouseKind::Release, 20, 20, 1);
    EXPECT_EQ(log, std::vector<std::string>{"up 10,10"});
    EXPECT_EQ(GetCapture(), nullptr);
}

// ---------------------------------------------------------------------------
// The wheel's notches

namespace {

class Wheel : public LayerFixture {};

} // namespace

TEST_F(Wheel, Notches) {
    // One row gives the raw wheel amounts, who handles them, and the events expected in order.
    struct NotchCase {
        const char* name;
        std::vector<int> deltas;
        bool handleWheel;       // OnMouseWheel takes it
        bool childTakesNotches; // else they go on to the parent
        std::vector<std::string> expected;
    };
    // A notch is 120 units. The third case adds up -90 and -90 to -180, which is one notch down
    // with -60 left over; the final 60 brings that to 0, so no "up" follows. In the last case the
    // child's handler runs but declines, and the parent is asked next.
    const NotchCase cases[] = {
        {"two halves make one notch up", {60, 60}, false, true, {"Child up"}},
        {"-240 is two notches down", {-240}, false, true, {"Child down", "Child down"}},
        {"a part of a notch stays for the next", {-90, -90, 60}, false, true, {"Child down"}},
        {"OnMouseWheel handling it stops the notches", {120}, true, true, {"Child wheel 120"}},
        {"notches left unhandled go on to the parent",
         {-120},
         false,
         false,
         {"Child down", "Parent down"}},
    };
    // Each case gets a new form and new controls, so a part of a notch left over from one case
    // cannot count towards the next.
    for (const NotchCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = MakeForm(200, 100);
        auto* parent = AddControl<TPanel>(form.get(), "Parent", TRect(0, 0, 200, 100));
        auto* child = AddControl<TPanel>(parent, "Child", TRect(10, 10, 110, 60));
        form->Show();
        LayerTest::Pump();
        std::vector<std::string> log;
        std::vector<std::string> hooked;
        // Makes a handler that logs its sender and a word. The word and the answer are captured by
        // value because they are parameters that end with this call; the log is captured by
        // reference.
        const auto notch = [&](const char* what, bool take) {
            return [&log, what, take](TObject* sender, TShiftState, TPoint pos, bool& handled) {
                log.push_back(NameOf(static_cast<TControl*>(sender)) + " " + what);
                // The point (30, 30) in the client of a form at (50, 50) is (80, 80) on the
                // screen. Child and parent must both get this same screen point and not their own
                // coordinates.
                EXPECT_EQ(pos, TPoint(50 + 30, 50 + 30)) << "the screen point";
                handled = take;
            };
        };
        child->OnMouseWheelDown = notch("down", c.childTakesNotches);
        child->OnMouseWheelUp = notch("up", c.childTakesNotches);
        parent->OnMouseWheelDown = notch("down", true);
        parent->OnMouseWheelUp = notch("up", true);
        // Logs and sets handled only in the case that wants it. Otherwise the answer is left as it
        // came, and the wheel goes on to be counted in notches.
        child->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
            if (c.handleWheel) {
                log.push_back("Child wheel " + std::to_string(delta));
                handled = true;
            }
        };
        // Writes to a list of its own, so the expected event lists stay free of message entries.
        const MessageLog hook(child, hooked, [](const TMessage& m) {
            return m.Msg == CM_MOUSEWHEEL
                       ? "CM_MOUSEWHEEL " +
                             std::to_string(TCMMouseWheel(const_cast<TMessage&>(m)).WheelDelta())
                       : std::string();
        });
        const POINT at{30, 30};
        LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, at);
        std::vector<std::string> wheels;
        // The amounts are sent one after another and pumped together afterwards. Two inputs of 60
        // must still arrive as two messages.
        for (int delta : c.deltas) {
            LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Wheel, at, 0, delta);
            wheels.push_back("CM_MOUSEWHEEL " + std::to_string(delta));
        }
        LayerTest::Pump();
        EXPECT_EQ(log, c.expected);
        // There is one message for each wheel input, not for each notch: {60, 60} gives two
        // messages and one notch, while {-240} gives one message and two notches.
        EXPECT_EQ(hooked, wheels) << "the window procedure sees each wheel as CM_MOUSEWHEEL";
    }
}
