// Text and picture exchange: delimited text files (CSV with the locale's
// list separator, tab-delimited), the lines of a string list, a picture of
// the whole grid, and the export tag and progress dispatchers. The delimited
// text and the string list are the reader's and the writer's
// (ZuroRovaTextFile.h), which see the grid through its cell access; the
// picture stays with the grid, as it paints the window itself.
//
// Reading a delimited text is lenient with other programs: a double quote
// opens a quoted field only at the start of a field, a quoted field that
// never closes is read again as plain text from its quote, and text without
// a byte-order mark is taken as UTF-8 when it is valid UTF-8 with a byte
// above 0x7F (as the display edge of the layer takes 8-bit text), else as
// Windows-1252. The reader finds the rows and columns the text needs, and
// the memory its cells would take, before it stores anything; it grows the
// counts once, and an empty field makes no cell.
#include "ZuroRovaCalc.h"
#include "ZuroRovaSelection.h"
#include "ZuroRovaTextFile.h"
#include "ZuroRovaValues.h"
#include "ZuroRova_p.h"

#include "platform/gui/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr char16_t kReplacement = 0xFFFD;
// The largest count of rows or columns the grid takes.
constexpr int64_t kMaxLineCount = 134217725;
// The most pixels a picture may have at 32 bits (the layer's picture bound).
constexpr int64_t kMaxBitmapBytes = int64_t(256) << 20;

char16_t ListOrTab(int kind) {
    return kind == 1 ? u'\t' : ListSeparatorWide();
}

// ---------------------------------------------------------------------------
// Decoding

// UTF-8 bytes as 16-bit text: each malformed or cut-off sequence (its
// longest start that could still have become a character) becomes one
// U+FFFD. The three-byte forms of surrogate halves are read as the halves
// they name: the writer encodes text unit by unit, so a half on its own
// comes back as it went.
void AppendUtf8(std::u16string& out, const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out += lead != 0 ? static_cast<char16_t>(lead) : kReplacement;
            ++i;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(Utf8SequenceLength(lead));
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // The second byte's range excludes overlong forms and codes above
        // U+10FFFF; the later bytes are any continuation byte.
        const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        char32_t code = lead & (0x7F >> length);
        std::size_t k = 1;
        for (; k < length && i + k < n; ++k) {
            const unsigned char b = p[i + k];
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
                break;
            }
            code = (code << 6) | (b & 0x3F);
        }
        if (k < length) {
            out += kReplacement;
            i += k;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
}

// Whether 8-bit text without a mark is UTF-8: well formed (no surrogate
// halves) with at least one byte above 0x7F, as the display edge decides.
bool ReadsAsUtf8(const unsigned char* p, std::size_t n) {
    bool high = false;
    for (std::size_t i = 0; i < n;) {
        // Mostly plain ASCII: eight bytes at a time while none is above 0x7F.
        uint64_t eight = 0;
        if (i + 8 <= n && (std::memcpy(&eight, p + i, 8), (eight & 0x8080808080808080u) == 0)) {
            i += 8;
            continue;
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        high = true;
        char32_t code = 0;
        const std::size_t length = Utf8Decode(p + i, n - i, code);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return high;
}

void AppendUtf16(std::u16string& out, const unsigned char* p, std::size_t n, bool bigEndian) {
    // A final odd byte is no character; unpaired surrogates stay as they are.
    out.reserve(n / 2);
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const char16_t unit = bigEndian ? static_cast<char16_t>((p[i] << 8) | p[i + 1])
                                        : static_cast<char16_t>(p[i] | (p[i + 1] << 8));
        out += unit != 0 ? unit : kReplacement;
    }
}

bool HasByteOrderMark(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
           bytes.starts_with("\xEF\xBB\xBF");
}

} // namespace

WideString DecodeDelimitedText(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::u16string out;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        AppendUtf16(out, p + 2, n - 2, false);
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        AppendUtf16(out, p + 2, n - 2, true);
    } else if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        out.reserve(n - 3);
        AppendUtf8(out, p + 3, n - 3);
    } else if (ReadsAsUtf8(p, n)) {
        out.reserve(n);
        AppendUtf8(out, p, n);
    } else {
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            out += p[i] != 0 ? AnsiCharToWide(p[i]) : kReplacement;
        }
    }
    return WideString(std::move(out));
}

namespace {

// ---------------------------------------------------------------------------
// Scanning

// Walks the fields of a delimited text of 8-bit bytes or of UTF-16 units,
// calling store(row, column, field, filled, span) for each field that ends
// at a separator or a line feed and for a last field that is not empty;
// filled tells whether the field holds text and span is the count of units
// it took in the text (its text is never longer). With Collect false the
// fields are found but their text is not built (field is empty).
//
// A double quote at the start of a field (carriage returns do not count)
// opens a quoted field: in it a doubled quote adds one, the separator is
// added, a line feed adds CR LF, a carriage return is dropped, and a lone
// quote closes it; what follows up to the separator or line end is added as
// it is. A quote anywhere else is an ordinary character. A quoted field
// that never closes is read again from its quote as unquoted text.
//
// A field without quotes and carriage returns is handed over in place,
// without a copy.
//
// Work stays linear: a quoted field that fails to close shows that every
// run of quotes after it has an even length, and a quote that opens a
// later field starts such a run, so its field closes within that run.
// Whether any of the eight bytes of word is the byte whose copies fill
// `copies` (0x0101010101010101 times it), or a control byte below 0x0E
// (line feed and carriage return among them): exact, no byte is taken for
// either. The two tests share their last step.
inline bool HasByteOrControl(uint64_t word, uint64_t copies) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t x = word ^ copies;
    return (((x - kOnes) & ~x) | ((word - kOnes * 0x0E) & ~word)) & 0x8080808080808080u;
}

// A part of the text is walked from a row start `from` up to the row start
// `stop`, its rows counted from 0: a quoted field still looks for its
// closing quote in the whole text, as a walk of the whole does.
template <bool Collect, class Char, class Store>
void ScanDelimited(std::basic_string_view<Char> text, Char separator, Store&& store,
                   std::size_t from = 0, std::size_t stop = std::string_view::npos) {
    using View = std::basic_string_view<Char>;
    std::basic_string<Char> buffer;
    const Char* p = text.data();
    const std::size_t n = text.size();
    int64_t row = 0;
    int64_t col = 0;
    std::size_t i = from;
    for (;;) {
        const std::size_t begin = i;
        bool quoted = false; // the field's text so far is in buffer
        bool filled = false;
        if constexpr (Collect) {
            buffer.clear();
        }
        while (i < n && p[i] == Char('\r')) {
            ++i;
        }
        if (i < n && p[i] == Char('"')) {
            std::size_t j = i + 1;
            while (j < n) {
                const Char d = p[j];
                if (d == Char('"')) {
                    if (j + 1 < n && p[j + 1] == Char('"')) {
                        if constexpr (Collect) {
                            buffer += Char('"');
                        }
                        filled = true;
                        j += 2;
                        continue;
                    }
                    quoted = true;
                    ++j;
                    break;
                }
                if (d == Char('\n')) {
                    if constexpr (Collect) {
                        buffer += Char('\r');
                        buffer += Char('\n');
                    }
                    filled = true;
                } else if (d != Char('\r')) {
                    if constexpr (Collect) {
                        buffer += d;
                    }
                    filled = true;
                }
                ++j;
            }
            if (quoted) {
                i = j;
            } else {
                // Never closed: the quote is an ordinary character and the
                // field goes on from it as unquoted text.
                if constexpr (Collect) {
                    buffer.clear();
                }
                filled = false;
            }
        }
        // The unquoted rest, up to the separator or the line end.
        const std::size_t runStart = i;
        bool returns = false;
        // Carriage returns with characters after them, and where the last
        // character ends: returns only at the end (a CR LF line end) are
        // cut off the field in place.
        bool innerReturns = false;
        std::size_t charsEnd = i;
        bool chars = false;
        if constexpr (sizeof(Char) == 1) {
            // 8-bit text: eight bytes at a time while none of them ends the
            // field or is a carriage return (or another control byte, which
            // the byte-by-byte rest reads).
            const uint64_t seps = 0x0101010101010101u * static_cast<unsigned char>(separator);
            while (i + 8 <= n) {
                uint64_t eight = 0;
                std::memcpy(&eight, p + i, 8);
                if (HasByteOrControl(eight, seps)) {
                    break;
                }
                chars = true;
                i += 8;
            }
            charsEnd = i;
        }
        while (i < n) {
            const Char c = p[i];
            if (c == separator || c == Char('\n')) {
                break;
            }
            if (c == Char('\r')) {
                returns = true;
            } else {
                chars = true;
                innerReturns = returns;
                charsEnd = i + 1;
            }
            ++i;
        }
        filled = filled || chars;
        View field;
        if constexpr (Collect) {
            if (!quoted && !innerReturns) {
                field = View(p + runStart, (returns ? charsEnd : i) - runStart);
            } else {
                for (std::size_t k = runStart; k < i; ++k) {
                    if (p[k] != Char('\r')) {
                        buffer += p[k];
                    }
                }
                field = View(buffer);
            }
        }
        if (i < n) {
            store(row, col, field, filled, i - begin);
            if (p[i] == Char('\n')) {
                ++row;
                col = 0;
            } else {
                ++col;
            }
            ++i;
            if (i >= stop) {
                break;
            }
            continue;
        }
        if (filled) {
            store(row, col, field, filled, i - begin);
        }
        break;
    }
}

// Whether a field is a plain number in the given decimal separator: an
// optional sign, digits, an optional separator with digits after it, and an
// optional exponent with digits. Such text reads as the same real whatever
// else the cell value conversion would try, so it is read straight; with
// Parse false only the form is checked.
template <bool Parse, class Char>
bool PlainNumber(std::basic_string_view<Char> field, char decimal, double& value) {
    const std::size_t n = field.size();
    if (n == 0 || n > 64) {
        return false;
    }
    if constexpr (Parse && sizeof(Char) == 1) {
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        // Text that begins with a digit, after a minus at most, is a plain
        // number exactly when from_chars reads all of it with the full stop
        // as the separator: it takes nothing that the form below refuses
        // (no infinity or NaN begins with a digit), and the form's answer
        // was the same reading.
        if (decimal == '.' && (digit(field[0]) || (field[0] == '-' && n > 1 && digit(field[1])))) {
            const auto [end, error] = std::from_chars(field.data(), field.data() + n, value);
            return error == std::errc() && end == field.data() + n && std::isfinite(value);
        }
    }
    std::size_t i = 0;
    if (field[0] == Char('-') || field[0] == Char('+')) {
        ++i;
    }
    const std::size_t intStart = i;
    i = zurorova_detail::DigitRunEnd(field, i);
    if (i == intStart) {
        return false;
    }
    std::size_t point = n;
    if (i < n && field[i] == Char(static_cast<unsigned char>(decimal))) {
        point = i++;
        i = zurorova_detail::DigitRunEnd(field, i);
    }
    if (i < n && (field[i] == Char('e') || field[i] == Char('E'))) {
        ++i;
        if (i < n && (field[i] == Char('-') || field[i] == Char('+'))) {
            ++i;
        }
        const std::size_t expStart = i;
        i = zurorova_detail::DigitRunEnd(field, i);
        if (i == expStart) {
            return false;
        }
    }
    if (i != n) {
        return false;
    }
    if constexpr (Parse) {
        if constexpr (sizeof(Char) == 1) {
            // Read in place where the text is already as from_chars reads it.
            if (decimal == '.' && field[0] != Char('+')) {
                const auto [end, error] = std::from_chars(field.data(), field.data() + n, value);
                return error == std::errc() && end == field.data() + n && std::isfinite(value);
            }
        }
        char c[64];
        std::size_t k = 0;
        for (std::size_t j = field[0] == Char('+') ? 1 : 0; j < n; ++j) {
            c[k++] = j == point ? '.' : static_cast<char>(field[j]);
        }
        const auto [end, error] = std::from_chars(c, c + k, value);
        return error == std::errc() && end == c + k && std::isfinite(value);
    }
    return true;
}

// Whether plain numbers may be read straight under the present settings:
// the decimal separator is no character of a number's other parts, and no
// currency text could be found inside one (which would make it currency).
bool PlainNumbersReadStraight(char& decimal) {
    decimal = FormatSettings.DecimalSeparator;
    const std::string_view numberChars("0123456789+-eE");
    if (numberChars.find(decimal) != std::string_view::npos) {
        return false;
    }
    for (const char c : FormatSettings.CurrencyString.view()) {
        if (c == decimal || numberChars.find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// One cell's text as a field of a delimited line: CR LF as LF, quoted (inner
// quotes doubled) when it holds a line feed, the separator or a quote.
void AppendField(std::u16string& line, const WideString& plain, char16_t separator) {
    const std::u16string_view v = plain.view();
    std::u16string joined;
    joined.reserve(v.size());
    bool quote = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char16_t c = v[i];
        if (c == u'\r' && i + 1 < v.size() && v[i + 1] == u'\n') {
            continue;
        }
        quote = quote || c == u'\n' || c == separator || c == u'"';
        joined += c;
    }
    if (quote) {
        line += QuoteWide(WideString(std::move(joined))).view();
    } else {
        line += joined;
    }
}

// The same field in 8-bit text: false when a character has no byte of the
// code page that reads back as it.
template <class Char>
bool AppendAnsiField(std::string& out, std::basic_string_view<Char> v, char separator) {
    bool quote = false;
    for (const Char c : v) {
        quote = quote || c == Char('\n') || c == Char(static_cast<unsigned char>(separator)) ||
                c == Char('"');
    }
    if (quote) {
        out += '"';
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto c = static_cast<char16_t>(v[i]);
        if (c == u'\r' && i + 1 < v.size() && v[i + 1] == Char('\n')) {
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            if (quote && c == u'"') {
                out += '"';
            }
            continue;
        }
        char b = 0;
        if (!WideCharToAnsi(c, b) || AnsiCharToWide(static_cast<unsigned char>(b)) != c) {
            return false;
        }
        out += b;
    }
    if (quote) {
        out += '"';
    }
    return true;
}

// What a delimited text becomes in the grid, found before anything is
// stored: the extent of its fields and the heap its cells would take.
struct TDelimitedExtent {
    int64_t lastRow = -1;
    int64_t lastCol = -1;
    int64_t cells = 0;
    int64_t cellBytes = 0;
};

using zurorova_detail::kCellHeap;

// One walk of the measure, from the row start `from` to the first field end
// at or past `stop`: its extent (rows counted from its first) and where and
// how it stopped.
struct TMeasuredStretch {
    TDelimitedExtent extent;
    std::size_t end = 0;  // just past the last field's separator or line feed
    bool endsRow = false; // that was a line feed
    std::vector<std::size_t> rowStarts;
};

// With chunkBytes above 0 it also notes in rowStarts where parts of the
// text of at least that many units begin: each at a row start, so outside
// quotes, the first at `from`.
template <class Char>
void MeasureStretch(std::basic_string_view<Char> text, Char separator, char decimal,
                    bool numbersStraight, std::size_t chunkBytes, std::size_t from,
                    std::size_t stop, TMeasuredStretch& out) {
    TDelimitedExtent& extent = out.extent;
    const Char* base = text.data();
    std::size_t at = from; // where the next field starts
    std::size_t nextChunk = chunkBytes > 0 ? from + chunkBytes : std::string_view::npos;
    if (chunkBytes > 0) {
        out.rowStarts.assign(1, from);
    }
    ScanDelimited<false>(
        text, separator,
        [&](int64_t row, int64_t col, std::basic_string_view<Char>, bool filled, std::size_t span) {
            extent.lastRow = std::max(extent.lastRow, row);
            extent.lastCol = std::max(extent.lastCol, col);
            const std::size_t start = at;
            at += span + 1;
            if (col == 0 && start >= nextChunk) {
                out.rowStarts.push_back(start);
                nextChunk = start + chunkBytes;
            }
            if (!filled) {
                return;
            }
            ++extent.cells;
            double unused = 0;
            const std::basic_string_view<Char> raw(base + start, span);
            if (!numbersStraight || !PlainNumber<false>(raw, decimal, unused)) {
                extent.cellBytes += zurorova_detail::WideTextHeap(int64_t(span));
            }
            extent.cellBytes += kCellHeap;
        },
        from, stop);
    out.end = at;
    out.endsRow = at > from && at <= text.size() && base[at - 1] == Char('\n');
}

// The extent of the whole text. With helpers above 0 the text is cut into
// stretches that begin after a line feed, each measured on a thread of its
// own; a line feed inside quotes starts no row, so a stretch counts only
// once the walk before it has stopped right at its start after a line feed,
// and from the first one that does not the rest is walked again in one go.
// The figures are then those of one walk of the whole; only the places
// where parts begin (rowStarts, with chunkBytes above 0) may differ.
template <class Char>
TDelimitedExtent MeasureDelimited(std::basic_string_view<Char> text, Char separator, char decimal,
                                  bool numbersStraight, std::size_t chunkBytes = 0,
                                  std::vector<std::size_t>* rowStarts = nullptr, int helpers = 0) {
    const std::size_t n = text.size();
    std::vector<std::size_t> starts(1, 0);
    for (int k = 1; k <= helpers; ++k) {
        const std::size_t cut =
            n / static_cast<std::size_t>(helpers + 1) * static_cast<std::size_t>(k);
        const std::size_t feed = text.find(Char('\n'), std::max(cut, starts.back()));
        if (feed == std::string_view::npos || feed + 1 >= n) {
            break;
        }
        starts.push_back(feed + 1);
    }
    std::vector<TMeasuredStretch> stretches(starts.size());
    const auto measure = [&](std::size_t k) {
        const std::size_t stop = k + 1 < starts.size() ? starts[k + 1] : std::string_view::npos;
        MeasureStretch(text, separator, decimal, numbersStraight, chunkBytes, starts[k], stop,
                       stretches[k]);
    };
    // Each thread reads the text and writes only its own stretch.
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> failures(starts.size());
    // Where no more threads can be had, this one measures the stretches
    // from here on after its own.
    std::size_t measuredHere = starts.size();
    try {
        for (std::size_t k = 1; k < starts.size(); ++k) {
            threads.emplace_back([&, k] {
                try {
                    measure(k);
                } catch (...) {
                    failures[k] = std::current_exception();
                }
            });
        }
    } catch (const std::system_error&) {
        measuredHere = threads.size() + 1;
    }
    const auto joinAll = [&] {
        for (std::thread& t : threads) {
            t.join();
        }
    };
    try {
        measure(0);
        for (std::size_t k = measuredHere; k < starts.size(); ++k) {
            measure(k);
        }
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    TDelimitedExtent extent;
    if (rowStarts != nullptr) {
        rowStarts->clear();
    }
    int64_t firstRow = 0; // of the stretch added next
    const auto add = [&](const TMeasuredStretch& s) {
        if (s.extent.lastRow >= 0) {
            extent.lastRow = firstRow + s.extent.lastRow;
        }
        extent.lastCol = std::max(extent.lastCol, s.extent.lastCol);
        extent.cells += s.extent.cells;
        extent.cellBytes += s.extent.cellBytes;
        if (rowStarts != nullptr) {
            rowStarts->insert(rowStarts->end(), s.rowStarts.begin(), s.rowStarts.end());
        }
    };
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        const TMeasuredStretch& s = stretches[k];
        if (k + 1 < stretches.size() && (s.end != starts[k + 1] || !s.endsRow)) {
            // The next start lay inside a field: this stretch's walk, from a
            // row start, goes on to the end.
            TMeasuredStretch rest;
            MeasureStretch(text, separator, decimal, numbersStraight, chunkBytes, starts[k],
                           std::string_view::npos, rest);
            add(rest);
            break;
        }
        add(s);
        // It ended with a line feed, after a field of its last row.
        firstRow += s.extent.lastRow + 1;
    }
    return extent;
}
} // namespace

namespace zurorova_detail {

AnsiString LoadRefusal(const AnsiString& fileName, const AnsiString& cause) {
    const AnsiString what =
        fileName.IsEmpty() ? AnsiString("The grid's lines") : "The file \"" + fileName + "\"";
    return what + " cannot be opened: " + cause + ". The grid is unchanged.";
}

AnsiString LoadMemoryRefusal(const AnsiString& fileName, int64_t need, int64_t ceiling) {
    const TNeedTexts texts = MemoryNeedTexts(need, ceiling);
    return LoadRefusal(fileName, "it would need about " + AnsiString(texts.need.c_str()) +
                                     " of memory, more than the " +
                                     AnsiString(texts.ceiling.c_str()) +
                                     " this machine can give a load now");
}

void CheckLoadMemory(const AnsiString& fileName, int64_t need, int64_t ceiling) {
    if (need > ceiling) {
        throw EReadError(LoadMemoryRefusal(fileName, need, ceiling));
    }
}

void CheckSaveMemory(const char* what, int64_t need, int64_t ceiling) {
    if (need > ceiling) {
        const TNeedTexts texts = MemoryNeedTexts(need, ceiling);
        throw EWriteError(AnsiString(what) + " cannot be written: it would take about " +
                          AnsiString(texts.need.c_str()) + ", more than the " +
                          AnsiString(texts.ceiling.c_str()) +
                          " this machine can give it now. Nothing was written.");
    }
}

} // namespace zurorova_detail

// ---------------------------------------------------------------------------
// Writing delimited text

AnsiString TZuroRovaTextWriter::Bytes() const {
    const char16_t separator = ListOrTab(kind_);
    const int32_t h = cells_.HeadersOffset();
    const int32_t lastCol = cells_.AbsoluteColCount() - 1;
    const int32_t lastRow = cells_.AbsoluteRowCount() - 1;
    // Every line has a separator between each two columns, whatever it
    // holds: a grid of huge counts and few cells makes a text of its whole
    // area. Such a text is refused before a byte of it is made, with what
    // it would take, rather than grown until the memory runs out; each
    // further cell adds its text, and reading the cells back as UTF-16
    // takes the text again twice over.
    const int64_t lines = std::max<int64_t>(int64_t(lastRow) - h + 1, 0);
    const int64_t frame = lines * (std::max<int64_t>(int64_t(lastCol) - h, 0) + 2);
    const int64_t ceiling = LoadMemoryCeiling();
    const auto refuse = [&](int64_t need) {
        zurorova_detail::CheckSaveMemory("The grid's text", need, ceiling);
    };
    refuse(frame + int64_t(cells_.CellCount()));

    // Mostly every character has its byte in the code page: the text is
    // written straight as 8-bit bytes, reals without a format from their
    // digits, and only when a character turns out to have none is the whole
    // text made again in UTF-16 for UTF-8.
    if (separator < 0x80) {
        const char sep = static_cast<char>(separator);
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(cells_.CellCount()) * 16 +
                      static_cast<std::size_t>(std::max(lastRow - h + 1, 0)) * 2);
        bool ansi = true;
        char number[kFloatTextMax];
        for (int32_t row = h; row <= lastRow && ansi; ++row) {
            const bool fixedRow = row < cells_.AbsoluteFixedRows();
            for (int32_t col = h; col <= lastCol; ++col) {
                const TZuroRovaCell* cell = cells_.Cell(col, row);
                if (cell != nullptr) {
                    if (cell->GetAbsoluteCol() == col && cell->GetAbsoluteRow() == row) {
                        if (cell->GetCheckBox()) {
                            bytes += cell->GetCheckBoxChecked() ? "TRUE" : "FALSE";
                        } else if (cell->Value.VType() == varDouble &&
                                   cell->GetFormat().IsEmpty()) {
                            const char* end =
                                FloatToChars(cell->Value.AsDouble(), number, FormatSettings);
                            ansi = AppendAnsiField(
                                bytes, std::string_view(number, std::size_t(end - number)), sep);
                        } else {
                            const WideString plain = cell->GetPlainText();
                            ansi = AppendAnsiField(bytes, plain.view(), sep);
                        }
                        if (!ansi) {
                            break;
                        }
                        // Cells may share one long text and write it each:
                        // the text is charged as it grows, once more for the
                        // copy its caller writes.
                        refuse(2 * int64_t(bytes.size()));
                    }
                } else if (const TZuroRovaColumn* column = cells_.Column(col)) {
                    const TZuroRovaColumnValues& values =
                        fixedRow ? column->FixedRows : column->Normal;
                    if (values.CheckBox) {
                        bytes += values.CheckBoxChecked ? "TRUE" : "FALSE";
                    }
                }
                if (col != lastCol) {
                    bytes += sep;
                }
            }
            bytes += "\r\n";
        }
        if (ansi) {
            // 8-bit text only when it reads back as the same text: one that
            // would read as UTF-8 or begins with a byte-order mark goes as
            // UTF-8 as well.
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
            if (!HasByteOrderMark(bytes) && !ReadsAsUtf8(p, bytes.size())) {
                return AnsiString(std::move(bytes));
            }
            return AnsiString("\xEF\xBB\xBF") + Utf8EncodeWide(AnsiToWide(AnsiString(bytes)));
        }
    }

    refuse(4 * (frame + int64_t(cells_.CellCount())));
    std::u16string text;
    std::u16string line;
    for (int32_t row = h; row <= lastRow; ++row) {
        line.clear();
        const bool fixedRow = row < cells_.AbsoluteFixedRows();
        for (int32_t col = h; col <= lastCol; ++col) {
            const TZuroRovaCell* cell = cells_.Cell(col, row);
            if (cell != nullptr) {
                if (cell->GetAbsoluteCol() == col && cell->GetAbsoluteRow() == row) {
                    if (cell->GetCheckBox()) {
                        line += cell->GetCheckBoxChecked() ? u"TRUE" : u"FALSE";
                    } else {
                        AppendField(line, cell->GetPlainText(), separator);
                        refuse(4 * int64_t(text.size() + line.size()));
                    }
                }
            } else if (const TZuroRovaColumn* column = cells_.Column(col)) {
                const TZuroRovaColumnValues& values = fixedRow ? column->FixedRows : column->Normal;
                if (values.CheckBox) {
                    line += values.CheckBoxChecked ? u"TRUE" : u"FALSE";
                }
            }
            if (col != lastCol) {
                line += separator;
            }
        }
        text += line;
        text += u"\r\n";
    }
    const WideString whole(std::move(text));
    AnsiString ansi;
    if (IsAnsiText(whole, ansi) && !HasByteOrderMark(ansi.view()) &&
        !ReadsAsUtf8(reinterpret_cast<const unsigned char*>(ansi.data()), ansi.size())) {
        return ansi;
    }
    return AnsiString("\xEF\xBB\xBF") + Utf8EncodeWide(whole);
}

bool TZuroRovaTextWriter::SaveToFile(const AnsiString& fileName) {
    if (cells_.EditorStaysOpen()) {
        return false;
    }
    try {
        // The text is made whole before the file is touched, so that a text
        // that cannot be made leaves any file of that name as it was.
        const AnsiString bytes = Bytes();
        std::optional<TFileStream> file(std::in_place, fileName, fmCreate);
        try {
            // The stream writes at most 2 GiB at a time.
            for (std::size_t done = 0; done < bytes.size();) {
                const std::size_t part = std::min<std::size_t>(bytes.size() - done, 1u << 30);
                file->WriteBuffer(bytes.data() + done, static_cast<int>(part));
                done += part;
            }
        } catch (...) {
            // No half file is left behind (a full disk).
            file.reset();
            std::remove(fileName.c_str());
            throw;
        }
    } catch (...) {
        cells_.ReopenEditor();
        throw;
    }
    cells_.ReopenEditor();
    return true;
}

// ---------------------------------------------------------------------------
// Reading delimited text

namespace zurorova_detail {

TDelimitedAhead& DelimitedAhead() {
    static TDelimitedAhead settings;
    return settings;
}

} // namespace zurorova_detail

namespace {

// Finding a large text's fields and reading its plain numbers does not need
// the grid: worker threads do it a part at a time ahead of the calling
// thread, which stores the fields in order as a walk of the whole would.
// Each part begins at a row start that the measuring walk noted, so outside
// quotes. The parts go through a ring of a few buffers that are reused, so
// the memory ahead stays small and is not faulted in anew for each part.
template <class Char> class TFieldsAhead {
public:
    using View = std::basic_string_view<Char>;

    // starts: where the parts begin, the first at 0.
    TFieldsAhead(View text, Char separator, char decimal, std::vector<std::size_t> starts,
                 int workers)
        : text_(text), separator_(separator), decimal_(decimal), starts_(std::move(starts)),
          ring_(static_cast<std::size_t>(workers) + 2) {
        starts_.push_back(text.size());
        threads_.reserve(static_cast<std::size_t>(workers));
        // Fewer workers than asked for, when no more threads can be had.
        try {
            for (int k = 0; k < workers; ++k) {
                threads_.emplace_back([this] { Work(); });
            }
        } catch (const std::system_error&) {
        }
    }
    TFieldsAhead(const TFieldsAhead&) = delete;
    TFieldsAhead& operator=(const TFieldsAhead&) = delete;
    ~TFieldsAhead() { Stop(); }

    // Whether any worker runs: without one the text is walked as a whole.
    bool Started() const { return !threads_.empty(); }
    std::size_t Parts() const { return starts_.size() - 1; }

    // Calls put(row, col, field, filled, number, real, shape) for each
    // field in the text's order, number telling whether it is a plain
    // number that reads as real, shape then the shape of that real's text
    // shown without a format; waits for a part only when it is not parsed
    // yet.
    template <class Put> void Walk(Put&& put) {
        const std::size_t parts = starts_.size() - 1;
        int64_t firstRow = 0;
        for (std::size_t part = 0; part < parts; ++part) {
            TPart& slot = ring_[part % ring_.size()];
            {
                std::unique_lock<std::mutex> lock(mutex_);
                parsed_.wait(lock, [&] { return slot.part == part; });
            }
            if (slot.failure) {
                std::rethrow_exception(slot.failure);
            }
            const Char* own = slot.texts.data();
            for (const TField& f : slot.fields) {
                const View field((f.flags & kOwnText ? own : text_.data()) + f.where, f.length);
                put(firstRow + f.row, f.col, field, (f.flags & kFilled) != 0,
                    (f.flags & kNumber) != 0, f.real, f.shape);
            }
            // A part ends with a line feed, which has a field before it.
            if (!slot.fields.empty()) {
                firstRow += slot.fields.back().row + 1;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                consumed_ = part + 1;
            }
            room_.notify_all();
        }
    }

private:
    enum : uint8_t { kFilled = 1, kNumber = 2, kOwnText = 4 };
    struct TField {
        double real;
        uint64_t shape;    // of a plain number's real (UnformattedRealShape)
        std::size_t where; // in the text, or in the part's own texts
        std::size_t length;
        // The counts of rows and columns were bounded before the parts
        // were parsed.
        int32_t row; // from the part's first
        int32_t col;
        uint8_t flags;
    };
    struct TPart {
        std::vector<TField> fields;
        // Fields whose text is not the text's own run (quoted, or with
        // carriage returns inside).
        std::basic_string<Char> texts;
        std::size_t part = std::string_view::npos; // the part it holds, once parsed
        std::exception_ptr failure;
    };

    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
        threads_.clear();
    }

    void Work() {
        const std::size_t parts = starts_.size() - 1;
        for (;;) {
            std::size_t part = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // A buffer is free once the part it held a ring ago is stored.
                room_.wait(lock, [&] {
                    return stop_ || next_ >= parts || next_ < consumed_ + ring_.size();
                });
                if (stop_ || next_ >= parts) {
                    return;
                }
                part = next_++;
            }
            TPart& slot = ring_[part % ring_.size()];
            slot.failure = nullptr;
            try {
                Parse(part, slot);
            } catch (...) {
                slot.failure = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                slot.part = part;
            }
            parsed_.notify_one();
        }
    }

    void Parse(std::size_t part, TPart& slot) {
        slot.fields.clear();
        slot.texts.clear();
        const auto first = reinterpret_cast<uintptr_t>(text_.data());
        const auto last = first + text_.size() * sizeof(Char);
        ScanDelimited<true>(
            text_, separator_,
            [&](int64_t row, int64_t col, View field, bool filled, std::size_t) {
                TField& f = slot.fields.emplace_back();
                f.row = static_cast<int32_t>(row);
                f.col = static_cast<int32_t>(col);
                f.length = field.size();
                f.flags = filled ? kFilled : 0;
                const auto at = reinterpret_cast<uintptr_t>(field.data());
                if (at >= first && at <= last) {
                    f.where = (at - first) / sizeof(Char);
                } else {
                    f.where = slot.texts.size();
                    f.flags |= kOwnText;
                    slot.texts += field;
                }
                f.real = 0;
                f.shape = 0;
                if (PlainNumber<true>(field, decimal_, f.real)) {
                    f.flags |= kNumber;
                    // The rows' measure asks for it of each real cell, on the
                    // calling thread, unless it is found here.
                    f.shape = zurorova_detail::UnformattedRealShape(f.real);
                }
            },
            starts_[part], starts_[part + 1]);
    }

    const View text_;
    const Char separator_;
    const char decimal_;
    std::vector<std::size_t> starts_;
    std::vector<TPart> ring_;
    std::mutex mutex_;
    std::condition_variable parsed_; // a part is parsed
    std::condition_variable room_;   // a part is stored, or the walk stops
    std::size_t next_ = 0;           // the next part a worker takes
    std::size_t consumed_ = 0;       // the parts stored so far
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// How many workers parse a text of that many bytes ahead: none for a small
// text, where starting them costs more than they save.
int WorkersAhead(std::size_t bytes) {
    const zurorova_detail::TDelimitedAhead& ahead = zurorova_detail::DelimitedAhead();
    if (bytes < ahead.minBytes) {
        return 0;
    }
    if (ahead.workers >= 0) {
        return ahead.workers;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? static_cast<int>(std::min(cores - 1, 3u)) : 0;
}

// The field's text as cell text: 8-bit fields decoded as the whole text is
// (UTF-8 or the code page; a NUL becomes U+FFFD), UTF-16 fields as they are.
WideString FieldText(std::string_view field, bool utf8) {
    std::u16string out;
    out.reserve(field.size());
    const auto* p = reinterpret_cast<const unsigned char*>(field.data());
    if (utf8) {
        AppendUtf8(out, p, field.size());
    } else {
        for (std::size_t i = 0; i < field.size(); ++i) {
            out += p[i] != 0 ? AnsiCharToWide(p[i]) : kReplacement;
        }
    }
    return WideString(std::move(out));
}

WideString FieldText(std::u16string_view field, bool) {
    return WideString(std::u16string(field));
}

// Stores the fields of a text of 8-bit bytes (UTF-8 or the code page) or of
// UTF-16 units from the offsets on; fileBytes is the size of the file the
// text came from, held meanwhile, and the load may take ceiling bytes.
template <class Char>
bool LoadDelimitedFields(TZuroRovaCellAccess& cells, std::basic_string_view<Char> text,
                         Char separator, bool utf8, int64_t fileBytes, const AnsiString& fileName,
                         int64_t ceiling, int colOffset, int rowOffset) {
    char decimal = '.';
    const bool numbersStraight = PlainNumbersReadStraight(decimal);
    // Only a load into a grid without cells (below) may be parsed ahead.
    const int workers = numbersStraight && cells.CellCount() == 0 && !cells.ReportsStoredValues()
                            ? WorkersAhead(text.size() * sizeof(Char))
                            : 0;
    std::vector<std::size_t> partStarts;
    zurorova_detail::DelimitedAhead().partsAhead = 0;
    const TDelimitedExtent extent = MeasureDelimited(
        text, separator, decimal, numbersStraight,
        workers > 0 ? zurorova_detail::DelimitedAhead().chunkBytes : 0, &partStarts, workers);
    const int64_t h = cells.HeadersOffset();
    const int64_t firstCol = int64_t(colOffset) + h;
    const int64_t firstRow = int64_t(rowOffset) + h;
    // The visible counts the text needs; hidden lines count towards the
    // absolute numbers it names.
    const int64_t needCols =
        extent.lastCol < 0 ? 0 : firstCol + extent.lastCol + 1 - cells.HiddenColCount();
    const int64_t needRows =
        extent.lastRow < 0 ? 0 : firstRow + extent.lastRow + 1 - cells.HiddenRowCount();
    if (needCols > kMaxLineCount || needRows > kMaxLineCount) {
        return false;
    }
    // Empty fields make no cells, but a text of short fields can still make
    // cells far larger than itself: such a text is refused before anything
    // changes, as the whole of it could not be had.
    // The file's bytes are held meanwhile, and the text decoded from them
    // when it is not scanned in place; lines without cells of their own
    // take nothing.
    const int64_t held = fileBytes + (sizeof(Char) > 1 ? int64_t(text.size() * sizeof(Char)) : 0);
    zurorova_detail::CheckLoadMemory(fileName, held + extent.cellBytes, ceiling);
    if (cells.EditorStaysOpen()) {
        return false;
    }
    TZuroRovaCellAccess::TUpdateLock off(cells);
    // Into a grid without cells each field lands on a place of its own that
    // holds nothing yet, as long as only this load makes cells (no handler
    // of stored values runs): no look-up is needed before its cell is made.
    const bool unseen = cells.CellCount() == 0 && !cells.ReportsStoredValues();
    // Such a load only appends cells and leaves each alone once its field is
    // stored: the rows' heights the lock's end fits them to are measured as
    // the cells are made, a few thousand at a time while they are still in
    // the cache, rather than in a walk over all of them at the end.
    constexpr int kMeasureEvery = 4096;
    int made = 0;
    // The shapes of the reals of the cells made since the last measure, as
    // the workers found them; 0 for a cell without one.
    std::vector<uint64_t> shapes;
    int shapesFirst = 0;
    const auto measureNew = [&] {
        cells.MeasureNewCells(
            TZuroRovaGivenShapes{shapes.data(), shapesFirst, static_cast<int>(shapes.size())});
        shapes.clear();
        shapesFirst = made;
    };
    // The workers start before the counts grow, so that they parse meanwhile.
    std::optional<TFieldsAhead<Char>> ahead;
    if (unseen && workers > 0 && partStarts.size() > 1) {
        ahead.emplace(text, separator, decimal, std::move(partStarts), workers);
        if (ahead->Started()) {
            zurorova_detail::DelimitedAhead().partsAhead = ahead->Parts();
        } else {
            ahead.reset();
        }
    }
    cells.GrowCounts(static_cast<int>(needCols), static_cast<int>(needRows));
    // Room for a cell per field, so that the cell list and its lookups do
    // not grow step by step.
    cells.ReserveCells(static_cast<int>(std::min<int64_t>(extent.cells, 1 << 24)));
    const WideString textFormat(u"@");
    // A new cell of such a load has no format of its own: it shows its
    // column's for its kind of row (fixed or not, a heading or not), which
    // nothing changes during the load. Whether that is the text format is
    // asked once per column and kind, for texts of not too many columns.
    constexpr int64_t kRememberedColumns = 4096;
    std::vector<int8_t> textByKind; // -1 not asked yet, else 0 or 1
    if (unseen && extent.lastCol < kRememberedColumns) {
        textByKind.assign(static_cast<std::size_t>(extent.lastCol + 1) * 4, -1);
    }
    const int32_t fixedRows = cells.AbsoluteFixedRows();
    // number: whether the field was found to be a plain number (reading as
    // real) ahead, or below 0 when it is yet to be seen.
    const auto store = [&](int64_t row, int64_t col, std::basic_string_view<Char> field,
                           bool filled, int number, double real, uint64_t shape) {
        const auto absCol = static_cast<int32_t>(firstCol + col);
        const auto absRow = static_cast<int32_t>(firstRow + row);
        const bool fresh = unseen && cells.CellCount() == made;
        TZuroRovaCell* cell = fresh ? nullptr : cells.Cell(absCol, absRow);
        if (cell == nullptr) {
            if (!filled) {
                return; // nothing to empty
            }
            cell = cells.AddCell(absCol, absRow);
            ++made;
            if (ahead) {
                // Its shape counts only where its value is that real.
                shapes.push_back(number > 0 ? shape : 0);
            }
        }
        if (cell->GetAbsoluteCol() != absCol || cell->GetAbsoluteRow() != absRow) {
            return; // a merged cell from elsewhere covers the place
        }
        bool text = false;
        if (fresh && !textByKind.empty()) {
            const std::size_t kind = static_cast<std::size_t>(col) * 4 +
                                     (absRow < fixedRows ? 1 : 0) +
                                     (cell->IsSpreadsheetHeading() ? 2 : 0);
            int8_t& known = textByKind[kind];
            if (known < 0) {
                known = cell->GetFormat() == textFormat ? 1 : 0;
            }
            text = known != 0;
        } else {
            text = cell->GetFormat() == textFormat;
        }
        if (text) {
            cell->SetValue(Variant(FieldText(field, utf8)));
            return;
        }
        Variant value;
        if (number < 0) {
            number = numbersStraight && PlainNumber<true>(field, decimal, real) ? 1 : 0;
        }
        if (number > 0) {
            value = Variant(real);
        } else {
            StrToCellValue(value, FieldText(field, utf8), -1, false);
        }
        if (value.VType() == varBoolean && cell->GetCheckBox()) {
            cell->SetValue(Variant());
            cell->SetCheckBoxChecked(value.AsBool());
        } else {
            cell->SetValue(value);
        }
        if (unseen && made % kMeasureEvery == 0) {
            measureNew();
        }
    };
    if (ahead) {
        ahead->Walk([&](int64_t row, int64_t col, std::basic_string_view<Char> field, bool filled,
                        bool number, double real, uint64_t shape) {
            store(row, col, field, filled, number ? 1 : 0, real, shape);
        });
        ahead.reset();
    } else {
        ScanDelimited<true>(text, separator,
                            [&](int64_t row, int64_t col, std::basic_string_view<Char> field,
                                bool filled,
                                std::size_t) { store(row, col, field, filled, -1, 0, 0); });
    }
    if (unseen) {
        measureNew();
    }
    RecalculateFormulas(nullptr);
    return true;
}

} // namespace

bool TZuroRovaTextReader::Load(std::string_view bytes, int colOffset, int rowOffset) {
    return LoadWithin(bytes, colOffset, rowOffset, LoadMemoryCeiling());
}

bool TZuroRovaTextReader::LoadWithin(std::string_view bytes, int colOffset, int rowOffset,
                                     int64_t ceiling) {
    if (colOffset < 0 || rowOffset < 0) {
        return false;
    }
    const char16_t separator = ListOrTab(kind_);
    const auto fileBytes = static_cast<int64_t>(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    // 8-bit text is scanned as it is: the separator, quotes and line ends
    // are single bytes in UTF-8 and in the code page alike, and only the
    // fields that are not plain numbers are decoded.
    if (!utf16) {
        const bool mark = bytes.starts_with("\xEF\xBB\xBF");
        const std::string_view body = mark ? bytes.substr(3) : bytes;
        const bool utf8 = mark || ReadsAsUtf8(p, bytes.size());
        char sep = 0;
        if (separator < 0x80) {
            sep = static_cast<char>(separator);
        } else if (!utf8) {
            char b = 0;
            if (WideCharToAnsi(separator, b) &&
                AnsiCharToWide(static_cast<unsigned char>(b)) == separator) {
                sep = b;
            }
        }
        if (sep != 0) {
            return LoadDelimitedFields(cells_, body, sep, utf8, fileBytes, fileName_, ceiling,
                                       colOffset, rowOffset);
        }
    }
    // The text decoded takes at most a unit per byte beside the bytes.
    zurorova_detail::CheckLoadMemory(fileName_, 3 * fileBytes, ceiling);
    const WideString decoded = DecodeDelimitedText(bytes);
    return LoadDelimitedFields(cells_, decoded.view(), separator, false, fileBytes, fileName_,
                               ceiling, colOffset, rowOffset);
}

bool TZuroRovaTextReader::LoadFile(const AnsiString& fileName, int colOffset, int rowOffset) {
    if (!FileExists(fileName)) {
        return false;
    }
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    const auto size = static_cast<std::size_t>(file.GetSize());
    // The ceiling is the machine's as the load starts; a file whose bytes
    // alone pass it is refused before they are read.
    const int64_t ceiling = LoadMemoryCeiling();
    fileName_ = fileName;
    zurorova_detail::CheckLoadMemory(fileName_, static_cast<int64_t>(size), ceiling);
    // Memory that is not zeroed first, as every byte is read over; the
    // stream reads at most 2 GiB at a time.
    const auto bytes = std::make_unique_for_overwrite<char[]>(size);
    for (std::size_t done = 0; done < size;) {
        const std::size_t part = std::min<std::size_t>(size - done, 1u << 30);
        file.ReadBuffer(bytes.get() + done, static_cast<int>(part));
        done += part;
    }
    return LoadWithin(std::string_view(bytes.get(), size), colOffset, rowOffset, ceiling);
}

// ---------------------------------------------------------------------------
// Lines of a string list

bool TZuroRovaTextWriter::SaveToStrings(TStrings* strings) {
    if (strings == nullptr || cells_.EditorStaysOpen()) {
        return false;
    }
    try {
        strings->Clear();
        const int h = cells_.HeadersOffset();
        const int cols = cells_.ColCount();
        const int rows = cells_.RowCount();
        std::u16string line;
        for (int row = h; row < rows; ++row) {
            line.clear();
            for (int col = h; col < cols; ++col) {
                if (col > h) {
                    line += u'\t';
                }
                const TZuroRovaCell* cell = cells_.VisibleCell(col, row);
                if (cell != nullptr && cell->GetAbsoluteCol() == cells_.AbsoluteCol(col) &&
                    cell->GetAbsoluteRow() == cells_.AbsoluteRow(row)) {
                    line += cell->GetPlainText().view();
                }
            }
            strings->Add(WideToAnsi(WideString(line)));
        }
    } catch (...) {
        cells_.ReopenEditor();
        throw;
    }
    cells_.ReopenEditor();
    return true;
}

// ---------------------------------------------------------------------------
// A picture of the grid

bool TZuroRova::SaveToBitmap(TBitmap* bitmap) {
    if (bitmap == nullptr || !GetHost()->IsVisible() || !HandleAllocated()) {
        return false;
    }
    // The sums of the visible widths and heights, in 64 bits: a grid of many
    // lines outgrows 32 bits long before the bitmap refuses it.
    int64_t width = 0;
    if (const std::vector<int>* widths = ReadFColWidths()) {
        for (const int w : *widths) {
            width += w;
        }
    } else {
        width = int64_t(GetColCount()) * GetDefaultColWidth();
    }
    int64_t height = 0;
    if (const std::vector<int>* heights = ReadFRowHeights()) {
        for (const int v : *heights) {
            height += v;
        }
    } else {
        height = int64_t(GetRowCount()) * GetDefaultRowHeight();
    }
    const int border = GetBorderStyle() == bsSingle ? (GetCtl3D() ? 2 : 1) : 0;
    const int64_t pictureWidth = width + border;
    const int64_t pictureHeight = height + border;
    if (pictureWidth > std::numeric_limits<int>::max() ||
        pictureHeight > std::numeric_limits<int>::max() ||
        pictureWidth * pictureHeight > kMaxBitmapBytes / 4) {
        return false;
    }
    try {
        bitmap->SetSize(static_cast<int>(pictureWidth), static_cast<int>(pictureHeight));
    } catch (const Exception&) {
        return false;
    }
    if (bitmap->GetWidth() != pictureWidth || bitmap->GetHeight() != pictureHeight) {
        return false;
    }
    // The grid is drawn whole, from its first scrolled lines, without focus
    // marks or selection, then put back as it was.
    const TAlign align = GetAlign();
    const TRect bounds(GetLeft(), GetTop(), GetLeft() + GetWidth(), GetTop() + GetHeight());
    const int leftCol = GetLeftCol();
    const int topRow = GetTopRow();
    TNotifyEvent topLeftChanged = std::move(OnTopLeftChanged);
    OnTopLeftChanged = nullptr;
    const uint32_t focusOptions = Options & (pgoDrawFocusSelected | pgoDrawFocusRectangle);
    std::unique_ptr<TZuroRovaSelection> selection = std::exchange(
        selection_, std::make_unique<TZuroRovaSelection>(this, TGridRect{-1, -1, -1, -1}));
    // Redrawing stays off meanwhile, unless it is off already.
    const bool redraw = GetRedraw();
    if (redraw) {
        SendMessage(GetHandle(), WM_SETREDRAW, FALSE, 0);
    }
    const auto restore = [&] {
        Options = (Options & ~(pgoDrawFocusSelected | pgoDrawFocusRectangle)) | focusOptions;
        SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        SetAlign(align);
        if (leftCol >= 0) {
            SetLeftCol(leftCol);
        }
        if (topRow >= 0) {
            SetTopRow(topRow);
        }
        selection_ = std::move(selection);
        OnTopLeftChanged = std::move(topLeftChanged);
        if (redraw) {
            SendMessage(GetHandle(), WM_SETREDRAW, TRUE, 0);
        }
        Invalidate();
    };
    try {
        SetAlign(alNone);
        const int64_t wide = width + 2 * border + GetSystemMetrics(SM_CXVSCROLL);
        const int64_t tall = height + 2 * border + GetSystemMetrics(SM_CYHSCROLL);
        SetBounds(bounds.Left, bounds.Top, static_cast<int>(std::min<int64_t>(wide, INT32_MAX)),
                  static_cast<int>(std::min<int64_t>(tall, INT32_MAX)));
        SetLeftCol(GetFixedCols());
        SetTopRow(GetFixedRows());
        Options &= ~(pgoDrawFocusSelected | pgoDrawFocusRectangle);
        HDC dc = bitmap->GetCanvas()->GetHandle();
        if (border > 0) {
            RECT edge(0, 0, static_cast<int>(width) + 2 * border,
                      static_cast<int>(height) + 2 * border);
            if (border == 2) {
                DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
            } else {
                FrameRect(dc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
            }
        }
        const int saved = SaveDC(dc);
        SetViewportOrgEx(dc, border, border, nullptr);
        IntersectClipRect(dc, 0, 0, static_cast<int>(width), static_cast<int>(height));
        Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        RestoreDC(dc, saved);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return true;
}

// ---------------------------------------------------------------------------
// Export tag and progress

void TZuroRova::SetExportTag(const AnsiString& value) {
    const AnsiString trimmed = value.Trim();
    if (!trimmed.IsEmpty()) {
        ExportTag = trimmed;
    }
}

void TZuroRova::ExportProgress(int32_t finishedSteps, int32_t totalSteps, bool& stop) {
    if (OnExportProgress) {
        zurorova_detail::Guarded([&] { OnExportProgress(this, finishedSteps, totalSteps, stop); });
    }
}

void TZuroRova::ImportProgress(int32_t finishedSteps, int32_t totalSteps, bool& stop) {
    if (OnImportProgress) {
        zurorova_detail::Guarded([&] { OnImportProgress(this, finishedSteps, totalSteps, stop); });
    }
}

// ---------------------------------------------------------------------------
// The grid's side: its text exchange through the reader and the writer

bool TZuroRova::DoSaveToTextFile(int kind, const AnsiString& fileName) {
    return TZuroRovaTextWriter(TZuroRovaCellAccess(*this), kind).SaveToFile(fileName);
}

bool TZuroRova::SaveToCSV(const AnsiString& fileName) {
    return DoSaveToTextFile(0, fileName);
}

bool TZuroRova::SaveToTabDelimited(const AnsiString& fileName) {
    return DoSaveToTextFile(1, fileName);
}

bool TZuroRova::SaveToStrings(TStrings* strings) {
    return TZuroRovaTextWriter(TZuroRovaCellAccess(*this), 1).SaveToStrings(strings);
}

bool TZuroRova::DoLoadFromTextFile(int kind, const AnsiString& fileName, int colOffset,
                                   int rowOffset) {
    return TZuroRovaTextReader(TZuroRovaCellAccess(*this), kind)
        .LoadFile(fileName, colOffset, rowOffset);
}

bool TZuroRova::LoadFromCSV(const AnsiString& fileName, int colOffset, int rowOffset) {
    return DoLoadFromTextFile(0, fileName, colOffset, rowOffset);
}

bool TZuroRova::LoadFromTabDelimited(const AnsiString& fileName, int colOffset, int rowOffset) {
    return DoLoadFromTextFile(1, fileName, colOffset, rowOffset);
}
