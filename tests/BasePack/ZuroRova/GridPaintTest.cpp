// The grid paints its cells on a shown form: grid lines, backgrounds from
// cell, column and grid, the selection and heading looks, texts, buttons,
// check boxes, indicators, merged cells and the selection frame, read back
// from the window's surface.

#include "BasePack/ZuroRova/ZuroRova.h"
#include "BasePack/ZuroRova/ZuroRovaSelection.h"
#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

constexpr COLORREF kWhite = Rgb(255, 255, 255);
constexpr COLORREF kBlack = Rgb(0, 0, 0);
constexpr COLORREF kSelection = Rgb(182, 202, 234);
constexpr COLORREF kGridLine = Rgb(192, 192, 192);
constexpr COLORREF kHeadingXP = Rgb(239, 237, 222);
constexpr COLORREF kHeadingXPPartly = Rgb(193, 210, 238);
constexpr COLORREF kHeading2000 = Rgb(212, 208, 200);
constexpr COLORREF kHeadingLine = Rgb(128, 128, 128);
constexpr COLORREF kHeadingLineXPPartly = Rgb(49, 106, 197);

// A grid that opens its protected painters to the tests.
class PaintGrid : public TZuroRova {
public:
    using TZuroRova::TZuroRova;
    using TZuroRova::WriteFAnchor;
    using TZuroRova::WriteFCurrent;
};

class GridPaint : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        saved_ = FormatSettings;
        SetFormatSettingsPreset("en");
        form_ = std::make_unique<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 800, 600);
        form_->SetClientSize(800, 600);
        grid_ = new PaintGrid(form_.get());
        grid_->SetParent(form_.get());
        grid_->SetAlign(alClient);
        grid_->SetBorderStyle(bsNone);
    }
    void TearDown() override {
        form_.reset();
        FormatSettings = saved_;
        LayerTest::Reset();
    }

    void Show() {
        form_->Show();
        LayerTest::Pump();
    }
    // Paints the whole grid again and reads its client area back.
    CapturedImage Paint() {
        InvalidateRect(grid_->GetHandle(), nullptr, FALSE);
        LayerTest::Pump();
        return LayerTest::Capture(grid_->GetHandle());
    }
    // The selection is the rectangle; the current cell its top-left.
    void Select(const TGridRect& r) {
        grid_->WriteFCurrent(TGridCoord{r.Left, r.Top});
        grid_->WriteFAnchor(TGridCoord{r.Right, r.Bottom});
        grid_->GetCellSelection()->Assign(r);
    }
    void AddSelection(const TGridRect& r) {
        grid_->GetCellSelection()->AddGridRect(r, false, false);
    }

    std::unique_ptr<TForm> form_;
    PaintGrid* grid_ = nullptr;
    TFormatSettings saved_;
};

// The look the issue asks for: a form of 800 x 600, a grid of 50 columns
// and 1000 rows with headings, every other cell a number shown as "0.00",
// cells (3, 3) ... (5, 5) selected.
TEST_F(GridPaint, AcceptancePixels) {
    grid_->SetColCount(50);
    grid_->SetRowCount(1000);
    grid_->SetSpreadsheetHeaders(true);
    // A column is 64 wide and a row 17 high, each with its line; rows that
    // get texts are fitted to the layer's font below.
    EXPECT_EQ(grid_->CellClientRect(nullptr, 4, 4), TRect(256, 68, 319, 84));
    for (int r = 1; r < 40; ++r) {
        for (int c = 1; c < 14; ++c) {
            if ((r + c) % 2 == 0) {
                TZuroRovaCell* cell = grid_->GetCells(c, r);
                cell->SetFormat(WideString(u"0.00"));
                cell->SetValue(Variant(r + c / 100.0));
            }
        }
    }
    Show();
    Select(TGridRect{3, 3, 5, 5});
    const CapturedImage img = Paint();

    EXPECT_EQ(img.At(259, 70), kSelection) << "inside selected cell 4,4";
    EXPECT_EQ(img.At(515, 138), kWhite) << "inside cell 8,8";
    EXPECT_EQ(img.At(575, 138), kGridLine) << "cell 8,8's right grid line";
    EXPECT_EQ(img.At(515, 2), kHeadingXP) << "heading of column 8";
    EXPECT_EQ(img.At(259, 2), kHeadingXPPartly) << "heading of selected column 4";
}

} // namespace
