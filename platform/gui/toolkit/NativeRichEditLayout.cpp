// The rich edit's layout: the visual lines that line queries and
// scrolling answer with, and the format ranges that lay the text out on a
// page and draw it onto a context (NativeRichEdit_p.h).

#include "Gdi_p.h"
#include "NativeRichEdit_p.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace winlayer::natives::rich {

namespace {

const QTextDocument* FormatCache(RichState& st, QTextEdit* edit, qreal width) {
    if (!st.cache || st.cacheRevision != st.revision || st.cacheWidth != width) {
        st.cache.reset(edit->document()->clone());
        st.cache->setDefaultFont(edit->document()->defaultFont());
        st.cache->setDocumentMargin(0);
        QTextOption option = st.cache->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        st.cache->setDefaultTextOption(option);
        st.cache->setTextWidth(width);
        st.cache->documentLayout()->documentSize();
        st.cacheRevision = st.revision;
        st.cacheWidth = width;
    }
    return st.cache.get();
}

// Copies a picture onto a context's pixels at a device position, within
// its clip.
void PutImage(gdi::Target& t, int64_t dx, int64_t dy, const QImage& img) {
    for (int row = 0; row < img.height(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(row));
        const int64_t py = dy + row;
        t.area->Runs(py, dx, dx + img.width() - 1, [&](int a, int b) {
            for (int px = a; px <= b; ++px) {
                const QRgb c = line[px - dx];
                t.s.Put(px, py, gdi::ToDevice(t.s.bpp, RGB(qRed(c), qGreen(c), qBlue(c))));
            }
        });
    }
}

// Records a picture at a device position on a recording context, which
// has no pixels: as a bitmap transfer onto the device pixels it covers.
void RecordImage(HDC dc, int64_t dx, int64_t dy, const QImage& img) {
    HBITMAP bmp = CreateBitmap(img.width(), img.height(), 1, 32, nullptr);
    if (bmp == nullptr) {
        return;
    }
    for (int row = 0; row < img.height(); ++row) {
        if (BYTE* line = GetBitmapRow(bmp, row)) {
            // Both keep a pixel as blue, green, red and a fourth byte.
            std::memcpy(line, img.constScanLine(row), static_cast<size_t>(img.width()) * 4);
        }
    }
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bmp);
    POINT corners[2] = {
        POINT(static_cast<int>(dx), static_cast<int>(dy)),
        POINT(static_cast<int>(dx + img.width()), static_cast<int>(dy + img.height()))};
    if (DPtoLP(dc, corners, 2)) {
        StretchBlt(dc, corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                   corners[1].y - corners[0].y, source, 0, 0, img.width(), img.height(), SRCCOPY);
    }
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bmp);
}

} // namespace

namespace {

void ApplyWrap(QTextEdit* edit, LPARAM twips) {
    if (twips == 0) {
        edit->setLineWrapMode(QTextEdit::WidgetWidth);
    } else if (twips == 1) {
        edit->setLineWrapMode(QTextEdit::NoWrap);
    } else {
        edit->setLineWrapMode(QTextEdit::FixedPixelWidth);
        edit->setLineWrapColumnOrWidth(static_cast<int>(twips / kTwipsPerPixel));
    }
}

} // namespace

void SetWrap(RichState& st, QTextEdit* edit, LPARAM twips) {
    if (st.unlaid) {
        st.wrapPending = true;
        st.wrap = twips;
        return;
    }
    ApplyWrap(edit, twips);
}

void Unlay(RichState& st, QTextEdit* edit) {
    if (st.unlaid) {
        return;
    }
    // A document without a page size keeps no layout: the toolkit lays out
    // nothing for each change, as it does for a text edit never shown.
    st.unlaidX = edit->horizontalScrollBar()->value();
    st.unlaidY = edit->verticalScrollBar()->value();
    edit->document()->setPageSize(QSizeF(0, 0));
    st.unlaid = true;
    st.caretUnseen = false;
    // Nor does it ask for a paint then: the paint that lays the text out is
    // asked for here.
    if (edit->isVisible()) {
        edit->viewport()->update();
    }
}

void Materialize(RichState& st, QTextEdit* edit) {
    if (!st.unlaid) {
        return;
    }
    st.unlaid = false;
    if (st.wrapPending) {
        st.wrapPending = false;
        ApplyWrap(edit, st.wrap);
    }
    // The widget works out its page from its wrap mode and viewport again
    // (unless a new wrap mode just did).
    if (edit->document()->pageSize().isNull()) {
        edit->setLineWrapColumnOrWidth(edit->lineWrapColumnOrWidth());
    }
    edit->horizontalScrollBar()->setValue(st.unlaidX);
    edit->verticalScrollBar()->setValue(st.unlaidY);
    if (st.caretUnseen) {
        st.caretUnseen = false;
        edit->ensureCursorVisible();
    }
}

std::vector<Line> LinesOf(QTextDocument* doc) {
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    layout->documentSize(); // lays everything out
    std::vector<Line> lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF box = layout->blockBoundingRect(b);
        QTextLayout* tl = b.layout();
        if (tl == nullptr || tl->lineCount() == 0) {
            lines.push_back(Line{b.position(), 0, box.top(), box.height()});
            continue;
        }
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine l = tl->lineAt(i);
            lines.push_back(
                Line{b.position() + l.textStart(), l.textLength(), box.top() + l.y(), l.height()});
        }
    }
    return lines;
}

int LineOfChar(const std::vector<Line>& lines, int pos) {
    int found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].start <= pos) {
            found = static_cast<int>(i);
        } else {
            break;
        }
    }
    return found;
}

int FirstVisibleLine(QTextEdit* edit, const std::vector<Line>& lines) {
    const int y = edit->verticalScrollBar()->value();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].top + lines[i].height > y + 0.5) {
            return static_cast<int>(i);
        }
    }
    return std::max(0, static_cast<int>(lines.size()) - 1);
}

void ScrollToLine(QTextEdit* edit, const std::vector<Line>& lines, int line) {
    if (lines.empty()) {
        return;
    }
    line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
    edit->verticalScrollBar()->setValue(
        static_cast<int>(std::lround(lines[static_cast<size_t>(line)].top)));
}

LRESULT FormatRange(RichState& st, QTextEdit* edit, bool render, FORMATRANGE* fr) {
    if (fr == nullptr) {
        st.cache.reset();
        st.cacheRevision = -1;
        return 0;
    }
    HDC measureDc = fr->hdcTarget != nullptr ? fr->hdcTarget : fr->hdc;
    const int dpiX = GetDeviceCaps(measureDc, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(measureDc, LOGPIXELSY);
    if (dpiX <= 0 || dpiY <= 0) {
        return 0; // no context to format for
    }
    const int left = MulDiv(fr->rc.Left, dpiX, 1440);
    const int top = MulDiv(fr->rc.Top, dpiY, 1440);
    const int right = MulDiv(fr->rc.Right, dpiX, 1440);
    const int bottom = MulDiv(fr->rc.Bottom, dpiY, 1440);
    const int widthPx = std::max(0, right - left);
    const int heightPx = std::max(0, bottom - top);
    // The document is laid out at 96 pixels per inch and scaled to the
    // device.
    const double sx = dpiX / 96.0;
    const double sy = dpiY / 96.0;
    const QTextDocument* doc = FormatCache(st, edit, std::max(1.0, widthPx / sx));
    const int length = TextLength(const_cast<QTextDocument*>(doc));
    const int from = std::clamp<int>(fr->chrg.cpMin, 0, length);
    const int to = fr->chrg.cpMax < 0 ? length : std::clamp<int>(fr->chrg.cpMax, from, length);
    const std::vector<Line> lines = LinesOf(const_cast<QTextDocument*>(doc));
    const int firstLine = LineOfChar(lines, from);
    const qreal startTop = lines.empty() ? 0 : lines[static_cast<size_t>(firstLine)].top;
    int next = from;
    qreal used = 0;
    for (size_t i = static_cast<size_t>(firstLine); i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (l.start >= to && l.start > from) {
            break;
        }
        const qreal lineBottom = l.top + l.height - startTop;
        if (lineBottom * sy > heightPx + 0.01) {
            break;
        }
        used = lineBottom;
        next = i + 1 < lines.size() ? lines[i + 1].start : length;
    }
    next = std::min(next, length);
    const int usedPx = static_cast<int>(std::ceil(used * sy - 0.01));
    fr->rc.Bottom = fr->rc.Top + MulDiv(usedPx, 1440, dpiY);
    gdi::Target t;
    // A recording context (a metafile's, a printer's page) has no pixels:
    // the range is recorded as a picture of the device pixels it covers.
    if (render && usedPx > 0 && widthPx > 0 && gdi::Open(fr->hdc, t) &&
        (t.s.bits != nullptr || t.dc->rec)) {
        const bool recording = t.dc->rec != nullptr;
        const int64_t deviceW = recording ? t.dc->printerCaps.width : t.s.w;
        const int64_t deviceH = recording ? t.dc->printerCaps.height : t.s.h;
        // The range's rectangle is logical: a mapping of the context (a
        // printer's zoom) scales the text with it, as it scales any drawing.
        int64_t dx = left;
        int64_t dy = top;
        int64_t ex = int64_t(left) + widthPx;
        int64_t ey = int64_t(top) + usedPx;
        gdi::ToDeviceRect(*t.dc, dx, dy, ex, ey);
        if (ex <= dx || ey <= dy) {
            return next;
        }
        const double mx = static_cast<double>(ex - dx) / widthPx;
        const double my = static_cast<double>(ey - dy) / usedPx;
        // Only the part of the range on the context's device is drawn.
        const int64_t x0 = std::max<int64_t>(dx, 0);
        const int64_t y0 = std::max<int64_t>(dy, 0);
        const int64_t x1 = std::min<int64_t>(ex, deviceW);
        const int64_t y1 = std::min<int64_t>(ey, deviceH);
        if (x1 <= x0 || y1 <= y0) {
            return next;
        }
        QImage img(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), QImage::Format_RGB32);
        const COLORREF bg =
            st.background != CLR_INVALID ? st.background : GetSysColor(COLOR_WINDOW);
        img.fill(QtColour(bg));
        {
            QPainter p(&img);
            p.translate(static_cast<qreal>(dx - x0), static_cast<qreal>(dy - y0));
            p.scale(sx * mx, sy * my);
            p.translate(0, -startTop);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = QRectF(0, startTop, widthPx / sx, used);
            ctx.palette.setColor(QPalette::Text, st.textColour.isValid()
                                                     ? st.textColour
                                                     : QtColour(GetSysColor(COLOR_WINDOWTEXT)));
            p.setClipRect(ctx.clip);
            doc->documentLayout()->draw(&p, ctx);
        }
        if (recording) {
            RecordImage(fr->hdc, x0, y0, img);
        } else {
            PutImage(t, x0, y0, img);
        }
    }
    return next;
}

} // namespace winlayer::natives::rich
