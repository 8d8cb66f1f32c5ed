// The list view's free routines.

#include "controls/ListViewUtils.h"

#include "platform/gui/WinUser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Converts, filters, steps and paints the values a list view shows, mostly by scanning an 8-bit
// string once and building a new one. The largest part is the filter: Matchstr bounds its strings
// and calls Matches, which asks ComparisonOf and Decide for a verdict and falls back to a wildcard
// scan when they give none. LfToFile and FileToLf form a pair, and FileToLf leans on GetNextLine
// to cut a text to its first line. The routines share no mutable state, so they need no order of
// calls; those taking a non-const AnsiString reference change the caller's string.
void StringToOem(AnsiString& text) {
    if (!text.IsEmpty()) {
        // The Buff form takes a length, so a zero byte inside the text does not stop it. Source
        // and destination may be the same buffer because each byte maps to exactly one byte.
        CharToOemBuffA(text.c_str(), text.begin_mutable(), static_cast<DWORD>(text.size()));
    }
}

// Characters that the other code page lacks do not survive a round trip through StringToOem and
// back.
void OemToString(AnsiString& text) {
    if (!text.IsEmpty()) {
        OemToCharBuffA(text.c_str(), text.begin_mutable(), static_cast<DWORD>(text.size()));
    }
}

AnsiString DoubleToSingleChar(char c, const AnsiString& s) {
    const std::string& in = s.std_str();
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // The neighbour is looked up in the input, not in the output, so a run of any length
        // leaves just its first character: with c as "-", "a---b" gives "a-b".
        if (i == 0 || in[i] != c || in[i - 1] != c) {
            out += in[i];
        }
    }
    return AnsiString(std::move(out));
}

// A CR without an LF after it is kept. The quotes added here are not taken off again by
// CSVToLineFeeds.
void LineFeedsToCSV(AnsiString& text) {
    const std::string& in = text.std_str();
    std::string out = "\"";
    out.reserve(in.size() + 2);
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
            continue;
        }
        out += in[i];
    }
    out += '"';
    text = AnsiString(std::move(out));
}

// Expects bare LFs: a CR LF already in the text would come out as CR CR LF.
void CSVToLineFeeds(AnsiString& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text.std_str()) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    text = AnsiString(std::move(out));
}

// Works on ASCII letters alone and so does not depend on the locale; accented letters keep their
// case.
AnsiString UpStr(const AnsiString& s) {
    std::string out = s.std_str();
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return AnsiString(std::move(out));
}

bool Matchstr(const AnsiString& pattern, const AnsiString& text) {
    char p[256] = {};
    char t[256] = {};
    // Copying at most 255 characters into a zeroed buffer of 256 leaves the last byte zero, so
    // both strings stay terminated however long the input is.
    std::strncpy(p, pattern.c_str(), 255);
    std::strncpy(t, text.c_str(), 255);
    return Matches(p, t);
}

namespace {

constexpr size_t kMatchLength = 255;
constexpr size_t kValueLength = 19;

// The comparisons a pattern asks for.
struct Comparison {
    bool greater = false, less = false, bang = false, caret = false, amp = false;
    bool greaterEqual = false, lessEqual = false;
    std::string greaterValue, lessValue;
};

// Reads the value that follows a comparison sign; `at` is the index just after the sign, at most
// p.size(), which substr still accepts. For ">= 10&<20" and at 1 it sets equal, skips the blank
// and returns "10", stopping at the "&".
std::string ValueAfter(std::string_view p, size_t at, bool& equal) {
    equal = at < p.size() && p[at] == '=';
    if (equal) {
        ++at;
    }
    while (at < p.size() && p[at] == ' ') {
        ++at;
    }
    size_t end = at;
    while (end < p.size() && p[end] != ' ' && p[end] != '&' && p[end] != '|') {
        ++end;
    }
    return std::string(p.substr(at, std::min(end - at, kValueLength)));
}

// Only the first ">" and the first "<" are evaluated. The signs are looked for anywhere in the
// given part of the pattern, not just at its start.
Comparison ComparisonOf(std::string_view p) {
    Comparison c;
    const size_t gt = p.find('>');
    const size_t lt = p.find('<');
    c.greater = gt != std::string_view::npos;
    c.less = lt != std::string_view::npos;
    c.bang = p.find('!') != std::string_view::npos;
    c.caret = p.find('^') != std::string_view::npos;
    c.amp = p.find('&') != std::string_view::npos;
    if (c.greater) {
        c.greaterValue = ValueAfter(p, gt + 1, c.greaterEqual);
    }
    if (c.less) {
        c.lessValue = ValueAfter(p, lt + 1, c.lessEqual);
    }
    return c;
}

// The comparisons' verdict on the text: 1 true, 0 false, -1 when they leave
// it to the wildcard match.
int Decide(const Comparison& c, std::string_view text) {
    if (!c.greater && !c.less && !c.bang) {
        return -1;
    }
    const auto compare = [&](const std::string& v) {
        // Values compare as text, not as numbers: "9" is greater than "10", because "9" sorts
        // after "1".
        return std::string_view(text).compare(v); // byte-wise, unsigned
    };
    // A test that the pattern lacks counts as passed here, so the joins below need the presence
    // flags to know whether it was asked for.
    const bool greater =
        !c.greater || (c.greaterEqual ? compare(c.greaterValue) >= 0 : compare(c.greaterValue) > 0);
    const bool less =
        !c.less || (c.lessEqual ? compare(c.lessValue) <= 0 : compare(c.lessValue) < 0);
    // A "!" makes a missing test present, which lets "&" settle the matter with one real
    // comparison: ">b&!" on the text "a" gives 0, whereas ">b&" gives -1 and goes on to the
    // wildcard match.
    const bool greaterPresent = c.greater || c.bang;
    const bool lessPresent = c.less || c.bang;
    if (c.caret && (greaterPresent || lessPresent)) {
        return greater || less ? 1 : 0;
    }
    if (c.amp && greaterPresent && lessPresent) {
        return greater && less ? 1 : 0;
    }
    // Without a join that applied, one passed test is enough for true, but a failed one is not yet
    // false: the wildcard match has the last word.
    if ((c.greater && greater) || (c.less && less)) {
        return 1;
    }
    return -1;
}

} // namespace

// A "*" matches the rest of the pattern against every suffix of the text;
// the pattern after each run of "*" is matched against each suffix once,
// from the last run back to the first, so that no suffix is tried twice.
bool Matches(const char* pattern, const char* text) {
    const std::string_view p(pattern != nullptr ? pattern : "",
                             pattern != nullptr ? strnlen(pattern, kMatchLength) : 0);
    const std::string_view t(text != nullptr ? text : "",
                             text != nullptr ? strnlen(text, kMatchLength) : 0);
    // Level k matches p from starts[k]; it ends at the next run of "*" (or
    // the pattern's end) and hands the rest to level k + 1.
    std::vector<size_t> starts{0};
    std::vector<size_t> stops;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '*') {
            stops.push_back(i);
            while (i < p.size() && p[i] == '*') {
                ++i;
            }
            starts.push_back(i);
            // The inner loop has already moved to the first character after the run; stepping back
            // offsets the outer loop's increment, so that this character is not skipped.
            --i;
        }
    }
    stops.push_back(p.size());
    const size_t levels = starts.size();
    const size_t m = t.size();
    // later[j]: the next level matches some suffix starting at j or after.
    std::vector<char> later(m + 2, 0);
    std::vector<char> result(m + 1, 0);
    // Going from the last level to the first means `later` already holds the answers of level k +
    // 1 when level k reads it.
    for (size_t k = levels; k-- > 0;) {
        const std::string_view rest = p.substr(starts[k]);
        // The comparisons are taken from the whole remaining pattern, later "*" included, and are
        // tested against each suffix of the text, not just the full text.
        const Comparison cmp = ComparisonOf(rest);
        const bool star = k + 1 < levels;
        for (size_t j = 0; j <= m; ++j) {
            const int verdict = Decide(cmp, t.substr(j));
            if (verdict >= 0) {
                result[j] = static_cast<char>(verdict);
                continue;
            }
            bool invert = false;
            bool holds = true;
            size_t cur = j;
            for (size_t i = starts[k]; i < stops[k] && holds; ++i) {
                const char c = p[i];
                if (c == '!') {
                    // The flag is set, not toggled, so two "!" in one level act as one.
                    invert = true;
                } else if (c == '?') {
                    holds = cur < m;
                    cur += holds ? 1 : 0;
                } else {
                    holds = cur < m && t[cur] == c;
                    cur += holds ? 1 : 0;
                }
            }
            bool matched = false;
            if (holds) {
                // Before a "*", the next level may begin at cur or anywhere after it; the last
                // level must have used up the text exactly.
                matched = star ? later[cur] != 0 : cur == m;
            }
            result[j] = static_cast<char>(matched != invert);
        }
        later[m + 1] = 0;
        for (size_t j = m + 1; j-- > 0;) {
            // Turns "matches at j" into "matches at j or later", giving the level before it its
            // answer in a single lookup.
            later[j] = static_cast<char>(result[j] != 0 || later[j + 1] != 0);
        }
    }
    return result[0] != 0;
}

// Reversible only for text without tabs or backspaces of its own, since FileToLf turns each of
// them into a CR or an LF.
AnsiString LfToFile(const AnsiString& s) {
    std::string out = s.std_str();
    for (char& c : out) {
        if (c == '\r') {
            c = '\t';
        } else if (c == '\n') {
            c = '\b';
        }
    }
    return AnsiString(std::move(out));
}

AnsiString FileToLf(const AnsiString& s, bool multiLine) {
    std::string out = s.std_str();
    for (char& c : out) {
        if (c == '\t') {
            c = '\r';
        } else if (c == '\b') {
            c = '\n';
        }
    }
    AnsiString result(std::move(out));
    return multiLine ? result : GetNextLine(result, false);
}

// Only a CR ends a line; a lone LF stays within it. "a\r\nb" returns "a" and, with keepRest,
// leaves "b". An empty result can mean an empty line as well as an empty string.
AnsiString GetNextLine(AnsiString& s, bool keepRest) {
    const std::string& in = s.std_str();
    const size_t cr = in.find('\r');
    if (cr == std::string::npos) {
        AnsiString line = s;
        s = AnsiString();
        return line;
    }
    AnsiString line(in.substr(0, cr));
    size_t rest = cr + 1;
    if (rest < in.size() && in[rest] == '\n') {
        ++rest;
    }
    // `in` refers to the contents of s, so the line and the rest must be copied out before s is
    // replaced.
    s = keepRest ? AnsiString(in.substr(rest)) : AnsiString();
    return line;
}

int LinesInText(const AnsiString& s, bool countLines) {
    if (!countLines) {
        return 1;
    }
    // Counting CRs makes a CR LF pair one break; an empty text still has one line.
    return 1 + static_cast<int>(std::count(s.std_str().begin(), s.std_str().end(), '\r'));
}

AnsiString RectString(const TRect& r) {
    return AnsiString::Format("[%d:%d][%d:%d]", r.Left, r.Top, r.Right, r.Bottom);
}

AnsiString FixDecimalSeparator(const AnsiString& s) {
    std::string out = s.std_str();
    if (FormatSettings.DecimalSeparator == ',') {
        const size_t comma = out.find(',');
        if (comma != std::string::npos) {
            out[comma] = '.';
        }
    }
    return AnsiString(std::move(out));
}

TDateTime GetNextDate(TDateTime date, uint16_t years, uint16_t months, uint16_t days,
                      TDateTime increment) {
    if (days != 0 && years == 0 && months == 0) {
        return date + days;
    }
    // With none of the three steps set, or with several, the increment applies.
    if ((years != 0) + (months != 0) + (days != 0) != 1) {
        return date + increment;
    }
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    if (years != 0) {
        return EncodeDate(y + years, m, d);
    }
    // The cast to 16 bits lets a large count step backwards: January plus 65535 is 65536, which
    // becomes 0 and is then turned into December of the year before. Going forward, November plus
    // 3 is 14, hence February of the next year.
    auto month = static_cast<uint16_t>(m + months);
    if (month == 0) {
        month = 12;
        --y;
    } else if (month > 12) {
        month = static_cast<uint16_t>(month - 12);
        ++y;
    }
    return EncodeDate(y, month, d);
}

// In "&&a&b" the first two "&" are skipped as a pair and the result is 4.
int SinglePos(char c, const AnsiString& s) {
    const std::string& in = s.std_str();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        if (in[i] != c) {
            continue;
        }
        if (i + 1 == n) {
            return static_cast<int>(i + 1);
        }
        if (in[i + 1] != c && (i == 0 || in[i - 1] != c)) {
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

// Each search starts where the previous one deleted up to, with no
// character before it: one pass over the string.
int NumSingleChar(char c, const AnsiString& s) {
    const std::string& in = s.std_str();
    const size_t n = in.size();
    int count = 0;
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        if (in[i] != c) {
            continue;
        }
        const bool last = i + 1 == n;
        // The test against start comes first so that the character before index 0 is not read.
        // "&&a&b&" counts 2: the "&" between a and b, and the last one.
        const bool single = !last && in[i + 1] != c && (i == start || in[i - 1] != c);
        if (last || single) {
            ++count;
            start = i + 1;
        }
    }
    return count;
}

void DrawProgress(TCanvas* canvas, const TRect& rect, TColor colorFrom, TColor fontColorFrom,
                  TColor colorTo, TColor fontColorTo, int value) {
    if (canvas == nullptr) {
        return;
    }
    const TRect inner(rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2);
    // A rect narrower than 4 pixels gives a negative inner width; clamping needs an upper bound of
    // at least 0.
    const int64_t width = std::max(0, inner.Width());
    const int64_t filled = std::clamp<int64_t>(
        std::llround(static_cast<double>(value) * static_cast<double>(width) / 100.0), 0, width);
    const TRect done(inner.Left, inner.Top, static_cast<int>(inner.Left + filled), inner.Bottom);
    const TRect rest(done.Right, inner.Top, std::max(done.Right, inner.Right), inner.Bottom);
    const AnsiString text = AnsiString(value) + "%";
    const TSize extent = canvas->TextExtent(text);
    const int x = inner.Left + (inner.Width() - extent.cx) / 2;
    const int y = inner.Top + (inner.Height() - extent.cy) / 2;

    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(colorFrom);
    canvas->GetPen()->SetColor(colorFrom);
    canvas->GetFont()->SetColor(fontColorFrom);
    if (!done.IsEmpty()) {
        // Both passes draw the same text at the same position, each clipped to its own part, so a
        // digit lying across the boundary changes colour there.
        canvas->TextRect(done, x, y, text);
    }
    canvas->GetBrush()->SetColor(colorTo);
    canvas->GetPen()->SetColor(colorTo);
    canvas->GetFont()->SetColor(fontColorTo);
    if (!rest.IsEmpty()) {
        canvas->TextRect(rest, x, y, text);
    }
    canvas->GetPen()->SetColor(clGray);
    canvas->GetBrush()->SetColor(clGray);
    // The frame lies one pixel outside the bar, still inside rect, and takes its colour from the
    // brush.
    canvas->FrameRect(TRect(inner.Left - 1, inner.Top - 1, inner.Right + 1, inner.Bottom + 1));
}
