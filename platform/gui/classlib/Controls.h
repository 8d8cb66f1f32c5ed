#pragma once
// The class library's control core: messages and their typed views, the
// window procedure chain, windowless and windowed controls, alignment and
// anchors, focus, the key pre-processing step and the help function.
//
// Messages run window procedure -> MainWndProc -> WindowProc (a replaceable
// closure; whoever replaces it keeps the previous one and calls it) ->
// virtual WndProc -> Dispatch (message maps) -> DefaultHandler -> the
// previous class procedure (a built-in class's, else DefWindowProc).
// Perform calls WindowProc directly.
//
// Properties are read and written through Get/Set functions.

#include "Graphics.h"
#include "WinUser.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------------------
// Sets and events

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta,
                                            TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent =
    std::function<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// Where a dragged object is relative to the control asked about it.
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
using TDragOverEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y,
                                          TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;

// The class library's own messages.
inline constexpr UINT CM_BASE = 0xB000;
inline constexpr UINT CM_ACTIVATE = CM_BASE + 0;
inline constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
inline constexpr UINT CM_GOTFOCUS = CM_BASE + 2;
inline constexpr UINT CM_LOSTFOCUS = CM_BASE + 3;
// A press ends the modes of the form's focused control: LParam the control
// pressed (the form, for a press on its frame), the sender.
inline constexpr UINT CM_CANCELMODE = CM_BASE + 4;
inline constexpr UINT CM_DIALOGKEY = CM_BASE + 5;
inline constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;
inline constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7;
inline constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
inline constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
inline constexpr UINT CM_HITTEST = CM_BASE + 10;
inline constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
inline constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
inline constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
inline constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
inline constexpr UINT CM_CURSORCHANGED = CM_BASE + 15;
inline constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
inline constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
inline constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
inline constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
inline constexpr UINT CM_ENTER = CM_BASE + 26;
inline constexpr UINT CM_EXIT = CM_BASE + 27;
// Asks a control at design time whether it takes the mouse (non-zero) or
// leaves it to the designer (0).
inline constexpr UINT CM_DESIGNHITTEST = CM_BASE + 28;
inline constexpr UINT CM_WANTSPECIALKEY = CM_BASE + 30;
inline constexpr UINT CM_SHOWHINTCHANGED = CM_BASE + 34;
inline constexpr UINT CM_PARENTSHOWHINTCHANGED = CM_BASE + 35;
inline constexpr UINT CM_TABSTOPCHANGED = CM_BASE + 40;
inline constexpr UINT CM_CONTROLLISTCHANGE = CM_BASE + 44;
inline constexpr UINT CM_CHILDKEY = CM_BASE + 46;
// A drag over or onto a control: WParam a TDragMessage, LParam a TDragRec*.
inline constexpr UINT CM_DRAG = CM_BASE + 47;
// The application asks the control under the mouse about its hint: LParam
// a THintInfo* to change; a non-zero answer shows no hint.
inline constexpr UINT CM_HINTSHOW = CM_BASE + 48;
// A top-level window's WM_SYSCOLORCHANGE becomes this, which every control
// under it hears.
inline constexpr UINT CM_SYSCOLORCHANGE = CM_BASE + 16;
// A top-level window's WM_SETTINGCHANGE becomes this, with its WParam and
// LParam, which every control under it hears.
inline constexpr UINT CM_WININICHANGE = CM_BASE + 17;
inline constexpr UINT CM_RECREATEWND = CM_BASE + 51;
inline constexpr UINT CM_INVALIDATE = CM_BASE + 52;
// The toolkit's application font changed: a top-level window's WM_FONTCHANGE
// becomes this, which every control under it hears.
inline constexpr UINT CM_SYSFONTCHANGED = CM_BASE + 53;
inline constexpr UINT CM_CONTROLCHANGE = CM_BASE + 54;
// A control's value changed (TControl::Changed): LParam the control.
inline constexpr UINT CM_CHANGED = CM_BASE + 55;
inline constexpr UINT CM_BORDERCHANGED = CM_BASE + 59;
inline constexpr UINT CM_BIDIMODECHANGED = CM_BASE + 60;
inline constexpr UINT CM_PARENTBIDIMODECHANGED = CM_BASE + 61;
// The wheel, as WM_MOUSEWHEEL carries it (keys and delta, screen point).
inline constexpr UINT CM_MOUSEWHEEL = CM_BASE + 67;

// Notifications reflected from the parent to the child they concern.
inline constexpr UINT CN_BASE = 0xBC00;
inline constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
inline constexpr UINT CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM;
inline constexpr UINT CN_NOTIFY = CN_BASE + WM_NOTIFY;
inline constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
inline constexpr UINT CN_KEYUP = CN_BASE + WM_KEYUP;
inline constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;
inline constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
inline constexpr UINT CN_SYSCHAR = CN_BASE + WM_SYSCHAR;
inline constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
inline constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
inline constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
inline constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
inline constexpr UINT CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;
inline constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;

// ---------------------------------------------------------------------------
// Messages

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;

    WORD WParamLo() const { return LOWORD(WParam); }
    WORD WParamHi() const { return HIWORD(WParam); }
    WORD LParamLo() const { return LOWORD(static_cast<uintptr_t>(LParam)); }
    WORD LParamHi() const { return HIWORD(static_cast<uintptr_t>(LParam)); }
    WORD ResultLo() const { return LOWORD(static_cast<uintptr_t>(Result)); }
    WORD ResultHi() const { return HIWORD(static_cast<uintptr_t>(Result)); }
};

// A 16-bit half of a message field, readable and writable in place.
template <class T> class TWordRef {
public:
    TWordRef(T& field, int shift) : field_(field), shift_(shift) {}
    operator WORD() const {
        return static_cast<WORD>((static_cast<uintptr_t>(field_) >> shift_) & 0xFFFF);
    }
    TWordRef& operator=(WORD v) {
        uintptr_t f = static_cast<uintptr_t>(field_);
        f &= ~(uintptr_t{0xFFFF} << shift_);
        f |= static_cast<uintptr_t>(v) << shift_;
        field_ = static_cast<T>(f);
        return *this;
    }

private:
    T& field_;
    int shift_;
};

// Typed views: each holds a reference to the message and reads and writes
// its fields in place.
struct TMessageView {
    explicit TMessageView(TMessage& m) : Message(m), Msg(m.Msg), Result(m.Result) {}
    TMessage& Message;
    UINT& Msg;
    LRESULT& Result;
};

struct TWMMouse : TMessageView {
    using TMessageView::TMessageView;
    WPARAM Keys() const { return Message.WParam; }
    int XPos() const { return GET_X_LPARAM(Message.LParam); }
    int YPos() const { return GET_Y_LPARAM(Message.LParam); }
    TPoint Pos() const { return TPoint(XPos(), YPos()); }
};
using TWMLButtonDown = TWMMouse;
using TWMMouseMove = TWMMouse;

struct TWMKey : TMessageView {
    explicit TWMKey(TMessage& m) : TMessageView(m), CharCode(m.WParam, 0) {}
    TWordRef<WPARAM> CharCode;
    LPARAM KeyData() const { return Message.LParam; }
};
using TWMKeyDown = TWMKey;
using TWMChar = TWMKey;

struct TWMSize : TMessageView {
    using TMessageView::TMessageView;
    WPARAM SizeType() const { return Message.WParam; }
    int Width() const { return LOWORD(static_cast<uintptr_t>(Message.LParam)); }
    int Height() const { return HIWORD(static_cast<uintptr_t>(Message.LParam)); }
};

struct TWMNCCalcSize : TMessageView {
    using TMessageView::TMessageView;
    bool CalcValidRects() const { return Message.WParam != 0; }
    NCCALCSIZE_PARAMS* CalcSize_Params() const {
        return reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam);
    }
};

struct TWMNCHitTest : TMessageView {
    using TMessageView::TMessageView;
    int XPos() const { return GET_X_LPARAM(Message.LParam); }
    int YPos() const { return GET_Y_LPARAM(Message.LParam); }
};

struct TWMSetCursor : TMessageView {
    using TMessageView::TMessageView;
    HWND CursorWnd() const { return reinterpret_cast<HWND>(Message.WParam); }
    short HitTest() const { return static_cast<short>(Message.LParamLo()); }
    WORD MouseMsg() const { return Message.LParamHi(); }
};

struct TWMTimer : TMessageView {
    using TMessageView::TMessageView;
    UINT_PTR TimerID() const { return Message.WParam; }
};

struct TWMPaint : TMessageView {
    using TMessageView::TMessageView;
    HDC DC() const { return reinterpret_cast<HDC>(Message.WParam); }
};

struct TWMEraseBkgnd : TMessageView {
    using TMessageView::TMessageView;
    HDC DC() const { return reinterpret_cast<HDC>(Message.WParam); }
};

struct TWMCommand : TMessageView {
    using TMessageView::TMessageView;
    WORD ItemID() const { return Message.WParamLo(); }
    WORD NotifyCode() const { return Message.WParamHi(); }
    HWND Ctl() const { return reinterpret_cast<HWND>(Message.LParam); }
};

struct TWMNotify : TMessageView {
    using TMessageView::TMessageView;
    WPARAM IDCtrl() const { return Message.WParam; }
    NMHDR* NMHdr() const { return reinterpret_cast<NMHDR*>(Message.LParam); }
};

struct TWMActivate : TMessageView {
    using TMessageView::TMessageView;
    WORD Active() const { return Message.WParamLo(); }
    bool Minimized() const { return Message.WParamHi() != 0; }
    HWND ActiveWindow() const { return reinterpret_cast<HWND>(Message.LParam); }
};

struct TWMSetFocus : TMessageView {
    using TMessageView::TMessageView;
    HWND FocusedWnd() const { return reinterpret_cast<HWND>(Message.WParam); }
};
using TWMKillFocus = TWMSetFocus;

struct TWMGetDlgCode : TMessageView {
    using TMessageView::TMessageView;
};

struct TWMMouseWheel : TMessageView {
    using TMessageView::TMessageView;
    WORD Keys() const { return Message.WParamLo(); }
    short WheelDelta() const { return static_cast<short>(Message.WParamHi()); }
    int XPos() const { return GET_X_LPARAM(Message.LParam); }
    int YPos() const { return GET_Y_LPARAM(Message.LParam); }
};

struct TWMWindowPosMsg : TMessageView {
    using TMessageView::TMessageView;
    WINDOWPOS* WindowPos() const { return reinterpret_cast<WINDOWPOS*>(Message.LParam); }
};

struct TWMSysCommand : TMessageView {
    using TMessageView::TMessageView;
    WPARAM CmdType() const { return Message.WParam & 0xFFF0; }
    int XPos() const { return GET_X_LPARAM(Message.LParam); }
    int YPos() const { return GET_Y_LPARAM(Message.LParam); }
};

struct TWMHelp : TMessageView {
    using TMessageView::TMessageView;
    HELPINFO* HelpInfo() const { return reinterpret_cast<HELPINFO*>(Message.LParam); }
};

struct TCMDialogKey : TMessageView {
    explicit TCMDialogKey(TMessage& m) : TMessageView(m), CharCode(m.WParam, 0) {}
    TWordRef<WPARAM> CharCode;
    LPARAM KeyData() const { return Message.LParam; }
};
using TCMDialogChar = TCMDialogKey;

// ---- Cancel mode, wheel and drag messages (Control.cpp) ----
class TControl;

struct TCMCancelMode : TMessageView {
    using TMessageView::TMessageView;
    TControl* Sender() const { return reinterpret_cast<TControl*>(Message.LParam); }
};

// WM_MOUSEWHEEL's fields: the MK_ keys, the delta and the screen point.
struct TCMMouseWheel : TMessageView {
    using TMessageView::TMessageView;
    WORD Keys() const { return Message.WParamLo(); }
    short WheelDelta() const { return static_cast<short>(Message.WParamHi()); }
    TPoint Pos() const {
        return TPoint(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
    }
};

// What a drag tells the control it is over: the object dragged and the
// point, in the client coordinates of the control the message is sent to.
enum TDragMessage { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop };
struct TDragRec {
    TPoint Pos;
    TObject* Source = nullptr;
};

struct TCMDrag : TMessageView {
    using TMessageView::TMessageView;
    TDragMessage DragMessage() const { return static_cast<TDragMessage>(Message.WParam); }
    TDragRec* DragRec() const { return reinterpret_cast<TDragRec*>(Message.LParam); }
};

// ---------------------------------------------------------------------------
// The window method: a comparable closure of an object and one of its
// methods taking a TMessage.

class TWndMethod {
public:
    TWndMethod() = default;
    template <class C, class M>
    TWndMethod(C* object, void (M::*method)(TMessage&)) : object_(static_cast<M*>(object)) {
        using Method = void (M::*)(TMessage&);
        static_assert(sizeof(Method) <= sizeof(Key), "method pointer too large");
        std::memcpy(key_.data(), &method, sizeof(Method));
        invoke_ = [](void* obj, const Key& key, TMessage& m) {
            Method fn;
            std::memcpy(&fn, key.data(), sizeof(Method));
            (static_cast<M*>(obj)->*fn)(m);
        };
    }

    void operator()(TMessage& m) const {
        if (invoke_ != nullptr) {
            invoke_(object_, key_, m);
        }
    }
    explicit operator bool() const { return invoke_ != nullptr; }
    friend bool operator==(const TWndMethod& a, const TWndMethod& b) {
        return a.object_ == b.object_ && a.invoke_ == b.invoke_ && a.key_ == b.key_;
    }

private:
    using Key = std::array<unsigned char, 2 * sizeof(void*)>;
    void* object_ = nullptr;
    Key key_{};
    void (*invoke_)(void*, const Key&, TMessage&) = nullptr;
};

// A hidden window whose messages go to method (for timers and other
// utility windows); DeallocateHWnd destroys it.
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND wnd);

// Message maps: a class lists the messages it handles in a Dispatch of its
// own, and passes every other message to its base.
namespace controls_detail {
template <class View, class F> void CallView(TMessage& m, F&& handler) {
    if constexpr (std::is_same_v<View, TMessage>) {
        handler(m);
    } else {
        View view(m);
        handler(view);
    }
}
} // namespace controls_detail

#define BEGIN_MESSAGE_MAP                                                                          \
    void Dispatch(TMessage& Message) override {                                                    \
        switch (Message.Msg) {
#define VCL_MESSAGE_HANDLER(msg, type, method)                                                     \
    case msg:                                                                                      \
        controls_detail::CallView<type>(Message, [this](type& view_) { this->method(view_); });    \
        break;
#define END_MESSAGE_MAP(base)                                                                      \
    default:                                                                                       \
        base::Dispatch(Message);                                                                   \
        break;                                                                                     \
        }                                                                                          \
        }

// ---------------------------------------------------------------------------
// Control enumerations

// Reading order and alignment: right to left reads and aligns from the
// right; NoAlign only reads so; ReadingOnly likewise.
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;

enum TControlStyleItem {
    csAcceptsControls,
    csCaptureMouse,
    csDesignInteractive,
    csClickEvents,
    csFramed,
    csSetCaption,
    csOpaque,
    csDoubleClicks,
    csFixedWidth,
    csFixedHeight,
    csNoDesignVisible,
    csReplicatable,
    csNoStdEvents,
    csDisplayDragImage,
    csReflector,
    csActionClient,
    csMenuEvents
};
using TControlStyle = TSet<TControlStyleItem>;

enum TControlStateItem {
    csLButtonDown,
    csClicked,
    csPalette,
    csReadingState,
    csAlignmentNeeded,
    csFocusing,
    csCreating,
    csPaintCopy,
    csCustomPaint,
    csDestroyingHandle,
    csDocking
};
using TControlState = TSet<TControlStateItem>;

// What a modal form answers: the button pressed (mrNone while it runs).
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;

// Which scroll bars a control shows, and where a text lies up and down its
// room.
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// Borders of controls (bsNone, bsSingle) and of forms.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

// Cursors: crDefault follows the parent; the others show IDC_ shapes.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
// The system cursor a TCursor shows (null for crNone).
HCURSOR CursorHandle(TCursor cursor);

// Accessibility roles and states, the values assistive technology knows.
inline constexpr int ROLE_SYSTEM_CLIENT = 0x0A;
inline constexpr int ROLE_SYSTEM_PANE = 0x10;
inline constexpr int ROLE_SYSTEM_GRAPHIC = 0x28;
inline constexpr int ROLE_SYSTEM_GROUPING = 0x14;
inline constexpr int ROLE_SYSTEM_TEXT = 0x2A;
inline constexpr DWORD STATE_SYSTEM_UNAVAILABLE = 0x00000001;
inline constexpr DWORD STATE_SYSTEM_FOCUSED = 0x00000004;
inline constexpr DWORD STATE_SYSTEM_INVISIBLE = 0x00008000;
inline constexpr DWORD STATE_SYSTEM_FOCUSABLE = 0x00100000;

class TWinControl;
class TCustomForm;
class TBasicAction;
class TControlActionLink;
class TPopupMenu;

// ---------------------------------------------------------------------------
// TControl

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // The message chain.
    TWndMethod WindowProc;
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void WndProc(TMessage& message);
    virtual void Dispatch(TMessage& message);
    virtual void DefaultHandler(TMessage& message);

    // Bounds, in the parent's client coordinates.
    int GetLeft() const { return left_; }
    int GetTop() const { return top_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect GetBoundsRect() const { return Bounds(left_, top_, width_, height_); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    virtual TRect GetClientRect();
    int GetClientWidth() { return GetClientRect().Right; }
    int GetClientHeight() { return GetClientRect().Bottom; }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    virtual TPoint GetClientOrigin();
    TPoint ClientToScreen(const TPoint& p);
    TPoint ScreenToClient(const TPoint& p);

    TAlign GetAlign() const { return align_; }
    void SetAlign(TAlign align);
    TAnchors GetAnchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);

    bool GetVisible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    virtual bool Showing() const;
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    TWinControl* GetParent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    AnsiString GetText();
    void SetText(const AnsiString& text);
    AnsiString GetCaption() { return GetText(); }
    void SetCaption(const AnsiString& text) { SetText(text); }

    TColor GetColor() const { return color_; }
    void SetColor(TColor color);
    bool GetParentColor() const { return parentColor_; }
    void SetParentColor(bool value);
    TFont* GetFont() const { return font_.get(); }
    void SetFont(const TFont* font);
    bool GetParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    const AnsiString& GetHint() const { return hint_; }
    void SetHint(const AnsiString& hint) { hint_ = hint; }
    bool GetShowHint() const { return showHint_; }
    void SetShowHint(bool value);
    bool GetParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool value);
    TCursor GetCursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    // A mode of its own turns ParentBiDiMode off; with ParentBiDiMode on the
    // control takes its parent's mode whenever that changes.
    TBiDiMode GetBiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode value);
    bool GetParentBiDiMode() const { return parentBiDiMode_; }
    void SetParentBiDiMode(bool value);
    // Aligns from the right only under bdRightToLeft; reads right to left
    // under every mode but bdLeftToRight.
    virtual bool UseRightToLeftAlignment() const { return biDiMode_ == bdRightToLeft; }
    virtual bool UseRightToLeftReading() const { return biDiMode_ != bdLeftToRight; }
    // The control's own handling of an action (a hint action, say): true
    // when it took it. None by default.
    virtual bool ExecuteAction(TBasicAction* action);
    int GetHelpContext() const { return helpContext_; }
    void SetHelpContext(int context) { helpContext_ = context; }

    TControlStyle ControlStyle;
    TControlState ControlState;

    bool GetMouseCapture();
    void SetMouseCapture(bool capture);

    virtual void Invalidate();
    virtual void Repaint();
    void Refresh() { Repaint(); }
    virtual void Update();
    void BringToFront() { MoveInZOrder(true); }
    void SendToBack() { MoveInZOrder(false); }

    virtual void Click();
    virtual void DblClick();

    // Scales position, size and font by m/d (MulDiv rounding).
    virtual void ChangeScale(int m, int d);

    // Accessibility, as far as the design needs it now.
    virtual int GetAccessibleRole() const { return ROLE_SYSTEM_CLIENT; }
    virtual AnsiString GetAccessibleName() { return GetText(); }
    virtual DWORD GetAccessibleState();
    virtual TRect GetAccessibleRect() const { return GetBoundsRect(); }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TContextPopupEvent OnContextPopup;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;

    // The drag handlers: whoever moves a dragged object over a control asks
    // it with DragOver, drops it with DragDrop, and tells the dragged
    // control where the drag ended with DoEndDrag (a null target when it
    // ended nowhere). Public, as whoever runs a drag is outside the control.
    // DragOver fires OnDragOver with `accept` set, and refuses (clears it)
    // when none is assigned; the others fire their events when assigned.
    virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
    virtual void DragDrop(TObject* source, int x, int y);
    virtual void DoEndDrag(TObject* target, int x, int y);

    // ---- Dragging this control (ControlDrag.cpp) ----
    // Starts a drag of this control with the left button held: at once, or
    // once the mouse has gone `threshold` pixels (the system's 5 when
    // negative) from where it is now. Meanwhile the control holds the
    // capture and its mouse messages run the drag, not its handlers: the
    // control under the pointer hears CM_DRAG (enter, move, leave) and, at
    // the left release, the drop when it accepted; the control's DoEndDrag
    // then names that target, or none when the drag was refused or
    // cancelled (a right press, lost capture, cancel mode). A drag that
    // never began ends quietly at the release, which the control gets as
    // usual, so that a click stays a click. One drag at a time.
    void BeginDrag(bool immediate, int threshold = -1);
    bool Dragging() const;
    // Ends this control's drag, dropping on the target when `drop` and it
    // accepted.
    void EndDrag(bool drop);

    // Whether this control has a window of its own.
    virtual bool IsWindowed() const { return false; }

    // ---- Wheel notches and the visible flag alone (Control.cpp) ----
    // A wheel that OnMouseWheel left unhandled adds up; each whole notch
    // (WHEEL_DELTA) of it calls DoMouseWheelDown (negative) or
    // DoMouseWheelUp, which fire these.
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    // Sets the visible flag alone: the window stays shown or hidden as it
    // is and nobody is told. The parent's alignment, its tab order and the
    // focus search go by the flag, so a shown control kept out of them.
    void SetVisibleFlag(bool visible) { visible_ = visible; }

    // The action whose caption, state and execution the control takes on.
    TBasicAction* GetAction() const;
    void SetAction(TBasicAction* action);
    // The action's update.
    void InitiateAction();
    // The menu WM_CONTEXTMENU shows when it is set to pop up by itself.
    TPopupMenu* GetPopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);

protected:
    friend class TWinControl;
    friend class TCustomForm;
    friend class TPopupMenu;
    friend class TControlActionLink;

    virtual void ActionChange(TObject* sender, bool checkDefaults);
    TControlActionLink* GetActionLink() const { return actionLink_; }

    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
    // One notch each; true when taken.
    virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
    virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
    // The control's value changed: CM_CHANGED to itself, the control as
    // LParam.
    void Changed();
    virtual void Resize();
    // Called by the chain with the bounds fixed; windowed controls move
    // their window.
    virtual void BoundsChanged() {}
    void UpdateAnchorRules();
    virtual void SetTextBuf(const AnsiString& text);
    virtual void VisibleChanging() {}
    virtual bool IsColorStored() const { return !parentColor_; }
    void FontChanged(TObject* sender);
    void InvalidateControl(bool isVisible, bool isOpaque);
    // The control's form's SendCancelMode.
    void SendCancelMode(TControl* sender);
    void MoveInZOrder(bool toFront);

    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    TAlign align_ = alNone;
    TAnchors anchors_{akLeft, akTop};
    TPoint anchorRules_;
    TPoint originalParentSize_;
    bool anchorMove_ = false;
    bool visible_ = true;
    bool enabled_ = true;
    AnsiString text_;
    TColor color_ = clWindow;
    bool parentColor_ = true;
    std::unique_ptr<TFont> font_;
    bool parentFont_ = true;
    AnsiString hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    TBiDiMode biDiMode_ = bdLeftToRight;
    bool parentBiDiMode_ = true;
    TCursor cursor_ = crDefault;
    int helpContext_ = 0;

private:
    void DoMouseDown(TMessage& m, TMouseButton button, TShiftState shift);
    void DoMouseUp(TMessage& m, TMouseButton button);
    void MouseMessage(TMessage& m);
    void ChangeMessage(TMessage& m);
    void WheelMessage(TMessage& m);
    void DragMessage(TMessage& m);
    // True when the action ran in place of OnClick.
    bool ClickAction();
    // True when the popup menu took WM_CONTEXTMENU.
    bool ShowPopupMenu(TMessage& m);
    void ReleaseLinks();

    TControlActionLink* actionLink_ = nullptr; // owned
    TPopupMenu* popupMenu_ = nullptr;
    int wheelAccumulator_ = 0; // the part of a notch not yet taken
};

// ---------------------------------------------------------------------------
// TWinControl

struct TCreateParams {
    AnsiString Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    HWND WndParent = nullptr;
    void* Param = nullptr;
    WNDCLASSA WindowClass{};
    AnsiString WinClassName;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    bool IsWindowed() const override { return true; }

    HWND GetHandle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    void HandleNeeded();
    // The control of a window of the class library, or null.
    static TWinControl* FindControl(HWND hwnd);
    // Detaches the control from its window and leaves the window alive (or,
    // given a window, attaches that window without creating one).
    HWND GetWindowHandle() const { return handle_; }
    void SetWindowHandle(HWND hwnd);
    HWND GetParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND hwnd);
    // Mirrors the children's places left to right inside the client area
    // (and theirs in turn with allLevels).
    virtual void FlipChildren(bool allLevels);

    void DestroyHandle();
    void RecreateWnd();

    int ControlCount() const { return static_cast<int>(controls_.size() + winControls_.size()); }
    // 0-based: windowless controls first, then windowed ones, each in
    // z-order from the bottom.
    TControl* Controls(int index) const;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    bool ContainsControl(TControl* control) const;
    TControl* ControlAtPos(const TPoint& pos, bool allowDisabled, bool allowWinControls = false);

    virtual void AlignControls(TControl* control, TRect& rect);
    void Realign();
    void DisableAlign() { ++alignLevel_; }
    void EnableAlign();
    virtual void AdjustClientRect(TRect& rect);

    TBrush* GetBrush() const { return brush_.get(); }
    int GetBorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);

    void PaintHandler(TMessage& message);
    void PaintControls(HDC dc, TControl* first);
    virtual void PaintWindow(HDC dc);

    int GetTabOrder() const;
    void SetTabOrder(int value);
    bool GetTabStop() const { return tabStop_; }
    void SetTabStop(bool value);
    virtual bool CanFocus();
    virtual bool Focused();
    virtual void SetFocus();
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                 bool checkParent);
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
    void GetTabOrderList(std::vector<TWinControl*>& list);

    TRect GetClientRect() override;
    TPoint GetClientOrigin() override;
    void SetBounds(int left, int top, int width, int height) override;
    bool Showing() const override;
    void Invalidate() override;
    void Repaint() override;
    void Update() override;
    void SetParent(TWinControl* parent) override;
    // Scales the children with the control.
    void ChangeScale(int m, int d) override;

    void WndProc(TMessage& message) override;
    void Dispatch(TMessage& message) override;
    void DefaultHandler(TMessage& message) override;
    void DefWndProc(TMessage& message);
    // Sends a message to every child until one answers non-zero.
    void Broadcast(TMessage& message);
    void NotifyControls(UINT msg);

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    friend class TCustomForm;
    friend class TControl;

    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    virtual void CreateWindowHandle(const TCreateParams& params);
    virtual void DestroyWnd();
    virtual void DestroyWindowHandle();
    virtual void CreateHandle();
    // Gives the window the control's font (WM_SETFONT), at creation and on
    // every change of the font.
    void SendFont();
    // A control over a built-in window class ("EDIT"...).
    void CreateSubClass(TCreateParams& params, const char* className);

    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyUp(WORD& key, TShiftState shift);
    virtual void KeyPress(char& key);
    bool DoKeyDown(TMessage& m);
    bool DoKeyUp(TMessage& m);
    bool DoKey(TMessage& m, bool down);
    bool DoKeyPress(TMessage& m);
    virtual void DoEnter();
    virtual void DoExit();
    void BoundsChanged() override;
    void UpdateBounds();
    void UpdateShowing();
    void RemoveFocus(bool removing);
    bool IsMenuKey(TMessage& m);

    HWND handle_ = nullptr;
    WNDPROC defWndProc_ = nullptr;
    HWND parentWindow_ = nullptr;
    std::vector<TControl*> controls_;       // windowless, bottom first
    std::vector<TWinControl*> winControls_; // windowed, bottom first
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = false;
    std::unique_ptr<TBrush> brush_;
    int borderWidth_ = 0;
    int alignLevel_ = 0;
    // The box of the paint being handled (everything outside a paint).
    TRect paintBox_{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};

private:
    void InsertIntoLists(TControl* control);
    void ControlMessage(TMessage& m);
    void KeyMessage(TMessage& m);
    bool MouseToControl(TMessage& m);
    void DoPosition(TControl* control, TAlign align, TRect& rect, const TPoint& parentSize);
    friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
    friend void MainWndProc(TWinControl*, TMessage&);
};

// ---------------------------------------------------------------------------
// Painted controls

// A control's canvas draws through GetDC of its window, clipped to the
// control (TControlCanvas, declared with the canvases).

class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner);
    ~TCustomControl() override;
    TCanvas* GetCanvas() const { return canvas_.get(); }

protected:
    virtual void Paint() {}
    void PaintWindow(HDC dc) override;
    void Dispatch(TMessage& message) override;

private:
    std::unique_ptr<TControlCanvas> canvas_;
};

class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;
    TCanvas* GetCanvas() const { return canvas_.get(); }

protected:
    virtual void Paint() {}
    void Dispatch(TMessage& message) override;

private:
    std::unique_ptr<TControlCanvas> canvas_;
};

// ---------------------------------------------------------------------------
// Keys, focus and help

// The form holding a control (the top of its parent chain when that is a
// form), or null.
TCustomForm* GetParentForm(TControl* control);
// Whether caption marks the key's letter with "&".
bool IsAccel(WORD vk, const AnsiString& caption);
// The shift state a key message's data and the key state give.
TShiftState KeyDataToShiftState(LPARAM keyData);
TShiftState KeyboardStateToShiftState();

// The class library's step before TranslateMessage: offers a retrieved key
// to the focus control (CN_KEYDOWN, CN_CHAR...); true when a control took
// it, so that it is neither translated nor dispatched.
bool IsKeyMsg(MSG& msg);

// Called with the help context a control asked for (F1 or InvokeHelp);
// without one set (null restores that), the help service's Context.
using THelpFunction = std::function<bool(int context)>;
THelpFunction SetHelpFunction(THelpFunction function);
bool InvokeHelp(int context);

// The control that holds the mouse capture for its parent window, or null.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
// The control the mouse is over (CM_MOUSEENTER / CM_MOUSELEAVE follow it).
TControl* GetMouseControl();

// ---- The control under a point (Control.cpp) ----
// The control of the class library at a screen point: the deepest
// windowed control whose window is there, or the windowless child of it
// there (a disabled one only with allowDisabled); null outside the class
// library's windows.
TControl* FindDragTarget(const TPoint& pos, bool allowDisabled);

// ---------------------------------------------------------------------------
// ---- Hints (HintWindow.cpp; the application's part in ApplicationHints.cpp) ----

class THintWindow;
// Makes a hint window of one class; NewHintWindow<T> makes a T.
using THintWindowClass = THintWindow* (*)(TComponent* owner);
template <class T> THintWindow* NewHintWindow(TComponent* owner) {
    return new T(owner);
}

// The hint about to show, which CM_HINTSHOW lets the control change.
// HintPos is in screen coordinates, CursorRect and CursorPos in the
// control's client coordinates.
struct THintInfo {
    TControl* HintControl = nullptr;
    THintWindowClass HintWindowClass = nullptr; // null: THintWindow
    TPoint HintPos;                             // the window's top-left
    int HintMaxWidth = 0;                       // the window's widest
    TColor HintColor = clInfoBk;
    TRect CursorRect; // the hint stays while the mouse is inside
    TPoint CursorPos;
    int ReshowTimeout = 0; // above 0: asked again after that many ms
    int HideTimeout = 0;   // ms shown; INT_MAX (or none above 0): never hides on time
    AnsiString HintStr;    // its part before "|" shows
    void* HintData = nullptr;
};

struct TCMHintShow : TMessageView {
    using TMessageView::TMessageView;
    THintInfo* HintInfo() const { return reinterpret_cast<THintInfo*>(Message.LParam); }
};

// A hint: a top-level window drawn by the layer in Color (clInfoBk) inside
// a one-pixel frame and BorderWidth, its text (lines broken at CR LF) in
// Screen->HintFont's colour. It is never activated and the mouse passes
// through it to the window below. Its non-client area (the frame and the
// border) is painted by NCPaint from WM_NCPAINT, which a descendant may
// take over.
class THintWindow : public TCustomControl {
public:
    explicit THintWindow(TComponent* owner);

    // The window's whole rectangle, at the origin, for hint: its lines in
    // the canvas's font, wrapped to fit maxWidth (no limit when not above
    // 0), with the margins, the border and the frame.
    virtual TRect CalcHintRect(int maxWidth, const AnsiString& hint, void* data);
    // Shows hint as the window's text in rect (screen coordinates, moved
    // inside the desktop), above every window, without activating it.
    virtual void ActivateHint(const TRect& rect, const AnsiString& hint);
    virtual void ActivateHintData(const TRect& rect, const AnsiString& hint, void* data);
    // Hides the window and frees it; the next activation makes a new one.
    void ReleaseHandle();

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    // The non-client area in the window's device context: the border in
    // Color inside a frame of clWindowFrame.
    virtual void NCPaint(HDC dc);
    void Dispatch(TMessage& message) override;
};
