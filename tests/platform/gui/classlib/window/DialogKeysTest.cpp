// Keys after a modal box on an X server (label xcb), with a stacking window
// manager and without one: the box is opened from a menu by Alt and the
// menu's letters and ended by Return or a click on its OK, all typed and
// clicked through the X server's test extension as a user would. Then the
// next letter is a plain key again: it goes to the control that had the
// focus before the box, opens no menu, and Ctrl+letter short cuts work.

#include "WindowTestSupport.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"

#include "tests/support/XServer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace wintest;

namespace {

class DialogKeys : public LayerFixture {};

constexpr uint32_t kAlt = 0xFFE9;     // Alt_L
constexpr uint32_t kControl = 0xFFE3; // Control_L
constexpr uint32_t kReturn = 0xFF0D;

// Runs the layer and the toolkit until `done` holds or the X server has had
// ten seconds.
bool WaitFor(const std::function<bool()>& done) {
    return xtest::WaitFor(done, [] { LayerTest::Pump(); });
}

// A dialog frame with an OK button that ends it.
class Box : public TForm {
public:
    explicit Box(TComponent* owner) : TForm(owner) {
        SetCaption("Box");
        SetBorderStyle(bsDialog);
        SetBounds(160, 140, 240, 120);
        ok = new TButton(this);
        ok->SetParent(this);
        ok->SetBounds(80, 40, 75, 25);
        ok->SetCaption("OK");
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
    }
    TButton* ok = nullptr;
};

TMenuItem* Item(TComponent* owner, const char* caption) {
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    return item;
}

// A main window as a program has one: a File menu whose Open has Ctrl+O, a
// Window menu, a Help menu whose About shows a modal box, and an edit that
// holds the focus.
struct MainWindow {
    TForm* form = nullptr;
    TEdit* edit = nullptr;
    int opens = 0;
    int minimizeAlls = 0;

    MainWindow() {
        Application->CreateForm(form);
        form->SetCaption("Main");
        form->SetBounds(40, 40, 500, 400);
        auto* menu = new TMainMenu(form);
        TMenuItem* file = Item(form, "&File");
        TMenuItem* open = Item(form, "&Open");
        open->SetShortCut(ShortCut('O', TShiftState{ssCtrl}));
        open->OnClick = [this](TObject*) { ++opens; };
        file->Add(open);
        TMenuItem* window = Item(form, "&Window");
        TMenuItem* minimizeAll = Item(form, "&Minimize All");
        minimizeAll->OnClick = [this](TObject*) { ++minimizeAlls; };
        window->Add(minimizeAll);
        TMenuItem* help = Item(form, "&Help");
        about = Item(form, "&About");
        help->Add(about);
        for (TMenuItem* top : {file, window, help}) {
            menu->GetItems()->Add(top);
        }
        form->SetMenu(menu);
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(20, 20, 200, 21);
        form->SetActiveControl(edit);
    }
    TMenuItem* about = nullptr;
};

TEST_F(DialogKeys, KeysArePlainAgainAfterABoxOpenedFromTheMenuByItsLetters) {
    if (LayerTest::PlatformName() != "xcb") {
        GTEST_SKIP() << "needs an X server";
    }
    xtest::XServer x;
    ASSERT_EQ(x.InputUnusable([] { LayerTest::Pump(); }), "");
    struct Case {
        const char* name;
        bool altUpWhileMenuOpen; // else let go with the letter, before the menu opens
        bool clickOk;            // else Return ends the box
    };
    const Case cases[] = {
        {"Alt let go with H, Return ends the box", false, false},
        {"Alt let go while the menu is open, Return ends the box", true, false},
        {"Alt let go while the menu is open, a click on OK ends the box", true, true},
    };
    MainWindow m;
    m.form->Show();
    ASSERT_TRUE(WaitFor([&] { return GetActiveWindow() == m.form->GetHandle(); }));
    ASSERT_TRUE(WaitFor([&] { return LayerTest::HostHoldsKeyboardFocus(m.form->GetHandle()); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.edit->SetText("");
        m.edit->SetFocus();
        const int opensBefore = m.opens;
        // What the box's run leaves behind; a poll still queued when the box
        // has ended finds it closed and stops.
        struct Run {
            Box* box = nullptr;
            int shown = 0;
            bool timedOut = false;
        };
        auto run = std::make_shared<Run>();
        m.about->OnClick = [&, run](TObject*) {
            std::unique_ptr<Box> box(NewForm<Box>(m.form));
            run->box = box.get();
            // The layer polls the X server while the box runs, ten seconds
            // at most.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            std::function<void()> poll = [run, end, &poll] {
                if (run->box == nullptr) {
                    return;
                }
                if (std::chrono::steady_clock::now() > end) {
                    run->timedOut = true;
                    run->box->SetModalResult(mrAbort);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                LayerTest::OnModalIdle(poll);
            };
            // Once the box runs and the X server has it mapped with the
            // keyboard focus (a click sent before lands on what is under
            // it): Return or a click on its OK.
            std::function<void()> act = [&, run, end] {
                if (!LayerTest::HostHoldsKeyboardFocus(box->GetHandle()) &&
                    std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    LayerTest::OnModalIdle(act);
                    return;
                }
                ++run->shown;
                if (c.clickOk) {
                    const TPoint ok = box->ok->ClientToScreen(
                        TPoint(box->ok->GetWidth() / 2, box->ok->GetHeight() / 2));
                    x.Click(ok.x, ok.y);
                } else {
                    x.Tap(kReturn);
                }
                LayerTest::OnModalIdle(poll);
            };
            LayerTest::OnModalIdle(act);
            box->ShowModal();
            run->box = nullptr;
        };
        x.Key(kAlt, true);
        x.Tap('h');
        if (c.altUpWhileMenuOpen) {
            ASSERT_TRUE(WaitFor([] { return !LayerTest::QtOpenMenu().empty(); }));
        }
        x.Key(kAlt, false);
        ASSERT_TRUE(WaitFor([] { return !LayerTest::QtOpenMenu().empty(); }));
        x.Tap('a');
        ASSERT_TRUE(WaitFor([&] { return run->shown == 1 && run->box == nullptr; }));
        EXPECT_FALSE(run->timedOut) << "the box did not end";
        // The box gave the focus back to the edit, and no menu is open.
        EXPECT_EQ(GetFocus(), m.edit->GetHandle());
        EXPECT_TRUE(LayerTest::QtOpenMenu().empty());
        // A plain letter types into the edit and opens no menu.
        x.Tap('w');
        EXPECT_TRUE(WaitFor([&] { return m.edit->GetText() == "w"; }))
            << "the edit holds \"" << m.edit->GetText().c_str() << "\"";
        EXPECT_TRUE(LayerTest::QtOpenMenu().empty());
        LayerTest::QtCloseMenus();
        // Ctrl+O is the Open item's short cut.
        x.Key(kControl, true);
        x.Tap('o');
        x.Key(kControl, false);
        EXPECT_TRUE(WaitFor([&] { return m.opens == opensBefore + 1; }));
        EXPECT_EQ(m.minimizeAlls, 0);
        LayerTest::QtCloseMenus();
        LayerTest::Pump();
    }
}

} // namespace
