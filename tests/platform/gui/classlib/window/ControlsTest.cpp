// The control core: alignment and anchors, windowless controls, window
// re-creation, the window procedure chain and parent properties.

#include "WindowTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"

#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

class Controls : public LayerFixture {};

std::unique_ptr<TForm> MakeForm(int clientWidth, int clientHeight) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(50, 50, clientWidth, clientHeight);
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(clientHeight);
    return form;
}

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
    explicit Swatch(TComponent* owner) : TGraphicControl(owner) { ControlStyle << csOpaque; }
    int paints = 0;
    int enters = 0;
    int leaves = 0;
    TColor fill = clRed;

protected:
    void Dispatch(TMessage& m) override {
        enters += m.Msg == CM_MOUSEENTER ? 1 : 0;
        leaves += m.Msg == CM_MOUSELEAVE ? 1 : 0;
        TGraphicControl::Dispatch(m);
    }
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
    const char* name;
    TAlign align;
    TAnchors anchors;
    TRect start;
    TRect atStart; // after the first alignment in a 300 x 200 client
    TRect resized; // after the client became 400 x 260
};

class Aligning : public LayerFixture, public ::testing::WithParamInterface<AlignCase> {};

// Fixed neighbours: top 30 high, bottom 20, left 40 wide, right 50; the
// control under test joins them.
TEST_P(Aligning, TakesItsSideThenKeepsItsAnchors) {
    const AlignCase& c = GetParam();
    auto form = MakeForm(300, 200);
    Add<TPanel>(form.get(), TRect(0, 0, 10, 30), alTop);
    Add<TPanel>(form.get(), TRect(0, 0, 10, 20), alBottom);
    Add<TPanel>(form.get(), TRect(0, 0, 40, 10), alLeft);
    Add<TPanel>(form.get(), TRect(0, 0, 50, 10), alRight);
    auto* tested = Add<TPanel>(form.get(), c.start, c.align);
    tested->SetAnchors(c.anchors);
    EXPECT_EQ(tested->GetBoundsRect(), c.atStart);
    form->SetClientWidth(400);
    form->SetClientHeight(260);
    EXPECT_EQ(tested->GetBoundsRect(), c.resized);
}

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
    form->EnableAlign();
    EXPECT_EQ(client->GetBoundsRect(), TRect(0, 30, 200, 100));
}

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
    auto form = MakeForm(200, 100);
    auto* left = Add<Swatch>(form.get(), TRect(10, 10, 50, 50));
    auto* right = Add<Swatch>(form.get(), TRect(100, 10, 140, 50));
    right->fill = clBlue;
    form->Show();
    LayerTest::Pump();
    ASSERT_GE(left->paints, 1);
    ASSERT_GE(right->paints, 1);
    const int leftBefore = left->paints;
    const int rightBefore = right->paints;

    left->Invalidate();
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(form->GetHandle(), &update, FALSE));
    EXPECT_EQ(update, TRect(10, 10, 50, 50));
    LayerTest::Pump();
    EXPECT_EQ(left->paints, leftBefore + 1);
    EXPECT_EQ(right->paints, rightBefore);
    const CapturedImage image = LayerTest::Capture(form->GetHandle());
    EXPECT_EQ(image.At(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(image.At(49, 49), RGB(255, 0, 0));
    EXPECT_EQ(image.At(100, 10), RGB(0, 0, 255));
    EXPECT_EQ(image.At(60, 30), ColorToRGB(clBtnFace));
}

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
    EXPECT_EQ(swatch->enters, 1);
    EXPECT_EQ(swatch->leaves, 1);
    EXPECT_EQ(GetMouseControl(), form.get());
}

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
    auto form = MakeForm(200, 100);
    auto* panel = Add<TPanel>(form.get(), TRect(10, 10, 110, 60));
    panel->SetCaption("Panel");
    auto* child = Add<TPanel>(panel, TRect(5, 5, 25, 25));
    int clicks = 0;
    panel->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    LayerTest::Pump();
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
    char text[16] = {};
    GetWindowTextA(after, text, sizeof text);
    EXPECT_STREQ(text, "Panel");
    EXPECT_TRUE(IsWindowVisible(after));
    SendMessageA(after, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 20));
    SendMessageA(after, WM_LBUTTONUP, 0, MAKELPARAM(50, 20));
    EXPECT_EQ(clicks, 1);

    // Without a window the object keeps its text and bounds.
    panel->DestroyHandle();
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
    explicit Interceptor(TControl* control) : control_(control) {}
    void Hook() {
        previous_ = control_->WindowProc;
        control_->WindowProc = TWndMethod(this, &Interceptor::Proc);
    }
    void Unhook() { control_->WindowProc = previous_; }
    std::vector<UINT> seen;

private:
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
    const TWndMethod original = panel->WindowProc;
    Interceptor hook(panel);
    hook.Hook();
    EXPECT_FALSE(panel->WindowProc == original);
    SendMessageA(panel->GetHandle(), WM_USER + 1, 0, 0);
    hook.Unhook();
    EXPECT_TRUE(panel->WindowProc == original);
    SendMessageA(panel->GetHandle(), WM_USER + 2, 0, 0);
    panel->Perform(WM_USER + 3, 0, 0);
    EXPECT_EQ(hook.seen, std::vector<UINT>{WM_USER + 1});
}

TEST_F(Controls, SubclassedEditStillBehavesAsAnEdit) {
    class Edit : public TWinControl {
    public:
        using TWinControl::TWinControl;

    protected:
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
    EXPECT_NE(edit->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, 0);

    // Detached, the window lives on under its own class procedure.
    const HWND window = edit->GetHandle();
    edit->SetWindowHandle(nullptr);
    EXPECT_FALSE(edit->HandleAllocated());
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(TWinControl::FindControl(window), nullptr);
    SetWindowTextA(window, "alone");
    edit->SetWindowHandle(window);
    EXPECT_EQ(TWinControl::FindControl(window), edit);
    EXPECT_EQ(edit->GetText(), "alone");
}

// ---------------------------------------------------------------------------
// Parent properties

TEST_F(Controls, ParentFontAndParentColorFollowTheParentUntilSetOwn) {
    auto form = MakeForm(200, 100);
    auto* panel = Add<TPanel>(form.get(), TRect(0, 0, 100, 100));
    panel->SetParentColor(true);
    auto* follower = Add<TPanel>(panel, TRect(0, 0, 10, 10));
    follower->SetParentColor(true);
    auto* own = Add<TPanel>(panel, TRect(20, 0, 30, 10));
    own->GetFont()->SetHeight(-20);
    own->SetColor(clYellow);
    EXPECT_FALSE(own->GetParentFont());
    EXPECT_FALSE(own->GetParentColor());

    form->GetFont()->SetName("Arial");
    form->GetFont()->SetHeight(-14);
    form->SetColor(clTeal);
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
    own->SetParentColor(true);
    EXPECT_EQ(own->GetFont()->GetHeight(), -14);
    EXPECT_EQ(own->GetColor(), clTeal);
}

TEST_F(Controls, DefaultControlFontIsMsSansSerifElevenPixels) {
    TPanel panel(nullptr);
    EXPECT_EQ(panel.GetFont()->GetName(), "MS Sans Serif");
    EXPECT_EQ(panel.GetFont()->GetHeight(), -11);
}

TEST_F(Controls, ChangeScaleRoundsWithMulDiv) {
    auto form = MakeForm(400, 300);
    auto* panel = Add<TPanel>(form.get(), TRect(10, 15, 41, 36));
    panel->ChangeScale(3, 2);
    EXPECT_EQ(panel->GetBoundsRect(), TRect(15, 23, 62, 54));
}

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
    const HWND h = child->GetHandle();
    EXPECT_EQ(
        SendMessageA(form->GetHandle(), WM_COMMAND, MAKEWPARAM(1, 0), reinterpret_cast<LPARAM>(h)),
        7);
    NMHDR nm{h, 1, 5};
    EXPECT_EQ(SendMessageA(form->GetHandle(), WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&nm)), 7);
    EXPECT_EQ(child->got, (std::vector<UINT>{CN_COMMAND, CN_NOTIFY}));
}

TEST_F(Controls, AccessibilityReportsNameStateAndRectangle) {
    auto form = MakeForm(200, 100);
    auto* panel = Add<TPanel>(form.get(), TRect(10, 20, 60, 40));
    panel->SetCaption("Readings");
    EXPECT_EQ(panel->GetAccessibleName(), "Readings");
    EXPECT_EQ(panel->GetAccessibleRect(), TRect(10, 20, 60, 40));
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
    TObject* welcome = nullptr;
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
    const OverCase overs[] = {
        {"welcome source inside", source, 5, dsDragMove, true},
        {"handler refuses", source, 45, dsDragMove, false},
        {"override refuses another source", form.get(), 5, dsDragLeave, false}};
    for (const OverCase& c : overs) {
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
    source->DoEndDrag(target, 5, 6);
    source->OnEndDrag = [&](TObject* sender, TObject* tgt, int x, int y) {
        EXPECT_EQ(sender, source);
        seen.push_back(std::string("end ") + (tgt == target ? "target " : "nowhere ") +
                       std::to_string(x) + "," + std::to_string(y));
    };
    source->DoEndDrag(target, 5, 6);
    source->DoEndDrag(nullptr, 0, 0);
    const std::vector<std::string> expected = {"over source 5,7 2", "over source 45,7 2",
                                               "over other 5,7 1",  "drop 3,4",
                                               "end target 5,6",    "end nowhere 0,0"};
    EXPECT_EQ(seen, expected);
}
