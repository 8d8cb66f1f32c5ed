#pragma once
// A1 cell names: column letters and row digits, optional "$" marks and an
// optional grid part ending in "!".

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/WideString.h"

#include <cstdint>

// Column letters to their number (A = 1, AA = 27); raises Exception
// ("AlphaToInteger") for a character that is not a letter; empty gives 0.
// Letters beyond the 32-bit range raise too.
int32_t AlphaToInteger(const WideString& letters);
// The letters of a column number; 0 or less gives empty text.
AnsiString IntegerToAlpha(int64_t number);
bool IsA1Name(const WideString& text);
// A1 column and row numbers of a name that IsA1Name accepts; false (and
// nothing set) for text without a row or with numbers beyond 32 bits.
bool SplitA1Name(const WideString& text, int32_t& column, int32_t& row);
// Shifts the relative references of a formula. Tokenises as the formula
// engine does: string literals and function names are never shifted;
// formulas naming another grid ("!") come back unchanged.
void OffsetFormulaReferences(const WideString& formula, int columnShift, int rowShift,
                             WideString& shifted, int firstRow, int firstColumn);
// The formula of a cell copied from (sourceCol, sourceRow) as it reads at
// (targetCol, targetRow), absolute positions: every relative part shifts by
// the distance unless it would fall below 1.
void OffsetClipboardFormula(const WideString& formula, int32_t sourceCol, int32_t sourceRow,
                            int32_t targetCol, int32_t targetRow, WideString& shifted);
