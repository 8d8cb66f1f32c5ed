// Owned windows on the desktop: a form other than the main form is owned by
// the form that owns it, else by the main form; a modal form by the window
// it was opened from; and the desktop keeps each above its owner. On an X
// server with a window manager (label xcb) the manager's own stacking order
// and the hosts' WM_TRANSIENT_FOR are read back.

#include "WindowTestSupport.h"
#include "platform/gui/StdCtrls.h"

#include "tests/support/XServer.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

class Stacking : public LayerFixture {};

// A dialog frame with an OK button that ends it.
class Box : public TForm {
public:
    explicit Box(TComponent* owner) : TForm(owner) {
        SetCaption("Box");
        SetBorderStyle(bsDialog);
        SetBounds(100, 80, 240, 120);
        auto* ok = new TButton(this);
        ok->SetParent(this);
        ok->SetBounds(80, 40, 75, 25);
        ok->SetCaption("OK");
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
    }
};

TForm* ShowMain() {
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->SetCaption("Main");
    main->SetBounds(0, 0, 500, 400);
    main->Show();
    LayerTest::Pump();
    return main;
}

HWND Owner(TCustomForm* form) {
    return GetWindow(form->GetHandle(), GW_OWNER);
}

// Runs the toolkit until `done` holds or the window manager has had ten
// seconds.
bool WaitFor(const std::function<bool()>& done) {
    return xtest::WaitFor(done, [] { LayerTest::ProcessToolkitEvents(); });
}

long PlaceOf(const std::vector<uint32_t>& order, uint64_t window) {
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == window) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

} // namespace

// Who owns a top-level form's window, and the host the desktop keeps it
// above: the owner's.
TEST_F(Stacking, FormsAreOwnedByTheirOwnerFormElseByTheMainForm) {
    TForm* main = ShowMain();
    const HWND mainWnd = main->GetHandle();
    std::unique_ptr<TForm> tool(NewForm<TForm>(nullptr));
    tool->SetBounds(600, 0, 200, 200);
    tool->Show();
    LayerTest::Pump();
    struct Case {
        const char* name;
        TComponent* owner;
        HWND expected;
    };
    const Case cases[] = {
        {"owned by the main form", main, mainWnd},
        {"owned by another form", tool.get(), tool->GetHandle()},
        {"owned by the application: the main form", Application, mainWnd},
        {"without an owner: the main form", nullptr, mainWnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Box> box(NewForm<Box>(c.owner));
        box->Show();
        LayerTest::Pump();
        EXPECT_EQ(Owner(box.get()), c.expected);
        EXPECT_NE(LayerTest::HostNativeId(c.expected), 0u);
        EXPECT_EQ(LayerTest::HostTransientParentId(box->GetHandle()),
                  LayerTest::HostNativeId(c.expected));
    }
    // The main form itself has no owner.
    EXPECT_EQ(Owner(main), nullptr);
    EXPECT_EQ(LayerTest::HostTransientParentId(mainWnd), 0u);
}

// A modal form is owned by the window it was opened from for as long as it
// runs, a second modal form by the first; then it has its owner back.
TEST_F(Stacking, AModalFormIsOwnedByTheWindowItWasOpenedFrom) {
    TForm* main = ShowMain();
    std::unique_ptr<TForm> other(NewForm<TForm>(nullptr));
    other->SetBounds(600, 0, 200, 200);
    other->Show();
    LayerTest::Pump();
    ASSERT_EQ(GetActiveWindow(), other->GetHandle());
    std::unique_ptr<Box> first(NewForm<Box>(nullptr));
    std::unique_ptr<Box> second(NewForm<Box>(nullptr));
    HWND firstOwner = nullptr;
    uint64_t firstAbove = 0;
    HWND secondOwner = nullptr;
    uint64_t secondAbove = 0;
    LayerTest::OnModalIdle([&] {
        firstOwner = Owner(first.get());
        firstAbove = LayerTest::HostTransientParentId(first->GetHandle());
        LayerTest::OnModalIdle([&] {
            secondOwner = Owner(second.get());
            secondAbove = LayerTest::HostTransientParentId(second->GetHandle());
            second->SetModalResult(mrOk);
        });
        second->ShowModal();
        first->SetModalResult(mrOk);
    });
    EXPECT_EQ(first->ShowModal(), mrOk);
    EXPECT_EQ(firstOwner, other->GetHandle());
    EXPECT_EQ(firstAbove, LayerTest::HostNativeId(other->GetHandle()));
    EXPECT_EQ(secondOwner, first->GetHandle());
    EXPECT_EQ(secondAbove, LayerTest::HostNativeId(first->GetHandle()));
    EXPECT_EQ(Owner(first.get()), main->GetHandle());
    EXPECT_EQ(Owner(second.get()), main->GetHandle());
}

// The window manager's view: a modal box, opened from the main window as
// the About box and the message boxes are, is listed above it, transient for
// it and active; so is a second box opened from the first.
TEST_F(Stacking, TheWindowManagerShowsAModalBoxAboveTheWindowItWasOpenedFrom) {
    if (LayerTest::PlatformName() != "xcb") {
        GTEST_SKIP() << "needs an X server";
    }
    xtest::XServer x;
    ASSERT_TRUE(x.Open());
    if (!WaitFor([&] { return x.Managed(); })) {
        if (std::getenv("QV_WINDOW_MANAGER") != nullptr) {
            FAIL() << "no window manager came up";
        }
        GTEST_SKIP() << "needs a window manager";
    }
    TForm* main = ShowMain();
    const uint64_t mainId = LayerTest::HostNativeId(main->GetHandle());
    ASSERT_TRUE(WaitFor([&] { return PlaceOf(x.StackingOrder(), mainId) >= 0; }));
    struct Seen {
        long place = -1;
        long ownerPlace = -1;
        std::vector<uint32_t> transientFor;
        std::vector<uint32_t> active;
    };
    const auto look = [&](TCustomForm* box, uint64_t ownerId, Seen& seen) {
        const uint64_t id = LayerTest::HostNativeId(box->GetHandle());
        WaitFor([&] {
            const std::vector<uint32_t> order = x.StackingOrder();
            return PlaceOf(order, id) > PlaceOf(order, ownerId) &&
                   x.RootWindows("_NET_ACTIVE_WINDOW") == std::vector<uint32_t>{uint32_t(id)};
        });
        const std::vector<uint32_t> order = x.StackingOrder();
        seen.place = PlaceOf(order, id);
        seen.ownerPlace = PlaceOf(order, ownerId);
        seen.transientFor = x.Windows(static_cast<uint32_t>(id), "WM_TRANSIENT_FOR");
        seen.active = x.RootWindows("_NET_ACTIVE_WINDOW");
    };
    std::unique_ptr<Box> box(NewForm<Box>(Application));
    std::unique_ptr<Box> inner(NewForm<Box>(Application));
    Seen outer;
    Seen nested;
    uint64_t boxId = 0;
    LayerTest::OnModalIdle([&] {
        boxId = LayerTest::HostNativeId(box->GetHandle());
        look(box.get(), mainId, outer);
        LayerTest::OnModalIdle([&] {
            look(inner.get(), boxId, nested);
            inner->SetModalResult(mrOk);
        });
        inner->ShowModal();
        box->SetModalResult(mrOk);
    });
    EXPECT_EQ(box->ShowModal(), mrOk);
    ASSERT_GE(outer.ownerPlace, 0);
    EXPECT_GT(outer.place, outer.ownerPlace);
    EXPECT_EQ(outer.transientFor, std::vector<uint32_t>{uint32_t(mainId)});
    EXPECT_EQ(outer.active, std::vector<uint32_t>{uint32_t(boxId)});
    ASSERT_GE(nested.ownerPlace, 0);
    EXPECT_GT(nested.place, nested.ownerPlace);
    EXPECT_EQ(nested.transientFor, std::vector<uint32_t>{uint32_t(boxId)});
}

// A modal box opened while a window is kept on top (a start-up splash over
// the main window) comes above that window for as long as it runs, so the
// user sees what the box asks; afterwards it is an ordinary window again.
// On an X server with a window manager the manager's order is read as well.
TEST_F(Stacking, AModalBoxComesAboveAWindowKeptOnTop) {
    TForm* main = ShowMain();
    std::unique_ptr<TForm> splash(NewForm<TForm>(main));
    splash->SetBorderStyle(bsDialog);
    splash->SetBorderIcons(TBorderIcons());
    splash->SetBounds(120, 100, 300, 200);
    splash->SetFormStyle(fsStayOnTop);
    splash->Show();
    LayerTest::Pump();
    std::unique_ptr<xtest::XServer> x;
    if (LayerTest::PlatformName() == "xcb" && std::getenv("QV_WINDOW_MANAGER") != nullptr) {
        x = std::make_unique<xtest::XServer>();
        ASSERT_TRUE(x->Open());
        ASSERT_TRUE(WaitFor([&] { return x->Managed(); }));
    }
    std::unique_ptr<Box> box(NewForm<Box>(Application));
    bool onTop = false;
    bool aboveInTheLayer = false;
    long place = -1;
    long splashPlace = -1;
    LayerTest::OnModalIdle([&] {
        const HWND own = box->GetHandle();
        onTop = (GetWindowLongA(own, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        // The layer's order, top first: the box before the splash.
        for (HWND h = GetWindow(own, GW_HWNDFIRST); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
            if (h == splash->GetHandle()) {
                break;
            }
            aboveInTheLayer = aboveInTheLayer || h == own;
        }
        if (x != nullptr) {
            const uint64_t id = LayerTest::HostNativeId(own);
            const uint64_t splashId = LayerTest::HostNativeId(splash->GetHandle());
            WaitFor([&] {
                const std::vector<uint32_t> order = x->StackingOrder();
                return PlaceOf(order, id) > PlaceOf(order, splashId) &&
                       PlaceOf(order, splashId) >= 0;
            });
            place = PlaceOf(x->StackingOrder(), id);
            splashPlace = PlaceOf(x->StackingOrder(), splashId);
        }
        box->SetModalResult(mrOk);
    });
    EXPECT_EQ(box->ShowModal(), mrOk);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(aboveInTheLayer);
    if (x != nullptr) {
        ASSERT_GE(splashPlace, 0);
        EXPECT_GT(place, splashPlace);
    }
    // Ended, the box is an ordinary window again; the splash stays on top.
    EXPECT_EQ(GetWindowLongA(box->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_NE(GetWindowLongA(splash->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

namespace {

// What a window manager makes of the windows, on an X server with one (the
// entry that runs these names it in QV_WINDOW_MANAGER).
class UnderWindowManager : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        if (LayerTest::PlatformName() != "xcb" || std::getenv("QV_WINDOW_MANAGER") == nullptr) {
            GTEST_SKIP() << "needs an X server with a window manager";
        }
        x_ = std::make_unique<xtest::XServer>();
        ASSERT_TRUE(x_->Open());
        ASSERT_TRUE(WaitFor([&] { return x_->Managed(); }));
    }
    std::unique_ptr<xtest::XServer> x_;
};

class Placement : public UnderWindowManager {};

} // namespace

// A modal dialog that grows while it runs (a details part shown) keeps its
// place on the desktop: where the desktop put it, where the user moved it
// since, and where the user moved it an instant before it grew, so that the
// program had not yet heard of the move: a change of size alone asks for no
// place, or the frame would go back to the place the program last knew.
TEST_F(Placement, ADialogThatGrowsKeepsItsPlace) {
    xtest::XServer& x = *x_;
    ShowMain();
    enum class Move { None, Told, Untold };
    struct Case {
        const char* name;
        Move move;
    };
    const Case cases[] = {
        {"where the desktop put it", Move::None},
        {"where the user moved it", Move::Told},
        {"moved by the user just before it grew", Move::Untold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Box> box(NewForm<Box>(Application));
        box->SetPosition(poScreenCenter);
        using Point = xtest::XServer::Point;
        Point before{-1, -1};
        Point after{-1, -1};
        Point size{-1, -1};
        Point grown{-1, -1};
        const Point moveTo{37, 53};
        int leftBeforeTheMove = 0;
        bool heard = false;
        LayerTest::OnModalIdle([&] {
            const auto id = static_cast<uint32_t>(LayerTest::HostNativeId(box->GetHandle()));
            // Managed and shown: the frame is a window of the manager's
            // around it.
            WaitFor([&] {
                return x.Framed(id) && PlaceOf(x.StackingOrder(), id) >= 0 && x.Viewable(id);
            });
            leftBeforeTheMove = box->GetLeft();
            if (c.move == Move::Told) {
                // Moved on the desktop, and the layer told so.
                x.MoveFrame(id, moveTo.x, moveTo.y);
                WaitFor([&] {
                    return x.FramePlace(id) == moveTo && box->GetLeft() != leftBeforeTheMove;
                });
            } else if (c.move == Move::Untold) {
                // Moved on the desktop while the program handles none of
                // the toolkit's events: it still knows the old place.
                x.MoveFrame(id, moveTo.x, moveTo.y);
                xtest::WaitFor([&] { return x.FramePlace(id) == moveTo; }, [] {});
            }
            before = x.FramePlace(id);
            size = x.Size(id);
            box->SetClientHeight(box->GetClientHeight() + 120);
            // The manager sizes a window it frames, and moves it with the
            // same request when the program asks for a place as well.
            WaitFor([&] { return x.Size(id).y >= size.y + 120; });
            grown = x.Size(id);
            after = x.FramePlace(id);
            // The layer hears of the move once it handles the events.
            heard = c.move == Move::None ||
                    WaitFor([&] { return box->GetLeft() != leftBeforeTheMove; });
            box->SetModalResult(mrOk);
        });
        EXPECT_EQ(box->ShowModal(), mrOk);
        ASSERT_GE(before.x, 0);
        EXPECT_GE(grown.y, size.y + 120) << "the dialog did not grow";
        if (c.move != Move::None) {
            EXPECT_TRUE(before == moveTo) << before.x << "," << before.y;
        }
        EXPECT_TRUE(after == before)
            << "from " << before.x << "," << before.y << " to " << after.x << "," << after.y;
        EXPECT_TRUE(heard) << "the layer kept the place it had before the move";
    }
}

namespace {

class Decorations : public UnderWindowManager {};

// A form with the given frame, shown; a start-up splash is a dialog frame
// kept on top without border icons.
std::unique_ptr<TForm> ShowFrame(TForm* owner, TFormBorderStyle border, TBorderIcons icons,
                                 bool onTop) {
    std::unique_ptr<TForm> form(NewForm<TForm>(owner));
    form->SetBorderStyle(border);
    form->SetBorderIcons(icons);
    form->SetBounds(120, 100, 300, 200);
    if (onTop) {
        form->SetFormStyle(fsStayOnTop);
    }
    form->Show();
    return form;
}

// The frame the window manager gives a window: "title" or "untitled", and
// "buttons" when it offers any of close, minimise or maximise.
std::string FrameOf(xtest::XServer& x, uint32_t id) {
    const std::vector<std::string> actions = x.AtomNames(id, "_NET_WM_ALLOWED_ACTIONS");
    const auto allows = [&](const char* action) {
        return std::find(actions.begin(), actions.end(), std::string("_NET_WM_ACTION_") + action) !=
               actions.end();
    };
    // Left, right, top and bottom: a title bar makes the top the thicker.
    const std::vector<uint32_t> extents = x.Cardinals(id, "_NET_FRAME_EXTENTS");
    std::string frame = extents.size() == 4 && extents[2] > extents[3] ? "title" : "untitled";
    if (allows("CLOSE") || allows("MINIMIZE") || allows("MAXIMIZE_HORZ")) {
        frame += " buttons";
    }
    return frame;
}

} // namespace

// A window kept on top without a system menu (a start-up splash) shows no
// caption buttons, which the window managers offer only with a title bar
// they draw themselves, so it goes without one; other frames keep their
// title and buttons, and a modal box put above the splash for the time it
// runs keeps its title.
TEST_F(Decorations, ASplashShowsNoCaptionButtons) {
    xtest::XServer& x = *x_;
    TForm* main = ShowMain();
    const auto frameOf = [&](TCustomForm* form) {
        const auto id = static_cast<uint32_t>(LayerTest::HostNativeId(form->GetHandle()));
        WaitFor(
            [&] { return x.Framed(id) && !x.AtomNames(id, "_NET_WM_ALLOWED_ACTIONS").empty(); });
        return FrameOf(x, id);
    };
    struct Case {
        const char* name;
        TFormBorderStyle border;
        TBorderIcons icons;
        bool onTop;
        const char* expected;
    };
    const Case cases[] = {
        {"a dialog frame with its system menu", bsDialog, TBorderIcons{biSystemMenu}, false,
         "title buttons"},
        {"a sizing frame with every button", bsSizeable,
         TBorderIcons{biSystemMenu, biMinimize, biMaximize}, false, "title buttons"},
        {"kept on top with a system menu", bsDialog, TBorderIcons{biSystemMenu}, true,
         "title buttons"},
        {"kept on top without a system menu", bsDialog, TBorderIcons(), true, "untitled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TForm> form = ShowFrame(main, c.border, c.icons, c.onTop);
        EXPECT_EQ(frameOf(form.get()), c.expected);
    }

    // The splash again, and a box without a system menu run modal above it.
    std::unique_ptr<TForm> splash = ShowFrame(main, bsDialog, TBorderIcons(), true);
    std::unique_ptr<Box> box(NewForm<Box>(Application));
    box->SetBorderIcons(TBorderIcons());
    std::string boxFrame;
    std::string splashFrame;
    LayerTest::OnModalIdle([&] {
        boxFrame = frameOf(box.get());
        splashFrame = frameOf(splash.get());
        box->SetModalResult(mrOk);
    });
    EXPECT_EQ(box->ShowModal(), mrOk);
    EXPECT_EQ(boxFrame, "title buttons");
    EXPECT_EQ(splashFrame, "untitled");
    EXPECT_EQ(frameOf(splash.get()), "untitled");
}
