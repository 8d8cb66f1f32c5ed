#pragma once
// A grid on the headless host, owned by a form, with formulas on and the
// "en" conventions; helpers to set and read cells by A1 name.

#include "BasePack/ZuroRova/ZuroRova.h"
#include "BasePack/ZuroRova/ZuroRovaA1.h"
#include "BasePack/ZuroRova/ZuroRovaConsistency.h"
#include "BasePack/ZuroRova/ZuroRovaFunctions.h"
#include "BasePack/ZuroRova/ZuroRovaSelection.h"
#include "platform/rtl/ClockService.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zrtest {

inline std::string Utf8(const WideString& w) {
    const AnsiString a = Utf8EncodeWide(w);
    return std::string(a.data(), a.size());
}

// Fails the test, naming the fault, when the grid's cells, merges or cell
// selection do not hold together.
inline void ExpectConsistent(const TZuroRova& grid) {
    std::string fault;
    EXPECT_TRUE(ZuroRovaGridConsistent(grid, fault)) << grid.GetName().c_str() << ": " << fault;
}

// The same for every grid the owner holds.
inline void ExpectGridsConsistent(const TComponent& owner) {
    for (int i = 0; i < owner.ComponentCount(); ++i) {
        if (const auto* grid = dynamic_cast<const TZuroRova*>(owner.Components(i))) {
            ExpectConsistent(*grid);
        }
    }
}

inline WideString W(const char* utf8) {
    return Utf8DecodeWide(AnsiString(utf8));
}

// A host whose editor is open (the tests put the current cell at (2, 2)),
// optionally with an
// edit control of the application's; it records what the grid asks of the
// editor and the selection.
class EditingHost : public TZuroRovaHeadlessHost {
public:
    using TZuroRovaHeadlessHost::TZuroRovaHeadlessHost;
    bool EditorMode() const override { return editorOpen; }
    void SetEditorMode(bool value) override { editorOpen = value; }
    void CheckAlwaysShowEditor() override {
        ++reopenRequests;
        editorOpen = true;
    }
    WideString GetEditorText() const override { return editorText; }
    void SetEditorText(const WideString& text) override { editorText = text; }
    AnsiString GetEditorRTF() const override { return editorRtf; }
    void SetEditorRTF(const AnsiString& rtf) override { editorRtf = rtf; }
    bool HasEditControl() const override { return editControl; }
    WideString GetEditControlText() const override { return controlText; }
    void SetEditControlText(const WideString& text) override { controlText = text; }
    void SelectionAddCoord(int col, int row, int, int) override { added.emplace_back(col, row); }
    bool editorOpen = true;
    int reopenRequests = 0;
    WideString editorText;
    AnsiString editorRtf;
    WideString controlText;
    bool editControl = false;
    std::vector<std::pair<int, int>> added;
};

using Cells = std::set<std::pair<int, int>>;

// The positions the grid's selection object holds.
inline Cells SelectedPositions(const TZuroRova* grid) {
    Cells out;
    for (int row = 0; row < grid->GetRowCount(); ++row) {
        for (int col = 0; col < grid->GetColCount(); ++col) {
            if (grid->GetCellSelection()->IsCoordSelected(col, row)) {
                out.insert({col, row});
            }
        }
    }
    return out;
}

// A host that records the repaint requests, with a settable visibility and
// an editor that may be open and may refuse to close.
class RecordingHost : public TZuroRovaHeadlessHost {
public:
    using TZuroRovaHeadlessHost::TZuroRovaHeadlessHost;
    void Invalidate() override { ++wholeGrid; }
    void InvalidateCell(int col, int row) override { cells.emplace_back(col, row); }
    void InvalidateGridRect(const TRect& rect) override { rects.push_back(rect); }
    bool IsVisible() const override { return visible; }
    bool EditorMode() const override { return editorOpen; }
    bool CloseEditor() override {
        if (editorRefuses) {
            return false;
        }
        editorOpen = false;
        return true;
    }
    void CheckAlwaysShowEditor() override { ++reopenRequests; }

    // Forgets what was recorded.
    void Reset() {
        wholeGrid = 0;
        cells.clear();
        rects.clear();
        reopenRequests = 0;
    }
    bool Quiet() const { return wholeGrid == 0 && cells.empty() && rects.empty(); }

    int wholeGrid = 0;
    std::vector<std::pair<int, int>> cells;
    std::vector<TRect> rects;
    bool visible = false;
    bool editorOpen = false;
    bool editorRefuses = false;
    int reopenRequests = 0;
};

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = FormatSettings;
        SetFormatSettingsPreset("en");
        form_ = std::make_unique<TComponent>(nullptr);
        grid_ = MakeGrid("Grid1", 26, 100);
    }
    void TearDown() override {
        form_.reset();
        FormatSettings = saved_;
        SetClockService(nullptr);
    }

    TZuroRova* MakeGrid(const char* name, int cols, int rows) {
        auto* grid = new TZuroRova(form_.get());
        // The model's tests run on a host that is never shown.
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        grid->SetName(name);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        grid->SetSpreadsheetEnabled(true);
        return grid;
    }

    TZuroRovaCell* Cell(const char* name, TZuroRova* grid = nullptr) {
        return (grid ? grid : grid_)->CellByName(name);
    }
    void Set(const char* name, const Variant& v, TZuroRova* grid = nullptr) {
        Cell(name, grid)->SetValue(v);
    }
    void SetF(const char* name, const char* formula, TZuroRova* grid = nullptr) {
        Cell(name, grid)->SetFormula(W(formula));
    }
    Variant Get(const char* name, TZuroRova* grid = nullptr) { return Cell(name, grid)->Value; }
    std::string Text(const char* name, TZuroRova* grid = nullptr) {
        return Utf8(Cell(name, grid)->GetPlainText());
    }

    // The value of a formula evaluated in a scratch cell.
    Variant Eval(const char* formula) {
        TZuroRovaCell* cell = grid_->GetAbsoluteCells(25, 99);
        cell->SetFormula(WideString());
        cell->SetFormula(W(formula));
        Variant v = cell->Value;
        cell->SetFormula(WideString());
        return v;
    }
    std::string EvalText(const char* formula) {
        TZuroRovaCell* cell = grid_->GetAbsoluteCells(25, 99);
        cell->SetFormula(WideString());
        cell->SetFormula(W(formula));
        std::string t = Utf8(cell->GetPlainText());
        cell->SetFormula(WideString());
        return t;
    }

    std::unique_ptr<TComponent> form_;
    TZuroRova* grid_ = nullptr;
    TFormatSettings saved_;
};

// The same grid with one fixed row and one fixed column, and its host.
// A grid test whose edits must leave every grid it made whole: the cells,
// merges and cell selections are checked when it ends.
template <typename Base> class Checked : public Base {
protected:
    void TearDown() override {
        if (this->form_) {
            ExpectGridsConsistent(*this->form_);
        }
        Base::TearDown();
    }
};

class FixedGridTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        grid_->SetFixedRows(1);
        grid_->SetFixedCols(1);
        host_ = grid_->HeadlessHost();
        host_->TakeRepaintCount();
    }
    TZuroRovaHeadlessHost* host_ = nullptr;
};

} // namespace zrtest
