// The grid's cell hints: the balloon window of a cell's comment, drawn by
// the layer on the virtual clock; the comment shown over its cell through
// the toolkit's input, staying while the mouse is over the cell,
// OnShowHint's say, and the comment marks following ShowHint.

#include "GridMouseSupport.h"

#include "BasePack/ZuroRova/ZuroRovaHintWindow.h"
#include "platform/gui/LayerTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

using zrtest::GridMouseTest;

class GridHints : public GridMouseTest {
protected:
    // A 5 x 6 grid whose cell 2,2 holds "x" with the comment "Note".
    void ShowCommented() {
        Show(5, 6);
        grid_->GetCells(2, 2)->SetValue(Variant(WideString(u"x")));
        grid_->GetCells(2, 2)->SetHint("Note");
        LayerTest::Pump();
        UpdateWindow(grid_->GetHandle());
    }
    // The pointer comes to rest over the cell, then the hint pause and a
    // little more pass.
    void Rest(int col, int row) {
        const TPoint c = Centre(col, row);
        Move(c.x, c.y);
        Move(c.x, c.y);
        LayerTest::Advance(600);
    }
    // The shown hint window's rectangle in screen coordinates.
    static TRect HintRect() {
        RECT r{};
        GetWindowRect(LayerTest::ShownHintWindow(), &r);
        return r;
    }
    // The comment mark's pixel at the top right of cell 2,2, painted.
    COLORREF MarkPixel() {
        UpdateWindow(grid_->GetHandle());
        const TRect r = grid_->CellRect(2, 2);
        return LayerTest::Capture(grid_->GetHandle()).At(r.Right - 2, r.Top + 1);
    }
};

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

TEST_F(GridHints, Comment) {
    ShowCommented();
    Rest(2, 2);
    ASSERT_EQ(LayerTest::ShownHint(), "Note");
    // The balloon: 159 x 101, its pointer's tip at the right edge of the
    // cell's editing rectangle, 26 pixels above its top.
    const TRect cell = grid_->EditRect(2, 2);
    const TRect shown = HintRect();
    EXPECT_EQ(shown.Width(), 159);
    EXPECT_EQ(shown.Height(), 101);
    EXPECT_EQ(shown.TopLeft(), grid_->ClientToScreen(TPoint(cell.Right, cell.Top - 26)));
    const CapturedImage image = LayerTest::CaptureFrame(LayerTest::ShownHintWindow());
    EXPECT_EQ(image.At(2, 25), RGB(0, 0, 0)) << "the balloon's pointer";
    EXPECT_EQ(image.At(5, 80), ColorToRGB(clInfoBk)) << "outside the balloon";

    // It never hides on time; it stays while the mouse moves inside the cell.
    LayerTest::Advance(10000);
    EXPECT_EQ(LayerTest::ShownHint(), "Note");
    Move(cell.Left + 2, cell.Bottom - 2);
    LayerTest::Advance(1000);
    EXPECT_EQ(LayerTest::ShownHint(), "Note");
    // Leaving the cell hides it; a cell without a comment shows none.
    const TPoint next = Centre(3, 2);
    Move(next.x, next.y);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    Rest(3, 2);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    // Coming back shows it again.
    Rest(2, 2);
    EXPECT_EQ(LayerTest::ShownHint(), "Note");

    // Without the comment style the cell's hint shows as a plain hint that
    // hides on time.
    const TPoint away = Centre(4, 4);
    Move(away.x, away.y);
    grid_->SetSpreadsheetOptions(grid_->SpreadsheetOptions & ~TZuroRova::soExcelStyleComments);
    Rest(2, 2);
    ASSERT_EQ(LayerTest::ShownHint(), "Note");
    EXPECT_NE(HintRect().Width(), 159);
    LayerTest::Advance(3000);
    EXPECT_EQ(LayerTest::ShownHint(), "");
}

TEST_F(GridHints, OnShowHintDecides) {
    ShowCommented();
    struct Call {
        int col, row;
        std::string text;
        int hideTimeout;
    };
    std::vector<Call> calls;
    bool allow = false;
    grid_->OnShowHint = [&](TComponent*, int col, int row, AnsiString& text, bool& canShow,
                            THintInfo& info) {
        calls.push_back({col, row, text.std_str(), info.HideTimeout});
        canShow = allow;
        text = "Changed";
    };
    // A cell with a comment: the handler sees its position and text, and
    // refuses.
    Rest(2, 2);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    // Allowed, its text shows.
    allow = true;
    const TPoint away = Centre(4, 4);
    Move(away.x, away.y);
    Rest(2, 2);
    EXPECT_EQ(LayerTest::ShownHint(), "Changed");
    // A position without a cell object: -1, -1 and the grid's own hint,
    // hiding on the application's time.
    grid_->SetHint("Grid");
    Rest(1, 4);
    EXPECT_EQ(LayerTest::ShownHint(), "Changed");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].col, 2);
    EXPECT_EQ(calls[0].row, 2);
    EXPECT_EQ(calls[0].text, "Note");
    EXPECT_EQ(calls[0].hideTimeout, INT_MAX);
    EXPECT_EQ(calls[1].text, "Note");
    EXPECT_EQ(calls[2].col, -1);
    EXPECT_EQ(calls[2].row, -1);
    EXPECT_EQ(calls[2].text, "Grid");
    EXPECT_EQ(calls[2].hideTimeout, 2500);

    // A failing handler is contained: the hint shows as prepared.
    grid_->OnShowHint = [](TComponent*, int, int, AnsiString&, bool&, THintInfo&) {
        throw Exception("handler failed");
    };
    Move(away.x, away.y);
    Rest(2, 2);
    EXPECT_EQ(LayerTest::ShownHint(), "Note");
}

TEST_F(GridHints, CommentMarksFollowShowHint) {
    ShowCommented();
    const COLORREF red = RGB(255, 0, 0);
    ASSERT_EQ(MarkPixel(), red);
    grid_->SetShowHint(false);
    EXPECT_NE(UpdateKind(grid_), NULLREGION);
    EXPECT_NE(MarkPixel(), red);
    // No hint shows without ShowHint.
    Rest(2, 2);
    EXPECT_EQ(LayerTest::ShownHint(), "");
    grid_->SetShowHint(true);
    EXPECT_NE(UpdateKind(grid_), NULLREGION);
    EXPECT_EQ(MarkPixel(), red);
}

} // namespace
