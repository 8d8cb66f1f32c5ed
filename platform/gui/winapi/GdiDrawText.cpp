// Formatted text in a rectangle: lines, word breaks, prefixes, tabs and
// ellipses. One layout serves measuring and drawing, so that a rectangle
// measured with some flags is filled the same way when drawn with them.

#include "Gdi_p.h"
#include "LayerInternal.h"
#include "platform/rtl/WideString.h"

#include <QFontMetricsF>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

namespace {

using namespace gdi;

constexpr UINT kEllipsisFlags = DT_END_ELLIPSIS | DT_PATH_ELLIPSIS;

// A text of one line up to this long is drawn whole, without a layout.
constexpr qsizetype kShortLine = 512;

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// The text as laid out: prefixes resolved, with the units that carry an
// underline. A text that needs neither is shared as it came.
struct Source {
    QString text;
    std::vector<bool> marked; // empty when no unit is
};

Source Prepare(const QString& in, UINT format) {
    const bool prefixes = (format & DT_NOPREFIX) == 0 && in.contains(u'&');
    const bool single = (format & DT_SINGLELINE) != 0 && (in.contains(u'\r') || in.contains(u'\n'));
    if (!prefixes && !single) {
        return Source{in, {}};
    }
    Source out;
    out.text.reserve(in.size());
    bool markNext = false;
    bool anyMarked = false;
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
        const bool marked = markNext && (format & DT_HIDEPREFIX) == 0;
        out.marked.push_back(marked);
        anyMarked = anyMarked || marked;
        markNext = false;
    }
    if (!anyMarked) {
        out.marked.clear();
    }
    return out;
}

// Round(x) > limit, for a pen position x >= 0, without the call: the
// breaking tests it for every unit of a text.
bool Beyond(double x, int limit) {
    return x >= limit + 0.5;
}

// What lays a text out: the font and the tab stops. Units are measured as
// they are met, so that laying out a part of a long text costs that part
// alone: a character up to U+00FF from the font's table, any other once per
// layout.
class Layouter {
public:
    Layouter(const FontReal& real, const QString& text, double tabWidth)
        : real_(real), text_(text), tab_(tabWidth) {}

    const QString& Text() const { return text_; }

    // The pen position after unit i of the line [s, e), the pen at x before
    // it. A surrogate pair advances on its first unit.
    double Step(double x, qsizetype i, qsizetype s, qsizetype e) const {
        const char16_t c = text_[i].unicode();
        if (c == u'\t') {
            return tab_ > 0 ? (std::floor(x / tab_ + 1e-9) + 1) * tab_ : x;
        }
        if (c < 0x100) {
            return x + real_.Latin(c);
        }
        return x + Other(i, s, e);
    }

    // The pen position after the line [s, e).
    double End(qsizetype s, qsizetype e) const {
        double x = 0;
        for (qsizetype i = s; i < e; ++i) {
            x = Step(x, i, s, e);
        }
        return x;
    }

    // Breaks [a, b) into lines no wider than avail where spaces allow (and
    // inside words too with charBreaks); calls addLine(start, end, width)
    // per line while it answers true.
    template <class F>
    void Wrap(qsizetype a, qsizetype b, int avail, bool charBreaks, F addLine) const {
        const QString& t = text_;
        const double limit = avail + 0.5; // Beyond(x, avail)
        qsizetype s = a;
        while (true) {
            double x = 0;
            qsizetype end = b;
            qsizetype next = b;
            qsizetype spaceEnd = -1;
            double spaceX = 0;
            double endX = -1;
            bool ink = false;
            for (qsizetype i = s; i < b; ++i) {
                const QChar c = t[i];
                const double nx = Step(x, i, s, b);
                if (c == u' ') {
                    if (ink && t[i - 1] != u' ') {
                        spaceEnd = i;
                        spaceX = x;
                    }
                    x = nx;
                    continue;
                }
                if (nx >= limit && i > s) {
                    if (spaceEnd >= 0) {
                        end = spaceEnd;
                        endX = spaceX;
                        next = spaceEnd;
                        while (next < b && t[next] == u' ') {
                            ++next;
                        }
                        break;
                    }
                    if (charBreaks && !c.isLowSurrogate()) {
                        end = i;
                        endX = x;
                        next = i;
                        break;
                    }
                }
                ink = true;
                x = nx;
            }
            if (!addLine(s, end, endX >= 0 ? endX : x) || next >= b) {
                return;
            }
            s = next;
        }
    }

private:
    double Other(qsizetype i, qsizetype s, qsizetype e) const {
        const char16_t c = text_[i].unicode();
        char32_t key = c;
        bool pair = false;
        if (QChar::isHighSurrogate(c) && i + 1 < e && text_[i + 1].isLowSurrogate()) {
            key = QChar::surrogateToUcs4(c, text_[i + 1].unicode());
            pair = true;
        } else if (QChar::isLowSurrogate(c) && i > s && text_[i - 1].isHighSurrogate()) {
            return 0;
        }
        if (const auto it = other_.find(key); it != other_.end()) {
            return it->second;
        }
        if (!fm_) {
            fm_ = std::make_unique<QFontMetricsF>(real_.font);
        }
        const double advance =
            pair ? fm_->horizontalAdvance(text_.mid(i, 2)) : fm_->horizontalAdvance(text_[i]);
        other_.emplace(key, advance);
        return advance;
    }

    const FontReal& real_;
    const QString& text_;
    double tab_;
    mutable std::unique_ptr<QFontMetricsF> fm_; // only for characters beyond U+00FF
    mutable std::unordered_map<char32_t, double> other_;
};

// What the layout built, for the layer's tests.
std::atomic<uint64_t> g_linesBuilt{0};
std::atomic<uint64_t> g_unitsBuilt{0};

struct Line {
    QString text;             // the line's units built: all, or those that can be seen
    std::vector<bool> marked; // per unit of text; empty when none is
    std::vector<double> x;    // pen positions of text's units from the line's start
    int width = -1;           // the whole line's, where it was measured
    int64_t index = 0;        // its place among the text's lines
};

void Built(const Line& line) {
    g_linesBuilt.fetch_add(1, std::memory_order_relaxed);
    g_unitsBuilt.fetch_add(static_cast<uint64_t>(line.text.size()), std::memory_order_relaxed);
}

struct Layout {
    std::vector<Line> lines; // those built, in order
    int64_t count = 0;       // every line of the text, or up to the view's stop
    bool stopped = false;    // lines after the stop were left out
    int width = 0;           // the widest line measured
    bool shortened = false;  // an ellipsis changed a line
    QString first;           // the first line as shortened
};

// What of a layout can be seen, so that only that is built: the lines
// first to last and, of a line, the pen positions x0 to x1 from the
// rectangle's left side, each with room for the glyphs' overhangs.
struct View {
    int64_t first = 0;
    int64_t last = -1;
    // The last line laid out at all: a drawing clipped to its rectangle
    // ends with the last line the rectangle reaches.
    int64_t stop = std::numeric_limits<int64_t>::max();
    bool cut = false; // whether lines are cut to x0..x1
    double x0 = 0;
    double x1 = 0;
    UINT align = 0;
    int avail = 0;
    int64_t span = 0; // right less left, which may be below 0
    bool Sees(int64_t line) const { return line >= first && line <= last; }
    // Where a line of that width starts, from the rectangle's left side.
    int64_t Origin(int width) const {
        if (align & DT_CENTER) {
            return (avail - width) / 2;
        }
        if (align & DT_RIGHT) {
            return span - width;
        }
        return 0;
    }
};

// Direction classes whose text the toolkit may reorder: a cut through a line
// holding one of them would change where its kept glyphs go.
bool Reorders(char32_t c) {
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirFSI:
        return true;
    default:
        return false;
    }
}

// The units of the line [s, e) that can be seen in the view, the line
// starting at origin: whole, or cut where the cut changes nothing seen. A
// line of characters up to U+00FF is drawn glyph by glyph at whole-pixel
// advances, so it is cut on either side; the toolkit shapes any other text
// as a run, so such a line keeps its start, and is cut at its end only when
// nothing in it reorders.
Line Build(const Layouter& l, const Source& src, qsizetype s, qsizetype e, int width, int64_t index,
           int64_t origin, const View& view, double margin) {
    const QString& t = l.Text();
    qsizetype from = s;
    qsizetype to = e;
    if (view.cut) {
        const double lo = view.x0 - static_cast<double>(origin) - margin;
        const double hi = view.x1 - static_cast<double>(origin) + margin;
        double x = 0;
        for (qsizetype i = s; i < e; ++i) {
            if (x > hi) {
                // Two more units and a pair kept whole give the last glyph
                // seen its neighbours.
                to = std::min(e, i + 2);
                if (to < e && t[to].isLowSurrogate()) {
                    ++to;
                }
                break;
            }
            x = l.Step(x, i, s, e);
            if (x < lo) {
                from = i + 1;
            }
        }
        if (from > s || to < e) {
            bool latin = true;
            bool reorders = false;
            for (qsizetype i = s; i < e && !reorders; ++i) {
                const char16_t c = t[i].unicode();
                if (c >= 0x100) {
                    latin = false;
                    char32_t code = c;
                    if (QChar::isHighSurrogate(c) && i + 1 < e && t[i + 1].isLowSurrogate()) {
                        code = QChar::surrogateToUcs4(c, t[++i].unicode());
                    }
                    reorders = Reorders(code);
                }
            }
            if (!latin) {
                from = s;
            }
            if (reorders) {
                to = e;
            }
        }
    }
    Line line;
    line.index = index;
    line.text = t.mid(from, to - from);
    if (!src.marked.empty()) {
        line.marked.assign(src.marked.begin() + from, src.marked.begin() + to);
    }
    double x = 0;
    for (qsizetype i = s; i < from; ++i) {
        x = l.Step(x, i, s, e);
    }
    line.x.reserve(static_cast<size_t>(to - from) + 1);
    line.x.push_back(x);
    for (qsizetype i = from; i < to; ++i) {
        x = l.Step(x, i, s, e);
        line.x.push_back(x);
    }
    line.width = to == e ? Round(x) : width;
    Built(line);
    return line;
}

// A text laid out as one line, whole.
Line MakeLine(const FontReal& real, double tabWidth, QString text, std::vector<bool> marked) {
    Source src{std::move(text), std::move(marked)};
    const Layouter l(real, src.text, tabWidth);
    View whole;
    return Build(l, src, 0, src.text.size(), -1, 0, 0, whole, 0);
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

// The line [a, b), a path wider than avail, shortened with "..." in its
// middle, keeping the part from the last separator on; the candidates are
// measured, not built.
Source ShortenPath(const FontReal& real, double tabWidth, int avail, const Source& src, qsizetype a,
                   qsizetype b) {
    const QStringView line = QStringView(src.text).mid(a, b - a);
    const QString dots = QStringLiteral("...");
    qsizetype tail = line.size();
    const qsizetype sep = std::max(line.lastIndexOf(u'\\'), line.lastIndexOf(u'/'));
    if (sep >= 0) {
        tail = sep;
    }
    const QString rest = line.mid(tail).toString();
    auto candidate = [&](qsizetype k) { return line.left(k).toString() + dots + rest; };
    auto width = [&](qsizetype k) {
        const QString text = candidate(k);
        return Round(Layouter(real, text, tabWidth).End(0, text.size()));
    };
    qsizetype k = LongestFitting(tail, [&](qsizetype m) { return width(m) <= avail; });
    if (k > 0 && line[k - 1].isHighSurrogate()) {
        --k;
    }
    Source out{candidate(k), {}};
    if (!src.marked.empty()) {
        out.marked.assign(src.marked.begin() + a, src.marked.begin() + a + k);
        out.marked.resize(static_cast<size_t>(out.text.size()), false);
    }
    return out;
}

// Lays the text out line by line. Every line is counted and, where the
// flags or `widths` ask for it, measured; only the lines the view sees are
// built, and of those only what it sees.
Layout LayOut(const FontReal& real, const Source& src, UINT format, int avail, double tabWidth,
              const View& view, bool widths) {
    Layout out;
    const Layouter l(real, src.text, tabWidth);
    const QString& t = src.text;
    const bool wrap = (format & (DT_WORDBREAK | DT_SINGLELINE)) == DT_WORDBREAK;
    const bool ellipsis = (format & kEllipsisFlags) != 0;
    const bool aligned = (format & (DT_CENTER | DT_RIGHT)) != 0;
    const double margin = 2.0 * real.em + 2.0;
    // The pen after "..." at x, as the shortened line is measured.
    const double dot = real.Latin(u'.');
    auto dotted = [&](double x) { return x + dot + dot + dot; };
    // A line that does not fit, shortened with "..." at its end: the longest
    // start that fits with it.
    auto endEllipsis = [&](qsizetype a, qsizetype b, int64_t index, bool build) {
        double x = 0;
        double before = 0;
        qsizetype k = a;
        while (k < b) {
            const double nx = l.Step(x, k, a, b);
            if (Beyond(dotted(nx), avail)) {
                break;
            }
            before = x;
            x = nx;
            ++k;
        }
        if (k > a && t[k - 1].isHighSurrogate()) {
            --k;
            x = before;
        }
        if (!build) {
            return Round(dotted(x));
        }
        std::vector<bool> marked;
        if (!src.marked.empty()) {
            marked.assign(src.marked.begin() + a, src.marked.begin() + k);
            marked.resize(static_cast<size_t>(k - a) + 3, false);
        }
        Line line =
            MakeLine(real, tabWidth, t.mid(a, k - a) + QStringLiteral("..."), std::move(marked));
        line.index = index;
        if (index == 0) {
            out.first = line.text;
        }
        const int width = line.width;
        if (view.Sees(index)) {
            out.lines.push_back(std::move(line));
        }
        return width;
    };
    // Each line is counted, measured where asked and built where seen;
    // `pen` is where it ends when the wrapping measured it, else below 0.
    // False for a line after the view's stop, which is left out.
    double widest = 0;
    auto addLine = [&](qsizetype a, qsizetype b, double pen) {
        if (out.count > view.stop) {
            out.stopped = true;
            return false;
        }
        const int64_t index = out.count++;
        const bool seen = view.Sees(index);
        if (ellipsis) {
            if (pen < 0) {
                // Measured only until it no longer fits.
                pen = 0;
                for (qsizetype i = a; i < b && !Beyond(pen, avail); ++i) {
                    pen = l.Step(pen, i, a, b);
                }
            }
            if (Beyond(pen, avail)) {
                out.shortened = true;
                int width;
                if (format & DT_PATH_ELLIPSIS) {
                    Source path = ShortenPath(real, tabWidth, avail, src, a, b);
                    if (index == 0) {
                        out.first = path.text;
                    }
                    if (seen) {
                        Line line =
                            MakeLine(real, tabWidth, std::move(path.text), std::move(path.marked));
                        line.index = index;
                        width = line.width;
                        out.lines.push_back(std::move(line));
                    } else {
                        width = Round(Layouter(real, path.text, tabWidth).End(0, path.text.size()));
                    }
                } else {
                    width = endEllipsis(a, b, index,
                                        seen || (index == 0 && (format & DT_MODIFYSTRING)));
                }
                widest = std::max(widest, static_cast<double>(width));
                return true;
            }
        } else if (pen < 0 && (widths || (seen && aligned))) {
            pen = l.End(a, b);
        }
        if (seen) {
            const int width = pen < 0 ? -1 : Round(pen);
            out.lines.push_back(
                Build(l, src, a, b, width, index, view.Origin(width), view, margin));
        }
        widest = std::max(widest, pen);
        return true;
    };
    auto build = [&](int width) {
        out = Layout();
        widest = 0;
        const qsizetype n = t.size();
        bool more = true;
        auto paragraph = [&](qsizetype a, qsizetype b) {
            if (wrap) {
                l.Wrap(a, b, width, (format & DT_EDITCONTROL) != 0,
                       [&](qsizetype s, qsizetype e, double pen) {
                           return more = addLine(s, e, pen);
                       });
            } else {
                more = addLine(a, b, -1);
            }
        };
        if (format & DT_SINGLELINE) {
            paragraph(0, n);
        } else {
            // The breaks are searched for a kind at a time, as long texts
            // have few of one of them.
            qsizetype start = 0;
            qsizetype cr = t.indexOf(u'\r');
            qsizetype lf = t.indexOf(u'\n');
            while (more && (cr >= 0 || lf >= 0)) {
                qsizetype i = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
                paragraph(start, i);
                if (i == cr && i + 1 < n && t[i + 1] == u'\n') {
                    ++i;
                }
                start = i + 1;
                if (cr >= 0 && cr < start) {
                    cr = t.indexOf(u'\r', start);
                }
                if (lf >= 0 && lf < start) {
                    lf = t.indexOf(u'\n', start);
                }
            }
            // A break ending the text starts no further line.
            if (more && (start < n || out.count == 0)) {
                paragraph(start, n);
            }
        }
        out.width = Round(widest);
    };
    build(avail);
    if (!ellipsis && wrap && out.width > avail) {
        // A word wider than the rectangle widens it; at that width the other
        // lines may take more words, so they are laid out again, as a
        // rectangle measured here will be drawn.
        build(out.width);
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
    for (qsizetype i = 0; i < n && !line.marked.empty(); ++i) {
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

// What a context shows of a text whose lines start at (left, top), device
// pixels, lineHeight apart: the rectangle when clipping, within the
// context's clip area unless the drawing is recorded (a recording is played
// back where its own clip decides). Turned text reaches beyond its lines,
// so all of it is seen.
View ViewOf(const Target& t, const FontReal& real, UINT format, const QRect* clip, int64_t left,
            int64_t top, int lineHeight, int avail, int64_t span, int64_t editBottom) {
    View v;
    v.align = format & (DT_CENTER | DT_RIGHT);
    v.avail = avail;
    v.span = span;
    if (clip != nullptr && lineHeight > 0) {
        v.stop = std::max<int64_t>(0, FloorDiv(editBottom - 1, lineHeight));
    }
    const int escapement = t.dc->st.font->lf.lfEscapement;
    const bool upright = ((escapement % 3600) + 3600) % 3600 == 0;
    int64_t x0 = std::numeric_limits<int64_t>::min();
    int64_t y0 = x0;
    int64_t x1 = std::numeric_limits<int64_t>::max();
    int64_t y1 = x1;
    bool bounded = false;
    if (clip != nullptr) {
        x0 = clip->left();
        y0 = clip->top();
        x1 = clip->right();
        y1 = clip->bottom();
        bounded = true;
    }
    if (!t.dc->rec) {
        const ClipArea& area = *t.area;
        if (area.empty) {
            return v;
        }
        x0 = std::max<int64_t>(x0, area.x0);
        y0 = std::max<int64_t>(y0, area.y0);
        x1 = std::min<int64_t>(x1, area.x1);
        y1 = std::min<int64_t>(y1, area.y1);
        bounded = true;
    }
    if (!bounded || !upright || lineHeight <= 0) {
        v.last = std::numeric_limits<int64_t>::max();
        return v;
    }
    if (x0 > x1 || y0 > y1) {
        return v;
    }
    // Glyphs reach beyond their line's cell by less than this.
    const int64_t pad = real.em + 2;
    v.first = std::max<int64_t>(0, FloorDiv(y0 - pad - top - lineHeight, lineHeight) + 1);
    v.last = FloorDiv(y1 + pad - top, lineHeight);
    if (format & DT_EDITCONTROL) {
        // An edit control shows no line after the first that the
        // rectangle cuts.
        v.last =
            std::min(v.last, std::max<int64_t>(0, FloorDiv(editBottom - lineHeight, lineHeight)));
    }
    v.cut = true;
    v.x0 = static_cast<double>(x0 - left);
    v.x1 = static_cast<double>(x1 - left);
    return v;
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

    const bool calc = (format & DT_CALCRECT) != 0;
    int64_t top = rect->Top;
    if ((format & DT_SINGLELINE) && !calc) {
        if (format & DT_VCENTER) {
            top += (static_cast<int64_t>(rect->Bottom) - rect->Top - lineHeight) / 2;
        } else if (format & DT_BOTTOM) {
            top = static_cast<int64_t>(rect->Bottom) - lineHeight;
        }
    }
    Target t;
    Open(*dc, t);
    int64_t ox = 0;
    int64_t oy = 0;
    ToDevicePoint(*dc, ox, oy);
    const bool clipped = (format & DT_NOCLIP) == 0;
    QRect clip;
    if (clipped) {
        clip = QRect(QPoint(static_cast<int>(rect->Left + ox), static_cast<int>(rect->Top + oy)),
                     QPoint(static_cast<int>(rect->Right - 1 + ox),
                            static_cast<int>(rect->Bottom - 1 + oy)));
    }
    const View view = calc ? View{}
                           : ViewOf(t, real, format, clipped ? &clip : nullptr, left + ox, top + oy,
                                    lineHeight, avail, right - left, rect->Bottom - top);

    Layout layout;
    // A short text of one line, without prefixes or tabs, that no ellipsis
    // would shorten and no word break would wrap, is laid out as it stands:
    // one measure, no copies. Grids draw most of their cells this way. The
    // wrapping sums the same advances in steps of their own, so a text is
    // taken as unwrapped only with a pixel to spare. A longer one is laid
    // out, so that only what can be seen of it is built.
    const bool wraps = (format & (DT_WORDBREAK | DT_SINGLELINE)) == DT_WORDBREAK;
    const bool wholeWidth = calc && !wraps && (format & kEllipsisFlags) == 0;
    const bool oneLine = (text.size() <= kShortLine || wholeWidth) &&
                         ((format & DT_NOPREFIX) || !text.contains(u'&')) &&
                         !text.contains(u'\t') && !text.contains(u'\r') && !text.contains(u'\n');
    const int oneLineWidth = oneLine ? TextWidthOf(real, text) : 0;
    if (oneLine && (!wraps || oneLineWidth < avail) &&
        ((format & kEllipsisFlags) == 0 || oneLineWidth <= avail)) {
        layout.count = 1;
        layout.width = oneLineWidth;
        if (view.Sees(0)) {
            Line line;
            line.text = text;
            line.width = oneLineWidth;
            Built(line);
            layout.lines.push_back(std::move(line));
        }
    } else {
        layout = LayOut(real, Prepare(text, format), format, avail, tabWidth, view, calc);
    }
    // Heights beyond what a rectangle holds stop at its limit.
    const int height = static_cast<int>(
        std::min<int64_t>(layout.count * lineHeight, std::numeric_limits<int>::max() / 2));
    if (layout.shortened && (format & DT_MODIFYSTRING) && layout.count == 1 && !layout.stopped) {
        Store(back, layout.first);
    }
    if (calc) {
        rect->Right = static_cast<LONG>(left + layout.width + rightMargin);
        rect->Bottom = static_cast<LONG>(
            std::min<int64_t>(int64_t(rect->Top) + height, std::numeric_limits<LONG>::max()));
        return height;
    }

    int result = height;
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) {
        result = static_cast<int>(top - rect->Top) + lineHeight;
    }
    const QRect* clipPtr = nullptr;
    if (clipped) {
        if (rect->Right <= rect->Left || rect->Bottom <= rect->Top) {
            return result;
        }
        clipPtr = &clip;
    }
    for (const Line& line : layout.lines) {
        const int64_t lineTop = top + line.index * lineHeight;
        if ((format & DT_EDITCONTROL) && line.index > 0 && lineTop + lineHeight > rect->Bottom) {
            break;
        }
        const int64_t x = left + view.Origin(line.width);
        if (line.x.empty()) {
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

namespace winlayer {

TextLayoutCounts TextLaidOut() {
    return TextLayoutCounts{g_linesBuilt.load(std::memory_order_relaxed),
                            g_unitsBuilt.load(std::memory_order_relaxed)};
}

} // namespace winlayer
