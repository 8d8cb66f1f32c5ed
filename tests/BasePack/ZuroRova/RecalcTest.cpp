#include "ZuroRovaTestSupport.h"

#include "BasePack/ZuroRova/ZuroRovaExpression.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using zrtest::GridTest;
using zrtest::Utf8;
using zrtest::W;

// A host that records every call that a window would serve (repaints,
// re-fits, the editor, the selection, measuring, visibility, the search
// roots), and none of the base grid's counts, sizes and current cell, which
// are the control's own data.
class WindowCallRecorder : public TZuroRovaHeadlessHost {
public:
    using TZuroRovaHeadlessHost::TZuroRovaHeadlessHost;
    void Invalidate() override { calls.push_back("Invalidate"); }
    void InvalidateCell(int, int) override { calls.push_back("InvalidateCell"); }
    void InvalidateGridCell(int, int) override { calls.push_back("InvalidateGridCell"); }
    void InvalidateGridRect(const TRect&) override { calls.push_back("InvalidateGridRect"); }
    bool CheckedResizeRow(int) override {
        calls.push_back("CheckedResizeRow");
        return false;
    }
    bool EditorMode() const override {
        calls.push_back("EditorMode");
        return false;
    }
    void SetEditorMode(bool) override { calls.push_back("SetEditorMode"); }
    bool CloseEditor() override {
        calls.push_back("CloseEditor");
        return true;
    }
    void CheckAlwaysShowEditor() override { calls.push_back("CheckAlwaysShowEditor"); }
    WideString GetEditorText() const override {
        calls.push_back("GetEditorText");
        return WideString();
    }
    void SetEditorText(const WideString&) override { calls.push_back("SetEditorText"); }
    AnsiString GetEditorRTF() const override {
        calls.push_back("GetEditorRTF");
        return AnsiString();
    }
    void SetEditorRTF(const AnsiString&) override { calls.push_back("SetEditorRTF"); }
    bool HasEditControl() const override {
        calls.push_back("HasEditControl");
        return false;
    }
    WideString GetEditControlText() const override {
        calls.push_back("GetEditControlText");
        return WideString();
    }
    void SetEditControlText(const WideString&) override { calls.push_back("SetEditControlText"); }
    void CheckSelection() override { calls.push_back("CheckSelection"); }
    void SelectionAddCoord(int, int, int, int) override { calls.push_back("SelectionAddCoord"); }
    bool SelectionContains(int, int) const override {
        calls.push_back("SelectionContains");
        return false;
    }
    bool IsVisible() const override {
        calls.push_back("IsVisible");
        return visible;
    }
    int MeasureTextHeight(const WideString&, const TFont&, int, bool) override {
        calls.push_back("MeasureTextHeight");
        return 14;
    }
    int PlainLineHeight(const TFont&, std::u16string_view, int, int, bool) override {
        calls.push_back("PlainLineHeight");
        return -1;
    }
    int CalcRTFHeight(const AnsiString&, const TFont&, int) override {
        calls.push_back("CalcRTFHeight");
        return 14;
    }
    int TextHeight(const TFont&, const WideString&) override {
        calls.push_back("TextHeight");
        return 14;
    }
    std::vector<TComponent*> SearchRoots() const override {
        calls.push_back("SearchRoots");
        return TZuroRovaHeadlessHost::SearchRoots();
    }

    bool visible = false;
    mutable std::vector<std::string> calls;
};

class RecalcTest : public GridTest {
protected:
    // Counts evaluations and changed cells by A1 name.
    void Watch(TZuroRova* grid) {
        grid->OnRecalculateCell = [this](TComponent*, TZuroRovaCell* cell, bool&, Variant&) {
            ++evaluations_[cell->GetA1Name().c_str()];
            ++totalEvaluations_;
        };
        grid->OnCellRecalculated = [this](TComponent* sender, TZuroRovaCell* cell) {
            changed_.push_back(std::string(sender->GetName().c_str()) + "!" +
                               cell->GetA1Name().c_str());
        };
        grid->OnRecalculated = [this](TComponent* sender) {
            recalculated_.push_back(sender->GetName().c_str());
        };
    }
    void Reset() {
        evaluations_.clear();
        totalEvaluations_ = 0;
        changed_.clear();
        recalculated_.clear();
    }
    std::map<std::string, int> evaluations_;
    long totalEvaluations_ = 0;
    std::vector<std::string> changed_;
    std::vector<std::string> recalculated_;
};

TEST_F(RecalcTest, AValueChangeRecalculatesItsReferrersOnce) {
    Set("B1", Variant(5.0));
    SetF("A1", "B1+1");
    SetF("C1", "A1+B1");
    Watch(grid_);
    Reset();
    Set("B1", Variant(6.0));
    EXPECT_EQ(Get("A1").AsDouble(), 7);
    EXPECT_EQ(Get("C1").AsDouble(), 13);
    // C1 reads both B1 and A1 and is still evaluated once, after A1.
    EXPECT_EQ(evaluations_["A1"], 1);
    EXPECT_EQ(evaluations_["C1"], 1);
    EXPECT_EQ(changed_, (std::vector<std::string>{"Grid1!A1", "Grid1!C1"}));
    EXPECT_TRUE(recalculated_.empty());
}

// A grid whose dispatchers, overridden, let exceptions out.
class ThrowingGrid : public TZuroRova {
public:
    using TZuroRova::TZuroRova;
    void RecalculateCell(TZuroRovaCell* cell, bool& doCalculate, Variant& value) override {
        if (cell->GetA1Name() == throwIn) {
            throw Exception("evaluation failed");
        }
        TZuroRova::RecalculateCell(cell, doCalculate, value);
    }
    void CellRecalculated(TZuroRovaCell* cell) override {
        if (cell->GetA1Name() == throwAfter) {
            throw std::runtime_error("report failed");
        }
        TZuroRova::CellRecalculated(cell);
    }
    AnsiString throwIn;
    AnsiString throwAfter;
};

TEST_F(RecalcTest, AnExceptionOutOfOneEvaluationGivesSyntaxAndThePassGoesOn) {
    auto* grid = new ThrowingGrid(form_.get());
    grid->SetName("Throwing");
    grid->SetColCount(5);
    grid->SetRowCount(5);
    grid->SetSpreadsheetEnabled(true);
    Set("A1", Variant(1.0), grid);
    SetF("B1", "A1+1", grid);
    SetF("C1", "B1+1", grid);
    SetF("D1", "A1*2", grid);
    SetF("E1", "A1*3", grid);
    grid->throwIn = "B1";
    grid->throwAfter = "D1";
    Set("A1", Variant(5.0), grid);
    EXPECT_EQ(Text("B1", grid), "#Syntax!");
    // The error reaches the cells that read it; the rest is calculated.
    EXPECT_EQ(Text("C1", grid), "#Syntax!");
    EXPECT_EQ(Get("D1", grid).AsDouble(), 10);
    EXPECT_EQ(Get("E1", grid).AsDouble(), 15);
    // A full recalculation goes the same way.
    grid->throwIn = "E1";
    grid->throwAfter = AnsiString();
    RecalculateFormulas(nullptr);
    EXPECT_EQ(Text("E1", grid), "#Syntax!");
    EXPECT_EQ(Get("D1", grid).AsDouble(), 10);
    grid->throwIn = AnsiString();
    EXPECT_TRUE(Cell("E1", grid)->Recalculate());
    EXPECT_EQ(Get("E1", grid).AsDouble(), 15);
}

TEST_F(RecalcTest, OnlyCellsWhoseInputsChangedAreEvaluated) {
    Set("A1", Variant(1.0));
    SetF("B1", "IF(A1>0,1,0)");
    SetF("C1", "B1*10");
    Watch(grid_);
    Reset();
    Set("A1", Variant(2.0));
    EXPECT_EQ(evaluations_["B1"], 1);
    // B1 kept its value, so C1 had nothing to do.
    EXPECT_EQ(evaluations_["C1"], 0);
    EXPECT_EQ(Get("C1").AsDouble(), 10);
}

TEST_F(RecalcTest, FullRecalculationOverTwoGridsFiresRecalculatedPerChangedGrid) {
    TZuroRova* second = MakeGrid("Grid2", 5, 5);
    Set("A1", Variant(1.0), second);
    SetF("B1", "Grid2!A1*2");
    SetF("B2", "7", second);
    SetF("C1", "3");
    Watch(grid_);
    Watch(second);
    Reset();
    // Values changed behind the formulas' back: only a full pass sees it.
    Cell("A1", second)->Value = Variant(5.0);
    RecalculateFormulas(nullptr);
    EXPECT_EQ(Get("B1").AsDouble(), 10);
    EXPECT_EQ(recalculated_, std::vector<std::string>{"Grid1"});
    Reset();
    RecalculateFormulas(nullptr);
    EXPECT_TRUE(recalculated_.empty());
}

TEST_F(RecalcTest, TwoGridsOfOneNameDoNotMix) {
    TComponent otherForm(nullptr);
    auto* twin = new TZuroRova(&otherForm);
    twin->SetName("Grid1");
    twin->SetSpreadsheetEnabled(true);
    twin->CellByName("A1")->SetFormula(u"B1*2");
    SetF("C1", "B1+1");
    Set("B1", Variant(4.0));
    EXPECT_EQ(Get("C1").AsDouble(), 5);
    // The twin's formula reads its own B1, untouched by the change here.
    EXPECT_EQ(twin->CellByName("A1")->Value.AsDouble(), 0);
}

TEST_F(RecalcTest, EveryCellOnACycleGetsCircRef) {
    SetF("A1", "A1+1");
    EXPECT_EQ(Text("A1"), "#CircRef!");
    SetF("B1", "C1+1");
    SetF("C1", "D1+1");
    SetF("D1", "B1+1");
    EXPECT_EQ(Text("B1"), "#CircRef!");
    EXPECT_EQ(Text("C1"), "#CircRef!");
    EXPECT_EQ(Text("D1"), "#CircRef!");
    // A cell reading the cycle passes its error on.
    SetF("E1", "B1*2");
    EXPECT_EQ(Text("E1"), "#CircRef!");
    // Breaking the cycle brings the values back.
    SetF("D1", "5");
    EXPECT_EQ(Get("B1").AsDouble(), 7);
    EXPECT_EQ(Get("E1").AsDouble(), 14);
    // A cycle through a second path is found as well.
    SetF("F1", "G1+H1");
    SetF("G1", "H1");
    SetF("H1", "F1");
    EXPECT_EQ(Text("F1"), "#CircRef!");
    EXPECT_EQ(Text("G1"), "#CircRef!");
    EXPECT_EQ(Text("H1"), "#CircRef!");
}

// A range larger than a formula may name gives "#NUM!" without reading a
// cell, so it closes no cycle, even around its own formula: not when the
// formula is set, not when formulas are switched on for a stored text (the
// order of that first calculation comes from the ranges the text names), and
// not in a later full recalculation.
TEST_F(RecalcTest, ARangeOverTheSizeLimitClosesNoCycle) {
    struct LimitGuard {
        std::size_t kept = MaxRangeCells;
        ~LimitGuard() { MaxRangeCells = kept; }
    } guard;
    MaxRangeCells = 4;
    const struct {
        const char* name;
        bool switchedOn;
    } cases[] = {{"set with formulas on", false}, {"stored, then formulas switched on", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid_->SetSpreadsheetEnabled(!c.switchedOn);
        // A1's range holds A1 itself; B1 reads C1, whose range holds B1.
        SetF("A1", "SUM(A1:B3)");
        SetF("B1", "C1+1");
        SetF("C1", "SUM(A1:C2)");
        SetF("D1", "SUM(D2:D3)+1");
        grid_->SetSpreadsheetEnabled(true);
        for (const char* pass : {"first", "recalculated"}) {
            SCOPED_TRACE(pass);
            EXPECT_EQ(Text("A1"), "#NUM!");
            EXPECT_EQ(Text("B1"), "#NUM!");
            EXPECT_EQ(Text("C1"), "#NUM!");
            EXPECT_EQ(Get("D1").AsDouble(), 1);
            RecalculateFormulas(nullptr);
        }
        for (const char* name : {"A1", "B1", "C1", "D1"}) {
            SetF(name, "");
        }
    }
}

TEST_F(RecalcTest, HandlerMayVetoAndSupplyTheValue) {
    SetF("A1", "1+1");
    grid_->OnRecalculateCell = [](TComponent*, TZuroRovaCell*, bool& doCalculate, Variant& value) {
        doCalculate = false;
        value = Variant(42);
    };
    Cell("A1")->Recalculate();
    EXPECT_EQ(Get("A1").AsInt(), 42);
    EXPECT_EQ(Utf8(Cell("A1")->GetFormula()), "1+1");
    // A throwing handler is swallowed and the formula evaluated.
    grid_->OnRecalculateCell = [](TComponent*, TZuroRovaCell*, bool&, Variant&) {
        throw Exception("boom");
    };
    Cell("A1")->Recalculate();
    EXPECT_EQ(Get("A1").AsDouble(), 2);
}

TEST_F(RecalcTest, SwitchingFormulasOnCalculatesWhatWasStored) {
    grid_->SetSpreadsheetEnabled(false);
    SetF("A2", "A1*3");
    Set("A1", Variant(2.0));
    EXPECT_TRUE(Get("A2").IsEmpty());
    grid_->SetSpreadsheetEnabled(true);
    EXPECT_EQ(Get("A2").AsDouble(), 6);
}

TEST_F(RecalcTest, DeletedReferenceBecomesRefError) {
    Set("A5", Variant(5.0));
    Set("A6", Variant(6.0));
    SetF("B1", "A5+1");
    SetF("B2", "$A$6*2");
    SetF("B3", "SUM(A5:A6)");
    SetF("B4", "IV1+1");
    SetF("C1", "sum(1)) + A6");
    TZuroRova* second = MakeGrid("Grid2", 5, 5);
    SetF("A1", "Grid1!A6+Grid1!A5", second);

    // Delete row 5 (absolute row 4) on the collections, as the grid core does.
    FormulasToCellIDs();
    grid_->UsedCells->DeleteID2(4);
    grid_->UsedRows->DeleteID(4);
    grid_->SetRowCount(grid_->GetRowCount() - 1);
    FormulasFromCellIDs();
    RecalculateFormulas(nullptr);

    EXPECT_EQ(Utf8(Cell("B1")->GetFormula()), "#REF!+1");
    EXPECT_EQ(Text("B1"), "#REF!");
    EXPECT_EQ(Utf8(Cell("B2")->GetFormula()), "$A$5*2");
    EXPECT_EQ(Get("B2").AsDouble(), 12);
    EXPECT_EQ(Utf8(Cell("B3")->GetFormula()), "SUM(#REF!:A5)");
    EXPECT_EQ(Text("B3"), "#REF!");
    // Outside the grid: back as written; a formula read only in part: unchanged.
    EXPECT_EQ(Utf8(Cell("B4")->GetFormula()), "IV1+1");
    EXPECT_EQ(Utf8(Cell("C1")->GetFormula()), "sum(1)) + A6");
    // References are written in capitals, grid part included.
    EXPECT_EQ(Utf8(Cell("A1", second)->GetFormula()), "GRID1!A5+#REF!");
}

TEST_F(RecalcTest, InsertedRowKeepsReferencesOnTheirCells) {
    Set("A5", Variant(5.0));
    SetF("B1", "A5+$A$5");
    FormulasToCellIDs();
    grid_->SetRowCount(grid_->GetRowCount() + 1);
    grid_->UsedRows->InsertID(2);
    grid_->UsedCells->InsertID2(2);
    FormulasFromCellIDs();
    RecalculateFormulas(nullptr);
    EXPECT_EQ(Utf8(Cell("B1")->GetFormula()), "A6+$A$6");
    EXPECT_EQ(Get("B1").AsDouble(), 10);
}

TEST_F(RecalcTest, ClearingAFormulaDropsItsReferences) {
    Set("B1", Variant(1.0));
    SetF("A1", "B1");
    EXPECT_TRUE(FindCellReferrers(Cell("B1")));
    EXPECT_TRUE(CellRefersTo(Cell("A1"), Cell("B1")));
    SetF("A1", "");
    EXPECT_FALSE(FindCellReferrers(Cell("B1")));
    EXPECT_EQ(FormulaCellCount(), 0);
}

TEST_F(RecalcTest, LongChainIsEvaluatedOncePerCellWithoutRecursion) {
    constexpr int kRows = 100000;
    TZuroRova* big = MakeGrid("Chain", 1, kRows + 1);
    big->SetSpreadsheetEnabled(false);
    for (int r = kRows; r >= 1; --r) {
        big->GetAbsoluteCells(0, r)->SetFormula(WideString(u"A") + AnsiToWide(IntToStr(r)) + u"+1");
    }
    big->GetAbsoluteCells(0, 0)->SetValue(Variant(1.0));
    Watch(big);
    Reset();
    big->SetSpreadsheetEnabled(true);
    EXPECT_EQ(big->GetAbsoluteCells(0, kRows)->Value.AsDouble(), kRows + 1);
    EXPECT_EQ(totalEvaluations_, kRows);
    Reset();
    big->GetAbsoluteCells(0, 0)->SetValue(Variant(2.0));
    EXPECT_EQ(big->GetAbsoluteCells(0, kRows)->Value.AsDouble(), kRows + 2);
    EXPECT_EQ(totalEvaluations_, kRows);
    EXPECT_EQ(static_cast<long>(changed_.size()), kRows);
}

TEST_F(RecalcTest, LatticeOfLeftPlusUpIsEvaluatedOncePerCell) {
    constexpr int kSize = 300;
    TZuroRova* lattice = MakeGrid("Lattice", kSize, kSize);
    lattice->GetAbsoluteCells(0, 0)->SetValue(Variant(1.0));
    lattice->SetSpreadsheetEnabled(false);
    for (int r = 0; r < kSize; ++r) {
        for (int c = 0; c < kSize; ++c) {
            if (r == 0 && c == 0) {
                continue;
            }
            std::string f;
            if (c > 0) {
                f = std::string(IntegerToAlpha(c).c_str()) + std::to_string(r + 1);
            }
            if (r > 0) {
                f += (f.empty() ? "" : "+") + std::string(IntegerToAlpha(c + 1).c_str()) +
                     std::to_string(r);
            }
            lattice->GetAbsoluteCells(c, r)->SetFormula(W(f.c_str()));
        }
    }
    lattice->SetSpreadsheetEnabled(true);
    Watch(lattice);
    Reset();
    lattice->GetAbsoluteCells(0, 0)->SetValue(Variant(2.0));
    EXPECT_EQ(totalEvaluations_, kSize * kSize - 1);
    // Each value doubles with the corner (binomial counts of paths).
    EXPECT_EQ(lattice->GetAbsoluteCells(2, 2)->Value.AsDouble(), 12);
    EXPECT_EQ(lattice->GetAbsoluteCells(5, 0)->Value.AsDouble(), 2);
}

TEST_F(RecalcTest, WorkerFillsALockedGridWithoutRepaintRequests) {
    TZuroRova* table = MakeGrid("Table", 10, 10001);
    table->SetSpreadsheetEnabled(false);
    table->HeadlessHost()->TakeRepaintCount();
    table->HeadlessHost()->SetRecordResizedRows(true);
    table->DisableControls();
    std::thread worker([table] {
        for (int r = 0; r < 10000; ++r) {
            for (int c = 0; c < 10; ++c) {
                TZuroRovaCell* cell = table->GetCells(c, r + 1);
                cell->SetValue(Variant(r * 10.0 + c));
                cell->SetFormat(u"0.000");
                if (c == 0) {
                    // The fill writes fonts as it writes values.
                    cell->GetFont()->SetColor(clRed);
                }
                if (r == 4999 && c == 2) {
                    cell->SetValue(Variant(WideString(u"three\r\nline\r\ntext")));
                }
            }
        }
    });
    worker.join();
    EXPECT_EQ(table->HeadlessHost()->TakeRepaintCount(), 0);
    EXPECT_TRUE(table->HeadlessHost()->TakeResizedRows().empty());
    EXPECT_FALSE(table->GetCells(0, 50)->GetParentFont());
    EXPECT_EQ(table->CellFont(0, 50).GetColor(), clRed);
    table->EnableControls();
    EXPECT_EQ(Utf8(table->GetCells(3, 101)->GetPlainText()), "1003.000");
    EXPECT_GE(table->HeadlessHost()->TakeRepaintCount(), 1);
    // Released, the grid re-fits its rows itself: the row whose text grew
    // under the lock is high enough for three lines, another as high as its one
    // line needs, and the host was never asked row by row.
    EXPECT_GT(table->GetRowHeights(5000), 2 * table->GetDefaultRowHeight());
    EXPECT_EQ(table->GetRowHeights(3), table->GetCells(0, 3)->CalcHeight());
    EXPECT_TRUE(table->HeadlessHost()->TakeResizedRows().empty());
}

// What the table fill does on its worker (counts, fixed counts, column and
// cell attributes, values, fonts) reaches the host of a hidden grid under its
// update lock only for the base grid's own data: no repaint, re-fit, editor,
// selection, measuring or visibility call, so no window is touched from the
// worker. The same fill on a shown, unlocked grid does ask the window, which
// shows that the recorder sees such calls.
TEST_F(RecalcTest, AFillOfAHiddenLockedGridMakesNoWindowCall) {
    auto fill = [](TZuroRova* table) {
        table->SetColCount(1);
        table->SetRowCount(1);
        table->SetFixedRows(0);
        table->SetFixedCols(0);
        table->SetColCount(4);
        table->SetRowCount(41);
        table->SetFixedRows(1);
        table->SetFixedCols(1);
        for (int c = 0; c < 4; ++c) {
            TZuroRovaColumn* column = table->GetCols(c);
            column->SetFormat(false, u"0.00");
            column->SetHorizontalAlignment(true, haCenter);
            column->SetColor(false, clInfoBk);
            column->GetFont(false)->SetColor(clMaroon);
            TZuroRovaCell* header = table->GetCells(c, 0);
            header->SetValue(Variant(WideString(u"Y axis")));
            header->SetColor(clBtnFace);
            for (int r = 1; r < 41; ++r) {
                TZuroRovaCell* cell = table->GetCells(c, r);
                cell->SetValue(Variant(r * 0.5 + c));
                cell->SetHorizontalAlignment(haRight);
                cell->SetWordWrap(false);
                cell->GetFont()->SetColor(clNavy);
            }
        }
    };

    TZuroRova* hidden = MakeGrid("Hidden", 2, 2);
    hidden->SetSpreadsheetEnabled(false);
    auto* hiddenHost = new WindowCallRecorder(hidden);
    hidden->SetHost(hiddenHost, true);
    hidden->DisableControls();
    // Taking the lock asked the editor to close, on this thread.
    EXPECT_EQ(hiddenHost->calls, std::vector<std::string>{"CloseEditor"});
    hiddenHost->calls.clear();
    std::thread worker([&] { fill(hidden); });
    worker.join();
    EXPECT_EQ(hiddenHost->calls, std::vector<std::string>());
    EXPECT_EQ(hidden->GetColCount(), 4);
    EXPECT_EQ(hidden->GetRowCount(), 41);
    EXPECT_EQ(Utf8(hidden->GetCells(2, 40)->GetPlainText()), "22.00");
    EXPECT_EQ(hidden->GetUpdateCount(), 1);
    hidden->EnableControls();

    TZuroRova* shown = MakeGrid("Shown", 2, 2);
    shown->SetSpreadsheetEnabled(false);
    auto* shownHost = new WindowCallRecorder(shown);
    shownHost->visible = true;
    shown->SetHost(shownHost, true);
    fill(shown);
    EXPECT_NE(std::count(shownHost->calls.begin(), shownHost->calls.end(), "CheckedResizeRow"), 0);
    EXPECT_NE(std::count(shownHost->calls.begin(), shownHost->calls.end(), "InvalidateGridRect"),
              0);
}

} // namespace

namespace {

// A formula pass re-fits the row of every cell whose value it changed, one
// row after another in the order of the pass, each to its tallest cell; the
// row's events and heights are pinned from the fitting that measured every
// row through its list of cells.
TEST_F(RecalcTest, AFormulaPassRefitsTheRowsOfTheCellsItChanged) {
    // Made as an application makes it: the grid's own host fits the rows.
    auto* grid = new TZuroRova(form_.get());
    grid->SetName("Fit");
    grid->SetColCount(3);
    grid->SetRowCount(5);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    // Heights are logged as the number of lines they hold, measured on a
    // spare cell, so that the log does not depend on the font's size.
    std::vector<int> linesHigh;
    for (const char16_t* text : {u"x", u"a\r\nb", u"a\r\nb\r\nc"}) {
        grid->GetCells(2, 4)->SetValue(Variant(WideString(text)));
        linesHigh.push_back(grid->GetCells(2, 4)->CalcHeight());
    }
    grid->GetCells(2, 4)->SetValue(Variant());
    ASSERT_EQ(grid->GetRowHeights(0), linesHigh[0]) << "an empty row is one line high";
    auto lines = [&](int height) {
        const auto at = std::find(linesHigh.begin(), linesHigh.end(), height);
        return at == linesHigh.end() ? std::to_string(height) + "px"
                                     : std::to_string(at - linesHigh.begin() + 1) + "L";
    };
    std::vector<std::string> events;
    grid->OnResizeRow = [&](TComponent*, int row, int& height, bool&) {
        events.push_back("resize " + std::to_string(row) + " to " + lines(height));
    };
    grid->OnRowHeightChanged = [&](TComponent*, int row, int from, int to) {
        events.push_back("height " + std::to_string(row) + " " + lines(from) + "->" + lines(to));
    };
    grid->SetSpreadsheetEnabled(true);
    // B2 and B3 follow A1; C3 keeps row 3 two lines high.
    grid->GetCells(1, 1)->SetFormula(u"A1");
    grid->GetCells(1, 2)->SetFormula(u"B2");
    grid->GetCells(2, 2)->SetValue(Variant(WideString(u"two\r\nlines")));
    struct Step {
        const char* name;
        const char16_t* text;
        std::vector<std::string> events;
    };
    const Step steps[] = {
        {"one_line", u"x", {}},
        {"three_lines",
         u"a\r\nb\r\nc",
         {"resize 0 to 3L", "height 0 1L->3L", "resize 1 to 3L", "height 1 1L->3L",
          "resize 2 to 3L", "height 2 2L->3L"}},
        {"two_lines",
         u"a\r\nb",
         {"resize 0 to 2L", "height 0 3L->2L", "resize 1 to 2L", "height 1 3L->2L",
          "resize 2 to 2L", "height 2 3L->2L"}},
        // Row 3 keeps the height of its static cell of two lines.
        {"back_to_one_line",
         u"y",
         {"resize 0 to 1L", "height 0 2L->1L", "resize 1 to 1L", "height 1 2L->1L"}},
    };
    for (const Step& step : steps) {
        events.clear();
        grid->GetCells(0, 0)->SetValue(Variant(WideString(step.text)));
        EXPECT_EQ(Utf8(grid->GetCells(1, 2)->Value.TextValue()), Utf8(WideString(step.text)))
            << step.name;
        for (int row = 0; row < 3; ++row) {
            int tallest = 0;
            for (int col = 0; col < 3; ++col) {
                tallest = std::max(tallest, grid->GetCells(col, row)->CalcHeight());
            }
            EXPECT_EQ(grid->GetRowHeights(row),
                      tallest == 0 ? grid->GetDefaultRowHeight() : tallest)
                << step.name << " row " << row;
        }
        EXPECT_EQ(events, step.events) << step.name;
    }
    EXPECT_EQ(grid->GetRowHeights(2), linesHigh[1]) << "the static two-line cell keeps its row";
}

} // namespace

namespace {

// One step of the readers test: formulas written in order, then, for each of
// A1..A3, the cells that read it in the order they began to.
struct ReaderStep {
    const char* name;
    std::vector<std::pair<const char*, const char*>> formulas;
    std::map<std::string, std::vector<std::string>> readers;
};

} // namespace

// The positions a formula reads and the cells that read a position are held
// in short lists that change form as they grow and shrink (one entry kept in
// place, more in a block); a value change must reach exactly the cells that
// read it now, in the order they began to read it.
TEST_F(RecalcTest, ReadersFollowEveryChangeOfWhatFormulasRead) {
    const std::vector<ReaderStep> steps = {
        {"one_reader", {{"B1", "A1*2"}}, {{"A1", {"B1"}}, {"A2", {}}, {"A3", {}}}},
        {"three_readers_of_one_cell",
         {{"B2", "A1+A2"}, {"B3", "SUM(A1:A3)"}},
         {{"A1", {"B1", "B2", "B3"}}, {"A2", {"B2", "B3"}}, {"A3", {"B3"}}}},
        {"the_first_reader_leaves",
         {{"B1", "A2"}},
         {{"A1", {"B2", "B3"}}, {"A2", {"B2", "B3", "B1"}}, {"A3", {"B3"}}}},
        {"a_reader_of_many_reads_one",
         {{"B3", "A3"}},
         {{"A1", {"B2"}}, {"A2", {"B2", "B1"}}, {"A3", {"B3"}}}},
        {"the_last_reader_leaves", {{"B2", "5"}}, {{"A1", {}}, {"A2", {"B1"}}, {"A3", {"B3"}}}},
        {"readers_come_back_reading_twice",
         {{"B2", "A1*A1+A2"}, {"B3", "A3+A1+A3"}},
         {{"A1", {"B2", "B3"}}, {"A2", {"B1", "B2"}}, {"A3", {"B3"}}}},
        {"a_cleared_formula_reads_nothing",
         {{"B2", ""}},
         {{"A1", {"B3"}}, {"A2", {"B1"}}, {"A3", {"B3"}}}},
    };
    Set("A1", Variant(1.0));
    Set("A2", Variant(2.0));
    Set("A3", Variant(3.0));
    Watch(grid_);
    double next = 10;
    for (const ReaderStep& step : steps) {
        SCOPED_TRACE(step.name);
        for (const auto& [cell, formula] : step.formulas) {
            SetF(cell, formula);
        }
        for (const auto& [input, readers] : step.readers) {
            SCOPED_TRACE(input);
            EXPECT_EQ(FindCellReferrers(Cell(input.c_str())), !readers.empty());
            for (const char* formulaCell : {"B1", "B2", "B3"}) {
                const bool reads =
                    std::find(readers.begin(), readers.end(), formulaCell) != readers.end();
                EXPECT_EQ(CellRefersTo(Cell(formulaCell), Cell(input.c_str())), reads)
                    << formulaCell;
            }
            Reset();
            Set(input.c_str(), Variant(next++));
            std::vector<std::string> expected;
            for (const std::string& r : readers) {
                expected.push_back("Grid1!" + r);
            }
            EXPECT_EQ(changed_, expected);
            EXPECT_EQ(totalEvaluations_, static_cast<long>(readers.size()));
        }
        // Every formula holds what a fresh reading of the sheet gives.
        std::vector<double> values;
        for (const char* formulaCell : {"B1", "B2", "B3"}) {
            values.push_back(Get(formulaCell).IsEmpty() ? -1 : Get(formulaCell).AsDouble());
        }
        RecalculateFormulas(nullptr);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const char* formulaCell = i == 0 ? "B1" : i == 1 ? "B2" : "B3";
            EXPECT_EQ(Get(formulaCell).IsEmpty() ? -1 : Get(formulaCell).AsDouble(), values[i])
                << formulaCell;
        }
    }
}

// A formula cell keeps its text and the pass that last evaluated it beside
// its formula bookkeeping: with nothing else of its own it holds no record,
// and a record made and released for another attribute leaves both alone.
TEST_F(RecalcTest, AFormulaCellNeedsNoRecordForItsTextAndTag) {
    Set("A1", Variant(2.0));
    SetF("B1", "a1*3");
    TZuroRovaCell* cell = Cell("B1");
    EXPECT_EQ(Utf8(cell->GetFormula()), "A1*3");
    EXPECT_EQ(Get("B1").AsDouble(), 6);
    EXPECT_EQ(cell->Properties, nullptr);
    const uint64_t tag = cell->ReadFCalcTag();
    EXPECT_EQ(tag, GetRecalcCounter());
    EXPECT_NE(tag, 0u);
    EXPECT_FALSE(cell->IsEmpty());

    cell->SetColor(clRed);
    EXPECT_EQ(cell->GetColor(), clRed);
    cell->SetParentColor(true);
    EXPECT_EQ(cell->Properties, nullptr);
    EXPECT_EQ(Utf8(cell->GetFormula()), "A1*3");
    EXPECT_EQ(cell->ReadFCalcTag(), tag);

    // A copy takes the text and the tag; a plain source gives a plain cell.
    TZuroRovaCell* copy = Cell("C5");
    copy->Assign(cell);
    EXPECT_EQ(Utf8(copy->GetFormula()), "A1*3");
    EXPECT_EQ(copy->ReadFCalcTag(), tag);
    EXPECT_EQ(copy->Properties, nullptr);
    copy->Assign(Cell("D7"));
    EXPECT_TRUE(copy->GetFormula().IsEmpty());
    EXPECT_EQ(copy->ReadFCalcTag(), 0u);

    // A value in the formula's place drops the text, not the tag; a cut
    // empties the cell of both.
    Set("B1", Variant(1.0));
    EXPECT_TRUE(cell->GetFormula().IsEmpty());
    EXPECT_EQ(cell->ReadFCalcTag(), tag);
    EXPECT_FALSE(FindCellReferrers(Cell("A1")));
    cell->CleanupOnCut();
    EXPECT_EQ(cell->ReadFCalcTag(), 0u);
    EXPECT_TRUE(cell->IsEmpty());
    EXPECT_EQ(cell->Properties, nullptr);
}

// A full pass leaves the marking of referrers out (its whole set is dirty);
// a handler that changes an input in the middle of it starts a pass of its
// own, and the cells that pass takes are evaluated again when the full pass
// reaches them: values, evaluations and reports stay as they were.
TEST_F(RecalcTest, AChangeFromAHandlerInTheMiddleOfAFullPass) {
    Set("A1", Variant(1.0));
    SetF("B1", "A1+1");
    SetF("C1", "B1*2");
    Set("D1", Variant(5.0));
    SetF("E1", "D1+C1");
    SetF("F1", "E1+B1");
    // With formulas off the inputs change; switching them on recalculates
    // everything over the references recorded before.
    grid_->SetSpreadsheetEnabled(false);
    Set("A1", Variant(10.0));
    Watch(grid_);
    bool changedOnce = false;
    grid_->OnCellRecalculated = [&](TComponent* sender, TZuroRovaCell* cell) {
        changed_.push_back(std::string(sender->GetName().c_str()) + "!" +
                           cell->GetA1Name().c_str());
        if (cell->GetA1Name() == "B1" && !changedOnce) {
            changedOnce = true;
            Set("D1", Variant(7.0));
        }
    };
    Reset();
    grid_->SetSpreadsheetEnabled(true);
    EXPECT_EQ(Get("B1").AsDouble(), 11);
    EXPECT_EQ(Get("C1").AsDouble(), 22);
    EXPECT_EQ(Get("E1").AsDouble(), 29);
    EXPECT_EQ(Get("F1").AsDouble(), 40);
    EXPECT_EQ(evaluations_,
              (std::map<std::string, int>{{"B1", 1}, {"C1", 1}, {"E1", 2}, {"F1", 2}}));
    EXPECT_EQ(changed_, (std::vector<std::string>{"Grid1!B1", "Grid1!E1", "Grid1!F1", "Grid1!C1",
                                                  "Grid1!E1", "Grid1!F1"}));
}

// A change reaches the readers of a cell in the order they began to read it:
// here C1 before B1, though C1 also reads B1. B1 is calculated first, and
// each once, whether C1 reads it directly or through another cell.
TEST_F(RecalcTest, AReaderFoundBeforeACellItReadsIsCalculatedAfterIt) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> formulas;
        double c1;
        std::vector<std::string> changed;
    };
    const Case cases[] = {
        {"reads_it_directly", {{"C1", "A1+B1"}, {"B1", "A1*2"}}, 15, {"Grid1!B1", "Grid1!C1"}},
        {"reads_it_through_another_cell",
         {{"C1", "A1+D1"}, {"B1", "A1*2"}, {"D1", "B1+1"}},
         16,
         {"Grid1!B1", "Grid1!D1", "Grid1!C1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid_->OnRecalculateCell = nullptr;
        grid_->OnCellRecalculated = nullptr;
        for (const char* name : {"A1", "B1", "C1", "D1"}) {
            SetF(name, "");
        }
        Set("A1", Variant(1.0));
        for (const auto& [cell, formula] : c.formulas) {
            SetF(cell, formula);
        }
        Watch(grid_);
        Reset();
        Set("A1", Variant(5.0));
        EXPECT_EQ(Get("B1").AsDouble(), 10);
        EXPECT_EQ(Get("C1").AsDouble(), c.c1);
        EXPECT_EQ(changed_, c.changed);
        for (const auto& [name, count] : evaluations_) {
            EXPECT_EQ(count, 1) << name;
        }
    }
}

// A report of a changed cell may change another input in the middle of a
// change's pass: its own pass runs to its end, and the first one goes on
// with every cell it had gathered.
TEST_F(RecalcTest, AChangeFromAHandlerInTheMiddleOfAChangesPass) {
    Set("A1", Variant(1.0));
    SetF("B1", "A1+1");
    SetF("C1", "B1+1");
    SetF("D1", "C1+1");
    Set("E1", Variant(5.0));
    SetF("F1", "E1*2");
    SetF("G1", "F1+1");
    Watch(grid_);
    grid_->OnCellRecalculated = [&](TComponent* sender, TZuroRovaCell* cell) {
        changed_.push_back(std::string(sender->GetName().c_str()) + "!" +
                           cell->GetA1Name().c_str());
        if (cell->GetA1Name() == "B1") {
            Set("E1", Get("B1"));
        }
    };
    Reset();
    Set("A1", Variant(10.0));
    EXPECT_EQ(Get("B1").AsDouble(), 11);
    EXPECT_EQ(Get("C1").AsDouble(), 12);
    EXPECT_EQ(Get("D1").AsDouble(), 13);
    EXPECT_EQ(Get("F1").AsDouble(), 22);
    EXPECT_EQ(Get("G1").AsDouble(), 23);
    EXPECT_EQ(changed_, (std::vector<std::string>{"Grid1!B1", "Grid1!F1", "Grid1!G1", "Grid1!C1",
                                                  "Grid1!D1"}));
}

// The handler's pass calculates D1 before the first pass has C1's new value
// (D1 was gathered before C1, which it reads, so the first pass searches
// for the order): the first pass still calculates D1 after C1, although
// the handler's pass has opened it meanwhile.
TEST_F(RecalcTest, ACellAHandlersPassCalculatedEarlyIsCalculatedAgainInItsTurn) {
    Set("A1", Variant(1.0));
    Set("E1", Variant(5.0));
    SetF("B1", "A1+1");
    SetF("D1", "A1+C1+E1");
    SetF("C1", "A1*10");
    EXPECT_EQ(Get("D1").AsDouble(), 16);
    grid_->OnCellRecalculated = [&](TComponent*, TZuroRovaCell* cell) {
        if (cell->GetA1Name() == "B1") {
            Set("E1", Get("B1"));
        }
    };
    Set("A1", Variant(10.0));
    EXPECT_EQ(Get("E1").AsDouble(), 11);
    EXPECT_EQ(Get("C1").AsDouble(), 100);
    EXPECT_EQ(Get("D1").AsDouble(), 121);
}

// References added one by one keep the list sorted and each once (found by a
// binary search), as the list grows past the one it holds in place.
TEST_F(RecalcTest, ReferencesAddedOneByOneAreFoundAndDropped) {
    SetF("B1", "1");
    TZuroRovaCell* cell = Cell("B1");
    const std::vector<std::pair<const char*, bool>> additions = {
        {"C3", true}, {"A1", true}, {"B2", true}, {"A1", true}, {"B1", false},
        {"Z9", true}, {"A2", true}, {"C3", true}, {"A3", true}};
    for (const auto& [name, added] : additions) {
        TZuroRovaCell* target = Cell(name);
        EXPECT_EQ(AddCellReference(cell, grid_, target->GetAbsoluteCol(), target->GetAbsoluteRow()),
                  added)
            << name;
    }
    for (const char* name : {"A1", "A2", "A3", "B2", "C3", "Z9"}) {
        EXPECT_TRUE(CellRefersTo(cell, Cell(name))) << name;
        EXPECT_TRUE(FindCellReferrers(Cell(name))) << name;
    }
    for (const char* name : {"B1", "B3", "C2", "Z8"}) {
        EXPECT_FALSE(CellRefersTo(cell, Cell(name))) << name;
        EXPECT_FALSE(FindCellReferrers(Cell(name))) << name;
    }
    SetF("B1", "");
    for (const char* name : {"A1", "A2", "A3", "B2", "C3", "Z9"}) {
        EXPECT_FALSE(FindCellReferrers(Cell(name))) << name;
    }
}

namespace {

// Fits rows as the grid's own host does; the measuring host also measures
// every number's text the long way, never asking for the height of a line
// without the text.
class FittingHost : public TZuroRovaHeadlessHost {
public:
    FittingHost(TZuroRova* grid, bool measureEveryText)
        : TZuroRovaHeadlessHost(grid), grid_(grid), measureEveryText_(measureEveryText) {}
    bool CheckedResizeRow(int row) override { return grid_->CheckedResizeRow(row); }
    int PlainLineHeight(const TFont& font, std::u16string_view chars, int length, int width,
                        bool wordWrap) override {
        return measureEveryText_
                   ? -1
                   : TZuroRovaHeadlessHost::PlainLineHeight(font, chars, length, width, wordWrap);
    }

private:
    TZuroRova* grid_;
    bool measureEveryText_;
};

// Measures every text by the layer's text drawing on a canvas made for that
// text alone: nothing is kept of a font from one text to the next.
class MeasuringAfreshHost : public FittingHost {
public:
    explicit MeasuringAfreshHost(TZuroRova* grid) : FittingHost(grid, true) {}
    int MeasureTextHeight(const WideString& text, const TFont& font, int width,
                          bool wordWrap) override {
        if (text.IsEmpty() || width <= 0) {
            return 0;
        }
        TBitmap bitmap;
        bitmap.SetSize(1, 1);
        bitmap.GetCanvas()->GetFont()->Assign(&font);
        RECT rect{0, 0, width, 0};
        UINT flags = DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX;
        if (wordWrap) {
            flags |= DT_WORDBREAK | DT_EDITCONTROL;
        }
        return DrawTextWide(bitmap.GetCanvas()->GetHandle(), text.c_bstr(),
                            static_cast<int>(text.Length()), &rect, flags);
    }
};

} // namespace

// Rows re-fitted after a change at the head of a chain come out as when every
// number's text is formatted and measured: whole numbers of growing length,
// negative, fractional and too large for fixed notation, in narrow and wide
// columns, wrapped or not, in other fonts, with a format and a decimal comma.
TEST_F(RecalcTest, RowsFittedAfterAChainChangeAreThoseOfMeasuredTexts) {
    struct Case {
        const char* name;
        int width;
        bool wordWrap;
        int fontSize;
        bool bold;
        const char16_t* format;
        const char* preset;
    };
    const Case cases[] = {
        {"default_column_wrapped", 64, true, 0, false, u"", "en"},
        {"narrow_column_wrapped", 22, true, 0, false, u"", "en"},
        {"very_narrow_column_wrapped", 9, true, 0, false, u"", "en"},
        {"narrow_column_unwrapped", 22, false, 0, false, u"", "en"},
        {"large_font_wrapped", 40, true, 24, false, u"", "en"},
        {"bold_font_wrapped", 30, true, 0, true, u"", "en"},
        {"formatted_wrapped", 30, true, 0, false, u"#,##0.00", "en"},
        {"decimal_comma_wrapped", 30, true, 0, false, u"", "de"},
    };
    const double heads[] = {1, 123456, -0.5, 1e14, 0, -7, 99999999};
    constexpr int kRows = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFormatSettingsPreset(c.preset);
        struct Side {
            TZuroRova* grid = nullptr;
            std::vector<std::string> events;
        };
        Side sides[2];
        for (int s = 0; s < 2; ++s) {
            Side& side = sides[s];
            auto* grid = new TZuroRova(form_.get());
            grid->SetName(AnsiString((s == 0 ? "Fast" : "Measured") + std::string(c.name)));
            grid->SetHost(new FittingHost(grid, s == 1), true);
            grid->SetColCount(2);
            grid->SetRowCount(kRows);
            grid->SetFixedCols(0);
            grid->SetFixedRows(0);
            grid->SetColWidths(0, c.width);
            grid->SetColWidths(1, c.width);
            for (int row = 0; row < kRows; ++row) {
                for (int col = 0; col < 2; ++col) {
                    TZuroRovaCell* cell = grid->GetAbsoluteCells(col, row);
                    cell->SetWordWrap(c.wordWrap);
                    if (c.fontSize != 0) {
                        cell->GetFont()->SetSize(c.fontSize);
                    }
                    if (c.bold) {
                        cell->GetFont()->SetStyle(TFontStyles() << fsBold);
                    }
                    if (*c.format != 0) {
                        cell->SetFormat(WideString(c.format));
                    }
                }
            }
            grid->SetSpreadsheetEnabled(true);
            // Column A grows ten times a row; column B is its negative.
            for (int row = 1; row < kRows; ++row) {
                grid->GetAbsoluteCells(0, row)->SetFormula(
                    W(("A" + std::to_string(row) + "*10").c_str()));
            }
            for (int row = 0; row < kRows; ++row) {
                grid->GetAbsoluteCells(1, row)->SetFormula(
                    W(("-A" + std::to_string(row + 1)).c_str()));
            }
            grid->OnRowHeightChanged = [&side](TComponent*, int row, int from, int to) {
                side.events.push_back(std::to_string(row) + ": " + std::to_string(from) + "->" +
                                      std::to_string(to));
            };
            side.grid = grid;
        }
        std::set<int> heights;
        for (const double head : heads) {
            SCOPED_TRACE(head);
            for (Side& side : sides) {
                side.events.clear();
                side.grid->GetAbsoluteCells(0, 0)->SetValue(Variant(head));
            }
            EXPECT_EQ(sides[0].events, sides[1].events);
            for (int row = 0; row < kRows; ++row) {
                EXPECT_EQ(sides[0].grid->GetRowHeights(row), sides[1].grid->GetRowHeights(row))
                    << "row " << row;
                heights.insert(sides[1].grid->GetRowHeights(row));
                for (int col = 0; col < 2; ++col) {
                    EXPECT_EQ(Utf8(sides[0].grid->GetAbsoluteCells(col, row)->GetPlainText()),
                              Utf8(sides[1].grid->GetAbsoluteCells(col, row)->GetPlainText()));
                }
            }
        }
        if (c.width < 30 && c.wordWrap) {
            EXPECT_GT(heights.size(), 1u) << "long numbers break in a narrow wrapped column";
        }
    }
    SetFormatSettingsPreset("en");
}

// Rows re-fitted after each change, on measures kept per font, come out as
// when every text is measured afresh: fonts changed in place (the cell's,
// the grid's) or replaced by new objects, narrow wrapped and formatted
// columns, a merged cell, a hidden row, rows holding several cells, heights
// set by hand and fonts changed while updates were locked. The height
// events and repaint requests are the same on both sides too.
TEST_F(RecalcTest, RowsRefittedOnKeptMeasuresAreThoseMeasuredAfresh) {
    using Step = std::function<void(TZuroRova*)>;
    const auto head = [](double v) {
        return Step([v](TZuroRova* g) { g->CellByName("A1")->SetValue(Variant(v)); });
    };
    const auto cellFont = [](const char* name, int size) {
        return Step([name, size](TZuroRova* g) { g->CellByName(name)->GetFont()->SetSize(size); });
    };
    const auto parentFont = [](const char* name) {
        return Step([name](TZuroRova* g) { g->CellByName(name)->SetParentFont(true); });
    };
    struct Case {
        const char* name;
        Step setup;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"cell_font_changed_in_place",
         [](TZuroRova*) {},
         {head(5), cellFont("A3", 20), head(7), cellFont("A3", 8), head(123), cellFont("A3", 30),
          head(4)}},
        {"grid_font_changed_in_place",
         [](TZuroRova*) {},
         {head(3), [](TZuroRova* g) { g->GetFont()->SetSize(16); }, head(9),
          [](TZuroRova* g) { g->GetFont()->SetStyle(TFontStyles() << fsBold); }, head(11),
          [](TZuroRova* g) { g->GetFont()->SetSize(7); }, head(2)}},
        {"cell_font_replaced_by_new_objects",
         [](TZuroRova*) {},
         {cellFont("A2", 16), head(3), parentFont("A2"), head(4), cellFont("A2", 9), head(5),
          parentFont("A2"), cellFont("A2", 24), head(6), parentFont("A2"), cellFont("A2", 11),
          head(7)}},
        {"narrow_wrapped_and_formatted_column",
         [](TZuroRova* g) {
             g->SetColWidths(0, 18);
             g->CellByName("A4")->SetFormat(W("#,##0.00"));
         },
         {head(1), head(99999), head(-3), head(0.25)}},
        {"merged_cell_over_two_rows",
         [](TZuroRova* g) {
             ASSERT_TRUE(g->MergeRect(TGridRect{1, 1, 1, 2}, true, W(""), W("")));
             g->CellByName("B2")->SetFormula(W("A2&\" words that wrap in the merged cell\""));
         },
         {head(2), head(123456), head(8)}},
        {"hidden_row",
         [](TZuroRova* g) { g->HideRow(2); },
         {head(6), cellFont("A5", 18), head(77777), head(1)}},
        {"several_cells_in_a_row",
         [](TZuroRova* g) {
             g->CellByName("C2")->SetValue(Variant(W("a text of many words in a narrow column")));
             g->CellByName("B3")->SetFormula(W("A3*3"));
             g->CellByName("B3")->GetFont()->SetSize(14);
         },
         {head(4), head(888888), [](TZuroRova* g) { g->CellByName("C2")->SetValue(Variant()); },
          head(5),
          [](TZuroRova* g) {
              g->CellByName("C2")->SetValue(Variant(W("the words are back in the last column")));
          },
          head(6)}},
        {"heights_set_by_hand",
         [](TZuroRova*) {},
         {[](TZuroRova* g) { g->SetRowHeights(2, 60); }, head(3),
          [](TZuroRova* g) { g->SetRowHeights(3, 2); }, head(3), head(12345)}},
        {"font_changed_while_locked",
         [](TZuroRova*) {},
         {head(2),
          [](TZuroRova* g) {
              g->DisableControls();
              g->CellByName("A2")->GetFont()->SetSize(26);
              g->CellByName("A1")->SetValue(Variant(3.0));
              g->EnableControls();
          },
          head(4)}},
    };
    constexpr int kRows = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Side {
            TZuroRova* grid = nullptr;
            TZuroRovaHeadlessHost* host = nullptr;
            std::vector<std::string> events;
        };
        Side sides[2];
        for (int s = 0; s < 2; ++s) {
            Side& side = sides[s];
            side.grid =
                MakeGrid((std::string(s == 0 ? "Kept" : "Afresh") + c.name).c_str(), 3, kRows);
            side.host =
                s == 0 ? new FittingHost(side.grid, false) : new MeasuringAfreshHost(side.grid);
            side.grid->SetHost(side.host, true);
            side.grid->SetColWidths(0, 40);
            side.grid->SetColWidths(1, 30);
            side.grid->SetColWidths(2, 24);
            for (int row = 0; row < kRows; ++row) {
                for (int col = 0; col < 3; ++col) {
                    side.grid->GetAbsoluteCells(col, row)->SetWordWrap(true);
                }
            }
            c.setup(side.grid);
            side.grid->CellByName("A1")->SetValue(Variant(1.0));
            for (int row = 2; row <= kRows; ++row) {
                SetF(("A" + std::to_string(row)).c_str(),
                     ("A" + std::to_string(row - 1) + "*10").c_str(), side.grid);
            }
            side.grid->OnRowHeightChanged = [&side](TComponent*, int row, int from, int to) {
                side.events.push_back(std::to_string(row) + ": " + std::to_string(from) + "->" +
                                      std::to_string(to));
            };
            side.host->TakeRepaintCount();
        }
        std::set<int> heights;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            for (Side& side : sides) {
                side.events.clear();
                c.steps[i](side.grid);
            }
            EXPECT_EQ(sides[0].events, sides[1].events);
            EXPECT_EQ(sides[0].host->TakeRepaintCount(), sides[1].host->TakeRepaintCount());
            for (int row = 0; row < sides[0].grid->GetRowCount(); ++row) {
                EXPECT_EQ(sides[0].grid->GetRowHeights(row), sides[1].grid->GetRowHeights(row))
                    << "row " << row;
                heights.insert(sides[1].grid->GetRowHeights(row));
            }
        }
        EXPECT_GT(heights.size(), 1u) << "the steps change some row's height";
        // The last step re-fitted every row that holds a cell: fitting the
        // rows from scratch, in one visit of all the cells, moves none.
        for (Side& side : sides) {
            side.grid->OnRowHeightChanged = nullptr;
            EXPECT_FALSE(side.grid->AutoSizeRows());
        }
    }
}

// A change at the head of a sheet gives what the sheet calculated from
// scratch with the new head gives: values, normalised texts and row heights,
// and a report for each cell whose value changed, once. The sheets mix
// shapes whose evaluations follow one another in a pass (a malformed
// formula, a failed join, a cycle, a cell reading itself, a branch that
// reads other cells), so that nothing one evaluation leaves behind reaches
// the next.
TEST_F(RecalcTest, AHeadChangeGivesWhatACalculationFromScratchGives) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> formulas;
    };
    const Case cases[] = {
        {"chain", {{"A2", "A1+1"}, {"A3", "A2+1"}, {"A4", "A3*2"}}},
        {"fan_in", {{"B1", "A1*2"}, {"B2", "A1*3"}, {"B3", "SUM(B1:B2)"}, {"B4", "A1+B3"}}},
        {"diamond", {{"B1", "A1+1"}, {"C1", "A1*2"}, {"D1", "B1+C1"}, {"E1", "D1&\"x\""}}},
        {"cycle_fed_by_the_head", {{"B1", "A1+C1"}, {"C1", "B1+1"}, {"D1", "A1+1"}}},
        {"malformed_between_good_ones",
         {{"B1", "A1+"}, {"C1", "A1+1"}, {"D1", "C1+B1"}, {"E1", "C1*2"}}},
        {"failed_join_before_a_join",
         {{"B1", "\"a\"&(A1/0)&\"b\""}, {"C1", "A1&\"b\"&A1"}, {"D1", "(C1&B1)"}}},
        {"cell_reading_itself", {{"B1", "B1+A1"}, {"C1", "A1+1"}}},
        {"branch_reading_other_cells",
         {{"B1", "IF(A1>1,C1,D1)"}, {"C1", "5"}, {"D1", "A1*7"}, {"E1", "B1+A1"}}},
        {"long_text_in_a_narrow_column", {{"B1", "A1&\" and some words that wrap\""}}},
    };
    const char* columns[] = {"A", "B", "C", "D", "E"};
    constexpr int kRows = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> reports;
        auto makeSheet = [&](const char* side, double head, bool formulasOn) {
            TZuroRova* grid = MakeGrid((side + std::string(c.name)).c_str(), 5, kRows);
            grid->SetHost(new FittingHost(grid, false), true);
            grid->SetSpreadsheetEnabled(formulasOn);
            for (const char* col : columns) {
                Cell((std::string(col) + "1").c_str(), grid)->SetWordWrap(true);
            }
            grid->SetColWidths(1, 30);
            Set("A1", Variant(head), grid);
            for (const auto& [cell, formula] : c.formulas) {
                SetF(cell, formula, grid);
            }
            return grid;
        };
        TZuroRova* changed = makeSheet("Changed", 1, true);
        std::map<std::string, std::string> before;
        for (const char* col : columns) {
            for (int row = 1; row <= kRows; ++row) {
                const std::string name = col + std::to_string(row);
                before[name] = Text(name.c_str(), changed);
            }
        }
        changed->OnCellRecalculated = [&reports](TComponent*, TZuroRovaCell* cell) {
            reports.push_back(cell->GetA1Name().c_str());
        };
        Set("A1", Variant(2.0), changed);
        TZuroRova* scratch = makeSheet("Scratch", 2, false);
        scratch->SetSpreadsheetEnabled(true);

        std::set<std::string> differing;
        for (const auto& [name, text] : before) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Text(name.c_str(), changed), Text(name.c_str(), scratch));
            EXPECT_EQ(Utf8(Cell(name.c_str(), changed)->GetFormula()),
                      Utf8(Cell(name.c_str(), scratch)->GetFormula()));
            if (name != "A1" && Text(name.c_str(), changed) != text) {
                differing.insert(name);
            }
        }
        for (int row = 0; row < kRows; ++row) {
            EXPECT_EQ(changed->GetRowHeights(row), scratch->GetRowHeights(row)) << "row " << row;
        }
        EXPECT_EQ(std::set<std::string>(reports.begin(), reports.end()), differing);
        EXPECT_EQ(reports.size(), differing.size()) << "each changed cell is reported once";
        EXPECT_FALSE(differing.empty());
    }
}

// Each grid keeps the readers of its own positions: the same column and row
// of two grids, A1 among them (column and row 0), pass a change only to the
// formulas that read that grid's cell, and a grid whose readers all went
// leaves the other's as they were.
TEST_F(RecalcTest, ReadersOfTheSamePositionInTwoGridsStayApart) {
    TZuroRova* second = MakeGrid("Grid2", 5, 5);
    SetF("B1", "A1+Grid2!A1");
    SetF("C1", "A2*2");
    SetF("B1", "A1*10", second);
    SetF("C2", "Grid1!A2+1", second);
    SetF("D1", "B3", second);
    // The formulas a change evaluates, by grid and name.
    std::vector<std::string> evaluated;
    for (TZuroRova* grid : {grid_, second}) {
        grid->OnRecalculateCell = [&evaluated](TComponent* sender, TZuroRovaCell* cell, bool&,
                                               Variant&) {
            evaluated.push_back(std::string(sender->GetName().c_str()) + "!" +
                                cell->GetA1Name().c_str());
        };
    }
    struct Step {
        const char* name;
        TZuroRova* grid;
        const char* cell;
        std::vector<std::string> evaluated;
    };
    const std::vector<Step> whileBothRead = {
        {"grid1_a1", grid_, "A1", {"Grid1!B1"}},
        {"grid2_a1", second, "A1", {"Grid1!B1", "Grid2!B1"}},
        {"grid1_a2", grid_, "A2", {"Grid1!C1", "Grid2!C2"}},
        {"grid2_a2_read_by_none", second, "A2", {}},
        {"grid1_b3_read_by_none", grid_, "B3", {}},
        {"grid2_b3", second, "B3", {"Grid2!D1"}},
    };
    const std::vector<Step> afterGrid2StopsReading = {
        {"grid1_a1", grid_, "A1", {"Grid1!B1"}},
        {"grid2_a1", second, "A1", {"Grid1!B1"}},
        {"grid1_a2", grid_, "A2", {"Grid1!C1", "Grid2!C2"}},
        {"grid2_b3", second, "B3", {}},
    };
    double next = 1;
    auto run = [&](const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            evaluated.clear();
            Set(step.cell, Variant(next++), step.grid);
            std::sort(evaluated.begin(), evaluated.end());
            EXPECT_EQ(evaluated, step.evaluated);
        }
    };
    run(whileBothRead);
    EXPECT_EQ(Get("B1").AsDouble(), Get("A1").AsDouble() + Get("A1", second).AsDouble());
    SetF("B1", "", second);
    SetF("D1", "", second);
    run(afterGrid2StopsReading);
    EXPECT_EQ(Get("C2", second).AsDouble(), Get("A2").AsDouble() + 1);
}

// A formula reading a long range of formulas, some of them calculated before
// it in the pass and one perhaps on a cycle through it: a full
// recalculation, and switching formulas on for the stored texts, give the
// range's cells their values and "#CircRef!" to the cells of the cycle only,
// whether the range's reader got its formula first or last. The cell of the
// cycle in the range hides an error it reads, so that it shows "#CircRef!"
// only when the cycle is found, not passed on from the cycle's last values.
TEST_F(RecalcTest, ALongRangeOfFormulasIsOrderedAndItsCyclesFound) {
    struct Case {
        const char* name;
        bool readerFirst;
        bool cycle;
    };
    const Case cases[] = {
        {"reader_last", false, false},
        {"reader_first", true, false},
        {"cycle_reader_last", false, true},
        {"cycle_reader_first", true, true},
    };
    // Ranges shorter and longer than the window a range's cells are found
    // ahead in.
    for (const int rows : {20, 40}) {
        SCOPED_TRACE(rows);
        const std::string last = std::to_string(rows);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (const bool switchedOn : {false, true}) {
                SCOPED_TRACE(switchedOn ? "switched_on" : "full_recalculation");
                TZuroRova* grid = MakeGrid(
                    (std::string("Range") + c.name + last + (switchedOn ? "On" : "")).c_str(), 4,
                    rows + 1);
                grid->SetSpreadsheetEnabled(!switchedOn);
                auto setReader = [&] { SetF("C1", ("SUM(B1:B" + last + ")").c_str(), grid); };
                if (c.readerFirst) {
                    setReader();
                }
                for (int r = 1; r <= rows; ++r) {
                    const std::string n = std::to_string(r);
                    Set(("A" + n).c_str(), Variant(static_cast<double>(r)), grid);
                    const std::string formula =
                        c.cycle && r == rows ? "IF(ISERROR(C1),1,C1+1)" : "A" + n + "*2";
                    SetF(("B" + n).c_str(), formula.c_str(), grid);
                }
                if (!c.readerFirst) {
                    setReader();
                }
                if (switchedOn) {
                    grid->SetSpreadsheetEnabled(true);
                } else {
                    RecalculateFormulas(nullptr);
                }
                for (int r = 1; r < rows; ++r) {
                    EXPECT_EQ(Get(("B" + std::to_string(r)).c_str(), grid).AsDouble(), 2.0 * r)
                        << r;
                }
                if (c.cycle) {
                    EXPECT_EQ(Text("C1", grid), "#CircRef!");
                    EXPECT_EQ(Text(("B" + last).c_str(), grid), "#CircRef!");
                } else {
                    EXPECT_EQ(Get(("B" + last).c_str(), grid).AsDouble(), 2.0 * rows);
                    EXPECT_EQ(Get("C1", grid).AsDouble(), rows * (rows + 1));
                }
            }
        }
    }
}

// The readers of a position stay with the cell there once it has formula
// bookkeeping, and in a table otherwise; whichever way a cell comes to a
// place, leaves it or goes, a change at a place must reach exactly the
// formulas that read it then, in this grid and another, and a full
// recalculation must find nothing left to change.
TEST_F(RecalcTest, ReadersFollowTheirPlacesThroughEveryEditOfTheCells) {
    struct Probe {
        const char* cell;
        // A formula given to the cell, or a value when it reads as none.
        const char* formula;
        std::vector<std::string> evaluated;
    };
    struct Case {
        const char* name;
        std::function<void(TZuroRova* grid, TZuroRova*& second)> edit;
        std::vector<Probe> probes;
    };
    const std::vector<std::string> allReaders = {"Grid1!B1", "Grid1!C1", "Grid2!A1"};
    const Case cases[] = {
        {"no_edit",
         [](TZuroRova*, TZuroRova*&) {},
         {{"A3", "2", allReaders}, {"A4", "3", {"Grid1!C1"}}}},
        {"an_empty_place_read_gets_a_formula",
         [this](TZuroRova*, TZuroRova*&) { SetF("A4", "5"); },
         {{"A4", "6", {"Grid1!C1"}}, {"A3", "2", allReaders}}},
        {"an_empty_place_read_gets_a_value_then_a_formula",
         [this](TZuroRova*, TZuroRova*&) {
             Set("A4", Variant(4.0));
             SetF("A4", "5");
         },
         {{"A4", "6", {"Grid1!C1"}}}},
        {"a_formula_with_readers_is_cleared",
         [this](TZuroRova*, TZuroRova*&) { SetF("A3", ""); },
         {{"A3", nullptr, allReaders}}},
        {"a_row_inserted_above",
         [](TZuroRova* grid, TZuroRova*&) { grid->InsertRow(1); },
         {{"A4", "2", allReaders}, {"A5", "3", {"Grid1!C1"}}, {"A3", "4", {}}}},
        {"a_row_inserted_above_a_reader_switched_off_that_then_goes",
         [this](TZuroRova* grid, TZuroRova*& second) {
             // The reader in the switched-off grid keeps what it read last
             // until it lets go of it.
             second->SetSpreadsheetEnabled(false);
             grid->InsertRow(1);
             SetF("A1", "", second);
             delete second;
             second = nullptr;
         },
         {{"A4", "2", {"Grid1!B1", "Grid1!C1"}}}},
        {"a_column_inserted_before",
         [](TZuroRova* grid, TZuroRova*&) { grid->InsertColumn(0); },
         {{"B3", "2", {"Grid1!C1", "Grid1!D1", "Grid2!A1"}}, {"A3", "4", {}}}},
        {"the_row_of_the_cell_read_deleted",
         [](TZuroRova* grid, TZuroRova*&) { grid->DeleteRow(2); },
         {{"A3", "2", {"Grid1!C1"}}, {"A2", "3", {}}}},
        {"a_row_moved_past_it",
         [](TZuroRova* grid, TZuroRova*&) { grid->MoveRow(2, 5); },
         {{"A6", "2", allReaders}, {"A3", "3", {"Grid1!C1"}}, {"A5", "4", {}}}},
        {"the_rows_cut_and_grown_again",
         [](TZuroRova* grid, TZuroRova*&) {
             grid->SetRowCount(2);
             grid->SetRowCount(8);
         },
         {{"A3", "2", allReaders}, {"A4", "3", {"Grid1!C1"}}}},
        {"the_rows_sorted",
         [](TZuroRova* grid, TZuroRova*&) {
             // Row 3 comes first, row 4 third, row 1 fifth.
             const double keys[] = {5, 4, 0, 2, 1, 6, 7, 8};
             for (int row = 0; row < 8; ++row) {
                 grid->GetAbsoluteCells(4, row)->SetValue(Variant(keys[row]));
             }
             grid->SetSortColumn(4);
             ASSERT_TRUE(grid->Sort());
         },
         {{"A1", "2", {"Grid1!B5", "Grid1!C5", "Grid2!A1"}}, {"A3", "3", {"Grid1!C5"}}}},
        {"the_other_grid_goes",
         [](TZuroRova*, TZuroRova*& second) {
             delete second;
             second = nullptr;
         },
         {{"A3", "2", {"Grid1!B1", "Grid1!C1"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form_ = std::make_unique<TComponent>(nullptr);
        grid_ = MakeGrid("Grid1", 26, 8);
        TZuroRova* second = MakeGrid("Grid2", 5, 5);
        SetF("A3", "1");
        SetF("B1", "A3*2");
        SetF("C1", "A3+A4");
        SetF("A1", "Grid1!A3+1", second);
        std::vector<std::string> evaluated;
        auto watch = [&evaluated](TZuroRova* grid) {
            grid->OnRecalculateCell = [&evaluated](TComponent* sender, TZuroRovaCell* cell, bool&,
                                                   Variant&) {
                evaluated.push_back(std::string(sender->GetName().c_str()) + "!" +
                                    cell->GetA1Name().c_str());
            };
        };
        watch(grid_);
        watch(second);
        // The shown texts of the columns that hold formulas, row by row.
        auto formulaTexts = [this] {
            std::vector<std::string> texts;
            for (int row = 0; row < grid_->GetRowCount(); ++row) {
                for (int col = 1; col < 4; ++col) {
                    texts.push_back(Utf8(grid_->CellPlainText(col, row)));
                }
            }
            return texts;
        };
        c.edit(grid_, second);
        double next = 10;
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(p.cell);
            evaluated.clear();
            if (p.formula) {
                SetF(p.cell, p.formula);
            } else {
                Set(p.cell, Variant(next++));
            }
            const std::string self = std::string("Grid1!") + p.cell;
            evaluated.erase(std::remove(evaluated.begin(), evaluated.end(), self), evaluated.end());
            std::sort(evaluated.begin(), evaluated.end());
            EXPECT_EQ(evaluated, p.evaluated);
            EXPECT_EQ(FindCellReferrers(Cell(p.cell)), !p.evaluated.empty());
            // What the change left is what a calculation from scratch gives.
            const std::vector<std::string> texts = formulaTexts();
            RecalculateFormulas(nullptr);
            EXPECT_EQ(formulaTexts(), texts);
        }
    }
}

// A full pass calculates a formula after the formulas it reads, also when
// they got their formula after it (so come later in the list of formula
// cells); a formula of a grid whose formulas are switched off is not
// calculated, though a formula of this grid reads it.
TEST_F(RecalcTest, AFullPassOrdersLaterFormulasFirstAndLeavesSwitchedOffGridsAlone) {
    TZuroRova* off = MakeGrid("Grid2", 5, 5);
    SetF("A1", "B1+1");
    SetF("B1", "C1*2");
    SetF("A1", "7", off);
    SetF("D1", "Grid2!A1+1");
    off->SetSpreadsheetEnabled(false);
    Watch(grid_);
    Watch(off);
    Reset();
    // Changed behind the formulas' back: only a full pass sees it.
    Cell("C1")->Value = Variant(3.0);
    Cell("A1", off)->Value = Variant(100.0);
    RecalculateFormulas(nullptr);
    EXPECT_EQ(Get("B1").AsDouble(), 6);
    EXPECT_EQ(Get("A1").AsDouble(), 7);
    EXPECT_EQ(Get("A1", off).AsDouble(), 100);
    EXPECT_EQ(Get("D1").AsDouble(), 101);
    EXPECT_EQ(evaluations_, (std::map<std::string, int>{{"A1", 1}, {"B1", 1}, {"D1", 1}}));
    EXPECT_EQ(changed_, (std::vector<std::string>{"Grid1!B1", "Grid1!A1", "Grid1!D1"}));
}

// A report late in a full pass clears most of the formulas the pass has
// already calculated, enough for the list of formula cells to be closed up:
// the pass still calculates every formula it had still to come to.
TEST_F(RecalcTest, FormulasClearedByAReportDoNotHideTheRestOfAFullPass) {
    constexpr int kRows = 3000;
    constexpr int kCleared = 1600;
    constexpr int kReportAt = 2000;
    TZuroRova* sheet = MakeGrid("Sheet", 2, kRows);
    sheet->SetSpreadsheetEnabled(false);
    for (int r = 0; r < kRows; ++r) {
        sheet->GetAbsoluteCells(0, r)->SetValue(Variant(static_cast<double>(r)));
        sheet->GetAbsoluteCells(1, r)->SetFormula(W(("A" + std::to_string(r + 1) + "+1").c_str()));
    }
    sheet->SetSpreadsheetEnabled(true);
    bool cleared = false;
    sheet->OnCellRecalculated = [&](TComponent*, TZuroRovaCell* cell) {
        if (!cleared && cell->AbsoluteRow == kReportAt) {
            cleared = true;
            for (int r = 0; r < kCleared; ++r) {
                sheet->GetAbsoluteCells(1, r)->SetFormula(WideString());
            }
        }
    };
    for (int r = 0; r < kRows; ++r) {
        sheet->GetAbsoluteCells(0, r)->Value = Variant(static_cast<double>(r + 1000));
    }
    RecalculateFormulas(nullptr);
    ASSERT_TRUE(cleared);
    for (int r = kCleared; r < kRows; ++r) {
        ASSERT_EQ(sheet->GetAbsoluteCells(1, r)->Value.AsDouble(), r + 1001) << "row " << r;
    }
}
