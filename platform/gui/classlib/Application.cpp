// TApplication: the program's message loop, its handling of exceptions
// that escape message handlers, its hidden window, title, hint and help.

#include "ActnList.h"
#include "ComCtrlsPages.h"
#include "Controls_p.h"
#include "Forms.h"
#include "Forms_p.h"
#include "GuiToolkit.h"
#include "Menus.h"
#include "Resources.h"
#include "Services.h"
#include "StdActns.h"

#include "platform/rtl/Dialogs.h"

#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Null until TApplicationRef::Get creates the object. Code that must not create an application as
// a side effect, such as MessageStep and the window procedure, reads this pointer and tests it for
// null.
TApplication*& TheApplication() {
    static TApplication* application = nullptr;
    return application;
}

// The application's hidden window: it frees released forms.
constexpr UINT kReleaseMessage = CM_BASE + 33;
constexpr const char* kWindowClass = "TApplication";

// Forms whose release message is still on its way. CompleteRelease looks a pointer up here before
// it touches the form, so a message for a form already gone does no harm.
std::vector<TCustomForm*>& Releasing() {
    static std::vector<TCustomForm*> forms;
    return forms;
}

THelpCommandFunction& HelpCommandFunction() {
    static THelpCommandFunction function;
    return function;
}

TExceptionBoxFunction& ExceptionBox() {
    static TExceptionBoxFunction function;
    return function;
}

// The step that was in place before MessageStep took over. MessageStep passes on to it what
// neither OnMessage nor the MDI step consumed.
PreTranslateStep& PreviousStep() {
    static PreTranslateStep step = nullptr;
    return step;
}

// OnMessage sees every message a layer loop retrieves, before the key step.
bool MessageStep(MSG& msg) {
    // The hint code comes first so that it also sees messages that OnMessage then marks as
    // handled.
    forms_internal::HintMessage(msg);
    if (TApplication* app = TheApplication(); app != nullptr && app->OnMessage) {
        bool handled = false;
        app->OnMessage(msg, handled);
        if (handled) {
            return true;
        }
    }
    if (forms_internal::IsMDIMsg(msg)) {
        return true;
    }
    return PreviousStep() != nullptr && PreviousStep()(msg);
}

// Handler for exceptions caught by the toolkit's pump. The pump hands over no sender, so the
// application stands in as the sender.
void DispatchError(std::exception_ptr error) {
    TApplication* app = Application;
    app->HandleException(app, error);
}

LRESULT ApplicationWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kReleaseMessage:
        forms_internal::CompleteRelease(reinterpret_cast<TCustomForm*>(lParam));
        return 0;
    case WM_TIMER:
        forms_internal::HintTimerExpired();
        return 0;
    case WM_CLOSE:
        // Returning 0 without DefWindowProcA keeps the hidden window alive. The request goes to
        // the main form instead, whose Close can still run its own queries.
        if (TApplication* app = TheApplication(); app != nullptr && app->GetMainForm() != nullptr) {
            app->GetMainForm()->Close();
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// SIGTERM, SIGINT and SIGHUP while Run runs: the first closes the main form
// as File > Exit does, on the UI thread (the handler only writes a byte to a
// pipe the loop watches); a second ends the process at once, for a program
// that does not close.
std::atomic<int> stopSignals{0};
// Read end, then write end; -1 means not created yet. The pipe outlives the watch that made it and
// is reused by a later Run.
int stopPipe[2] = {-1, -1};
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnStopSignal(int signal) {
    // fetch_add returns the count before the addition: the first signal gets 0 and goes on, the
    // second gets 1 and exits. For SIGINT, which is 2, the exit status is 130. _exit runs no exit
    // handlers and may be called from a signal handler.
    if (stopSignals.fetch_add(1) > 0) {
        _exit(128 + signal);
    }
    // The signal may interrupt code between a failed call and its look at errno, and write can
    // change errno, so the value is put back before returning.
    const int saved = errno;
    const char byte = 0;
    (void)!write(stopPipe[1], &byte, 1);
    errno = saved;
}

class StopSignalWatch {
public:
    explicit StopSignalWatch(TApplication* app) {
        // O_NONBLOCK matters at both ends: the handler's write cannot hang, and the draining loops
        // stop once the pipe is empty. When no pipe can be made, notifier_ stays null, the signals
        // keep their previous handling and the destructor has nothing to undo.
        if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        // A byte left over from an earlier run would make the new notifier fire at once and close
        // the new main form. The count is reset for the same reason: the next signal must count as
        // a first one.
        char drained[64];
        while (read(stopPipe[0], drained, sizeof drained) > 0) {
        }
        stopSignals = 0;
        notifier_ = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, [app] {
            char bytes[64];
            while (read(stopPipe[0], bytes, sizeof bytes) > 0) {
            }
            // Posting lets the close arrive through the loop as an ordinary message, where
            // exceptions are handled as for other messages, and it wakes a loop that is waiting.
            PostMessageA(app->GetHandle(), WM_CLOSE, 0, 0);
        });
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kStopSignals); ++i) {
            sigaction(kStopSignals[i], &action, &previous_[i]);
        }
    }
    ~StopSignalWatch() {
        if (notifier_ == nullptr) {
            return;
        }
        // The old handlers return before the notifier goes, so no signal is caught by OnStopSignal
        // once nobody reads the pipe. Index i pairs kStopSignals with previous_, as in the
        // constructor.
        for (size_t i = 0; i < std::size(kStopSignals); ++i) {
            sigaction(kStopSignals[i], &previous_[i], nullptr);
        }
        delete notifier_;
    }
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;

private:
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[std::size(kStopSignals)]{};
};

AnsiString ExecutablePath() {
    std::string path(4096, '\0');
    // readlink adds no terminator and cuts a long path silently. A result that fills the whole
    // buffer may therefore be cut and is treated as a failure, giving an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) {
        return AnsiString();
    }
    path.resize(static_cast<std::size_t>(n));
    return AnsiString(path);
}

// The executable's name without folder and extension.
AnsiString DefaultTitle() {
    const std::string exe = ExecutablePath().std_str();
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is kept.
    // "/opt/tool.bin" gives "tool", "a.b.c" gives "a.b", and ".tool" stays whole because its dot
    // is at position 0.
    std::string base = exe.substr(exe.rfind('/') + 1);
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) {
        base.erase(dot);
    }
    return AnsiString(base);
}

// The hint of a control, else of the nearest parent that has one.
AnsiString HintOf(TControl* control) {
    while (control != nullptr) {
        if (!control->GetHint().IsEmpty()) {
            return control->GetHint();
        }
        control = control->GetParent();
    }
    return AnsiString();
}

} // namespace

// ---------------------------------------------------------------------------
// The program's objects

struct ApplicationAccess {
    static void Reset(TApplication& app) { app.Reset(); }
};

TApplication* TApplicationRef::Get() {
    TApplication*& app = TheApplication();
    // The pointer is set only after the constructor returns. Code run by the constructor must not
    // come back here, or it would find null and start a second application.
    if (app == nullptr) {
        app = new TApplication(nullptr); // lives as long as the program
    }
    return app;
}

namespace forms_internal {

TApplication* ExistingApplication() {
    return TheApplication();
}

void InstallMessageStep() {
    static bool installed = false;
    // Installing twice would make MessageStep its own previous step, and it would then call itself
    // without end. The key step goes in first so that it lies behind MessageStep in the chain.
    if (!installed) {
        installed = true;
        controls_internal::InstallKeyStep();
        PreviousStep() = SetPreTranslateStep(MessageStep);
    }
}

// Deletion is put off to a posted message, so a form can be released from within its own handlers.
// A second call adds no second entry; its extra message finds the form gone from the list and does
// nothing.
void ScheduleRelease(TCustomForm* form) {
    std::vector<TCustomForm*>& list = Releasing();
    if (std::find(list.begin(), list.end(), form) == list.end()) {
        list.push_back(form);
    }
    PostMessageA(Application->GetHandle(), kReleaseMessage, 0, reinterpret_cast<LPARAM>(form));
}

void ForgetRelease(TCustomForm* form) {
    std::vector<TCustomForm*>& list = Releasing();
    list.erase(std::remove(list.begin(), list.end(), form), list.end());
}

void CompleteRelease(TCustomForm* form) {
    std::vector<TCustomForm*>& list = Releasing();
    auto it = std::find(list.begin(), list.end(), form);
    if (it == list.end()) {
        return; // freed meanwhile, or released twice
    }
    // The entry goes before the form does, so a further message for the same pointer, even one
    // handled during destruction, cannot delete it twice.
    list.erase(it);
    form->BeforeDestruction();
    delete form;
}

void ResetForTests() {
    // The application object itself survives; only its state is cleared. Its forms are destroyed
    // before the release list and the screen are reset.
    if (TApplication* app = TheApplication()) {
        ApplicationAccess::Reset(*app);
    }
    Releasing().clear();
    ResetScreenForTests();
}

} // namespace forms_internal

// ---------------------------------------------------------------------------
// Replaceable seams

THelpCommandFunction SetHelpCommandFunction(THelpCommandFunction function) {
    // The caller gets the old function back and can restore it later. Setting an empty function
    // returns HelpCommand to its built-in handling.
    THelpCommandFunction previous = std::move(HelpCommandFunction());
    HelpCommandFunction() = std::move(function);
    return previous;
}

TExceptionBoxFunction SetExceptionBoxFunction(TExceptionBoxFunction function) {
    TExceptionBoxFunction previous = std::move(ExceptionBox());
    ExceptionBox() = std::move(function);
    return previous;
}

AnsiString GetShortHint(const AnsiString& hint) {
    const std::string& s = hint.std_str();
    // The first bar divides the hint: "Open|Opens a file" gives "Open" here and "Opens a file" in
    // GetLongHint. Without a bar both return the whole text; "|Opens a file" gives an empty short
    // hint.
    const std::size_t bar = s.find('|');
    return bar == std::string::npos ? hint : AnsiString(s.substr(0, bar));
}

AnsiString GetLongHint(const AnsiString& hint) {
    const std::string& s = hint.std_str();
    const std::size_t bar = s.find('|');
    return bar == std::string::npos ? hint : AnsiString(s.substr(bar + 1));
}

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* owner) : TComponent(owner), title_(DefaultTitle()) {
    forms_internal::InstallMessageStep();
    // A hovered menu item's hint is the application's hint line.
    SetMenuHintSink([](const AnsiString& hint) {
        // The sink looks the application up at each call instead of capturing this, so it does
        // nothing after the application has been destroyed.
        if (TApplication* app = TheApplication()) {
            app->SetHint(GetLongHint(hint));
        }
    });
}

TApplication::~TApplication() {
    if (TheApplication() == this) {
        TheApplication() = nullptr;
    }
    if (handle_ != nullptr && IsWindow(handle_)) {
        DestroyWindow(handle_);
    }
}

void TApplication::Initialize() {
    EnsureGuiToolkit();
    forms_internal::InstallMessageStep();
    // Exceptions escaping a handler the toolkit's pump dispatched come here,
    // unless someone installed a handler of their own.
    const DispatchExceptionHandler before = SetDispatchExceptionHandler(DispatchError);
    // The setter is also how the current handler is learned, so ours is set first and then
    // replaced again by a foreign one. The sound function below follows the same pattern.
    if (before != nullptr && before != DispatchError) {
        SetDispatchExceptionHandler(before);
    }
    const SoundFunction sound = SetSoundFunction(ServiceMessageBeep);
    if (sound != nullptr && sound != ServiceMessageBeep) {
        SetSoundFunction(sound);
    }
}

void TApplication::Reset() {
    ResetHints();
    // The forms the finished run left behind go without calling into it:
    // its handlers refer to what has ended.
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* form = dynamic_cast<TCustomForm*>(Components(i))) {
            form->OnDestroy = nullptr;
            form->OnHide = nullptr;
            form->OnClose = nullptr;
            form->OnCloseQuery = nullptr;
            form->OnActivate = nullptr;
            form->OnDeactivate = nullptr;
        }
    }
    DestroyComponents();
    mainForm_ = nullptr;
    terminated_ = false;
    handling_ = false;
    showMainForm_ = true;
    hint_ = AnsiString();
    mouseHint_ = AnsiString();
    helpFile_ = AnsiString();
    popupPos_ = POINT{0, 0};
    OnMessage = nullptr;
    OnIdle = nullptr;
    OnException = nullptr;
    OnHint = nullptr;
    if (handle_ != nullptr && IsWindow(handle_)) {
        DestroyWindow(handle_);
    }
    handle_ = nullptr;
    icon_ = nullptr;
    iconSet_ = false;
    title_ = DefaultTitle();
}

void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Covers a main form freed while the program runs. Users of mainForm_ test it for null and
    // rely on this to avoid a dangling pointer.
    if (operation == opRemove && component == mainForm_) {
        mainForm_ = nullptr;
    }
}

HWND TApplication::GetHandle() {
    // The window is made on first use. IsWindow is asked as well because the window can be
    // destroyed while handle_ keeps its old value; a new one is then created.
    if (handle_ != nullptr && IsWindow(handle_)) {
        return handle_;
    }
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, kWindowClass, &wc) || wc.lpfnWndProc != ApplicationWindowProc) {
        wc = WNDCLASSA{};
        wc.lpfnWndProc = ApplicationWindowProc;
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);
    }
    handle_ = CreateWindowExA(0, kWindowClass, title_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, nullptr, nullptr);
    return handle_;
}

void TApplication::SetTitle(const AnsiString& title) {
    title_ = title;
    if (handle_ != nullptr && IsWindow(handle_)) {
        SetWindowTextA(handle_, title.c_str());
    }
}

HICON TApplication::GetIcon() {
    // iconSet_ records that the lookup took place, so a null result is kept and the resource is
    // not searched for again. SetIcon sets it too, which keeps a chosen icon, even null, from
    // being replaced.
    if (!iconSet_) {
        iconSet_ = true;
        icon_ = LoadIcon(HInstance, "MAINICON");
    }
    return icon_;
}

void TApplication::SetIcon(HICON icon) {
    icon_ = icon;
    iconSet_ = true;
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        // Only forms without an icon of their own show the application's, so only they need
        // refreshing.
        if (TCustomForm* form = Screen->Forms(i); form->GetIcon() == nullptr) {
            form->ShowIcon();
        }
    }
}

AnsiString TApplication::GetExeName() const {
    return ExecutablePath();
}

void TApplication::SetHint(const AnsiString& hint) {
    if (hint == hint_) {
        return;
    }
    // Stored before the handlers run: a handler that sets the same hint again stops at the
    // comparison above instead of recursing.
    hint_ = hint;
    if (OnHint) {
        OnHint(this);
    } else {
        THintAction action(nullptr);
        action.SetHint(hint);
        action.Execute();
    }
}

// ---------------------------------------------------------------------------
// The loop

bool TApplication::ProcessMessage(MSG& msg) {
    // Does not wait. False means the queue was empty, which is what sends HandleMessage into Idle
    // and ends ProcessMessages.
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    // WM_QUIT is consumed here, not dispatched. Returning true keeps HandleMessage from going idle
    // and waiting, so Run sees terminated_ at once.
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    // OnMessage, then the key step (see MessageStep), then dispatch.
    forms_internal::InstallMessageStep();
    if (!PreTranslate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (ProcessMessage(msg)) {
    }
}

void TApplication::HandleMessage() {
    MSG msg{};
    if (!ProcessMessage(msg)) {
        Idle(msg);
    }
}

void TApplication::Idle(const MSG&) {
    // Only a change of the hint under the mouse changes the hint line, so a
    // hint set by other means (a menu item) stays while the mouse rests.
    const AnsiString mouseHint = GetLongHint(HintOf(GetMouseControl()));
    // Compared with the last mouse hint, not with hint_. If the mouse rests on a control hinting
    // "Opens a file" and a menu item sets "Quits", both mouse values still match and "Quits"
    // stays. Moving to a control without a hint gives an empty text, which differs and clears the
    // line.
    if (mouseHint != mouseHint_) {
        mouseHint_ = mouseHint;
        SetHint(mouseHint);
    }
    // An OnIdle handler that sets done to false gets called again as soon as the queue is empty,
    // as neither the action updates nor the wait take place. Left true, the actions are updated
    // once and the loop sleeps until the next message.
    bool done = true;
    if (OnIdle) {
        OnIdle(this, done);
    }
    if (done) {
        UpdateActionsOnIdle();
        WaitMessage();
    }
}

void TApplication::Run() {
    Initialize();
    if (mainForm_ == nullptr) {
        return;
    }
    const StopSignalWatch stopWatch(this);
    if (showMainForm_) {
        mainForm_->Show();
    }
    while (!terminated_) {
        // The try lies inside the loop, so an exception ends the handling of one message and not
        // the program.
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
    }
    // The program ends: its forms go without being asked.
    DestroyComponents();
    mainForm_ = nullptr;
}

void TApplication::Terminate() {
    // Only posts the request. Run leaves its loop when ProcessMessage retrieves WM_QUIT, so the
    // code after a call to Terminate still runs.
    PostQuitMessage(0);
}

bool TApplication::GetActive() const {
    return GetForegroundWindow() != nullptr;
}

// ---------------------------------------------------------------------------
// Exceptions

void TApplication::HandleException(TObject* sender) {
    // Meant to be called from within a catch block. Elsewhere current_exception is null and the
    // overload below returns without doing anything.
    HandleException(sender, std::current_exception());
}

void TApplication::HandleException(TObject* sender, std::exception_ptr error) {
    if (!error) {
        return;
    }
    // Writes to stderr and opens no window, for use when showing an error has itself failed.
    // Rethrowing is how the type behind an exception_ptr is found; an unknown type keeps the
    // default text.
    const auto report = [](const char* what, std::exception_ptr e) {
        std::string text = "Unknown exception";
        try {
            std::rethrow_exception(e);
        } catch (const Exception& x) {
            text = x.Message.std_str();
        } catch (const std::exception& x) {
            text = x.what();
        } catch (...) {
        }
        std::fprintf(stderr, "%s: %s\n", what, text.c_str());
        std::fflush(stderr);
    };
    // Showing an error can run handlers that throw in turn. Such a nested exception is only
    // logged, so error boxes do not pile up.
    if (handling_) {
        report("exception while handling an exception", error);
        return;
    }
    handling_ = true;
    try {
        // A control in the middle of a drag would otherwise hold the mouse while the error box is
        // open.
        if (HWND capture = GetCapture(); capture != nullptr) {
            SendMessageA(capture, WM_CANCELMODE, 0, 0);
        }
        try {
            std::rethrow_exception(error);
        } catch (Exception& e) {
            // OnException receives only exceptions of the library's own Exception type; the others
            // go straight to ShowText. The pointer it gets is valid only during the call.
            if (OnException) {
                OnException(sender, &e);
            } else {
                ShowException(&e);
            }
        } catch (const std::exception& e) {
            ShowText(e.what());
        } catch (...) {
            ShowText("Unknown exception");
        }
    } catch (...) {
        report("exception while handling an exception", std::current_exception());
    }
    handling_ = false;
}

void TApplication::ShowException(Exception* e) {
    if (e != nullptr) {
        ShowText(e->Message);
    }
}

void TApplication::ShowText(const AnsiString& text) {
    if (ExceptionBox()) {
        // Called through a copy, so the box function may be replaced while it is still running.
        const TExceptionBoxFunction box = ExceptionBox();
        box(title_, text);
    } else {
        ShowMessage(text);
    }
}

// ---------------------------------------------------------------------------
// Help

bool TApplication::HelpCommand(UINT command, ULONG_PTR data) {
    if (command == HELP_SETPOPUP_POS) {
        // The casts to short keep the sign of coordinates left of or above the origin: a low word
        // of 0xFFF6 becomes -10, not 65526. The position is kept and goes along with later
        // requests.
        popupPos_ = POINT{static_cast<short>(LOWORD(data)), static_cast<short>(HIWORD(data))};
        return true;
    }
    THelpRequest request;
    // The active form's own help file, where it names one.
    const TCustomForm* active = Screen->GetActiveForm();
    request.HelpFile =
        active != nullptr && !active->GetHelpFile().IsEmpty() ? active->GetHelpFile() : helpFile_;
    request.Command = command;
    request.Data = data;
    request.PopupPos = popupPos_;
    // An installed function takes over every command except the popup position, and its answer is
    // final. Otherwise, contents and finder both become context 0.
    if (HelpCommandFunction()) {
        const THelpCommandFunction function = HelpCommandFunction();
        return function(request);
    }
    switch (command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
        return InvokeHelp(static_cast<int>(data));
    case HELP_CONTENTS:
    case HELP_FINDER:
        return InvokeHelp(0);
    case HELP_QUIT:
        return true;
    default:
        return false;
    }
}

bool TApplication::HelpContext(int context) {
    return HelpCommand(HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

// ---------------------------------------------------------------------------
// The main form's window

void TApplication::Minimize() {
    if (mainForm_ != nullptr && mainForm_->HandleAllocated()) {
        ShowWindow(mainForm_->GetWindowHandle(), SW_MINIMIZE);
    }
}

void TApplication::Restore() {
    // The iconic test leaves a maximized window as it is, since SW_RESTORE would bring that back
    // to normal size too.
    if (mainForm_ != nullptr && mainForm_->HandleAllocated() &&
        IsIconic(mainForm_->GetWindowHandle())) {
        ShowWindow(mainForm_->GetWindowHandle(), SW_RESTORE);
    }
}

void TApplication::BringToFront() {
    if (mainForm_ != nullptr && mainForm_->HandleAllocated()) {
        SetForegroundWindow(mainForm_->GetWindowHandle());
    }
}
