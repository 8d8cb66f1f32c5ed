// The yardsticks of the benchmarks, written the way a program straight on the
// toolkit would do the same work: no window layer, no queue of its own, the
// toolkit's painter, widgets and event loop as they come.

#include "BenchKit.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLine>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMarginsF>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <thread>

namespace benchkit {

namespace {

void ProcessEvents() {
    QCoreApplication::processEvents();
}

// The cells' and the wrapped text's font: Arial of 13 pixels, drawn without
// antialiasing as the layer draws its text.
QFont ArialFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    return font;
}

// A pixel coordinate kept far inside int, whatever the data.
int PixelOf(double v) {
    return static_cast<int>(std::clamp(std::floor(v), -1.0e6, 1.0e6));
}

// Pixels of the image that are not white.
long NonWhitePixels(const QImage& image) {
    long count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            count += (line[x] & 0xFFFFFFu) != 0xFFFFFFu ? 1 : 0;
        }
    }
    return count;
}
} // namespace

// ---------------------------------------------------------------------------

struct TracePainter::Impl {
    QImage image;
    std::vector<QPoint> points; // kept between paints, so that no paint allocates
};

TracePainter::TracePainter(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->image = QImage(width, height, QImage::Format_RGB32);
}

TracePainter::~TracePainter() = default;

void TracePainter::Paint(const std::vector<Trace>& traces, const Extent& extent) {
    static const QColor colours[] = {Qt::black,   Qt::red,     Qt::blue,     Qt::darkGreen,
                                     Qt::magenta, Qt::darkRed, Qt::darkBlue, Qt::darkCyan};
    static const Qt::PenStyle dashes[] = {Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    QImage& image = impl_->image;
    std::vector<QPoint>& points = impl_->points;
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double xSpan = extent.xMax - extent.xMin;
    const double ySpan = extent.yMax - extent.yMin;
    const double sx = xSpan > 0 ? (image.width() - 1) / xSpan : 0.0;
    const double sy = ySpan > 0 ? (image.height() - 1) / ySpan : 0.0;
    for (std::size_t k = 0; k < traces.size(); ++k) {
        const Trace& trace = traces[k];
        const std::size_t colourCount = sizeof colours / sizeof colours[0];
        const std::size_t dashCount = sizeof dashes / sizeof dashes[0];
        // Width 0: the toolkit's cosmetic pen of one pixel.
        painter.setPen(QPen(colours[k % colourCount], 0,
                            trace.dashed ? dashes[k % dashCount] : Qt::SolidLine));
        points.clear();
        int column = INT_MIN;
        int low = 0, high = 0;
        std::size_t lowAt = 0, highAt = 0;
        auto flush = [&]() {
            if (column == INT_MIN) {
                return;
            }
            const bool lowFirst = lowAt <= highAt;
            points.emplace_back(column, lowFirst ? low : high);
            if (low != high) {
                points.emplace_back(column, lowFirst ? high : low);
            }
        };
        for (std::size_t i = 0; i < trace.count; ++i) {
            const double x = trace.x[i];
            const double y = trace.y[i];
            if (!std::isfinite(x) || !std::isfinite(y)) {
                continue;
            }
            const int col = PixelOf((x - extent.xMin) * sx + 0.5);
            const int row = PixelOf((extent.yMax - y) * sy + 0.5);
            if (col != column) {
                flush();
                column = col;
                low = high = row;
                lowAt = highAt = i;
            } else if (row < low) {
                low = row;
                lowAt = i;
            } else if (row > high) {
                high = row;
                highAt = i;
            }
        }
        flush();
        if (points.size() == 1) {
            painter.drawPoint(points[0]);
        } else if (points.size() > 1) {
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
    }
}

long TracePainter::InkedPixels() const {
    return NonWhitePixels(impl_->image);
}

// ---------------------------------------------------------------------------

struct ColumnSpanPainter::Impl {
    QImage image;
    // Per column the lowest and highest row; kept between paints.
    std::vector<int> low;
    std::vector<int> high;
    std::vector<QLine> lines;
};

ColumnSpanPainter::ColumnSpanPainter(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->image = QImage(width, height, QImage::Format_RGB32);
}

ColumnSpanPainter::~ColumnSpanPainter() = default;

void ColumnSpanPainter::Paint(const std::vector<Trace>& traces, const Extent& extent) {
    QImage& image = impl_->image;
    const int width = image.width();
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 0));
    const double xSpan = extent.xMax - extent.xMin;
    const double ySpan = extent.yMax - extent.yMin;
    const double sx = xSpan > 0 ? (width - 1) / xSpan : 0.0;
    const double sy = ySpan > 0 ? (image.height() - 1) / ySpan : 0.0;
    std::vector<int>& low = impl_->low;
    std::vector<int>& high = impl_->high;
    std::vector<QLine>& lines = impl_->lines;
    const int height = image.height();
    // Rows are counted from one above the image, so that truncation rounds
    // down and every row above it is the same row -1.
    const double rowLimit = height + 1.0;
    const double top = extent.yMax * sy + 1.5;
    const double left = 0.5 - extent.xMin * sx;
    const double columns = width;
    for (const Trace& trace : traces) {
        low.assign(static_cast<std::size_t>(width), INT_MAX);
        high.assign(static_cast<std::size_t>(width), INT_MIN);
        int* lows = low.data();
        int* highs = high.data();
        const double* xs = trace.x;
        const double* ys = trace.y;
        const std::size_t count = trace.count;
        // The open column's extremes stay in registers until the trace
        // leaves it.
        int column = 0;
        int columnLow = INT_MAX;
        int columnHigh = INT_MIN;
        for (std::size_t i = 0; i < count; ++i) {
            const double fx = xs[i] * sx + left;
            const double fy = top - ys[i] * sy;
            // Also false for a point that is no number.
            if (!(fx >= 0 && fx < columns) || !(fy == fy)) {
                continue;
            }
            const int c = static_cast<int>(fx);
            const int row = static_cast<int>(std::clamp(fy, 0.0, rowLimit)) - 1;
            if (c != column) {
                lows[column] = std::min(lows[column], columnLow);
                highs[column] = std::max(highs[column], columnHigh);
                column = c;
                columnLow = columnHigh = row;
            }
            columnLow = std::min(columnLow, row);
            columnHigh = std::max(columnHigh, row);
        }
        lows[column] = std::min(lows[column], columnLow);
        highs[column] = std::max(highs[column], columnHigh);
        lines.clear();
        for (int col = 0; col < width; ++col) {
            const auto c = static_cast<std::size_t>(col);
            const int from = std::max(low[c], 0);
            const int to = std::min(high[c], height - 1);
            if (from <= to) {
                lines.emplace_back(col, from, col, to);
            }
        }
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
}

long ColumnSpanPainter::InkedPixels() const {
    return NonWhitePixels(impl_->image);
}

// ---------------------------------------------------------------------------

struct PerPixelMapPainter::Impl {
    QImage map;
    QImage target;
};

PerPixelMapPainter::PerPixelMapPainter(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->map = QImage(width, height, QImage::Format_RGB32);
    impl_->target = QImage(width, height, QImage::Format_RGB32);
    impl_->target.fill(Qt::white);
}

PerPixelMapPainter::~PerPixelMapPainter() = default;

void PerPixelMapPainter::Paint() {
    QImage& map = impl_->map;
    const int w = map.width();
    const int h = map.height();
    for (int y = 0; y < h; ++y) {
        const int blue = h > 1 ? 255 * y / (h - 1) : 0;
        for (int x = 0; x < w; ++x) {
            const int red = w > 1 ? 255 * x / (w - 1) : 0;
            map.setPixel(x, y, qRgb(red, 128, blue));
        }
    }
    QPainter painter(&impl_->target);
    painter.drawImage(0, 0, map);
}

long PerPixelMapPainter::ColouredPixels() const {
    return NonWhitePixels(impl_->target);
}

// ---------------------------------------------------------------------------

struct QuadPainter::Impl {
    QImage target;
};

QuadPainter::QuadPainter(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->target = QImage(width, height, QImage::Format_RGB32);
}

QuadPainter::~QuadPainter() = default;

void QuadPainter::Paint(const std::vector<Quad>& quads) {
    impl_->target.fill(Qt::white);
    QPainter painter(&impl_->target);
    painter.setPen(QPen(Qt::black, 0));
    QPointF corners[4];
    for (const Quad& q : quads) {
        for (int i = 0; i < 4; ++i) {
            corners[i] = QPointF(q.x[i], q.y[i]);
        }
        painter.setBrush(QColor::fromRgb(static_cast<QRgb>(q.rgb)));
        painter.drawPolygon(corners, 4);
    }
}

long QuadPainter::InkedPixels() const {
    return NonWhitePixels(impl_->target);
}

// ---------------------------------------------------------------------------

int FormOf100ControlsBuiltShownPaintedDestroyed() {
    auto form = std::make_unique<QWidget>();
    form->setWindowTitle(QStringLiteral("Natives"));
    form->setGeometry(10, 10, 820, 320);
    int made = 0;
    for (int i = 0; i < 100; ++i) {
        QWidget* c = nullptr;
        switch (i % 5) {
        case 0:
            c = new QLineEdit(QStringLiteral("edit"), form.get());
            break;
        case 1:
            c = new QPushButton(QStringLiteral("&Button"), form.get());
            break;
        case 2: {
            auto* box = new QCheckBox(QStringLiteral("Check"), form.get());
            box->setChecked(i % 2 == 0);
            c = box;
            break;
        }
        case 3: {
            auto* list = new QListWidget(form.get());
            list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
            c = list;
            break;
        }
        default: {
            auto* memo = new QPlainTextEdit(form.get());
            memo->appendPlainText(QStringLiteral("first line"));
            memo->appendPlainText(QStringLiteral("second line"));
            c = memo;
            break;
        }
        }
        c->setGeometry(4 + (i % 10) * 80, 4 + (i / 10) * 28, 78, 26);
        ++made;
    }
    form->show();
    ProcessEvents();
    form->repaint();
    ProcessEvents();
    form.reset();
    ProcessEvents();
    return made;
}

// ---------------------------------------------------------------------------

struct TypingTarget::Impl {
    std::unique_ptr<QWidget> form;
    QLineEdit* edit = nullptr;
    long changes = 0;
};

TypingTarget::TypingTarget() : impl_(std::make_unique<Impl>()) {
    impl_->form = std::make_unique<QWidget>();
    impl_->form->setGeometry(10, 10, 300, 100);
    impl_->edit = new QLineEdit(impl_->form.get());
    impl_->edit->setGeometry(8, 8, 200, 24);
    Impl* impl = impl_.get();
    QObject::connect(impl->edit, &QLineEdit::textChanged,
                     [impl](const QString&) { ++impl->changes; });
    impl_->form->show();
    ProcessEvents();
    impl_->edit->setFocus();
    ProcessEvents();
}

TypingTarget::~TypingTarget() = default;

bool TypingTarget::TypeCharacter() {
    const long before = impl_->changes;
    QCoreApplication::postEvent(impl_->edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A,
                                                           Qt::NoModifier, QStringLiteral("a")));
    QCoreApplication::postEvent(impl_->edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A,
                                                           Qt::NoModifier, QStringLiteral("a")));
    for (int round = 0; impl_->changes == before && round < 1000; ++round) {
        ProcessEvents();
    }
    return impl_->changes != before;
}

void TypingTarget::Clear() {
    impl_->edit->clear();
    ProcessEvents();
}

// ---------------------------------------------------------------------------

struct RichTextPage::Impl {
    std::unique_ptr<QTextEdit> edit;
};

RichTextPage::RichTextPage() : impl_(std::make_unique<Impl>()) {
    impl_->edit = std::make_unique<QTextEdit>();
    impl_->edit->setGeometry(0, 0, 640, 480);
    impl_->edit->setLineWrapMode(QTextEdit::NoWrap);
    impl_->edit->show();
    ProcessEvents();
}

RichTextPage::~RichTextPage() = default;

void RichTextPage::Fill(const std::vector<StyledLine>& lines) {
    QTextEdit& edit = *impl_->edit;
    edit.clear();
    const qreal points = edit.font().pointSizeF();
    QTextCursor cursor(edit.document());
    cursor.movePosition(QTextCursor::End);
    bool first = true;
    for (const StyledLine& line : lines) {
        QTextBlockFormat block;
        block.setAlignment(line.centred ? Qt::AlignHCenter : Qt::AlignLeft);
        block.setTextIndent(line.firstIndent);
        QTextCharFormat chars;
        chars.setFontWeight(line.bold ? QFont::Bold : QFont::Normal);
        chars.setFontItalic(line.italic);
        chars.setFontUnderline(line.underline);
        chars.setFontPointSize(points + line.extraPoints);
        if (first) {
            cursor.setBlockFormat(block);
            first = false;
        } else {
            cursor.insertBlock(block);
        }
        cursor.insertText(QString::fromUtf8(line.text.data(), static_cast<int>(line.text.size())),
                          chars);
    }
}

int RichTextPage::Lines() const {
    return impl_->edit->document()->blockCount();
}

// ---------------------------------------------------------------------------

namespace {

class CountingReceiver : public QObject {
public:
    long received = 0;

protected:
    void customEvent(QEvent*) override { ++received; }
};

QEvent::Type CountedEventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

long PostedEventsDispatched(long count) {
    CountingReceiver receiver;
    const QEvent::Type type = CountedEventType();
    for (long i = 0; i < count; ++i) {
        QCoreApplication::postEvent(&receiver, new QEvent(type));
    }
    ProcessEvents();
    return receiver.received;
}

// ---------------------------------------------------------------------------

struct CellGridPainter::Impl {
    QImage image;
    int cols = 0, rows = 0;
    QFont font = ArialFont();
};

namespace {

const QRgb kLightCell = qRgb(255, 255, 255);
const QRgb kDarkCell = qRgb(230, 230, 240);

} // namespace

CellGridPainter::CellGridPainter(int width, int height, int cols, int rows)
    : impl_(std::make_unique<Impl>()) {
    impl_->image = QImage(width, height, QImage::Format_RGB32);
    impl_->image.fill(kLightCell);
    impl_->cols = std::max(cols, 1);
    impl_->rows = std::max(rows, 1);
}

CellGridPainter::~CellGridPainter() = default;

void CellGridPainter::Paint(bool centred) {
    Impl& s = *impl_;
    QPainter painter(&s.image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(s.font);
    painter.setPen(Qt::black);
    const int ascent = painter.fontMetrics().ascent();
    const int cw = s.image.width() / s.cols;
    const int ch = s.image.height() / s.rows;
    const QColor light(kLightCell);
    const QColor dark(kDarkCell);
    char text[16];
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.cols; ++c) {
            // The cell leaves its last column and row to the grid line.
            const QRect cell(c * cw, r * ch, cw - 1, ch - 1);
            painter.fillRect(cell, ((r + c) & 1) != 0 ? dark : light);
            const int n = std::snprintf(text, sizeof text, "%d", r * s.cols + c);
            const QString label = QString::fromLatin1(text, n);
            if (centred) {
                painter.drawText(cell.adjusted(2, 0, -2, 0),
                                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
            } else {
                painter.drawText(cell.left() + 2, cell.top() + 2 + ascent, label);
            }
        }
    }
}

long CellGridPainter::LabelPixels() const {
    const QImage& image = impl_->image;
    long label = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x] | 0xFF000000u;
            label += p != kLightCell && p != kDarkCell ? 1 : 0;
        }
    }
    return label;
}

// ---------------------------------------------------------------------------

int WrappedTextHeight(const char* text, int width) {
    const QFontMetrics metrics(ArialFont());
    return metrics.boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, QString::fromUtf8(text))
        .height();
}

// ---------------------------------------------------------------------------

struct HtmlDocumentPainter::Impl {
    int width = 0;
    QTextDocument document;
    QImage image;
};

HtmlDocumentPainter::HtmlDocumentPainter(int width) : impl_(std::make_unique<Impl>()) {
    impl_->width = width;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    impl_->document.setDefaultFont(font);
}

HtmlDocumentPainter::~HtmlDocumentPainter() = default;

void HtmlDocumentPainter::Paint(const std::string& html) {
    impl_->document.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    impl_->document.setTextWidth(impl_->width);
    const int height = static_cast<int>(std::ceil(impl_->document.size().height()));
    if (impl_->image.height() < height || impl_->image.width() != impl_->width) {
        impl_->image = QImage(impl_->width, std::max(1, height), QImage::Format_RGB32);
    }
    impl_->image.fill(Qt::white);
    QPainter painter(&impl_->image);
    impl_->document.drawContents(&painter);
}

int HtmlDocumentPainter::Height() const {
    return static_cast<int>(std::ceil(impl_->document.size().height()));
}

// ---------------------------------------------------------------------------

namespace {

// Paints a cell's HTML through one text document, set again for each cell.
class HtmlCellDelegate : public QStyledItemDelegate {
public:
    explicit HtmlCellDelegate(int rowHeight) : rowHeight_(rowHeight) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(11);
        document_.setDefaultFont(font);
        document_.setDocumentMargin(0);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++painted;
        document_.setHtml(index.data().toString());
        painter->save();
        painter->translate(option.rect.topLeft());
        document_.drawContents(painter, QRectF(0, 0, option.rect.width(), option.rect.height()));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), rowHeight_);
    }
    mutable long painted = 0;

private:
    int rowHeight_;
    mutable QTextDocument document_;
};

} // namespace

struct HtmlTreeViewPeer::Impl {
    QStandardItemModel model;
    QTreeView view;
    HtmlCellDelegate* delegate = nullptr;
};

HtmlTreeViewPeer::HtmlTreeViewPeer(int width, int height, int rows, int cols, int columnWidth,
                                   std::string (*cell)(int row, int col))
    : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.model.setRowCount(rows);
    s.model.setColumnCount(cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::string text = cell(r, c);
            s.model.setItem(r, c,
                            new QStandardItem(QString::fromUtf8(
                                text.data(), static_cast<qsizetype>(text.size()))));
        }
    }
    s.delegate = new HtmlCellDelegate(13);
    s.view.setItemDelegate(s.delegate);
    s.view.setModel(&s.model);
    s.view.setUniformRowHeights(true);
    s.view.setRootIsDecorated(false);
    s.view.setHeaderHidden(true);
    s.view.setFrameShape(QFrame::NoFrame);
    for (int c = 0; c < cols; ++c) {
        s.view.setColumnWidth(c, columnWidth);
    }
    s.view.resize(width, height);
    s.view.show();
    QCoreApplication::processEvents();
}

HtmlTreeViewPeer::~HtmlTreeViewPeer() {
    delete impl_->delegate;
}

long HtmlTreeViewPeer::PaintFirstScreen() {
    Impl& s = *impl_;
    s.view.verticalScrollBar()->setValue(0);
    const long before = s.delegate->painted;
    s.view.viewport()->repaint();
    return s.delegate->painted - before;
}

int HtmlTreeViewPeer::ScrollAllPages() {
    Impl& s = *impl_;
    QScrollBar* bar = s.view.verticalScrollBar();
    bar->setValue(0);
    s.view.viewport()->repaint();
    int pages = 0;
    while (bar->value() < bar->maximum()) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        s.view.viewport()->repaint();
        ++pages;
    }
    return pages;
}

int HtmlTreeViewPeer::RowsPerPage() const {
    return impl_->view.viewport()->height() / 13;
}

// ---------------------------------------------------------------------------

long CrossThreadBlockingCalls(long count) {
    QObject receiver;
    long ran = 0;
    std::atomic<bool> done{false};
    std::thread worker([&receiver, &ran, &done, count] {
        for (long i = 0; i < count; ++i) {
            QMetaObject::invokeMethod(
                &receiver, [&ran] { ++ran; }, Qt::BlockingQueuedConnection);
        }
        // Posted, so that the waiting event loop wakes up to see it.
        QMetaObject::invokeMethod(
            &receiver, [&done] { done = true; }, Qt::QueuedConnection);
    });
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    return ran;
}

long QueuedTextUpdates(long count, bool lineEdit) {
    std::unique_ptr<QWidget> widget;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    if (lineEdit) {
        widget = std::make_unique<QLineEdit>();
        edit = static_cast<QLineEdit*>(widget.get());
    } else {
        widget = std::make_unique<QLabel>();
        label = static_cast<QLabel*>(widget.get());
    }
    widget->resize(200, 24);
    widget->show();
    QCoreApplication::processEvents();
    long taken = 0;
    const auto setText = [label, edit, &taken](const QString& text) {
        if (label != nullptr) {
            label->setText(text);
        } else {
            edit->setText(text);
        }
        ++taken;
    };
    const QString last = QString::asprintf("Row %ld", count - 1);
    std::thread worker([&widget, &setText, count] {
        for (long i = 0; i < count; ++i) {
            const QString text = QString::asprintf("Row %ld", i);
            QMetaObject::invokeMethod(
                widget.get(), [&setText, text] { setText(text); }, Qt::QueuedConnection);
        }
    });
    const auto shown = [&] { return (label != nullptr ? label->text() : edit->text()) == last; };
    while (!shown()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    widget->repaint();
    worker.join();
    return taken;
}

int PrintTableToPdf(const std::string& path, const std::vector<std::string>& texts, int columns,
                    int cellWidth, int cellHeight) {
    QPdfWriter writer(QString::fromStdString(path));
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                     QPageLayout::Point));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(QPen(Qt::black, 0));
    const int pageHeight = writer.height();
    const int rows = columns > 0 ? static_cast<int>(texts.size()) / columns : 0;
    int pages = 1;
    int y = 0;
    for (int r = 0; r < rows; ++r) {
        if (y + cellHeight > pageHeight) {
            writer.newPage();
            ++pages;
            y = 0;
        }
        for (int c = 0; c < columns; ++c) {
            const QRect cell(c * cellWidth, y, cellWidth, cellHeight);
            painter.drawText(cell.adjusted(0, 0, -cellWidth / 16, 0),
                             Qt::AlignRight | Qt::AlignVCenter,
                             QString::fromStdString(texts[static_cast<size_t>(r) * columns + c]));
            painter.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
            painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
        }
        y += cellHeight;
    }
    painter.end();
    return pages;
}

// ---------------------------------------------------------------------------
// Glyph cells

struct GlyphCellPainter::Impl {
    QImage cell{23, 22, QImage::Format_RGB32};
    QPixmap glyph;
    QColor face{240, 240, 240};
};

GlyphCellPainter::GlyphCellPainter() : impl_(std::make_unique<Impl>()) {
    QImage source(16, 16, QImage::Format_RGB32);
    source.fill(QColor(255, 0, 255));
    QPainter painter(&source);
    painter.fillRect(3, 3, 10, 10, QColor(0, 0, 255));
    painter.end();
    impl_->glyph = QPixmap::fromImage(source);
}

GlyphCellPainter::~GlyphCellPainter() = default;

void GlyphCellPainter::Draw(bool disabled) {
    impl_->cell.fill(impl_->face);
    QPainter painter(&impl_->cell);
    if (disabled) {
        const QStyleOption option;
        const QPixmap shown =
            QApplication::style()->generatedIconPixmap(QIcon::Disabled, impl_->glyph, &option);
        painter.drawPixmap(3, 3, shown);
    } else {
        QPixmap masked = impl_->glyph;
        masked.setMask(masked.createMaskFromColor(QColor(255, 0, 255)));
        painter.drawPixmap(3, 3, masked);
    }
}

unsigned GlyphCellPainter::Pixel(int x, int y) const {
    return impl_->cell.pixel(x, y) & 0xFFFFFFu;
}

struct ToolbarWindowResizer::Impl {
    QMainWindow window;
};

ToolbarWindowResizer::ToolbarWindowResizer(bool oneLine) : impl_(std::make_unique<Impl>()) {
    QPixmap glyph(16, 16);
    glyph.fill(Qt::blue);
    const QIcon icon(glyph);
    for (int bar = 0; bar < 10; ++bar) {
        if (bar > 0 && !oneLine) {
            impl_->window.addToolBarBreak();
        }
        QToolBar* toolbar = impl_->window.addToolBar(QStringLiteral("Bar %1").arg(bar));
        toolbar->setIconSize(QSize(16, 16));
        for (int button = 0; button < 20; ++button) {
            if (button == 10) {
                toolbar->addSeparator();
            }
            toolbar->addAction(icon, QStringLiteral("Button %1").arg(button));
        }
    }
    impl_->window.setCentralWidget(new QWidget);
    impl_->window.setGeometry(0, 0, 1000, 600);
    impl_->window.show();
    ProcessEvents();
}

ToolbarWindowResizer::~ToolbarWindowResizer() = default;

void ToolbarWindowResizer::Resize(int width) {
    impl_->window.resize(width, 600);
    // The layout request the resize posted, then the paint.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    impl_->window.repaint();
}

int ToolbarWindowResizer::Width() const {
    return impl_->window.width();
}

int ToolbarWindowResizer::ToolbarsBottom() const {
    int bottom = 0;
    for (QToolBar* toolbar : impl_->window.findChildren<QToolBar*>()) {
        bottom = std::max(bottom, toolbar->geometry().bottom() + 1);
    }
    return bottom;
}

int PopupMenuOf40ActionsShownPaintedHidden() {
    QMenu menu;
    for (int i = 0; i < 40; ++i) {
        QAction* action = menu.addAction(QStringLiteral("Command %1").arg(i + 1));
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_A + i % 26)));
    }
    menu.popup(QPoint(100, 50));
    ProcessEvents();
    menu.repaint();
    const int height = menu.height();
    menu.hide();
    ProcessEvents();
    return height;
}

struct CalendarWidgetRenderer::Impl {
    QCalendarWidget widget;
    QImage image{264, 149, QImage::Format_RGB32};
};

CalendarWidgetRenderer::CalendarWidgetRenderer() : impl_(std::make_unique<Impl>()) {
    impl_->widget.resize(264, 149);
    impl_->widget.setSelectedDate(QDate(2025, 12, 9));
    impl_->widget.ensurePolished();
    ProcessEvents();
}

CalendarWidgetRenderer::~CalendarWidgetRenderer() = default;

void CalendarWidgetRenderer::Render() {
    impl_->widget.render(&impl_->image);
}

unsigned CalendarWidgetRenderer::Pixel(int x, int y) const {
    return impl_->image.pixel(x, y) & 0xFFFFFFu;
}

struct ToolbarStateStore::Impl {
    QMainWindow window;
};

ToolbarStateStore::ToolbarStateStore() : impl_(std::make_unique<Impl>()) {
    QPixmap glyph(16, 16);
    glyph.fill(Qt::blue);
    const QIcon icon(glyph);
    for (int bar = 0; bar < 10; ++bar) {
        if (bar > 0) {
            impl_->window.addToolBarBreak();
        }
        QToolBar* toolbar = impl_->window.addToolBar(QStringLiteral("Bar %1").arg(bar));
        // restoreState finds the toolbars by their object names.
        toolbar->setObjectName(QStringLiteral("Bar%1").arg(bar));
        toolbar->setIconSize(QSize(16, 16));
        for (int button = 0; button < 20; ++button) {
            toolbar->addAction(icon, QStringLiteral("Button %1").arg(button));
        }
    }
    impl_->window.setCentralWidget(new QWidget);
    impl_->window.setGeometry(0, 0, 1000, 600);
    impl_->window.show();
    ProcessEvents();
}

ToolbarStateStore::~ToolbarStateStore() = default;

bool ToolbarStateStore::Save(const std::string& path) {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    settings.setValue(QStringLiteral("MainWindow/State"), impl_->window.saveState());
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool ToolbarStateStore::Restore(const std::string& path) {
    // The toolbars go first and the restore shows them again, as a layout
    // loaded into the bar manager hides its bars and shows them in place.
    for (QToolBar* toolbar : impl_->window.findChildren<QToolBar*>()) {
        toolbar->hide();
    }
    const QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    const bool restored = impl_->window.restoreState(
        settings.value(QStringLiteral("MainWindow/State")).toByteArray());
    // The layout the restore asked for, then the paint.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    impl_->window.repaint();
    return restored;
}

int ToolbarStateStore::VisibleToolbars() const {
    int visible = 0;
    for (QToolBar* toolbar : impl_->window.findChildren<QToolBar*>()) {
        visible += toolbar->isVisible() ? 1 : 0;
    }
    return visible;
}

struct StandardItemTable::Impl {
    std::unique_ptr<QStandardItemModel> model;
};

StandardItemTable::StandardItemTable() : impl_(std::make_unique<Impl>()) {}

StandardItemTable::~StandardItemTable() = default;

void StandardItemTable::Fill(const double* values, int rows, int columns) {
    impl_->model = std::make_unique<QStandardItemModel>(rows, columns);
    for (int c = 0; c < columns; ++c) {
        const double* column = values + static_cast<std::ptrdiff_t>(c) * rows;
        for (int r = 0; r < rows; ++r) {
            auto* item = new QStandardItem;
            item->setData(column[r], Qt::DisplayRole);
            impl_->model->setItem(r, c, item);
        }
    }
}

void StandardItemTable::Clear() {
    impl_->model.reset();
}

double StandardItemTable::Value(int row, int column) const {
    const QStandardItem* item = impl_->model ? impl_->model->item(row, column) : nullptr;
    return item != nullptr ? item->data(Qt::DisplayRole).toDouble() : std::nan("");
}

} // namespace benchkit
