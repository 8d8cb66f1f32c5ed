// The screen object: metrics, the forms that exist and the active one, the
// cursor table and the one screen-wide cursor, as the hosts show it.

#include "WindowTestSupport.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Resources.h"
#include "tests/support/PixelTools.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace wintest;

namespace screentest {

// The fixture below has the name of the global screen object and hides it inside this namespace,
// so the tests reach the object through this function.
TScreen* Scr() {
    return ::Screen;
}

class Screen : public LayerFixture {};

// Adds no behaviour, so the cursor shown over it comes from its SetCursor value or from the
// screen's override.
class Pointer : public TCustomControl {
public:
    explicit Pointer(TComponent* owner) : TCustomControl(owner) {}
};

std::unique_ptr<TForm> ShownForm(int left) {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    // Without border and caption the client area begins at the window's corner, so the mouse
    // positions in the tests can be worked out directly from the controls' bounds.
    form->SetBorderStyle(bsNone);
    form->SetBounds(left, 0, 200, 100);
    form->Show();
    // Handles what showing the form has queued, so a test starts from a settled window.
    LayerTest::Pump();
    return form;
}

TEST_F(Screen, Cursor) {
    std::unique_ptr<TForm> form = ShownForm(0);
    std::unique_ptr<TForm> other = ShownForm(300);
    auto* edit = new Pointer(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 50, 30);
    edit->SetCursor(crIBeam);
    const HWND top = form->GetHandle();
    // The point lies inside the control, which covers 10 to 60 across and 10 to 40 down.
    LayerTest::QtMouse(top, RawMouseKind::Move, POINT{20, 20});
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::HostCursor(top), "ibeam");

    // Slots take the program's cursors by name; a missing one leaves the
    // slot empty, which shows the default.
    const HCURSOR search = LoadCursor(HInstance, "Search_Cursor");
    ASSERT_NE(search, nullptr);
    // Resource names are compared without regard to case, and loading the same cursor again gives
    // the same handle.
    EXPECT_EQ(LoadCursor(HInstance, "search_cursor"), search);
    EXPECT_EQ(LoadCursor(HInstance, "No_Such_Cursor"), nullptr);
    Scr()->Cursors[1] = search;
    Scr()->Cursors[2] = LoadCursor(HInstance, "No_Such_Cursor");
    EXPECT_EQ(static_cast<HCURSOR>(Scr()->Cursors[1]), search);

    // One override, shown by every host, replaced by the next value.
    Scr()->SetCursor(crHourGlass);
    EXPECT_EQ(LayerTest::HostCursor(top), "wait");
    // The mouse is not over this form, so its host shows the override without a mouse event of its
    // own.
    EXPECT_EQ(LayerTest::HostCursor(other->GetHandle()), "wait");
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    // The control under the mouse does not take it back.
    LayerTest::QtMouse(top, RawMouseKind::Move, POINT{22, 22});
    LayerTest::Pump();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    // Set twice on purpose: the single crDefault further down still has to clear it, which shows
    // that the calls are not counted.
    Scr()->SetCursor(crHourGlass);
    Scr()->SetCursor(1);
    EXPECT_EQ(Scr()->GetCursor(), 1);
    EXPECT_EQ(LayerTest::HostCursor(top), CursorPicture(search));
    EXPECT_EQ(LayerTest::HostCursor(other->GetHandle()), CursorPicture(search));
    Scr()->SetCursor(2);
    // Slot 2 holds the null handle of the missing cursor, so the override is in force but looks
    // like the default arrow.
    EXPECT_EQ(LayerTest::HostCursor(top), "arrow");
    // crDefault removes the one override however often it was set.
    Scr()->SetCursor(crDefault);
    EXPECT_EQ(Scr()->GetCursor(), crDefault);
    // The control's own cursor is back at once, without another mouse move.
    EXPECT_EQ(LayerTest::HostCursor(top), "ibeam");
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_IBEAM));
    // A capture restoring what it found: nested, in reverse order.
    const TCursor saved = Scr()->GetCursor();
    Scr()->SetCursor(crHourGlass);
    const TCursor savedInner = Scr()->GetCursor();
    Scr()->SetCursor(crArrow);
    EXPECT_EQ(LayerTest::HostCursor(top), "arrow");
    Scr()->SetCursor(savedInner);
    EXPECT_EQ(LayerTest::HostCursor(top), "wait");
    Scr()->SetCursor(saved);
    EXPECT_EQ(LayerTest::HostCursor(top), "ibeam");
}

TEST_F(Screen, ControlCursorsFromSlotsShowTheirPicture) {
    std::unique_ptr<TForm> form = ShownForm(0);
    const HCURSOR grab = LoadCursor(HInstance, "Grab_Cursor");
    ASSERT_NE(grab, nullptr);
    Scr()->Cursors[6] = grab;
    auto* graph = new Pointer(form.get());
    graph->SetParent(form.get());
    graph->SetBounds(0, 0, 100, 100);
    graph->SetCursor(6);
    auto* empty = new Pointer(form.get());
    empty->SetParent(form.get());
    empty->SetBounds(100, 0, 100, 100);
    // The two controls meet at x = 100, so the move from 50 to 150 below goes from the filled slot
    // to the empty one.
    empty->SetCursor(7); // a slot nobody filled
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{50, 50});
    LayerTest::Pump();
    EXPECT_EQ(GetCursor(), grab);
    EXPECT_EQ(LayerTest::HostCursor(form->GetHandle()), CursorPicture(grab));
    LayerTest::QtMouse(form->GetHandle(), RawMouseKind::Move, POINT{150, 50});
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::HostCursor(form->GetHandle()), "arrow");
}

TEST_F(Screen, FormsAndTheActiveOne) {
    // Other forms may exist already, so counts and indexes are taken relative to this number.
    const int before = Scr()->GetFormCount();
    std::unique_ptr<TForm> a = ShownForm(0);
    std::unique_ptr<TForm> b = ShownForm(300);
    ASSERT_EQ(Scr()->GetFormCount(), before + 2);
    // Forms are listed in the order they were made, and an index equal to the count throws.
    EXPECT_EQ(Scr()->Forms(before), a.get());
    EXPECT_EQ(Scr()->Forms(before + 1), b.get());
    EXPECT_THROW(Scr()->Forms(before + 2), EStringListError);
    // Showing a form makes it active, so the later one is; SetActiveWindow then moves this without
    // changing the list.
    EXPECT_EQ(Scr()->GetActiveForm(), b.get());
    SetActiveWindow(a->GetHandle());
    EXPECT_EQ(Scr()->GetActiveForm(), a.get());
    // Destroying a form has to take it off the screen's list.
    b.reset();
    EXPECT_EQ(Scr()->GetFormCount(), before + 1);
}

TEST_F(Screen, Metrics) {
    // The font resolution follows the layer's scale: 96 at scale 1, 192 at scale 2.
    EXPECT_EQ(Scr()->GetPixelsPerInch(), 96 * LayerTest::LayerScale());
    EXPECT_EQ(Scr()->GetWidth(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(Scr()->GetHeight(), GetSystemMetrics(SM_CYSCREEN));
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(Scr()->GetWorkAreaRect(), TRect(work));
    EXPECT_GT(Scr()->GetWorkAreaRect().Width(), 0);
}

// The desktop's reports reach every top-level window, shown or not, and no
// child; a changed work area is what the screen calls answer by then.
TEST_F(Screen, DesktopReportsReachEveryTopLevelWindow) {
    HWND shown = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND hidden = Top(200, 0, 100, 100, WS_POPUP);
    HWND child = Child(shown, 0, 0, 10, 10);
    LayerTest::Pump();
    struct Heard {
        HWND hwnd;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        RECT area; // SPI_GETWORKAREA as the handler reads it
    };
    std::vector<Heard> heard;
    // The handlers are installed after creation and after the queue was emptied, so messages from
    // making the windows are not recorded. The child listens as well, to prove that it hears
    // nothing.
    for (HWND w : {shown, hidden, child}) {
        Handlers()[w] = [&](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
            if (m == WM_SETTINGCHANGE || m == WM_DISPLAYCHANGE || m == WM_SYSCOLORCHANGE) {
                RECT area{};
                // Asked inside the handler, because a program recomputes its layout there: the new
                // area must be in force before the message goes out, not just after the call
                // returns.
                SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
                heard.push_back({h, m, wp, l, area});
            }
            return DefWindowProcA(h, m, wp, l);
        };
    }
    // Taken before the first case replaces the work area; the last case expects exactly this
    // rectangle to return.
    RECT toolkitArea{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &toolkitArea, 0);
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const RECT area{40, 30, 700, 500};
    struct Case {
        const char* name;
        std::function<void()> report;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        RECT areaAfter;
    };
    // The order matters. The area set by the first case has to survive the resize and the palette
    // change, until the toolkit reports its own area in the last case.
    const std::vector<Case> cases = {
        {"work area set", [&] { LayerTest::SetWorkArea(area); }, WM_SETTINGCHANGE, 47, 0, area},
        {"screen resized", [] { LayerTest::QtScreenResized(); }, 126u, 32,
         MAKELPARAM(screen.Right, screen.Bottom), area},
        {"palette changed", [] { LayerTest::QtApplicationPaletteChanged(); }, 21u, 0, 0, area},
        {"toolkit's work area reported", [] { LayerTest::QtWorkAreaChanged(); }, WM_SETTINGCHANGE,
         47, 0, toolkitArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        // The queue is not pumped afterwards, so the messages have to arrive within the call
        // itself.
        c.report();
        // A report to the child would make three. The test has to stop on a wrong count, since two
        // entries are indexed next.
        ASSERT_EQ(heard.size(), 2u);
        // Compared as sets, because the order in which the windows are told is not part of the
        // rule.
        EXPECT_EQ((std::set<HWND>{heard[0].hwnd, heard[1].hwnd}), (std::set<HWND>{shown, hidden}));
        for (const Heard& h : heard) {
            EXPECT_EQ(h.msg, c.msg);
            EXPECT_EQ(h.wParam, c.wParam);
            EXPECT_EQ(h.lParam, c.lParam);
            EXPECT_EQ(TRect(h.area), TRect(c.areaAfter));
        }
        RECT spi{};
        EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &spi, 0));
        EXPECT_EQ(TRect(spi), TRect(c.areaAfter));
        MONITORINFO info{};
        info.cbSize = sizeof info;
        EXPECT_TRUE(
            GetMonitorInfoA(MonitorFromPoint(POINT{50, 50}, MONITOR_DEFAULTTONEAREST), &info));
        EXPECT_EQ(TRect(info.rcWork), TRect(c.areaAfter));
        // Only the work area changes; the monitor keeps its full rectangle throughout.
        EXPECT_EQ(TRect(info.rcMonitor), TRect(screen));
        EXPECT_EQ(Scr()->GetWorkAreaRect(), TRect(c.areaAfter));
    }
    // The handlers refer to the local list, so they have to go before it does; a later message to
    // these windows would otherwise write to a dead vector.
    for (HWND w : {shown, hidden, child}) {
        Handlers().erase(w);
    }
}

} // namespace screentest
