/*
 * Converts between column letters and numbers, recognises A1 cell names and rewrites the
 * references of a formula that moves. OffsetClipboardFormula turns two positions into a distance
 * and passes it to OffsetFormulaReferences, which scans the text once from left to right. Whatever
 * is no reference is copied; a name that IsA1Name accepts is taken apart, shifted and put together
 * again with AlphaToInteger and IntegerToAlpha. No state is kept between calls.
 */
#include "ZuroRovaA1.h"

#include "ZuroRovaFunctions.h"
#include "ZuroRovaValues.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <string>

namespace {

bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

// Reads the letters from the right as base 26 digits worth 1 to 26, with no zero digit: "AB" gives
// 2 + 1 * 26 = 28. Upper and lower case count the same.
int32_t AlphaToInteger(const WideString& letters) {
    int64_t result = 0;
    int64_t weight = 1;
    const std::u16string_view v = letters.view();
    for (std::size_t k = v.size(); k-- > 0;) {
        const char16_t c = v[k];
        // The weight of a seventh letter, 26^6, still fits 32 bits; that of an eighth does not, so
        // the loop raises long before the 64-bit arithmetic could overflow.
        if (!IsLetter(c) || weight > INT32_MAX) {
            throw Exception("AlphaToInteger");
        }
        const int place = (c >= u'a' ? c - u'a' : c - u'A') + 1;
        result += place * weight;
        if (result > INT32_MAX) {
            throw Exception("AlphaToInteger");
        }
        weight *= 26;
    }
    return static_cast<int32_t>(result);
}

AnsiString IntegerToAlpha(int64_t n) {
    std::string out;
    while (n > 0) {
        // Taking 1 off before both the remainder and the division makes up for the missing zero
        // digit: 52 gives 'Z' and leaves 1, which gives 'A', so "AZ".
        const int64_t r = (n - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + r));
        n = (n - 1) / 26;
    }
    return AnsiString(out);
}

// Checks the shape only, after the first "!" if there is one. Sizes are not checked, so a name
// that passes can still hold a column or row beyond 32 bits.
bool IsA1Name(const WideString& text) {
    const std::u16string_view v = text.view();
    std::size_t p = v.find(u'!');
    p = p == std::u16string_view::npos ? 0 : p + 1;
    if (p < v.size() && v[p] == u'$') {
        ++p;
    }
    if (p >= v.size() || !IsLetter(v[p])) {
        return false;
    }
    while (p < v.size() && IsLetter(v[p])) {
        ++p;
    }
    if (p >= v.size()) {
        return false;
    }
    if (v[p] == u'$') {
        ++p;
    }
    // The first row digit must be 1 to 9, which rules out row 0 and leading zeros such as "A01".
    if (p >= v.size() || v[p] < u'1' || v[p] > u'9') {
        return false;
    }
    while (p < v.size() && IsDigit(v[p])) {
        ++p;
    }
    return p == v.size();
}

// Takes everything before the first digit as the column and drops each "$", so "$B$12" gives
// column 2 and row 12. It relies on the caller having checked the shape.
bool SplitA1Name(const WideString& text, int32_t& column, int32_t& row) {
    const std::u16string_view v = text.view();
    std::size_t p = v.find(u'!');
    p = p == std::u16string_view::npos ? 0 : p + 1;
    std::u16string letters;
    while (p < v.size() && !IsDigit(v[p])) {
        if (v[p] != u'$') {
            letters += v[p];
        }
        ++p;
    }
    if (p >= v.size()) {
        return false;
    }
    int64_t r = 0;
    for (; p < v.size(); ++p) {
        if (!IsDigit(v[p])) {
            throw EConvertError("'" + WideString(v.substr(p)).ToAnsi() +
                                "' is not a valid integer value");
        }
        r = r * 10 + (v[p] - u'0');
        if (r > INT32_MAX) {
            return false;
        }
    }
    // The outputs are written last, so neither changes when the row is refused or AlphaToInteger
    // raises.
    column = AlphaToInteger(WideString(letters));
    row = static_cast<int32_t>(r);
    return true;
}

void OffsetFormulaReferences(const WideString& formula, int columnShift, int rowShift,
                             WideString& shifted, int firstRow, int firstColumn) {
    const std::u16string_view v = formula.view();
    if (v.find(u'!') != std::u16string_view::npos) {
        shifted = formula;
        return;
    }
    std::u16string out;
    std::size_t i = 0;
    while (i < v.size()) {
        const char16_t c = v[i];
        if (c == u'"') {
            // A string literal, doubled quotes inside, copied as it is.
            out += c;
            ++i;
            while (i < v.size()) {
                out += v[i];
                if (v[i] == u'"') {
                    if (i + 1 < v.size() && v[i + 1] == u'"') {
                        out += v[i + 1];
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
        if (IsDigit(c) || c == DecimalSeparatorWide()) {
            // A number: its digits (and an exponent) are no reference.
            while (i < v.size() &&
                   (IsDigit(v[i]) || v[i] == DecimalSeparatorWide() ||
                    ((v[i] == u'e' || v[i] == u'E') && i + 1 < v.size() &&
                     (IsDigit(v[i + 1]) || v[i + 1] == u'+' || v[i + 1] == u'-')))) {
                // The loop condition has already made sure that a character follows the "e".
                // Without the exponent rule the "E5" of "1E5" would be taken for a cell.
                if ((v[i] == u'e' || v[i] == u'E') && (v[i + 1] == u'+' || v[i + 1] == u'-')) {
                    out += v[i++];
                }
                out += v[i++];
            }
            continue;
        }
        if (!(IsLetter(c) || c == u'$' || c == u'_' || c == u'#' || c == u'\'')) {
            out += c;
            ++i;
            continue;
        }
        // An identifier as the engine reads it.
        std::size_t j = i;
        // A quote opens a quoted part only as the first character of the word; inside it any
        // character belongs to the word. Such a word fails IsA1Name and is copied unchanged.
        bool quoted = false;
        while (j < v.size()) {
            const char16_t d = v[j];
            if (quoted) {
                if (d == u'\'') {
                    quoted = false;
                }
                ++j;
                continue;
            }
            if (j == i && d == u'\'') {
                quoted = true;
                ++j;
                continue;
            }
            if (IsLetter(d) || IsDigit(d) || d == u'_' || d == u'!' || d == u'$' || d == 27 ||
                (j == i && d == u'#')) {
                ++j;
            } else {
                break;
            }
        }
        const std::u16string_view word = v.substr(i, j - i);
        i = j;
        const WideString name(word);
        // Names that pass have letters, an optional "$" and at least one digit, so the indexing of
        // word below needs no further bounds checks.
        if (!IsA1Name(name) || FindGridFunction(name.ToAnsi()) >= 0) {
            out += word;
            continue;
        }
        std::size_t p = 0;
        const bool absCol = word[p] == u'$';
        if (absCol) {
            ++p;
        }
        std::u16string letters;
        while (p < word.size() && IsLetter(word[p])) {
            letters += word[p++];
        }
        const bool absRow = word[p] == u'$';
        if (absRow) {
            ++p;
        }
        int64_t row = 0;
        bool rowOk = true;
        for (std::size_t k = p; k < word.size(); ++k) {
            row = row * 10 + (word[k] - u'0');
            if (row > INT32_MAX) {
                rowOk = false;
                break;
            }
        }
        int64_t col = 0;
        try {
            col = AlphaToInteger(WideString(letters));
        } catch (const Exception&) {
            // One flag covers both parts: a column or a row too large for 32 bits leaves the whole
            // word as it was written.
            rowOk = false;
        }
        if (!rowOk) {
            out += word;
            continue;
        }
        // Column and row are judged separately. With both shifts -2 and both limits 1, "B5"
        // becomes "B3": the column would fall to 0 and stays, the row moves.
        if (!absCol && col >= firstColumn && col + columnShift >= 1 &&
            col + columnShift <= INT32_MAX) {
            col += columnShift;
        }
        if (!absRow && row >= firstRow && row + rowShift >= 1 && row + rowShift <= INT32_MAX) {
            row += rowShift;
        }
        if (absCol) {
            out += u'$';
        }
        out += AnsiToWide(IntegerToAlpha(col)).view();
        if (absRow) {
            out += u'$';
        }
        out += AnsiToWide(IntToStr(row)).view();
    }
    shifted = WideString(std::move(out));
}

void OffsetClipboardFormula(const WideString& formula, int32_t sourceCol, int32_t sourceRow,
                            int32_t targetCol, int32_t targetRow, WideString& shifted) {
    // A distance beyond the int range moves every part off the sheet, which
    // leaves it as it is, as the clamped distance does.
    auto distance = [](int32_t from, int32_t to) {
        return static_cast<int>(
            std::clamp<int64_t>(static_cast<int64_t>(to) - from, INT32_MIN, INT32_MAX));
    };
    // Limits of 1 let every relative part move. Copying from column 2 to column 4 in the same row
    // turns "A1+$B2" into "C1+$B2".
    OffsetFormulaReferences(formula, distance(sourceCol, targetCol), distance(sourceRow, targetRow),
                            shifted, 1, 1);
}
