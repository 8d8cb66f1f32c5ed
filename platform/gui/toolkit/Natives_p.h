#pragma once
// Internal to platform/gui: the machinery shared by the built-in control
// classes whose procedure owns a toolkit widget. The widget is a direct
// child of the host, placed over its window and masked by the window's
// visible region, so layer windows above or inside it show. Mouse and key
// messages reaching the class procedure are replayed to the widget; its
// signals come back as the control's notifications. Each class procedure
// lives in a file of its own (NativeEdit.cpp, NativeTab.cpp...) and is
// listed in the class table of Natives.cpp.

#include "LayerInternal.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace winlayer::natives {

struct Native {
    HWND hwnd = nullptr;
    QPointer<QWidget> widget;
    QPointer<QWidget> pressTarget; // one child gets everything from press to release
    bool replaying = false;
    bool edit = false;
    HFONT font = nullptr; // WM_SETFONT's, answered by WM_GETFONT
};

std::unordered_map<HWND, Native>& Natives();
Native* NativeOf(HWND hwnd);
// Registers widget as hwnd's native and places it.
Native& Adopt(HWND hwnd, QWidget* widget);
int Scale();

// Sends a notification to the parent: at once during a replay to this
// native (the user's action); otherwise (the widget's own doing, such as an
// input method's or a timer's) it is sent later from the toolkit's queue,
// inside the dispatch barrier, as long as both windows live.
void Notify(Native& n, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs work later from the toolkit's queue, inside the dispatch barrier, as
// long as hwnd lives (for what a toolkit window of its own caused).
void PostWork(HWND hwnd, std::function<void()> work);
// Around a call into the toolkit that may notify (a replayed event, an
// action of a widget): a handler's exception never unwinds the toolkit's
// frames; it is kept, and rethrown when the outermost call is left.
void EnterToolkit();
void LeaveToolkit();
// Sends a notification; inside the toolkit, an exception it throws is kept
// for LeaveToolkit (and the notifications after it in the same event are
// not sent).
LRESULT SendNotification(HWND to, UINT msg, WPARAM wParam, LPARAM lParam);
void Place(Native& n);
// Places a widget on the host of `top` over width x height device pixels at
// `origin` of the host's surface, showing only `rects` (relative to origin);
// hidden when nothing shows or there is no host.
void PlaceWidget(QWidget* widget, HWND top, POINT origin, int width, int height,
                 const std::vector<RECT>& rects);
// Test kit: draws a widget over captured pixels at `at`, where `rects`
// (relative to at) show.
void ComposeWidget(QWidget* widget, POINT at, const std::vector<RECT>& rects,
                   std::vector<uint32_t>& pixels, int width, int height);
QPoint WidgetPoint(const Native& n, LPARAM lParam);
// NativeEdit.cpp: an "EDIT" native's text cursor in client coordinates
// (GetCaretPos); false for a window that is none.
bool EditCaretPos(HWND hwnd, POINT& at);
void ReplayMouse(Native& n, UINT msg, WPARAM wParam, LPARAM lParam);
void ReplayWheel(Native& n, WPARAM wParam, LPARAM lParam);
// Keys are replayed without text; WM_CHAR carries it, so a character a
// handler swallowed never reaches the widget.
void ReplayKey(Native& n, UINT msg, WPARAM wParam);

std::string Utf8Of(const QString& s);
// Bytes to display text: UTF-8 when valid with a byte above 0x7F, else
// Windows-1252 (as Latin-1 here, which covers what an edit receives).
QString TextOf(const char* bytes);

// The look every native shares: the system colour table as the widget's
// palette.
void ApplySystemLook(QWidget* widget);
// A font of the layer's (null: the default) as the widget's font.
void ApplyFont(QWidget* widget, HFONT font);

// Mouse, focus, placing, enabling, fonts and destruction, common to every
// native class; handled is false for any other message.
LRESULT CommonMessage(Native& n, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
// The rest of a class procedure after its own messages: the common ones;
// then a message of the class's own range (classMessage) that it does not
// know is answered 0 and reported on the standard error stream the first
// time; anything else goes to DefWindowProc.
LRESULT OtherMessage(Native& n, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                     const char* className, bool classMessage);
// A message of a class's own range that it does not know: 0, reported once.
LRESULT UnknownClassMessage(const char* className, UINT msg);

// One message to a class procedure whose window has its native, with the
// class's state for the window. A class derives its handlers from it and
// dispatches with a switch of one line per message, each handler named
// after what it does. A handler that sends a message or a notification may
// lose the native and the state (the receiver may destroy the window):
// after such a call it looks them up again.
template <class State> class NativeMessage {
public:
    NativeMessage(HWND hwnd, Native& n, State& st, UINT msg, WPARAM wParam, LPARAM lParam)
        : hwnd_(hwnd), n_(&n), st_(&st), msg_(msg), wParam_(wParam), lParam_(lParam) {}

protected:
    LRESULT Default() const { return DefWindowProcA(hwnd_, msg_, wParam_, lParam_); }
    // CommonMessage for this message.
    LRESULT Common(bool& handled) const {
        return CommonMessage(*n_, hwnd_, msg_, wParam_, lParam_, handled);
    }
    // The common messages' answer; the default for any other message.
    LRESULT CommonOrDefault() const {
        bool handled = false;
        const LRESULT r = Common(handled);
        return handled ? r : Default();
    }
    // The common messages' answer; a message of the class's own range
    // (classMessage) that it does not know is reported and answered 0; the
    // default for any other message.
    LRESULT CommonOrUnknown(bool classMessage, void (*report)(UINT msg)) const {
        bool handled = false;
        const LRESULT r = Common(handled);
        if (handled) {
            return r;
        }
        if (classMessage) {
            report(msg_);
            return 0;
        }
        return Default();
    }
    LRESULT ReplayKeyMessage() const {
        ReplayKey(*n_, msg_, wParam_);
        return 0;
    }

    HWND hwnd_;
    Native* n_;
    State* st_;
    UINT msg_;
    WPARAM wParam_;
    LPARAM lParam_;
};

// A message to a window of the class while it has no native (before
// WM_CREATE made one, or after it went): the class's state for the window
// goes with WM_NCDESTROY, the rest is the default.
template <class State>
LRESULT WithoutNative(std::unordered_map<HWND, State>& states, HWND hwnd, UINT msg, WPARAM wParam,
                      LPARAM lParam) {
    if (msg == WM_NCDESTROY) {
        states.erase(hwnd);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// At WM_NCCREATE of a class whose widget brings its own scroll bars inside
// the client area: the bars asked for are taken off the window's style, so
// that the layer draws none, and answered for the widget to show.
inline DWORD TakeScrollBars(WindowRecord& w) {
    const DWORD bars = w.style & (WS_VSCROLL | WS_HSCROLL);
    w.style &= ~(WS_VSCROLL | WS_HSCROLL);
    return bars;
}

// Asks the parent for a native's colours with WM_CTLCOLOR<kind> (msg) and a
// context of the window: base and text hold the defaults on entry, the
// parent's brush colour and text colour on return.
void ParentColours(HWND hwnd, HWND parent, UINT msg, COLORREF& base, COLORREF& text);

// One owner-drawn item: WM_DRAWITEM to the window's parent with a memory
// context holding the item's font and colours, its origin moved so that the
// item's rectangle lies on the picture answered (OwnerDraw.cpp).
struct OwnerDrawItem {
    UINT ctlType = 0;
    UINT itemID = 0;
    UINT action = 0;
    UINT state = 0;
    RECT rect;
    ULONG_PTR data = 0;
    HFONT font = nullptr;
    COLORREF base = 0;
    COLORREF text = 0;
    HWND notify = nullptr; // the window that draws; null: the parent
};
QImage OwnerDrawnItem(HWND hwnd, const OwnerDrawItem& item);

// The class procedures.
LRESULT DateTimeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT MonthCalProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TrackProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace winlayer::natives
