// What the grid repaints for a key: only what the key changed (the cell, the
// old and new current cell, the editor), with the same pixels a whole
// repaint shows.

#include "GridWindowSupport.h"
#include "ZuroRovaTestSupport.h"

#include <algorithm>

#include <string>
#include <vector>

namespace {

using zrtest::OpenGrid;
using zrtest::Utf8;

// The grid with a record of the areas its paints covered (the clip boxes).
class PaintRecordingGrid : public OpenGrid {
public:
    using OpenGrid::OpenGrid;
    std::vector<TRect> painted;

protected:
    void Paint() override {
        painted.push_back(GetCanvas()->GetClipRect());
        OpenGrid::Paint();
    }
};

class GridRepaint : public zrtest::GridWindowTest {
protected:
    PaintRecordingGrid* Show() {
        form_ = std::make_unique<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 600, 400);
        grid_ = new PaintRecordingGrid(form_.get());
        grid_->SetParent(form_.get());
        grid_->SetAlign(alClient);
        grid_->SetColCount(10);
        grid_->SetRowCount(40);
        grid_->Format = u"0.00";
        for (int r = 1; r < 40; ++r) {
            for (int c = 1; c < 10; ++c) {
                grid_->GetCells(c, r)->SetValue(Variant(r + c / 100.0));
            }
        }
        form_->Show();
        LayerTest::Pump();
        grid_->SetFocus();
        LayerTest::Pump();
        EXPECT_TRUE(grid_->FocusCell(2, 2));
        LayerTest::Pump();
        return grid_;
    }
    HWND Top() const { return form_->GetHandle(); }
    void Key(UINT vk, const char* text = nullptr) {
        LayerTest::QtKey(Top(), true, vk, text);
        LayerTest::QtKey(Top(), false, vk, text);
        LayerTest::Pump();
    }
    // The pixels of the grid now equal those of a whole repaint.
    ::testing::AssertionResult SameAsWholeRepaint() {
        const CapturedImage now = LayerTest::Capture(grid_->GetHandle());
        InvalidateRect(grid_->GetHandle(), nullptr, FALSE);
        LayerTest::Pump();
        const CapturedImage whole = LayerTest::Capture(grid_->GetHandle());
        if (now.width != whole.width || now.height != whole.height) {
            return ::testing::AssertionFailure() << "the captures differ in size";
        }
        for (int y = 0; y < now.height; ++y) {
            for (int x = 0; x < now.width; ++x) {
                if (now.At(x, y) != whole.At(x, y)) {
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    PaintRecordingGrid* grid_ = nullptr;
};

// Each key in turn on the shown grid, its paints checked to lie within the
// boxes of the current cell before and after it and of their neighbours.
TEST_F(GridRepaint, KeysRepaintOnlyWhatChanged) {
    Show();
    struct Step {
        const char* name;
        UINT vk;
        const char* text;
        bool editing; // the editor open after the key
    };
    const Step steps[] = {
        {"Down moves the current cell", VK_DOWN, nullptr, false},
        {"F2 opens the editor", VK_F1 + 1, nullptr, true},
        {"a typed letter", 'A', "a", true},
        {"a second typed letter", 'B', "b", true},
        {"Backspace", VK_BACK, "\b", true},
        {"Enter stores and moves down", VK_RETURN, "\r", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int col = grid_->GetCol();
        const int row = grid_->GetRow();
        grid_->painted.clear();
        Key(step.vk, step.text);
        ASSERT_EQ(grid_->EditorMode(), step.editing);
        // The spreadsheet-style frame reaches 3 pixels over the cells on both
        // sides of a current cell, which repaint with it.
        const int left = std::min(col, grid_->GetCol());
        const int top = std::min(row, grid_->GetRow());
        const int right = std::max(col, grid_->GetCol());
        const int bottom = std::max(row, grid_->GetRow());
        const TRect first = grid_->CellRect(std::max(left - 1, 0), std::max(top - 1, 0));
        const TRect last = grid_->CellRect(right + 1, bottom + 1);
        const TRect allowed(first.Left - 3, first.Top - 3, last.Right + 3, last.Bottom + 3);
        for (const TRect& r : grid_->painted) {
            EXPECT_TRUE(r.Left >= allowed.Left && r.Top >= allowed.Top &&
                        r.Right <= allowed.Right && r.Bottom <= allowed.Bottom)
                << "painted " << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom
                << " beyond " << allowed.Left << "," << allowed.Top << "," << allowed.Right << ","
                << allowed.Bottom;
        }
        EXPECT_TRUE(SameAsWholeRepaint());
    }
    EXPECT_EQ(grid_->GetRow(), 4);
    EXPECT_EQ(Utf8(grid_->GetCells(2, 3)->GetPlainText()), "3.02a");
}

// Text that wraps grows the edited row: the row and what lies below it
// repaint, the rows above it do not.
TEST_F(GridRepaint, ARowGrowingUnderTheEditorRepaintsFromItsTop) {
    Show();
    Key(VK_F1 + 1);
    ASSERT_TRUE(grid_->EditorMode());
    const int height = grid_->GetRowHeights(2);
    const int top = grid_->CellRect(2, 2).Top;
    for (const char* p = "abcdefghijklmnopqrst"; *p != '\0' && grid_->GetRowHeights(2) == height;
         ++p) {
        const char one[2] = {*p, '\0'};
        grid_->painted.clear();
        Key(static_cast<UINT>(*p - 'a' + 'A'), one);
    }
    ASSERT_GT(grid_->GetRowHeights(2), height);
    ASSERT_FALSE(grid_->painted.empty());
    for (const TRect& r : grid_->painted) {
        // The frame of the current cell reaches 3 pixels above it.
        EXPECT_GE(r.Top, top - 3) << "painted from " << r.Top;
    }
    EXPECT_TRUE(SameAsWholeRepaint());
}

} // namespace
