// bare_toolkit_window [--traces FILE [--splash] [--linger MS]]: the
// yardstick of a start. A process on the toolkit alone that shows one
// 640 x 480 top-level widget, titled as the layer's bare form is, and as soon
// as its first paint event has been handled prints
//   first-paint T                      ms from the process's start
//   peak-rss-kb K                      VmHWM then
// and ends, as bench/bare_window_probe.cpp does on the layer; with --traces,
// after them,
//   traces M                           the traces the first paint drew
// With --traces the process first reads FILE (traces as qvprobe --traces
// writes the ones the viewer's graph draws: a 32-bit count of traces, then
// for each a 32-bit count of points and its X and Y values as doubles) and its paint
// draws each trace as a polyline scaled into the window, with the ends of
// both axes written as numbers, as any plot labels its scales: the
// yardstick of the viewer's start to its first painted graph.
// With --splash the start is the one a document program makes: a splash
// window shown and painted first, then a main window holding an MDI area
// shown and painted, then the file read and an MDI child of 697 x 480 made
// whose paint draws the traces; the splash closes once the child shows.
// With --linger the process prints, once the traces' first paint has been
// handled,
//   graph-rect T X Y W H               T as first-paint's; the painted area
//                                      on the screen
// and stays up MS milliseconds more before it ends, so that a watcher of the
// screen sees the pixels arrive.

#include "TraceFile.h"

#include "platform/rtl/ProcessClock.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Trace = benchkit::TraceValues;

class BareWindow : public QWidget {
public:
    double firstPaintMs = -1;
    int lingerMs = -1;
    std::vector<Trace> traces;
    // The traces the first paint drew.
    int paintedTraces = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        const int painted = traces.empty() ? 0 : PaintTraces();
        if (firstPaintMs < 0) {
            paintedTraces = painted;
            firstPaintMs = qvclock::MsSinceProcessStart();
            if (lingerMs >= 0) {
                const QPoint origin = mapToGlobal(QPoint(0, 0));
                std::printf("graph-rect %.0f %d %d %d %d\n", firstPaintMs, origin.x(), origin.y(),
                            width(), height());
                std::fflush(stdout);
            }
            // The loop ends once the paint is done, as a closed window ends it.
            QTimer::singleShot(std::max(lingerMs, 0), qApp, &QApplication::quit);
        }
    }

private:
    // Answers the polylines drawn.
    int PaintTraces() {
        double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        double hi[2] = {-lo[0], -lo[1]};
        for (const Trace& t : traces) {
            for (int axis = 0; axis < 2; ++axis) {
                const std::vector<double>& v = axis == 0 ? t.x : t.y;
                for (const double d : v) {
                    lo[axis] = std::min(lo[axis], d);
                    hi[axis] = std::max(hi[axis], d);
                }
            }
        }
        const double w = width() - 20;
        const double h = height() - 20;
        const double sx = hi[0] > lo[0] ? w / (hi[0] - lo[0]) : 0;
        const double sy = hi[1] > lo[1] ? h / (hi[1] - lo[1]) : 0;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QPolygonF line;
        for (std::size_t i = 0; i < traces.size(); ++i) {
            const Trace& t = traces[i];
            line.resize(static_cast<qsizetype>(t.x.size()));
            for (std::size_t k = 0; k < t.x.size(); ++k) {
                line[static_cast<qsizetype>(k)] =
                    QPointF(10 + (t.x[k] - lo[0]) * sx, 10 + h - (t.y[k] - lo[1]) * sy);
            }
            painter.setPen(QColor::fromHsv(static_cast<int>(i * 37 % 360), 255, 200));
            painter.drawPolyline(line);
        }
        painter.setPen(Qt::black);
        painter.drawText(QPointF(10, height() - 2), QString::number(lo[0]));
        painter.drawText(QPointF(width() - 60, height() - 2), QString::number(hi[0]));
        painter.drawText(QPointF(12, height() - 12), QString::number(lo[1]));
        painter.drawText(QPointF(12, 20), QString::number(hi[1]));
        return static_cast<int>(traces.size());
    }
};

// Notes when a widget or one of its children has handled a paint event: a
// widget its children cover whole (a main window under its MDI area) gets
// none of its own.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& target) : target_(target) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == &target_ || target_.isAncestorOf(widget)) {
                QTimer::singleShot(0, this, [this] { painted = true; });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& target_;
};

// Processes events until `widget` (shown) has painted.
void ShowPainted(QWidget& widget) {
    PaintWatch watch(widget);
    qApp->installEventFilter(&watch);
    widget.show();
    while (!watch.painted) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    qApp->removeEventFilter(&watch);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* tracesPath = nullptr;
    bool splash = false;
    int lingerMs = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--traces") == 0 && i + 1 < argc) {
            tracesPath = argv[++i];
        } else if (std::strcmp(argv[i], "--linger") == 0 && i + 1 < argc) {
            lingerMs = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--splash") == 0) {
            splash = true;
        } else {
            std::fprintf(stderr, "usage: bare_toolkit_window [--traces FILE [--splash] "
                                 "[--linger MS]]\n");
            return 2;
        }
    }
    if (splash && tracesPath == nullptr) {
        std::fprintf(stderr, "bare_toolkit_window: --splash needs --traces\n");
        return 2;
    }
    // Owned by the MDI child with --splash, else by this function.
    auto* window = new BareWindow;
    std::unique_ptr<BareWindow> owned(window);
    window->lingerMs = lingerMs;
    std::unique_ptr<QWidget> splashWindow;
    std::unique_ptr<QMainWindow> main;
    if (splash) {
        splashWindow = std::make_unique<QWidget>(nullptr, Qt::SplashScreen);
        splashWindow->setGeometry(440, 362, 400, 300);
        auto* title = new QLabel("Bare main window", splashWindow.get());
        title->setGeometry(16, 16, 368, 24);
        auto* version = new QLabel("Version 1.0", splashWindow.get());
        version->setGeometry(16, 48, 368, 20);
        ShowPainted(*splashWindow);
        main = std::make_unique<QMainWindow>();
        main->setWindowTitle("Bare main window");
        auto* area = new QMdiArea;
        main->setCentralWidget(area);
        main->setGeometry(0, 0, 1024, 768);
        ShowPainted(*main);
        window->traces = benchkit::ReadTraceFile(tracesPath);
        if (window->traces.empty()) {
            std::fprintf(stderr, "bare_toolkit_window: no traces in %s\n", tracesPath);
            return 1;
        }
        window->setWindowTitle("Bare child");
        QMdiSubWindow* child = area->addSubWindow(owned.release());
        child->resize(697, 480);
        child->show();
        splashWindow->close();
    } else {
        if (tracesPath != nullptr) {
            window->traces = benchkit::ReadTraceFile(tracesPath);
            if (window->traces.empty()) {
                std::fprintf(stderr, "bare_toolkit_window: no traces in %s\n", tracesPath);
                return 1;
            }
        }
        window->setWindowTitle("Bare window");
        window->setGeometry(10, 10, 640, 480);
        window->show();
    }
    application.exec();
    const double firstPaintMs = window->firstPaintMs;
    std::printf("first-paint %.0f\npeak-rss-kb %ld\n", firstPaintMs,
                qvclock::StatusKilobytes("VmHWM"));
    if (tracesPath != nullptr) {
        std::printf("traces %d\n", window->paintedTraces);
    }
    // Out while the windows still show: a watcher of the screen takes this
    // line as the end of the start.
    std::fflush(stdout);
    return firstPaintMs < 0 ? 1 : 0;
}
