// The application's hints on the layer's clock: when a hint shows and when
// it goes, what CM_HINTSHOW and OnShowHint may change, and what the hint
// window shows, a descendant's own included.

#include "WindowTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

class Hints : public LayerFixture {};

// A windowless control whose answer to CM_HINTSHOW the test gives; it
// keeps a copy of every hint record it was asked with.
class HintSpot : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    std::function<LRESULT(THintInfo&)> onHintShow;
    std::vector<THintInfo> asked;

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_HINTSHOW) {
            THintInfo& info = *TCMHintShow(m).HintInfo();
            asked.push_back(info);
            m.Result = onHintShow ? onHintShow(info) : 0;
            return;
        }
        TGraphicControl::Dispatch(m);
    }
};

// A hint drawn like a comment balloon: a fixed size, a wide border and a
// non-client area of its own.
class BalloonHint : public THintWindow {
public:
    explicit BalloonHint(TComponent* owner) : THintWindow(owner) { SetBorderWidth(15); }
    TRect CalcHintRect(int, const AnsiString&, void*) override { return TRect(0, 0, 159, 101); }

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == WM_NCPAINT) {
            HDC dc = GetWindowDC(GetWindowHandle());
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            RECT whole{};
            GetWindowRect(GetWindowHandle(), &whole);
            whole = RECT(0, 0, whole.Width(), whole.Height());
            ExcludeClipRect(dc, 16, 16, whole.Right - 16, whole.Bottom - 16);
            FillRect(dc, &whole, red);
            DeleteObject(red);
            ReleaseDC(GetWindowHandle(), dc);
            m.Result = 0;
            return;
        }
        THintWindow::Dispatch(m);
    }
};

// A form at (20, 20) on the screen: the spot (10, 10)-(110, 60) with the
// hint "Short|Long", a panel (150, 10)-(250, 60) with "Other", and the
// form's own area, which shows no hint.
struct Bench {
    std::unique_ptr<TForm> form = PlainForm(20, 20, 400, 300);
    HintSpot* spot = AddControl<HintSpot>(form.get(), "Spot", TRect(10, 10, 110, 60));
    TPanel* other = AddControl<TPanel>(form.get(), "Other", TRect(150, 10, 250, 60));

    Bench() {
        spot->SetHint("Short|Long");
        spot->SetShowHint(true);
        other->SetHint("Other");
        other->SetShowHint(true);
        form->Show();
        LayerTest::Pump();
    }
    void Move(POINT at) {
        LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, at);
        LayerTest::Pump();
    }
    // Rests over the spot (from outside every hint) until its hint is due.
    void RestOnSpot(POINT at = POINT{50, 30}) {
        Move(POINT{300, 200});
        Move(at);
        LayerTest::Advance(500);
    }
};

RECT HintRect() {
    RECT r{};
    GetWindowRect(LayerTest::ShownHintWindow(), &r);
    return r;
}

int CountColour(const CapturedImage& image, const RECT& area, COLORREF colour) {
    int n = 0;
    for (int y = area.Top; y < area.Bottom; ++y) {
        for (int x = area.Left; x < area.Right; ++x) {
            n += image.At(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

} // namespace

TEST_F(Hints, Flow) {
    Bench b;
    const HWND form = b.form->GetHandle();

    // The mouse resting HintPause over the spot shows the short part of
    // its hint below the mouse, without activating anything.
    b.Move(POINT{50, 30});
    LayerTest::Advance(499);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    LayerTest::Advance(1);
    EXPECT_EQ(LayerTest::ShownHint(), "Short");
    EXPECT_EQ(GetActiveWindow(), form);
    ASSERT_EQ(b.spot->asked.size(), 1u);
    const THintInfo& info = b.spot->asked[0];
    EXPECT_EQ(info.HintControl, b.spot);
    EXPECT_EQ(info.HintStr, "Short");
    EXPECT_EQ(info.CursorPos, TPoint(40, 20));
    EXPECT_EQ(info.CursorRect, TRect(0, 0, 100, 50));
    EXPECT_EQ(info.HintPos, TPoint(70, 70)) << "the screen point, below the cursor";
    EXPECT_EQ(info.HideTimeout, 2500);
    EXPECT_EQ(info.ReshowTimeout, 0);
    EXPECT_EQ(info.HintMaxWidth, Screen->GetWidth());
    EXPECT_EQ(info.HintColor, clInfoBk);
    EXPECT_EQ(HintRect().Left, 70);
    EXPECT_EQ(HintRect().Top, 70);

    // The mouse passes through the hint: the window under it is the form.
    EXPECT_EQ(WindowFromPoint(POINT{HintRect().Left + 2, HintRect().Top + 2}), form);

    // The window: clInfoBk inside a one-pixel frame, the text in clInfoText.
    const HWND hint = LayerTest::ShownHintWindow();
    const RECT r = HintRect();
    const CapturedImage image = LayerTest::CaptureFrame(hint);
    ASSERT_EQ(image.width, r.Width());
    ASSERT_EQ(image.height, r.Height());
    const COLORREF frame = ColorToRGB(clWindowFrame);
    const COLORREF back = ColorToRGB(clInfoBk);
    const COLORREF ink = ColorToRGB(clInfoText);
    EXPECT_EQ(image.At(0, 0), frame);
    EXPECT_EQ(image.At(r.Width() - 1, r.Height() - 1), frame);
    EXPECT_EQ(image.At(r.Width() / 2, 0), frame);
    EXPECT_EQ(image.At(1, 1), back);
    EXPECT_EQ(image.At(r.Width() - 2, r.Height() - 2), back);
    EXPECT_GT(CountColour(image, RECT(1, 1, r.Width() - 1, r.Height() - 1), ink), 5);

    // Moving inside the hint's rectangle keeps it and asks nothing.
    b.Move(POINT{90, 50});
    EXPECT_EQ(LayerTest::ShownHint(), "Short");
    // It goes after HintHidePause; resting on brings it back no more.
    LayerTest::Advance(2499);
    EXPECT_EQ(LayerTest::ShownHint(), "Short");
    LayerTest::Advance(1);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    LayerTest::Advance(5000);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    EXPECT_EQ(b.spot->asked.size(), 1u);

    // A windowed control's hint after the whole pause...
    b.Move(POINT{200, 30});
    LayerTest::Advance(499);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    LayerTest::Advance(1);
    EXPECT_EQ(LayerTest::ShownHint(), "Other");
    // ...and, coming from a shown hint, the next after HintShortPause.
    b.Move(POINT{50, 30});
    EXPECT_EQ(LayerTest::ShownHint(), "");
    LayerTest::Advance(49);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    LayerTest::Advance(1);
    EXPECT_EQ(LayerTest::ShownHint(), "Short");
    // Where no control shows hints, none shows.
    b.Move(POINT{300, 200});
    EXPECT_EQ(LayerTest::ShownHint(), "");
    LayerTest::Advance(3000);
    EXPECT_EQ(LayerTest::ShownHint(), "");
}

TEST_F(Hints, ShownHintGoes) {
    Bench b;
    const HWND form = b.form->GetHandle();
    struct EndCase {
        const char* name;
        std::function<void()> act;
    };
    const EndCase cases[] = {
        {"after HintHidePause", [] { LayerTest::Advance(2500); }},
        {"when the mouse leaves its rectangle",
         [&] {
             b.Move(POINT{300, 200});
         }},
        {"when the mouse leaves the program's windows",
         [&] {
             LayerTest::QtMouse(form, RawMouseKind::Leave, POINT{0, 0});
             LayerTest::Pump();
         }},
        {"at a key",
         [&] {
             LayerTest::QtKey(form, true, 'A', "a");
             LayerTest::QtKey(form, false, 'A');
             LayerTest::Pump();
         }},
        {"at a mouse button",
         [&] {
             LayerTest::QtMouse(form, RawMouseKind::Press, POINT{50, 30}, 1);
             LayerTest::QtMouse(form, RawMouseKind::Release, POINT{50, 30}, 1);
             LayerTest::Pump();
         }},
        {"at the wheel",
         [&] {
             LayerTest::QtMouse(form, RawMouseKind::Wheel, POINT{50, 30}, 0, -120);
             LayerTest::Pump();
         }},
        {"on CancelHint", [] { Application->CancelHint(); }},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        b.RestOnSpot();
        ASSERT_EQ(LayerTest::ShownHint(), "Short");
        c.act();
        EXPECT_EQ(LayerTest::ShownHint(), "");
        EXPECT_EQ(LayerTest::ShownHintWindow(), nullptr);
    }
    // The control going takes its hint along.
    b.RestOnSpot();
    ASSERT_EQ(LayerTest::ShownHint(), "Short");
    delete b.spot;
    EXPECT_EQ(LayerTest::ShownHint(), "");
}

// The pauses are the application's current ones; CancelHint stops a
// pending hint, and how a shown hint went decides the next pause: after
// CancelHint the whole one, after the mouse left the program's windows
// still the short one.
TEST_F(Hints, PauseShowCancel) {
    Bench b;
    const HWND form = b.form->GetHandle();
    Application->SetHintPause(200);
    Application->SetHintShortPause(20);

    // CancelHint while the pause runs: resting on shows nothing; a move
    // starts the whole pause again.
    b.Move(POINT{300, 200});
    b.Move(POINT{50, 30});
    LayerTest::Advance(150);
    Application->CancelHint();
    LayerTest::Advance(1000);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    b.Move(POINT{52, 31});
    LayerTest::Advance(199);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    LayerTest::Advance(1);
    EXPECT_EQ(LayerTest::ShownHint(), "Short");

    struct EndCase {
        const char* name;
        std::function<void()> end;
        uint32_t nextPause;
    };
    const EndCase cases[] = {
        {"CancelHint: the whole pause", [] { Application->CancelHint(); }, 200},
        {"the mouse left the program's windows: the short pause",
         [&] {
             LayerTest::QtMouse(form, RawMouseKind::Leave, POINT{0, 0});
             LayerTest::Pump();
         },
         20},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        b.Move(POINT{300, 200});
        b.Move(POINT{50, 30});
        LayerTest::Advance(200);
        ASSERT_EQ(LayerTest::ShownHint(), "Short");
        c.end();
        ASSERT_EQ(LayerTest::ShownHint(), "");
        b.Move(POINT{200, 30});
        LayerTest::Advance(c.nextPause - 1);
        EXPECT_EQ(LayerTest::ShownHint(), "");
        LayerTest::Advance(1);
        EXPECT_EQ(LayerTest::ShownHint(), "Other");
        Application->CancelHint();
    }
}

TEST_F(Hints, ControlAndApplicationDecide) {
    struct DecideCase {
        const char* name;
        std::function<LRESULT(THintInfo&)> onHintShow;
        std::function<void()> setUp;
        const char* shown;
        int hideAfter; // ms until it goes; 0: still shown after 100 s
    };
    const DecideCase cases[] = {
        {"CM_HINTSHOW refuses", [](THintInfo&) { return LRESULT{1}; }, nullptr, "", 0},
        {"a new text shows its short part",
         [](THintInfo& i) {
             i.HintStr = "New|long";
             return LRESULT{0};
         },
         nullptr, "New", 2500},
        {"an empty text shows nothing",
         [](THintInfo& i) {
             i.HintStr = "";
             return LRESULT{0};
         },
         nullptr, "", 0},
        {"HideTimeout INT_MAX never hides",
         [](THintInfo& i) {
             i.HideTimeout = INT_MAX;
             return LRESULT{0};
         },
         nullptr, "Short", 0},
        {"a HideTimeout of its own",
         [](THintInfo& i) {
             i.HideTimeout = 700;
             return LRESULT{0};
         },
         nullptr, "Short", 700},
        {"OnShowHint refuses", nullptr,
         [] {
             Application->OnShowHint = [](AnsiString&, bool& canShow, THintInfo&) {
                 canShow = false;
             };
         },
         "", 0},
        {"OnShowHint changes the text", nullptr,
         [] {
             Application->OnShowHint = [](AnsiString& text, bool&, THintInfo&) { text = "Mine"; };
         },
         "Mine", 2500},
        {"Application->ShowHint off", nullptr, [] { Application->SetShowHint(false); }, "", 0},
    };
    for (const DecideCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.spot->onHintShow = c.onHintShow;
        if (c.setUp) {
            c.setUp();
        }
        b.RestOnSpot();
        EXPECT_EQ(LayerTest::ShownHint(), c.shown);
        if (c.hideAfter > 0) {
            LayerTest::Advance(static_cast<uint32_t>(c.hideAfter) - 1);
            EXPECT_EQ(LayerTest::ShownHint(), c.shown);
            LayerTest::Advance(1);
            EXPECT_EQ(LayerTest::ShownHint(), "");
        } else {
            // Resting on asks no more and changes nothing.
            const size_t asked = b.spot->asked.size();
            LayerTest::Advance(100000);
            EXPECT_EQ(LayerTest::ShownHint(), c.shown);
            EXPECT_EQ(b.spot->asked.size(), asked);
        }
        Application->OnShowHint = nullptr;
        Application->SetShowHint(true);
    }
}

TEST_F(Hints, CursorRectPlaceAndColourComeFromTheControl) {
    Bench b;
    b.spot->onHintShow = [](THintInfo& i) {
        i.CursorRect = TRect(0, 0, 20, 20);
        i.HintPos = TPoint(200, 150);
        i.HintColor = clYellow;
        return LRESULT{0};
    };
    b.RestOnSpot(POINT{15, 15});
    ASSERT_EQ(LayerTest::ShownHint(), "Short");
    EXPECT_EQ(HintRect().Left, 200);
    EXPECT_EQ(HintRect().Top, 150);
    EXPECT_EQ(LayerTest::CaptureFrame(LayerTest::ShownHintWindow()).At(1, 1), RGB(255, 255, 0));
    // Leaving the rectangle, still over the spot: the hint goes and comes
    // back after the short pause, asked again.
    b.Move(POINT{50, 30});
    EXPECT_EQ(LayerTest::ShownHint(), "");
    LayerTest::Advance(50);
    EXPECT_EQ(LayerTest::ShownHint(), "Short");
    EXPECT_EQ(b.spot->asked.size(), 2u);
}

TEST_F(Hints, LinesBreakAtCrLf) {
    Bench b;
    THintWindow window(nullptr);
    const TRect one = window.CalcHintRect(400, "one", nullptr);
    const TRect two = window.CalcHintRect(400, "one\r\ntwo", nullptr);
    const TRect wide = window.CalcHintRect(400, "one one one", nullptr);
    const int line = two.Height() - one.Height();
    EXPECT_GT(line, 5);
    EXPECT_EQ(two.Width(), one.Width()) << "as wide as its widest line";
    EXPECT_GT(wide.Width(), one.Width());
    // Too wide for the maximum width, the text wraps.
    const TRect wrapped = window.CalcHintRect(one.Width() + 4, "one one one", nullptr);
    EXPECT_LE(wrapped.Width(), one.Width() + 4);
    EXPECT_EQ(wrapped.Height(), one.Height() + 2 * line);

    // Shown, both lines have ink.
    b.spot->onHintShow = [](THintInfo& i) {
        i.HintStr = "one\r\ntwo";
        return LRESULT{0};
    };
    b.RestOnSpot();
    const RECT r = HintRect();
    EXPECT_EQ(r.Height(), two.Height());
    const CapturedImage image = LayerTest::CaptureFrame(LayerTest::ShownHintWindow());
    const COLORREF ink = ColorToRGB(clInfoText);
    EXPECT_GT(CountColour(image, RECT(1, 1, r.Width() - 1, 1 + r.Height() / 2), ink), 5);
    EXPECT_GT(CountColour(image, RECT(1, r.Height() / 2, r.Width() - 1, r.Height() - 1), ink), 5);
}

TEST_F(Hints, WindowOfTheControlsClassPaintsItsOwnNonClientArea) {
    Bench b;
    b.spot->onHintShow = [](THintInfo& i) {
        i.HintWindowClass = &NewHintWindow<BalloonHint>;
        i.HideTimeout = INT_MAX;
        return LRESULT{0};
    };
    b.RestOnSpot();
    ASSERT_EQ(LayerTest::ShownHint(), "Short");
    const HWND hint = LayerTest::ShownHintWindow();
    EXPECT_NE(dynamic_cast<BalloonHint*>(TWinControl::FindControl(hint)), nullptr);
    const RECT r = HintRect();
    EXPECT_EQ(r.Width(), 159);
    EXPECT_EQ(r.Height(), 101);
    RECT client{};
    GetClientRect(hint, &client);
    EXPECT_EQ(client.Width(), 159 - 2 * 16) << "the frame and the border of 15";
    EXPECT_EQ(client.Height(), 101 - 2 * 16);
    const CapturedImage image = LayerTest::CaptureFrame(hint);
    EXPECT_EQ(image.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(image.At(10, 50), RGB(255, 0, 0));
    EXPECT_EQ(image.At(16, 16), ColorToRGB(clInfoBk));
    EXPECT_GT(CountColour(image, RECT(16, 16, 143, 85), ColorToRGB(clInfoText)), 5);

    // The next hint of the default class gets a window of that class.
    b.spot->onHintShow = nullptr;
    Application->CancelHint();
    b.RestOnSpot();
    ASSERT_EQ(LayerTest::ShownHint(), "Short");
    EXPECT_EQ(dynamic_cast<BalloonHint*>(TWinControl::FindControl(LayerTest::ShownHintWindow())),
              nullptr);
    EXPECT_NE(HintRect().Width(), 159);
}

namespace {

using HintWindow = LayerFixture;

} // namespace

// A control that makes its hint itself (a readout following the mouse)
// shows it with ActivateHint: at once, below the point, inside the work
// area; a later call replaces it; it goes as any hint goes.
TEST_F(HintWindow, Activate) {
    Bench b;
    const HWND form = b.form->GetHandle();
    const auto screen = [&](POINT client) {
        ClientToScreen(form, &client);
        return TPoint(client.x, client.y);
    };

    // Shown at once, without the pause, its lines broken at CR LF.
    b.spot->SetHint("Trace 1\r\nX = 90");
    const TPoint at = screen(POINT{50, 30});
    Application->ActivateHint(at);
    EXPECT_EQ(LayerTest::ShownHint(), "Trace 1\r\nX = 90");
    THintWindow measure(nullptr);
    const TRect two = measure.CalcHintRect(Screen->GetWidth(), "Trace 1\r\nX = 90", nullptr);
    const TRect one = measure.CalcHintRect(Screen->GetWidth(), "Trace 1", nullptr);
    ASSERT_GT(two.Height(), one.Height());
    EXPECT_EQ(HintRect().Height(), two.Height());
    EXPECT_EQ(HintRect().Left, at.x);
    EXPECT_GT(HintRect().Top, at.y) << "below the point";
    EXPECT_LE(HintRect().Top, at.y + 32);
    EXPECT_NE(GetActiveWindow(), LayerTest::ShownHintWindow());

    // A later call replaces text and place.
    b.spot->SetHint("Trace 2");
    const TPoint later = screen(POINT{90, 50});
    Application->ActivateHint(later);
    EXPECT_EQ(LayerTest::ShownHint(), "Trace 2");
    EXPECT_EQ(HintRect().Left, later.x);
    EXPECT_EQ(HintRect().Height(), one.Height());

    // Near the work area's corner it stays inside.
    const TRect area = Screen->GetWorkAreaRect();
    b.form->SetBounds(area.Right - 120, area.Bottom - 70, 120, 70);
    LayerTest::Pump();
    b.spot->SetHint("a hint wider than what is left of the screen");
    Application->ActivateHint(screen(POINT{105, 55}));
    ASSERT_EQ(LayerTest::ShownHint(), "a hint wider than what is left of the screen");
    EXPECT_LE(HintRect().Right, area.Right);
    EXPECT_LE(HintRect().Bottom, area.Bottom);
    EXPECT_GE(HintRect().Left, area.Left);
    b.form->SetBounds(20, 20, 400, 300);
    LayerTest::Pump();
    b.spot->SetHint("Short|Long");

    // Nothing shows where no hint is due; a shown hint goes then.
    struct NoneCase {
        const char* name;
        POINT at;
        std::function<void()> setUp;
    };
    const NoneCase none[] = {
        {"the form shows no hints", POINT{300, 200}, nullptr},
        {"the control's ShowHint off", POINT{50, 30}, [&] { b.spot->SetShowHint(false); }},
        {"the application's ShowHint off", POINT{50, 30}, [] { Application->SetShowHint(false); }},
        {"an empty text", POINT{50, 30}, [&] { b.spot->SetHint(""); }},
    };
    for (const NoneCase& c : none) {
        SCOPED_TRACE(c.name);
        Application->ActivateHint(screen(POINT{50, 30}));
        ASSERT_EQ(LayerTest::ShownHint(), "Short");
        if (c.setUp) {
            c.setUp();
        }
        Application->ActivateHint(screen(c.at));
        EXPECT_EQ(LayerTest::ShownHint(), "");
        b.spot->SetShowHint(true);
        b.spot->SetHint("Short|Long");
        Application->SetShowHint(true);
    }

    // It goes as a hint goes: at a press, at a key, when the mouse leaves
    // the control, and after HintHidePause on the clock.
    struct EndCase {
        const char* name;
        std::function<void()> act;
    };
    const EndCase ends[] = {
        {"a press",
         [&] {
             LayerTest::QtMouse(form, RawMouseKind::Press, POINT{60, 40}, 1);
             LayerTest::QtMouse(form, RawMouseKind::Release, POINT{60, 40}, 1);
             LayerTest::Pump();
         }},
        {"a right press",
         [&] {
             LayerTest::QtMouse(form, RawMouseKind::Press, POINT{60, 40}, 2);
             LayerTest::Pump();
             LayerTest::QtMouse(form, RawMouseKind::Release, POINT{60, 40}, 2);
             LayerTest::Pump();
         }},
        {"a key",
         [&] {
             LayerTest::QtKey(form, true, VK_SHIFT);
             LayerTest::QtKey(form, false, VK_SHIFT);
             LayerTest::Pump();
         }},
        {"the mouse leaving the control",
         [&] {
             b.Move(POINT{300, 200});
         }},
    };
    for (const EndCase& c : ends) {
        SCOPED_TRACE(c.name);
        b.Move(POINT{50, 30});
        Application->ActivateHint(screen(POINT{50, 30}));
        ASSERT_EQ(LayerTest::ShownHint(), "Short");
        c.act();
        EXPECT_EQ(LayerTest::ShownHint(), "");
    }
    b.Move(POINT{50, 30});
    Application->ActivateHint(screen(POINT{50, 30}));
    // Moving over the control keeps it, the pause running on.
    b.Move(POINT{52, 31});
    LayerTest::Advance(2499);
    EXPECT_EQ(LayerTest::ShownHint(), "Short");
    LayerTest::Advance(1);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    EXPECT_EQ(Application->GetHintHidePause(), 2500);
}
