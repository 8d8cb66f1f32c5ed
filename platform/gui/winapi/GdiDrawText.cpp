// Formatted text in a rectangle: lines, word breaks, prefixes, tabs and
// ellipses. One layout serves measuring and drawing, so that a rectangle
// measured with some flags is filled the same way when drawn with them.

#include "Gdi_p.h"
#include "platform/rtl/WideString.h"

#include <QFontMetricsF>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

using namespace gdi;

constexpr UINT kEllipsisFlags = DT_END_ELLIPSIS | DT_PATH_ELLIPSIS;

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// The text as laid out: prefixes resolved, with the units that carry an
// underline.
struct Source {
    QString text;
    std::vector<bool> marked;
};

Source Prepare(const QString& in, UINT format) {
    Source out;
    out.text.reserve(in.size());
    const bool prefixes = (format & DT_NOPREFIX) == 0;
    const bool single = (format & DT_SINGLELINE) != 0;
    bool markNext = false;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        if (single && (c == u'\r' || c == u'\n')) {
            continue;
        }
        if (prefixes && c == u'&' && i + 1 < in.size()) {
            if (in[i + 1] == u'&') {
                out.text.append(c);
                out.marked.push_back(false);
                ++i;
            } else {
                markNext = true;
            }
            continue;
        }
        out.text.append(c);
        out.marked.push_back(markNext && (format & DT_HIDEPREFIX) == 0);
        markNext = false;
    }
    return out;
}

// What lays a text out: the font, the width available and the tab stops.
class Layouter {
public:
    Layouter(const FontReal& real, double tabWidth) : real_(real), tab_(tabWidth) {}

    // Advance widths of every unit of text (a tab's is decided per line).
    void Measure(const QString& text) {
        std::vector<double> x;
        TextAdvances(real_, text.constData(), static_cast<int>(text.size()), 0, x);
        widths_.resize(x.size() - 1);
        for (size_t i = 0; i + 1 < x.size(); ++i) {
            widths_[i] = x[i + 1] - x[i];
        }
        text_ = &text;
    }

    // The pen position after one more unit.
    double Step(double x, qsizetype i) const {
        if ((*text_)[i] == u'\t') {
            return tab_ > 0 ? (std::floor(x / tab_ + 1e-9) + 1) * tab_ : x;
        }
        return x + widths_[static_cast<size_t>(i)];
    }

    // Positions within [a, b) measured from a.
    void Positions(qsizetype a, qsizetype b, std::vector<double>& x) const {
        x.assign(static_cast<size_t>(b - a) + 1, 0.0);
        double pos = 0;
        for (qsizetype i = a; i < b; ++i) {
            pos = Step(pos, i);
            x[static_cast<size_t>(i - a) + 1] = pos;
        }
    }

    // Breaks [a, b) into lines no wider than avail where spaces allow (and
    // inside words too with charBreaks); calls addLine(start, end) per line.
    template <class F>
    void Wrap(qsizetype a, qsizetype b, int avail, bool charBreaks, F addLine) const {
        const QString& t = *text_;
        qsizetype s = a;
        while (true) {
            double x = 0;
            qsizetype end = b;
            qsizetype next = b;
            qsizetype spaceEnd = -1;
            bool ink = false;
            for (qsizetype i = s; i < b; ++i) {
                const QChar c = t[i];
                const double nx = Step(x, i);
                if (c == u' ') {
                    if (ink && t[i - 1] != u' ') {
                        spaceEnd = i;
                    }
                    x = nx;
                    continue;
                }
                if (Round(nx) > avail && i > s) {
                    if (spaceEnd >= 0) {
                        end = spaceEnd;
                        next = spaceEnd;
                        while (next < b && t[next] == u' ') {
                            ++next;
                        }
                        break;
                    }
                    if (charBreaks && !c.isLowSurrogate()) {
                        end = i;
                        next = i;
                        break;
                    }
                }
                ink = true;
                x = nx;
            }
            addLine(s, end);
            if (next >= b) {
                return;
            }
            s = next;
        }
    }

private:
    const FontReal& real_;
    double tab_;
    std::vector<double> widths_;
    const QString* text_ = nullptr;
};

struct Line {
    QString text;
    std::vector<bool> marked;
    std::vector<double> x; // pen positions, x[0] = 0
    int width = 0;
};

struct Layout {
    std::vector<Line> lines;
    int width = 0;
    bool shortened = false; // an ellipsis changed a line
};

Line MakeLine(const FontReal& real, double tabWidth, QString text, std::vector<bool> marked) {
    Line line;
    line.text = std::move(text);
    line.marked = std::move(marked);
    Layouter l(real, tabWidth);
    l.Measure(line.text);
    l.Positions(0, line.text.size(), line.x);
    line.width = Round(line.x.back());
    return line;
}

// The longest k in [0, n] for which fits(k) holds, fits being monotone and
// fits(0) assumed; 0 when none.
template <class F> qsizetype LongestFitting(qsizetype n, F fits) {
    qsizetype lo = 0;
    qsizetype hi = n;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

// Shortens a line wider than avail with "..." at its end or, for a path, in
// its middle, keeping the part from the last separator on.
bool Shorten(const FontReal& real, double tabWidth, UINT format, int avail, Line& line) {
    if (line.width <= avail) {
        return false;
    }
    const QString dots = QStringLiteral("...");
    qsizetype tail = line.text.size();
    if (format & DT_PATH_ELLIPSIS) {
        const qsizetype sep = std::max(line.text.lastIndexOf(u'\\'), line.text.lastIndexOf(u'/'));
        if (sep >= 0) {
            tail = sep;
        }
    }
    const QString rest = line.text.mid(tail);
    auto candidate = [&](qsizetype k) { return line.text.left(k) + dots + rest; };
    auto width = [&](qsizetype k) { return MakeLine(real, tabWidth, candidate(k), {}).width; };
    qsizetype k = LongestFitting(tail, [&](qsizetype m) { return width(m) <= avail; });
    if (k > 0 && line.text[k - 1].isHighSurrogate()) {
        --k;
    }
    std::vector<bool> marked(line.marked.begin(), line.marked.begin() + k);
    marked.resize(static_cast<size_t>(k) + dots.size() + rest.size(), false);
    line = MakeLine(real, tabWidth, candidate(k), std::move(marked));
    return true;
}

Layout LayOut(const FontReal& real, const Source& src, UINT format, int avail, double tabWidth) {
    Layout out;
    Layouter l(real, tabWidth);
    l.Measure(src.text);
    const QString& t = src.text;
    const bool wrap = (format & (DT_WORDBREAK | DT_SINGLELINE)) == DT_WORDBREAK;
    auto build = [&](int width) {
        out.lines.clear();
        out.width = 0;
        auto addLine = [&](qsizetype a, qsizetype b) {
            std::vector<bool> marked(src.marked.begin() + a, src.marked.begin() + b);
            out.lines.push_back(MakeLine(real, tabWidth, t.mid(a, b - a), std::move(marked)));
        };
        qsizetype start = 0;
        const qsizetype n = t.size();
        auto paragraph = [&](qsizetype a, qsizetype b) {
            if (wrap) {
                l.Wrap(a, b, width, (format & DT_EDITCONTROL) != 0, addLine);
            } else {
                addLine(a, b);
            }
        };
        if (format & DT_SINGLELINE) {
            paragraph(0, n);
        } else {
            for (qsizetype i = 0; i < n; ++i) {
                if (t[i] == u'\r' || t[i] == u'\n') {
                    paragraph(start, i);
                    if (t[i] == u'\r' && i + 1 < n && t[i + 1] == u'\n') {
                        ++i;
                    }
                    start = i + 1;
                }
            }
            // A break ending the text starts no further line.
            if (start < n || out.lines.empty()) {
                paragraph(start, n);
            }
        }
    };
    build(avail);
    for (const Line& line : out.lines) {
        out.width = std::max(out.width, line.width);
    }
    if (format & kEllipsisFlags) {
        for (Line& line : out.lines) {
            out.shortened = Shorten(real, tabWidth, format, avail, line) || out.shortened;
        }
        out.width = 0;
        for (const Line& line : out.lines) {
            out.width = std::max(out.width, line.width);
        }
    } else if (wrap && out.width > avail) {
        // A word wider than the rectangle widens it; at that width the other
        // lines may take more words, so they are laid out again, as a
        // rectangle measured here will be drawn.
        build(out.width);
        out.width = 0;
        for (const Line& line : out.lines) {
            out.width = std::max(out.width, line.width);
        }
    }
    return out;
}

void Underline(Target& t, const FontReal& real, int64_t x0, int64_t x1, int64_t top,
               const QRect* clip) {
    const uint32_t ink = ToDevice(t.s.bpp, t.dc->st.textColor);
    const int64_t y0 = top + real.ascent + real.underlineOffset;
    for (int64_t y = y0; y < y0 + real.underlineWidth; ++y) {
        int64_t a = x0;
        int64_t b = x1;
        if (clip != nullptr) {
            if (y < clip->top() || y > clip->bottom()) {
                continue;
            }
            a = std::max<int64_t>(a, clip->left());
            b = std::min<int64_t>(b, clip->right());
        }
        if (a <= b) {
            t.area->Runs(y, a, b, [&](int xa, int xb) { t.s.Run(y, xa, xb, ink, R2_COPYPEN); });
        }
    }
    if (t.dc->rec) {
        RecUnderline(*t.dc, x0, x1, y0, real.underlineWidth, clip);
    }
}

void DrawLine(Target& t, const FontReal& real, const Line& line, int64_t x, int64_t top,
              const QRect* clip) {
    const bool fill = t.dc->st.bkMode == OPAQUE;
    const qsizetype n = line.text.size();
    qsizetype segment = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || line.text[i] == u'\t') {
            if (i > segment) {
                if (t.dc->rec) {
                    RecPlacedText(*t.dc, x + Round(line.x[static_cast<size_t>(segment)]), top,
                                  line.text.mid(segment, i - segment), clip, 0);
                }
                DrawTextAt(t, x + Round(line.x[static_cast<size_t>(segment)]), top,
                           line.text.mid(segment, i - segment), clip, fill, 0);
            }
            segment = i + 1;
        }
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (line.marked[static_cast<size_t>(i)]) {
            Underline(t, real, x + Round(line.x[static_cast<size_t>(i)]),
                      x + Round(line.x[static_cast<size_t>(i) + 1]) - 1, top, clip);
        }
    }
}

// Where the shown text goes back to a writable 8-bit or 16-bit buffer.
struct WriteBack {
    char* ansi = nullptr;
    char16_t* wide = nullptr;
    bool utf8 = false;
};

void Store(const WriteBack& back, const QString& shown) {
    if (back.wide != nullptr) {
        std::memcpy(back.wide, shown.utf16(), static_cast<size_t>(shown.size()) * 2);
        back.wide[shown.size()] = u'\0';
    } else if (back.ansi != nullptr) {
        std::string bytes;
        if (back.utf8) {
            bytes = shown.toStdString();
        } else {
            bytes = WideString(reinterpret_cast<const char16_t*>(shown.utf16()),
                               static_cast<size_t>(shown.size()))
                        .ToAnsi()
                        .std_str();
        }
        std::memcpy(back.ansi, bytes.data(), bytes.size());
        back.ansi[bytes.size()] = '\0';
    }
}

int DrawMapped(DcObj& dc, HDC dcH, const QString& text, int count, RECT* rect, UINT format,
               DRAWTEXTPARAMS* params, const WriteBack& back);

int DrawFormatted(HDC dcH, const QString& text, int count, RECT* rect, UINT format,
                  DRAWTEXTPARAMS* params, const WriteBack& back) {
    DcObj* dc = LookupDc(dcH);
    if (dc == nullptr || rect == nullptr) {
        return 0;
    }
    if (params != nullptr && params->cbSize != sizeof(DRAWTEXTPARAMS)) {
        return 0;
    }
    if (dc->st.mapped) {
        return DrawMapped(*dc, dcH, text, count, rect, format, params, back);
    }
    const FontReal& real = Realize(*dc->st.font);
    int tabChars = 8;
    if (format & DT_TABSTOP) {
        if (params != nullptr) {
            tabChars = params->iTabLength;
        } else {
            tabChars = static_cast<int>((format >> 8) & 0xFF);
            format &= ~0xFF00u;
        }
    }
    const double tabWidth =
        (format & DT_EXPANDTABS) ? static_cast<double>(std::max(0, tabChars)) * real.aveWidth : 0;
    const int leftMargin = params != nullptr ? params->iLeftMargin : 0;
    const int rightMargin = params != nullptr ? params->iRightMargin : 0;
    const int64_t left = static_cast<int64_t>(rect->Left) + leftMargin;
    const int64_t right = static_cast<int64_t>(rect->Right) - rightMargin;
    if (!InRange(left) || !InRange(right) || !InRange(rect->Top) || !InRange(rect->Bottom)) {
        return 0;
    }
    const int avail = static_cast<int>(std::max<int64_t>(0, right - left));
    const int lineHeight = real.cell + ((format & DT_EXTERNALLEADING) ? real.externalLeading : 0);
    if (params != nullptr) {
        params->uiLengthDrawn = static_cast<UINT>(count);
    }

    Layout layout;
    // A text of one line, without prefixes or tabs, that no ellipsis would
    // shorten and no word break would wrap, is laid out as it stands: one
    // measure, no copies. Grids draw most of their cells this way. The
    // wrapping sums the same advances in steps of their own, so a text is
    // taken as unwrapped only with a pixel to spare.
    const bool oneLine = ((format & DT_NOPREFIX) || !text.contains(u'&')) &&
                         !text.contains(u'\t') && !text.contains(u'\r') && !text.contains(u'\n');
    const int oneLineWidth = oneLine ? TextWidthOf(real, text) : 0;
    const bool wraps = (format & (DT_WORDBREAK | DT_SINGLELINE)) == DT_WORDBREAK;
    if (oneLine && (!wraps || oneLineWidth < avail) &&
        ((format & kEllipsisFlags) == 0 || oneLineWidth <= avail)) {
        Line line;
        line.text = text;
        line.width = oneLineWidth;
        layout.width = line.width;
        layout.lines.push_back(std::move(line));
    } else {
        layout = LayOut(real, Prepare(text, format), format, avail, tabWidth);
    }
    const int lines = static_cast<int>(layout.lines.size());
    const int height = lines * lineHeight;
    if (layout.shortened && (format & DT_MODIFYSTRING) && lines == 1) {
        Store(back, layout.lines.front().text);
    }
    if (format & DT_CALCRECT) {
        rect->Right = static_cast<LONG>(left + layout.width + rightMargin);
        rect->Bottom = rect->Top + height;
        return height;
    }

    Target t;
    Open(*dc, t);
    int64_t top = rect->Top;
    int result = height;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) {
            top += (static_cast<int64_t>(rect->Bottom) - rect->Top - lineHeight) / 2;
            result = static_cast<int>(top - rect->Top) + lineHeight;
        } else if (format & DT_BOTTOM) {
            top = static_cast<int64_t>(rect->Bottom) - lineHeight;
            result = static_cast<int>(top - rect->Top) + lineHeight;
        }
    }
    int64_t ox = 0;
    int64_t oy = 0;
    ToDevicePoint(*dc, ox, oy);
    QRect clip;
    const QRect* clipPtr = nullptr;
    if ((format & DT_NOCLIP) == 0) {
        if (rect->Right <= rect->Left || rect->Bottom <= rect->Top) {
            return result;
        }
        clip = QRect(QPoint(static_cast<int>(rect->Left + ox), static_cast<int>(rect->Top + oy)),
                     QPoint(static_cast<int>(rect->Right - 1 + ox),
                            static_cast<int>(rect->Bottom - 1 + oy)));
        clipPtr = &clip;
    }
    for (int i = 0; i < lines; ++i) {
        const Line& line = layout.lines[static_cast<size_t>(i)];
        const int64_t lineTop = top + static_cast<int64_t>(i) * lineHeight;
        if ((format & DT_EDITCONTROL) && i > 0 && lineTop + lineHeight > rect->Bottom) {
            break;
        }
        int64_t x = left;
        if (format & DT_CENTER) {
            x = left + (avail - line.width) / 2;
        } else if (format & DT_RIGHT) {
            x = right - line.width;
        }
        if (line.marked.empty() && line.x.empty()) {
            if (!line.text.isEmpty()) {
                if (t.dc->rec) {
                    RecPlacedText(*t.dc, x + ox, lineTop + oy, line.text, clipPtr, 0);
                }
                DrawTextAt(t, x + ox, lineTop + oy, line.text, clipPtr, dc->st.bkMode == OPAQUE, 0);
            }
        } else {
            DrawLine(t, real, line, x + ox, lineTop + oy, clipPtr);
        }
    }
    return result;
}

// Under a mapping the text is laid out and drawn in device pixels, with the
// font at its device size and the mapping set aside for the call; the
// rectangle and the height come back in logical units.
int DrawMapped(DcObj& dc, HDC dcH, const QString& text, int count, RECT* rect, UINT format,
               DRAWTEXTPARAMS* params, const WriteBack& back) {
    const int64_t logical[4] = {rect->Left, rect->Top, rect->Right, rect->Bottom};
    int64_t l = logical[0], t = logical[1], r = logical[2], b = logical[3];
    ToDevicePoint(dc, l, t);
    ToDevicePoint(dc, r, b);
    if (!InRange(l) || !InRange(r) || !InRange(t) || !InRange(b)) {
        return 0;
    }
    // A rectangle the mapping turns over (y upwards) is laid out the right
    // way up and turned back after.
    const bool flipX = l > r;
    const bool flipY = t > b;
    if (flipX) {
        std::swap(l, r);
    }
    if (flipY) {
        std::swap(t, b);
    }
    RECT device(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b));
    const RECT before = device;
    DRAWTEXTPARAMS deviceParams{};
    if (params != nullptr) {
        deviceParams = *params;
        deviceParams.iLeftMargin = static_cast<int>(
            std::min<int64_t>(DeviceLengthX(dc, params->iLeftMargin), kCoordLimit));
        deviceParams.iRightMargin = static_cast<int>(
            std::min<int64_t>(DeviceLengthX(dc, params->iRightMargin), kCoordLimit));
    }
    int height;
    {
        struct Restore {
            DcObj& dc;
            DcState kept;
            ~Restore() { dc.st = std::move(kept); }
        } restore{dc, dc.st};
        dc.st.font = MappedFontObject(dc);
        dc.st.mapped = false;
        dc.st.org = POINT();
        height = DrawFormatted(dcH, text, count, &device, format,
                               params != nullptr ? &deviceParams : nullptr, back);
    }
    if (params != nullptr) {
        params->uiLengthDrawn = deviceParams.uiLengthDrawn;
    }
    if (format & DT_CALCRECT) {
        // Device sides in the order of the logical ones.
        int64_t side[4] = {device.Left, device.Top, device.Right, device.Bottom};
        int64_t old[4] = {before.Left, before.Top, before.Right, before.Bottom};
        if (flipX) {
            std::swap(side[0], side[2]);
            std::swap(old[0], old[2]);
        }
        if (flipY) {
            std::swap(side[1], side[3]);
            std::swap(old[1], old[3]);
        }
        int64_t out[4] = {side[0], side[1], side[2], side[3]};
        ToLogicalPoint(dc, out[0], out[1]);
        ToLogicalPoint(dc, out[2], out[3]);
        // A side the layout left where it was keeps its logical value
        // exactly, free of the round trip's rounding.
        for (int i = 0; i < 4; ++i) {
            if (side[i] == old[i]) {
                out[i] = logical[i];
            }
        }
        *rect = RECT(static_cast<int>(out[0]), static_cast<int>(out[1]), static_cast<int>(out[2]),
                     static_cast<int>(out[3]));
    }
    return static_cast<int>(std::abs(LogicalStepY(dc, height)));
}

int CountOf(const char* text, int count) {
    if (text == nullptr) {
        return 0;
    }
    return count < 0 ? static_cast<int>(std::strlen(text)) : count;
}

int CountOf(const char16_t* text, int count) {
    if (text == nullptr) {
        return 0;
    }
    if (count >= 0) {
        return count;
    }
    int n = 0;
    while (text[n] != u'\0') {
        ++n;
    }
    return n;
}

int DrawAnsi(HDC dc, const char* text, char* writable, int count, RECT* rect, UINT format,
             DRAWTEXTPARAMS* params) {
    count = CountOf(text, count);
    WriteBack back;
    const QString s = DecodeText(text, count, &back.utf8);
    back.ansi = writable;
    return DrawFormatted(dc, s, count, rect, format, params, back);
}

int DrawWide(HDC dc, const char16_t* text, char16_t* writable, int count, RECT* rect, UINT format,
             DRAWTEXTPARAMS* params) {
    count = CountOf(text, count);
    WriteBack back;
    back.wide = writable;
    QString s = text != nullptr ? QString::fromUtf16(text, count) : QString();
    // Shown up to the first NUL, as 8-bit text is.
    const qsizetype nul = s.indexOf(QChar(u'\0'));
    if (nul >= 0) {
        s.truncate(nul);
    }
    return DrawFormatted(dc, s, count, rect, format, params, back);
}

} // namespace

int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format) {
    return DrawAnsi(dc, text, nullptr, count, rect, format, nullptr);
}

int DrawTextA(HDC dc, char* text, int count, RECT* rect, UINT format) {
    return DrawAnsi(dc, text, text, count, rect, format, nullptr);
}

int DrawTextExA(HDC dc, const char* text, int count, RECT* rect, UINT format,
                DRAWTEXTPARAMS* params) {
    return DrawAnsi(dc, text, nullptr, count, rect, format, params);
}

int DrawTextExA(HDC dc, char* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
    return DrawAnsi(dc, text, text, count, rect, format, params);
}

int DrawTextW(HDC dc, const char16_t* text, int count, RECT* rect, UINT format) {
    return DrawWide(dc, text, nullptr, count, rect, format, nullptr);
}

int DrawTextW(HDC dc, char16_t* text, int count, RECT* rect, UINT format) {
    return DrawWide(dc, text, text, count, rect, format, nullptr);
}

int DrawTextExW(HDC dc, const char16_t* text, int count, RECT* rect, UINT format,
                DRAWTEXTPARAMS* params) {
    return DrawWide(dc, text, nullptr, count, rect, format, params);
}

int DrawTextExW(HDC dc, char16_t* text, int count, RECT* rect, UINT format,
                DRAWTEXTPARAMS* params) {
    return DrawWide(dc, text, text, count, rect, format, params);
}
