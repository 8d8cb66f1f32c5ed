// Fonts made concrete on the toolkit's fonts, and text drawn with them.

#include "Gdi_p.h"
#include "GuiToolkit.h"
#include "Raster.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/WorkAhead.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QTransform>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <strings.h>

namespace {

using namespace gdi;

// ---------------------------------------------------------------------------
// Fonts

QString ResolveFamily(const LOGFONTA& lf) {
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    const QString name = QString::fromLatin1(face).trimmed();
    const QString key = name.toLower();
    static const char* const sans[] = {"",
                                       "arial",
                                       "helvetica",
                                       "ms sans serif",
                                       "microsoft sans serif",
                                       "ms shell dlg",
                                       "ms shell dlg 2",
                                       "tahoma",
                                       "segoe ui",
                                       "verdana",
                                       "system",
                                       "small fonts"};
    static const char* const serif[] = {"times new roman", "times", "ms serif", "georgia"};
    static const char* const mono[] = {"courier new", "courier",  "fixedsys",
                                       "terminal",    "consolas", "lucida console"};
    for (const char* s : sans) {
        if (key == QLatin1String(s)) {
            return QStringLiteral("Liberation Sans");
        }
    }
    for (const char* s : serif) {
        if (key == QLatin1String(s)) {
            return QStringLiteral("Liberation Serif");
        }
    }
    for (const char* s : mono) {
        if (key == QLatin1String(s)) {
            return QStringLiteral("Liberation Mono");
        }
    }
    if (QFontDatabase::hasFamily(name)) {
        return name;
    }
    return (lf.lfPitchAndFamily & 3) == FIXED_PITCH ? QStringLiteral("Liberation Mono")
                                                    : QStringLiteral("Liberation Sans");
}

// Design ascent and descent of a face, per pixel of em size, read at 2048
// pixels where rounding cannot touch them. `em` is the size the font is
// likely to be used at: the face is found once at that size and only
// resized, since finding a face again costs the font matcher a whole search
// for every size asked.
std::pair<double, double> DesignMetrics(const QFont& font, int em) {
    Globals& g = G();
    const QString key = font.family() + QLatin1Char('/') + QString::number(font.weight()) +
                        (font.italic() ? QStringLiteral("i") : QString());
    std::lock_guard<std::mutex> lock(g.metricsMutex);
    auto it = g.metrics.find(key);
    if (it != g.metrics.end()) {
        return it->second;
    }
    QFont sized(font);
    sized.setPixelSize(em);
    QRawFont raw = QRawFont::fromFont(sized);
    raw.setPixelSize(2048);
    std::pair<double, double> m(0.905, 0.212);
    if (raw.isValid() && raw.pixelSize() > 0 && raw.ascent() > 0) {
        m = {raw.ascent() / raw.pixelSize(), raw.descent() / raw.pixelSize()};
    }
    g.metrics.emplace(key, m);
    return m;
}

// Font objects of one description share one realization and its glyphs: the
// class library makes a new font object whenever a canvas's font changes, so
// text that switches fonts (an exponent written smaller, then the normal font
// again) would otherwise measure the face and render its glyphs anew for every
// label. The most recent descriptions are kept for the run.
class RealizedFonts {
public:
    std::shared_ptr<FontReal> Find(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = recent_.begin(); it != recent_.end(); ++it) {
            if (it->first == key) {
                std::shared_ptr<FontReal> real = it->second;
                recent_.splice(recent_.end(), recent_, it);
                return real;
            }
        }
        return nullptr;
    }
    void Keep(std::string key, std::shared_ptr<FontReal> real) {
        std::lock_guard<std::mutex> lock(mutex_);
        recent_.emplace_back(std::move(key), std::move(real));
        if (recent_.size() > kKept) {
            recent_.pop_front();
        }
    }

private:
    static constexpr std::size_t kKept = 32;
    std::mutex mutex_;
    std::list<std::pair<std::string, std::shared_ptr<FontReal>>> recent_;
};

RealizedFonts& Realized() {
    // Kept for the whole run, as the handle table is: fonts may be released
    // by static destructors of other units at exit.
    static RealizedFonts* fonts = new RealizedFonts;
    return *fonts;
}

// The system's font configuration read on a thread of its own while the
// program builds its first windows (PrepareFontsAhead). Reading it is the
// largest part of a first font; the first font made waits for the reader
// rather than reading it a second time beside it.
TWorkAhead& Ahead() {
    // Destroyed at exit, where it waits for a reader still running.
    static TWorkAhead ahead;
    return ahead;
}

// Everything of a description that its realization depends on.
std::string RealizationKey(const LOGFONTA& lf) {
    const int32_t numbers[] = {lf.lfHeight,    lf.lfWeight,    lf.lfItalic,
                               lf.lfUnderline, lf.lfStrikeOut, lf.lfPitchAndFamily};
    std::string key(reinterpret_cast<const char*>(numbers), sizeof numbers);
    key.append(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    return key;
}

} // namespace

void PrepareFontsAhead() {
    // The toolkit reads the configuration through this library; where it
    // does not (another font back end), there is nothing to read ahead.
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (init != nullptr) {
        Ahead().Start([init] { init(); });
    }
}

namespace gdi {

const FontReal& Realize(FontObj& f) {
    if (f.real) {
        return *f.real;
    }
    const std::string key = RealizationKey(f.lf);
    if (std::shared_ptr<FontReal> shared = Realized().Find(key)) {
        f.real = std::move(shared);
        return *f.real;
    }
    Ahead().Wait();
    EnsureGuiToolkit();
    auto real = std::make_shared<FontReal>();
    const LOGFONTA& lf = f.lf;
    QFont font(ResolveFamily(lf));
    font.setWeight(static_cast<QFont::Weight>(
        lf.lfWeight <= 0 ? 400 : std::clamp(static_cast<int>(lf.lfWeight), 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setKerning(false);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    // Heights as the original platform reads them: negative is the em size,
    // positive the whole cell; both limited to something drawable.
    int64_t h = std::clamp<int64_t>(lf.lfHeight, -32768, 32768);
    if (h == 0) {
        h = -12;
    }
    // A cell height's em follows from the face's metrics; the face is first
    // found at the em it has in the sans serif face most fonts resolve to
    // (a cell of 1.117 em), which is then its em too more often than not.
    const int em = h < 0
                       ? static_cast<int>(-h)
                       : std::max(1, static_cast<int>(std::lround(static_cast<double>(h) / 1.117)));
    const std::pair<double, double> m = DesignMetrics(font, em);
    const double asc = m.first;
    const double desc = m.second;
    if (h > 0) {
        real->cell = static_cast<int>(h);
        real->em =
            std::max(1, static_cast<int>(std::lround(static_cast<double>(h) / (asc + desc))));
        real->ascent = static_cast<int>(std::lround(static_cast<double>(h) * asc / (asc + desc)));
        real->descent = real->cell - real->ascent;
    } else {
        real->em = static_cast<int>(-h);
        real->ascent = static_cast<int>(std::ceil(real->em * asc - 1e-6));
        real->descent = static_cast<int>(std::ceil(real->em * desc - 1e-6));
        // The original platform's Arial stands a pixel taller than its
        // design ascent at every em size it hints (16 pixels at 10 points,
        // 14 at 8): the system's row and line heights are built on it.
        if (strncasecmp(lf.lfFaceName, "Arial", LF_FACESIZE) == 0) {
            real->ascent += 1;
        }
        real->cell = real->ascent + real->descent;
    }
    font.setPixelSize(real->em);
    const QFontMetricsF fm(font);
    real->externalLeading = std::max(0, static_cast<int>(std::lround(fm.leading())));
    real->aveWidth = std::max(1, static_cast<int>(std::lround(fm.averageCharWidth())));
    real->maxWidth = std::max(1, static_cast<int>(std::lround(fm.maxWidth())));
    real->underlineWidth = std::max(1, static_cast<int>(std::lround(fm.lineWidth())));
    real->underlineOffset = std::clamp(static_cast<int>(std::lround(fm.underlinePos())), 1,
                                       std::max(1, real->descent - real->underlineWidth));
    real->strikeOutOffset = std::max(1, static_cast<int>(std::lround(fm.strikeOutPos())));
    real->face = QFontInfo(font).family();
    real->font = font;
    Realized().Keep(key, real);
    f.real = real;
    return *f.real;
}

float FontReal::MeasureLatin(char16_t c) const {
    float advance = 0;
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x100)) {
        advance = static_cast<float>(QFontMetrics(font).horizontalAdvance(QChar(c)));
    }
    latin_[c].store(advance, std::memory_order_relaxed);
    return advance;
}

QString DecodeText(const char* text, int length, bool* utf8) {
    if (utf8 != nullptr) {
        *utf8 = false;
    }
    if (text == nullptr || length <= 0) {
        return QString();
    }
    const AnsiString bytes(text, static_cast<size_t>(length));
    const std::string shown = bytes.ToDisplayUtf8();
    if (utf8 != nullptr) {
        const size_t nul = bytes.std_str().find('\0');
        *utf8 = shown == bytes.std_str().substr(0, nul);
    }
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

void TextAdvances(const FontReal& real, const QChar* s, int n, double tabWidth,
                  std::vector<double>& x) {
    x.assign(static_cast<size_t>(n) + 1, 0.0);
    double pos = 0;
    std::unique_ptr<QFontMetricsF> fm; // only for characters beyond U+00FF
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'\t') {
            if (tabWidth > 0) {
                pos = (std::floor(pos / tabWidth + 1e-9) + 1) * tabWidth;
            }
        } else if (c < 0x100) {
            pos += real.Latin(c);
        } else {
            if (!fm) {
                fm = std::make_unique<QFontMetricsF>(real.font);
            }
            if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
                pos += fm->horizontalAdvance(QString(s + i, 2));
                x[static_cast<size_t>(i) + 1] = pos;
                ++i;
            } else {
                pos += fm->horizontalAdvance(s[i]);
            }
        }
        x[static_cast<size_t>(i) + 1] = pos;
    }
}

int TextWidthOf(const FontReal& real, const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    double pos = 0;
    bool latin = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x100) {
            latin = false;
            break;
        }
        pos += real.Latin(c.unicode());
    }
    if (!latin) {
        std::vector<double> x;
        TextAdvances(real, text.constData(), static_cast<int>(text.size()), 0, x);
        pos = x.back();
    }
    return static_cast<int>(std::lround(pos));
}

QString FamilyOfFace(const LOGFONTA& lf) {
    return ResolveFamily(lf);
}

} // namespace gdi

namespace {

void SinCos(int escapement, double& s, double& c) {
    const int e = ((escapement % 3600) + 3600) % 3600;
    switch (e) {
    case 0:
        s = 0;
        c = 1;
        return;
    case 900:
        s = 1;
        c = 0;
        return;
    case 1800:
        s = 0;
        c = -1;
        return;
    case 2700:
        s = -1;
        c = 0;
        return;
    default: {
        const double a = e * std::numbers::pi / 1800.0;
        s = std::sin(a);
        c = std::cos(a);
    }
    }
}

// The glyph of a character, rendered once as the toolkit renders it in a
// string (no antialiasing, whole-pixel pen positions).
const FontReal::Glyph& GlyphOf(FontReal& real, char16_t c) {
    FontReal::Glyph& g = real.glyphs[c];
    if (g.made) {
        return g;
    }
    const int pad = real.em / 2 + 2;
    const int w = static_cast<int>(std::ceil(real.Latin(c))) + 2 * pad + 1;
    const int h = real.cell + 2 * pad;
    // A glyph beyond 16 M pixels (an em of some 3,000 pixels and more, as a
    // metafile from outside may ask for) is left out rather than rendered
    // into gigabytes.
    if (static_cast<int64_t>(w) * h > (int64_t(1) << 24)) {
        g.made = true;
        return g;
    }
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (!img.isNull()) {
        img.fill(0u);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setRenderHint(QPainter::TextAntialiasing, false);
            QFont bare(real.font);
            bare.setUnderline(false);
            bare.setStrikeOut(false);
            p.setFont(bare);
            p.setPen(QColor(0, 0, 0));
            p.drawText(QPointF(pad, pad + real.ascent), QString(QChar(c)));
        }
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (qAlpha(row[x]) < 128) {
                    continue;
                }
                int e = x;
                while (e + 1 < w && qAlpha(row[e + 1]) >= 128) {
                    ++e;
                }
                g.runs.push_back({static_cast<int16_t>(y - pad - real.ascent),
                                  static_cast<int16_t>(x - pad), static_cast<int16_t>(e - pad)});
                x = e;
            }
        }
    }
    g.made = true;
    return g;
}

// Upright text of characters below U+0100, drawn from the glyph cache at
// whole-pixel advances, without a painter per call; the lines of an
// underlined or struck-out font span the text's advance.
bool DrawFromGlyphs(Target& t, FontReal& real, double penX, double baseline, const QString& text,
                    int64_t cx0, int64_t cy0, int64_t cx1, int64_t cy1) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x100) {
            return false;
        }
    }
    const ClipArea& area = *t.area;
    const uint32_t ink = ToDevice(t.s.bpp, t.dc->st.textColor);
    const int64_t by = static_cast<int64_t>(std::llround(baseline));
    std::lock_guard<std::mutex> lock(real.glyphMutex);
    double pos = penX;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && (c < 0x7F || c >= 0xA0)) {
            const int64_t gx = static_cast<int64_t>(std::llround(pos));
            for (const auto& run : GlyphOf(real, c).runs) {
                const int64_t y = by + run.dy;
                if (y < cy0 || y > cy1) {
                    continue;
                }
                const int64_t a = std::max<int64_t>(gx + run.x0, cx0);
                const int64_t b = std::min<int64_t>(gx + run.x1, cx1);
                if (a <= b) {
                    area.Runs(y, a, b,
                              [&](int xa, int xb) { t.s.Run(y, xa, xb, ink, R2_COPYPEN); });
                }
            }
        }
        pos += real.Latin(c);
    }
    auto line = [&](int64_t top) {
        const int64_t a = std::max<int64_t>(static_cast<int64_t>(std::llround(penX)), cx0);
        const int64_t b = std::min<int64_t>(static_cast<int64_t>(std::llround(pos)) - 1, cx1);
        for (int64_t y = std::max(top, cy0); y <= std::min(top + real.underlineWidth - 1, cy1);
             ++y) {
            if (a <= b) {
                area.Runs(y, a, b, [&](int xa, int xb) { t.s.Run(y, xa, xb, ink, R2_COPYPEN); });
            }
        }
    };
    if (real.font.underline()) {
        line(by + real.underlineOffset);
    }
    if (real.font.strikeOut()) {
        line(by - real.strikeOutOffset);
    }
    return true;
}

} // namespace

namespace gdi {

void DrawTextAt(Target& t, int64_t x, int64_t y, const QString& text, const QRect* clipRect,
                bool fillCell, UINT align) {
    DcObj& dc = *t.dc;
    const ClipArea& area = *t.area;
    const FontReal& real = FontOf(dc);
    const int w = TextWidthOf(real, text);
    double offX = 0;
    if ((align & TA_CENTER) == TA_CENTER) {
        offX = -(w / 2);
    } else if (align & TA_RIGHT) {
        offX = -w;
    }
    double offY = 0;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        offY = -real.ascent;
    } else if (align & TA_BOTTOM) {
        offY = -real.cell;
    }
    double sn;
    double cs;
    SinCos(dc.st.font->lf.lfEscapement, sn, cs);
    // Text frame (u along the baseline, v down the cell) to device pixels.
    auto map = [&](double u, double v, double& px, double& py) {
        px = static_cast<double>(x) + u * cs + v * sn;
        py = static_cast<double>(y) - u * sn + v * cs;
    };
    int64_t cx0 = area.x0, cy0 = area.y0, cx1 = area.x1, cy1 = area.y1;
    if (clipRect != nullptr) {
        cx0 = std::max<int64_t>(cx0, clipRect->left());
        cy0 = std::max<int64_t>(cy0, clipRect->top());
        cx1 = std::min<int64_t>(cx1, clipRect->right());
        cy1 = std::min<int64_t>(cy1, clipRect->bottom());
    }
    if (area.empty || cx0 > cx1 || cy0 > cy1) {
        return;
    }
    auto visible = [&](int64_t px, int64_t py) {
        return px >= cx0 && px <= cx1 && py >= cy0 && py <= cy1 && area.Visible(px, py);
    };
    double corners[4][2];
    map(offX, offY, corners[0][0], corners[0][1]);
    map(offX + w, offY, corners[1][0], corners[1][1]);
    map(offX + w, offY + real.cell, corners[2][0], corners[2][1]);
    map(offX, offY + real.cell, corners[3][0], corners[3][1]);
    if (fillCell && w > 0) {
        std::vector<raster::Vertex> poly;
        for (const auto& c : corners) {
            poly.push_back({static_cast<int64_t>(std::llround(c[0])),
                            static_cast<int64_t>(std::llround(c[1]))});
        }
        const uint32_t bk = ToDevice(t.s.bpp, dc.st.bkColor);
        raster::PolygonSpans(poly, false, cy0, cy1, [&](int64_t py, int64_t a, int64_t b) {
            area.Runs(py, std::max(a, cx0), std::min(b, cx1),
                      [&](int xa, int xb) { t.s.Run(py, xa, xb, bk, R2_COPYPEN); });
        });
    }
    if (text.isEmpty()) {
        return;
    }
    if (sn == 0 && cs == 1 &&
        DrawFromGlyphs(t, const_cast<FontReal&>(real), static_cast<double>(x) + offX,
                       static_cast<double>(y) + offY + real.ascent, text, cx0, cy0, cx1, cy1)) {
        if (align & TA_UPDATECP) {
            dc.st.pos.x += static_cast<int>(LogicalStepX(dc, w));
        }
        return;
    }
    // Glyphs are drawn black into a scratch image over the text's box (with
    // room for overhangs), then copied in the text colour where set.
    const double margin = real.em / 2.0 + 2.0;
    double bx0 = corners[0][0], bx1 = bx0, by0 = corners[0][1], by1 = by0;
    for (const auto& c : corners) {
        bx0 = std::min(bx0, c[0]);
        bx1 = std::max(bx1, c[0]);
        by0 = std::min(by0, c[1]);
        by1 = std::max(by1, c[1]);
    }
    const int64_t ix0 = std::max<int64_t>(cx0, static_cast<int64_t>(std::floor(bx0 - margin)));
    const int64_t iy0 = std::max<int64_t>(cy0, static_cast<int64_t>(std::floor(by0 - margin)));
    const int64_t ix1 = std::min<int64_t>(cx1, static_cast<int64_t>(std::ceil(bx1 + margin)));
    const int64_t iy1 = std::min<int64_t>(cy1, static_cast<int64_t>(std::ceil(by1 + margin)));
    if (ix0 > ix1 || iy0 > iy1) {
        return;
    }
    QImage scratch(static_cast<int>(ix1 - ix0 + 1), static_cast<int>(iy1 - iy0 + 1),
                   QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull()) {
        return;
    }
    scratch.fill(0u);
    {
        QPainter p(&scratch);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(real.font);
        p.setPen(QColor(0, 0, 0));
        QTransform tr;
        tr.translate(static_cast<double>(x - ix0), static_cast<double>(y - iy0));
        tr.rotate(-static_cast<double>(((dc.st.font->lf.lfEscapement % 3600) + 3600) % 3600) /
                  10.0);
        p.setTransform(tr);
        p.drawText(QPointF(offX, offY + real.ascent), text);
    }
    const uint32_t ink = ToDevice(t.s.bpp, dc.st.textColor);
    for (int sy = 0; sy < scratch.height(); ++sy) {
        const QRgb* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(sy));
        for (int sx = 0; sx < scratch.width(); ++sx) {
            if (qAlpha(row[sx]) >= 128) {
                const int64_t px = ix0 + sx;
                const int64_t py = iy0 + sy;
                if (visible(px, py)) {
                    t.s.Put(px, py, ink);
                }
            }
        }
    }
    if (align & TA_UPDATECP) {
        dc.st.pos.x += static_cast<int>(LogicalStepX(dc, std::lround(w * cs)));
        dc.st.pos.y += static_cast<int>(LogicalStepY(dc, -std::lround(w * sn)));
    }
}

} // namespace gdi

using namespace gdi;

// ===========================================================================
// Text

BOOL TextOutA(HDC dcH, int x, int y, const char* text, int length) {
    return ExtTextOutA(dcH, x, y, 0, nullptr, text, length < 0 ? 0 : static_cast<UINT>(length),
                       nullptr);
}

BOOL ExtTextOutA(HDC dcH, int x, int y, UINT options, const RECT* rect, const char* text,
                 UINT length, const int* dx) {
    Target t;
    if (dx != nullptr || !Open(dcH, t) || length > 0x7FFFFFFF || (length > 0 && text == nullptr)) {
        return FALSE;
    }
    DcObj& dc = *t.dc;
    if (dc.rec) {
        RecText(dc, x, y, options, rect, DecodeText(text, static_cast<int>(length)));
    }
    int64_t px = x, py = y;
    if (dc.st.textAlign & TA_UPDATECP) {
        px = dc.st.pos.x;
        py = dc.st.pos.y;
    }
    ToDevicePoint(dc, px, py);
    if (!InRange(px) || !InRange(py)) {
        return FALSE;
    }
    QRect clipRect;
    bool clipped = false;
    if (rect != nullptr) {
        int64_t l = rect->Left, tp = rect->Top, r = rect->Right, b = rect->Bottom;
        ToDeviceRect(dc, l, tp, r, b);
        if (!InRange(l) || !InRange(r) || !InRange(tp) || !InRange(b)) {
            return FALSE;
        }
        if (options & ETO_OPAQUE) {
            BrushInk ink;
            ink.fg = ToDevice(t.s.bpp, dc.st.bkColor);
            const ClipArea& area = *t.area;
            for (int64_t row = std::max<int64_t>(tp, area.y0);
                 row <= std::min<int64_t>(b - 1, area.y1); ++row) {
                FillRun(t.s, area, row, l, r - 1, ink, R2_COPYPEN);
            }
        }
        if (options & ETO_CLIPPED) {
            clipped = true;
            clipRect = r > l && b > tp
                           ? QRect(QPoint(static_cast<int>(l), static_cast<int>(tp)),
                                   QPoint(static_cast<int>(r - 1), static_cast<int>(b - 1)))
                           : QRect(0, 0, 0, 0);
            if (clipRect.isEmpty()) {
                return TRUE;
            }
        }
    }
    const QString s = DecodeText(text, static_cast<int>(length));
    DrawTextAt(t, px, py, s, clipped ? &clipRect : nullptr, dc.st.bkMode == OPAQUE,
               dc.st.textAlign);
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dcH, const char* text, int length, SIZE* size) {
    auto dc = LookupDc(dcH);
    if (!dc || size == nullptr || length < 0 || (length > 0 && text == nullptr)) {
        return FALSE;
    }
    const FontReal& real = FontOf(*dc);
    // Logical units: the device measures scaled back.
    size->cx =
        static_cast<LONG>(std::abs(LogicalStepX(*dc, TextWidthOf(real, DecodeText(text, length)))));
    size->cy = static_cast<LONG>(std::abs(LogicalStepY(*dc, real.cell)));
    return TRUE;
}

BOOL GetTextMetricsA(HDC dcH, TEXTMETRICA* tm) {
    auto dc = LookupDc(dcH);
    if (!dc || tm == nullptr) {
        return FALSE;
    }
    const FontReal& real = FontOf(*dc);
    const LOGFONTA& lf = dc->st.font->lf;
    // Logical units: the device measures scaled back.
    auto ly = [&](int v) { return static_cast<LONG>(std::abs(LogicalStepY(*dc, v))); };
    auto lx = [&](int v) { return static_cast<LONG>(std::abs(LogicalStepX(*dc, v))); };
    *tm = TEXTMETRICA{};
    tm->tmHeight = ly(real.cell);
    tm->tmAscent = ly(real.ascent);
    tm->tmDescent = tm->tmHeight - tm->tmAscent;
    tm->tmInternalLeading = ly(std::max(0, real.cell - real.em));
    tm->tmExternalLeading = ly(real.externalLeading);
    tm->tmAveCharWidth = lx(real.aveWidth);
    tm->tmMaxCharWidth = lx(real.maxWidth);
    tm->tmWeight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    tm->tmDigitizedAspectX = dc->dpi;
    tm->tmDigitizedAspectY = dc->dpi;
    tm->tmFirstChar = ' ';
    tm->tmLastChar = static_cast<char>(0xFF);
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    // Bit 0 set means variable pitch, as on the original platform; 6 marks a
    // scalable outline font.
    const bool fixed = real.font.fixedPitch() || real.face == QLatin1String("Liberation Mono");
    tm->tmPitchAndFamily = static_cast<BYTE>(0x06 | (fixed ? 0 : 1));
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

int GetTextFaceA(HDC dcH, int size, char* faceName) {
    auto dc = LookupDc(dcH);
    if (!dc) {
        return 0;
    }
    const QByteArray face = FontOf(*dc).face.toLatin1();
    if (faceName == nullptr) {
        return static_cast<int>(face.size()) + 1;
    }
    if (size <= 0) {
        return 0;
    }
    const int n = std::min(static_cast<int>(face.size()), size - 1);
    std::memcpy(faceName, face.constData(), static_cast<size_t>(n));
    faceName[n] = '\0';
    return n;
}
