// A walking skeleton of the window layer: a frameless window with a painted
// panel, a single-line edit with a badge above it, and a tab strip whose
// parent refuses the third tab, driven through the toolkit's input
// delivery. Prints what it sees; with a file name, saves the window's
// capture as PNG.
//
// With --controls, the same for the class library's controls: a form with
// aligned panels, an anchored paint box, three focusable controls and a
// framed child window; prints bounds, bevel pixels, the tab order, the
// framed window's non-client answers and the help context F1 finds.
//
// With --dialog and --form, the class library's forms on the test kit's
// virtual clock, run by the program's own loops (the modal loop, the
// application's loop): the message dialog with its parts, answered by Tab
// and Return; a form with a main menu, an action, a page control, a track
// bar, an edit and a status bar, driven by keys and clicks. Each prints
// what it sees and "failed: ..." for every step that did not do what it
// should (exit status 1).

#include "platform/gui/ActnList.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

// These four handles belong to the mode without a switch: main fills them and FrameProc and NameOf
// compare against them. Messages that arrive while CreateWindowExA is still running find the
// handle null, so they fall through to DefWindowProcA. RunControls and RunForm have locals named
// panel and edit that hide these.
HWND panel = nullptr;
HWND edit = nullptr;
HWND badge = nullptr;
HWND tabs = nullptr;
int changes = 0;

// Answers WM_PAINT. BeginPaint also validates the update region; without it the paint message
// would come back at once and the inner loop of Drain would not run dry.
void Fill(HWND hwnd, COLORREF colour) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
}

// The window procedure of "SkeletonWindow", hence of top, panel and badge alike. The edit and the
// tab strip have procedures of their own and report to their parent, top, through WM_COMMAND and
// WM_NOTIFY.
LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        ++changes;
        return 0;
    }
    if (msg == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (nm != nullptr && nm->hwndFrom == tabs && nm->code == TCN_SELCHANGING) {
            // The third tab is refused: is the press on it?
            const DWORD pos = GetMessagePos();
            // The position packs two signed 16-bit screen coordinates. The cast keeps the sign:
            // 0xFFF6 is -10, a point left of or above the primary screen, and not 65526.
            POINT p{static_cast<int16_t>(LOWORD(pos)), static_cast<int16_t>(HIWORD(pos))};
            // TCM_GETITEMRECT answers in the strip's client coordinates, so the point must be in
            // them too before the two are compared.
            ScreenToClient(tabs, &p);
            RECT three{};
            SendMessageA(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&three));
            // For TCN_SELCHANGING a TRUE answer keeps the present tab and FALSE lets the change go
            // on.
            return three.Contains(p) ? TRUE : FALSE;
        }
        return 0;
    }
    if (msg == WM_PAINT && (hwnd == panel || hwnd == badge)) {
        Fill(hwnd, hwnd == panel ? RGB(0, 128, 128) : RGB(255, 0, 0));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void Drain() {
    // PeekMessage loops only: the toolkit gets its round inside them.
    for (int round = 0; round < 20; ++round) {
        // An empty queue ends only the inner loop. The next round picks up what was posted in the
        // meantime, so a single pass would not do.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

POINT Centre(HWND top, HWND child, const RECT& r) {
    // `r` is in the child's client coordinates and the result in those of `top`, which the mouse
    // input takes. For 0,0,40,20 in a child whose client area starts at 10,100 the middle 20,10
    // becomes 30,110.
    POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    MapWindowPoints(child, top, &p, 1);
    return p;
}

void Click(HWND top, POINT p) {
    // The move comes first, so that the pointer is already at `p` when the button goes down. The
    // queue is drained at the end because this mode has no message loop of its own.
    LayerTest::QtMouse(top, RawMouseKind::Move, p);
    LayerTest::QtMouse(top, RawMouseKind::Press, p, 1);
    LayerTest::QtMouse(top, RawMouseKind::Release, p, 1);
    Drain();
}

void PrintColour(const char* name, COLORREF c) {
    // CLR_INVALID has all bits set, so without this test a missing pixel would print as white,
    // 255,255,255.
    if (c == CLR_INVALID) {
        std::printf("%s none\n", name);
    } else {
        std::printf("%s %d,%d,%d\n", name, GetRValue(c), GetGValue(c), GetBValue(c));
    }
}

const char* NameOf(HWND h) {
    if (h == panel) {
        return "panel";
    }
    if (h == edit) {
        return "edit";
    }
    if (h == badge) {
        return "badge";
    }
    if (h == tabs) {
        return "tabs";
    }
    return "none";
}

// ---------------------------------------------------------------------------
// --controls

class FocusBox : public TCustomControl {
public:
    // A custom control is not a tab stop by itself; without this the Tab key would pass it by.
    explicit FocusBox(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }

protected:
    void Paint() override {
        TCanvas* c = GetCanvas();
        c->GetBrush()->SetColor(Focused() ? clHighlight : clWindow);
        c->FillRect(GetClientRect());
    }
};

class FramedWindow : public TWinControl {
public:
    using TWinControl::TWinControl;

protected:
    // The base class fills the parameters first, and the style is then added to them. The sizing
    // frame makes the window larger than its client area, which is what the "nc" line measures.
    void CreateParams(TCreateParams& params) override {
        TWinControl::CreateParams(params);
        params.Style |= WS_THICKFRAME;
    }
};

void DrainControls() {
    for (int round = 0; round < 20; ++round) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The class library sees each message before dispatch. One that it has taken must not
            // be dispatched as well, or the key would be handled twice.
            if (!PreTranslate(msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
}

void PrintBounds(const char* what, const char* name, const TRect& r) {
    std::printf("%s %s %d,%d,%d,%d\n", what, name, r.Left, r.Top, r.Right, r.Bottom);
}

// Drains before it returns, so the caller can read the focus straight away. Keystroke leaves that
// to a running loop.
void PressKey(HWND top, UINT vk) {
    LayerTest::QtKey(top, true, vk);
    LayerTest::QtKey(top, false, vk);
    DrainControls();
}

int RunControls() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption("qvskeleton");
    form->SetBounds(100, 100, 320, 240);
    // SetBounds gives the outer size; the client size set after it replaces that, so the
    // coordinates below count on a 300 x 200 area whatever the frame takes.
    form->SetClientWidth(300);
    form->SetClientHeight(200);

    // The form owns every component made with it as the owner and frees them when it goes, so none
    // is deleted here.
    auto* top = new TPanel(form.get());
    top->SetName("top");
    top->SetParent(form.get());
    top->SetAlign(alTop);
    top->SetHeight(30);
    top->SetBevelOuter(bvRaised);

    auto* body = new TPanel(form.get());
    body->SetName("body");
    body->SetBevelOuter(bvNone);
    body->SetParent(form.get());
    // Takes what the aligned panel above leaves: 300 x 170 of the 300 x 200 client area, under a
    // top panel 30 high.
    body->SetAlign(alClient);
    // The boxes set no help context of their own, so F1 pressed in one of them has to find this
    // one through the parent.
    body->SetHelpContext(42);

    auto* mark = new TPaintBox(form.get());
    mark->SetName("mark");
    mark->SetParent(body);
    mark->SetBounds(240, 10, 50, 20);
    // Anchored to the right but not to the left, the box keeps its distance to the right edge and
    // its width. It ends at 290 of 300, so the gap is 10.
    mark->SetAnchors(TAnchors{akTop, akRight});

    FocusBox* boxes[3] = {};
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        boxes[i] = new FocusBox(form.get());
        boxes[i]->SetName(names[i]);
        boxes[i]->SetParent(body);
        boxes[i]->SetBounds(10 + 60 * i, 50, 50, 20);
    }
    // The middle box stays in the tab order but cannot take the focus, so Tab has to skip it.
    boxes[1]->SetEnabled(false);

    auto* framed = new FramedWindow(form.get());
    framed->SetName("framed");
    framed->SetParent(body);
    framed->SetBounds(10, 80, 100, 50);
    // Set after the bounds, so that 100 x 50 is the client area and the frame comes on top of it.
    framed->SetClientWidth(100);
    framed->SetClientHeight(50);

    form->Show();
    DrainControls();

    PrintBounds("bounds", "top", top->GetBoundsRect());
    PrintBounds("bounds", "body", body->GetBoundsRect());
    PrintBounds("bounds", "mark", mark->GetBoundsRect());
    // The form grows by 100, so the anchored box should move from Left 240 to 340 and stay 50
    // wide.
    form->SetClientWidth(400);
    DrainControls();
    PrintBounds("resized", "mark", mark->GetBoundsRect());

    // Any paint still due is done now, for the capture below reads pixels.
    UpdateWindow(form->GetHandle());
    DrainControls();
    const CapturedImage panel = LayerTest::Capture(top->GetHandle());
    // The opposite corners of the raised bevel: the top left one lies on its light edge, the
    // bottom right one on its dark edge.
    const COLORREF light = panel.At(0, 0);
    const COLORREF dark = panel.At(panel.width - 1, panel.height - 1);
    std::printf("bevel %d,%d,%d %d,%d,%d\n", GetRValue(light), GetGValue(light), GetBValue(light),
                GetRValue(dark), GetGValue(dark), GetBValue(dark));

    const HWND formWindow = form->GetHandle();
    // The walk starts on "a". With "b" disabled, three presses should print c, a, c, which shows
    // both the skip and the wrap at the end.
    boxes[0]->SetFocus();
    DrainControls();
    std::printf("tab");
    for (int i = 0; i < 3; ++i) {
        PressKey(formWindow, VK_TAB);
        TWinControl* focused = TWinControl::FindControl(GetFocus());
        std::printf(" %s", focused != nullptr ? focused->GetName().c_str() : "none");
    }
    std::printf("\n");

    RECT wr{};
    GetWindowRect(framed->GetHandle(), &wr);
    POINT origin{0, 0};
    ClientToScreen(framed->GetHandle(), &origin);
    // Takes offsets from the window's outer corner and adds the screen position, for WM_NCHITTEST
    // expects screen coordinates.
    const auto hit = [&](int x, int y) {
        return static_cast<int>(SendMessageA(framed->GetHandle(), WM_NCHITTEST, 0,
                                             MAKELPARAM(wr.Left + x, wr.Top + y)));
    };
    // The probes are a corner of the frame, the middle of the client area and a point by the right
    // edge. With a frame 4 wide the client columns are 4 to 103, so 104 is the first column of the
    // right border.
    std::printf("nc %d,%d %d,%d %d %d %d\n", wr.Width(), wr.Height(), origin.x - wr.Left,
                origin.y - wr.Top, hit(1, 1), hit(50, 25), hit(104, 30));

    int helpContext = 0;
    // The function holds a reference to a local variable, so it must be taken out again before
    // this function returns.
    SetHelpFunction([&helpContext](int context) {
        helpContext = context;
        return true;
    });
    boxes[2]->SetFocus();
    DrainControls();
    PressKey(formWindow, VK_F1);
    SetHelpFunction(nullptr);
    std::printf("help %d\n", helpContext);
    std::fflush(stdout);
    form.reset();
    return 0;
}

// ---------------------------------------------------------------------------
// --dialog and --form

// Counts the steps that did not do what they should, naming each.
class Checks {
public:
    // A failure is counted and printed but does not stop the run, so one run can report several.
    void Expect(bool ok, const std::string& what) {
        if (!ok) {
            ++failed_;
            std::printf("failed: %s\n", what.c_str());
        }
    }
    // The exit status is 1 however many steps failed. The output is flushed here, so this is to be
    // called last.
    int Status() const {
        std::fflush(stdout);
        return failed_ == 0 ? 0 : 1;
    }

private:
    int failed_ = 0;
};

// The component's class as the program names it ("TButton").
std::string ClassOf(const TComponent* c) {
    // Dereferencing the pointer gives the object's actual class and not TComponent. `c` must not
    // be null: typeid would throw.
    const char* mangled = typeid(*c).name();
    int status = 0;
    // The demangler allocates the name with malloc, so it is copied into `result` and then given
    // to free, which accepts null too. If demangling fails, the mangled name is returned.
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && name != nullptr ? name : mangled;
    std::free(name);
    return result;
}

std::string NameOfControl(HWND h) {
    TWinControl* c = TWinControl::FindControl(h);
    return c != nullptr && !c->GetName().IsEmpty() ? c->GetName().c_str() : "none";
}

// Only sends the input; the loop that runs the steps delivers it before the next step. `text` is
// what the key types and goes with the press alone, while keys such as Tab have none.
void Keystroke(HWND top, UINT vk, const char* text = nullptr) {
    LayerTest::QtKey(top, true, vk, text);
    LayerTest::QtKey(top, false, vk);
}

// A press and release of the left button at the centre of `r`, a
// rectangle of `control`'s client area.
void ClickAt(HWND top, HWND control, const RECT& r) {
    const POINT p = Centre(top, control, r);
    LayerTest::QtMouse(top, RawMouseKind::Move, p);
    LayerTest::QtMouse(top, RawMouseKind::Press, p, 1);
    LayerTest::QtMouse(top, RawMouseKind::Release, p, 1);
}

void ClickOn(HWND top, TWinControl* control) {
    const TRect r = control->GetClientRect();
    ClickAt(top, control->GetHandle(), RECT{r.Left, r.Top, r.Right, r.Bottom});
}

void SaveImage(const CapturedImage& image, const char* png, Checks& checks) {
    // Null means that no picture was asked for. A failed save counts as a failed step.
    if (png != nullptr) {
        checks.Expect(LayerTest::SavePng(image, png), std::string("cannot save ") + png);
    }
}

// The kit is started before any control exists. The steps must be queued before ShowModal, which
// does not return until the dialog is answered; they refer to locals, which live on while it runs.
int RunDialog(const char* png) {
    LayerTest::Init();
    Checks checks;
    const std::unique_ptr<TForm> dialog(CreateMessageDialog(
        "Delete the file?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel, mbHelp}));
    // The dialog may own components that are not controls and so have no bounds; the cast leaves
    // them out.
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
        auto* c = dynamic_cast<TControl*>(dialog->Components(i));
        if (c == nullptr) {
            continue;
        }
        const TRect r = c->GetBoundsRect();
        std::printf("%s %s \"%s\" %d,%d,%d,%d\n", c->GetName().c_str(), ClassOf(c).c_str(),
                    c->GetCaption().c_str(), r.Left, r.Top, r.Right, r.Bottom);
    }
    std::printf("form \"%s\" client %d,%d\n", dialog->GetCaption().c_str(),
                dialog->GetClientWidth(), dialog->GetClientHeight());

    // Each step runs once the modal loop has nothing left to do.
    const HWND window = dialog->GetHandle();
    std::string before;
    std::string after;
    CapturedImage image;
    bool stuck = false;
    // Each step first reads what the input of the step before did and then sends its own. The
    // effect of this Tab is therefore read in the next step.
    LayerTest::OnModalIdle([&] {
        before = NameOfControl(GetFocus());
        Keystroke(window, VK_TAB);
    });
    LayerTest::OnModalIdle([&] {
        after = NameOfControl(GetFocus());
        // The capture has to come before Return, which closes the dialog.
        image = LayerTest::Capture(window);
        Keystroke(window, VK_RETURN);
    });
    // A guard that gets its turn only if Return did not close the dialog. It then closes it with
    // mrCancel, so that ShowModal returns and the run reports the failure instead of hanging.
    LayerTest::OnModalIdle([&] {
        stuck = true;
        dialog->SetModalResult(mrCancel);
    });
    const int result = dialog->ShowModal();
    std::printf("focus %s tab %s\n", before.c_str(), after.c_str());
    std::printf("result %d\n", result);
    checks.Expect(before == "Yes", "the dialog opened with the focus on " + before);
    checks.Expect(after == "No", "Tab moved the focus to " + after);
    checks.Expect(!stuck, "Return left the dialog open");
    // Tab has moved from Yes to No, so Return must press the focused button and not the one that
    // had the focus at the start.
    checks.Expect(result == mrNo, "the dialog answered " + std::to_string(result));
    checks.Expect(
        image.width == dialog->GetClientWidth() && image.height == dialog->GetClientHeight(),
        "the capture is " + std::to_string(image.width) + "x" + std::to_string(image.height));
    SaveImage(image, png, checks);
    return checks.Status();
}

// The form's controls in the order they were made: class, name and bounds
// (the parent's client coordinates).
void PrintControls(TCustomForm* form) {
    // The form also owns actions and menu items, which are no controls; the cast passes over them.
    for (int i = 0; i < form->ComponentCount(); ++i) {
        if (auto* c = dynamic_cast<TControl*>(form->Components(i))) {
            const TRect r = c->GetBoundsRect();
            std::printf("%s %s %d,%d,%d,%d\n", ClassOf(c).c_str(), c->GetName().c_str(), r.Left,
                        r.Top, r.Right, r.Bottom);
        }
    }
}

void PrintMenu(const TMenuItem* item, int depth) {
    for (int i = 0; i < item->GetCount(); ++i) {
        const TMenuItem* child = item->Items(i);
        const AnsiString shortCut = ShortCutToText(child->GetShortCut());
        // The width 2 * depth applied to an empty string gives the indent: none at depth 0, two
        // blanks at depth 1. The recursion ends at items without children.
        std::printf("menu %*s%s%s%s\n", 2 * depth, "", child->GetCaption().c_str(),
                    shortCut.IsEmpty() ? "" : " ", shortCut.c_str());
        PrintMenu(child, depth + 1);
    }
}

// The owner frees the control, while the parent shows it and sets the origin of its bounds. The
// two differ for controls on a tab sheet: the form owns them and the sheet is their parent.
template <class T> T* Place(TComponent* owner, TWinControl* parent, const char* name) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    return c;
}

int RunForm(const char* png) {
    LayerTest::Init();
    Checks checks;
    TForm* form = nullptr;
    // The application owns the form, so it is not deleted here. The first form made this way is
    // the main form, and closing it ends the application's loop.
    Application->CreateForm(form);
    form->SetName("Skeleton");
    form->SetCaption("qvskeleton");
    form->SetBounds(100, 100, 420, 340);

    int opened = 0;
    auto* actions = new TActionList(form);
    actions->SetName("Actions");
    auto* open = new TAction(form);
    open->SetName("OpenAction");
    open->SetActionList(actions);
    open->SetCaption("&Open");
    open->SetShortCut(ShortCut('O', TShiftState{ssCtrl}));
    open->SetHint("Open|Opens a file");
    open->OnExecute = [&opened](TPersistent*) {
        ++opened;
        std::printf("open\n");
    };

    auto* menu = new TMainMenu(form);
    menu->SetName("Menu");
    auto* file = new TMenuItem(form);
    file->SetName("FileMenu");
    file->SetCaption("&File");
    menu->GetItems()->Add(file);
    auto* openItem = new TMenuItem(form);
    openItem->SetName("OpenItem");
    // The item takes its caption and short cut from the action, so neither is set here.
    openItem->SetAction(open);
    file->Add(openItem);
    auto* exitItem = new TMenuItem(form);
    exitItem->SetName("ExitItem");
    exitItem->SetCaption("E&xit");
    exitItem->OnClick = [form](TPersistent*) { form->Close(); };
    file->Add(exitItem);
    form->SetMenu(menu);
    // After the menu, whose band takes its height from the window's.
    form->SetClientSize(400, 300);

    auto* status = Place<TStatusBar>(form, form, "Status");
    status->SetSimplePanel(true);
    status->SetAutoHint(true);
    auto* pages = Place<TPageControl>(form, form, "Pages");
    pages->SetAlign(alClient);
    // A sheet joins through SetPageControl, and the order of joining gives the index: First is 0
    // and Second is 1. The steps below select the tabs by these numbers.
    auto* first = new TTabSheet(form);
    first->SetName("FirstSheet");
    first->SetPageControl(pages);
    first->SetCaption("First");
    auto* second = new TTabSheet(form);
    second->SetName("SecondSheet");
    second->SetPageControl(pages);
    second->SetCaption("Second");
    auto* edit = Place<TEdit>(form, first, "Edit");
    edit->SetBounds(8, 8, 160, 21);
    // The part before the bar is the short hint and the part after it the long one, which the
    // status bar shows because of SetAutoHint.
    edit->SetHint("Name|Type a name");
    auto* list = Place<TListBox>(form, first, "List");
    list->SetBounds(8, 40, 160, 80);
    for (const char* item : {"Azimuth", "Elevation", "Gain"}) {
        list->GetItems()->Add(item);
    }
    auto* track = Place<TTrackBar>(form, second, "Track");
    track->SetBounds(8, 8, 200, 30);
    auto* check = Place<TCheckBox>(form, second, "Check");
    check->SetBounds(8, 48, 120, 17);
    check->SetCaption("&Check");
    // Starts on the first page, so that the click on the second tab is a real change.
    pages->SetActivePageIndex(0);

    // Each step runs once the application's loop has nothing left to do:
    // it has dispatched the input of the step before and been idle.
    HWND window = nullptr;
    // Set by the last step alone, so a loop that ended early is told from one that ran through.
    bool finished = false;
    const auto step = [](std::function<void()> f) { LayerTest::OnModalIdle(std::move(f)); };
    step([&] {
        window = form->GetHandle();
        PrintMenu(menu->GetItems(), 0);
        std::printf("form \"%s\" client %d,%d\n", form->GetCaption().c_str(),
                    form->GetClientWidth(), form->GetClientHeight());
        PrintControls(form);
        // Ctrl is held down around the O and released after it; left down, it would alter the keys
        // of the later steps.
        LayerTest::QtKey(window, true, VK_CONTROL);
        Keystroke(window, 'O');
        LayerTest::QtKey(window, false, VK_CONTROL);
    });
    step([&] {
        // The action and its menu item share the short cut, so the count must be exactly 1:
        // neither missed nor run twice.
        checks.Expect(opened == 1,
                      "Ctrl+O ran the Open action " + std::to_string(opened) + " times");
        RECT tab{};
        SendMessageA(pages->GetHandle(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
        ClickAt(window, pages->GetHandle(), tab);
    });
    step([&] {
        std::printf("page %d\n", pages->GetActivePageIndex());
        checks.Expect(pages->GetActivePageIndex() == 1, "the click on the second tab");
        // The click left the focus on the tabs, so Tab should go on to the track bar, the first
        // control of the page now shown.
        Keystroke(window, VK_TAB);
    });
    step([&] {
        checks.Expect(GetFocus() == track->GetHandle(),
                      "Tab from the tabs focused " + NameOfControl(GetFocus()));
        // One step to the right from position 0 gives the 1 checked next.
        Keystroke(window, VK_RIGHT);
    });
    step([&] {
        std::printf("track %d\n", track->GetPosition());
        checks.Expect(track->GetPosition() == 1, "Right moved the track bar");
        // Back to the first page, since the edit lies there and cannot be clicked while the second
        // one shows. The click on the edit waits for the next step, when the page has changed.
        RECT tab{};
        SendMessageA(pages->GetHandle(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
        ClickAt(window, pages->GetHandle(), tab);
    });
    step([&] { ClickOn(window, edit); });
    step([&] {
        checks.Expect(GetFocus() == edit->GetHandle(),
                      "the click on the edit focused " + NameOfControl(GetFocus()));
        // The virtual key of a letter is its capital; the lower case letter is the text typed.
        Keystroke(window, 'A', "a");
        Keystroke(window, 'B', "b");
    });
    step([&] {
        std::printf("edit %s\n", edit->GetText().c_str());
        std::printf("status %s\n", status->GetSimpleText().c_str());
        checks.Expect(edit->GetText() == "ab", "typing into the edit");
        // The pointer still rests on the edit after the click, so the status bar should show the
        // edit's long hint.
        checks.Expect(status->GetSimpleText() == "Type a name",
                      "the edit's hint in the status bar");
        // Captured before Terminate, while the loop still runs and the window is up.
        SaveImage(LayerTest::Capture(window), png, checks);
        finished = true;
        Application->Terminate();
    });
    Application->Run();
    checks.Expect(finished, "the application's loop ended before the last step");
    return checks.Status();
}

} // namespace

int main(int argc, char** argv) {
    // The kit's modes start the toolkit headless themselves.
    if (argc > 1 && std::strcmp(argv[1], "--dialog") == 0) {
        return RunDialog(argc > 2 ? argv[2] : nullptr);
    }
    if (argc > 1 && std::strcmp(argv[1], "--form") == 0) {
        return RunForm(argc > 2 ? argv[2] : nullptr);
    }
    EnsureGuiToolkit();
    if (argc > 1 && std::strcmp(argv[1], "--controls") == 0) {
        return RunControls();
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    // A system colour stands in for a brush as its index plus 1, so that 0 can still mean no
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "SkeletonWindow";
    if (RegisterClassA(&wc) == 0) {
        std::fprintf(stderr, "cannot register the window class\n");
        return 1;
    }
    // WS_CLIPSIBLINGS keeps the edit from painting over the badge that overlaps it.
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    // A popup without a border has its client area at its own corner, so positions in the window
    // and in its client area are the same.
    HWND top = CreateWindowExA(0, "SkeletonWindow", "qvskeleton", WS_POPUP | WS_CLIPCHILDREN, 100,
                               100, 320, 200, nullptr, nullptr, nullptr, nullptr);
    panel = CreateWindowExA(0, "SkeletonWindow", "", child, 0, 0, 320, 40, top, nullptr, nullptr,
                            nullptr);
    // For a child window the menu argument carries the control's id.
    edit = CreateWindowExA(0, "EDIT", "", child | WS_TABSTOP, 10, 60, 200, 24, top,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(1)), nullptr, nullptr);
    // Covers 180 to 195 across and 64 to 79 down, all inside the edit, which spans 10 to 209 and
    // 60 to 83.
    badge = CreateWindowExA(0, "SkeletonWindow", "", child, 180, 64, 16, 16, top, nullptr, nullptr,
                            nullptr);
    // The badge lies above the edit.
    SetWindowPos(badge, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    tabs = CreateWindowExA(0, "SysTabControl32", "", child | WS_TABSTOP, 10, 100, 300, 24, top,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(2)), nullptr, nullptr);
    if (top == nullptr || panel == nullptr || edit == nullptr || badge == nullptr ||
        tabs == nullptr) {
        std::fprintf(stderr, "cannot create the windows\n");
        return 1;
    }
    const char* names[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        // The structure wants a writable pointer, but inserting an item only reads the text.
        item.pszText = const_cast<char*>(names[i]);
        SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item));
    }
    ShowWindow(top, SW_SHOW);
    UpdateWindow(top);
    Drain();

    // Into the edit, avoiding the badge, and type.
    Click(top, POINT{40, 72});
    for (const char* c = "abc"; *c != '\0'; ++c) {
        const char text[2] = {*c, '\0'};
        // Letter keys have the codes of the capitals, so 'a' becomes 'A'; the text sent along
        // stays lower case.
        const UINT vk = static_cast<UINT>(*c - 'a' + 'A');
        LayerTest::QtKey(top, true, vk, text);
        LayerTest::QtKey(top, false, vk);
        Drain();
    }
    RECT r{};
    SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    // This click on "Two" is let through, while the next one, on "Three", is refused by FrameProc.
    // The selection printed below should therefore be 1, counted from 0.
    Click(top, Centre(top, tabs, r));
    SendMessageA(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    Click(top, Centre(top, tabs, r));
    // One notch of the wheel towards the user, at a point over the tab strip.
    LayerTest::QtMouse(top, RawMouseKind::Wheel, POINT{160, 112}, 0, -120);
    Drain();

    std::printf("platform %s\n", LayerTest::PlatformName().c_str());
    const CapturedImage image = LayerTest::Capture(top);
    // The points are the centres of the panel and the badge. Each is read twice, from the window's
    // capture and from the screen, so that the two can be compared.
    PrintColour("panel", image.At(160, 20));
    PrintColour("badge", image.At(188, 72));
    PrintColour("screen", LayerTest::ScreenPixel(top, 160, 20));
    PrintColour("screen-badge", LayerTest::ScreenPixel(top, 188, 72));
    char text[256];
    GetWindowTextA(edit, text, sizeof text);
    std::printf("edit %s\n", text);
    std::printf("changes %d\n", changes);
    std::printf("tab %d\n", static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0)));
    std::printf("focus %s\n", NameOf(GetFocus()));
    std::fflush(stdout);
    // Without a mode switch the first argument is the picture's file name.
    if (argc > 1 && !LayerTest::SavePng(image, argv[1])) {
        std::fprintf(stderr, "cannot save %s\n", argv[1]);
        return 1;
    }
    // Destroys the child windows along with it.
    DestroyWindow(top);
    return 0;
}
