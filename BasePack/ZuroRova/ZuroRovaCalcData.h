#pragma once
// Internal: the recalculation's per-cell bookkeeping.

#include "ZuroRova.h"
#include "ZuroRovaProgram.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

// A position of one grid; grids are told apart by their serial, so two grids
// of one name never mix.
struct TCellKey {
    uint64_t grid = 0;
    int32_t col = 0;
    int32_t row = 0;
    friend bool operator==(const TCellKey& a, const TCellKey& b) {
        return a.grid == b.grid && a.col == b.col && a.row == b.row;
    }
    friend bool operator<(const TCellKey& a, const TCellKey& b) {
        if (a.grid != b.grid) {
            return a.grid < b.grid;
        }
        if (a.row != b.row) {
            return a.row < b.row;
        }
        return a.col < b.col;
    }
};

// Keeps the row's lowest bits as its own, so that in the open-addressed
// table (ZuroRovaFlatMap.h) neighbouring rows of one column share a group of
// slots: a chain of formulas is followed through neighbouring memory.
struct TCellKeyHash {
    std::size_t operator()(const TCellKey& k) const {
        constexpr unsigned bits = kZuroRovaFlatMapGroupBits;
        const auto row = static_cast<uint32_t>(k.row);
        uint64_t h = k.grid * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<uint64_t>(static_cast<uint32_t>(k.col)) << 32) | (row >> bits);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        return static_cast<std::size_t>((h << bits) | (row & ((1u << bits) - 1)));
    }
};

struct TZuroRovaCell::TCalcData {
    // Laid out without padding: one of these per formula cell.
    // Positions the last evaluation read, sorted, each once.
    std::vector<TCellKey> refs;
    // The program of the formula last evaluated or scanned and where it was
    // read. Every write of another text lets it go (WriteFFormula, the
    // reference rewrites), so that the text is read again; the normalised
    // text written back after an evaluation reads the same and keeps it.
    TFormulaProgramRef program;
    // Scratch of one propagation pass.
    uint64_t setPass = 0;
    uint64_t visitPass = 0;
    TFormulaOrigin programOrigin;
    // The place in the list of formula cells.
    uint32_t formulaIndex = std::numeric_limits<uint32_t>::max();
    uint32_t index = 0;
    uint32_t low = 0;
    // The formula changed since refs were recorded.
    bool refsStale = true;
    bool onStack = false;
    bool dirty = false;
};

TCellKey KeyOf(const TZuroRovaCell* cell);
TZuroRova* GridOfSerial(uint64_t serial);
void RegisterGrid(TZuroRova* grid);
void UnregisterGrid(TZuroRova* grid);
// The program of a cell's formula (not empty, the cell's current text): the
// one it holds, or read now when its text was written since or the
// separators changed.
const TFormulaProgram& CellProgram(TZuroRovaCell* cell, const WideString& formula);
// Replaces the references a cell's evaluation recorded.
void CommitReferences(TZuroRovaCell* cell, std::vector<TCellKey>&& refs);
// Largest range a formula may name (cells); "#NUM!" beyond.
extern std::size_t MaxRangeCells;
