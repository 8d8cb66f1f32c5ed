// Up-down buttons: a press steps at once and repeats on the layer clock
// while held; the ends stop or wrap; OnChanging may refuse; the associated
// control shows the position and passes its arrow keys on.

#include "ComCtrlsTestSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using Com = LayerFixture;

POINT ScreenPoint(TControl* control, int x, int y) {
    return control->ClientToScreen(TPoint(x, y));
}

// A focusable control with a window text.
class Field : public TCustomControl {
public:
    explicit Field(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
};

} // namespace

TEST_F(Com, UpDownRepeatsWhileHeld) {
    auto form = MakeForm();
    auto* ud = AddTo<TUpDown>(form.get(), 10, 10, 16, 24);
    std::vector<TUDBtnType> clicks;
    ud->OnClick = [&](TObject*, TUDBtnType b) { clicks.push_back(b); };
    form->Show();
    LayerTest::Pump();

    const POINT up = ScreenPoint(ud, 8, 5);
    RawMouseInput(RawMouseKind::Move, up);
    RawMouseInput(RawMouseKind::Press, up, 1);
    LayerTest::Pump();
    EXPECT_TRUE(ud->GetHeld());
    EXPECT_EQ(ud->GetHeldButton(), btNext);
    EXPECT_EQ(ud->GetPosition(), 1); // at once
    LayerTest::Advance(499);
    EXPECT_EQ(ud->GetPosition(), 1);
    LayerTest::Advance(1); // 500 ms
    EXPECT_EQ(ud->GetPosition(), 2);
    LayerTest::Advance(99);
    EXPECT_EQ(ud->GetPosition(), 2);
    LayerTest::Advance(1); // 600 ms
    EXPECT_EQ(ud->GetPosition(), 3);
    LayerTest::Advance(300); // 700, 800, 900 ms
    EXPECT_EQ(ud->GetPosition(), 6);
    // The pressed button is drawn sunk while held.
    const CapturedImage held = LayerTest::Capture(ud->GetHandle());
    RawMouseInput(RawMouseKind::Release, up, 1);
    LayerTest::Pump();
    EXPECT_FALSE(ud->GetHeld());
    LayerTest::Advance(1000);
    EXPECT_EQ(ud->GetPosition(), 6);
    EXPECT_EQ(clicks, std::vector<TUDBtnType>(6, btNext));
    const CapturedImage released = LayerTest::Capture(ud->GetHandle());
    EXPECT_NE(held.rgb, released.rgb);

    // The lower half steps back.
    const POINT down = ScreenPoint(ud, 8, 19);
    RawMouseInput(RawMouseKind::Move, down);
    RawMouseInput(RawMouseKind::Press, down, 1);
    LayerTest::Pump();
    EXPECT_EQ(ud->GetHeldButton(), btPrev);
    RawMouseInput(RawMouseKind::Release, down, 1);
    LayerTest::Pump();
    EXPECT_EQ(ud->GetPosition(), 5);
}

TEST_F(Com, UpDownEndsStopOrWrapAndChangingMayRefuse) {
    TUpDown ud(nullptr);
    ud.SetMin(0);
    ud.SetMax(10);
    ud.SetIncrement(3);
    ud.SetPosition(9);
    ud.Step(btNext);
    EXPECT_EQ(ud.GetPosition(), 10);
    ud.Step(btNext);
    EXPECT_EQ(ud.GetPosition(), 10);
    ud.SetWrap(true);
    ud.Step(btNext);
    EXPECT_EQ(ud.GetPosition(), 0);
    ud.Step(btPrev);
    EXPECT_EQ(ud.GetPosition(), 10);
    int clicks = 0;
    ud.OnClick = [&](TObject*, TUDBtnType) { ++clicks; };
    ud.OnChanging = [](TObject*, bool& allow) { allow = false; };
    ud.Step(btPrev);
    EXPECT_EQ(ud.GetPosition(), 10);
    EXPECT_EQ(clicks, 0);
    // A position outside the range is brought into it.
    ud.SetPosition(50);
    EXPECT_EQ(ud.GetPosition(), 10);
}

TEST_F(Com, UpDownAssociateShowsThePositionAndTakesItsArrowKeys) {
    auto form = MakeForm();
    auto* field = AddTo<Field>(form.get(), 10, 10, 80, 22);
    auto* ud = new TUpDown(form.get());
    ud->SetPosition(4);
    ud->SetAssociate(field);
    EXPECT_EQ(ud->GetParent(), form.get());
    EXPECT_EQ(ud->GetLeft(), 90);
    EXPECT_EQ(ud->GetHeight(), 22);
    EXPECT_EQ(std::string(field->GetText().c_str()), "4");
    form->Show();
    field->SetFocus();
    LayerTest::Pump();
    RawKeyInput(true, VK_UP, 0, false, u"");
    RawKeyInput(false, VK_UP);
    RawKeyInput(true, VK_UP, 0, false, u"");
    RawKeyInput(false, VK_UP);
    RawKeyInput(true, VK_DOWN, 0, false, u"");
    RawKeyInput(false, VK_DOWN);
    LayerTest::Pump();
    EXPECT_EQ(ud->GetPosition(), 5);
    EXPECT_EQ(std::string(field->GetText().c_str()), "5");
    ud->SetArrowKeys(false);
    RawKeyInput(true, VK_UP, 0, false, u"");
    RawKeyInput(false, VK_UP);
    LayerTest::Pump();
    EXPECT_EQ(ud->GetPosition(), 5);
    // The field may go first: the up-down forgets it.
    delete field;
    ud->SetPosition(7);
    EXPECT_EQ(ud->GetAssociate(), nullptr);
}
