// The clipboard's dispatchers, the objects attached to cells and the grid
// line colours.

#include "ZuroRovaTestSupport.h"

#include <functional>
#include <stdexcept>

namespace {

using zrtest::FixedGridTest;

class GridEvents : public FixedGridTest {};

// What a handler saw: the sender and a trace of its arguments.
struct Seen {
    int calls = 0;
    TPersistent* sender = nullptr;
    TZuroRovaCell* cell = nullptr;
    int col = -1;
    int row = -1;
};

// The notification dispatchers: each fires its own event only, with the grid
// as the sender, and a failing handler does not reach the caller.
TEST_F(GridEvents, DispatchersNotifyAndSwallowFailures) {
    struct Case {
        const char* name;
        TNotifyEvent TZuroRova::*event;
        void (TZuroRova::*fire)();
    };
    const Case cases[] = {
        {"StartCut", &TZuroRova::OnStartCut, &TZuroRova::StartCut},
        {"EndCut", &TZuroRova::OnEndCut, &TZuroRova::EndCut},
        {"StartCopy", &TZuroRova::OnStartCopy, &TZuroRova::StartCopy},
        {"EndCopy", &TZuroRova::OnEndCopy, &TZuroRova::EndCopy},
        {"StartPaste", &TZuroRova::OnStartPaste, &TZuroRova::StartPaste},
        {"EndPaste", &TZuroRova::OnEndPaste, &TZuroRova::EndPaste},
        {"BeforePaste", &TZuroRova::OnBeforePaste, &TZuroRova::BeforePaste},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unassigned: nothing to call.
        EXPECT_NO_THROW((grid_->*c.fire)());
        Seen seen;
        int others = 0;
        for (const Case& o : cases) {
            grid_->*o.event = [&](TPersistent*) { ++others; };
        }
        grid_->*c.event = [&](TPersistent* sender) {
            ++seen.calls;
            seen.sender = sender;
            throw std::runtime_error("handler failed");
        };
        EXPECT_NO_THROW((grid_->*c.fire)());
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.sender, grid_);
        EXPECT_EQ(others, 0);
        for (const Case& o : cases) {
            grid_->*o.event = nullptr;
        }
    }
}

// The dispatchers with a permission: the caller's preset is the answer
// without a handler and after a failing one; a handler's answer is returned.
TEST_F(GridEvents, PermissionDispatchersKeepTheirPresets) {
    TZuroRovaCell* target = grid_->GetCells(2, 3);
    WideString text(u"5");
    struct Case {
        const char* name;
        // Installs a handler that records, sets the permission to `answer`
        // unless it fails first; none when `install` is false.
        std::function<void(Seen&, bool install, bool fail, bool answer)> handler;
        std::function<bool(bool preset)> fire;
    };
    const Case cases[] = {
        {"CutCell",
         [&](Seen& s, bool install, bool fail, bool answer) {
             grid_->OnCutCell = nullptr;
             if (install) {
                 grid_->OnCutCell = [&s, fail, answer](TPersistent* sender, TZuroRovaCell* cell,
                                                       bool& allow) {
                     ++s.calls;
                     s.sender = sender;
                     s.cell = cell;
                     if (fail) {
                         throw std::runtime_error("no");
                     }
                     allow = answer;
                 };
             }
         },
         [&](bool preset) {
             bool allow = preset;
             grid_->CutCell(target, allow);
             return allow;
         }},
        {"Paste",
         [&](Seen& s, bool install, bool fail, bool answer) {
             grid_->OnPaste = nullptr;
             if (install) {
                 grid_->OnPaste = [&s, fail, answer](TPersistent* sender, int col, int row,
                                                     TZuroRovaClipboardCell*, bool& can) {
                     ++s.calls;
                     s.sender = sender;
                     s.col = col;
                     s.row = row;
                     if (fail) {
                         throw std::runtime_error("no");
                     }
                     can = answer;
                 };
             }
         },
         [&](bool preset) {
             bool can = preset;
             grid_->Paste(2, 3, nullptr, can);
             return can;
         }},
        {"PastePlainText",
         [&](Seen& s, bool install, bool fail, bool answer) {
             grid_->OnPastePlainText = nullptr;
             if (install) {
                 grid_->OnPastePlainText = [&s, fail, answer](TPersistent* sender, int col, int row,
                                                              WideString& t, bool& can) {
                     ++s.calls;
                     s.sender = sender;
                     s.col = col;
                     s.row = row;
                     if (fail) {
                         throw std::runtime_error("no");
                     }
                     t = WideString(u"6");
                     can = answer;
                 };
             }
         },
         [&](bool preset) {
             bool can = preset;
             text = WideString(u"5");
             grid_->PastePlainText(2, 3, text, can);
             return can;
         }},
        {"PasteGraphics",
         [&](Seen& s, bool install, bool fail, bool answer) {
             grid_->OnPasteGraphics = nullptr;
             if (install) {
                 grid_->OnPasteGraphics = [&s, fail, answer](TPersistent* sender, int col, int row,
                                                             TGraphic*, bool& can) {
                     ++s.calls;
                     s.sender = sender;
                     s.col = col;
                     s.row = row;
                     if (fail) {
                         throw std::runtime_error("no");
                     }
                     can = answer;
                 };
             }
         },
         [&](bool preset) {
             bool can = preset;
             grid_->PasteGraphics(2, 3, nullptr, can);
             return can;
         }},
    };
    for (const Case& c : cases) {
        for (bool preset : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << " preset " << preset);
            Seen seen;
            c.handler(seen, false, false, false);
            EXPECT_EQ(c.fire(preset), preset);
            c.handler(seen, true, true, !preset);
            EXPECT_EQ(c.fire(preset), preset);
            EXPECT_EQ(seen.calls, 1);
            EXPECT_EQ(seen.sender, grid_);
            c.handler(seen, true, false, !preset);
            EXPECT_EQ(c.fire(preset), !preset);
            EXPECT_EQ(seen.calls, 2);
            c.handler(seen, false, false, false);
        }
    }
    // What the handlers were given.
    Seen s;
    grid_->OnCutCell = [&](TPersistent*, TZuroRovaCell* cell, bool&) { s.cell = cell; };
    bool allow = true;
    grid_->CutCell(target, allow);
    EXPECT_EQ(s.cell, target);
    grid_->OnPastePlainText = [&](TPersistent*, int col, int row, WideString& t, bool&) {
        s.col = col;
        s.row = row;
        t = WideString(u"changed");
    };
    text = WideString(u"5");
    grid_->PastePlainText(2, 3, text, allow);
    EXPECT_EQ(s.col, 2);
    EXPECT_EQ(s.row, 3);
    EXPECT_EQ(zrtest::Utf8(text), "changed");
    // A failing handler's change before it failed stays: the text is the
    // handler's to change.
    grid_->OnPastePlainText = [&](TPersistent*, int, int, WideString& t, bool&) {
        t = WideString(u"half");
        throw std::runtime_error("no");
    };
    EXPECT_NO_THROW(grid_->PastePlainText(2, 3, text, allow));
    EXPECT_EQ(zrtest::Utf8(text), "half");
}

TEST_F(GridEvents, CellCutSwallowsItsHandlersFailure) {
    TZuroRovaCell* target = grid_->GetCells(2, 3);
    Seen s;
    grid_->OnCellCut = [&](TPersistent* sender, TZuroRovaCell* cell) {
        ++s.calls;
        s.sender = sender;
        s.cell = cell;
        throw 42;
    };
    EXPECT_NO_THROW(grid_->CellCut(target));
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(s.sender, grid_);
    EXPECT_EQ(s.cell, target);
}

// An object that counts its destructions.
class Counted : public TPersistent {
public:
    explicit Counted(int& freed) : freed_(freed) {}
    ~Counted() override { ++freed_; }

private:
    int& freed_;
};

TEST_F(GridEvents, ObjectsAttachedToCells) {
    // None on an empty position creates no cell.
    grid_->SetObjects(2, 3, nullptr);
    EXPECT_EQ(grid_->ReadCell(2, 3), nullptr);
    EXPECT_EQ(grid_->GetObjects(2, 3), nullptr);
    EXPECT_EQ(grid_->UsedCells->Count(), 0);

    int freed = 0;
    Counted a(freed);
    grid_->SetObjects(2, 3, &a);
    ASSERT_NE(grid_->ReadCell(2, 3), nullptr);
    EXPECT_EQ(grid_->GetObjects(2, 3), &a);
    EXPECT_EQ(grid_->ReadCell(2, 3)->GetObject(), &a);
    // A merged cell answers for every position it covers.
    grid_->GetCells(2, 3)->SetAddCols(1);
    EXPECT_EQ(grid_->GetObjects(3, 3), &a);
    // Detached: the cell stays, its record goes with the last setting.
    grid_->SetObjects(3, 3, nullptr);
    EXPECT_EQ(grid_->GetObjects(2, 3), nullptr);
    EXPECT_NE(grid_->ReadCell(2, 3), nullptr);
    EXPECT_EQ(freed, 0);

    // Outside the counts.
    for (auto [col, row] : {std::pair{-1, 0}, {0, -1}, {26, 0}, {0, 100}}) {
        SCOPED_TRACE(testing::Message() << col << "," << row);
        EXPECT_THROW(grid_->GetObjects(col, row), EInvalidGridOperation);
        EXPECT_THROW(grid_->SetObjects(col, row, nullptr), EInvalidGridOperation);
        EXPECT_THROW(grid_->SetObjects(col, row, &a), EInvalidGridOperation);
    }
    EXPECT_EQ(freed, 0);

    // Owned by the grid: a replaced object is freed, and the last one with
    // the cell.
    grid_->Options |= pgoFreeCellObjects;
    grid_->SetObjects(5, 5, new Counted(freed));
    grid_->SetObjects(5, 5, new Counted(freed));
    EXPECT_EQ(freed, 1);
    grid_->SetObjects(5, 5, grid_->GetObjects(5, 5));
    EXPECT_EQ(freed, 1);
    grid_->ResetCells();
    EXPECT_EQ(freed, 2);
    grid_->Options &= ~pgoFreeCellObjects;
}

TEST_F(GridEvents, GridLineColours) {
    TZuroRovaColumn* column = grid_->GetCols(3);
    TZuroRovaRow* row = grid_->GetRows(4);
    column->SetGridLineColor(clRed);
    column->SetFixedRowsGridLineColor(clRed);
    row->SetGridLineColor(clRed);
    row->SetFixedColumnsGridLineColor(clRed);
    ASSERT_EQ(grid_->GridLineColorRight(3, 5), clRed);
    host_->TakeGridRepaintCount();

    grid_->SetGridLineColor(clGreen);
    EXPECT_EQ(grid_->GridLineColor, clGreen);
    // The column's and row's own colours give way; their fixed-band colours
    // stay.
    EXPECT_EQ(column->GetGridLineColor(), clGreen);
    EXPECT_EQ(grid_->GridLineColorRight(3, 5), clGreen);
    EXPECT_EQ(column->GetFixedRowsGridLineColor(), clRed);
    EXPECT_EQ(grid_->GridLineColorRight(3, 0), clRed);
    EXPECT_EQ(row->GetGridLineColor(), clGreen);
    EXPECT_EQ(row->GetFixedColumnsGridLineColor(), clRed);
    EXPECT_GT(host_->TakeGridRepaintCount(), 0);

    // While loading only the colour is stored.
    column->SetGridLineColor(clRed);
    host_->TakeGridRepaintCount();
    grid_->ComponentState << csLoading;
    grid_->SetGridLineColor(clBlue);
    grid_->ComponentState >> csLoading;
    EXPECT_EQ(grid_->GridLineColor, clBlue);
    EXPECT_EQ(column->GetGridLineColor(), clRed);
    EXPECT_EQ(host_->TakeGridRepaintCount(), 0);

    // The fixed line colour: a new value repaints, the same does not, and
    // rows and columns keep their own.
    grid_->SetFixedGridLineColor(clMaroon);
    EXPECT_EQ(grid_->FixedGridLineColor, clMaroon);
    EXPECT_GT(host_->TakeGridRepaintCount(), 0);
    grid_->SetFixedGridLineColor(clMaroon);
    EXPECT_EQ(host_->TakeGridRepaintCount(), 0);
    EXPECT_EQ(column->GetFixedRowsGridLineColor(), clRed);
    EXPECT_EQ(column->GetGridLineColor(), clRed);
    EXPECT_EQ(grid_->GridLineColorRight(1, 0), clMaroon);
}

} // namespace
