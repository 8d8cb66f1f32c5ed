// The grid's cell hints: the balloon window of a cell's comment, drawn by
// the layer on the virtual clock.

#include "GridWindowSupport.h"

#include "BasePack/ZuroRova/ZuroRovaHintWindow.h"
#include "platform/gui/LayerTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using zrtest::GridWindowTest;

class GridHints : public GridWindowTest {};

TEST_F(GridHints, Window) {
    auto window = std::make_unique<TZuroRovaHintWindow>(nullptr);
    // One size whatever the text and the width allowed.
    for (const char* text : {"", "Note",
                             "A comment\r\nof several lines that would need a wider "
                             "window than the balloon has\r\n\r\nand more"}) {
        for (const int maxWidth : {0, 40, 1000}) {
            EXPECT_EQ(window->CalcHintRect(maxWidth, text, nullptr), TRect(0, 0, 159, 101))
                << text << " in " << maxWidth;
        }
    }

    window->SetColor(clInfoBk);
    window->ActivateHint(Bounds(40, 60, 159, 101), "Note");
    LayerTest::Pump();
    RECT placed{};
    GetWindowRect(window->GetWindowHandle(), &placed);
    EXPECT_EQ(TRect(placed), TRect(40, 60, 199, 161));

    // The figure in black, everything else in the window's colour, the text
    // in the client area.
    const CapturedImage image = LayerTest::CaptureFrame(window->GetWindowHandle());
    const COLORREF black = RGB(0, 0, 0);
    const COLORREF back = ColorToRGB(clInfoBk);
    struct Probe {
        const char* what;
        int x, y;
        COLORREF colour;
    };
    const Probe probes[] = {
        {"pointer", 2, 25, black},           {"pointer's line", 10, 19, black},
        {"frame, left", 15, 50, black},      {"frame, top", 80, 15, black},
        {"frame, bottom", 80, 89, black},    {"frame, right", 143, 50, black},
        {"shadow, below", 80, 91, black},    {"shadow, right", 145, 50, black},
        {"outside, left", 5, 80, back},      {"outside, above", 80, 5, back},
        {"outside, corner", 150, 95, back},  {"inside the frame", 80, 87, back},
        {"beside the shadow", 16, 91, back},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(image.At(p.x, p.y), p.colour) << p.what;
    }
    int text = 0;
    for (int y = 16; y < 86; ++y) {
        for (int x = 16; x < 143; ++x) {
            text += image.At(x, y) != back ? 1 : 0;
        }
    }
    EXPECT_GT(text, 0) << "the text shows in the client area";

    // The window's colour fills around the figure whatever it is.
    window->SetColor(clRed);
    LayerTest::Pump();
    const CapturedImage red = LayerTest::CaptureFrame(window->GetWindowHandle());
    EXPECT_EQ(red.At(5, 80), RGB(255, 0, 0));
    EXPECT_EQ(red.At(80, 50), RGB(255, 0, 0));
    EXPECT_EQ(red.At(15, 50), black);
}

} // namespace
