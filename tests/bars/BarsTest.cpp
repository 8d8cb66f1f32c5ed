// Bars: caption and name, the main menu bar, how docking style and dock
// site feed each other, visibility and the saved position, and the
// non-client sizes a bar gives its toolbar window.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A form at (0, 0), 500 x 300, with a manager; shown and active unless a
// test asks otherwise.
class BarsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_ = NewForm<TForm>(nullptr);
        form_->SetBounds(0, 0, 500, 300);
        manager_ = new TqbBarManager(form_);
    }
    void TearDown() override {
        delete form_;
        LayerTest::Reset();
    }
    void ShowForm() {
        form_->Show();
        LayerTest::Pump();
    }
    TqbBar* AddBar(const char* caption, int buttons = 2) {
        TqbBar* bar = manager_->GetBars()->Add();
        bar->SetCaption(caption);
        for (int i = 0; i < buttons; ++i) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(AnsiString("B") + IntToStr(i));
            bar->GetItemLinks()->Add()->SetItem(button);
        }
        return bar;
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
};

using Bars = BarsFixture;

TEST_F(Bars, CaptionAndName) {
    TqbBar* standard = AddBar("Standard", 0);
    EXPECT_EQ(standard->GetName(), AnsiString("Standard"));
    TqbBar* other = AddBar("Other", 0);
    // A caption another bar has is refused.
    other->SetCaption("Standard");
    EXPECT_EQ(other->GetCaption(), AnsiString("Other"));
    // Letter case counts: "standard" is not "Standard".
    other->SetCaption("standard");
    EXPECT_EQ(other->GetCaption(), AnsiString("standard"));
    EXPECT_EQ(other->GetName(), AnsiString("Other"));

    // An unnamed bar captioned like an existing bar's name takes the next
    // free number.
    standard->SetCaption("Renamed");
    TqbBar* fresh = manager_->GetBars()->Add();
    fresh->SetCaption("Standard");
    EXPECT_EQ(fresh->GetCaption(), AnsiString("Standard"));
    EXPECT_EQ(fresh->GetName(), AnsiString("Standard1"));
    TqbBar* third = manager_->GetBars()->Add();
    third->SetName("");
    fresh->SetCaption("X");
    third->SetCaption("Standard");
    EXPECT_EQ(third->GetName(), AnsiString("Standard2"));
    EXPECT_EQ(manager_->BarByName("Standard1"), fresh);
    EXPECT_EQ(manager_->BarByCaption("Standard"), third);
    EXPECT_EQ(manager_->BarByCaption("STANDARD"), nullptr);

    // While the manager loads a caption names nothing.
    manager_->ComponentState << csLoading;
    TqbBar* loaded = manager_->GetBars()->Add();
    loaded->SetCaption("Loaded");
    manager_->ComponentState >> csLoading;
    EXPECT_EQ(loaded->GetName(), AnsiString(""));
}

TEST_F(Bars, MainMenu) {
    TqbBar* first = AddBar("First", 0);
    TqbBar* second = AddBar("Second", 0);
    first->SetIsMainMenu(true);
    EXPECT_EQ(manager_->GetMainMenuBar(), first);
    EXPECT_TRUE(first->GetWholeRow());
    EXPECT_TRUE(first->GetMultiLine());
    EXPECT_FALSE(first->CanClose());
    // Clearing MultiLine on the main menu is refused.
    first->SetMultiLine(false);
    EXPECT_TRUE(first->GetMultiLine());

    // One main menu: the second takes it from the first.
    second->SetIsMainMenu(true);
    EXPECT_EQ(manager_->GetMainMenuBar(), second);
    EXPECT_FALSE(first->GetIsMainMenu());
    EXPECT_FALSE(first->GetMultiLine());
    EXPECT_FALSE(first->GetWholeRow());
    EXPECT_TRUE(second->GetIsMainMenu());
    // The update lock is as it was.
    EXPECT_FALSE(manager_->GetLockUpdate());

    // A main menu that goes is forgotten.
    delete second;
    EXPECT_EQ(manager_->GetMainMenuBar(), nullptr);
}

// A table of docking changes on a hidden bar: how it starts, what is done,
// where it ends and how many OnBarDockingStyleChange it fires.
TEST_F(Bars, DockStyleInterplay) {
    auto* userLeft = new TqbBarDockControl(form_);
    userLeft->SetParent(form_);
    userLeft->SetDockAlign(dalLeft);
    userLeft->SetBarManager(manager_);
    auto* userTop = new TqbBarDockControl(form_);
    userTop->SetParent(form_);
    userTop->SetBarManager(manager_);
    auto* foreignForm = NewForm<TForm>(nullptr);
    auto* foreignManager = new TqbBarManager(foreignForm);
    auto* foreign = new TqbBarDockControl(foreignForm);
    foreign->SetBarManager(foreignManager);
    TqbDockControl* mainRight = manager_->GetBars()->GetDockControl(dsRight);

    struct Row {
        const char* name;
        TqbBarDockingStyle startStyle;
        TqbBarDockControl* startDock;
        std::function<void(TqbBar*)> action;
        TqbBarDockingStyle style;
        TqbBarDockControl* dock;
        int events;
    };
    const std::vector<Row> rows = {
        {"style from none", dsNone, nullptr, [](TqbBar* b) { b->SetDockingStyle(dsTop); }, dsTop,
         nullptr, 1},
        {"same style fires nothing", dsTop, nullptr, [](TqbBar* b) { b->SetDockingStyle(dsTop); },
         dsTop, nullptr, 0},
        {"user dock gives its style", dsNone, nullptr,
         [&](TqbBar* b) { b->SetDockControl(userLeft); }, dsLeft, userLeft, 1},
        {"style clears the user dock", dsNone, userLeft,
         [](TqbBar* b) { b->SetDockingStyle(dsBottom); }, dsBottom, nullptr, 1},
        {"nil dock keeps the style", dsNone, userLeft,
         [](TqbBar* b) { b->SetDockControl(nullptr); }, dsLeft, nullptr, 1},
        {"other manager's dock ignored", dsTop, nullptr,
         [&](TqbBar* b) { b->SetDockControl(foreign); }, dsTop, nullptr, 0},
        {"change with a main dock sets the style", dsTop, nullptr,
         [&](TqbBar* b) { b->ChangeDockingStyle(dsRight, mainRight); }, dsRight, nullptr, 1},
        {"change with the same style takes the dock", dsTop, nullptr,
         [&](TqbBar* b) { b->ChangeDockingStyle(dsTop, userTop); }, dsTop, userTop, 1},
        {"change to another user dock takes it", dsNone, userTop,
         [&](TqbBar* b) { b->ChangeDockingStyle(dsRight, userLeft); }, dsLeft, userLeft, 1},
        {"change of style leaves the user dock", dsNone, userTop,
         [&](TqbBar* b) { b->ChangeDockingStyle(dsNone, nullptr); }, dsNone, nullptr, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TqbBar* bar = AddBar("Bar", 0);
        bar->SetDockingStyle(row.startStyle);
        if (row.startDock != nullptr) {
            bar->SetDockControl(row.startDock);
        }
        int events = 0;
        manager_->OnBarDockingStyleChange = [&](TqbBarManager*, TqbBar* b) {
            EXPECT_EQ(b, bar);
            ++events;
        };
        row.action(bar);
        manager_->OnBarDockingStyleChange = nullptr;
        EXPECT_EQ(bar->GetDockingStyle(), row.style);
        EXPECT_EQ(bar->GetDockControl(), row.dock);
        EXPECT_EQ(events, row.events);
        delete bar;
    }
    // A user dock that goes is cleared from the bars that named it.
    TqbBar* bar = AddBar("Bar", 0);
    bar->SetDockControl(userLeft);
    bar->SetDockedDockControl(userLeft);
    delete userLeft;
    EXPECT_EQ(bar->GetDockControl(), nullptr);
    EXPECT_EQ(bar->GetDockedDockControl(), nullptr);
    EXPECT_EQ(bar->GetDockingStyle(), dsLeft);
    delete foreignForm;
}

TEST_F(Bars, Visibility) {
    TqbBar* bar = AddBar("Tools", 3);
    // Hidden: no window.
    EXPECT_EQ(bar->GetControl(), nullptr);
    bar->SetFloatLeft(120);
    bar->SetFloatTop(90);
    bar->SetDockingStyle(dsNone);
    int changes = 0;
    manager_->OnBarVisibleChange = [&](TqbBarManager*, TqbBar*) { ++changes; };

    // Floating under a form not shown: made and placed, not shown.
    bar->SetVisible(true);
    TqbBarControl* control = bar->GetControl();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->HandleAllocated());
    RECT r;
    GetWindowRect(control->GetHandle(), &r);
    EXPECT_EQ(r.Left, 120);
    EXPECT_EQ(r.Top, 90);
    EXPECT_FALSE(IsWindowVisible(control->GetHandle()));
    EXPECT_EQ(changes, 1);
    bar->SetVisible(true);
    EXPECT_EQ(changes, 1);
    bar->SetVisible(false);
    EXPECT_EQ(bar->GetControl(), nullptr);
    EXPECT_EQ(changes, 2);

    // Docked in the shown form: in its row, shown; hiding saves the place.
    ShowForm();
    TqbBar* first = AddBar("First", 2);
    first->SetDockingStyle(dsTop);
    first->SetVisible(true);
    bar->SetDockingStyle(dsTop);
    bar->SetRow(1);
    bar->SetOneOnRow(true);
    bar->SetDockedLeft(30);
    bar->SetVisible(true);
    control = bar->GetControl();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(IsWindowVisible(control->GetHandle()));
    TqbDockControl* top = manager_->GetBars()->GetDockControl(dsTop);
    ASSERT_EQ(top->GetRowCount(), 2);
    EXPECT_EQ(top->GetRow(1)->GetCol(0)->GetBarControl(), control);
    EXPECT_EQ(GetParent(control->GetHandle()), top->GetHandle());
    EXPECT_TRUE(bar->GetWasDocked());
    const int left = control->GetLeft();

    bar->SetRow(0);
    bar->SetDockedLeft(0);
    bar->SetVisible(false);
    // SavePos: style, no user dock, row 1 alone in it, the place.
    EXPECT_EQ(bar->GetDockedDockingStyle(), dsTop);
    EXPECT_EQ(bar->GetDockedDockControl(), nullptr);
    EXPECT_EQ(bar->GetRow(), 1);
    EXPECT_TRUE(bar->GetOneOnRow());
    EXPECT_EQ(bar->GetDockedLeft(), left);
    EXPECT_EQ(top->GetRowCount(), 1);
}

// The non-client sizes a bar announces are what its window's frame takes,
// in every manager style, docking style and border style.
TEST_F(Bars, NonClientSizes) {
    ShowForm();
    TqbBar* bar = AddBar("Sizes", 2);
    bar->SetFloatLeft(100);
    bar->SetFloatTop(100);
    bar->SetFloatClientWidth(80);
    for (TqbBarManagerStyle style : {bmsStandard, bmsEnhanced, bmsFlat}) {
        manager_->SetStyle(style);
        for (TqbBarDockingStyle docking : {dsNone, dsLeft, dsTop, dsRight, dsBottom}) {
            for (TqbBarBorderStyle border : {bbsSingle, bbsNone}) {
                if (docking == dsNone && border == bbsNone) {
                    continue;
                }
                SCOPED_TRACE(std::to_string(style) + " " + std::to_string(docking) + " " +
                             std::to_string(border));
                bar->SetVisible(false);
                bar->SetBorderStyle(border);
                bar->SetDockingStyle(docking);
                bar->SetVisible(true);
                TqbBarControl* control = bar->GetControl();
                ASSERT_NE(control, nullptr);
                RECT window;
                RECT client;
                GetWindowRect(control->GetHandle(), &window);
                GetClientRect(control->GetHandle(), &client);
                EXPECT_EQ(window.Right - window.Left - client.Right, bar->BarNCSizeX(docking));
                EXPECT_EQ(window.Bottom - window.Top - client.Bottom, bar->BarNCSizeY(docking));
            }
        }
    }
}

// While the manager loads a bar records its dock site, docking style and
// visibility; Loaded applies them: the site first, the style only without
// one, the last visibility asked for, and no docking event meanwhile.
TEST_F(Bars, PendingWhileLoading) {
    ShowForm();
    auto* user = new TqbBarDockControl(form_);
    user->SetParent(form_);
    user->SetDockAlign(dalLeft);
    user->SetBarManager(manager_);
    manager_->ComponentState << csLoading;
    TqbBar* docked = AddBar("Docked", 2);
    docked->SetDockingStyle(dsBottom);
    docked->SetDockControl(user);
    docked->SetVisible(true);
    docked->SetVisible(false);
    docked->SetVisible(true);
    TqbBar* styled = AddBar("Styled", 2);
    styled->SetDockingStyle(dsBottom);
    styled->SetVisible(true);
    TqbBar* hidden = AddBar("Hidden", 2);
    hidden->SetDockingStyle(dsTop);
    EXPECT_EQ(docked->GetDockControl(), nullptr);
    EXPECT_EQ(docked->GetDockingStyle(), dsNone);
    EXPECT_EQ(docked->GetControl(), nullptr);
    int events = 0;
    manager_->OnBarDockingStyleChange = [&](TqbBarManager*, TqbBar*) { ++events; };
    manager_->ComponentState >> csLoading;
    manager_->Loaded();
    EXPECT_EQ(events, 0);
    EXPECT_EQ(docked->GetDockControl(), user);
    EXPECT_EQ(docked->GetDockingStyle(), dsLeft);
    ASSERT_NE(docked->GetControl(), nullptr);
    EXPECT_EQ(user->GetRowCount(), 1);
    EXPECT_EQ(styled->GetDockingStyle(), dsBottom);
    ASSERT_NE(styled->GetControl(), nullptr);
    EXPECT_EQ(manager_->GetBars()->GetDockControl(dsBottom)->GetRowCount(), 1);
    EXPECT_EQ(hidden->GetDockingStyle(), dsTop);
    EXPECT_EQ(hidden->GetControl(), nullptr);
    // Laid out once the load is over: the dock is as thick as its bar.
    EXPECT_EQ(user->GetClientWidth(), docked->GetControl()->GetWidth());
    EXPECT_GT(user->GetClientWidth(), 0);
}

// Assigning a bar copies its description, docks the copy where the source
// docks and shows it last; the caption stays unique.
TEST_F(Bars, Assign) {
    ShowForm();
    auto* user = new TqbBarDockControl(form_);
    user->SetParent(form_);
    user->SetDockAlign(dalRight);
    user->SetBarManager(manager_);
    TqbBar* source = AddBar("Source", 3);
    source->SetDockControl(user);
    source->SetRow(2);
    source->SetFloatClientWidth(77);
    source->SetNotDocking(TqbBarDockingStyles{dsLeft});
    source->SetVisible(true);
    TqbBar* copy = AddBar("Copy", 0);
    copy->Assign(source);
    EXPECT_EQ(copy->GetCaption(), AnsiString("Copy"));
    EXPECT_EQ(copy->GetItemLinks()->Count(), 3);
    EXPECT_EQ(copy->GetDockControl(), user);
    EXPECT_EQ(copy->GetDockingStyle(), dsRight);
    EXPECT_EQ(copy->GetFloatClientWidth(), 77);
    EXPECT_TRUE(copy->GetNotDocking().Contains(dsLeft));
    EXPECT_TRUE(copy->GetVisible());
    ASSERT_NE(copy->GetControl(), nullptr);
    EXPECT_EQ(GetParent(copy->GetControl()->GetHandle()), user->GetHandle());
    EXPECT_EQ(user->GetRowCount(), 2);
}

} // namespace
