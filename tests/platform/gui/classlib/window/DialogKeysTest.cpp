// Keys after a modal box on an X server (label xcb), with a stacking window
// manager and without one: the box is opened from a menu by Alt and the
// menu's letters and ended by Return or a click on its OK, all typed and
// clicked through the X server's test extension as a user would. Then the
// next letter is a plain key again: it goes to the control that had the
// focus before the box, opens no menu, and Ctrl+letter short cuts work.

#include "WindowTestSupport.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"

#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace wintest;

namespace {

class DialogKeys : public LayerFixture {};

// Key and button events made by the X server's test extension, on a
// connection of the test's own: the server hands them to the focused window
// as it would a keyboard's and a mouse's.
class XTestInput {
public:
    XTestInput() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_) != 0) {
            return;
        }
        const xcb_setup_t* setup = xcb_get_setup(c_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &Extension());
        present_ = ext != nullptr && ext->present != 0;
        minKey_ = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr);
        if (map != nullptr) {
            perCode_ = map->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            symbols_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
            std::free(map);
        }
    }
    ~XTestInput() { xcb_disconnect(c_); }
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool Open() const { return present_ && !symbols_.empty(); }

    // A window manager says it runs by a check window on the root.
    bool Managed() {
        const char* name = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (atom == nullptr) {
            return false;
        }
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        std::free(atom);
        const bool managed = reply != nullptr && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        return managed;
    }

    // The key whose first symbol is `keysym` (0 when the keyboard has none).
    uint8_t Code(uint32_t keysym) const {
        for (size_t i = 0; perCode_ != 0 && i < symbols_.size(); i += perCode_) {
            if (symbols_[i] == keysym) {
                return static_cast<uint8_t>(minKey_ + i / perCode_);
            }
        }
        return 0;
    }

    void Key(uint32_t keysym, bool down) { Fake(down ? 2 : 3, Code(keysym)); }
    void Tap(uint32_t keysym) {
        Key(keysym, true);
        Key(keysym, false);
    }
    void Click(POINT screen) {
        Fake(6, 0, screen); // motion to the point
        Fake(4, 1);
        Fake(5, 1);
    }
    // Returns once the server has taken every event sent so far.
    void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    static xcb_extension_t& Extension() {
        static xcb_extension_t xtest = {"XTEST", 0};
        return xtest;
    }

    // The extension's FakeInput request: type 2 and 3 key press and release,
    // 4 and 5 button press and release, 6 pointer motion to an absolute place.
    void Fake(uint8_t type, uint8_t detail, POINT at = POINT{0, 0}) {
        struct Request {
            uint8_t major;
            uint8_t minor;
            uint16_t length;
            uint8_t type;
            uint8_t detail;
            uint8_t pad0[2];
            uint32_t time;
            uint32_t root;
            uint8_t pad1[8];
            int16_t rootX;
            int16_t rootY;
            uint8_t pad2[7];
            uint8_t device;
        } request{};
        static_assert(sizeof(Request) == 36);
        request.type = type;
        request.detail = detail;
        request.root = type == 6 ? root_ : 0;
        request.rootX = static_cast<int16_t>(at.x);
        request.rootY = static_cast<int16_t>(at.y);
        iovec parts[3];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof(request);
        xcb_protocol_request_t info = {1, &Extension(), 2, 1};
        xcb_send_request(c_, 0, parts + 2, &info);
        xcb_flush(c_);
        Sync();
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    bool present_ = false;
    uint8_t minKey_ = 0;
    uint8_t perCode_ = 0;
    std::vector<xcb_keysym_t> symbols_;
};

constexpr uint32_t kAlt = 0xFFE9;     // Alt_L
constexpr uint32_t kControl = 0xFFE3; // Control_L
constexpr uint32_t kReturn = 0xFF0D;

// Runs the layer and the toolkit until `done` holds or the X server has had
// ten seconds: it is another process, so only a bound on its time keeps a
// broken run from hanging.
bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        LayerTest::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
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
    XTestInput x;
    ASSERT_TRUE(x.Open()) << "the X server has no test extension";
    if (std::getenv("QV_WINDOW_MANAGER") != nullptr) {
        ASSERT_TRUE(WaitFor([&] { return x.Managed(); })) << "no window manager came up";
    }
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
            // Once the box runs: Return or a click on its OK.
            LayerTest::OnModalIdle([&] {
                ++run->shown;
                if (c.clickOk) {
                    const TPoint ok = box->ok->ClientToScreen(
                        TPoint(box->ok->GetWidth() / 2, box->ok->GetHeight() / 2));
                    x.Click(POINT{ok.x, ok.y});
                } else {
                    x.Tap(kReturn);
                }
                LayerTest::OnModalIdle(poll);
            });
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
