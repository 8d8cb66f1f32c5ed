// bare_toolkit_window: the yardstick of a bare layer process's start. A
// process on the toolkit alone that shows one empty 640 x 480 top-level
// widget, titled as the layer's bare form is, and as soon as its first
// paint event has been handled prints
//   first-paint T                      ms from the process's start
//   peak-rss-kb K                      VmHWM then
// and ends, as bench/bare_window_probe.cpp does on the layer.

#include "platform/rtl/ProcessClock.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow : public QWidget {
public:
    double firstPaintMs = -1;

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (firstPaintMs < 0) {
            firstPaintMs = qvclock::MsSinceProcessStart();
            // The loop ends once the paint is done, as a closed window ends it.
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.setWindowTitle("Bare window");
    window.setGeometry(10, 10, 640, 480);
    window.show();
    application.exec();
    std::printf("first-paint %.0f\npeak-rss-kb %ld\n", window.firstPaintMs,
                qvclock::StatusKilobytes("VmHWM"));
    return window.firstPaintMs < 0 ? 1 : 0;
}
