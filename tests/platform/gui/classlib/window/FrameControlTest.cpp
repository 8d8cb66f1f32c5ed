/*
 * Checks DrawFrameControl pixel by pixel. Each table row supplies a type and state, the
 * parameterized test draws that control over the whole of a 16 x 16 popup, and a capture of the
 * window is compared with system colours at three chosen points. A separate test passes arguments
 * for which the call must return FALSE, and needs no window.
 */
#include "WindowTestSupport.h"

#include <ostream>

#include "platform/gui/WinControls.h"

#include <string>

using namespace wintest;

namespace {

// Rows are filled by position, so the order of the fields here must match the order in the table.
struct FrameCase {
    const char* name;
    UINT type;
    UINT state;
    // Pixels of a 16 x 16 control and the system colour each shows.
    struct Probe {
        // The colour is a COLOR_ index, not an RGB value; it goes through GetSysColor only when
        // compared. Give all three probes: one left out becomes {0, 0, 0} and still checks pixel
        // (0, 0), against colour index 0.
        int x, y, colour;
    } probes[3];
};

// Rows print as their names, so test names stay the same in every build.
void PrintTo(const FrameCase& row, std::ostream* os) {
    *os << row.name;
}

class FrameControls : public LayerFixture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameControls, DrawTheirPartsInTheSystemColours) {
    const FrameCase& c = GetParam();
    // A popup style without border or caption makes the client area the full 16 x 16, so probe
    // coordinates serve for both the drawing and the capture.
    HWND w = Top(0, 0, 16, 16, WS_POPUP | WS_VISIBLE);
    // Pumping comes before the drawing, because a first paint handled later could erase the
    // control.
    LayerTest::Pump();
    HDC dc = GetDC(w);
    RECT r{0, 0, 16, 16};
    ASSERT_TRUE(DrawFrameControl(dc, &r, c.type, c.state));
    ReleaseDC(w, dc);
    const CapturedImage img = LayerTest::Capture(w);
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong pixel of the
    // row.
    for (const FrameCase::Probe& p : c.probes) {
        EXPECT_EQ(img.At(p.x, p.y), GetSysColor(p.colour)) << "pixel " << p.x << "," << p.y;
    }
}

// Related rows probe the same pixels to show what a flag changes: with DFCS_INACTIVE added to the
// checked box, (5, 8) goes from COLOR_WINDOWTEXT to COLOR_GRAYTEXT and (12, 3) from COLOR_WINDOW
// to COLOR_BTNFACE, while the edge at (0, 0) stays. The row name becomes the test's suffix, so it
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameControls,
    ::testing::Values(
        FrameCase{"PushButton",
                  DFC_BUTTON,
                  DFCS_BUTTONPUSH,
                  {{0, 0, COLOR_3DLIGHT}, {15, 15, COLOR_3DDKSHADOW}, {8, 8, COLOR_BTNFACE}}},
        FrameCase{"PushedButton",
                  DFC_BUTTON,
                  DFCS_BUTTONPUSH | DFCS_PUSHED,
                  {{0, 0, COLOR_3DDKSHADOW}, {15, 15, COLOR_BTNHIGHLIGHT}, {8, 8, COLOR_BTNFACE}}},
        FrameCase{"FlatButton",
                  DFC_BUTTON,
                  DFCS_BUTTONPUSH | DFCS_FLAT,
                  {{0, 0, COLOR_BTNSHADOW}, {15, 15, COLOR_BTNSHADOW}, {8, 8, COLOR_BTNFACE}}},
        FrameCase{"UncheckedBox",
                  DFC_BUTTON,
                  DFCS_BUTTONCHECK,
                  {{0, 0, COLOR_BTNSHADOW}, {1, 1, COLOR_3DDKSHADOW}, {8, 8, COLOR_WINDOW}}},
        FrameCase{"CheckedBox",
                  DFC_BUTTON,
                  DFCS_BUTTONCHECK | DFCS_CHECKED,
                  {{0, 0, COLOR_BTNSHADOW}, {5, 8, COLOR_WINDOWTEXT}, {12, 3, COLOR_WINDOW}}},
        FrameCase{"InactiveCheckedBox",
                  DFC_BUTTON,
                  DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE,
                  {{0, 0, COLOR_BTNSHADOW}, {5, 8, COLOR_GRAYTEXT}, {12, 3, COLOR_BTNFACE}}},
        FrameCase{"CheckedRadio",
                  DFC_BUTTON,
                  DFCS_BUTTONRADIO | DFCS_CHECKED,
                  {{8, 8, COLOR_WINDOWTEXT}, {8, 0, COLOR_BTNSHADOW}, {8, 4, COLOR_WINDOW}}},
        FrameCase{"CloseButton",
                  DFC_CAPTION,
                  DFCS_CAPTIONCLOSE,
                  {{0, 0, COLOR_3DLIGHT}, {6, 6, COLOR_BTNTEXT}, {7, 3, COLOR_BTNFACE}}},
        FrameCase{"MinimizeButton",
                  DFC_CAPTION,
                  DFCS_CAPTIONMIN,
                  {{8, 10, COLOR_BTNTEXT}, {8, 6, COLOR_BTNFACE}, {15, 0, COLOR_3DDKSHADOW}}},
        FrameCase{"ScrollUp",
                  DFC_SCROLL,
                  DFCS_SCROLLUP,
                  {{8, 7, COLOR_BTNTEXT}, {8, 4, COLOR_BTNFACE}, {0, 0, COLOR_3DLIGHT}}},
        FrameCase{"InactiveScrollDown",
                  DFC_SCROLL,
                  DFCS_SCROLLDOWN | DFCS_INACTIVE,
                  {{8, 9, COLOR_GRAYTEXT}, {9, 10, COLOR_BTNHIGHLIGHT}, {8, 4, COLOR_BTNFACE}}},
        FrameCase{"SizeGrip",
                  DFC_SCROLL,
                  DFCS_SCROLLSIZEGRIP,
                  {{4, 15, COLOR_BTNHIGHLIGHT}, {5, 15, COLOR_BTNSHADOW}, {0, 0, COLOR_BTNFACE}}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(FrameControl, RefusesPartsItDoesNotDraw) {
    RECT r{0, 0, 16, 16};
    RECT empty{0, 0, 0, 0};
    EXPECT_FALSE(DrawFrameControl(nullptr, &empty, DFC_BUTTON, DFCS_BUTTONPUSH));
    EXPECT_FALSE(DrawFrameControl(nullptr, nullptr, DFC_BUTTON, DFCS_BUTTONPUSH));
    // The rectangle is the usual 16 x 16 from here on, so the type or state is what varies.
    EXPECT_FALSE(DrawFrameControl(nullptr, &r, DFC_MENU, 0));
    EXPECT_FALSE(DrawFrameControl(nullptr, &r, DFC_CAPTION, 9));
}

} // namespace
