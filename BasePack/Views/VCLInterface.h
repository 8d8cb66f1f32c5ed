#pragma once
// Work done on the UI thread for any thread. Only the UI thread may touch
// windows; a worker asks for dialogs, closures and text updates through
// private messages to one hidden window, TVCLInterface, made on the UI
// thread by InitVCLInterface. Blocking requests are sent: the caller waits
// for the UI thread and gets its answer; on the UI thread they run in place.
// Non-blocking requests are posted: they run later, in posting order, and
// the poster must not assume they have run.
//
// Without the window (before InitVCLInterface, after DoneVCLInterface) a
// blocking request answers 0, a posted one false, and nothing runs. An
// exception out of a callee goes to Application->HandleException and the
// request answers 0, whichever thread asked.

#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/UIThread.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

#include <functional>
#include <mutex>

// The requests: WM_USER + 1 to + 16.
inline constexpr UINT WM_VCLI_MESSAGEDLG = WM_USER + 1;           // 1025
inline constexpr UINT WM_VCLI_MESSAGEDLGEX = WM_USER + 2;         // 1026
inline constexpr UINT WM_VCLI_MODALDIALOG = WM_USER + 3;          // 1027
inline constexpr UINT WM_VCLI_MSGEMAILDLG = WM_USER + 4;          // 1028
inline constexpr UINT WM_VCLI_SYNCHRONIZE = WM_USER + 5;          // 1029
inline constexpr UINT WM_VCLI_SYNCHRONIZEVOIDPTR = WM_USER + 6;   // 1030
inline constexpr UINT WM_VCLI_SYNCHRONIZEFN = WM_USER + 7;        // 1031
inline constexpr UINT WM_VCLI_SYNCHRONIZEFNVOIDPTR = WM_USER + 8; // 1032
inline constexpr UINT WM_VCLI_SHOWMESSAGE = WM_USER + 9;          // 1033
inline constexpr UINT WM_VCLI_POSTERIZE = WM_USER + 10;           // 1034
inline constexpr UINT WM_VCLI_POSTERIZEVOIDPTR = WM_USER + 11;    // 1035
inline constexpr UINT WM_VCLI_POSTERIZEVARIANT = WM_USER + 12;    // 1036
inline constexpr UINT WM_VCLI_POSTERIZEFN = WM_USER + 13;         // 1037
inline constexpr UINT WM_VCLI_POSTERIZEFNVOIDPTR = WM_USER + 14;  // 1038
inline constexpr UINT WM_VCLI_POSTERIZEFNVARIANT = WM_USER + 15;  // 1039
inline constexpr UINT WM_VCLI_DSAMESSAGEDLG = WM_USER + 16;       // 1040

// The hidden window that serves the requests: an empty form that is never
// shown, owned by the application object. Its constructor records the
// calling thread as the UI thread and makes the window there.
class TVCLInterface : public TForm {
public:
    explicit TVCLInterface(TComponent* owner);
    ~TVCLInterface() override;

private:
    void SubWndProc(TMessage& message);
    void Serve(TMessage& message);

    TWndMethod formWndProc_;
};

// Makes the one TVCLInterface, on the UI thread, once the application object
// exists; a second call does nothing. The viewer's start-up calls it.
void InitVCLInterface();
// Frees the window if it still exists (the unit's end); the application
// object may have freed it already.
void DoneVCLInterface();
// The one TVCLInterface; null before InitVCLInterface and after it is gone.
// Read it on the UI thread only.
TVCLInterface* VCLInterfaceInstance();

// Message dialogs. The first button, in component order, captioned exactly
// "OK" or "&Retry" is the active control. The modal result, 0 without the
// window.
int TSMessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons);
int TSKZMessageDlg(const AnsiString& msg, const AnsiString& caption, TMsgDlgType type,
                   TMsgDlgButtons buttons, int helpContext);
// Shows a form made on the UI thread (a worker makes it in a Synchronize
// closure) modally and answers its modal result.
int TSKZModalDialog(TForm* form);
// Shows nothing and answers 0.
int TSMsgEmailDlg(const AnsiString& msg, TMsgDlgButtons buttons, TMsgDlgType type);
// The don't-show-again dialog with the text as its identifier and a default
// result of 0.
int TSDSAMessageDlg(const AnsiString& msg, TMsgDlgButtons buttons, TMsgDlgType type);
void TSShowMessage(const AnsiString& msg);

// Blocking calls: the callee's result.
int Synchronize(const std::function<int()>& closure);
int SynchronizeVoidPtr(const std::function<int(void*)>& closure, void* pointer);
int SynchronizeFn(int (*function)());
int SynchronizeFnVoidPtr(int (*function)(void*), void* pointer);

// Posted calls: true when the request was queued. The closure (and the
// Variant's copy) are freed after the call, or unrun when the window dies
// first.
BOOL Posterize(std::function<void()> closure);
BOOL PosterizeVoidPtr(std::function<void(void*)> closure, void* pointer);
void PosterizeVariant(std::function<void(const Variant&)> closure, const Variant& value);
BOOL PosterizeFn(void (*function)());
BOOL PosterizeFn(void (*function)(void*), void* pointer);
void PosterizeFn(void (*function)(const Variant&), const Variant& value);

// Text updates of a TEdit, a TLabel, their descendants, the registered
// target classes and a TStatusLink (StatusLink.h), asked in that order;
// another class keeps its text and the update answers false. After a
// change the application's messages are processed, so that the text shows
// at once, except inside another update's processing: queued updates then
// run one after another.
//
// Blocking: a null target does nothing. When the update throws, the
// caller's pointer is cleared, so that later calls with it do nothing.
bool TextToComponent(TComponent*& target, const AnsiString& text);
bool TextToActualComponent(TComponent* target, const AnsiString& text);
bool FormatTextToComponent(TComponent*& target, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
bool FormatTextToActualComponent(TComponent* target, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Non-blocking: true when queued. An update whose target is destroyed
// before the UI thread runs it does nothing; an exception is swallowed.
bool PostTextToComponent(TComponent* target, const AnsiString& text);
bool PostFormatTextToComponent(TComponent* target, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A class of text target beyond TEdit and TLabel: the setter answers false
// for a component it does not take, else sets its text and answers true.
// Registered on the UI thread; asked in the order registered.
using TTextTargetSetter = std::function<bool(TComponent* target, const AnsiString& text)>;
void RegisterTextTarget(TTextTargetSetter setter);

// A recursive lock: the thread holding it may enter again, others wait.
class TKZCriticalSection {
public:
    TKZCriticalSection() = default;
    TKZCriticalSection(const TKZCriticalSection&) = delete;
    TKZCriticalSection& operator=(const TKZCriticalSection&) = delete;

    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    // False at once when another thread holds it.
    bool TryEnter() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};
