// Dock sites and their rows: which row a point picks, how a row shares its
// length among its toolbar windows, and how windows enter, move within and
// leave a dock.

#include "BarsTestSupport.h"

#include "bars/QbbarConsistency.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class DockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_ = NewForm<TForm>(nullptr);
        form_->SetBounds(0, 0, 500, 300);
        manager_ = new TqbBarManager(form_);
        form_->Show();
        LayerTest::Pump();
    }
    void TearDown() override {
        std::string fault;
        EXPECT_TRUE(qbBarManagerDocksConsistent(*manager_, fault)) << fault;
        FreeOwned();
        delete form_;
        LayerTest::Reset();
    }
    TqbBar* AddBar(const char* caption, int buttons) {
        TqbBar* bar = manager_->GetBars()->Add();
        bar->SetCaption(caption);
        for (int i = 0; i < buttons; ++i) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(AnsiString(caption) + IntToStr(i));
            bar->GetItemLinks()->Add()->SetItem(button);
        }
        return bar;
    }
    // A toolbar window of its own in `dock`, registered at the bar's Row
    // without layout, `thickness` across.
    TqbBarControl* PutRow(TqbDockControl* dock, int row, int thickness) {
        TqbBar* bar = AddBar((AnsiString("Row") + IntToStr(row)).c_str(), 1);
        bar->SetRow(row);
        bar->SetOneOnRow(true);
        auto* control = new TqbBarControl(manager_, bar);
        owned_.emplace_back(control);
        control->BeginInternal();
        dock->AddBarControl(control, dock->ClientToScreen(TPoint{0, 0}), false);
        control->EndInternal();
        if (dock->GetHorizontal()) {
            control->SetBounds(0, 0, 100, thickness);
        } else {
            control->SetBounds(0, 0, thickness, 100);
        }
        return control;
    }

    // The hand-made windows leave their docks first.
    void FreeOwned() {
        for (auto& control : owned_) {
            for (TqbDockControl* dock : {manager_->GetBars()->GetDockControl(dsTop),
                                         manager_->GetBars()->GetDockControl(dsBottom)}) {
                dock->DeleteBarControl(control.get(), nullptr, false);
            }
        }
        owned_.clear();
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    std::vector<std::unique_ptr<TqbBarControl>> owned_;
};

// Three bars of eight buttons in row 0 of the top dock, in order.
class DockRows : public DockFixture {
protected:
    void Build() {
        for (int i = 0; i < 3; ++i) {
            TqbBar* bar = AddBar((AnsiString("L") + IntToStr(i)).c_str(), 8);
            bar->SetDockingStyle(dsTop);
            bar->SetDockedLeft(1000 * i);
            bar->SetVisible(true);
            bars_[i] = bar;
            windows_[i] = bar->GetControl();
        }
        top_ = manager_->GetBars()->GetDockControl(dsTop);
    }
    void Resize(int clientWidth) {
        form_->SetClientWidth(clientWidth);
        LayerTest::Pump();
        top_->UpdateDock();
    }
    int Right(int i) { return windows_[i]->GetLeft() + windows_[i]->GetWidth(); }

    TqbBar* bars_[3] = {};
    TqbBarControl* windows_[3] = {};
    TqbDockControl* top_ = nullptr;
};

class DockSites : public DockFixture {};

// A dock whose rows a test may spoil, to see the check find it.
class TqbSpoiltDock : public TqbDockControl {
public:
    using TqbDockControl::TqbDockControl;
    void PushRow(TqbDockRow* row) { FRows.push_back(row); }
    TqbDockRow* PopRow() {
        TqbDockRow* row = FRows.back();
        FRows.pop_back();
        return row;
    }
};

// The rows' check finds a row left empty and a row of another dock, and
// passes the dock again once each is taken out.
TEST_F(DockSites, ConsistencyCheckFindsBrokenRows) {
    auto* dock = new TqbSpoiltDock(form_);
    TqbDockControl* other = manager_->GetBars()->GetDockControl(dsTop);
    std::string fault;
    ASSERT_TRUE(qbDockRowsConsistent(*dock, fault)) << fault;
    struct Damage {
        const char* name;
        TqbDockControl* owner;
        const char* finds;
    };
    for (const Damage& d : {Damage{"an empty row", dock, "is empty"},
                            Damage{"a row of another dock", other, "not the dock's own"}}) {
        SCOPED_TRACE(d.name);
        dock->PushRow(new TqbDockRow(d.owner));
        fault.clear();
        EXPECT_FALSE(qbDockRowsConsistent(*dock, fault));
        EXPECT_NE(fault.find(d.finds), std::string::npos) << fault;
        delete dock->PopRow();
        fault.clear();
        EXPECT_TRUE(qbDockRowsConsistent(*dock, fault)) << fault;
    }
}

TEST_F(DockRows, RowAtPos) {
    // No layout while the rows are set by hand.
    manager_->SetLockUpdate(true);
    TqbDockControl* top = manager_->GetBars()->GetDockControl(dsTop);
    bool one = false;
    EXPECT_EQ(top->GetRowAtPos(top->ClientToScreen(TPoint{0, 40}), one), 0);
    EXPECT_TRUE(one);
    PutRow(top, 0, 26);
    PutRow(top, 1, 26);
    ASSERT_EQ(top->GetRowCount(), 2);

    struct Case {
        const char* name;
        int across;
        int row;
        bool oneOnRow;
    };
    const Case topCases[] = {
        {"5 joins row 0", 5, 0, false},          {"9 opens a row at 1", 9, 1, true},
        {"13 opens a row at 1", 13, 1, true},    {"14 joins row 1", 14, 1, false},
        {"20 joins row 1", 20, 1, false},        {"-10 opens a first row", -10, 0, true},
        {"-30 opens a first row", -30, 0, true}, {"-5 joins row 0", -5, 0, false},
        {"36 opens a last row", 36, 2, true},    {"60 opens a last row", 60, 2, true},
    };
    for (const Case& c : topCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(top->GetRowAtPos(top->ClientToScreen(TPoint{50, c.across}), one), c.row);
        EXPECT_EQ(one, c.oneOnRow);
    }

    // A bottom site 80 high: during a drag its rows lie against its far
    // edge, at 28 and 54, and so do the zones.
    TqbDockControl* bottom = manager_->GetBars()->GetDockControl(dsBottom);
    bottom->SetHeight(80);
    PutRow(bottom, 0, 26);
    PutRow(bottom, 1, 26);
    ASSERT_EQ(bottom->GetClientHeight(), 80);
    const Case dragCases[] = {
        {"30 joins row 0", 30, 0, false},      {"42 opens a row at 1", 42, 1, true},
        {"60 joins row 1", 60, 1, false},      {"68 opens a last row", 68, 2, true},
        {"16 opens a first row", 16, 0, true}, {"8 opens a first row", 8, 0, true},
    };
    manager_->GetBars()->SetMoving(true);
    for (const Case& c : dragCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bottom->GetRowAtPos(bottom->ClientToScreen(TPoint{50, c.across}), one), c.row);
        EXPECT_EQ(one, c.oneOnRow);
    }
    EXPECT_EQ(bottom->GetRectForRow(0).Top, 28);
    // Outside a drag the rows start at the near edge: 30 lies in row 1.
    manager_->GetBars()->SetMoving(false);
    EXPECT_EQ(bottom->GetRowAtPos(bottom->ClientToScreen(TPoint{50, 30}), one), 1);
    EXPECT_FALSE(one);
    EXPECT_EQ(bottom->GetRectForRow(0).Top, 0);

    // The point that lands a bar in a row lies in that row's zones.
    for (int row = 0; row <= 2; ++row) {
        for (bool oneOnRow : {false, true}) {
            SCOPED_TRACE(std::to_string(row) + (oneOnRow ? " own row" : " joined"));
            const TPoint p = top->GetPosForRow(row, oneOnRow, top->ClientToScreen(TPoint{7, 0}));
            EXPECT_EQ(top->ScreenToClient(p).x, 7);
            EXPECT_EQ(top->GetRowAtPos(p, one), row);
            EXPECT_EQ(one, oneOnRow || row == 2);
        }
    }
    FreeOwned();
    manager_->SetLockUpdate(false);
}

TEST_F(DockSites, Rows) {
    auto* dock = new TqbBarDockControl(form_);
    dock->SetParent(form_);
    dock->SetBarManager(manager_);
    EXPECT_EQ(dock->GetDockingStyle(), dsTop);
    // alNone and alClient act as top.
    for (TAlign align : {alNone, alClient}) {
        dock->SetAlign(align);
        EXPECT_EQ(dock->GetDockingStyle(), dsTop);
        EXPECT_TRUE(dock->GetHorizontal());
        EXPECT_TRUE(dock->GetTopLeft());
    }
    dock->SetAlign(alTop);
    EXPECT_EQ(dock->GetClientHeight(), 0);

    TqbBar* a = AddBar("A", 2);
    TqbBar* b = AddBar("B", 2);
    a->SetDockControl(dock);
    b->SetDockControl(dock);
    b->SetRow(1);
    b->SetOneOnRow(true);
    a->SetVisible(true);
    b->SetVisible(true);
    ASSERT_EQ(dock->GetRowCount(), 2);
    EXPECT_EQ(dock->GetRow(0)->GetCol(0)->GetBarControl(), a->GetControl());
    EXPECT_EQ(dock->GetRow(1)->GetCol(0)->GetBarControl(), b->GetControl());
    const int rowHeight = a->GetControl()->GetHeight();
    EXPECT_EQ(dock->GetClientHeight(), 2 * rowHeight);
    EXPECT_EQ(b->GetControl()->GetTop(), rowHeight);

    // Moved into row 0 behind A: the row B leaves goes with it.
    const TPoint into = dock->ClientToScreen(TPoint{300, 2});
    dock->MoveBarControl(b->GetControl(), into);
    ASSERT_EQ(dock->GetRowCount(), 1);
    ASSERT_EQ(dock->GetRow(0)->GetColCount(), 2);
    EXPECT_EQ(dock->GetRow(0)->GetCol(1)->GetBarControl(), b->GetControl());
    EXPECT_EQ(dock->GetClientHeight(), rowHeight);

    // A WholeRow bar never shares its row.
    a->SetWholeRow(true);
    ASSERT_EQ(dock->GetRowCount(), 2);
    EXPECT_EQ(a->GetControl()->GetWidth(), dock->GetClientWidth());

    // Hidden, the last window of a row takes its row along; no rows, no
    // thickness.
    a->SetVisible(false);
    EXPECT_EQ(dock->GetRowCount(), 1);
    b->SetVisible(false);
    EXPECT_EQ(dock->GetRowCount(), 0);
    EXPECT_EQ(dock->GetClientHeight(), 0);

    // A dock window made again shows the bars it lost with its window.
    b->SetVisible(true);
    ASSERT_NE(b->GetControl(), nullptr);
    const TqbLifeToken before(b->GetControl());
    dock->RecreateWnd();
    LayerTest::Pump();
    // The bar was hidden with the old window and shown again in a new one.
    EXPECT_FALSE(before.Alive());
    ASSERT_NE(b->GetControl(), nullptr);
    EXPECT_TRUE(b->GetVisible());
    EXPECT_EQ(GetParent(b->GetControl()->GetHandle()), dock->GetHandle());
    EXPECT_EQ(dock->GetRowCount(), 1);

    // A bar whose stored row lies behind a WholeRow bar's last row gets a
    // new row behind it, not before it.
    b->SetVisible(false);
    TqbBar* menu = AddBar("Menu", 2);
    menu->SetIsMainMenu(true);
    menu->SetDockControl(dock);
    menu->SetVisible(true);
    b->SetRow(1);
    b->SetOneOnRow(false);
    b->SetVisible(true);
    ASSERT_EQ(dock->GetRowCount(), 2);
    EXPECT_EQ(dock->GetRow(0)->GetCol(0)->GetBarControl(), menu->GetControl());
    EXPECT_EQ(dock->GetRow(1)->GetCol(0)->GetBarControl(), b->GetControl());
}

// The manager's sunken border and dock colour reach every dock site.
TEST_F(DockSites, BorderAndColor) {
    TqbBar* bar = AddBar("A", 2);
    bar->SetDockingStyle(dsTop);
    bar->SetVisible(true);
    TqbDockControl* top = manager_->GetBars()->GetDockControl(dsTop);
    const int thickness = bar->GetControl()->GetHeight();
    EXPECT_EQ(top->GetHeight(), thickness);
    manager_->SetSunkenBorder(true);
    EXPECT_EQ(top->GetHeight(), thickness + 2);
    EXPECT_EQ(top->GetClientHeight(), thickness);
    EXPECT_EQ(top->ClientToScreen(TPoint{0, 0}).x - form_->ClientToScreen(TPoint{0, 0}).x, 1);
    // An empty dock has no border to show.
    TqbDockControl* bottom = manager_->GetBars()->GetDockControl(dsBottom);
    EXPECT_EQ(bottom->GetHeight(), 0);
    manager_->SetSunkenBorder(false);
    EXPECT_EQ(top->GetHeight(), thickness);

    manager_->SetDockColor(clRed);
    EXPECT_EQ(top->GetColor(), clRed);
    EXPECT_FALSE(top->GetParentColor());
    manager_->SetAutoDockColor(true);
    EXPECT_TRUE(top->GetParentColor());
}

// A dock that changes its thickness closes the active chain of bar
// windows, whose menus would hang in the air; a layout that keeps it does
// not.
TEST_F(DockSites, ResizeClosesActiveChain) {
    TqbBar* a = AddBar("A", 2);
    a->SetDockingStyle(dsTop);
    a->SetVisible(true);
    TqbBar* b = AddBar("B", 2);
    b->SetDockingStyle(dsTop);
    b->SetRow(1);
    b->SetOneOnRow(true);
    a->GetControl()->BarGetFocus(nullptr);
    ASSERT_EQ(ActiveBarControl(), a->GetControl());
    manager_->GetBars()->GetDockControl(dsTop)->UpdateDock();
    EXPECT_EQ(ActiveBarControl(), a->GetControl());
    b->SetVisible(true);
    EXPECT_EQ(manager_->GetBars()->GetDockControl(dsTop)->GetRowCount(), 2);
    EXPECT_EQ(ActiveBarControl(), nullptr);
}

// While the manager loads the stored rows are kept in their order: a huge
// stored row is clamped to the number of bars, and rows left empty go.
TEST_F(DockSites, RowsWhileLoading) {
    manager_->ComponentState << csLoading;
    TqbBar* a = AddBar("A", 1);
    TqbBar* b = AddBar("B", 1);
    TqbBar* c = AddBar("C", 1);
    a->SetDockingStyle(dsTop);
    b->SetDockingStyle(dsTop);
    c->SetDockingStyle(dsTop);
    a->SetRow(1000000000);
    b->SetRow(1);
    c->SetRow(2);
    for (TqbBar* bar : {a, b, c}) {
        bar->SetOneOnRow(true);
        bar->SetVisible(true);
    }
    EXPECT_EQ(a->GetControl(), nullptr);
    manager_->ComponentState >> csLoading;
    manager_->Loaded();
    TqbDockControl* top = manager_->GetBars()->GetDockControl(dsTop);
    ASSERT_EQ(top->GetRowCount(), 3);
    EXPECT_EQ(top->GetRow(0)->GetCol(0)->GetBarControl(), b->GetControl());
    EXPECT_EQ(top->GetRow(1)->GetCol(0)->GetBarControl(), c->GetControl());
    EXPECT_EQ(top->GetRow(2)->GetCol(0)->GetBarControl(), a->GetControl());
    EXPECT_TRUE(a->GetLoadedFromForm());
    const int h = a->GetControl()->GetHeight();
    EXPECT_EQ(top->GetClientHeight(), 3 * h);
    EXPECT_EQ(a->GetControl()->GetTop(), 2 * h);
}

TEST_F(DockRows, Layout) {
    Build();
    ASSERT_EQ(top_->GetRowCount(), 1);
    ASSERT_EQ(top_->GetRow(0)->GetColCount(), 3);
    int sumMax = 0;
    int sumMin = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(top_->GetRow(0)->GetCol(i)->GetBarControl(), windows_[i]);
        sumMax += windows_[i]->FMaxLength;
        sumMin += windows_[i]->FMinLength;
        ASSERT_LT(windows_[i]->FMinLength, windows_[i]->FMaxLength);
    }

    // Fits: every bar at its maximum, none truncated, in order, one
    // thickness.
    Resize(sumMax + 40);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(windows_[i]->GetWidth(), windows_[i]->FMaxLength);
        EXPECT_FALSE(windows_[i]->GetTruncated());
        EXPECT_EQ(windows_[i]->GetTop(), 0);
        EXPECT_EQ(windows_[i]->GetHeight(), windows_[0]->GetHeight());
        if (i > 0) {
            EXPECT_GE(windows_[i]->GetLeft(), Right(i - 1));
        }
    }
    EXPECT_LE(Right(2), top_->GetClientWidth());

    // Rest space: the middle bar reaches from its neighbour to the next.
    bars_[1]->SetUseRestSpace(true);
    top_->UpdateDock();
    EXPECT_EQ(windows_[1]->GetLeft(), Right(0));
    EXPECT_EQ(Right(1), windows_[2]->GetLeft());
    bars_[1]->SetUseRestSpace(false);

    struct Case {
        const char* name;
        int length;
    };
    const Case cases[] = {
        {"a little short", sumMax - 30},
        {"half way", (sumMax + sumMin) / 2},
        {"at the minima", sumMin},
        {"below the minima", sumMin - 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bars want to stand packed from the left.
        for (int i = 0; i < 3; ++i) {
            top_->GetRow(0)->GetCol(i)->SetPos(TPoint{0, 0});
        }
        Resize(c.length);
        const int length = top_->GetClientWidth();
        ASSERT_LT(length, sumMax);
        EXPECT_EQ(windows_[0]->GetLeft(), 0);
        int lastTruncated = -1;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // No bar below its minimum; a shortened one is truncated.
            EXPECT_GE(windows_[i]->GetWidth(), windows_[i]->FMinLength);
            EXPECT_EQ(windows_[i]->GetWidth() < windows_[i]->FMaxLength,
                      windows_[i]->GetTruncated());
            if (windows_[i]->GetTruncated()) {
                lastTruncated = i;
            }
            if (i > 0) {
                EXPECT_EQ(windows_[i]->GetLeft(), Right(i - 1));
            }
        }
        // Later bars keep their maxima while earlier ones shrink.
        for (int i = 1; i < 3; ++i) {
            if (windows_[i]->GetTruncated()) {
                EXPECT_EQ(windows_[i - 1]->GetWidth(), windows_[i - 1]->FMinLength);
            }
        }
        ASSERT_GE(lastTruncated, 0);
        if (length >= sumMin && lastTruncated == 2) {
            EXPECT_EQ(Right(2), length);
        }
        if (lastTruncated < 2) {
            EXPECT_EQ(windows_[2]->GetWidth(), windows_[2]->FMaxLength);
        }
    }
}

} // namespace
