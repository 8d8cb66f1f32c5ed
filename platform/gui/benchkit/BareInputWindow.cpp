// bare_input_window TRACES GW GH TW TH: the yardstick of the viewer's input
// to the screen's pixels. A process on the toolkit alone that shows a main
// window holding three tabs, as the viewer's file window does: "Parameters"
// (a read-only text of a few lines), "Graph" (a tool bar with the checkable
// buttons "Zoom" and "Pan" over a GW x GH widget painting the traces of the
// file TRACES as polylines, as qvprobe --traces writes them: the traces the
// viewer's graph draws) and "Table" (a TW x TH table view of the traces'
// values, a column per trace, each value a real that the view formats as it
// draws it).
// A left drag on the graph moves its range with the mouse in the Pan mode
// and narrows or widens it in the Zoom mode, repainting it at each move.
// Once shown it prints
//   traces M                           the traces the graph's paint drew
//   rect NAME X Y W H                  NAME: tab-parameters, tab-graph,
//                                      tab-table, graph, table, zoom, pan
//   input-ready
// and runs until it is ended, as `qvprobe --input-rects` does.

#include "TraceFile.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

using Trace = benchkit::TraceValues;

enum class Mode { None, Zoom, Pan };

// The traces in a range the mouse moves.
class TraceView : public QWidget {
public:
    explicit TraceView(const std::vector<Trace>& traces) : traces_(traces) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (const Trace& t : traces_) {
            for (int axis = 0; axis < 2; ++axis) {
                for (const double d : axis == 0 ? t.x : t.y) {
                    lo_[axis] = std::min(lo_[axis], d);
                    hi_[axis] = std::max(hi_[axis], d);
                }
            }
        }
    }
    Mode mode = Mode::None;
    // The traces the last paint drew.
    int drawn = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            last_ = e->position().toPoint();
            dragging_ = true;
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_ || mode == Mode::None) {
            return;
        }
        const QPoint at = e->position().toPoint();
        const int d[2] = {at.x() - last_.x(), last_.y() - at.y()};
        const int size[2] = {std::max(1, width() - 20), std::max(1, height() - 20)};
        last_ = at;
        for (int axis = 0; axis < 2; ++axis) {
            const double step = d[axis] * (hi_[axis] - lo_[axis]) / size[axis];
            if (mode == Mode::Pan) {
                lo_[axis] -= step;
                hi_[axis] -= step;
            } else {
                lo_[axis] += step;
                hi_[axis] -= step;
            }
        }
        update();
    }
    void paintEvent(QPaintEvent*) override {
        const double w = width() - 20;
        const double h = height() - 20;
        const double sx = hi_[0] > lo_[0] ? w / (hi_[0] - lo_[0]) : 0;
        const double sy = hi_[1] > lo_[1] ? h / (hi_[1] - lo_[1]) : 0;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setClipRect(10, 10, static_cast<int>(w), static_cast<int>(h));
        QPolygonF line;
        for (std::size_t i = 0; i < traces_.size(); ++i) {
            const Trace& t = traces_[i];
            line.resize(static_cast<qsizetype>(t.x.size()));
            for (std::size_t k = 0; k < t.x.size(); ++k) {
                line[static_cast<qsizetype>(k)] =
                    QPointF(10 + (t.x[k] - lo_[0]) * sx, 10 + h - (t.y[k] - lo_[1]) * sy);
            }
            painter.setPen(QColor::fromHsv(static_cast<int>(i * 37 % 360), 255, 200));
            painter.drawPolyline(line);
        }
        drawn = static_cast<int>(traces_.size());
        painter.setClipping(false);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(10, height() - 2), QString::number(lo_[0]));
        painter.drawText(QPointF(width() - 60, height() - 2), QString::number(hi_[0]));
        painter.drawText(QPointF(12, height() - 12), QString::number(lo_[1]));
        painter.drawText(QPointF(12, 20), QString::number(hi_[1]));
    }

private:
    const std::vector<Trace>& traces_;
    double lo_[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi_[2] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    QPoint last_;
    bool dragging_ = false;
};

// The traces' values: the first trace's X, then a column of Y per trace.
class TraceTable : public QAbstractTableModel {
public:
    explicit TraceTable(const std::vector<Trace>& traces) : traces_(traces) {
        for (const Trace& t : traces_) {
            rows_ = std::max(rows_, static_cast<int>(t.y.size()));
        }
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(traces_.size()) + 1;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        const auto row = static_cast<std::size_t>(index.row());
        const Trace& t = traces_[index.column() == 0 ? 0 : index.column() - 1];
        const std::vector<double>& v = index.column() == 0 ? t.x : t.y;
        return row < v.size() ? QVariant(v[row]) : QVariant();
    }

private:
    const std::vector<Trace>& traces_;
    int rows_ = 0;
};

void PrintRect(const char* name, const QWidget* widget, QRect local) {
    const QPoint origin = widget->mapToGlobal(local.topLeft());
    std::printf("rect %s %d %d %d %d\n", name, origin.x(), origin.y(), local.width(),
                local.height());
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int size[4] = {};
    for (int i = 0; i < 4 && i + 2 < argc; ++i) {
        size[i] = std::atoi(argv[i + 2]);
    }
    if (argc != 6 || *std::min_element(size, size + 4) <= 0) {
        std::fprintf(stderr, "usage: bare_input_window TRACES GW GH TW TH\n");
        return 2;
    }
    const std::vector<Trace> traces = benchkit::ReadTraceFile(argv[1]);
    if (traces.empty()) {
        std::fprintf(stderr, "bare_input_window: no traces in %s\n", argv[1]);
        return 1;
    }
    QWidget window;
    window.setWindowTitle("Bare input window");
    auto* tabs = new QTabWidget;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);

    auto* parameters = new QTextEdit;
    parameters->setReadOnly(true);
    for (int line = 0; line < 40; ++line) {
        parameters->append(QStringLiteral("Parameter %1: value %2").arg(line).arg(line * 0.25));
    }
    tabs->addTab(parameters, "Parameters");

    auto* graphPage = new QWidget;
    auto* graphLayout = new QVBoxLayout(graphPage);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar;
    auto* zoom = new QToolButton;
    zoom->setText("Zoom");
    zoom->setCheckable(true);
    auto* pan = new QToolButton;
    pan->setText("Pan");
    pan->setCheckable(true);
    auto* modes = new QButtonGroup(graphPage);
    modes->addButton(zoom);
    modes->addButton(pan);
    bar->addWidget(zoom);
    bar->addWidget(pan);
    graphLayout->addWidget(bar);
    auto* graph = new TraceView(traces);
    graph->setFixedSize(size[0], size[1]);
    graphLayout->addWidget(graph);
    graphLayout->addStretch();
    QObject::connect(zoom, &QToolButton::clicked, [graph] { graph->mode = Mode::Zoom; });
    QObject::connect(pan, &QToolButton::clicked, [graph] { graph->mode = Mode::Pan; });
    tabs->addTab(graphPage, "Graph");

    TraceTable model(traces);
    auto* table = new QTableView;
    table->setModel(&model);
    table->setFixedSize(size[2], size[3]);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    auto* tablePage = new QWidget;
    auto* tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(table);
    tableLayout->addStretch();
    tabs->addTab(tablePage, "Table");

    window.move(0, 0);
    window.show();
    // Input sent before the server has mapped the window would be lost.
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Every page laid out and painted once, then the first shown, so that
    // the places printed are the ones each page takes when it shows.
    for (int page : {1, 2, 0}) {
        tabs->setCurrentIndex(page);
        window.repaint();
        QApplication::processEvents();
    }
    std::printf("traces %d\n", graph->drawn);
    const char* names[] = {"tab-parameters", "tab-graph", "tab-table"};
    for (int i = 0; i < 3; ++i) {
        PrintRect(names[i], tabs->tabBar(), tabs->tabBar()->tabRect(i));
    }
    PrintRect("graph", graph, graph->rect());
    PrintRect("table", table->viewport(), table->viewport()->rect());
    PrintRect("zoom", zoom, zoom->rect());
    PrintRect("pan", pan, pan->rect());
    std::printf("input-ready\n");
    std::fflush(stdout);
    return application.exec();
}
