#pragma once
// Shared by the grid's source files; not for users of the grid.

#include "ZuroRova.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace zurorova_detail {

[[noreturn]] inline void IndexError() {
    throw EInvalidGridOperation("Grid index out of range");
}

[[noreturn]] inline void AssertionFailure(const char* what) {
    throw EInvalidGridOperation(AnsiString("Assertion failure: ") + what);
}

// Runs an export of the grid with its editor closed around it: false,
// exporting nothing, when the editor stays open; the export's answer
// otherwise, the editor shown again after it when it always shows.
template <class Export> bool ExportOutsideEditor(TZuroRova& grid, Export exportGrid) {
    if (grid.CheckEditorMode()) {
        return false;
    }
    const bool result = exportGrid();
    grid.CheckAlwaysShowEditor();
    return result;
}

// ---- What a file read into the grid may cost ----
// The heap a cell of the grid takes: the object in the allocator's block
// (16-byte steps with a word of its own), its pointer in the cell list and
// its share of the position table, which is kept at most half full; a text
// adds its body and characters.
constexpr int64_t kCellHeap =
    (int64_t(sizeof(TZuroRovaCell)) + 8 + 15) / 16 * 16 + int64_t(sizeof(void*)) + 32;
// A text Variant's own body (its two strings, its array and bounds, its
// object and reference pointers) is made in one block with its counts: 152
// bytes in a block of 160, whatever the text. A UTF-16 text longer than the
// seven units a string holds inside itself adds a block of its units and the
// terminator. (Measured: 100,000 texts of 1, 7, 8, 15 and 40 units take 160,
// 160, 192, 208 and 256 bytes each.)
constexpr int64_t kTextHeap = 160;
constexpr int64_t WideTextHeap(int64_t units) {
    return kTextHeap + (units > 7 ? ((units + 1) * 2 + 8 + 15) / 16 * 16 : 0);
}
// Refuses, with EReadError, a load whose content would take need bytes in
// all past the ceiling the load started with (LoadMemoryCeiling): ordinary
// content opens whatever it spends per byte of its file, as long as it fits
// the machine. The message names the file (a caller's lines when the name is
// empty) and what it would need; it comes before anything of the grid
// changes, as the whole of it could not be had.
void CheckLoadMemory(const AnsiString& fileName, int64_t need, int64_t ceiling);
// The words of that refusal, for callers that tell it apart.
AnsiString LoadMemoryRefusal(const AnsiString& fileName, int64_t need, int64_t ceiling);
// The words of any refusal of a load: what could not be opened (the file, or
// a caller's lines when the name is empty), why, and that the grid stayed as
// it was.
AnsiString LoadRefusal(const AnsiString& fileName, const AnsiString& cause);

// Refuses, with EWriteError, a save whose text would take need bytes past
// the ceiling (LoadMemoryCeiling): the text is made in memory before a byte
// of it is written, and cells sharing one text write it once each. what
// names the text ("The grid's text"); nothing is written.
void CheckSaveMemory(const char* what, int64_t need, int64_t ceiling);

// When a delimited text read into a grid without cells has its fields
// parsed ahead on worker threads: a text of at least minBytes, in parts of
// at least chunkBytes, by that many workers (below 0: as many as the
// machine has cores to spare, at most three). Tests make the parts tiny.
struct TDelimitedAhead {
    std::size_t minBytes = std::size_t(1) << 20;
    std::size_t chunkBytes = std::size_t(128) << 10;
    int workers = -1;
    // The parts the last such load had parsed ahead: 0 when it walked the
    // text as a whole.
    std::size_t partsAhead = 0;
};
TDelimitedAhead& DelimitedAhead();

// The shape key by which a row's measure tells the height of a real shown
// without a format, for any cell of such a real: the locale's decimal
// separator is read, nothing of the grid, so another thread may find it
// ahead of the measure (TZuroRovaGivenShapes).
uint64_t UnformattedRealShape(double v);

// Where the run of decimal digits from i on ends: eight bytes at a time in
// 8-bit text, where fields of reals spend most of their length in digits.
template <class Char> std::size_t DigitRunEnd(std::basic_string_view<Char> s, std::size_t i) {
    if constexpr (sizeof(Char) == 1 && std::endian::native == std::endian::little) {
        while (i + 8 <= s.size()) {
            uint64_t word = 0;
            std::memcpy(&word, s.data() + i, 8);
            // A digit is 0x30..0x39: after the xor its high half is zero and
            // its low half plus six stays below 16. No lane carries into
            // the next, so each byte is judged on its own.
            const uint64_t x = word ^ 0x3030303030303030u;
            const uint64_t off =
                (x & 0xF0F0F0F0F0F0F0F0u) |
                (((x & 0x0F0F0F0F0F0F0F0Fu) + 0x0606060606060606u) & 0x1010101010101010u);
            // Each lane's bits lie in its high half: halved and raised by
            // 0x78, a lane sets its top bit exactly when it was not zero.
            const uint64_t stops = ((off >> 1) + 0x7878787878787878u) & 0x8080808080808080u;
            if (stops != 0) {
                return i + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
            }
            i += 8;
        }
    }
    while (i < s.size() && s[i] >= Char('0') && s[i] <= Char('9')) {
        ++i;
    }
    return i;
}

// Fires an event handler; a handler's failure never reaches the grid.
template <class F> void Guarded(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (...) {
    }
}

// ---- Shared by the automation exports and the import ----
// The layer's folder for temporary files, and a new empty file in it whose
// name the caller deletes when done.
AnsiString TempFilesFolder();
AnsiString MakeTempFileName();
// Screen pixels to points by the grid's device resolution.
double PixelsToPointsX(const TZuroRova& grid, double pixels);
double PixelsToPointsY(const TZuroRova& grid, double pixels);
// A formula in the locale's notation to the invariant one: outside quoted
// text the list separator becomes "," and the decimal separator ".".
void ConvertFormulaSeparators(WideString& formula);
// ---- end of shared automation helpers ----

// ---- The import's helpers (ZuroRovaImport.cpp) ----
// Points to screen pixels by the grid's device resolution, rounded.
int PointsToPixelsX(const TZuroRova& grid, double points);
int PointsToPixelsY(const TZuroRova& grid, double points);
// "B2:D7" or "B2" into first and last column and row from 1; raises
// Exception for an address that names no cell.
void SplitRangeAddress(const WideString& address, int32_t& c1, int32_t& r1, int32_t& c2,
                       int32_t& r2);
// A format name such as "General" or "Short date": upper case, then lower
// case and spaces.
bool IsNamedNumberFormat(const WideString& format);
// The locale's separators in a number format to "." and ",".
void NumberFormatToInvariant(WideString& format);
// Padding codes to spaces and "[Red]" removed; a "* " fill is left.
WideString PlainNumberFormat(const WideString& format);
// Whether such a format holds a "* " fill.
bool HasFill(const WideString& plain);
// A plain format's "* " fill as the number of spaces that reproduces the
// shown text, if any does; else the format as it is.
WideString FillNumberFormat(const WideString& plain, const WideString& shown, double value);
// The letters of a date format as "d", "m" and "y", the first assignment
// whose formatting of the value gives the shown text.
bool MatchDateFormat(const WideString& format, double value, const WideString& shown,
                     WideString& result);
// The invariant formula notation to the locale's.
void FormulaToLocale(WideString& formula);
// A formula text the cell's value does not merely repeat.
bool IsFormulaText(const WideString& formula, const Variant& value);
// ---- end of the import's helpers ----

} // namespace zurorova_detail

// The update lock and the window's redraw switch, given back on every exit.
template <class F> void TZuroRova::Batch(F&& f) {
    LockUpdates();
    DisableRedraw();
    try {
        std::forward<F>(f)();
    } catch (...) {
        UnlockUpdates();
        EnableRedraw();
        throw;
    }
    UnlockUpdates();
    EnableRedraw();
}
