#include "ZuroRovaTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using zrtest::GridTest;
using zrtest::Utf8;
using zrtest::W;

class CellTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        grid_->SetFixedRows(1);
        grid_->SetFixedCols(1);
    }
};

TEST_F(CellTest, AttributesFallBackFromCellToColumnToGrid) {
    grid_->Format = u"0.00";
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 5);
    EXPECT_EQ(Utf8(cell->GetFormat()), "0.00");
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(2);
    column->SetFormat(false, u"0.0");
    column->SetFormat(true, u"@");
    EXPECT_EQ(Utf8(cell->GetFormat()), "0.0");
    // A cell in the fixed rows takes the fixed-rows twin.
    EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(2, 0)->GetFormat()), "@");
    cell->SetParentFormat(false);
    column->SetFormat(false, u"#");
    EXPECT_EQ(Utf8(cell->GetFormat()), "0.0");
    cell->SetParentFormat(true);
    EXPECT_EQ(Utf8(cell->GetFormat()), "#");
    EXPECT_EQ(cell->Properties, nullptr);
    // Without a column object, the grid's colours; nothing is created.
    EXPECT_EQ(grid_->CellColor(0, 7), grid_->GetFixedColor());
    EXPECT_EQ(grid_->CellColor(5, 7), grid_->GetColor());
    EXPECT_EQ(grid_->ReadCell(0, 7), nullptr);
    EXPECT_EQ(grid_->ReadColumn(5), nullptr);
}

TEST_F(CellTest, ColourCodesAndRecordRelease) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(3, 3);
    const TColor before = cell->GetColor();
    cell->SetColor(clDefault);
    cell->SetColor(clNone);
    EXPECT_EQ(cell->GetColor(), before);
    EXPECT_TRUE(cell->GetParentColor());
    cell->SetColor(clBlack);
    EXPECT_EQ(cell->GetColor(), clBlack);
    EXPECT_FALSE(cell->GetParentColor());
    // Black is a colour of its own, not "not set": the code keeps them apart.
    cell->SetColor(clWhite);
    cell->SetColor(clBlack);
    EXPECT_EQ(cell->GetColor(), clBlack);
    cell->SetParentColor(true);
    EXPECT_EQ(cell->GetColor(), before);
    EXPECT_EQ(cell->Properties, nullptr);
    cell->WriteFormat(u"x");
    cell->WriteFormat(WideString());
    EXPECT_EQ(cell->Properties, nullptr);
}

// Cells with the same own format and colour share them: a change of one
// cell's pair leaves every other cell's as it was, within a grid and across
// grids, and an own format or colour alone costs a cell no record.
TEST_F(CellTest, OwnFormatsAndColoursStayEachCellsOwn) {
    TZuroRovaCell* a = grid_->GetAbsoluteCells(2, 2);
    TZuroRovaCell* b = grid_->GetAbsoluteCells(3, 2);
    TZuroRovaCell* c = grid_->GetAbsoluteCells(4, 2);
    for (TZuroRovaCell* cell : {a, b, c}) {
        cell->SetFormat(u"0.00");
        cell->SetColor(clRed);
        cell->SetValue(Variant(2.5));
    }
    b->SetColor(clBlue);
    c->SetFormat(u"0.0");
    EXPECT_EQ(a->GetColor(), clRed);
    EXPECT_EQ(Utf8(a->GetFormat()), "0.00");
    EXPECT_EQ(Utf8(a->GetPlainText()), "2.50");
    EXPECT_EQ(b->GetColor(), clBlue);
    EXPECT_EQ(Utf8(b->GetFormat()), "0.00");
    EXPECT_EQ(c->GetColor(), clRed);
    EXPECT_EQ(Utf8(c->GetPlainText()), "2.5");
    for (TZuroRovaCell* cell : {a, b, c}) {
        EXPECT_EQ(cell->Properties, nullptr);
    }

    // Back to a pair another cell has, then each part given back to the
    // column on its own.
    b->SetColor(clRed);
    EXPECT_EQ(b->GetColor(), clRed);
    b->SetParentColor(true);
    EXPECT_EQ(b->GetColor(), grid_->GetColor());
    EXPECT_EQ(Utf8(b->GetFormat()), "0.00");
    b->SetParentFormat(true);
    EXPECT_TRUE(b->GetFormat().IsEmpty());
    EXPECT_EQ(a->GetColor(), clRed);
    EXPECT_EQ(Utf8(a->GetFormat()), "0.00");

    // A copy into another grid's cell carries the pair; the source's change
    // after it does not reach the copy.
    TZuroRova* other = MakeGrid("Grid2", 5, 5);
    TZuroRovaCell* copy = other->GetAbsoluteCells(1, 1);
    copy->Assign(a);
    a->SetColor(clGreen);
    a->SetFormat(u"0.000");
    EXPECT_EQ(copy->GetColor(), clRed);
    EXPECT_EQ(Utf8(copy->GetFormat()), "0.00");
    EXPECT_EQ(Utf8(copy->GetPlainText()), "2.50");

    // A cut empties the pair with the rest.
    c->CleanupOnCut();
    EXPECT_EQ(c->GetColor(), grid_->GetColor());
    EXPECT_TRUE(c->GetFormat().IsEmpty());
}

TEST_F(CellTest, HeadingCellsHaveTheirOwnFallback) {
    grid_->SetSpreadsheetHeaders(true);
    TZuroRovaCell* heading = grid_->GetAbsoluteCells(0, 3);
    EXPECT_EQ(heading->GetHorizontalAlignment(), haCenter);
    EXPECT_EQ(heading->GetColor(), 0xDEEDEF);
    EXPECT_FALSE(heading->GetWordWrap());
    EXPECT_EQ(grid_->CellHorizontalAlignment(3, 0), haCenter);
}

TEST_F(CellTest, TextAlignmentAndMaxLength) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(4, 4);
    cell->SetValue(Variant(WideString(u"text")));
    cell->SetTextAlignment(taLeftJustify);
    EXPECT_TRUE(cell->GetParentHorizontalAlignment());
    cell->SetTextAlignment(taCenter);
    EXPECT_EQ(cell->GetHorizontalAlignment(), haCenter);
    // 65535 is a length of its own, not a wrapped "not set".
    cell->SetMaxLength(65535);
    EXPECT_EQ(cell->GetMaxLength(), 65535);
    grid_->GetAbsoluteCols(4)->SetMaxLength(false, 10);
    EXPECT_EQ(cell->GetMaxLength(), 10);
}

TEST_F(CellTest, GridLineQueriesCreateNoCells) {
    grid_->GetAbsoluteCols(2)->GridLineColor = clRed;
    grid_->GetAbsoluteRows(4)->GridLineColor = clBlue;
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(3, 5);
    const int before = grid_->UsedCells->Count();
    EXPECT_EQ(cell->GridLineColorLeft(), clRed);
    EXPECT_EQ(cell->GridLineColorTop(), clBlue);
    EXPECT_EQ(cell->GridLineColorRight(), grid_->GridLineColor);
    EXPECT_EQ(grid_->UsedCells->Count(), before);
    EXPECT_EQ(grid_->GridLineColorRight(0, 5), grid_->FixedGridLineColor);
    EXPECT_EQ(grid_->ColumnGridLineWidth(3), 1);
}

TEST_F(CellTest, AssignLeavesOutTheObjectWhileCellsOwnTheirObjects) {
    TComponent object(nullptr);
    TZuroRovaCell* source = grid_->GetAbsoluteCells(1, 1);
    source->SetObject(&object);
    source->SetFormat(u"0.0");
    source->SetValue(Variant(3.0));
    TZuroRovaCell* target = grid_->GetAbsoluteCells(2, 2);
    target->Assign(source);
    EXPECT_EQ(target->GetObject(), &object);
    EXPECT_EQ(Utf8(target->GetPlainText()), "3.0");
    grid_->Options |= pgoFreeCellObjects;
    TZuroRovaCell* other = grid_->GetAbsoluteCells(3, 3);
    other->Assign(source);
    EXPECT_EQ(other->GetObject(), nullptr);
    source->SetObject(nullptr);
    target->SetObject(nullptr);
}

TEST_F(CellTest, ACellFreesItsObjectOnlyWhenTheGridSaysSo) {
    struct Counted : TPersistent {
        explicit Counted(int& alive) : alive_(alive) { ++alive_; }
        ~Counted() override { --alive_; }
        int& alive_;
    };
    int alive = 0;
    Counted kept(alive);
    grid_->GetAbsoluteCells(2, 2)->SetObject(&kept);
    grid_->ResetCells();
    EXPECT_EQ(alive, 1);
    grid_->Options |= pgoFreeCellObjects;
    grid_->GetAbsoluteCells(2, 2)->SetObject(new Counted(alive));
    EXPECT_EQ(alive, 2);
    grid_->ResetCells();
    EXPECT_EQ(alive, 1);
}

TEST_F(CellTest, MeasuredHeightOnTheHeadlessHost) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    EXPECT_EQ(cell->CalcHeight(), 0);
    cell->SetValue(Variant(WideString(u"one")));
    const int oneLine = cell->CalcHeight();
    EXPECT_GT(oneLine, 0);
    cell->SetValue(Variant(WideString(u"one\n")));
    EXPECT_GT(cell->CalcHeight(), oneLine);
    cell->SetValue(Variant(WideString(u"one")));
    cell->SetButton(true);
    EXPECT_EQ(cell->CalcHeight(), oneLine + 6);
}

TEST_F(CellTest, ConstantsAndDefaults) {
    EXPECT_EQ(std::string(TZuroRova::GetAbout().c_str()), "v3.4.4.9 GCC Linux");
    EXPECT_EQ(CheckBoxGlyphWidth, 13);
    EXPECT_EQ(CheckBoxGlyphHeight, 13);
    TZuroRova fresh(nullptr);
    EXPECT_EQ(fresh.Options, 0x0E8F8CDFu);
    EXPECT_EQ(fresh.GridLineColor, 0xC0C0C0);
    EXPECT_EQ(fresh.GetColCount(), 5);
    EXPECT_FALSE(fresh.IsExportTagStored());
    EXPECT_FALSE(fresh.GetSpreadsheetEnabled());
}

TEST_F(CellTest, RepaintRequestsFollowTheUpdateLock) {
    TZuroRovaHeadlessHost* host = grid_->HeadlessHost();
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(3, 3);
    cell->SetAddCols(1);
    host->TakeRepaintCount();
    cell->InvalidateAround();
    // A 2 x 1 cell has a ring of 10 neighbours.
    EXPECT_EQ(host->TakeRepaintCount(), 10);
    grid_->DisableControls();
    cell->InvalidateAround();
    cell->Invalidate();
    cell->SetColor(clRed);
    EXPECT_EQ(host->TakeRepaintCount(), 0);
    grid_->EnableControls();
    EXPECT_EQ(host->TakeRepaintCount(), 1);
    // The last column repaints the whole grid.
    TZuroRovaCell* edge = grid_->GetAbsoluteCells(25, 3);
    edge->InvalidateAround();
    EXPECT_EQ(host->TakeRepaintCount(), 1);
}

TEST_F(CellTest, ColumnValuesReachTheirCells) {
    std::vector<std::tuple<int, bool, int>> reports;
    grid_->OnCheckBoxChanged = [&](TComponent*, int col, int row, bool checked) {
        reports.emplace_back(col, checked, row);
    };
    TZuroRovaColumn* column = grid_->GetAbsoluteCols(2);
    TZuroRovaCell* own = grid_->GetAbsoluteCells(2, 3);
    TZuroRovaCell* plain = grid_->GetAbsoluteCells(2, 4);
    own->SetCheckBoxChecked(true);
    reports.clear();
    column->SetCheckBox(false, true);
    column->SetCheckBoxChecked(false, true);
    // Only the cell whose shown state changed is reported.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_tuple(2, true, 4));
    EXPECT_TRUE(own->GetCheckBoxChecked());
    EXPECT_TRUE(plain->GetCheckBox());
    column->SetButton(false, true);
    EXPECT_FALSE(plain->GetCheckBox());
    EXPECT_TRUE(plain->GetButton());
    column->SetTextLayout(false, tlBottom);
    EXPECT_EQ(plain->GetTextLayout(), tlBottom);
    column->SetEnabled(false, false);
    EXPECT_FALSE(plain->GetEnabled());
    column->SetMaxWidth(40);
    EXPECT_EQ(column->GetWidth(), 40);
    column->SetMinWidth(50);
    EXPECT_EQ(column->MinWidth, 0);
}

TEST_F(CellTest, ChangingTheReturnedFontMakesItOwn) {
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    EXPECT_EQ(std::string(cell->CalcFont().GetName().c_str()), "Arial");
    TFont* font = cell->GetFont();
    EXPECT_TRUE(cell->GetParentFont());
    grid_->GetFont()->SetSize(14);
    // Still inherited: reading refills it from the grid.
    EXPECT_EQ(cell->GetFont()->GetSize(), 14);
    font->SetSize(20);
    EXPECT_FALSE(cell->GetParentFont());
    EXPECT_EQ(grid_->CellFont(2, 2).GetSize(), 20);
    grid_->GetFont()->SetSize(9);
    EXPECT_EQ(cell->GetFont()->GetSize(), 20);
    cell->SetParentFont(true);
    EXPECT_EQ(cell->CalcFont().GetSize(), 9);
    EXPECT_EQ(cell->Properties, nullptr);
}

TEST_F(CellTest, AHintRepaintsOnlyWhenItsCommentMarkChanges) {
    TZuroRovaHeadlessHost* host = grid_->HeadlessHost();
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 2);
    host->TakeRepaintCount();
    cell->SetHint("first");
    EXPECT_EQ(host->TakeRepaintCount(), 1);
    cell->SetHint("second");
    EXPECT_EQ(host->TakeRepaintCount(), 0);
    cell->SetHint(AnsiString());
    EXPECT_EQ(host->TakeRepaintCount(), 1);
    EXPECT_EQ(cell->Properties, nullptr);
    grid_->SpreadsheetOptions &= static_cast<uint8_t>(~0x10);
    cell->SetHint("third");
    EXPECT_EQ(host->TakeRepaintCount(), 0);
}

TEST_F(CellTest, CheckBoxChangesAreReported) {
    std::vector<std::tuple<int, bool, int>> reports;
    grid_->OnCheckBoxChanged = [&](TComponent*, int col, int row, bool checked) {
        reports.emplace_back(col, checked, row);
    };
    TZuroRovaCell* cell = grid_->GetAbsoluteCells(2, 3);
    cell->SetCheckBox(true);
    cell->SetCheckBoxChecked(true);
    cell->SetCheckBoxChecked(true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_tuple(2, true, 3));
}

// A look given at once (colour, alignment, format) leaves a cell as the three
// setters one after the other do: what it owns, what it still takes from its
// column or the grid, and the text it shows. Each row sets up two grids alike
// and gives one cell the look at once and its twin the setters.
TEST_F(CellTest, ALookGivenAtOnceEndsAsTheThreeSettersLeaveIt) {
    const TColor gridColor = grid_->GetColor();
    struct Case {
        const char* name;
        int col;
        int row;
        bool headings;   // spreadsheet headers on
        bool columnLook; // the column has colour, alignment and format
        bool ownBefore;  // the cell has its own look already
        TColor color;
        std::optional<TZuroRovaHorizontalAlignment> alignment;
        const char16_t* format; // null: none given
    };
    const Case cases[] = {
        {"new cell, all differ", 3, 4, false, false, false, clRed, haRight, u"0.000"},
        {"values the grid gives already", 3, 4, false, false, false, gridColor, haGeneral, u""},
        {"values the column gives already", 3, 4, false, true, false, clBlue, haCenter, u"0.0"},
        {"column's look differs", 3, 4, false, true, false, clRed, haRight, u"0.000"},
        {"own look, the same again", 3, 4, false, false, true, clGreen, haLeft, u"0.00"},
        {"own look, another", 3, 4, false, true, true, clRed, haRight, u"0.000"},
        {"own look, the column's values", 3, 4, false, true, true, clBlue, haCenter, u"0.0"},
        {"colour none, format only", 3, 4, false, false, false, clNone, std::nullopt, u"0.000"},
        {"colour default over an own one", 3, 4, false, false, true, clDefault, haRight, nullptr},
        {"colour alone keeps an own format", 3, 4, false, true, true, clRed, std::nullopt, nullptr},
        {"black, the code of not set", 3, 4, false, false, false, clBlack, haRight, u"0"},
        {"fixed row under a column look", 3, 1, false, true, false, clRed, haRight, u"0.000"},
        {"fixed row, the fixed twin's values", 3, 1, false, true, false, clYellow, haLeft, u"@"},
        {"spreadsheet heading", 0, 4, true, false, false, 0xDEEDEF, haCenter, u""},
        {"spreadsheet heading, other look", 0, 4, true, true, false, clRed, haRight, u"0.0"},
    };
    int grids = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZuroRovaCell* cells[2] = {};
        for (int i = 0; i < 2; ++i) {
            const std::string name = "LookGrid" + std::to_string(++grids);
            TZuroRova* grid = MakeGrid(name.c_str(), 10, 10);
            grid->SetFixedRows(2);
            grid->SetSpreadsheetHeaders(c.headings);
            if (c.columnLook) {
                TZuroRovaColumn* column = grid->GetAbsoluteCols(c.col);
                column->SetColor(false, clBlue);
                column->SetHorizontalAlignment(false, haCenter);
                column->SetFormat(false, u"0.0");
                column->SetColor(true, clYellow);
                column->SetHorizontalAlignment(true, haLeft);
                column->SetFormat(true, u"@");
            }
            TZuroRovaCell* cell = grid->GetAbsoluteCells(c.col, c.row);
            cell->SetValue(Variant(-39.9625));
            if (c.ownBefore) {
                cell->SetColor(clGreen);
                cell->SetHorizontalAlignment(haLeft);
                cell->SetFormat(u"0.00");
            }
            cells[i] = cell;
        }
        const WideString format = c.format ? WideString(c.format) : WideString();
        cells[0]->SetLook(c.color, c.alignment ? &*c.alignment : nullptr,
                          c.format ? &format : nullptr);
        cells[1]->SetColor(c.color);
        if (c.alignment) {
            cells[1]->SetHorizontalAlignment(*c.alignment);
        }
        if (c.format) {
            cells[1]->SetFormat(format);
        }
        const TZuroRovaCell& once = *cells[0];
        const TZuroRovaCell& setters = *cells[1];
        EXPECT_EQ(once.GetColor(), setters.GetColor());
        EXPECT_EQ(once.GetParentColor(), setters.GetParentColor());
        EXPECT_EQ(once.GetHorizontalAlignment(), setters.GetHorizontalAlignment());
        EXPECT_EQ(once.GetParentHorizontalAlignment(), setters.GetParentHorizontalAlignment());
        EXPECT_EQ(Utf8(once.GetFormat()), Utf8(setters.GetFormat()));
        EXPECT_EQ(once.GetParentFormat(), setters.GetParentFormat());
        EXPECT_EQ(Utf8(once.GetPlainText()), Utf8(setters.GetPlainText()));
        // The look is the cell's own where it differs from what it took.
        if (c.color == clRed) {
            EXPECT_EQ(once.GetColor(), clRed);
        }
    }
}

// A grid keeps each pair of format and colour once and answers the pairs
// asked for last before it looks in the whole table. Cells given more pairs
// than that short list holds, in turns that push each pair out of it and
// bring it back, each keep the pair they were given.
TEST_F(CellTest, CellsGivenManyPairsInTurnKeepTheirOwn) {
    const char16_t* formats[] = {u"0", u"0.0", u"0.00", u"0.000", u"0.0000", u"#"};
    const TColor colors[] = {clRed, clBlue};
    struct Pair {
        WideString format;
        TColor color;
    };
    std::vector<Pair> pairs;
    for (const char16_t* f : formats) {
        for (const TColor color : colors) {
            pairs.push_back({WideString(f), color});
        }
    }
    // Forward, backward, then a stride that reaches pairs in a new order.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        order.push_back(i);
    }
    for (std::size_t i = pairs.size(); i-- > 0;) {
        order.push_back(i);
    }
    for (std::size_t i = 0; i < 3 * pairs.size(); ++i) {
        order.push_back((i * 5) % pairs.size());
    }
    std::vector<std::pair<TZuroRovaCell*, std::size_t>> given;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Pair& pair = pairs[order[k]];
        TZuroRovaCell* cell =
            grid_->GetAbsoluteCells(2 + static_cast<int>(k % 20), 2 + static_cast<int>(k / 20));
        // One by one, so that the colour alone first asks for a pair of its own.
        cell->SetColor(pair.color);
        cell->SetFormat(pair.format);
        given.emplace_back(cell, order[k]);
    }
    for (const auto& [cell, index] : given) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Utf8(cell->GetFormat()), Utf8(pairs[index].format));
        EXPECT_EQ(cell->GetColor(), pairs[index].color);
    }
}

} // namespace
