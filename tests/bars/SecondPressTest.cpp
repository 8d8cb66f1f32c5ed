// A press that follows a click on the same place within the double-click
// time, after the click's editing has ended, starts the editing as a first
// press does: on a spin edit's button it steps once more.

#include "BarsTestSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"

namespace {

class BarsSecondPress : public BarsMenu {};

TEST_F(BarsSecondPress, StartsEditingAgain) {
    auto* spin = new TqbBarSpinEdit(form_);
    spin->SetName("qbSpin");
    spin->SetWidth(60);
    spin->SetMinValue(0);
    spin->SetMaxValue(10);
    TqbBar* bar = manager_->GetBars()->Add();
    bar->SetCaption("Items");
    bar->SetRow(1);
    bar->SetDockingStyle(dsTop);
    bar->GetItemLinks()->Add()->SetItem(spin);
    bar->SetVisible(true);
    LayerTest::Pump();
    std::vector<std::string> changes;
    spin->OnChange = [&](TObject*) { changes.push_back(spin->GetText().std_str()); };

    // The up button: the upper half of the control's right end.
    const RECT r = ScreenRectOf(bar->GetItemLinks()->GetItem(0));
    const POINT up{r.Right - 4, r.Top + (r.Bottom - r.Top) / 4 + 1};
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Move, up);
    Mouse(RawMouseKind::Press, up, 1);
    Mouse(RawMouseKind::Release, up, 1);
    EXPECT_EQ(spin->GetCurText(), "1");
    Tap(VK_RETURN);
    EXPECT_EQ(changes, std::vector<std::string>{"1"});
    EXPECT_EQ(spin->GetFocusedItemLink(), nullptr);

    // No time passes: the layer makes the press a double click.
    Mouse(RawMouseKind::Press, up, 1);
    Mouse(RawMouseKind::Release, up, 1);
    EXPECT_NE(spin->GetFocusedItemLink(), nullptr);
    EXPECT_EQ(spin->GetCurText(), "2");
    Tap(VK_RETURN);
    EXPECT_EQ(changes, (std::vector<std::string>{"1", "2"}));
}

} // namespace
