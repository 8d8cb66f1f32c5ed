#pragma once
// The grid formulas' process-wide side: finding the grid a formula names and
// the formula bookkeeping every grid shares (ZuroRovaCalc.cpp). The grid's
// units include it where they set, rewrite or recalculate formulas;
// programs reach it through ZuroRova.h.

#include "platform/rtl/WideString.h"

#include <cstdint>
#include <vector>

class TComponent;
class TZuroRova;
class TZuroRovaCell;

// Searches the components owned, directly or further down, by the root for a
// grid of that name (ignoring case).
bool FindGridByName(const WideString& name, TComponent* root, TZuroRova*& grid);
// The grid a formula of the given grid names: its parent form's grids first,
// then the application's.
TZuroRova* FindGridFrom(TZuroRova* grid, const WideString& name);

// ---------------------------------------------------------------------------
// Formula state shared by all grids (ZuroRovaCalc.cpp)
//
// One set for the whole process: the formula cells in the order they got
// their formula, the pass number, who refers to whom and the grids by serial.
// It is plain data without a lock and belongs to the UI thread, where
// formulas are set, rewritten and calculated; every function below is called
// there only. The one contact from elsewhere is the referrer lookup
// (FindCellReferrers) that a changed value makes: a fill worker's grid holds
// no formulas, so the lookup only reads and finds nothing, which is sound
// only while no formula refers to a grid that is being filled.

// Pass numbers only grow.
uint64_t GetRecalcCounter();
uint64_t NextRecalcPass();
// Every cell holding a formula, in the order the cells got their formula.
std::vector<TZuroRovaCell*> FormulaCellsSnapshot();
int FormulaCellCount();
// Records that a formula cell read a position; false (nothing recorded) for
// the cell's own position.
bool AddCellReference(TZuroRovaCell* cell, TZuroRova* grid, int32_t col, int32_t row);
void RemoveCellReferences(TZuroRovaCell* cell);
bool CellRefersTo(TZuroRovaCell* cell, TZuroRovaCell* other);
bool FindCellReferrers(TZuroRovaCell* cell);
void ClearCellReferences();
// Full recalculation (no changed cell) or the cells depending on one.
void RecalculateFormulas(TZuroRovaCell* changed);
// Around a structural edit: every formula names its cells by grid and cell
// ID, then by their A1 names at their new places; a reference to a cell the
// edit destroyed becomes "#REF!" whichever lines went.
void FormulasToCellIDs();
void FormulasFromCellIDs();

// Internal: after a cell, row or column moved in the form designer, spans
// meeting other cells narrow (up to the last column and row given), formulas
// are recalculated and the grid repainted.
void AfterDesignMove(TZuroRova* grid, int32_t lastCol, int32_t lastRow);

// Internal: the readers of a position live with the cell that holds it when
// the cell has formula bookkeeping, in the table of readers otherwise; never
// in both. The grid's cell list tells when a cell leaves a position (before
// its place in the position index goes, col and row being that place) and
// when it takes one (after it is in the index), and a cell that gets its
// bookkeeping in its place says so too.
void CellLeavesPlace(TZuroRovaCell* cell, int32_t col, int32_t row);
void CellTakesPlace(TZuroRovaCell* cell);
void CellGotCalcData(TZuroRovaCell* cell);

// Internal: formula list membership and the propagation road.
void RegisterFormulaCell(TZuroRovaCell* cell);
void UnregisterFormulaCell(TZuroRovaCell* cell);
// Recalculates the dependants of changed cells (and the cells themselves
// when evaluateStart): each at most once, after the cells it refers to and
// only when one of them changed; cycles get "#CircRef!".
// True when a start cell's own value changed.
bool PropagateChange(const std::vector<TZuroRovaCell*>& start, bool evaluateStart);
