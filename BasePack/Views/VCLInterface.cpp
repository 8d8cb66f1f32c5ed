// The hidden request window and the functions that send or post to it.
//
// Sent requests live in the caller's frame: the caller waits until the UI
// thread has answered. Posted requests travel as a record owned by the
// message (PostMessageWithPayload), so a record whose post failed or whose
// window died is freed without running, on whichever thread lets go of it.

#include "VCLInterface.h"

#include "Dsamsg.h"
#include "StatusLink.h"

#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The window workers send to. Read by any thread; written by the UI thread
// when the window is made and before it goes.
std::atomic<HWND> requestWindow{nullptr};
TVCLInterface* instance = nullptr; // UI thread only

// A message-dialog request (1025, 1026, 1028, 1040).
struct MessageDlgRequest {
    const AnsiString* Msg = nullptr;
    TMsgDlgType Type = mtInformation;
    TMsgDlgButtons Buttons;
    int Result = 0;
    const AnsiString* Caption = nullptr; // 1026
    int HelpContext = 0;                 // 1026
};

// A posted request: the callee of its kind and what it is called with.
struct PostedRequest {
    std::function<void()> Closure;                      // 1034
    std::function<void(void*)> ClosureVoidPtr;          // 1035
    std::function<void(const Variant&)> ClosureVariant; // 1036
    void (*Function)() = nullptr;                       // 1037
    void (*FunctionVoidPtr)(void*) = nullptr;           // 1038
    void (*FunctionVariant)(const Variant&) = nullptr;  // 1039
    void* Pointer = nullptr;
    std::unique_ptr<Variant> Value;
    // What Pointer points at when the record owns it (a text update).
    std::shared_ptr<void> Owned;
};

HWND RequestWindow() {
    return requestWindow.load(std::memory_order_acquire);
}

LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND window = RequestWindow();
    if (window == nullptr) {
        return 0;
    }
    return SendMessageA(window, msg, wParam, lParam);
}

BOOL Post(UINT msg, std::unique_ptr<PostedRequest> record) {
    HWND window = RequestWindow();
    if (window == nullptr) {
        return FALSE;
    }
    return PostMessageWithPayload(window, msg, 0,
                                  std::shared_ptr<PostedRequest>(std::move(record)));
}

int ShowMessageDialog(MessageDlgRequest& request, bool withCaption) {
    std::unique_ptr<TForm> dialog(CreateMessageDialog(*request.Msg, request.Type, request.Buttons));
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
        auto* button = dynamic_cast<TButton*>(dialog->Components(i));
        if (button != nullptr &&
            (button->GetCaption() == "OK" || button->GetCaption() == "&Retry")) {
            dialog->SetActiveControl(button);
            break;
        }
    }
    if (withCaption) {
        dialog->SetCaption(*request.Caption);
        dialog->SetHelpContext(request.HelpContext);
    }
    request.Result = dialog->ShowModal();
    return request.Result;
}

} // namespace

// ---------------------------------------------------------------------------
// The window

TVCLInterface::TVCLInterface(TComponent* owner) : TForm(owner) {
    RecordVCLThread();
    formWndProc_ = WindowProc;
    WindowProc = TWndMethod(this, &TVCLInterface::SubWndProc);
    // The window and its queue belong to the thread that makes the form.
    HandleNeeded();
    instance = this;
    requestWindow.store(GetHandle(), std::memory_order_release);
}

TVCLInterface::~TVCLInterface() {
    // Workers stop finding the window before it goes; a send already under
    // way answers 0 once it is gone.
    requestWindow.store(nullptr, std::memory_order_release);
    // The window's last messages arrive while the base classes take it
    // down, when this class's part is gone already.
    WindowProc = formWndProc_;
    if (instance == this) {
        instance = nullptr;
    }
}

void TVCLInterface::SubWndProc(TMessage& message) {
    if (message.Msg < WM_VCLI_MESSAGEDLG || message.Msg > WM_VCLI_DSAMESSAGEDLG) {
        formWndProc_(message);
        return;
    }
    message.Result = 0;
    try {
        Serve(message);
    } catch (...) {
        // Across threads the send would drop the exception, and on the UI
        // thread it would reach the caller: either way the framework's
        // handler reports it, and the request answers 0.
        message.Result = 0;
        Application->HandleException(this, std::current_exception());
    }
}

void TVCLInterface::Serve(TMessage& message) {
    switch (message.Msg) {
    case WM_VCLI_MESSAGEDLG:
    case WM_VCLI_MESSAGEDLGEX: {
        auto* request = reinterpret_cast<MessageDlgRequest*>(message.WParam);
        message.Result = ShowMessageDialog(*request, message.Msg == WM_VCLI_MESSAGEDLGEX);
        break;
    }
    case WM_VCLI_MODALDIALOG:
        message.Result = reinterpret_cast<TForm*>(message.WParam)->ShowModal();
        break;
    case WM_VCLI_MSGEMAILDLG:
        message.Result = 0;
        break;
    case WM_VCLI_SYNCHRONIZE:
        message.Result = (*reinterpret_cast<const std::function<int()>*>(message.WParam))();
        break;
    case WM_VCLI_SYNCHRONIZEVOIDPTR:
        message.Result = (*reinterpret_cast<const std::function<int(void*)>*>(message.WParam))(
            reinterpret_cast<void*>(message.LParam));
        break;
    case WM_VCLI_SYNCHRONIZEFN:
        message.Result = reinterpret_cast<int (*)()>(message.WParam)();
        break;
    case WM_VCLI_SYNCHRONIZEFNVOIDPTR:
        message.Result = reinterpret_cast<int (*)(void*)>(message.WParam)(
            reinterpret_cast<void*>(message.LParam));
        break;
    case WM_VCLI_SHOWMESSAGE:
        ShowMessage(*reinterpret_cast<const AnsiString*>(message.WParam));
        message.Result = 0;
        break;
    case WM_VCLI_POSTERIZE:
    case WM_VCLI_POSTERIZEVOIDPTR:
    case WM_VCLI_POSTERIZEVARIANT:
    case WM_VCLI_POSTERIZEFN:
    case WM_VCLI_POSTERIZEFNVOIDPTR:
    case WM_VCLI_POSTERIZEFNVARIANT: {
        // The queue frees the record after this dispatch.
        auto* record = reinterpret_cast<PostedRequest*>(message.LParam);
        if (record == nullptr) {
            break;
        }
        switch (message.Msg) {
        case WM_VCLI_POSTERIZE:
            record->Closure();
            break;
        case WM_VCLI_POSTERIZEVOIDPTR:
            record->ClosureVoidPtr(record->Pointer);
            break;
        case WM_VCLI_POSTERIZEVARIANT:
            record->ClosureVariant(*record->Value);
            break;
        case WM_VCLI_POSTERIZEFN:
            record->Function();
            break;
        case WM_VCLI_POSTERIZEFNVOIDPTR:
            record->FunctionVoidPtr(record->Pointer);
            break;
        default:
            record->FunctionVariant(*record->Value);
            break;
        }
        break;
    }
    case WM_VCLI_DSAMESSAGEDLG: {
        auto* request = reinterpret_cast<MessageDlgRequest*>(message.WParam);
        request->Result = DSAMessageDlg(*request->Msg, request->Type, request->Buttons, 0, 0);
        message.Result = request->Result;
        break;
    }
    default:
        break;
    }
}

void InitVCLInterface() {
    if (instance != nullptr) {
        return;
    }
    NewForm<TVCLInterface>(Application);
}

void DoneVCLInterface() {
    delete instance; // clears instance
}

TVCLInterface* VCLInterfaceInstance() {
    return instance;
}

// ---------------------------------------------------------------------------
// Requests

int TSMessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
    MessageDlgRequest request;
    request.Msg = &msg;
    request.Type = type;
    request.Buttons = buttons;
    return static_cast<int>(Send(WM_VCLI_MESSAGEDLG, reinterpret_cast<WPARAM>(&request), 0));
}

int TSKZMessageDlg(const AnsiString& msg, const AnsiString& caption, TMsgDlgType type,
                   TMsgDlgButtons buttons, int helpContext) {
    MessageDlgRequest request;
    request.Msg = &msg;
    request.Type = type;
    request.Buttons = buttons;
    request.Caption = &caption;
    request.HelpContext = helpContext;
    return static_cast<int>(Send(WM_VCLI_MESSAGEDLGEX, reinterpret_cast<WPARAM>(&request), 0));
}

int TSKZModalDialog(TForm* form) {
    if (form == nullptr) {
        return 0;
    }
    return static_cast<int>(Send(WM_VCLI_MODALDIALOG, reinterpret_cast<WPARAM>(form), 0));
}

int TSMsgEmailDlg(const AnsiString& msg, TMsgDlgButtons buttons, TMsgDlgType type) {
    MessageDlgRequest request;
    request.Msg = &msg;
    request.Type = type;
    request.Buttons = buttons;
    return static_cast<int>(Send(WM_VCLI_MSGEMAILDLG, reinterpret_cast<WPARAM>(&request), 0));
}

int TSDSAMessageDlg(const AnsiString& msg, TMsgDlgButtons buttons, TMsgDlgType type) {
    MessageDlgRequest request;
    request.Msg = &msg;
    request.Type = type;
    request.Buttons = buttons;
    return static_cast<int>(Send(WM_VCLI_DSAMESSAGEDLG, reinterpret_cast<WPARAM>(&request), 0));
}

void TSShowMessage(const AnsiString& msg) {
    Send(WM_VCLI_SHOWMESSAGE, reinterpret_cast<WPARAM>(&msg), 0);
}

int Synchronize(const std::function<int()>& closure) {
    return static_cast<int>(Send(WM_VCLI_SYNCHRONIZE, reinterpret_cast<WPARAM>(&closure), 0));
}

int SynchronizeVoidPtr(const std::function<int(void*)>& closure, void* pointer) {
    return static_cast<int>(Send(WM_VCLI_SYNCHRONIZEVOIDPTR, reinterpret_cast<WPARAM>(&closure),
                                 reinterpret_cast<LPARAM>(pointer)));
}

int SynchronizeFn(int (*function)()) {
    return static_cast<int>(Send(WM_VCLI_SYNCHRONIZEFN, reinterpret_cast<WPARAM>(function), 0));
}

int SynchronizeFnVoidPtr(int (*function)(void*), void* pointer) {
    return static_cast<int>(Send(WM_VCLI_SYNCHRONIZEFNVOIDPTR, reinterpret_cast<WPARAM>(function),
                                 reinterpret_cast<LPARAM>(pointer)));
}

BOOL Posterize(std::function<void()> closure) {
    auto record = std::make_unique<PostedRequest>();
    record->Closure = std::move(closure);
    return Post(WM_VCLI_POSTERIZE, std::move(record));
}

BOOL PosterizeVoidPtr(std::function<void(void*)> closure, void* pointer) {
    auto record = std::make_unique<PostedRequest>();
    record->ClosureVoidPtr = std::move(closure);
    record->Pointer = pointer;
    return Post(WM_VCLI_POSTERIZEVOIDPTR, std::move(record));
}

void PosterizeVariant(std::function<void(const Variant&)> closure, const Variant& value) {
    auto record = std::make_unique<PostedRequest>();
    record->ClosureVariant = std::move(closure);
    record->Value = std::make_unique<Variant>(value);
    Post(WM_VCLI_POSTERIZEVARIANT, std::move(record));
}

BOOL PosterizeFn(void (*function)()) {
    auto record = std::make_unique<PostedRequest>();
    record->Function = function;
    return Post(WM_VCLI_POSTERIZEFN, std::move(record));
}

BOOL PosterizeFn(void (*function)(void*), void* pointer) {
    auto record = std::make_unique<PostedRequest>();
    record->FunctionVoidPtr = function;
    record->Pointer = pointer;
    return Post(WM_VCLI_POSTERIZEFNVOIDPTR, std::move(record));
}

void PosterizeFn(void (*function)(const Variant&), const Variant& value) {
    auto record = std::make_unique<PostedRequest>();
    record->FunctionVariant = function;
    record->Value = std::make_unique<Variant>(value);
    Post(WM_VCLI_POSTERIZEFNVARIANT, std::move(record));
}

// ---------------------------------------------------------------------------
// Text updates

namespace {

std::vector<TTextTargetSetter>& TextTargets() {
    static std::vector<TTextTargetSetter> targets;
    return targets;
}

// Set while an update processes the application's messages (UI thread).
bool updating = false;

// Sets the text of a target class; false for another class.
bool SetComponentText(TComponent* target, const AnsiString& text) {
    bool changed = false;
    if (auto* edit = dynamic_cast<TEdit*>(target)) {
        edit->SetText(text);
        changed = true;
    } else if (auto* label = dynamic_cast<TLabel*>(target)) {
        label->SetCaption(text);
        changed = true;
    } else {
        for (const TTextTargetSetter& setter : TextTargets()) {
            if (setter(target, text)) {
                changed = true;
                break;
            }
        }
        // A status link comes after the registered classes (the toolbar
        // library's static item among them), as the unit's design orders it.
        if (!changed) {
            if (auto* link = dynamic_cast<TStatusLink*>(target)) {
                link->SetText(text);
                changed = true;
            }
        }
    }
    if (changed && !updating) {
        // An update queued behind this one runs inside this call, after
        // this one, instead of nesting one level deeper each.
        updating = true;
        try {
            Application->ProcessMessages();
        } catch (...) {
            updating = false;
            throw;
        }
        updating = false;
    }
    return changed;
}

struct TextToComponentStruct {
    TComponent** Target;
    AnsiString Text;
};

int DoTextToComponent(void* pointer) {
    auto* request = static_cast<TextToComponentStruct*>(pointer);
    try {
        return SetComponentText(*request->Target, request->Text) ? 1 : 0;
    } catch (...) {
        *request->Target = nullptr;
        return 0;
    }
}

// The posted updates whose targets are still alive. A worker enters its
// update here and touches nothing of the target; the destruction notice
// strikes the updates of a component that dies before they run, so an
// update never reaches a freed component, nor a later one at its address.
class PendingTexts {
public:
    uint64_t Enter(TComponent* target) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (observer_ == 0) {
            observer_ =
                AddComponentDestroyedObserver([this](const TComponent* dying) { Strike(dying); });
        }
        const uint64_t ticket = ++lastTicket_;
        byTicket_.emplace(ticket, target);
        ++countByTarget_[target];
        return ticket;
    }
    // The target of a ticket still alive, and the ticket gone; null when
    // it was struck.
    TComponent* Take(uint64_t ticket) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = byTicket_.find(ticket);
        if (it == byTicket_.end()) {
            return nullptr;
        }
        TComponent* target = it->second;
        Forget(it);
        return target;
    }
    void Drop(uint64_t ticket) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = byTicket_.find(ticket);
        if (it != byTicket_.end()) {
            Forget(it);
        }
    }

private:
    void Strike(const TComponent* dying) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto count = countByTarget_.find(const_cast<TComponent*>(dying));
        if (count == countByTarget_.end()) {
            return;
        }
        countByTarget_.erase(count);
        for (auto it = byTicket_.begin(); it != byTicket_.end();) {
            it = it->second == dying ? byTicket_.erase(it) : std::next(it);
        }
    }
    void Forget(std::unordered_map<uint64_t, TComponent*>::iterator it) {
        auto count = countByTarget_.find(it->second);
        if (count != countByTarget_.end() && --count->second == 0) {
            countByTarget_.erase(count);
        }
        byTicket_.erase(it);
    }

    std::mutex mutex_;
    int observer_ = 0;
    uint64_t lastTicket_ = 0;
    std::unordered_map<uint64_t, TComponent*> byTicket_;
    std::unordered_map<TComponent*, int> countByTarget_;
};

PendingTexts& Pending() {
    static PendingTexts* pending = new PendingTexts; // outlives every component
    return *pending;
}

// A posted update: its ticket and its own copy of the text. Freed unrun, it
// lets go of its ticket.
struct PostTextToComponentStruct {
    uint64_t Ticket = 0;
    AnsiString Text;
    ~PostTextToComponentStruct() { Pending().Drop(Ticket); }
};

void DoPostTextToComponent(void* pointer) {
    auto* request = static_cast<PostTextToComponentStruct*>(pointer);
    TComponent* target = Pending().Take(request->Ticket);
    if (target == nullptr) {
        return;
    }
    try {
        SetComponentText(target, request->Text);
    } catch (...) {
        // A posted update has no caller to tell.
    }
}

} // namespace

void RegisterTextTarget(TTextTargetSetter setter) {
    TextTargets().push_back(std::move(setter));
}

bool TextToComponent(TComponent*& target, const AnsiString& text) {
    if (target == nullptr) {
        return false;
    }
    TextToComponentStruct request{&target, text};
    return SynchronizeFnVoidPtr(DoTextToComponent, &request) != 0;
}

bool TextToActualComponent(TComponent* target, const AnsiString& text) {
    return TextToComponent(target, text);
}

bool FormatTextToComponent(TComponent*& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const AnsiString text = AnsiString::FormatV(format, args);
    va_end(args);
    return TextToComponent(target, text);
}

bool FormatTextToActualComponent(TComponent* target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const AnsiString text = AnsiString::FormatV(format, args);
    va_end(args);
    return TextToComponent(target, text);
}

bool PostTextToComponent(TComponent* target, const AnsiString& text) {
    if (target == nullptr || RequestWindow() == nullptr) {
        return false;
    }
    auto update = std::make_shared<PostTextToComponentStruct>();
    // A copy of its own: the string's bytes are never shared between copies,
    // so nothing of it is shared with the caller.
    update->Text = text;
    update->Ticket = Pending().Enter(target);
    auto record = std::make_unique<PostedRequest>();
    record->FunctionVoidPtr = DoPostTextToComponent;
    record->Pointer = update.get();
    record->Owned = std::move(update);
    return Post(WM_VCLI_POSTERIZEFNVOIDPTR, std::move(record)) != FALSE;
}

bool PostFormatTextToComponent(TComponent* target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const AnsiString text = AnsiString::FormatV(format, args);
    va_end(args);
    return PostTextToComponent(target, text);
}
