/*
 * Drives a window layer built on Qt from inside tests: it swaps outside services for scripted
 * ones, replaces real time with a virtual clock, and plays the user by sending Qt events to host
 * windows and native widgets. Init comes first and sets the toolkit, clock, wait hook and message
 * observer; Reset runs between tests, destroys the windows and aborts if a handle survives. Input
 * sent through Qt reaches the layer's queue, which Pump empties and Advance empties at each timer
 * step. One static Kit holds the state shared by the hooks and the public calls.
 */
#include "LayerTest.h"

#include "Forms_p.h"
#include "GuiToolkit.h"
#include "LayerInternal.h"
#include "Printers.h"
#include "Services.h"
#include "UIThread.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <utility>

namespace {

// State shared by the wait hook, the message observer and the LayerTest calls. The shared pointers
// keep the scripted services reachable for the accessors after they have been handed to the layer.
struct Kit {
    std::shared_ptr<VirtualClock> clock;
    // Steps run front first, one for each time a loop finds nothing to do.
    std::deque<std::function<void()>> idle;
    bool tracing = false;
    // An empty list means that messages of every window are recorded while tracing is on.
    std::vector<HWND> traced;
    std::vector<TracedMessage> trace;
    // Milliseconds a starved loop may wait for another thread to change the queue; 0 makes it
    // abort at once.
    int blockingWait = 0;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::shared_ptr<ScriptedHelp> help;
    std::shared_ptr<RecordingPrinter> printing;
};

// Built on first use, so a call made before Init already finds a valid Kit.
Kit& K() {
    static Kit k;
    return k;
}

// Wait hook for a loop that has run out of messages. It tries three sources in turn: toolkit
// events, the next idle step, then a bounded wait on the queue. It returns as soon as one of them
// may have produced work, and aborts when none did, so a test that would hang ends with a message
// instead.
void Starved(const char* loop) {
    Kit& k = K();
    // The program's wait serves the toolkit's events first (a native's own
    // change, a menu's command): only what is left waiting starves.
    {
        winlayer::Queue& q = winlayer::TheQueue();
        uint64_t seen = 0;
        {
            // The counter is read under the lock, but the lock is released before processEvents:
            // handlers run there may change the queue, and locking this non-recursive mutex twice
            // on one thread would deadlock.
            std::lock_guard<std::mutex> lock(q.mutex);
            seen = q.changes;
        }
        QCoreApplication::processEvents();
        std::lock_guard<std::mutex> lock(q.mutex);
        if (q.changes != seen) {
            return;
        }
    }
    if (!k.idle.empty()) {
        // The step is moved out and removed before it runs, because it may add further steps or
        // enter a loop that starves again. Left in the deque, it would be run a second time by
        // that inner loop.
        std::function<void()> step = std::move(k.idle.front());
        k.idle.pop_front();
        step();
        return;
    }
    if (k.blockingWait > 0) {
        winlayer::Queue& q = winlayer::TheQueue();
        std::unique_lock<std::mutex> lock(q.mutex);
        const uint64_t seen = q.changes;
        // Work that is already queued ends the wait before it starts. Otherwise the wait lasts
        // until the counter moves; the counter was read under this same lock, so a change made by
        // another thread in between cannot be missed.
        if (!q.sent.empty() || !q.posted.empty() || !q.input.empty() || q.quit ||
            q.cv.wait_for(lock, std::chrono::milliseconds(k.blockingWait),
                          [&] { return q.changes != seen; })) {
            return;
        }
    }
    std::fprintf(stderr, "layer loop starved: %s (%s)\n", loop, winlayer::QueueSummary().c_str());
    // abort() need not flush open streams, so the report is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// Nothing a test does waits for a person or reaches the desktop.
void InstallScriptedServices() {
    // Each call makes new service objects, so whatever an earlier test scripted or recorded in the
    // old ones is dropped. References obtained earlier from Dialogs, Help or Printing must not be
    // kept across it.
    Kit& k = K();
    k.dialogs = std::make_shared<ScriptedDialogs>();
    k.help = std::make_shared<ScriptedHelp>();
    SetDialogService(k.dialogs);
    SetHelpService(k.help);
    SetShellService(std::make_shared<ScriptedShell>());
    SetSoundService(std::make_shared<ScriptedSound>());
    // Printing is recorded, on a printer made afresh.
    k.printing = std::make_shared<RecordingPrinter>();
    SetPrinterService(k.printing);
    SetPrinter(nullptr);
    SetHelpFunction(nullptr);
    SetApplicationTitle(AnsiString());
    SetHelpFileName(AnsiString());
    // Font lists do not depend on the machine's fonts.
    SetFontService(std::make_shared<FixedFontService>(LayerTest::TestFontFamilies()));
}

// Message observer, called for messages whether or not a trace runs; it records only while tracing
// is on and, if a window list was given, only for handles on that list.
void Observe(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Kit& k = K();
    if (!k.tracing) {
        return;
    }
    if (!k.traced.empty() && std::find(k.traced.begin(), k.traced.end(), hwnd) == k.traced.end()) {
        return;
    }
    k.trace.push_back(TracedMessage{hwnd, msg, wParam, lParam});
}

} // namespace

// The scripted font service is built from this same list, so a test can compare a font list with
// it on any machine.
std::vector<FontFamilyInfo> LayerTest::TestFontFamilies() {
    return {{"Arial", true},           {"Courier New", true}, {"Liberation Serif", true},
            {"Times New Roman", true}, {"Fixed", false},      {"Terminal", false}};
}

// Must run before the other calls that need the toolkit, since it creates or finds the Qt
// application and installs the clock, the wait hook and the observer.
void LayerTest::Init() {
    // The last argument 0 keeps a platform already chosen in the environment, so a run can ask for
    // a real display. Qt reads the variable when the application is constructed, hence the place
    // before EnsureGuiToolkit.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    RecordVCLThread();
    EnsureGuiToolkit();
    // A native editor's caret blinks on the toolkit's real clock: a steady
    // caret keeps two captures of one state equal however slow the machine.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    Kit& k = K();
    // A clock already made by Clock() is kept, so a test holding a reference to it and the layer
    // share one time.
    if (!k.clock) {
        k.clock = std::make_shared<VirtualClock>(1000);
    }
    SetClockService(k.clock);
    winlayer::SetWaitHook(Starved);
    // The kit pumps; the toolkit's event loop only delivers input.
    winlayer::EnablePump(false);
    winlayer::SetMessageObserver(Observe);
    InstallScriptedServices();
}

// Returns the layer to an empty state between tests. The order matters: recording and pending
// steps stop first, then windows are destroyed, then classes and input state are forgotten, and
// the handle count comes last. The Kit's virtual clock is not replaced or rewound here.
void LayerTest::Reset() {
    forms_internal::ResetForTests();
    Kit& k = K();
    // Tracing ends before the windows are destroyed, so their last messages are not recorded.
    k.tracing = false;
    k.traced.clear();
    k.trace.clear();
    // A leftover step belongs to the finished test and must not run in a loop of the next one.
    k.idle.clear();
    k.blockingWait = 0;
    LockWindowUpdate(nullptr);
    // Hooks of the finished test must not see the windows die.
    winlayer::ClearQueue();
    for (;;) {
        // The list is copied afresh in each round because destroying one window can take others
        // with it, which would leave stale handles in an older copy.
        std::vector<HWND> tops = winlayer::Windows().topLevels;
        if (tops.empty()) {
            break;
        }
        DestroyWindow(tops.front());
        // The same handle still in front means that no progress was made; without this exit the
        // loop would run forever.
        if (!winlayer::Windows().topLevels.empty() &&
            winlayer::Windows().topLevels.front() == tops.front()) {
            break; // a window that refuses to die is reported below
        }
    }
    // Destroying windows can queue new messages, so the queue is emptied a second time.
    winlayer::ClearQueue();
    winlayer::ForgetClasses();
    winlayer::ResetInput();
    winlayer::ClearWorkArea();
    winlayer::ForgetActivationEchoes();
    SetSoundFunction(nullptr);
    SetDispatchExceptionHandler(nullptr);
    PumpFromToolkit(false);
    InstallScriptedServices();
    // deleteLater() normally waits for control to return to an event loop. Sending the deferred
    // deletes here, for any receiver, frees those objects before the handles are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    size_t left = 0;
    {
        // The count is taken under the lock and reported after its release. A surviving handle
        // aborts the run, as it would otherwise leak into the next test.
        std::lock_guard<std::mutex> lock(winlayer::Windows().mutex);
        left = winlayer::Windows().records.size();
    }
    if (left != 0) {
        std::fprintf(stderr, "LayerTest::Reset: %zu window handle(s) survived\n", left);
        std::abort();
    }
}

// Returns an empty string both when no hint is shown and when the shown hint has no text.
std::string LayerTest::ShownHint() {
    const HWND hwnd = forms_internal::ShownHintWindow();
    if (hwnd == nullptr) {
        return std::string();
    }
    // One extra byte makes room for the terminating zero that GetWindowTextA writes. For "Save"
    // the buffer is 5 bytes, the call returns 4, and the resize cuts the string back to 4.
    std::string text(static_cast<size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
    text.resize(
        static_cast<size_t>(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

HWND LayerTest::ShownHintWindow() {
    return forms_internal::ShownHintWindow();
}

void LayerTest::ProcessToolkitEvents() {
    QCoreApplication::processEvents();
}

// Dispatches until the queue is empty and returns the number of messages taken, not counting
// WM_QUIT. Messages sent while dispatching are handled in the same call if they end up queued.
int LayerTest::Pump() {
    int dispatched = 0;
    // Input the toolkit holds reaches the layer's queue first.
    QCoreApplication::processEvents();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PeekMessageA has already removed the quit message, so it is posted again with its
            // exit code for whichever loop should end by it. The break is needed because this loop
            // would otherwise keep finding it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // A message that PreTranslate takes is finished and must not be dispatched as well; it
        // still counts.
        if (!PreTranslate(msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // A handler that posts a new message for each one it gets would keep this loop alive for
        // ever, so it gives up beyond one million.
        if (++dispatched > 1000000) {
            std::fprintf(stderr, "layer loop starved: Pump never empties (%s)\n",
                         winlayer::QueueSummary().c_str());
            std::abort();
        }
    }
    return dispatched;
}

// Moves the virtual clock by ms, stopping at each timer on the way so that timers fire at their
// own times and in order. With ms 100 and timers due after 30 and 80, the clock steps 30, pumps,
// steps 50, pumps, then moves the last 20 and pumps again.
void LayerTest::Advance(uint32_t ms) {
    VirtualClock& clock = Clock();
    const uint32_t start = clock.TickCount();
    uint32_t done = 0;
    Pump();
    for (;;) {
        uint32_t due = 0;
        if (winlayer::NextTimerDue(due)) {
            // Unsigned subtraction followed by the signed cast survives the wrap of the 32-bit
            // tick count. Due 5 with the clock at 0xFFFFFFFB gives 10, still to come; due 990 at
            // 1000 gives -10, overdue.
            const uint32_t step = due - clock.TickCount();
            const int32_t signedStep = static_cast<int32_t>(step);
            if (signedStep <= 0) {
                // An overdue timer needs no clock movement, only a pump; the loop then asks for
                // the next due time again.
                Pump();
                continue;
            }
            // A timer due exactly at the end of the interval is still reached here.
            if (done + step <= ms) {
                clock.Advance(step);
                done += step;
                Pump();
                continue;
            }
        }
        break;
    }
    // The remainder after the last timer step; done does not exceed ms, so the difference cannot
    // wrap.
    clock.Advance(ms - done);
    (void)start;
    Pump();
}

// Creates the clock with the same start value as Init, whichever of the two comes first; Init then
// installs this object.
VirtualClock& LayerTest::Clock() {
    Kit& k = K();
    if (!k.clock) {
        k.clock = std::make_shared<VirtualClock>(1000);
    }
    return *k.clock;
}

namespace {

// One repeating timer for the whole run, owned by the application object, so the application must
// exist before the first call. It ends Qt dialogs that a test left open and that would otherwise
// block for ever.
QTimer& ToolkitWatchdog() {
    static QTimer* timer = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        QObject::connect(t, &QTimer::timeout, [] {
            // Rejecting one modal dialog can uncover another beneath it, so the loop goes on until
            // none is left.
            while (QWidget* open = QApplication::activeModalWidget()) {
                std::fprintf(stderr, "toolkit dialog left open: rejected\n");
                auto* dialog = qobject_cast<QDialog*>(open);
                if (dialog == nullptr) {
                    // A widget that is no QDialog can only be asked to close and may refuse, so
                    // the loop ends after one try instead of repeating it.
                    open->close();
                    break;
                }
                dialog->reject();
            }
        });
        return t;
    }();
    return *timer;
}

// Answers the active modal Qt dialog. A null answer rejects it, while an empty string is still an
// answer and leads to accept. If no dialog has come up when the tries run out, nothing happens.
void AnswerOpenDialog(std::shared_ptr<const std::string> answer, int tries) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
        if (tries > 0) {
            // A zero timer goes back through the event loop, which gives the dialog time to open
            // before the next try.
            QTimer::singleShot(0, [answer, tries] { AnswerOpenDialog(answer, tries - 1); });
        }
        return;
    }
    if (answer == nullptr) {
        dialog->reject();
        return;
    }
    const QByteArray bytes(answer->data(), static_cast<qsizetype>(answer->size()));
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        // A name field with the focus keeps what the user typed.
        if (QWidget* focus = files->focusWidget()) {
            focus->clearFocus();
        }
        // The answer's meaning follows the dialog kind: a file name in the file system's encoding,
        // a colour name such as "#ff8000", or a font family. For a font only the family changes;
        // size and style stay as the dialog had them.
        files->selectFile(QFile::decodeName(bytes));
    } else if (auto* colours = qobject_cast<QColorDialog*>(dialog)) {
        colours->setCurrentColor(QColor(QString::fromUtf8(bytes)));
    } else if (auto* fonts = qobject_cast<QFontDialog*>(dialog)) {
        QFont font = fonts->currentFont();
        font.setFamily(QString::fromUtf8(bytes));
        fonts->setCurrentFont(font);
    }
    // A dialog of another kind is accepted as it stands, with the answer's text unused.
    dialog->accept();
}

} // namespace

// Lets Qt's own event loop drive the layer's messages, which a test needs while a Qt dialog runs
// its loop. The watchdog runs only during that time, with a period of 10 seconds; switching on
// again restarts the period.
void LayerTest::PumpFromToolkit(bool on) {
    winlayer::EnablePump(on);
    if (on) {
        ToolkitWatchdog().start(10000);
        winlayer::Wake();
    } else {
        ToolkitWatchdog().stop();
    }
}

// The loops are kept as a stack, so the last entry is the innermost one; an empty string means
// that none is running.
std::string LayerTest::InnermostLoop() {
    const std::vector<const char*>& loops = winlayer::TheQueue().loops;
    return loops.empty() ? std::string() : std::string(loops.back());
}

// Call it before the code that opens the dialog, because opening blocks: the answer is given from
// a timer inside the dialog's own loop, after up to 100 further tries. nullptr means cancel.
void LayerTest::AnswerToolkitDialog(const char* answer) {
    std::shared_ptr<const std::string> copy;
    if (answer != nullptr) {
        // The text is copied since the timer fires after this call has returned, when the caller's
        // buffer may be gone.
        copy = std::make_shared<const std::string>(answer);
    }
    QTimer::singleShot(0, [copy] { AnswerOpenDialog(copy, 100); });
}

// The scripted dialogs, help and printing are made together, so a missing one means that no
// services are installed yet. Help and Printing below work the same way.
ScriptedDialogs& LayerTest::Dialogs() {
    Kit& k = K();
    if (!k.dialogs) {
        InstallScriptedServices();
    }
    return *k.dialogs;
}

ScriptedHelp& LayerTest::Help() {
    Kit& k = K();
    if (!k.help) {
        InstallScriptedServices();
    }
    return *k.help;
}

RecordingPrinter& LayerTest::Printing() {
    Kit& k = K();
    if (!k.printing) {
        InstallScriptedServices();
    }
    return *k.printing;
}

// Queues a step for a moment when a loop has nothing left to do, typically to end a modal loop the
// test is about to enter. Several steps run in the order given.
void LayerTest::OnModalIdle(std::function<void()> step) {
    K().idle.push_back(std::move(step));
}

void LayerTest::SetBlockingWait(int timeoutMs) {
    K().blockingWait = timeoutMs;
}

// Starts a new recording and drops the old one; an empty list records the messages of every
// window.
void LayerTest::StartTrace(std::vector<HWND> windows) {
    Kit& k = K();
    k.tracing = true;
    k.traced = std::move(windows);
    k.trace.clear();
}

// Ends the recording but keeps what was recorded, so Trace and TracedNumbers can be read
// afterwards.
void LayerTest::StopTrace() {
    K().tracing = false;
}

std::vector<TracedMessage> LayerTest::Trace() {
    return K().trace;
}

std::vector<UINT> LayerTest::TracedNumbers() {
    std::vector<UINT> r;
    for (const TracedMessage& m : K().trace) {
        r.push_back(m.message);
    }
    return r;
}

void LayerTest::ClearTrace() {
    K().trace.clear();
}

// Returns CLR_INVALID for a point outside the image, so an empty capture can be asked for any
// point without reading past the vector.
COLORREF CapturedImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return CLR_INVALID;
    }
    const uint32_t v =
        rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    // Pixels are stored row by row as 0xRRGGBB, while a COLORREF has red in the low byte: 0x112233
    // becomes 0x332211.
    return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

CapturedImage LayerTest::Capture(HWND hwnd) {
    CapturedImage image;
    winlayer::CaptureWindow(hwnd, image.rgb, image.width, image.height);
    return image;
}

CapturedImage LayerTest::CaptureFrame(HWND hwnd) {
    CapturedImage image;
    winlayer::CaptureWindow(hwnd, image.rgb, image.width, image.height, true);
    return image;
}

namespace {

// Gives nullptr when the window has no host; callers test for it before sending anything.
QWindow* HostQWindow(HWND top) {
    return static_cast<QWindow*>(winlayer::HostWindowOf(top));
}

// The X server answers a map or a focus request when it gets to it: on a
// loaded machine that is later than any number of empty event rounds, so
// the wait is bounded by time, not by rounds. Answers whether it came.
template <class Done> bool WaitForTheServer(Done done) {
    // Runs the event loop for at most five seconds and tests the condition once more at the end,
    // so an answer arriving with the deadline still counts.
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done()) {
            // The short sleep keeps the wait from using a whole processor while the server has
            // nothing to say.
            QThread::msleep(2);
        }
    }
    return done();
}

// Letters, digits and F1 to F12 form unbroken runs in both numberings, so an offset is enough: 'C'
// is 2 past 'A' and gives Qt::Key_A + 2, which is Qt::Key_C.
int QtKeyOf(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') {
        return Qt::Key_A + static_cast<int>(vk - 'A');
    }
    if (vk >= '0' && vk <= '9') {
        return Qt::Key_0 + static_cast<int>(vk - '0');
    }
    if (vk >= VK_F1 && vk <= VK_F12) {
        return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    }
    switch (vk) {
    // The right Alt key is reported as AltGr, apart from the plain and left Alt below.
    case VK_RMENU:
        return Qt::Key_AltGr;
    case VK_MENU:
    case VK_LMENU:
        return Qt::Key_Alt;
    case VK_SHIFT:
        return Qt::Key_Shift;
    case VK_CONTROL:
        return Qt::Key_Control;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_APPS:
        return Qt::Key_Menu;
    default:
        // The arrows, Home, End, Insert, Delete, the upper function keys...
        return winlayer::QtKeyOfVirtualKey(vk);
    }
}

} // namespace

PaintingCounts LayerTest::LivePainting() {
    const winlayer::PaintingResources r = winlayer::LivePaintingResources();
    return PaintingCounts{r.windowDcs, r.gdiObjects, r.surfaces};
}

TextLayoutCounts LayerTest::TextLaidOut() {
    const winlayer::TextLayoutCounts c = winlayer::TextLaidOut();
    return TextLayoutCounts{c.lines, c.units};
}

// Grabs the host widget through Qt instead of reading the layer's own capture. The size is in
// device pixels, so a 200 by 100 host at ratio 2 gives 400 by 200. Without a host the image stays
// empty.
CapturedImage LayerTest::CaptureHost(HWND top) {
    CapturedImage image;
    QWindow* qw = HostQWindow(top);
    if (qw == nullptr) {
        return image;
    }
    // Flushed before the grab so that it does not show an older state of the surfaces.
    winlayer::FlushSurfaces();
    QWidget* host = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == qw) {
            host = w;
        }
    }
    if (host == nullptr) {
        return image;
    }
    const QImage img = host->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.width = img.width();
    image.height = img.height();
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Format_RGB32 carries 0xFF in the top byte; the mask drops it, as stored pixels are
            // plain 0xRRGGBB.
            image.rgb[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                      static_cast<size_t>(x)] = img.pixel(x, y) & 0xFFFFFF;
        }
    }
    return image;
}

// Plays a whole drag from another program: enter, move, then drop, or leave if the target refuses.
// Returns true only when the drop was accepted with a real action. The mime data lives on this
// stack and outlasts the events, which only point to it.
bool LayerTest::QtDrop(HWND top, POINT client, const std::vector<std::string>& urls,
                       const char* text) {
    QWindow* qw = HostQWindow(top);
    if (qw == nullptr) {
        return false;
    }
    const double s = qw->devicePixelRatio();
    const POINT at = winlayer::ClientOriginOnSurface(top);
    // Client coordinates are in device pixels; adding the client origin on the surface and
    // dividing by the ratio gives Qt's logical position. With client x 30, origin 10 and ratio 2
    // the result is 20.
    const QPointF local((client.x + at.x) / s, (client.y + at.y) / s);
    QMimeData mime;
    QList<QUrl> list;
    for (const std::string& url : urls) {
        // The strings are taken as already percent-encoded, so a space in a file name must arrive
        // as %20.
        list << QUrl::fromEncoded(QByteArray(url.data(), static_cast<qsizetype>(url.size())));
    }
    mime.setUrls(list);
    if (text != nullptr) {
        mime.setText(QString::fromUtf8(text));
    }
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(local.toPoint(), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw, &enter);
    QDragMoveEvent move(local.toPoint(), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw, &move);
    // As in a real drag, a refused target gets a leave event and no drop.
    if (!enter.isAccepted() || !move.isAccepted() || move.dropAction() == Qt::IgnoreAction) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(qw, &leave);
        return false;
    }
    QDropEvent drop(QPointF(local.toPoint()), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw, &drop);
    return drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction;
}

// Sends one raw mouse event to the host's QWindow. sendEvent delivers it before returning, so Qt's
// handlers have run by then; messages they queue still need a Pump. Buttons are 1 left, 2 right, 3
// middle; another number means none.
void LayerTest::QtMouse(HWND top, RawMouseKind kind, POINT client, int button, int wheelDelta) {
    QWindow* qw = HostQWindow(top);
    if (qw == nullptr) {
        return;
    }
    const double s = qw->devicePixelRatio();
    const POINT at = winlayer::ClientOriginOnSurface(top);
    const QPointF local((client.x + at.x) / s, (client.y + at.y) / s);
    const QPointF global = qw->mapToGlobal(local);
    const Qt::MouseButton b = button == 1   ? Qt::LeftButton
                              : button == 2 ? Qt::RightButton
                              : button == 3 ? Qt::MiddleButton
                                            : Qt::NoButton;
    switch (kind) {
    case RawMouseKind::Move: {
        QMouseEvent e(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(qw, &e);
        break;
    }
    case RawMouseKind::Press:
    case RawMouseKind::Release: {
        const bool press = kind == RawMouseKind::Press;
        // Qt's button state describes the moment after the event: a press includes its own button,
        // a release no longer does.
        QMouseEvent e(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, global,
                      b, press ? Qt::MouseButtons(b) : Qt::MouseButtons(Qt::NoButton),
                      Qt::NoModifier);
        QCoreApplication::sendEvent(qw, &e);
        break;
    }
    case RawMouseKind::Wheel: {
        // The delta goes in as Qt's angle delta on the vertical axis, where one common wheel notch
        // is 120; the pixel delta is left empty.
        QWheelEvent e(local, global, QPoint(), QPoint(0, wheelDelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(qw, &e);
        break;
    }
    case RawMouseKind::Leave: {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(qw, &e);
        break;
    }
    }
}

// Sends a single press or release, so a full keystroke takes two calls. Modifier keys are sent as
// keys of their own, and each event carries an empty modifier set. A null text gives an event
// without text.
void LayerTest::QtKey(HWND top, bool down, UINT vk, const char* text) {
    QWindow* qw = HostQWindow(top);
    if (qw == nullptr) {
        return;
    }
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, QtKeyOf(vk), Qt::NoModifier,
                text != nullptr ? QString::fromUtf8(text) : QString());
    QCoreApplication::sendEvent(qw, &e);
}

// Commits composed text through the host's QWindow, the way the platform delivers it;
// QtInputMethod below goes straight to a widget instead.
void LayerTest::QtInputMethodCommit(HWND top, const char* text) {
    QWindow* qw = HostQWindow(top);
    if (qw == nullptr) {
        return;
    }
    QInputMethodEvent e;
    e.setCommitString(QString::fromUtf8(text));
    QCoreApplication::sendEvent(qw, &e);
}

// Addresses the native widget behind the handle if there is one, otherwise the host widget of its
// top-level window.
void LayerTest::QtInputMethod(HWND hwnd, const char* preedit, const char* commit) {
    QObject* target = static_cast<QWidget*>(winlayer::NativeWidget(hwnd));
    if (target == nullptr) {
        target = static_cast<QWidget*>(winlayer::HostWidgetOf(GetAncestor(hwnd, GA_ROOT)));
    }
    if (target == nullptr) {
        return;
    }
    // One event carries both the text still being composed and the committed text; a null pointer
    // for either becomes an empty string.
    QInputMethodEvent e(QString::fromUtf8(preedit), {});
    e.setCommitString(QString::fromUtf8(commit));
    QCoreApplication::sendEvent(target, &e);
}

void LayerTest::QtNativeSetText(HWND hwnd, const char* utf8) {
    if (auto* widget = static_cast<QWidget*>(winlayer::NativeWidget(hwnd))) {
        // The slot is called by name, so any widget class with a setText(QString) slot works
        // without a cast. The direct connection runs it before the call returns.
        QMetaObject::invokeMethod(widget, "setText", Qt::DirectConnection,
                                  Q_ARG(QString, QString::fromUtf8(utf8)));
    }
}

// Clicks an entry in a drop-down list that is already open. True says that the click was sent;
// what the combo box did with it is for the test to check.
bool LayerTest::QtPickInOpenList(HWND combo, int index) {
    auto* box = qobject_cast<QComboBox*>(static_cast<QWidget*>(winlayer::NativeWidget(combo)));
    if (box == nullptr || !box->view()->isVisible() || index < 0 || index >= box->count()) {
        return false;
    }
    QAbstractItemView* view = box->view();
    QWidget* popup = view->window();
    QWindow* qw = popup->windowHandle();
    if (qw == nullptr) {
        return false;
    }
    // Scrolling comes first because visualRect depends on the scroll position, and an entry out of
    // view would give a point outside the list.
    view->scrollTo(box->model()->index(index, box->modelColumn()));
    const QRect r = view->visualRect(box->model()->index(index, box->modelColumn()));
    // An entry wider than the list can have its centre outside the viewport, so x is held to half
    // the viewport width: with an entry centre at 200 and a viewport of 100 the click goes to 50.
    const QPoint inside(std::min(r.center().x(), view->viewport()->width() / 2), r.center().y());
    // The events go to the popup's window, so the point is mapped from the viewport into that
    // window's coordinates.
    const QPointF local = view->viewport()->mapTo(popup, inside);
    const QPointF global = qw->mapToGlobal(local);
    // The move lets the list track the entry under the pointer before the press and release choose
    // it.
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(qw, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(qw, &release);
    return true;
}

namespace {

// Strips the mnemonic marks and the shortcut after the tab: "&Copy\tCtrl+C" becomes "Copy".
QString PlainMenuText(const QAction* action) {
    QString text = action->text();
    text.remove(QChar('&'));
    return text.section(QChar('\t'), 0, 0);
}

} // namespace

// Lists the open popup's entries, with an empty string for a separator. Hidden entries are
// included, unlike in QtOpenMenu, and texts are plain. Without an open popup the list is empty.
std::vector<std::string> LayerTest::PopupMenuItems() {
    std::vector<std::string> items;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu != nullptr) {
        for (const QAction* action : menu->actions()) {
            items.push_back(action->isSeparator() ? std::string()
                                                  : PlainMenuText(action).toUtf8().toStdString());
        }
    }
    return items;
}

// Runs the first entry whose plain text matches, by triggering its action directly; QtPickMenuItem
// does the same job with mouse events.
bool LayerTest::ChoosePopupMenuItem(const char* text) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
        return false;
    }
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && PlainMenuText(action) == QString::fromUtf8(text)) {
            // Closed before the action runs, so a command that opens a dialog or another menu does
            // not do so under this popup.
            menu->close();
            action->trigger();
            return true;
        }
    }
    return false;
}

// Gives the host a temporary menu bar and checks that Alt keys sent to the window do not reach it.
// The bar is deleted on return, so the host is left without it.
bool LayerTest::MenuBarUntouchedByAlt(HWND top) {
    auto* host = static_cast<QWidget*>(winlayer::HostWidgetOf(top));
    if (host == nullptr) {
        return false;
    }
    auto bar = std::make_unique<QMenuBar>(host);
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open"));
    bar->setGeometry(0, 0, 120, 20);
    bar->show();
    // The host's activation is settled first: one arriving from the server
    // during the keys would move the focus whatever the keys do.
    if (QWindow* qw = host->windowHandle()) {
        qw->requestActivate();
        WaitForTheServer([qw] { return QGuiApplication::focusWindow() == qw; });
    }
    QCoreApplication::processEvents();
    // Read only after activation has settled, as the final check compares the focus with this
    // value.
    QWidget* focusBefore = QApplication::focusWidget();
    // First Alt alone, which would select the menu bar, then Alt with F, which would open the File
    // menu if Qt handled the keys.
    QtKey(top, true, VK_MENU);
    QtKey(top, false, VK_MENU);
    QtKey(top, true, VK_MENU);
    QtKey(top, true, 'F', "f");
    QtKey(top, false, 'F');
    QtKey(top, false, VK_MENU);
    QCoreApplication::processEvents();
    return bar->activeAction() == nullptr && !file->isVisible() && !bar->hasFocus() &&
           QApplication::focusWidget() == focusBefore;
}

// Returns the visible entries with their text as Qt holds it, mnemonic marks and shortcuts
// included, and "-" for a separator.
std::vector<std::string> LayerTest::QtOpenMenu() {
    std::vector<std::string> texts;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) {
        return texts;
    }
    for (QAction* a : menu->actions()) {
        if (a->isVisible()) {
            texts.push_back(a->isSeparator() ? std::string("-") : a->text().toStdString());
        }
    }
    return texts;
}

// Clicks a visible entry of the open popup. The text must equal the action's full text, as
// QtOpenMenu returns it. True means that the click was sent, which for a disabled entry chooses
// nothing.
bool LayerTest::QtPickMenuItem(const char* text) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || text == nullptr) {
        return false;
    }
    for (QAction* a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator() || a->text() != QString::fromUtf8(text)) {
            continue;
        }
        const QPoint at = menu->actionGeometry(a).center();
        // QMenu follows the pointer to find its current entry, so the move has to come before the
        // press and release.
        QMouseEvent move(QEvent::MouseMove, at, menu->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &move);
        QMouseEvent press(QEvent::MouseButtonPress, at, menu->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, menu->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &release);
        QCoreApplication::processEvents();
        return true;
    }
    return false;
}

// Call it before the code that opens the menu. The queued call runs once an event loop turns,
// which is then the menu's own, so a menu that blocks its caller can still be answered.
void LayerTest::QtPickMenuItemWhenOpen(const char* text) {
    // The lambda owns a copy because it runs after this call returns. A null or empty text means
    // that the menu is closed without a choice.
    const std::string wanted = text != nullptr ? text : "";
    QMetaObject::invokeMethod(
        qApp,
        [wanted] {
            // A pick that chose nothing (a disabled item) closes the menu.
            if (wanted.empty() || !QtPickMenuItem(wanted.c_str()) ||
                QApplication::activePopupWidget() != nullptr) {
                QtCloseMenus();
            }
        },
        Qt::QueuedConnection);
}

// Reads one pixel of the picture beside a menu entry, and returns CLR_INVALID for no match, a
// point outside the picture or a fully transparent pixel. The first entry with this text and an
// icon decides.
COLORREF LayerTest::QtMenuItemPicturePixel(const char* text, int x, int y) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || text == nullptr) {
        return CLR_INVALID;
    }
    for (QAction* a : menu->actions()) {
        if (a->text() != QString::fromUtf8(text) || a->icon().isNull()) {
            continue;
        }
        // The icon's first listed size is used, or 16 by 16 when it lists none.
        const QSize size = a->icon().availableSizes().value(0, QSize(16, 16));
        const QImage img = a->icon().pixmap(size).toImage();
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height() ||
            qAlpha(img.pixel(x, y)) == 0) {
            return CLR_INVALID;
        }
        const QRgb c = img.pixel(x, y);
        return RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)),
                   static_cast<BYTE>(qBlue(c)));
    }
    return CLR_INVALID;
}

// Closes nested popups from the innermost outwards. The limit of 16 ends the loop if a popup
// refuses to close.
void LayerTest::QtCloseMenus() {
    for (int guard = 0; guard < 16 && QApplication::activePopupWidget() != nullptr; ++guard) {
        QApplication::activePopupWidget()->close();
    }
    QCoreApplication::processEvents();
}

bool LayerTest::InputMethodEnabled(HWND top) {
    auto* host = static_cast<QWidget*>(winlayer::HostWidgetOf(top));
    return host != nullptr && host->testAttribute(Qt::WA_InputMethodEnabled);
}

std::string LayerTest::HostCursor(HWND top) {
    return winlayer::HostCursorName(top);
}

// Gives 0 without a host. QWindow::winId() creates the platform window if it does not exist yet,
// so the call can have that effect.
uint64_t LayerTest::HostNativeId(HWND top) {
    QWindow* qw = HostQWindow(top);
    return qw != nullptr ? static_cast<uint64_t>(qw->winId()) : 0;
}

uint64_t LayerTest::HostTransientParentId(HWND top) {
    QWindow* qw = HostQWindow(top);
    QWindow* parent = qw != nullptr ? qw->transientParent() : nullptr;
    return parent != nullptr ? static_cast<uint64_t>(parent->winId()) : 0;
}

std::string LayerTest::PlatformName() {
    return QGuiApplication::platformName().toStdString();
}

// Reads a pixel from the screen itself, so what covers the window there counts too. x and y are
// client coordinates in device pixels; CLR_INVALID means no host, no screen or no picture from the
// platform.
COLORREF LayerTest::ScreenPixel(HWND top, int x, int y) {
    QWindow* qw = HostQWindow(top);
    if (qw == nullptr || qw->screen() == nullptr) {
        return CLR_INVALID;
    }
    // A window just shown holds nothing on the screen until the server has
    // mapped it and its first paint has followed the exposure.
    if (qw->isVisible() && !qw->isExposed() && WaitForTheServer([qw] { return qw->isExposed(); })) {
        // Exposure alone draws nothing yet; the pump lets the resulting paint messages run before
        // the pixel is read.
        Pump();
    }
    const double s = qw->devicePixelRatio();
    const POINT at = winlayer::ClientOriginOnSurface(top);
    // grabWindow expects logical coordinates relative to the window, hence the client origin and
    // the division by the ratio.
    const QPixmap shot = qw->screen()->grabWindow(qw->winId(), static_cast<int>((x + at.x) / s),
                                                  static_cast<int>((y + at.y) / s), 1, 1);
    if (shot.isNull()) {
        return CLR_INVALID;
    }
    const QRgb c = shot.toImage().pixel(0, 0);
    return RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)),
               static_cast<BYTE>(qBlue(c)));
}

bool LayerTest::SavePng(const CapturedImage& image, const char* path) {
    if (image.width <= 0 || image.height <= 0 || path == nullptr) {
        return false;
    }
    QImage img(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Captured pixels have an empty top byte, while Format_RGB32 expects 0xFF there.
            img.setPixel(x, y,
                         0xFF000000u |
                             image.rgb[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                       static_cast<size_t>(x)]);
        }
    }
    return img.save(QString::fromLocal8Bit(path), "PNG");
}

void LayerTest::QtApplicationDeactivated() {
    // Qt's own state stays as the platform set it; the listeners see the
    // change as a desktop's focus move would report it.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    // The second signal leaves the listeners in the active state, so later input is not handled as
    // if the program were in the background.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
}

// Only the notice is sent, straight to the application object; the font itself is left as it was.
void LayerTest::QtApplicationFontChanged() {
    QEvent change(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(qApp, &change);
}

// Can block for up to five seconds, since focus arrives when the platform grants it; false means
// that it did not come in that time.
bool LayerTest::HostHoldsKeyboardFocus(HWND top) {
    QWindow* qw = HostQWindow(top);
    if (qw == nullptr) {
        return false;
    }
    return WaitForTheServer([qw] { return QGuiApplication::focusWindow() == qw; });
}

void LayerTest::SetWorkArea(RECT area) {
    winlayer::SetWorkArea(area);
}

// The screen keeps its size; the signal repeats the current geometry, so that listeners react as
// they would to a real change.
void LayerTest::QtScreenResized() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        Q_EMIT screen->geometryChanged(screen->geometry());
    }
}

void LayerTest::QtWorkAreaChanged() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        Q_EMIT screen->availableGeometryChanged(screen->availableGeometry());
    }
}

void LayerTest::QtApplicationPaletteChanged() {
    QEvent change(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(qApp, &change);
}

void LayerTest::QtActivate(HWND top) {
    // The desktop's activation, not an echo of the layer's own.
    winlayer::ForgetActivationEchoes();
    if (QWindow* qw = HostQWindow(top)) {
        Q_EMIT qApp->focusWindowChanged(qw);
    }
}

// close() sends a close event that the host may refuse, so the window can still be there
// afterwards.
void LayerTest::QtClose(HWND top) {
    if (auto* host = static_cast<QWidget*>(winlayer::HostWidgetOf(top))) {
        host->close();
    }
}

// State 1 minimizes and 2 maximizes; any other value restores the normal state.
void LayerTest::QtWindowState(HWND top, int state) {
    if (auto* host = static_cast<QWidget*>(winlayer::HostWidgetOf(top))) {
        host->setWindowState(state == 1   ? Qt::WindowMinimized
                             : state == 2 ? Qt::WindowMaximized
                                          : Qt::WindowNoState);
    }
}

void LayerTest::QtPlace(HWND top, RECT client) {
    QWindow* qw = HostQWindow(top);
    if (qw == nullptr) {
        return;
    }
    const double s = qw->devicePixelRatio();
    // Device pixels are divided by the ratio and the fraction is cut off: at ratio 2, a left of
    // 100 gives 50 and a width of 301 gives 150.
    qw->setGeometry(QRect(static_cast<int>(client.Left / s), static_cast<int>(client.Top / s),
                          static_cast<int>(client.Width() / s),
                          static_cast<int>(client.Height() / s)));
    QCoreApplication::processEvents();
}

std::string LayerTest::DesktopFileName() {
    return QGuiApplication::desktopFileName().toStdString();
}

std::string LayerTest::HostTitle(HWND top) {
    auto* host = static_cast<QWidget*>(winlayer::HostWidgetOf(top));
    return host != nullptr ? host->windowTitle().toStdString() : std::string();
}

// Returns each size of the host's icon as ARGB pixels, largest area first, or an empty list
// without a host or an icon.
std::vector<LayerTest::IconPicture> LayerTest::HostIcon(HWND top) {
    std::vector<IconPicture> pictures;
    auto* host = static_cast<QWidget*>(winlayer::HostWidgetOf(top));
    if (host == nullptr || host->windowIcon().isNull()) {
        return pictures;
    }
    const QIcon icon = host->windowIcon();
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) {
        return a.width() * a.height() > b.width() * b.height();
    });
    for (const QSize& size : sizes) {
        // The ratio 1.0 is stated so that the picture is not enlarged for a screen with a higher
        // one.
        const QImage image =
            icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        IconPicture picture;
        picture.width = image.width();
        picture.height = image.height();
        for (int y = 0; y < image.height(); ++y) {
            // Format_ARGB32 stores one 32-bit value per pixel, which is what allows a row to be
            // read through this pointer.
            const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            picture.argb.insert(picture.argb.end(), row, row + image.width());
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// Without a host the result is empty and *frameless is left untouched, so the caller should give
// it a value first.
std::string LayerTest::HostKind(HWND top, bool* frameless) {
    auto* host = static_cast<QWidget*>(winlayer::HostWidgetOf(top));
    if (host == nullptr) {
        return "";
    }
    const Qt::WindowFlags f = host->windowFlags();
    if (frameless != nullptr) {
        *frameless = (f & Qt::FramelessWindowHint) != 0;
    }
    // Qt's window types share bits, for example Tool contains the Dialog bit, so the masked value
    // is compared whole rather than bit by bit.
    switch (f & Qt::WindowType_Mask) {
    case Qt::Dialog:
        return "dialog";
    case Qt::Tool:
        return "tool";
    case Qt::ToolTip:
        return "tooltip";
    default:
        return "window";
    }
}

double LayerTest::HostRatio(HWND top) {
    auto* host = static_cast<QWidget*>(winlayer::HostWidgetOf(top));
    return host != nullptr ? host->devicePixelRatioF() : 0.0;
}

// Rounds the primary screen's ratio to a whole number of at least 1: 1.25 gives 1 and 1.5 gives 2.
int LayerTest::LayerScale() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr
               ? 1
               : std::max(1, static_cast<int>(std::lround(screen->devicePixelRatio())));
}

// Converts the widget's geometry, relative to its parent, to layer pixels. Right and bottom are
// exclusive, so they come from left plus width rather than QRect::right(), which is one less: left
// 10, width 50 and scale 2 give 20 and 120.
RECT LayerTest::NativeGeometry(HWND hwnd) {
    auto* widget = static_cast<QWidget*>(winlayer::NativeWidget(hwnd));
    if (widget == nullptr) {
        return RECT();
    }
    const int s = LayerScale();
    const QRect g = widget->geometry();
    return RECT(g.left() * s, g.top() * s, (g.left() + g.width()) * s, (g.top() + g.height()) * s);
}

int LayerTest::ToolkitWidgetCount() {
    return static_cast<int>(QApplication::allWidgets().size());
}

// Collects the style, colours and font that a native widget really uses; without a native widget
// the default NativeLook is returned.
NativeLook LayerTest::NativeLookOf(HWND hwnd) {
    NativeLook look;
    auto* widget = static_cast<QWidget*>(winlayer::NativeWidget(hwnd));
    if (widget == nullptr) {
        return look;
    }
    // A container of one widget (the tab strip) shows that widget.
    const QList<QWidget*> children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Only a plain QWidget with one child and no layout counts as a container; the exact class
    // check keeps real controls with a single child from being replaced by it.
    if (children.size() == 1 && widget->layout() == nullptr &&
        widget->metaObject() == &QWidget::staticMetaObject) {
        widget = children.front();
    }
    QStyle* style = widget->style();
    // Compared before the proxy is unwrapped below, since the application's style may itself be a
    // proxy and its base would not match.
    look.layerStyle = style == QApplication::style();
    if (auto* proxy = qobject_cast<QProxyStyle*>(style); proxy != nullptr && proxy->baseStyle()) {
        style = proxy->baseStyle();
    }
    look.style = style->name().toLower().toStdString();
    const QPalette& p = widget->palette();
    const auto ref = [&p](QPalette::ColorGroup g, QPalette::ColorRole r) {
        const QColor c = p.color(g, r);
        return RGB(c.red(), c.green(), c.blue());
    };
    // Pairs each colour field with its palette role, so a new colour needs only one more row here.
    // The loop reads the active group; the disabled text is read apart.
    const std::pair<COLORREF NativeLook::*, QPalette::ColorRole> roles[] = {
        {&NativeLook::window, QPalette::Window},
        {&NativeLook::windowText, QPalette::WindowText},
        {&NativeLook::button, QPalette::Button},
        {&NativeLook::buttonText, QPalette::ButtonText},
        {&NativeLook::base, QPalette::Base},
        {&NativeLook::text, QPalette::Text},
        {&NativeLook::highlight, QPalette::Highlight},
        {&NativeLook::highlightedText, QPalette::HighlightedText},
        {&NativeLook::light, QPalette::Light},
        {&NativeLook::mid, QPalette::Mid},
        {&NativeLook::dark, QPalette::Dark},
        {&NativeLook::shadow, QPalette::Shadow},
    };
    for (const auto& [field, role] : roles) {
        look.*field = ref(QPalette::Active, role);
    }
    look.disabledText = ref(QPalette::Disabled, QPalette::Text);
    const QFont f = widget->font();
    look.family = f.family().toStdString();
    // QFont::pixelSize() is -1 for a font set in points, which is reported as 0.
    look.pixelSize = f.pixelSize() > 0 ? f.pixelSize() * LayerScale() : 0;
    return look;
}

bool LayerTest::PointerGrabbed(HWND top) {
    QWidget* host = static_cast<QWidget*>(winlayer::HostWidgetOf(top));
    return host != nullptr && QWidget::mouseGrabber() == host;
}
