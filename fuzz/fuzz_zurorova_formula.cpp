// Evaluates fuzzed formula text in a small grid of values and formulas, then
// passes every formula through the cell-ID rewrites around a row deletion and
// shifts it with OffsetFormulaReferences. Nothing may crash or hang; the
// rewrite of a formula without references leaves it as it was.
#include "BasePack/ZuroRova/ZuroRova.h"
#include "BasePack/ZuroRova/ZuroRovaA1.h"
#include "BasePack/ZuroRova/ZuroRovaCalcData.h"
#include "FuzzSupport.h"
#include "platform/rtl/Locale.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using qvfuzz::Check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    static bool once = [] {
        SetFormatSettingsPreset("en");
        // Ranges stay small so that a fuzzed A1:IV65536 costs little.
        MaxRangeCells = 20000;
        return true;
    }();
    (void)once;
    // The first byte picks the locale; the rest is the formula as UTF-8.
    if (size > 0 && (data[0] & 1)) {
        SetFormatSettingsPreset("de");
    } else {
        SetFormatSettingsPreset("en");
    }
    const std::string text(reinterpret_cast<const char*>(data) + (size ? 1 : 0),
                           size ? size - 1 : 0);
    const WideString formula = Utf8DecodeWide(AnsiString(text));

    TComponent form(nullptr);
    auto* grid = new TZuroRova(&form);
    grid->SetName("Grid1");
    grid->SetColCount(6);
    grid->SetRowCount(6);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    auto* other = new TZuroRova(&form);
    other->SetName("Grid2");
    other->SetSpreadsheetEnabled(true);
    grid->SetSpreadsheetEnabled(true);

    grid->GetAbsoluteCells(0, 0)->SetValue(Variant(1.5));
    grid->GetAbsoluteCells(1, 0)->SetValue(Variant(WideString(u"text")));
    grid->GetAbsoluteCells(2, 0)->SetValue(Variant(true));
    grid->GetAbsoluteCells(0, 1)->SetValue(Variant::FromDate(36526.5));
    grid->GetAbsoluteCells(1, 1)->SetValue(Variant::FromCurrency(12345));
    grid->GetAbsoluteCells(2, 1)->SetFormula(u"A1*2");
    other->CellByName("A1")->SetValue(Variant(7));

    TZuroRovaCell* target = grid->GetAbsoluteCells(3, 3);
    target->SetFormula(formula);
    grid->GetAbsoluteCells(4, 4)->SetFormula(formula);
    grid->GetAbsoluteCells(0, 2)->SetFormula(u"D4+1");
    (void)target->GetPlainText();

    // Rewrites around a deletion of row 2.
    FormulasToCellIDs();
    grid->UsedCells->DeleteID2(1);
    grid->UsedRows->DeleteID(1);
    grid->SetRowCount(grid->GetRowCount() - 1);
    FormulasFromCellIDs();
    RecalculateFormulas(nullptr);
    for (TZuroRovaCell* cell : FormulaCellsSnapshot()) {
        (void)cell->GetPlainText();
    }

    WideString shifted;
    OffsetFormulaReferences(formula, 1, 1, shifted, 1, 1);
    OffsetFormulaReferences(formula, -3, -3, shifted, 1, 1);
    if (formula.view().find_first_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz$") ==
        std::u16string_view::npos) {
        OffsetFormulaReferences(formula, 1, 1, shifted, 1, 1);
        Check(shifted == formula, "a formula without letters is shifted");
    }
    return 0;
}
