#pragma once
// Forms of the class library: top-level windowed controls shown and hidden
// through Visible, modal through ShowModal, with their active control, key
// preview, short cuts and dialog keys; frames; the application object
// (`Application`: the message loop, exceptions, help, hints) and the
// screen (`Screen`: metrics, forms, cursors).
//
// A form is built by its constructor, which calls the form's builder, and
// made with NewForm<T>(owner, args...) or Application->CreateForm: both
// run AfterConstruction once the constructor body has finished, which
// applies what the builder asked for (client size, scaling, Visible) and
// fires OnCreate. OnDestroy runs while the children are still there:
// before any destructor when the form is freed by its owner, its parent,
// Release or the end of Application->Run; from TCustomForm's destructor
// (after a derived class's) when it is deleted directly.

#include "Controls.h"
#include "Mdi.h"
#include "ScrollBox.h"

#include <exception>
#include <utility>
class TMainMenu;

using TShortCutEvent = std::function<void(TWMKey& Msg, bool& Handled)>;

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TBorderIconItem { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIconItem>;
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TTileMode { tbHorizontal, tbVertical };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TApplication;

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    TWinControl* GetActiveControl() const { return activeControl_; }
    // EInvalidOperation "Cannot focus a disabled or invisible window" for a
    // control that cannot take the focus.
    void SetActiveControl(TWinControl* control);
    bool GetKeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool value) { keyPreview_ = value; }
    bool GetActive() const { return active_; }
    // CM_CANCELMODE (sender as LParam) to the active control, and in an MDI
    // frame to its active child's: a press elsewhere ends what they track.
    void SendCancelMode(TControl* sender);
    TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);

    // The focus moved to control: CM_EXIT and CM_ENTER along the chain from
    // the old focus control to the new one. False when a handler moved the
    // focus elsewhere meanwhile.
    bool SetFocusedControl(TWinControl* control);
    void DefocusControl(TWinControl* control, bool removing);
    void FocusControl(TWinControl* control);
    virtual bool IsShortCut(TWMKey& message);

    // The main menu shown in the form's menu band.
    TMainMenu* GetMenu() const { return menu_; }
    void SetMenu(TMainMenu* menu);

    TShortCutEvent OnShortCut;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

    int GetAccessibleRole() const override { return ROLE_SYSTEM_CLIENT; }

    // The frame. A form given a Parent becomes a child window there.
    TBorderIcons GetBorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TFormStyle GetFormStyle() const { return formStyle_; }
    // fsStayOnTop changes a shown window in place.
    void SetFormStyle(TFormStyle style);
    TPosition GetPosition() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TWindowState GetWindowState();
    void SetWindowState(TWindowState state);
    // The form's own icon; without one its window shows the application's.
    HICON GetIcon() const { return icon_; }
    void SetIcon(HICON icon);
    const AnsiString& GetHelpFile() const { return helpFile_; }
    void SetHelpFile(const AnsiString& file) { helpFile_ = file; }

    // Client sizes are the Windows values whatever the frame; asked for
    // while the form is being built they hold also after a later change
    // of the border style.
    void SetClientWidth(int value);
    void SetClientHeight(int value);
    void SetClientSize(int width, int height) {
        SetClientWidth(width);
        SetClientHeight(height);
    }
    void SetBounds(int left, int top, int width, int height) override;

    // A Scaled form is scaled from PixelsPerInch (the one it was designed
    // at, 96 unless the builder says otherwise) to the screen's once built.
    bool GetScaled() const { return scaled_; }
    void SetScaled(bool value) { scaled_ = value; }
    int GetPixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value);
    void ChangeScale(int m, int d) override;

    // Showing and closing.
    void Show();
    void Close();
    virtual bool CloseQuery();
    // Frees the form from a posted message, after the handler running now.
    void Release();
    TModalResult GetModalResult() const { return modalResult_; }
    // Set while the form is modal, it ends the modal loop, also when set
    // from a handler that runs while the loop waits.
    void SetModalResult(TModalResult value);
    // EInvalidOperation "Cannot make a visible window modal" for a shown
    // form. Runs the application's loop until ModalResult is set (or the
    // application terminates: mrCancel), with every other top-level window
    // of the program disabled.
    virtual TModalResult ShowModal();
    bool IsModal() const { return modal_; }

    TCanvas* GetCanvas() const { return canvas_.get(); }

    // Multiple documents. An fsMDIForm holds the "MDICLIENT" window
    // (ClientHandle) in the room its aligned controls leave, drawn in the
    // form's Color; fsMDIChild forms (EInvalidOperation "Cannot create
    // form. No MDI forms are currently active" unless the main form is one)
    // are that window's children, shown and activated when made, and
    // minimised when closed unless OnClose says otherwise. The children
    // come in the order they were made.
    HWND GetClientHandle() const { return clientHandle_; }
    int GetMDIChildCount();
    TCustomForm* MDIChildren(int index);
    TCustomForm* GetActiveMDIChild();
    TTileMode GetTileMode() const { return tileMode_; }
    void SetTileMode(TTileMode mode) { tileMode_ = mode; }
    void Cascade();
    void Tile();
    void ArrangeIcons();
    void Next();
    void Previous();
    void DefaultHandler(TMessage& message) override;
    void AlignControls(TControl* control, TRect& rect) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    void AfterConstruction() override;
    void BeforeDestruction() override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void CreateWindowHandle(const TCreateParams& params) override;
    void Dispatch(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void PaintWindow(HDC dc) override;
    virtual void Activate();
    virtual void Deactivate();
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void Paint();

private:
    friend class TApplication;
    void SetActive(bool active);
    void SetWindowFocus();
    bool SendFocusMessage(TWinControl* control, UINT msg);
    void ApplyWindowState();
    void ApplyPosition();
    void CloseModal();
    void KeepBuiltClientSize();
    void SetClientExtent(int value, bool width);
    void CreateMDIClient();
    void MDIChildParams(TCreateParams& params);
    HWND DefaultOwnerWindow() const;
    void MDIActivated(bool active);
    // WM_SETICON (ICON_BIG) with Icon, else Application->Icon.
    void ShowIcon();

    TWinControl* activeControl_ = nullptr;
    TWinControl* focusedControl_ = nullptr;
    bool keyPreview_ = false;
    bool active_ = false;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    HICON icon_ = nullptr;
    AnsiString helpFile_;
    int clientWidth_ = -1; // asked for while building
    int clientHeight_ = -1;
    bool settingClient_ = false;
    bool scaled_ = true;
    int pixelsPerInch_ = 96;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool placed_ = false; // a window was made: later ones keep its place
    bool building_ = false;
    bool created_ = false;                // AfterConstruction has run
    bool destroyed_ = false;              // OnDestroy has run
    TWindowState windowState_ = wsNormal; // asked for while hidden
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<TControlCanvas> canvas_;
    friend class TMainMenu;
    TMainMenu* menu_ = nullptr;
    HWND clientHandle_ = nullptr;
    TTileMode tileMode_ = tbHorizontal;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};

// A windowed control with a builder of its own, placed into a form or
// another control like any child. Made with NewForm<T>(owner, args...),
// which runs AfterConstruction (Loaded, scaling) after the builder.
// Designed at 96 pixels per inch, a frame placed into a form of another
// resolution is scaled to the form's.
class TCustomFrame : public TWinControl {
public:
    explicit TCustomFrame(TComponent* owner);
    void AfterConstruction() override;
    void SetParent(TWinControl* parent) override;
    int GetPixelsPerInch() const { return pixelsPerInch_; }

protected:
    void CreateParams(TCreateParams& params) override;

private:
    int pixelsPerInch_ = 96;
};

class TFrame : public TCustomFrame {
public:
    using TCustomFrame::TCustomFrame;
};

namespace forms_detail {
// NewForm marks the next form or frame constructed as being built.
void ExpectBuild();
void CancelBuild(int expected);
int PendingBuilds();

// Constructs T(owner, args...) marked as being built.
template <class T, class... Args> T* Build(TComponent* owner, Args&&... args) {
    const int before = PendingBuilds();
    ExpectBuild();
    T* form = nullptr;
    try {
        form = new T(owner, std::forward<Args>(args)...);
    } catch (...) {
        CancelBuild(before);
        throw;
    }
    CancelBuild(before);
    return form;
}
} // namespace forms_detail

// Constructs a form (or frame) T with its owner, then runs its
// AfterConstruction. The owner owns it; without an owner the caller does.
template <class T, class... Args> T* NewForm(TComponent* owner, Args&&... args) {
    T* form = forms_detail::Build<T>(owner, std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}

// ---------------------------------------------------------------------------
// Hints

// The part of a hint before "|" (all of it without one), and the part after.
AnsiString GetShortHint(const AnsiString& hint);
AnsiString GetLongHint(const AnsiString& hint);

// ---------------------------------------------------------------------------
// Help commands

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_CONTENTS = 0x0003;
inline constexpr UINT HELP_INDEX = 0x0003;
inline constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
inline constexpr UINT HELP_FINDER = 0x000B;
inline constexpr UINT HELP_SETPOPUP_POS = 0x000D;

// What HelpCommand hands on: the help file, the command and its data, and
// the place HELP_SETPOPUP_POS gave for the next pop-up (screen
// coordinates).
struct THelpRequest {
    AnsiString HelpFile;
    UINT Command = 0;
    ULONG_PTR Data = 0;
    POINT PopupPos{0, 0};
};
// The help service takes the requests here; none installed, HELP_CONTEXT
// and HELP_CONTEXTPOPUP go to the controls core's help function with their
// context, and HELP_CONTENTS and HELP_FINDER with context 0. Answers the
// previous one; null restores the default.
using THelpCommandFunction = std::function<bool(const THelpRequest& request)>;
THelpCommandFunction SetHelpCommandFunction(THelpCommandFunction function);

// ---------------------------------------------------------------------------
// The box ShowException shows: the title and the text. The default hands
// the text to ShowMessage; the dialog service puts its own in. Answers the
// previous one; null restores the default.
using TExceptionBoxFunction = std::function<void(const AnsiString& title, const AnsiString& text)>;
TExceptionBoxFunction SetExceptionBoxFunction(TExceptionBoxFunction function);

// ---------------------------------------------------------------------------
// The application

using TMessageEvent = std::function<void(MSG& Msg, bool& Handled)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, Exception* E)>;
using TShowHintEvent = std::function<void(AnsiString& HintStr, bool& CanShow, THintInfo& HintInfo)>;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    // Starts the GUI: the toolkit, the exception handler of the pump, the
    // sound service as the layer's sound.
    void Initialize();

    // Constructs T(this, args...), stores it in `reference`, then runs its
    // AfterConstruction; the first form made so becomes the main form.
    template <class T, class... Args> void CreateForm(T*& reference, Args&&... args) {
        Initialize();
        reference = forms_detail::Build<T>(this, std::forward<Args>(args)...);
        if (mainForm_ == nullptr) {
            mainForm_ = reference;
        }
        reference->AfterConstruction();
    }

    // Shows the main form and runs the loop until WM_QUIT; then destroys
    // the forms it owns without their OnClose. Without a main form it
    // returns at once. While it runs, SIGTERM, SIGINT and SIGHUP close the
    // main form as its Close does (on the UI thread, OnCloseQuery and
    // OnClose included); a second such signal ends the process at once
    // with 128 + the signal's number.
    void Run();
    void Terminate();
    bool GetTerminated() const { return terminated_; }
    // The program holds the desktop's activation: one of its windows is the
    // foreground window.
    bool GetActive() const;
    // Retrieves one message: WM_QUIT sets Terminated; any other goes to
    // OnMessage, the key step and dispatch. False when none was waiting.
    bool ProcessMessage(MSG& msg);
    void ProcessMessages();
    // One message, or, with none waiting, Idle.
    void HandleMessage();
    // OnIdle, the hint of the control under the mouse, then (when OnIdle
    // says it is done) a wait for the next message.
    void Idle(const MSG& msg);

    // The handler of exceptions that escape message handlers; call in a
    // catch block. The layer's Exception goes to OnException, else to
    // ShowException; another exception's text is shown. An exception
    // thrown while one is handled goes to standard error.
    void HandleException(TObject* sender);
    void HandleException(TObject* sender, std::exception_ptr error);
    void ShowException(Exception* e);

    const AnsiString& GetTitle() const { return title_; }
    void SetTitle(const AnsiString& title);
    // The icon of the forms without one of their own: the resource
    // "MAINICON" (null without it) unless set; setting it, null included,
    // changes their windows' icon.
    HICON GetIcon();
    void SetIcon(HICON icon);
    AnsiString GetExeName() const;
    // A hidden top-level window of the application.
    HWND GetHandle();
    TCustomForm* GetMainForm() const { return mainForm_; }
    const AnsiString& GetHint() const { return hint_; }
    void SetHint(const AnsiString& hint);
    bool GetShowMainForm() const { return showMainForm_; }
    void SetShowMainForm(bool value) { showMainForm_ = value; }
    const AnsiString& GetHelpFile() const { return helpFile_; }
    void SetHelpFile(const AnsiString& file) { helpFile_ = file; }
    // To the help service: HELP_CONTEXT (1), HELP_CONTENTS (3),
    // HELP_CONTEXTPOPUP (8), HELP_SETPOPUP_POS (13, data MAKELONG(x, y)).
    bool HelpCommand(UINT command, ULONG_PTR data);
    bool HelpContext(int context);
    void Minimize();
    void Restore();
    void BringToFront();

    TMessageEvent OnMessage;
    TIdleEvent OnIdle;
    TExceptionEvent OnException;
    TNotifyEvent OnHint;

    // ---- Hints (ApplicationHints.cpp) ----
    // On the layer's clock: the mouse resting HintPause ms over a control
    // whose ShowHint holds (else over the nearest parent whose does) calls
    // ActivateHint; coming from a shown hint, HintShortPause ms. A shown
    // hint goes after its HideTimeout (HintHidePause unless the control
    // says otherwise), when the mouse leaves its CursorRect or the
    // program's windows, at a key or a mouse button, and on CancelHint.
    bool GetShowHint() const { return showHint_; }
    void SetShowHint(bool value);
    int GetHintPause() const { return hintPause_; }
    void SetHintPause(int ms) { hintPause_ = ms; }
    int GetHintShortPause() const { return hintShortPause_; }
    void SetHintShortPause(int ms) { hintShortPause_ = ms; }
    int GetHintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int ms) { hintHidePause_ = ms; }
    TColor GetHintColor() const { return hintColor_; }
    void SetHintColor(TColor color) { hintColor_ = color; }
    // Whether hints name the shortcut of what they describe (the toolbar
    // library appends it); on by default, as in the class library.
    bool GetHintShortCuts() const { return hintShortCuts_; }
    void SetHintShortCuts(bool value) { hintShortCuts_ = value; }
    // Shows at once the hint of the control at cursorPos (screen
    // coordinates) whose ShowHint holds (else of its nearest parent whose
    // does), while the application's ShowHint is on; none there cancels the
    // hint. CM_HINTSHOW with the hint's THintInfo, then OnShowHint, may
    // change or refuse it; the part of HintStr before "|", when not empty,
    // shows in a window of HintWindowClass at HintPos (just below the
    // point), kept inside the work area. A later call replaces text and
    // place.
    void ActivateHint(const TPoint& cursorPos);
    // Hides the hint and forgets its control.
    void CancelHint();
    // Hides the hint; its control stays, so the mouse resting in its
    // CursorRect does not bring it back.
    void HideHint();
    TShowHintEvent OnShowHint;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TCustomForm;
    friend struct ApplicationAccess;
    void ShowText(const AnsiString& text);
    void Reset();

    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool showMainForm_ = true;
    bool handling_ = false;
    AnsiString title_;
    AnsiString hint_;
    AnsiString mouseHint_; // the hint under the mouse at the last idle
    AnsiString helpFile_;
    POINT popupPos_{0, 0};
    HWND handle_ = nullptr;
    HICON icon_ = nullptr;
    bool iconSet_ = false; // loaded or set

    // ---- Hints (ApplicationHints.cpp) ----
    friend struct ApplicationHints;
    enum class THintTimer { none, show, hide };
    void HintMouseMessage(TControl* control, const TPoint& screen);
    void HintTimerExpired();
    void StartHintTimer(int ms, THintTimer mode);
    void StopHintTimer();
    void ResetHints();
    bool showHint_ = true;
    int hintPause_ = 500;
    int hintShortPause_ = 50;
    int hintHidePause_ = 2500;
    bool hintShortCuts_ = true;
    TColor hintColor_ = clInfoBk;
    TControl* hintControl_ = nullptr; // the control the mouse rests over
    TRect hintCursorRect_;            // screen coordinates
    bool hintActive_ = false;         // a hint shows, or the next one follows
    THintTimer hintTimer_ = THintTimer::none;
    std::unique_ptr<THintWindow> hintWindow_;
    THintWindowClass hintWindowClass_ = nullptr;
};

// ---------------------------------------------------------------------------
// The screen

class TScreen;

// Screen->Cursors[n] = LoadCursor(HInstance, "Name"): a slot of the cursor
// table. An empty slot shows the default cursor.
class TScreenCursors {
public:
    class Slot {
    public:
        Slot(TScreen* screen, TCursor index) : screen_(screen), index_(index) {}
        Slot& operator=(HCURSOR cursor);
        operator HCURSOR() const;

    private:
        TScreen* screen_;
        TCursor index_;
    };
    explicit TScreenCursors(TScreen* screen) : screen_(screen) {}
    Slot operator[](TCursor index) const { return Slot(screen_, index); }

private:
    TScreen* screen_;
};

class TScreen : public TComponent {
public:
    explicit TScreen(TComponent* owner);
    ~TScreen() override;

    // 96 times the screen's device pixel ratio.
    int GetPixelsPerInch() const;
    int GetWidth() const;
    int GetHeight() const;
    TRect GetWorkAreaRect() const;
    TRect GetDesktopRect() const;

    // The forms that exist, in the order they were made.
    int GetFormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int index) const;
    // The form whose window is active, and the control with the focus.
    TCustomForm* GetActiveForm() const;
    TWinControl* GetActiveControl() const;

    TScreenCursors Cursors{this};
    HCURSOR GetCursors(TCursor index) const;
    void SetCursors(TCursor index, HCURSOR cursor);
    // A value other than crDefault sets or replaces the one override of
    // every window's cursor; crDefault removes it.
    TCursor GetCursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    // ---- Hints ----
    // The font of hint windows made from now on: the controls' default
    // font in clInfoText.
    TFont* GetHintFont() const { return hintFont_.get(); }
    void SetHintFont(const TFont* font) { hintFont_->Assign(font); }

private:
    friend class TCustomForm;
    friend struct ScreenAccess;
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    void Reset();

    std::vector<TCustomForm*> forms_;
    std::vector<std::pair<TCursor, HCURSOR>> cursors_;
    TCursor cursor_ = crDefault;
    std::unique_ptr<TFont> hintFont_;
};

// The program's application and screen objects, made on first use.
struct TApplicationRef {
    TApplication* operator->() const { return Get(); }
    operator TApplication*() const { return Get(); }
    static TApplication* Get();
};
struct TScreenRef {
    TScreen* operator->() const { return Get(); }
    operator TScreen*() const { return Get(); }
    static TScreen* Get();
};
inline constexpr TApplicationRef Application{};
inline constexpr TScreenRef Screen{};
