// Forms: building and its order of events, modality, closing and release,
// position, client sizes, scaling, and the references that clear when
// their component dies.

#include "platform/gui/Forms.h"
#include "WindowTestSupport.h"
#include "platform/gui/ExtCtrls.h"

#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace formtest {

// Builds small forms, dialogs and frames on the window layer, drives them with host events or
// scripted steps, and compares what handlers logged and what the windows report. Most classes set
// themselves up in their constructor, and NewForm or Application->CreateForm then finishes the
// construction, so events such as OnCreate see a complete object. ShowModal and Run block, so
// whatever must happen inside them is queued with LayerTest::OnModalIdle before the call.
// Ownership decides the clean-up: a form with an owner goes with it, one made with nullptr is held
// by a unique_ptr or deleted by the test.
class Forms : public LayerFixture {};

// A control that ends its form's modal loop with a result when clicked.
class ResultButton : public TCustomControl {
public:
    // The style set is replaced as a whole, so the control has just these three: csClickEvents
    // lets a press and release become Click, and csCaptureMouse keeps the release coming here. The
    // tab stop lets it take the focus.
    ResultButton(TComponent* owner, TModalResult result) : TCustomControl(owner), result_(result) {
        ControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csOpaque};
        SetTabStop(true);
    }

protected:
    // Setting the form's modal result is what ends the loop: ShowModal runs on while the result is
    // mrNone and then returns it. A button without a parent form does no more than the inherited
    // click.
    void Click() override {
        TCustomControl::Click();
        if (TCustomForm* form = GetParentForm(this)) {
            form->SetModalResult(result_);
        }
    }

private:
    TModalResult result_;
};

// A dialog laid out by its builder: OK at (10, 10), 80 by 25.
class Dialog : public TForm {
public:
    // The member initialiser of ok has run by the time the body calls the builder, so the pointer
    // stored there stays. A builder called from the base constructor would have its pointer
    // overwritten with nullptr.
    explicit Dialog(TComponent* owner) : TForm(owner) { BuildDialog(this); }

    ResultButton* ok = nullptr;

private:
    // The dialog is both owner and parent of the button: as owner it frees it, as parent it shows
    // it. Deleting the dialog is therefore enough, and ok must not be used after that.
    static void BuildDialog(Dialog* f) {
        f->SetCaption("Dialog");
        f->SetBorderStyle(bsDialog);
        f->SetBounds(200, 150, 300, 200);
        f->ok = new ResultButton(f, mrOk);
        f->ok->SetName("OK");
        f->ok->SetParent(f);
        f->ok->SetBounds(10, 10, 80, 25);
    }
};

// Application owns the form, so the tests using it do not delete it. The pump lets the messages of
// showing and activation run before the caller looks at the active window or opens a dialog over
// it.
TForm* MakeMain() {
    auto* main = NewForm<TForm>(Application);
    main->SetBounds(0, 0, 400, 300);
    main->Show();
    LayerTest::Pump();
    return main;
}

// Clicks as the host would: the events go to the dialog's top window in that window's client
// coordinates, not to the button. The point is (20, 20) inside the button, taken through screen
// coordinates, so it hits wherever the button lies; for a button at (10, 10) the dialog gets (30,
// 30).
void ClickOk(Dialog* d) {
    const HWND top = d->GetHandle();
    POINT p{20, 20};
    ClientToScreen(d->ok->GetHandle(), &p);
    ScreenToClient(top, &p);
    LayerTest::QtMouse(top, RawMouseKind::Move, p);
    LayerTest::QtMouse(top, RawMouseKind::Press, p, 1);
    LayerTest::QtMouse(top, RawMouseKind::Release, p, 1);
}

// A drag begun on a modal dialog may capture the owner the dialog disabled:
// the owner's mouse events come all the same, in its client coordinates,
// and the dialog goes on as before.
TEST_F(Forms, ModalOwnerHoldingTheCaptureGetsItsMouseEvents) {
    // The main form covers (0, 0) to (400, 300) on the screen, so the points (60, 70) and (61, 72)
    // used below lie over it and outside the dialog, whose builder puts it at (200, 150).
    TForm* main = MakeMain();
    const HWND mainWnd = main->GetHandle();
    std::vector<std::string> events;
    main->OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
        events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    };
    main->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    auto* d = NewForm<Dialog>(main);
    // The screen position of the owner's client corner. The frame and caption set it off from the
    // window's corner, so the expected coordinates are worked out from it and not written as fixed
    // numbers.
    POINT origin{0, 0};
    ClientToScreen(mainWnd, &origin);
    // Screen points as the dialog's host sees them.
    auto onDialog = [&](POINT screen) {
        // The point is a by-value parameter, so the conversion changes the copy and the caller's
        // screen point stays as it was.
        ScreenToClient(d->GetHandle(), &screen);
        return screen;
    };
    bool ownerDisabled = false;
    // Queued before ShowModal, which does not return until the dialog is closed; the steps run
    // from inside its loop, while the owner is disabled.
    LayerTest::OnModalIdle([&] {
        ownerDisabled = IsWindowEnabled(mainWnd) == FALSE;
        // The press goes to the dialog before the owner takes the capture. That is why the log
        // holds a move and an up, but nothing for the button going down.
        LayerTest::QtMouse(d->GetHandle(), RawMouseKind::Press, onDialog(POINT{250, 250}), 1);
        LayerTest::Pump();
        // From here mouse events belong to the owner although the host still delivers them to the
        // dialog. The layer has to translate them from the dialog's coordinates to the owner's,
        // and must not drop them because the owner is disabled.
        SetCapture(mainWnd);
        LayerTest::QtMouse(d->GetHandle(), RawMouseKind::Move, onDialog(POINT{60, 70}));
        LayerTest::QtMouse(d->GetHandle(), RawMouseKind::Release, onDialog(POINT{61, 72}), 1);
        LayerTest::Pump();
        // The capture has to be given up before the click on OK: while the owner holds it, the
        // press and release would go there and the modal loop would not end.
        ReleaseCapture();
        ClickOk(d);
    });
    EXPECT_EQ(d->ShowModal(), mrOk);
    EXPECT_TRUE(ownerDisabled);
    auto at = [&](const char* what, int x, int y) {
        return std::string(what) + " " + std::to_string(x - origin.x) + "," +
               std::to_string(y - origin.y);
    };
    // With a client corner at (4, 23), say, the screen point (60, 70) must arrive as "move 56,47"
    // and (61, 72) as "up 57,49". The comparison of the whole list also rules out doubled events.
    EXPECT_EQ(events, (std::vector<std::string>{at("move", 60, 70), at("up", 61, 72)}));
    delete d;
}

// A form's Icon answers WM_GETICON for both sizes; without one the small
// size is the window class's icon.
TEST_F(Forms, GetIconAnswersTheFormsIconElseTheClassIcon) {
    TForm* main = MakeMain();
    const HWND h = main->GetHandle();
    char className[64] = {};
    ASSERT_GT(GetClassNameA(h, className, sizeof className), 0);
    // The class record gives the icon to expect as the fallback, so the test need not know which
    // icon the class was registered with.
    WNDCLASSA wc{};
    ASSERT_TRUE(GetClassInfoA(HInstance, className, &wc));
    const auto get = [h](WPARAM kind) {
        return reinterpret_cast<HICON>(SendMessageA(h, WM_GETICON, kind, 0));
    };
    EXPECT_EQ(get(ICON_SMALL), wc.hIcon);
    const HICON icon = LoadIcon(HInstance, "Other_Icon");
    ASSERT_NE(icon, nullptr);
    // The two icons must differ, or the checks after SetIcon would pass even if the form's own
    // icon were ignored.
    ASSERT_NE(icon, wc.hIcon);
    main->SetIcon(icon);
    EXPECT_EQ(get(ICON_SMALL), icon);
    EXPECT_EQ(get(ICON_BIG), icon);
    // A null icon means no icon of its own, so the answer falls back to the class icon and does
    // not become null.
    main->SetIcon(nullptr);
    EXPECT_EQ(get(ICON_SMALL), wc.hIcon);
}

// Four ways a modal loop ends or goes on, each with dialogs of its own over the same main form.
// The owner must be active at the start, or the check that activation comes back to it would mean
// nothing.
TEST_F(Forms, Modal) {
    TForm* main = MakeMain();
    const HWND mainWnd = main->GetHandle();
    ASSERT_EQ(GetActiveWindow(), mainWnd);

    {
        SCOPED_TRACE("a scripted OK gives 1 and re-enables the owner");
        auto* d = NewForm<Dialog>(main);
        bool ownerDisabled = false;
        bool dialogActive = false;
        LayerTest::OnModalIdle([&] {
            // These states hold only while the loop runs, so they are sampled here and checked
            // after ShowModal has returned and enabled the owner again.
            ownerDisabled = IsWindowEnabled(mainWnd) == FALSE;
            dialogActive = GetActiveWindow() == d->GetHandle() && d->GetVisible();
            ClickOk(d);
        });
        EXPECT_EQ(d->ShowModal(), mrOk);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(dialogActive);
        EXPECT_TRUE(IsWindowEnabled(mainWnd));
        // Ending the loop hides the dialog but does not free it, so its result and visibility can
        // still be read, and it can be shown again below.
        EXPECT_FALSE(d->GetVisible());
        EXPECT_FALSE(IsWindowVisible(d->GetHandle()));
        EXPECT_EQ(GetActiveWindow(), mainWnd);
        // A shown form cannot be made modal.
        d->Show();
        // The exception comes instead of a modal loop. Nothing is queued for an idle moment here,
        // so a loop that did start would have no one to end it.
        EXPECT_THROW(d->ShowModal(), EInvalidOperation);
        d->Hide();
        delete d;
    }
    {
        SCOPED_TRACE("the close box gives 2");
        auto* d = NewForm<Dialog>(main);
        // The close box sets no result itself; closing a modal form stands for cancelling, so
        // ShowModal gives mrCancel.
        LayerTest::OnModalIdle([&] { LayerTest::QtClose(d->GetHandle()); });
        EXPECT_EQ(d->ShowModal(), mrCancel);
        EXPECT_TRUE(IsWindowEnabled(mainWnd));
        delete d;
    }
    {
        SCOPED_TRACE("caNone keeps it open");
        auto* d = NewForm<Dialog>(main);
        int closes = 0;
        d->OnClose = [&](TObject*, TCloseAction& action) {
            // Refuses the first close only. The later one keeps the action it was called with, and
            // so the dialog can end.
            if (++closes == 1) {
                action = caNone;
            }
        };
        bool openAfterRefusal = false;
        // Two idle steps, run one after the other: the first asks to close, the second sees what
        // the refusal left behind. In one step the state would be read before the loop had dealt
        // with the close.
        LayerTest::OnModalIdle([&] { LayerTest::QtClose(d->GetHandle()); });
        LayerTest::OnModalIdle([&] {
            // After a refusal the result must be mrNone again. Were mrCancel left in place, the
            // loop would end on its next look although OnClose had said no.
            openAfterRefusal = d->GetVisible() && IsWindowVisible(d->GetHandle()) &&
                               d->GetModalResult() == mrNone && IsWindowEnabled(mainWnd) == FALSE;
            ClickOk(d);
        });
        EXPECT_EQ(d->ShowModal(), mrOk);
        // The refused close box is one call and OK is the other: a dialog ended by its modal
        // result passes through OnClose as well.
        EXPECT_EQ(closes, 2);
        EXPECT_TRUE(openAfterRefusal);
        delete d;
    }
    {
        SCOPED_TRACE("Terminate in a nested ShowModal ends both with 2");
        auto* outer = NewForm<Dialog>(main);
        auto* inner = NewForm<Dialog>(main);
        inner->SetLeft(260);
        // No button gives -1, so the value shows whether the inner ShowModal returned at all.
        TModalResult innerResult = -1;
        // This step does not return until the inner dialog ends, so the next queued step runs in
        // the inner loop, two ShowModal calls deep. Terminate has to end the inner loop first;
        // only then can the outer one go on and see it too.
        LayerTest::OnModalIdle([&] { innerResult = inner->ShowModal(); });
        LayerTest::OnModalIdle([&] { Application->Terminate(); });
        EXPECT_EQ(outer->ShowModal(), mrCancel);
        EXPECT_EQ(innerResult, mrCancel);
        EXPECT_TRUE(Application->GetTerminated());
        // Both dialogs had disabled windows, and both must have undone it. The dialogs are not
        // deleted here, as the main form owns them.
        EXPECT_TRUE(IsWindowEnabled(mainWnd));
        EXPECT_FALSE(outer->GetVisible());
        EXPECT_FALSE(inner->GetVisible());
    }
}

// Termination must be remembered as a state and not just used up as one message: the inner loop
// sees it first, and the outer one, still in its wait, has to notice it as well.
TEST_F(Forms, TerminateInALoopRunFromAWaitEndsTheWaitingLoopToo) {
    // The inner dialog runs from a message sent while the outer one waits
    // (as a worker's blocking request arrives); nothing else arrives after.
    auto* outer = NewForm<Dialog>(nullptr);
    auto* inner = NewForm<Dialog>(nullptr);
    const HWND target = Top(0, 0, 10, 10);
    TModalResult innerResult = -1;
    // The window's procedure opens the inner dialog while handling WM_USER, so SendMessageA
    // returns only once that dialog is closed. Other messages get the default handling.
    Handlers()[target] = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
            innerResult = inner->ShowModal();
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    };
    LayerTest::OnModalIdle([&] { SendMessageA(target, WM_USER, 0, 0); });
    // Runs in the inner loop, since the step before it is still waiting inside SendMessageA.
    LayerTest::OnModalIdle([] { Application->Terminate(); });
    EXPECT_EQ(outer->ShowModal(), mrCancel);
    EXPECT_EQ(innerResult, mrCancel);
    // Neither dialog has an owner, so the test frees both.
    delete inner;
    delete outer;
}

// Closing with caFree must put off the destruction: the timer that is calling the handler belongs
// to the form, so freeing the form at once would destroy the timer and the running handler with
// it.
TEST_F(Forms, CaFreeFromATimerHandlerFreesTheFormAfterTheHandler) {
    auto* form = NewForm<TForm>(Application);
    form->SetBounds(10, 10, 200, 100);
    auto* timer = new TTimer(form); // owned by the form it frees
    timer->SetInterval(100);
    bool destroyed = false;
    bool aliveAfterClose = false;
    int ticks = 0;
    form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    timer->SetOnTimer([&](TObject*) {
        ++ticks;
        form->Close();
        // Read after Close has returned, through captures stored in the timer's handler. The value
        // is true only if OnDestroy has not run by then.
        aliveAfterClose = !destroyed;
    });
    form->Show();
    const int forms = Screen->GetFormCount();
    // The interval is 100, so 150 covers the tick at 100 and stops short of one at 200. The count
    // of 1 below thus comes from the time chosen as well as from the timer dying with its form.
    LayerTest::Advance(150);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(aliveAfterClose);
    EXPECT_TRUE(destroyed);
    // The count was taken after Show and before the tick, so exactly this form must have left the
    // screen's list, and its owner's list must be empty too.
    EXPECT_EQ(Screen->GetFormCount(), forms - 1);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

// Release frees the form later, from a message. A second Release must not free it twice, and a
// delete in between must cancel what is pending; the empty component list shows that both forms
// went.
TEST_F(Forms, ReleaseTwiceAndDeleteBeforeTheMessageAreHarmless) {
    auto* a = NewForm<TForm>(Application);
    a->Release();
    a->Release();
    auto* b = NewForm<TForm>(Application);
    b->Release();
    delete b; // the posted release must not reach the freed form
    LayerTest::Pump();
    EXPECT_EQ(Application->ComponentCount(), 0);
}

// A form whose constructor sets a field after its builder assigned OnCreate.
class Ordered : public TForm {
public:
    // Each handler logs when it runs, so the order of the log is the order of the events. The
    // handlers are assigned first and the field last: an OnCreate fired too early would log 0 in
    // place of the value passed in.
    Ordered(TComponent* owner, std::vector<std::string>* log, int value) : TForm(owner), log_(log) {
        log_->push_back("builder");
        OnCreate = [this](TObject*) { log_->push_back("OnCreate sees " + std::to_string(field)); };
        OnShow = [this](TObject*) { log_->push_back("OnShow"); };
        OnDestroy = [this](TObject*) {
            // Counts the children at that moment: OnDestroy must come while the panel still
            // exists, so that a handler can use the form's controls.
            log_->push_back("OnDestroy with " + std::to_string(ControlCount()) + " child");
        };
        auto* child = new TPanel(this);
        child->SetParent(this);
        // Asking for visibility here must only be noted. Shown at once, the form would fire OnShow
        // before OnCreate and before the constructor had finished.
        SetVisible(true); // the builder's Visible
        field = value;
        // GetHandle makes the window if there is none yet, so the question is put to a real window
        // that is still hidden.
        log_->push_back(IsWindowVisible(GetHandle()) ? "shown in constructor"
                                                     : "hidden in constructor");
    }
    int field = 0;

private:
    std::vector<std::string>* log_;
};

TEST_F(Forms, CreateOrder) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    // NewForm runs the constructor and then the steps due after it, so all but the last log entry
    // exist once it returns; OnDestroy is added when the owner frees the form.
    Ordered* form = NewForm<Ordered>(&owner, &log, 42);
    EXPECT_TRUE(IsWindowVisible(form->GetHandle()));
    owner.DestroyComponents();
    EXPECT_EQ(log, (std::vector<std::string>{"builder", "hidden in constructor", "OnCreate sees 42",
                                             "OnShow", "OnDestroy with 1 child"}));

    // Through the application: the first form made becomes the main form.
    log.clear();
    Ordered* main = nullptr;
    // CreateForm hands the form back through its first argument and passes the others to the
    // constructor. "OnCreate sees 7" is at index 2 again, after the constructor's two entries.
    Application->CreateForm(main, &log, 7);
    EXPECT_EQ(Application->GetMainForm(), main);
    EXPECT_EQ(log[2], "OnCreate sees 7");
    // An owner frees its forms with their OnDestroy.
    Application->DestroyComponents();
    EXPECT_EQ(log.back(), "OnDestroy with 1 child");
    // The application must forget its main form when it dies, or later calls would use a freed
    // one.
    EXPECT_EQ(Application->GetMainForm(), nullptr);
}

// A component of the form that is not a control: it logs its Loaded, with
// the state it found the form in, and whether it was destroying when its
// destructor began.
class Part : public TComponent {
public:
    // The state is read in the body, when the TComponent constructor has already run, so csLoading
    // seen here was set by the construction under that owner and not added later.
    Part(TComponent* owner, const std::string& name, std::vector<std::string>* log)
        : TComponent(owner), name_(name), log_(log) {
        log_->push_back(name_ + (ComponentState.Contains(csLoading) ? " loading" : " ready"));
    }
    // This body runs before the base destructor, so a csDestroying seen here was set by the
    // owner's clean-up and not by this object's own.
    ~Part() override {
        log_->push_back(name_ + (ComponentState.Contains(csDestroying) ? " dies marked" : " dies"));
    }

protected:
    void Loaded() override {
        TComponent::Loaded();
        log_->push_back(name_ + " Loaded");
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// A form with a control between two parts that are not controls, so that one log shows how the two
// kinds are treated and in which order the parts load.
class Built : public TForm {
public:
    Built(TComponent* owner, std::vector<std::string>* log) : TForm(owner), log_(log) {
        OnCreate = [this](TObject*) { log_->push_back("OnCreate"); };
        new Part(this, "first", log);
        panel = new TPanel(this);
        panel->SetParent(this);
        log_->push_back(panel->ComponentState.Contains(csLoading) ? "panel loading"
                                                                  : "panel ready");
        new Part(this, "second", log);
    }
    TPanel* panel = nullptr;

protected:
    // The inherited call comes first, so the entry is written when the form's own loading is done.
    // The parts must log after it.
    void Loaded() override {
        TForm::Loaded();
        log_->push_back("form Loaded");
    }

private:
    std::vector<std::string>* log_;
};

// A form being built holds the components that are not controls csLoading
// from their construction; once its own Loaded has run it runs theirs in
// the order they were made, before OnCreate. Controls stay as they were. A
// form made without its builder holds nothing. Freed by its owner, the form
// marks every component csDestroying before the first destructor.
TEST_F(Forms, BuiltComponentsLoadAfterTheFormInCreationOrder) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    // Owned by the local owner, which frees it below; the pointer returned is not needed.
    NewForm<Built>(&owner, &log);
    EXPECT_EQ(log, (std::vector<std::string>{"first loading", "panel ready", "second loading",
                                             "form Loaded", "first Loaded", "second Loaded",
                                             "OnCreate"}));
    log.clear();
    owner.DestroyComponents();
    // The parts die last made first. Both entries say "marked", so the marking reached the whole
    // list before the first of them was destroyed.
    EXPECT_EQ(log, (std::vector<std::string>{"second dies marked", "first dies marked"}));

    log.clear();
    // Plain new leaves out what NewForm does around the constructor, so AfterConstruction is
    // called by hand. It brings OnCreate, but no Loaded for the form or its parts.
    auto* plain = new Built(nullptr, &log);
    plain->AfterConstruction();
    EXPECT_EQ(log,
              (std::vector<std::string>{"first ready", "panel ready", "second ready", "OnCreate"}));
    // Deleted after the comparison, as the parts write to the log once more while dying; the log
    // outlives them.
    delete plain;
}

// An exception from OnCreate must not leave NewForm: it would take the only pointer to the
// finished form with it. It goes to Application->OnException, and the form is returned as usual.
TEST_F(Forms, OnCreateExceptionGoesToTheApplicationAndTheFormLives) {
    std::vector<AnsiString> seen;
    Application->OnException = [&](TObject*, Exception* e) { seen.push_back(e->Message); };
    struct Failing : TForm {
        explicit Failing(TComponent* owner) : TForm(owner) {
            OnCreate = [](TObject*) { throw Exception("no data"); };
        }
    };
    std::unique_ptr<Failing> form(NewForm<Failing>(nullptr));
    EXPECT_EQ(seen, (std::vector<AnsiString>{"no data"}));
}

// Decision: OnShow fires when the form becomes visible, not when it comes
// back from the task bar.
TEST_F(Forms, OnShowFiresOnBecomingVisibleNotOnRestore) {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    int shows = 0;
    int hides = 0;
    form->OnShow = [&](TObject*) { ++shows; };
    form->OnHide = [&](TObject*) { ++hides; };
    form->SetBounds(10, 10, 200, 100);
    form->Show();
    LayerTest::Pump();
    ASSERT_EQ(shows, 1);
    const HWND top = form->GetHandle();
    // The host reports the window minimised with 1 and normal with 0. This is the user's way
    // through the task bar; the two SetWindowState calls further down are the program's way, and
    // neither may count as hiding or showing.
    LayerTest::QtWindowState(top, 1);
    LayerTest::Pump();
    ASSERT_EQ(form->GetWindowState(), wsMinimized);
    LayerTest::QtWindowState(top, 0);
    LayerTest::Pump();
    form->SetWindowState(wsMinimized);
    form->SetWindowState(wsNormal);
    EXPECT_EQ(form->GetWindowState(), wsNormal);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 0);
    form->Hide();
    form->Show();
    // A real Hide and Show does count, which shows that the unchanged counters above were not due
    // to handlers that never fire.
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(shows, 2);
}

// The form keeps the state as a property of its own. While hidden, the property changes at once
// and the window follows at the next Show; while shown, the window changes straight away.
TEST_F(Forms, WindowStateAskedWhileHiddenAppliesWhenShown) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->SetWindowState(wsMaximized);
    EXPECT_EQ(main->GetWindowState(), wsMaximized);
    main->Show();
    EXPECT_TRUE(IsZoomed(main->GetHandle()));
    main->SetWindowState(wsNormal);
    EXPECT_FALSE(IsZoomed(main->GetHandle()));
    // The application minimises and restores its main form; the form's
    // state follows, and a hidden form keeps the state it was left in.
    Application->Minimize();
    EXPECT_TRUE(IsIconic(main->GetHandle()));
    EXPECT_EQ(main->GetWindowState(), wsMinimized);
    Application->Restore();
    EXPECT_FALSE(IsIconic(main->GetHandle()));
    EXPECT_EQ(main->GetWindowState(), wsNormal);
    Application->Minimize();
    main->Hide();
    EXPECT_EQ(main->GetWindowState(), wsMinimized);
    // Changed while the window is hidden and minimised, so Show must bring it up normal and not in
    // the state it was hidden in.
    main->SetWindowState(wsNormal);
    main->Show();
    EXPECT_FALSE(IsIconic(main->GetHandle()));
}

TEST_F(Forms, ClientSizesAreTheAskedOnesWhateverTheFrameAndOrder) {
    // styleFirst tells whether the frame is known before the client size is asked for. Set last, a
    // new frame has to change the outer size so that the client area stays as asked.
    struct Case {
        const char* name;
        TFormBorderStyle style;
        bool styleFirst;
    };
    const Case cases[] = {
        {"dialog, style first", bsDialog, true}, {"dialog, style last", bsDialog, false},
        {"sizeable", bsSizeable, true},          {"single", bsSingle, true},
        {"tool window", bsToolWindow, false},    {"none", bsNone, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Sized : TForm {
            Sized(TComponent* owner, const Case& c) : TForm(owner) {
                SetScaled(false); // the sizes at any screen resolution
                if (c.styleFirst) {
                    SetBorderStyle(c.style);
                }
                SetClientWidth(323);
                SetClientHeight(104);
                if (!c.styleFirst) {
                    SetBorderStyle(c.style);
                }
            }
        };
        std::unique_ptr<Sized> form(NewForm<Sized>(nullptr, c));
        form->Show();
        LayerTest::Pump();
        RECT r{};
        // Asks the window itself, so the sizes hold for the real client area and not only for the
        // form's own record of them.
        GetClientRect(form->GetHandle(), &r);
        EXPECT_EQ(r.Right, 323);
        EXPECT_EQ(r.Bottom, 104);
        EXPECT_EQ(form->GetClientHeight(), 104);
        // Grown at run time, as the details of a dialog are.
        form->SetClientHeight(239);
        GetClientRect(form->GetHandle(), &r);
        EXPECT_EQ(r.Bottom, 239);
        // Changing the height must leave the width alone, so that the new outer size is worked out
        // with the same frame.
        EXPECT_EQ(r.Right, 323);
    }
}

TEST_F(Forms, ConstructorHeightAfterTheBuildersClientSizeStays) {
    // A builder's client size, then the constructor's own height (a
    // progress form folding its lower half away).
    struct Folded : TForm {
        explicit Folded(TComponent* owner) : TForm(owner) {
            SetScaled(false); // the sizes at any screen resolution
            SetBorderStyle(bsDialog);
            SetClientWidth(342);
            SetClientHeight(170);
            // An outer height, which replaces the client height of 170 asked for just before. The
            // later change of border icons and NewForm's closing steps must not bring the 170
            // back.
            SetHeight(134);
            SetBorderIcons(TBorderIcons{biSystemMenu});
        }
    };
    std::unique_ptr<Folded> form(NewForm<Folded>(nullptr));
    EXPECT_EQ(form->GetHeight(), 134);
    // The client width was not overridden, so it still holds: width and height are remembered
    // separately.
    EXPECT_EQ(form->GetClientWidth(), 342);
}

TEST_F(Forms, ScaledFormGrowsFromItsDesignedPixelsPerInch) {
    struct Designed : TForm {
        Designed(TComponent* owner, bool scaled) : TForm(owner) {
            SetBorderStyle(bsNone);
            SetScaled(scaled);
            // Half the screen's resolution makes the factor exactly 2 on whatever screen the test
            // runs. The form has no border, so frame sizes do not enter the sums.
            SetPixelsPerInch(Screen->GetPixelsPerInch() / 2);
            SetClientWidth(100);
            SetClientHeight(50);
            child = new TPanel(this);
            child->SetParent(this);
            child->SetBounds(10, 5, 30, 20);
        }
        TPanel* child = nullptr;
    };
    std::unique_ptr<Designed> scaled(NewForm<Designed>(nullptr, true));
    EXPECT_EQ(scaled->GetClientWidth(), 200);
    EXPECT_EQ(scaled->GetClientHeight(), 100);
    // The panel at (10, 5), 30 by 20, doubles to (20, 10), 60 by 40, so its right edge is at 80
    // and its bottom at 50.
    EXPECT_EQ(scaled->child->GetBoundsRect(), TRect(20, 10, 80, 50));
    // Once scaled, the form carries the screen's resolution, so the same factor is not applied
    // again.
    EXPECT_EQ(scaled->GetPixelsPerInch(), Screen->GetPixelsPerInch());
    std::unique_ptr<Designed> fixed(NewForm<Designed>(nullptr, false));
    EXPECT_EQ(fixed->GetClientWidth(), 100);
    EXPECT_EQ(fixed->child->GetBoundsRect(), TRect(10, 5, 40, 25));
}

TEST_F(Forms, PositionPlacesTheFormWhenShown) {
    const TRect work = Screen->GetWorkAreaRect();
    const TRect desktop = Screen->GetDesktopRect();
    const int w = 200;
    const int h = 100;
    // The top left corner that centres a 200 by 100 form in a rectangle. For the main form, (40,
    // 30) and 400 by 300, that is (40 + 100, 30 + 100), or (140, 130).
    const auto centred = [&](const TRect& r) {
        return TPoint(r.Left + (r.Width() - w) / 2, r.Top + (r.Height() - h) / 2);
    };
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->SetBounds(40, 30, 400, 300);
    main->Show();
    // Made on the stack and never shown: its bounds alone serve to centre on. It also owns the
    // form made for its case and frees it at the end of the test.
    TForm owner(nullptr);
    owner.SetBounds(300, 200, 300, 250);
    TComponent plainOwner(nullptr);
    struct Case {
        const char* name;
        TPosition position;
        TComponent* owner;
        TPoint expected;
    };
    const Case cases[] = {
        {"designed keeps its bounds", poDesigned, nullptr, TPoint(7, 9)},
        {"screen centre: the work area", poScreenCenter, nullptr, centred(work)},
        {"desktop centre", poDesktopCenter, nullptr, centred(desktop)},
        {"main form centre", poMainFormCenter, nullptr, centred(main->GetBoundsRect())},
        {"owner form centre", poOwnerFormCenter, &owner, centred(owner.GetBoundsRect())},
        {"owner not a form: the work area", poOwnerFormCenter, &plainOwner, centred(work)},
        {"default: the window core's place", poDefault, nullptr, TPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Placed : TForm {
            Placed(TComponent* owner, TPosition position, int w, int h) : TForm(owner) {
                SetScaled(false);
                SetBorderStyle(bsNone);
                SetPosition(position);
                // The place (7, 9) survives only with poDesigned, so a position that was ignored
                // would show up in the other cases.
                SetBounds(7, 9, w, h);
            }
        };
        Placed* form = NewForm<Placed>(c.owner, c.position, w, h);
        form->Show();
        EXPECT_EQ(TPoint(form->GetLeft(), form->GetTop()), c.expected);
        RECT r{};
        GetWindowRect(form->GetHandle(), &r);
        EXPECT_EQ(TPoint(r.Left, r.Top), c.expected);
        // Forms made with an owner are left to it; deleting the others here keeps them from piling
        // up on the screen.
        if (c.owner == nullptr) {
            delete form;
        }
    }
    // Without a main form, its centre is the work area's.
    Application->DestroyComponents();
    struct Lone : TForm {
        explicit Lone(TComponent* owner) : TForm(owner) {
            SetScaled(false);
            SetBorderStyle(bsNone);
            SetPosition(poMainFormCenter);
            SetBounds(7, 9, 200, 100);
        }
    };
    std::unique_ptr<Lone> lone(NewForm<Lone>(nullptr));
    lone->Show();
    EXPECT_EQ(TPoint(lone->GetLeft(), lone->GetTop()), centred(work));
}

// poDefault leaves place and size to the system: three quarters of the work
// area, each further window a caption's step down the cascade from its
// corner; the other default positions leave the other half to the form, a
// dialog frame keeps its size, and a window made again keeps the bounds the
// form has by then.
TEST_F(Forms, DefaultPositionTakesTheSystemsPlaceAndSize) {
    // The area is 1600 by 1000, so three quarters are 1200 by 750: from the corner (100, 50) the
    // window reaches (1300, 800).
    const RECT area{100, 50, 1700, 1050};
    LayerTest::SetWorkArea(area);
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    struct Placed : TForm {
        Placed(TComponent* owner, TPosition position, TFormBorderStyle border) : TForm(owner) {
            SetScaled(false);
            SetBorderStyle(border);
            SetPosition(position);
            // With the designed place and size both kept, the rectangle is (7, 9) to (383, 310). A
            // case that keeps one half takes that half from these numbers.
            SetBounds(7, 9, 376, 301);
        }
    };
    struct Case {
        const char* name;
        TPosition position;
        TFormBorderStyle border;
        TRect expected;
    };
    // The order of the cases matters: each window the system places moves the cascade on, so the
    // third stands two steps down. Those with poDefaultSizeOnly keep their place, giving 7 + 1200
    // = 1207 and 9 + 750 = 759.
    const Case cases[] = {
        {"default: the work area's corner, three quarters of it", poDefault, bsSizeable,
         TRect(100, 50, 1300, 800)},
        {"a second one a step down the cascade", poDefault, bsSizeable,
         TRect(100 + step, 50 + step, 1300 + step, 800 + step)},
        {"default position only: the designed size", poDefaultPosOnly, bsSizeable,
         TRect(100 + 2 * step, 50 + 2 * step, 476 + 2 * step, 351 + 2 * step)},
        {"default size only: the designed place", poDefaultSizeOnly, bsSizeable,
         TRect(7, 9, 1207, 759)},
        {"a sizeable tool window", poDefaultSizeOnly, bsSizeToolWin, TRect(7, 9, 1207, 759)},
        {"a dialog frame keeps its size", poDefaultSizeOnly, bsDialog, TRect(7, 9, 383, 310)},
        {"designed", poDesigned, bsSizeable, TRect(7, 9, 383, 310)},
    };
    // Keeps the forms alive through the loop, so that each new window is placed with the earlier
    // ones still there.
    std::vector<std::unique_ptr<Placed>> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.emplace_back(NewForm<Placed>(nullptr, c.position, c.border));
        Placed* form = shown.back().get();
        form->Show();
        EXPECT_EQ(form->GetBoundsRect(), c.expected);
        RECT r{};
        GetWindowRect(form->GetHandle(), &r);
        EXPECT_EQ(TRect(r.Left, r.Top, r.Right, r.Bottom), c.expected);
    }
    // The cascade starts again at the corner once its window would leave
    // the work area.
    shown.clear();
    std::vector<std::unique_ptr<Placed>> cascade;
    // Runs while a window 750 high still fits the area's 1000. The height is the limit, with 250
    // to spare against 400 in the width. With a step of 25, say, i goes from 0 to 10, and the
    // window made after the loop is back at the corner.
    for (int i = 0; i * step + 750 <= 1000; ++i) {
        cascade.emplace_back(NewForm<Placed>(nullptr, poDefault, bsSizeable));
        cascade.back()->Show();
        EXPECT_EQ(cascade.back()->GetLeft(), 100 + i * step);
    }
    cascade.emplace_back(NewForm<Placed>(nullptr, poDefault, bsSizeable));
    cascade.back()->Show();
    EXPECT_EQ(TPoint(cascade.back()->GetLeft(), cascade.back()->GetTop()), TPoint(100, 50));
    // Made again, as a new frame style makes it, the window keeps its bounds.
    Placed* first = cascade.front().get();
    // Bounds unlike the default ones, so a new window placed by the system again could not pass
    // for one that kept them.
    first->SetBounds(200, 150, 640, 480);
    const HWND before = first->GetHandle();
    first->SetBorderStyle(bsSingle);
    // A different handle proves that the window was really made again; without that the next check
    // would say nothing about keeping bounds.
    EXPECT_NE(first->GetHandle(), before);
    EXPECT_EQ(first->GetBoundsRect(), TRect(200, 150, 840, 630));
    cascade.clear();
    // A window made while the form is built (as an MDI frame's is) has the
    // screen's size already: the builder's scaling to the screen's
    // resolution leaves it.
    struct Early : TForm {
        explicit Early(TComponent* owner) : TForm(owner) {
            SetPixelsPerInch(48);
            SetPosition(poDefault);
            SetBounds(7, 9, 376, 301);
            // Makes the window inside the constructor, so the system's size is taken before
            // NewForm scales the form. On a screen of 96 the factor from 48 would be 2, and a
            // second scaling would give 2400 by 1500 in place of 1200 by 750.
            HandleNeeded();
        }
    };
    std::unique_ptr<Early> early(NewForm<Early>(nullptr));
    early->Show();
    EXPECT_EQ(early->GetBoundsRect(), TRect(100, 50, 1300, 800));
}

// The style is changed on the living window: the same handle, still visible and no second OnShow.
// Code that kept the handle can go on using it.
TEST_F(Forms, StayOnTopWhileShownKeepsTheWindow) {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    int shows = 0;
    form->OnShow = [&](TObject*) { ++shows; };
    form->SetBounds(10, 10, 200, 100);
    form->Show();
    const HWND before = form->GetHandle();
    form->SetFormStyle(fsStayOnTop);
    EXPECT_EQ(form->GetHandle(), before);
    EXPECT_TRUE(IsWindowVisible(before));
    EXPECT_NE(GetWindowLongA(before, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST), 0);
    EXPECT_EQ(shows, 1);
    // A later normal window stays below it.
    std::unique_ptr<TForm> other(NewForm<TForm>(nullptr));
    other->SetBounds(20, 20, 200, 100);
    other->Show();
    // GW_HWNDFIRST gives the window highest in the z-order. The other form was shown later and
    // would be there if the first were not topmost.
    EXPECT_EQ(GetWindow(before, GW_HWNDFIRST), before);
}

TEST_F(Forms, FormWithAParentIsAChildWindow) {
    std::unique_ptr<TForm> host(NewForm<TForm>(nullptr));
    host->SetBounds(10, 10, 300, 200);
    host->Show();
    TForm* inner = NewForm<TForm>(host.get());
    inner->SetBorderStyle(bsNone);
    // Being owned by the host is not enough to be its child; the parent is what turns the form's
    // window from a top-level one into a child.
    inner->SetParent(host.get());
    inner->SetBounds(5, 6, 100, 50);
    inner->Show();
    EXPECT_EQ(GetParent(inner->GetHandle()), host->GetHandle());
    // GetParent also answers with the owner of a top-level popup, so the style bit is needed to
    // tell a child window from an owned one.
    EXPECT_NE(GetWindowLongA(inner->GetHandle(), GWL_STYLE) & static_cast<LONG>(WS_CHILD), 0);
    EXPECT_TRUE(IsWindowVisible(inner->GetHandle()));
    // A child window does not become the active window, so showing the inner form leaves the host
    // active.
    EXPECT_EQ(GetActiveWindow(), host->GetHandle());
}

// The two ways a form ends are kept apart: Close asks through OnClose, while the clean-up at the
// end of Run destroys the forms with OnDestroy alone. So one OnClose and two OnDestroy calls are
// expected.
TEST_F(Forms, ClosingTheMainFormTerminatesAndRunDestroysTheFormsWithoutOnClose) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    TForm* second = nullptr;
    Application->CreateForm(second);
    int mainCloses = 0;
    int secondCloses = 0;
    int destroyed = 0;
    main->OnClose = [&](TObject*, TCloseAction&) { ++mainCloses; };
    second->OnClose = [&](TObject*, TCloseAction&) { ++secondCloses; };
    main->OnDestroy = [&](TObject*) { ++destroyed; };
    second->OnDestroy = [&](TObject*) { ++destroyed; };
    bool mainShown = false;
    // Run shows the main form itself, as nothing before it does; this step sees the form from
    // inside the loop and then ends that loop by closing it.
    LayerTest::OnModalIdle([&] {
        mainShown = IsWindowVisible(main->GetHandle()) != FALSE;
        main->Close();
    });
    Application->Run();
    EXPECT_TRUE(mainShown);
    EXPECT_TRUE(Application->GetTerminated());
    EXPECT_EQ(mainCloses, 1);
    EXPECT_EQ(secondCloses, 0);
    EXPECT_EQ(destroyed, 2);
    // Run has freed both forms, so main and second no longer point to anything. From here the test
    // reads only its counters and the application.
    EXPECT_EQ(Application->GetMainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

// A form holds its active control as a plain reference, so the control's death has to clear it in
// each place that holds it: the form that made it, the form showing it, and the screen.
TEST_F(Forms, ActiveControlClearsWhenItsControlDies) {
    std::unique_ptr<TForm> first(NewForm<TForm>(nullptr));
    std::unique_ptr<TForm> second(NewForm<TForm>(nullptr));
    second->SetBounds(300, 0, 200, 100);
    // Made in the first form's builder, later moved to the second form and
    // freed there.
    struct Moving : TForm {
        explicit Moving(TComponent* owner) : TForm(owner) {
            edit = new ResultButton(this, mrOk);
            edit->SetParent(this);
            edit->SetBounds(5, 5, 50, 20);
            SetActiveControl(edit);
        }
        ResultButton* edit = nullptr;
    };
    std::unique_ptr<Moving> builder(NewForm<Moving>(nullptr));
    ASSERT_EQ(builder->GetActiveControl(), builder->edit);
    builder->edit->SetParent(second.get());
    // The control's parent is now the second form, but the first one still owns it and names it as
    // active. Clearing only through the parent would leave a dangling pointer there.
    delete builder->edit;
    EXPECT_EQ(builder->GetActiveControl(), nullptr);
    // Owned and parented by the form, shown and focused.
    auto* button = new ResultButton(first.get(), mrOk);
    button->SetParent(first.get());
    button->SetBounds(5, 5, 50, 20);
    first->Show();
    first->SetActiveControl(button);
    EXPECT_EQ(Screen->GetActiveControl(), button);
    delete button;
    EXPECT_EQ(first->GetActiveControl(), nullptr);
    EXPECT_EQ(Screen->GetActiveControl(), nullptr);
    // Only the control is gone; the form that had the focus inside it stays the active one.
    EXPECT_EQ(Screen->GetActiveForm(), first.get());
}

// A frame of the kind a settings dialog makes several of: each has its
// own builder and owns its children, so equal child names never clash.
class Picker : public TFrame {
public:
    explicit Picker(TComponent* owner) : TFrame(owner) { BuildPicker(this); }
    TPanel* list = nullptr;
    bool loadedSeen = false;

protected:
    void Loaded() override {
        TFrame::Loaded();
        // True only if the builder had already made the list and the inherited call had ended the
        // loading state. It stays false if Loaded comes too early or not at all.
        loadedSeen = list != nullptr && ComponentState.Contains(csLoading) == false;
    }

private:
    static void BuildPicker(Picker* f) {
        f->SetBounds(0, 0, 120, 60);
        // Owned by the frame and not by the form around it, so the name "List" has to be unique
        // only within this one frame.
        f->list = new TPanel(f);
        f->list->SetName("List");
        f->list->SetParent(f);
        f->list->SetBounds(4, 4, 50, 20);
    }
};

TEST_F(Forms, FramesAreWindowedControlsWithTheirOwnBuilder) {
    struct Settings : TForm {
        explicit Settings(TComponent* owner) : TForm(owner) {
            SetScaled(false);
            SetBorderStyle(bsNone);
            SetBounds(0, 0, 400, 200);
            for (int i = 0; i < 2; ++i) {
                // NewForm finishes a frame as it does a form, here while the form around it is
                // still being built; loadedSeen shows later that the frame's Loaded ran.
                Picker* p = NewForm<Picker>(this);
                // The form owns the frames, so among its components they need names that differ:
                // "DSF_0" and "DSF_1".
                p->SetName(AnsiString("DSF_") + AnsiString(std::to_string(i).c_str()));
                p->SetParent(this);
                p->SetLeft(130 * i);
                pickers.push_back(p);
            }
        }
        std::vector<Picker*> pickers;
    };
    std::unique_ptr<Settings> form(NewForm<Settings>(nullptr));
    form->Show();
    ASSERT_EQ(form->pickers.size(), 2u);
    Picker* second = form->pickers[1];
    EXPECT_TRUE(second->loadedSeen);
    EXPECT_EQ(form->FindComponent("dsf_1"), second);
    EXPECT_EQ(second->FindComponent("LIST"), second->list);
    // The search covers the form's own components and does not go down into the frames, so two
    // lists of the same name cause no doubt.
    EXPECT_EQ(form->FindComponent("List"), nullptr);
    // Names are compared without regard to case, so "Dsf_1" clashes with the second frame's
    // "DSF_1" and is refused.
    EXPECT_THROW(form->pickers[0]->SetName("Dsf_1"), EComponentError);
    // A child window of the form, its children inside it.
    EXPECT_EQ(GetParent(second->GetHandle()), form->GetHandle());
    EXPECT_EQ(GetParent(second->list->GetHandle()), second->GetHandle());
    EXPECT_TRUE(IsWindowVisible(second->list->GetHandle()));
    // Scaling a form reaches the frames' children.
    form->ChangeScale(2, 1);
    // The list spans (4, 4) to (54, 24), so twice that is (8, 8) to (108, 48). The frame's own
    // place doubles as well, from 130 to 260.
    EXPECT_EQ(second->list->GetBoundsRect(), TRect(8, 8, 108, 48));
    EXPECT_EQ(second->GetLeft(), 260);
}

TEST_F(Forms, FrameTakesTheResolutionOfTheFormItIsPlacedInto) {
    // A form shown at twice the frame's resolution.
    struct Fine : TForm {
        explicit Fine(TComponent* owner) : TForm(owner) {
            SetScaled(false);
            // Scaling is off, so the form keeps 192 whatever the screen has, and the frame alone
            // has to adapt when it is placed.
            SetPixelsPerInch(192);
            SetBorderStyle(bsNone);
            SetBounds(0, 0, 400, 200);
        }
    };
    std::unique_ptr<Fine> fine(NewForm<Fine>(nullptr));
    Picker* late = NewForm<Picker>(fine.get());
    late->SetParent(fine.get());
    // The frame takes over the resolution together with the sizes. That record is what keeps the
    // move into the next form from doubling them again.
    EXPECT_EQ(late->GetPixelsPerInch(), 192);
    EXPECT_EQ(late->list->GetBoundsRect(), TRect(8, 8, 108, 48));
    // Moved into another form of the same resolution: no second scaling.
    std::unique_ptr<Fine> other(NewForm<Fine>(nullptr));
    late->SetParent(other.get());
    EXPECT_EQ(late->list->GetBoundsRect(), TRect(8, 8, 108, 48));
    // Placed while a scaled form is built, it is scaled once, with the form.
    struct Coarse : TForm {
        explicit Coarse(TComponent* owner) : TForm(owner) {
            SetPixelsPerInch(Screen->GetPixelsPerInch() / 2);
            SetBorderStyle(bsNone);
            frame = NewForm<Picker>(this);
            frame->SetParent(this);
        }
        Picker* frame = nullptr;
    };
    std::unique_ptr<Coarse> coarse(NewForm<Coarse>(nullptr));
    const int s = LayerTest::LayerScale();
    // The factor is the layer's scale alone, without the form's own factor of 2 on top: at a scale
    // of 1 the list stays at (4, 4, 54, 24).
    EXPECT_EQ(coarse->frame->list->GetBoundsRect(), TRect(4 * s, 4 * s, 54 * s, 24 * s));
}

TEST_F(Forms, OnPaintDrawsOnTheFormsCanvas) {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 100, 60);
    int paints = 0;
    form->OnPaint = [&](TObject*) {
        ++paints;
        form->GetCanvas()->GetBrush()->SetColor(clLime);
        // Right and bottom edges are not painted, so the fill covers 10 to 29 by 10 to 19. The
        // point (15, 15) lies in it; (5, 5) lies outside and shows the form's background.
        form->GetCanvas()->FillRect(TRect(10, 10, 30, 20));
    };
    form->Show();
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(form->GetHandle());
    // How often a window is painted is up to the system, so only a lower limit is checked.
    EXPECT_GE(paints, 1);
    EXPECT_EQ(image.At(15, 15), RGB(0, 255, 0));
    EXPECT_EQ(image.At(5, 5), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Forms, BorderIconsDecideTheFramesButtons) {
    struct Case {
        const char* name;
        TFormBorderStyle style;
        TBorderIcons icons;
        // Style bits that must be set, and after them bits that must not be. Bits that neither
        // field names are left open.
        DWORD present;
        DWORD absent;
    };
    const Case cases[] = {
        {"sizeable with all", bsSizeable, TBorderIcons{biSystemMenu, biMinimize, biMaximize},
         WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME, 0},
        {"single without maximise", bsSingle, TBorderIcons{biSystemMenu, biMinimize},
         WS_SYSMENU | WS_MINIMIZEBOX, WS_MAXIMIZEBOX | WS_THICKFRAME},
        {"no system menu, no buttons", bsSingle, TBorderIcons{biMinimize, biMaximize}, WS_CAPTION,
         WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
        {"dialog: the system menu only", bsDialog,
         TBorderIcons{biSystemMenu, biMinimize, biMaximize}, WS_SYSMENU | WS_CAPTION,
         WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME},
        {"dialog without icons", bsDialog, TBorderIcons{}, WS_CAPTION, WS_SYSMENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
        form->SetBorderStyle(c.style);
        form->SetBorderIcons(c.icons);
        form->Show();
        const auto style = static_cast<DWORD>(GetWindowLongA(form->GetHandle(), GWL_STYLE));
        // Compared with the whole mask and not with zero, as it holds several bits (WS_CAPTION
        // alone is two) and each of them must be there.
        EXPECT_EQ(style & c.present, c.present);
        EXPECT_EQ(style & c.absent, 0u);
    }
}

// A form's window shows its own Icon, else Application->Icon, which is the
// resource "MAINICON" until set.
TEST_F(Forms, IconIsTheFormsOwnElseTheApplications) {
    const HICON mainIcon = LoadIcon(HInstance, "MAINICON");
    const HICON formIcon = LoadIcon(HInstance, "Form_Icon");
    const HICON otherIcon = LoadIcon(HInstance, "Other_Icon");
    // "none" would mean that a resource did not load, and two missing icons would then compare as
    // equal further down.
    ASSERT_NE(IconSignature(mainIcon), "none");
    ASSERT_NE(IconSignature(formIcon), "none");
    ASSERT_NE(IconSignature(otherIcon), "none");
    EXPECT_EQ(Application->GetIcon(), mainIcon);
    std::unique_ptr<TForm> plain(NewForm<TForm>(nullptr));
    std::unique_ptr<TForm> own(NewForm<TForm>(nullptr));
    own->SetIcon(formIcon); // before its window exists
    plain->SetBounds(10, 10, 200, 100);
    own->SetBounds(220, 10, 200, 100);
    plain->Show();
    own->Show();
    // Asks the host window what it displays, not the form what it was given, so an icon that was
    // set but never handed on is noticed.
    const auto shown = [](TForm* form) { return HostIconSignature(form->GetHandle()); };
    EXPECT_EQ(shown(plain.get()), IconSignature(mainIcon));
    EXPECT_EQ(shown(own.get()), IconSignature(formIcon));

    Application->SetIcon(otherIcon);
    EXPECT_EQ(Application->GetIcon(), otherIcon);
    // The change reaches a form already on the screen if it has no icon of its own; the other form
    // must not follow it.
    EXPECT_EQ(shown(plain.get()), IconSignature(otherIcon));
    EXPECT_EQ(shown(own.get()), IconSignature(formIcon));

    // Its own icon taken away, a form shows the application's; a new window
    // of the form keeps what it showed.
    own->SetIcon(nullptr);
    EXPECT_EQ(shown(own.get()), IconSignature(otherIcon));
    // A new border style makes the window again, and the new one has to be given the icon afresh.
    plain->SetBorderStyle(bsSingle);
    EXPECT_EQ(shown(plain.get()), IconSignature(otherIcon));
    plain->SetIcon(formIcon);
    EXPECT_EQ(shown(plain.get()), IconSignature(formIcon));

    // No application icon: the forms without their own show none.
    Application->SetIcon(nullptr);
    EXPECT_EQ(shown(own.get()), "none");
    EXPECT_EQ(shown(plain.get()), IconSignature(formIcon));
}

TEST_F(Forms, CloseQueryRefusalKeepsTheFormShown) {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    bool allow = false;
    // The flag is captured by reference and read at each call, so the same handler refuses the
    // first close and allows the second.
    form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
    form->Show();
    form->Close();
    EXPECT_TRUE(form->GetVisible());
    allow = true;
    form->Close();
    // An allowed close hides the form and does not free it, so the unique_ptr still owns it and it
    // can be asked for its state.
    EXPECT_FALSE(form->GetVisible());
}

} // namespace formtest
