// A form whose bar manager has shown bars gives back, once deleted, every
// window context, GDI object and window surface its bars used: a process
// that makes and deletes such forms does not grow.

#include "BarsTestSupport.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TeardownCase {
    const char* name;
    TqbBarDockingStyle style;
    bool hideAgain;
    bool userDock;
};

class FormTeardown : public ::testing::TestWithParam<TeardownCase> {
protected:
    void SetUp() override { LayerTest::Init(); }
    void TearDown() override { LayerTest::Reset(); }

    // The form of a layout harness: 640x480, without border, a user dock
    // site on the left, one bar with a button.
    static void MakeShowAndDelete(const TeardownCase& c) {
        TForm* form = NewForm<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 640, 480);
        auto* manager = new TqbBarManager(form);
        auto* dock = new TqbBarDockControl(form);
        dock->SetParent(form);
        dock->SetDockAlign(dalLeft);
        dock->SetBarManager(manager);
        auto* button = new TqbBarButton(form);
        button->SetCaption("New");
        form->Show();
        TqbBar* bar = manager->GetBars()->Add();
        bar->SetCaption("Standard");
        bar->GetItemLinks()->Add()->SetItem(button);
        bar->SetDockingStyle(c.style);
        if (c.userDock) {
            bar->SetDockControl(dock);
        }
        bar->SetVisible(true);
        LayerTest::Pump();
        ASSERT_NE(bar->GetControl(), nullptr);
        if (c.hideAgain) {
            bar->SetVisible(false);
            LayerTest::Pump();
        }
        delete form;
        LayerTest::Pump();
    }
};

TEST_P(FormTeardown, LeavesNoContextObjectOrSurface) {
    // The first form sets up what every form shares (fonts, brushes, the
    // bar painters' caches); the second must leave nothing of its own.
    MakeShowAndDelete(GetParam());
    const PaintingCounts before = LayerTest::LivePainting();
    MakeShowAndDelete(GetParam());
    const PaintingCounts after = LayerTest::LivePainting();
    EXPECT_EQ(after.windowDcs, before.windowDcs);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.surfaces, before.surfaces);
    EXPECT_EQ(before.windowDcs, 0u);
    EXPECT_EQ(before.surfaces, 0u);
}

INSTANTIATE_TEST_SUITE_P(Bars, FormTeardown,
                         ::testing::Values(TeardownCase{"DockedTop", dsTop, false, false},
                                           TeardownCase{"DockedTopHiddenAgain", dsTop, true, false},
                                           TeardownCase{"DockedBottom", dsBottom, false, false},
                                           TeardownCase{"InUserDock", dsTop, false, true},
                                           TeardownCase{"Floating", dsNone, false, false}),
                         [](const ::testing::TestParamInfo<TeardownCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
