// The main window as the desktop shows it, with a file open on its Graph
// page: every pixel painted by some window, at whatever scale the screen
// has (the test runs again at a device scale of 2).

#include "ShellTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

class MainWindowPicture : public MainWindowFixture {};

struct Block {
    int left = 0;
    int top = 0;
    int side = 0;
};

// The largest square of pure black pixels: what no window painted (the
// program draws black only in lines and text, never in a solid block).
Block LargestBlackSquare(const CapturedImage& shot) {
    Block best;
    std::vector<int> above(static_cast<size_t>(shot.width) + 1, 0);
    std::vector<int> row(static_cast<size_t>(shot.width) + 1, 0);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const size_t at = static_cast<size_t>(x) + 1;
            row[at] = shot.At(x, y) == RGB(0, 0, 0)
                          ? 1 + std::min({above[at], above[at - 1], row[at - 1]})
                          : 0;
            if (row[at] > best.side) {
                best = Block{x + 1 - row[at], y + 1 - row[at], row[at]};
            }
        }
        std::swap(above, row);
    }
    return best;
}

TEST(MainWindowPictureCheck, FindsTheLargestBlackSquare) {
    CapturedImage shot;
    shot.width = 40;
    shot.height = 30;
    shot.rgb.assign(40 * 30, 0xFFFFFF);
    const auto paint = [&](int left, int top, int w, int h) {
        for (int y = top; y < top + h; ++y) {
            for (int x = left; x < left + w; ++x) {
                shot.rgb[static_cast<size_t>(y) * 40 + x] = 0;
            }
        }
    };
    paint(0, 0, 40, 1);  // a line across
    paint(3, 5, 30, 4);  // a wide bar
    paint(20, 12, 7, 9); // the block
    const Block b = LargestBlackSquare(shot);
    EXPECT_EQ(b.side, 7);
    EXPECT_EQ(b.left, 20);
    EXPECT_GE(b.top, 12);
    EXPECT_LE(b.top, 14);
}

TEST_F(MainWindowPicture, EveryPixelIsPaintedWithAFileOpenOnItsGraphPage) {
    MakeMain();
    main->OpenFile(Sweep("sweep.dat").c_str());
    LayerTest::Pump();
    const std::vector<TQuarvelFileViewForm*> views = FileViews();
    ASSERT_EQ(views.size(), 1u);
    // The Graph page, as its tab's click chooses it.
    views[0]->PageControl1->SetActivePageIndex(1);
    LayerTest::Pump();
    ASSERT_EQ(views[0]->PageControl1->GetActivePage()->GetCaption(), "Graph");

    const CapturedImage shot = LayerTest::CaptureHost(main->GetHandle());
    if (const char* dir = std::getenv("QV_MAIN_WINDOW_PNG")) {
        LayerTest::SavePng(shot, (std::string(dir) + "/main-window.png").c_str());
    }
    const int scale = LayerTest::LayerScale();
    ASSERT_GT(shot.width, 300);
    ASSERT_GT(shot.height, 200);
    const Block black = LargestBlackSquare(shot);
    EXPECT_LT(black.side, 6 * scale)
        << "an unpainted block of at least " << black.side << " x " << black.side << " pixels at ("
        << black.left << ", " << black.top << ") of " << shot.width << " x " << shot.height;
}

} // namespace
