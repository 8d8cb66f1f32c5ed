// The UI thread's message queue: posting, sending across threads, retrieval
// in Windows' order, loops, hooks and timers. Qt-free: the toolkit side plugs
// its pump in through the wait and wake hooks.

#include "CrossProcess.h"
#include "Integration.h"
#include "LayerInternal.h"
#include "UIThread.h"

#include "platform/rtl/ClockService.h"
#include "platform/rtl/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

namespace winlayer {

namespace {

struct Hook {
    int type = 0;
    HOOKPROC proc = nullptr;
    uint64_t seq = 0;
};

struct Hooks {
    // Installation order; the chain runs from the back.
    std::vector<Hook> list;
    uint64_t next = 1;
};

Hooks& TheHooks() {
    static Hooks h;
    return h;
}

std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}

WaitHook& TheWaitHook() {
    static WaitHook hook;
    return hook;
}

std::atomic<WakeHook>& TheWakeHook() {
    static std::atomic<WakeHook> hook{nullptr};
    return hook;
}

bool InRange(UINT m, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (m >= lo && m <= hi);
}

bool IsKeyMessage(UINT m) {
    return m >= WM_KEYFIRST && m <= WM_KEYLAST;
}

bool IsMouseMessage(UINT m) {
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
           (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

HWND const threadOnly = reinterpret_cast<HWND>(-1);

bool WindowMatches(HWND filter, HWND target) {
    if (filter == nullptr) {
        return true;
    }
    if (filter == threadOnly) {
        return target == nullptr;
    }
    return target == filter || (target != nullptr && IsChild(filter, target));
}

// Signed distance between two tick counts, right across the wrap.
int32_t TickDiff(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b);
}

void Finish(SendRecord& r, SendRecord::State state) {
    r.state.store(state, std::memory_order_release);
    r.state.notify_all();
}

void Cancel(std::vector<std::shared_ptr<SendRecord>>& records) {
    for (auto& r : records) {
        Finish(*r, SendRecord::kCancelled);
    }
}

void Arrived(Queue& q) {
    ++q.changes;
    q.cv.notify_all();
}

// Runs the keyboard or mouse hooks for an input message; true drops it.
bool InputHooksDrop(const MSG& m, bool remove) {
    const int code = remove ? HC_ACTION : HC_NOREMOVE;
    if (IsKeyMessage(m.message)) {
        return SendHookChain(WH_KEYBOARD, code, m.wParam, m.lParam) != 0;
    }
    if (IsMouseMessage(m.message)) {
        // A non-client message carries its hit code; every other one is a client hit.
        const bool nonClient = m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK;
        MOUSEHOOKSTRUCT hs{
            m.pt, m.hwnd, nonClient ? static_cast<UINT>(m.wParam) : static_cast<UINT>(HTCLIENT), 0};
        return SendHookChain(WH_MOUSE, code, m.message, reinterpret_cast<LPARAM>(&hs)) != 0;
    }
    return false;
}

void DefaultWait(const char* /*loop*/) {
    Queue& q = TheQueue();
    uint32_t due = 0;
    const bool timed = NextTimerDue(due);
    std::unique_lock<std::mutex> lock(q.mutex);
    const uint64_t seen = q.changes;
    if (!q.sent.empty() || !q.posted.empty() || !q.input.empty() || q.quit) {
        return;
    }
    auto arrived = [&] { return q.changes != seen; };
    if (timed) {
        const int32_t wait = TickDiff(due, ClockTickCount());
        if (wait > 0) {
            q.cv.wait_for(lock, std::chrono::milliseconds(wait), arrived);
        }
    } else {
        // A window may need painting without any arrival; look again soon.
        q.cv.wait_for(lock, std::chrono::milliseconds(50), arrived);
    }
}

} // namespace

Queue& TheQueue() {
    static Queue q;
    return q;
}

WaitHook SetWaitHook(WaitHook hook) {
    WaitHook previous = std::move(TheWaitHook());
    TheWaitHook() = std::move(hook);
    return previous;
}

void SetWakeHook(WakeHook hook) {
    TheWakeHook().store(hook, std::memory_order_release);
}

void Wake() {
    if (const WakeHook hook = TheWakeHook().load(std::memory_order_acquire)) {
        hook();
    }
}

int ServeSent() {
    Queue& q = TheQueue();
    int served = 0;
    for (;;) {
        std::shared_ptr<SendRecord> r;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.sent.empty()) {
                return served;
            }
            r = std::move(q.sent.front());
            q.sent.pop_front();
        }
        ++served;
        ++q.serving;
        LRESULT result = 0;
        std::exception_ptr error;
        try {
            if (r->work) {
                r->work();
            } else if (WindowRecord* w = Find(r->hwnd)) {
                result = SendMessageA(w->handle, r->msg, r->wParam, r->lParam);
            }
        } catch (...) {
            error = std::current_exception();
        }
        --q.serving;
        // The exception moves to the caller whole: no reference to it stays on
        // this thread once the caller can see it.
        r->result = result;
        r->error = std::move(error);
        Finish(*r, SendRecord::kDone);
    }
}

void DropWindowMessages(HWND hwnd) {
    Queue& q = TheQueue();
    std::vector<std::shared_ptr<SendRecord>> cancelled;
    std::vector<QueuedMessage> dropped; // payloads freed outside the lock
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        for (auto it = q.sent.begin(); it != q.sent.end();) {
            if ((*it)->hwnd == hwnd && !(*it)->work) {
                cancelled.push_back(std::move(*it));
                it = q.sent.erase(it);
            } else {
                ++it;
            }
        }
        auto drop = [&](auto& list) {
            for (auto it = list.begin(); it != list.end();) {
                if (it->msg.hwnd == hwnd) {
                    dropped.push_back(QueuedMessage{it->msg, std::move(it->payload)});
                    it = list.erase(it);
                } else {
                    ++it;
                }
            }
        };
        drop(q.posted);
        drop(q.input);
    }
    Cancel(cancelled);
    std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

void ClearQueue() {
    Queue& q = TheQueue();
    std::vector<std::shared_ptr<SendRecord>> cancelled;
    std::deque<PostedMessage> posted;
    std::deque<QueuedMessage> input;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        cancelled.assign(q.sent.begin(), q.sent.end());
        q.sent.clear();
        posted.swap(q.posted);
        input.swap(q.input);
        q.quit = false;
        q.quitCode = 0;
    }
    Cancel(cancelled);
    q.timers.clear();
    q.retrieved.clear();
    q.last = MSG{};
    std::lock_guard<std::mutex> lock(HookMutex());
    TheHooks().list.clear();
}

void PostInput(const MSG& msg, const std::u16string& text, bool reported) {
    Queue& q = TheQueue();
    std::shared_ptr<void> payload;
    if (!text.empty() || reported) {
        payload = std::make_shared<std::u16string>(text);
    }
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        static uint64_t serials = 0;
        q.input.push_back(QueuedMessage{msg, std::move(payload), ++serials, false});
        Arrived(q);
    }
    Wake();
}

std::string QueueSummary() {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    char text[160];
    std::snprintf(text, sizeof text, "posted %zu, input %zu, sent %zu, timers %zu, quit %d",
                  q.posted.size(), q.input.size(), q.sent.size(), q.timers.size(), q.quit ? 1 : 0);
    return text;
}

bool NextTimerDue(uint32_t& due) {
    Queue& q = TheQueue();
    bool any = false;
    for (const Timer& t : q.timers) {
        if (!any || TickDiff(t.due, due) < 0) {
            due = t.due;
            any = true;
        }
    }
    return any;
}

namespace {

bool Peek(MSG* out, HWND filter, UINT lo, UINT hi, UINT flags) {
    Queue& q = TheQueue();
    const bool remove = (flags & PM_REMOVE) != 0;
    ServeSent();
    if (remove) {
        q.retrieved.clear();
    }
    QueuedMessage found;
    bool have = false;
    bool tookInput = false;
    std::shared_ptr<void> inputText;
    // Posted messages.
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (WindowMatches(filter, it->msg.hwnd) && InRange(it->msg.message, lo, hi)) {
                if (remove) {
                    found.msg = it->msg;
                    found.payload = std::move(it->payload);
                    // Mostly the head: taken off without the general erase.
                    if (it == q.posted.begin()) {
                        q.posted.pop_front();
                    } else {
                        q.posted.erase(it);
                    }
                } else {
                    found.msg = it->msg;
                }
                have = true;
                break;
            }
        }
    }
    // Input, through the hooks. A hook may run a message loop of its own:
    // the message it judges stays queued but out of that loop's sight, and
    // is looked up again by its serial, since the loop may have taken or
    // dropped others (or the message's window) meanwhile.
    for (size_t i = 0; !have;) {
        MSG m;
        uint64_t serial = 0;
        std::shared_ptr<void> text;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            while (i < q.input.size() &&
                   (q.input[i].hooking || !(WindowMatches(filter, q.input[i].msg.hwnd) &&
                                            InRange(q.input[i].msg.message, lo, hi)))) {
                ++i;
            }
            if (i >= q.input.size()) {
                break;
            }
            m = q.input[i].msg;
            serial = q.input[i].serial;
            text = q.input[i].payload;
            q.input[i].hooking = true;
        }
        auto findAgain = [&q, serial] {
            return std::find_if(q.input.begin(), q.input.end(),
                                [serial](const QueuedMessage& e) { return e.serial == serial; });
        };
        // A hook that throws leaves the message for the next retrieval.
        struct Unmark {
            Queue& q;
            decltype(findAgain)& find;
            bool armed = true;
            ~Unmark() {
                if (armed) {
                    std::lock_guard<std::mutex> lock(q.mutex);
                    if (auto it = find(); it != q.input.end()) {
                        it->hooking = false;
                    }
                }
            }
        } unmark{q, findAgain};
        const bool drop = InputHooksDrop(m, remove);
        const bool refused = !drop && IsRefusedInput(m);
        unmark.armed = false;
        std::unique_lock<std::mutex> lock(q.mutex);
        auto it = findAgain();
        // Entries before it may have gone too: look from the start again.
        i = 0;
        if (it == q.input.end()) {
            // Its window went while the hooks ran.
            if (drop) {
                KeyInputDropped(m);
            }
            continue;
        }
        it->hooking = false;
        if (drop || refused) {
            q.input.erase(it);
            if (drop) {
                KeyInputDropped(m);
            }
            if (refused) {
                lock.unlock();
                InputRefused(m);
            }
            continue;
        }
        found.msg = m;
        have = true;
        if (remove) {
            q.input.erase(it);
            inputText = std::move(text);
            tookInput = true;
        }
    }
    // WM_QUIT, whatever the filter.
    if (!have) {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (q.quit) {
            found.msg = MSG{};
            found.msg.message = WM_QUIT;
            found.msg.wParam = static_cast<WPARAM>(q.quitCode);
            found.msg.time = ClockTickCount();
            if (remove) {
                q.quit = false;
            }
            have = true;
        }
    }
    // WM_PAINT for the first window (parents before children, top first)
    // with an update region.
    if (!have && InRange(WM_PAINT, lo, hi)) {
        WindowTable& t = Windows();
        std::vector<HWND> stack(t.topLevels.rbegin(), t.topLevels.rend());
        while (!stack.empty() && !have) {
            HWND h = stack.back();
            stack.pop_back();
            WindowRecord* w = Find(h);
            if (w == nullptr) {
                continue;
            }
            if (NeedsPaint(*w) && WindowMatches(filter, h)) {
                if (w->paintsInRow >= 1000) {
                    // A window that never validates would starve every timer.
                    std::fprintf(stderr, "window %p still invalid after 1000 WM_PAINT; validated\n",
                                 static_cast<void*>(h));
                    ValidateRect(h, nullptr);
                    w->paintsInRow = 0;
                } else {
                    ++w->paintsInRow;
                    found.msg = MSG{};
                    found.msg.hwnd = h;
                    found.msg.message = WM_PAINT;
                    found.msg.time = ClockTickCount();
                    have = true;
                    break;
                }
            }
            for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
                stack.push_back(*it);
            }
        }
    }
    // Timers.
    if (!have && InRange(WM_TIMER, lo, hi)) {
        const uint32_t now = ClockTickCount();
        Timer* best = nullptr;
        for (Timer& tm : q.timers) {
            if (TickDiff(tm.due, now) <= 0 && WindowMatches(filter, tm.hwnd) &&
                (best == nullptr || TickDiff(tm.due, best->due) < 0 ||
                 (tm.due == best->due && tm.order < best->order))) {
                best = &tm;
            }
        }
        if (best != nullptr) {
            found.msg = MSG{};
            found.msg.hwnd = best->hwnd;
            found.msg.message = WM_TIMER;
            found.msg.wParam = best->id;
            found.msg.lParam = reinterpret_cast<LPARAM>(best->proc);
            found.msg.time = now;
            if (remove) {
                // A timer that fell behind fires once, then keeps its rhythm
                // from now on.
                best->due = now + best->interval;
                best->order = ++q.timerOrder;
            }
            have = true;
        }
    }
    if (!have) {
        return false;
    }
    // What a paint drew reaches the screen before anything else is handed
    // out: the toolkit shows the surfaces only when its own events get a
    // turn, which a queue kept busy by posted work, input or timers would
    // put off for as long as it stays busy. A run of paints goes on first.
    if (found.msg.message != WM_PAINT) {
        Toolkit().ShowDrawnSurfaces();
    }
    if (out != nullptr) {
        *out = found.msg;
    }
    if (tookInput) {
        InputRetrieved(found.msg, static_cast<const std::u16string*>(inputText.get()));
    }
    if (remove) {
        q.last = found.msg;
        if (found.payload) {
            q.retrieved.push_back(std::move(found));
        }
    }
    return true;
}

} // namespace

} // namespace winlayer

using namespace winlayer;

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

DWORD GetTickCount() {
    return ClockTickCount();
}

DWORD timeGetTime() {
    return ClockTickCount();
}

namespace {

DWORD& UIThreadNumber() {
    static DWORD id = 0;
    return id;
}

bool Post(PostedMessage m) {
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.posted.push_back(std::move(m));
        Arrived(q);
    }
    Wake();
    return true;
}

PostedMessage MakeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PostedMessage m;
    m.msg.hwnd = hwnd;
    m.msg.message = msg;
    m.msg.wParam = wParam;
    m.msg.lParam = lParam;
    m.msg.time = ClockTickCount();
    return m;
}

bool IsLive(HWND hwnd) {
    WindowTable& t = Windows();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.records.find(Key(hwnd));
    return it != t.records.end() && !it->second->destroying;
}

} // namespace

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ipc::IsRemoteWindow(hwnd)) {
        return ipc::PostToOtherProcess(hwnd, msg, wParam, lParam);
    }
    if (hwnd == nullptr) {
        return Post(MakeMessage(nullptr, msg, wParam, lParam)) ? TRUE : FALSE;
    }
    if (!IsLive(hwnd)) {
        return FALSE;
    }
    return Post(MakeMessage(hwnd, msg, wParam, lParam)) ? TRUE : FALSE;
}

BOOL PostMessageWithPayload(HWND hwnd, UINT msg, WPARAM wParam, std::shared_ptr<void> payload) {
    if (hwnd != nullptr && !IsLive(hwnd)) {
        return FALSE;
    }
    PostedMessage m = MakeMessage(hwnd, msg, wParam, reinterpret_cast<LPARAM>(payload.get()));
    m.payload = std::move(payload);
    return Post(std::move(m)) ? TRUE : FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only the UI thread has a queue; its number is learnt on its first call.
    if (threadId == 0 || threadId != UIThreadNumber()) {
        return FALSE;
    }
    return Post(MakeMessage(nullptr, msg, wParam, lParam)) ? TRUE : FALSE;
}

namespace winlayer {

void RequireUIThread(const char* function) {
    if (!IsVCLThread()) {
        std::fprintf(stderr, "%s called off the UI thread\n", function);
        std::fflush(stderr);
        std::abort();
    }
    if (UIThreadNumber() == 0) {
        UIThreadNumber() = GetCurrentThreadId();
    }
}

LRESULT SendHookChain(int type, int code, WPARAM wParam, LPARAM lParam) {
    HOOKPROC first = nullptr;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        auto& list = TheHooks().list;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->type == type) {
                first = it->proc;
                break;
            }
        }
    }
    if (first == nullptr) {
        return 0;
    }
    return first(code, wParam, lParam);
}

} // namespace winlayer

namespace {

// The handle carries the hook's type, so a hook that unhooked itself can
// still pass the call down its chain.
HHOOK HookHandle(uint64_t seq, int type) {
    return reinterpret_cast<HHOOK>(static_cast<uintptr_t>(seq << 4 | static_cast<uint64_t>(type)));
}

void SendHooks(int type, bool before, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
               LRESULT result) {
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        auto& list = TheHooks().list;
        if (std::none_of(list.begin(), list.end(), [&](const Hook& h) { return h.type == type; })) {
            return;
        }
    }
    if (before) {
        CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
        SendHookChain(type, HC_ACTION, TRUE, reinterpret_cast<LPARAM>(&cwp));
    } else {
        CWPRETSTRUCT cwp{result, lParam, wParam, msg, hwnd};
        SendHookChain(type, HC_ACTION, TRUE, reinterpret_cast<LPARAM>(&cwp));
    }
}

LRESULT SendAcross(const std::shared_ptr<SendRecord>& r) {
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.sent.push_back(r);
        Arrived(q);
    }
    Wake();
    int state = SendRecord::kWaiting;
    while ((state = r->state.load(std::memory_order_acquire)) == SendRecord::kWaiting) {
        r->state.wait(SendRecord::kWaiting, std::memory_order_acquire);
    }
    return state == SendRecord::kDone ? r->result : 0;
}

} // namespace

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsVCLThread()) {
        if (!IsLive(hwnd)) {
            return 0;
        }
        auto r = std::make_shared<SendRecord>();
        r->hwnd = hwnd;
        r->msg = msg;
        r->wParam = wParam;
        r->lParam = lParam;
        return SendAcross(r);
    }
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    SendHooks(WH_CALLWNDPROC, true, hwnd, msg, wParam, lParam, 0);
    w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    const LRESULT result = CallProc(*w, msg, wParam, lParam);
    SendHooks(WH_CALLWNDPROCRET, false, hwnd, msg, wParam, lParam, result);
    return result;
}

bool SendToUIThread(const std::function<void()>& work) {
    if (IsVCLThread()) {
        work();
        return true;
    }
    auto r = std::make_shared<SendRecord>();
    r->work = work;
    SendAcross(r);
    if (r->error) {
        std::rethrow_exception(std::move(r->error));
    }
    return r->state.load(std::memory_order_acquire) == SendRecord::kDone;
}

namespace {

// TThread::Synchronize reaches the UI thread as a sent message does, so a
// worker's request is served by every wait of the UI thread that pumps.
void SynchronizeThroughTheQueue(const TThreadMethod& method) {
    SendToUIThread(method);
}

// Installed as the program starts; a test may put its own in its place.
const SynchronizeHook defaultSynchronizeHook = SetSynchronizeHook(SynchronizeThroughTheQueue);

} // namespace

BOOL InSendMessage() {
    RequireUIThread("InSendMessage");
    return TheQueue().serving > 0 ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    RequireUIThread("PostQuitMessage");
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.quit = true;
        q.quitCode = exitCode;
        Arrived(q);
    }
    Wake();
}

namespace {

struct LoopScope {
    explicit LoopScope(const char* name) { TheQueue().loops.push_back(name); }
    ~LoopScope() { TheQueue().loops.pop_back(); }
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;
};

void Block(const char* loop) {
    if (TheWaitHook()) {
        WaitHook hook = TheWaitHook(); // the hook may replace itself
        hook(loop);
    } else {
        DefaultWait(loop);
    }
}

} // namespace

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    RequireUIThread("GetMessage");
    LoopScope scope("GetMessage");
    for (;;) {
        MSG m;
        if (Peek(&m, hwnd, filterMin, filterMax, PM_REMOVE)) {
            if (msg != nullptr) {
                *msg = m;
            }
            return m.message == WM_QUIT ? FALSE : TRUE;
        }
        Block("GetMessage");
    }
}

namespace winlayer {
// The toolkit side runs one round of its own events when a PeekMessage finds
// nothing, so a loop of PeekMessage calls keeps the screen alive.
std::function<void()>& PeekIdleHook() {
    static std::function<void()> hook;
    return hook;
}

bool PeekInternal(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT flags) {
    return Peek(msg, hwnd, filterMin, filterMax, flags);
}

void WaitersLookAgain() {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    Arrived(q);
}
} // namespace winlayer

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    RequireUIThread("PeekMessage");
    if (Peek(msg, hwnd, filterMin, filterMax, removeFlags)) {
        return TRUE;
    }
    if (PeekIdleHook()) {
        std::function<void()> hook = PeekIdleHook();
        hook();
        return Peek(msg, hwnd, filterMin, filterMax, removeFlags) ? TRUE : FALSE;
    }
    return FALSE;
}

namespace {
PreTranslateStep preTranslateStep = nullptr;
}

PreTranslateStep SetPreTranslateStep(PreTranslateStep step) {
    PreTranslateStep previous = preTranslateStep;
    preTranslateStep = step;
    return previous;
}

bool PreTranslate(MSG& msg) {
    return preTranslateStep != nullptr && preTranslateStep(msg);
}

BOOL TranslateMessage(const MSG* msg) {
    RequireUIThread("TranslateMessage");
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) {
        return FALSE;
    }
    std::u16string text;
    if (!KeyTextFor(*msg, text)) {
        text = UsLayoutText(static_cast<UINT>(msg->wParam));
    }
    if (text.empty()) {
        return FALSE;
    }
    // One character message per UTF-16 unit, right behind the key.
    const UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    for (char16_t unit : text) {
        PostedMessage m = MakeMessage(msg->hwnd, charMessage, unit, msg->lParam);
        m.msg.pt = msg->pt;
        Post(std::move(m));
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    RequireUIThread("DispatchMessage");
    if (msg == nullptr) {
        return 0;
    }
    Queue& q = TheQueue();
    // The payload lives until the handler returns, even if the handler runs
    // a nested loop.
    std::shared_ptr<void> payload;
    for (auto it = q.retrieved.begin(); it != q.retrieved.end(); ++it) {
        if (it->msg.lParam == msg->lParam && it->msg.message == msg->message &&
            it->msg.hwnd == msg->hwnd) {
            payload = std::move(it->payload);
            q.retrieved.erase(it);
            break;
        }
    }
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, ClockTickCount());
        return 0;
    }
    WindowRecord* w = Find(msg->hwnd);
    if (w == nullptr) {
        return 0;
    }
    const LRESULT result = CallProc(*w, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A procedure that neither painted nor validated gets its region
        // validated here, so the same paint is not asked for forever.
        if (WindowRecord* again = Find(msg->hwnd)) {
            if (!NeedsPaint(*again)) {
                again->paintsInRow = 0;
            }
        }
    }
    return result;
}

BOOL WaitMessage() {
    RequireUIThread("WaitMessage");
    LoopScope scope("WaitMessage");
    Queue& q = TheQueue();
    uint64_t seen;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        seen = q.changes;
    }
    for (;;) {
        ServeSent();
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.changes != seen) {
                return TRUE;
            }
        }
        if (Peek(nullptr, nullptr, 0, 0, PM_NOREMOVE)) {
            return TRUE;
        }
        Block("WaitMessage");
    }
}

LONG GetMessageTime() {
    RequireUIThread("GetMessageTime");
    return static_cast<LONG>(TheQueue().last.time);
}

DWORD GetMessagePos() {
    RequireUIThread("GetMessagePos");
    const POINT p = TheQueue().last.pt;
    return static_cast<DWORD>(MAKELPARAM(p.x, p.y));
}

bool WaitWhilePumping(const std::function<bool()>& predicate, int timeoutMs) {
    RequireUIThread("WaitWhilePumping");
    Queue& q = TheQueue();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        ServeSent();
        if (predicate()) {
            return true;
        }
        if (timeoutMs >= 0 &&
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs)) {
            return predicate();
        }
        std::unique_lock<std::mutex> lock(q.mutex);
        if (q.sent.empty()) {
            // The worker changes its own state without telling the queue, so
            // the predicate is asked again every few milliseconds.
            q.cv.wait_for(lock, std::chrono::milliseconds(2));
        }
    }
}

// ---------------------------------------------------------------------------
// Hooks

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD) {
    RequireUIThread("SetWindowsHookEx");
    if (proc == nullptr || (idHook != WH_KEYBOARD && idHook != WH_MOUSE &&
                            idHook != WH_CALLWNDPROC && idHook != WH_CALLWNDPROCRET)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(HookMutex());
    Hooks& h = TheHooks();
    Hook hook{idHook, proc, h.next++};
    h.list.push_back(hook);
    return HookHandle(hook.seq, idHook);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    RequireUIThread("UnhookWindowsHookEx");
    std::lock_guard<std::mutex> lock(HookMutex());
    auto& list = TheHooks().list;
    const uint64_t seq = reinterpret_cast<uintptr_t>(hook) >> 4;
    auto it = std::find_if(list.begin(), list.end(), [&](const Hook& h) { return h.seq == seq; });
    if (it == list.end()) {
        return FALSE;
    }
    list.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    RequireUIThread("CallNextHookEx");
    // The next hook is the newest one installed before this one, so a chain
    // survives its members unhooking themselves.
    const uint64_t seq = reinterpret_cast<uintptr_t>(hook) >> 4;
    const int type = static_cast<int>(reinterpret_cast<uintptr_t>(hook) & 0xF);
    HOOKPROC next = nullptr;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        auto& list = TheHooks().list;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->type == type && it->seq < seq) {
                next = it->proc;
                break;
            }
        }
    }
    return next != nullptr ? next(code, wParam, lParam) : 0;
}

// ---------------------------------------------------------------------------
// Timers

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    RequireUIThread("SetTimer");
    Queue& q = TheQueue();
    if (hwnd != nullptr && Find(hwnd) == nullptr) {
        return 0;
    }
    const UINT interval = std::max(elapse, USER_TIMER_MINIMUM);
    auto same = [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; };
    auto it = std::find_if(q.timers.begin(), q.timers.end(), same);
    if (hwnd == nullptr && it == q.timers.end()) {
        id = q.nextThreadTimer++;
    }
    Timer t{hwnd, id, interval, proc, ClockTickCount() + interval, ++q.timerOrder};
    if (it != q.timers.end()) {
        *it = t;
    } else {
        q.timers.push_back(t);
    }
    Wake();
    return hwnd == nullptr ? id : (id != 0 ? id : 1);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    RequireUIThread("KillTimer");
    Queue& q = TheQueue();
    const size_t removed =
        std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return removed > 0 ? TRUE : FALSE;
}

int RunMessageLoop(const std::function<bool()>& done) {
    RequireUIThread("RunMessageLoop");
    MSG msg;
    while (!(done && done())) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return static_cast<int>(msg.wParam);
        }
        if (!PreTranslate(msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return 0;
}
