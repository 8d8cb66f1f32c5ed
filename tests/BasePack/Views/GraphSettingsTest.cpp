// The graph settings dialog: what it loads from a graph, what "Ok" writes
// back and "Cancel" leaves alone, what each page's controls do while it is
// open, and the owner-drawn items of the trace attribute lists.

#include "BasePack/Views/KZGraphSettings.h"

#include "BasePack/Graph/GraphSettings.h"
#include "BasePack/Utils/Utils.h"
#include "BasePack/Views/BMSpinEdit.h"
#include "BasePack/Views/DimensionSelectFrame.h"
#include "BasePack/Views/OrderListBox.h"

#include "ViewsTestSupport.h"

#include "controls/VelaListView.h"

#include "platform/gui/Services.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/SysUtils.h"

#include "tests/support/TestTrees.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Dialog = std::unique_ptr<TKZGraphSettings>;

// Radians in one degree. The graph keeps its angles in radians as floats while the dialog shows
// and reads degrees, so tests multiply by this on the graph's side only.
constexpr double kDegree = std::numbers::pi / 180;

// Five points whose values rise and fall between offset and offset + 4, with the peak at the
// fourth point. Curve(20) therefore runs from 20 to 24, and tests that compare ranges rely on that
// spread.
TXYZArray Curve(double offset) {
    return xyztest::SweepInDecibels({1, 2, 3, 4, 5},
                                    {offset, offset + 2, offset + 1, offset + 4, offset + 3});
}

// Three traces under one level.
TXYZArray Depth1(double offset = 0) {
    // The three curves lie 10 apart, so with offset 0 they cover 0 to 4, 10 to 14 and 20 to 24
    // without overlapping. Hiding one at either end must then change the range of what is left.
    return xyztest::described::Level({10, 20, 30},
                                     {Curve(offset), Curve(offset + 10), Curve(offset + 20)},
                                     xyztest::Degrees(DT_ThetaAngle));
}

// Two levels: two of Depth1, six traces in all.
TXYZArray Depth2() {
    // The second slice sits 100 above the first, which keeps the values of the two slices apart.
    // The outer level has two positions and the inner one three, so reducing by one level leaves
    // three traces and reducing by both leaves one.
    return xyztest::described::Level({1, 2}, {Depth1(0), Depth1(100)}, xyztest::kGigahertz);
}

// Serialises the graph's settings into memory and copies the bytes out before the stream is
// destroyed. Two results compare equal only if every byte written is the same, which covers
// settings that a test does not name one by one.
Bytes Written(const TGraph& g) {
    TMemoryStream stream;
    TWriter writer(&stream);
    g.WriteSettings(&writer);
    return Bytes(stream.Memory(), stream.Memory() + stream.GetSize());
}

// The items of a list joined by ",".
std::string Joined(TStrings* items) {
    std::string text;
    for (int i = 0; i < items->Count(); ++i) {
        text += (i == 0 ? "" : ",") + items->Get(i).std_str();
    }
    return text;
}

// The names of the pages whose tab shows, joined by ",".
std::string ShownPages(TKZGraphSettings& d) {
    // The separator depends on whether a name has been added yet, not on the page index, because
    // hidden pages are skipped and the first shown page need not be page 0.
    std::string names;
    for (int i = 0; i < d.PageControl->GetPageCount(); ++i) {
        TTabSheet* page = d.PageControl->GetPage(i);
        if (page->GetTabVisible()) {
            names += (names.empty() ? "" : ",") + page->GetName().std_str();
        }
    }
    return names;
}

// Converts to std::string so that expectations can compare with plain literals.
std::string Text(TControl* control) {
    return control->GetText().std_str();
}

// FormatSettings is global, and the dialog formats and reads its numbers by it. The fixture fixes
// the decimal separator to a point so the expected texts hold on any locale, and puts the old
// settings back afterwards, which also undoes a test that sets its own separator.
class GraphSettings : public viewstest::ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        savedFormat_ = FormatSettings;
        FormatSettings.DecimalSeparator = '.';
    }
    void TearDown() override {
        FormatSettings = savedFormat_;
        ViewsFixture::TearDown();
    }

    // Builds the dialog without showing it. There is no owner, so the unique_ptr alone destroys
    // the form. The form works on the address of g, so the graph has to outlive it: tests declare
    // the graph first and the dialog after it, and locals are destroyed in reverse order.
    static Dialog Open(TGraph& g, int trace = -1, int page = 0) {
        return Dialog(NewForm<TKZGraphSettings>(nullptr, trace, page, &g));
    }

    // A graph of the array, plotted, as a graph control holds it.
    static TGraph Plotted(const TXYZArray& array, TGraphType type = GT_Cartesian) {
        TGraph g;
        g.Plot(array);
        g.SetGraphType(type);
        return g;
    }

    // Runs the dialog through its entry; `work` runs inside the modal loop.
    static bool RunModal(TGraph& g, const std::function<void(TKZGraphSettings&)>& work,
                         int trace = -1, int page = 0) {
        // The callback has to be registered before the entry function is called, since that call
        // blocks in the modal loop until the dialog closes. The work passed in ends by clicking
        // bnOk or bnCancel, which closes it. A failed ASSERT returns only from the lambda or
        // function it stands in, not from the test.
        LayerTest::OnModalIdle([&] {
            auto* d = dynamic_cast<TKZGraphSettings*>(Screen->GetActiveForm());
            ASSERT_NE(d, nullptr) << "the dialog is not the active form";
            work(*d);
        });
        // The entry function writes the last active page back through its page argument. Here that
        // reaches only this function's own copy, so a test interested in the page calls
        // ShowGraphSettingsDialog itself.
        return ShowGraphSettingsDialog(g, trace, page);
    }

private:
    TFormatSettings savedFormat_;
};

// ---------------------------------------------------------------------------
// Load

TEST_F(GraphSettings, Load) {
    // One row per graph type: the pages expected to show, then whether each group of controls is
    // enabled. One flag may stand for several controls; zStep, for example, covers both edZStep
    // and chZFloatingGrid.
    struct Case {
        const char* name;
        TGraphType type;
        bool deep;
        const char* pages;
        bool logX, logY, zRange, logZ, zLabel, zStep, polar;
    };
    // The rows differ by more than the type. A flat array has no level to step through, so tsDepth
    // goes away; the two 3-D types show ts3D in place of tsTraces; the two maps show neither. Only
    // the temperature map can have a logarithmic Z.
    const Case cases[] = {
        {"Cartesian, deep", GT_Cartesian, true, "tsScale,tsLabels,tsTraces,tsDepth", true, true,
         false, false, false, false, false},
        {"Cartesian, flat", GT_Cartesian, false, "tsScale,tsLabels,tsTraces", true, true, false,
         false, false, false, false},
        {"polar", GT_Polar, true, "tsScale,tsLabels,tsTraces,tsDepth", true, true, false, false,
         false, false, true},
        {"Cartesian 3-D", GT_Cartesian3D, true, "tsScale,tsLabels,ts3D,tsDepth", false, false, true,
         false, true, false, false},
        {"spherical", GT_Spherical, true, "tsScale,tsLabels,ts3D,tsDepth", false, false, true,
         false, true, false, false},
        {"temperature map", GT_Temperature, true, "tsScale,tsLabels,tsDepth", true, false, true,
         true, true, true, false},
        {"radar map", GT_Radar, true, "tsScale,tsLabels,tsDepth", true, false, true, false, true,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraph g = Plotted(c.deep ? Depth1() : Curve(0), c.type);
        Dialog d = Open(g);
        EXPECT_EQ(d->GetCaption(), "Graph Settings");
        EXPECT_EQ(d->GetClientWidth(), 577);
        EXPECT_EQ(d->GetClientHeight(), 343);
        EXPECT_EQ(d->GetHelpContext(), 1602);
        EXPECT_TRUE(d->bnOk->GetDefault());
        EXPECT_EQ(Text(d->bnOk), "Ok");
        EXPECT_EQ(ShownPages(*d), c.pages);
        EXPECT_EQ(d->chLogX->GetEnabled(), c.logX);
        EXPECT_EQ(d->chAutoLogX->GetEnabled(), c.logX);
        EXPECT_EQ(d->chLogY->GetEnabled(), c.logY);
        EXPECT_EQ(d->edZMax->GetEnabled(), c.zRange);
        EXPECT_EQ(d->chZMin->GetEnabled(), c.zRange);
        EXPECT_EQ(d->chLogZ->GetEnabled(), c.logZ);
        EXPECT_EQ(d->edZLabel->GetEnabled(), c.zLabel);
        EXPECT_EQ(d->lbZAxisLabel->GetEnabled(), c.zLabel);
        EXPECT_EQ(d->edZStep->GetEnabled(), c.zStep);
        EXPECT_EQ(d->chZFloatingGrid->GetEnabled(), c.zStep);
        EXPECT_EQ(d->rgPolarZero->GetEnabled(), c.polar);
        EXPECT_EQ(d->ts3D->GetCaption(), "  3-D");
        EXPECT_EQ(d->PageControl->GetActivePage(), d->tsScale);
        // The flag is a global that is set while a dialog exists and cleared when it is destroyed.
        // The dialog is therefore reset by hand inside the loop, so that the cleared state can be
        // checked before the next case opens another one.
        EXPECT_TRUE(bPauseOnCompletion);
        d.reset();
        EXPECT_FALSE(bPauseOnCompletion);
    }
}

// Gives the graph values that differ from one another, so that a field loaded from the wrong
// member shows up as a wrong text. Nothing is clicked; only the state right after construction is
// read.
TEST_F(GraphSettings, LoadFieldsFromTheGraph) {
    TGraph g = Plotted(Depth1(), GT_Spherical);
    // The arguments are X maximum, Y maximum, X minimum and Y minimum, as the texts checked below
    // show. The call also turns the automatic flags of those ends off, while the automatic step
    // stays on.
    g.SetScale(4.5, 30, 1.5, -5);
    g.XScale.Log = false;
    g.YScale.FloatingGrid = true;
    g.YScale.Stepped = false;
    g.YScale.AdjustScaleValues();
    g.SetAutoTitleFlag(false);
    g.Title = "Pattern";
    g.AutoLabel = TGraphAxisFlags{false, true, false};
    g.XLabel = "Frequency";
    g.YLabel = "Gain";
    g.ZLabel = "Theta";
    g.RotatePolarZero = true;
    g.SetAzimuth(static_cast<float>(30 * kDegree));
    // In degrees this lies halfway between two texts of one decimal. The dialog is expected to
    // show -45.2, after the trip through a float in radians.
    g.SetElevation(static_cast<float>(-45.25 * kDegree));
    g.SetRoll(static_cast<float>(90 * kDegree));
    g.Magnification = 2.5f;
    g.Aspect = 7;
    g.GridStepSize = 15;
    g.SurfaceLineType = SLT_None;
    // Positions are stored as fractions of the whole and shown as percentages: 0.25 appears as 25
    // and 0.625 as 62.5. The inset position and size of the shape follow the same rule.
    g.CenterX = 0.25;
    g.CenterY = 0.625;
    g.AutoScaleToVisible = true;
    g.AnimationAzimuthStep = 12.5f;
    g.AnimationElevationStep = 3;
    g.AnimationSpeed = 4;
    g.AnimationMode = 2;
    T3DSurface& shape = g.GetSurface();
    // Shape type 1 is the one that takes a file, so edShapeFile must be enabled and show the name
    // set on the next line.
    shape.ShapeType = 1;
    shape.FileName = "device.shp";
    shape.Top = 2;
    shape.Front = 1;
    shape.InsetX = 0.85;
    shape.InsetY = 0.1;
    shape.InsetSize = 0.125;

    Dialog d = Open(g);
    EXPECT_EQ(Text(d->edXMax), "4.5");
    EXPECT_EQ(Text(d->edXMin), "1.5");
    EXPECT_FALSE(d->chXMax->GetChecked());
    EXPECT_FALSE(d->chXMin->GetChecked());
    EXPECT_EQ(Text(d->edYMax), "30");
    EXPECT_EQ(Text(d->edYMin), "-5");
    EXPECT_TRUE(d->chYFloatingGrid->GetChecked());
    EXPECT_FALSE(d->chYStepped->GetChecked()) << "the form's check gives way to the graph's flag";
    EXPECT_TRUE(d->chXStep->GetChecked());

    EXPECT_EQ(Text(d->edTitle), "Pattern");
    EXPECT_FALSE(d->chAutoTitle->GetChecked());
    EXPECT_EQ(Text(d->edXLabel), "Frequency");
    EXPECT_EQ(Text(d->edYLabel), "Gain");
    EXPECT_EQ(Text(d->edZLabel), "Theta");
    EXPECT_FALSE(d->chAutoXLabel->GetChecked());
    EXPECT_TRUE(d->chAutoYLabel->GetChecked());
    EXPECT_FALSE(d->chAutoZLabel->GetChecked());
    EXPECT_EQ(d->rgPolarZero->GetItemIndex(), 1);

    EXPECT_EQ(Text(d->edAzimuth), "30.0");
    EXPECT_EQ(Text(d->edElevation), "-45.2");
    EXPECT_EQ(Text(d->edRoll), "90.0");
    EXPECT_EQ(Text(d->edMagnification), "2.5");
    EXPECT_EQ(Text(d->edAspect), "7");
    EXPECT_EQ(Text(d->cbGridSize), "15");
    EXPECT_EQ(d->cbSurfaceLineType->GetItemIndex(), 1);
    EXPECT_EQ(Text(d->edXPosition), "25");
    EXPECT_EQ(Text(d->edYPosition), "62.5");
    EXPECT_TRUE(d->chAutoScaleToVisible->GetChecked());
    // The degree sign is the single byte 0xB0, not a UTF-8 sequence, because the control's text is
    // in a one-byte code page.
    EXPECT_EQ(Text(d->seAzimuthStep), "12.5\xB0");
    EXPECT_EQ(Text(d->seElevationStep), "3.0\xB0");
    EXPECT_EQ(Text(d->seAnimationSpeed), "4.0 FPS");
    EXPECT_EQ(d->cbAnimate3D->GetItemIndex(), 2);
    EXPECT_EQ(Text(d->lbAzimuthStep), "Angular Steps:");
    // Animation mode 2 needs one step only, so the second spin edit is hidden. Its value was still
    // loaded, as the 3.0 degrees checked above show, and is there when another mode brings the
    // control back.
    EXPECT_FALSE(d->seElevationStep->GetVisible());

    EXPECT_EQ(d->cbShape->GetItemIndex(), 1);
    EXPECT_EQ(Text(d->edShapeFile), "device.shp");
    EXPECT_TRUE(d->edShapeFile->GetEnabled());
    EXPECT_EQ(d->cbTop->GetItemIndex(), 2);
    // The front list leaves out the axis that points up. Top index 2 lies on X, so only the Y and
    // Z directions are offered, and a front of 1 means -Y within this shortened list, not within a
    // fixed list of six.
    EXPECT_EQ(Joined(d->cbFront->GetItems()), "+Y,-Y,+Z,-Z");
    EXPECT_EQ(d->cbFront->GetItemIndex(), 1);
    EXPECT_EQ(Text(d->edIconXPosition), "85");
    EXPECT_EQ(Text(d->edIconYPosition), "10");
    EXPECT_EQ(Text(d->seIconScale), "13%") << "12.5 rounds half away from zero";
    EXPECT_EQ(d->cbPresets->GetItems()->Count(), 6);
    EXPECT_EQ(d->cbPresets->GetItems()->Get(3), "Back (-X)");
}

TEST_F(GraphSettings, LoadPreselectsOnlyAVisibleTrace) {
    struct Case {
        const char* name;
        int trace;
        bool hidden;
        int page;
        bool selected;
    };
    // Each dialog is opened with page 1, so a result of 3 can only come from the preselected trace
    // overriding the page asked for, and a result of 1 shows that the trace was ignored.
    const Case cases[] = {
        {"a visible trace opens the trace page", 1, false, 3, true},
        {"a hidden trace leaves the page given", 1, true, 1, false},
        {"no trace", -1, false, 1, false},
        {"a trace beyond the list", 7, false, 1, false},
    };
    // A page the dialog does not have, or does not show for the graph,
    // opens the first shown.
    for (int page : {-1, 5, 2}) {
        TGraph g = Plotted(Depth1());
        Dialog d = Open(g, -1, page);
        // Both -1 and 5 lie outside the pages and expect tsScale, while a request for 2 expects
        // tsTraces.
        EXPECT_EQ(d->PageControl->GetActivePage(), page == 2 ? d->tsTraces : d->tsScale) << page;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraph g = Plotted(Depth1());
        // Colours are stored as 0x00BBGGRR, so the lowest byte is red and this value is pure red.
        g.TraceInfo[1].Color = 0x0000FF;
        g.TraceInfo[1].LineWidth = 3;
        if (c.hidden) {
            g.TraceInfo[1].Flags |= TIF_Hidden;
        }
        Dialog d = Open(g, c.trace, 1);
        // The list is read by index below, so a wrong count has to stop the test here and not
        // merely be recorded.
        ASSERT_EQ(d->alvTraces->GetItems()->GetCount(), 3);
        EXPECT_EQ(d->PageControl->GetActivePageIndex(), c.page);
        EXPECT_EQ(d->alvTraces->GetSelCount(), c.selected ? 1 : 0);
        EXPECT_EQ(d->cbColor->GetEnabled(), c.selected);
        if (c.selected) {
            EXPECT_TRUE(d->alvTraces->GetItems()->GetItem(1)->GetSelected());
            EXPECT_EQ(d->cbColor->GetItemIndex(), 10) << "red";
            // The width combo holds "Auto" at index 0, and each other index is the line width plus
            // one: a width of 3 is item 4.
            EXPECT_EQ(d->cbTraceWidth->GetItemIndex(), 4);
        }
    }
}

// ---------------------------------------------------------------------------
// Transfer

TEST_F(GraphSettings, Transfer) {
    // Changes nearly every control in one session and checks each value in the graph after "Ok".
    // The order of the steps matters, because several controls rewrite others when they change.
    TGraph g = Plotted(Depth2(), GT_Spherical);
    const bool applied = RunModal(g, [](TKZGraphSettings& d) {
        // First what re-plots the preview: the scale rows then show its
        // scales, over anything typed before.
        d.seReduceBy->SetValue(2);
        d.seReduceByChange(d.seReduceBy);
        // The sliders exist only after the handler above has built them for the new number of
        // levels. Moving the first to 1 and leaving the second at 0 gives the data path {1, 0}
        // that is checked at the end.
        d.GetDimSliders()[0]->tbSelection->SetPosition(1);
        d.chAutoScaleToVisible->SetChecked(true);
        // This box is disabled for a spherical graph, as the Load test shows, but its state is
        // still written back: ZScale.Log is expected to be true.
        d.chLogZ->SetChecked(true);
        d.edXMax->SetText("90");
        d.edXMin->SetText("-90");
        d.edXStep->SetText("15");
        d.chXStepped->SetChecked(true);
        d.chXFloatingGrid->SetChecked(true);
        d.edYMax->SetText("12.5");
        // Checking the box hands this end back to the automatic scale, the opposite of typing a
        // number, which unchecks it. Both directions are thus covered in one transfer.
        d.chYMin->SetChecked(true);
        d.edTitle->SetText("Mine");
        d.edXLabel->SetText("Angle");
        d.chAutoYLabel->SetChecked(false);
        d.edYLabel->SetText("Level");
        d.edZLabel->SetText("Theta");
        // Checked after the text was typed on purpose. Typing unchecks the box, so the reverse
        // order would leave the typed label in force.
        d.chAutoZLabel->SetChecked(true);
        d.edZMax->SetText("-3");
        d.edAzimuth->SetText("45");
        d.edElevation->SetText("-30");
        d.edRoll->SetText("180");
        d.edMagnification->SetText("3");
        d.edAspect->SetText("8");
        d.cbGridSize->SetText("7.9");
        d.cbSurfaceLineType->SetItemIndex(0);
        d.edXPosition->SetText("40");
        d.edYPosition->SetText("60");
        d.seAzimuthStep->SetValue(20);
        d.seElevationStep->SetValue(2.5);
        d.seRollStep->SetValue(1);
        d.seAnimationSpeed->SetValue(15);
        d.cbAnimate3D->SetItemIndex(1);
        d.cbShape->SetItemIndex(2);
        // The change handler is called by hand after the index is set, so the test does not depend
        // on an assignment from code raising the event. The other combos with a handler are
        // treated the same way.
        d.cbShapeChange(d.cbShape);
        d.cbTop->SetItemIndex(4);
        // This handler refills the list of front directions and selects its first item. The front
        // index therefore has to be set after it; set before, it would be lost and the shape would
        // end up with front 0.
        d.cbTopChange(d.cbTop);
        d.cbFront->SetItemIndex(3);
        d.edIconXPosition->SetText("50");
        d.edIconYPosition->SetText("20");
        d.seIconScale->SetValue(40);
        viewstest::ClickActive("bnOk");
    });
    ASSERT_TRUE(applied);

    EXPECT_EQ(g.XScale.UserMax, 90);
    EXPECT_EQ(g.XScale.UserMin, -90);
    EXPECT_EQ(g.XScale.UserStep, 15);
    EXPECT_FALSE(g.XScale.AutoMax) << "typing unchecked the box";
    EXPECT_FALSE(g.XScale.AutoMin);
    EXPECT_FALSE(g.XScale.AutoStep);
    EXPECT_TRUE(g.XScale.Stepped);
    EXPECT_TRUE(g.XScale.FloatingGrid);
    EXPECT_EQ(g.YScale.UserMax, 12.5);
    EXPECT_TRUE(g.YScale.AutoMin);
    EXPECT_FALSE(g.AutoTitle);
    EXPECT_EQ(g.Title, "Mine");
    EXPECT_FALSE(g.AutoLabel.X);
    EXPECT_FALSE(g.AutoLabel.Y);
    EXPECT_EQ(g.XLabel, "Angle");
    EXPECT_EQ(g.YLabel, "Level");
    EXPECT_TRUE(g.AutoLabel.Z) << "checked after typing: the data's label";
    EXPECT_NE(g.ZLabel, "Theta");
    EXPECT_EQ(g.ZScale.UserMax, -3);
    EXPECT_FALSE(g.ZScale.AutoMax);
    EXPECT_TRUE(g.ZScale.Log);
    EXPECT_TRUE(g.AutoScaleToVisible);
    EXPECT_FLOAT_EQ(g.Azimuth, static_cast<float>(45 * kDegree));
    EXPECT_FLOAT_EQ(g.Elevation, static_cast<float>(-30 * kDegree));
    EXPECT_FLOAT_EQ(g.Roll, static_cast<float>(180 * kDegree));
    EXPECT_EQ(g.Magnification, 3.0f);
    EXPECT_EQ(g.Aspect, 8.0f);
    EXPECT_EQ(g.GridStepSize, 7) << "7.9 is truncated";
    EXPECT_EQ(g.SurfaceLineType, SLT_Default);
    // The typed percentage divided by 100: 40 becomes 0.4, the reverse of what loading does.
    EXPECT_DOUBLE_EQ(g.CenterX, 0.4);
    EXPECT_DOUBLE_EQ(g.CenterY, 0.6);
    EXPECT_EQ(g.AnimationAzimuthStep, 20.0f);
    EXPECT_EQ(g.AnimationElevationStep, 2.5f);
    EXPECT_EQ(g.AnimationRollStep, 1.0f);
    EXPECT_EQ(g.AnimationSpeed, 15.0f);
    EXPECT_EQ(g.AnimationMode, 1);
    EXPECT_EQ(g.LastAnimationMode, 0) << "the previous mode is kept";
    const T3DSurface& shape = g.GetSurface();
    EXPECT_EQ(shape.ShapeType, 2);
    // Shape type 2 takes no file, so the name is empty after the transfer.
    EXPECT_EQ(shape.FileName, "");
    EXPECT_EQ(shape.Top, 4);
    EXPECT_EQ(shape.Front, 3);
    EXPECT_DOUBLE_EQ(shape.InsetX, 0.5);
    EXPECT_DOUBLE_EQ(shape.InsetY, 0.2);
    EXPECT_DOUBLE_EQ(shape.InsetSize, 0.4);
    EXPECT_FALSE(shape.GetElements().empty()) << "the phone was built";
    // The size is asserted first because the two elements are read by index right after.
    ASSERT_EQ(g.GetDataPath().size(), 2u);
    EXPECT_EQ(g.GetDataPath()[0], 1u);
    EXPECT_EQ(g.GetDataPath()[1], 0u);
}

TEST_F(GraphSettings, TransferTracesAndPolarOrientation) {
    TGraph g = Plotted(Depth1(), GT_Polar);
    // Trace 0 is passed for preselection, so the line type chosen in the work applies to that
    // trace alone, while the visibility change names trace 2 directly through its checkbox.
    ASSERT_TRUE(RunModal(
        g,
        [](TKZGraphSettings& d) {
            d.rgPolarZero->SetItemIndex(1);
            d.alvTraces->GetItems()->GetItem(2)->SetChecked(false);
            d.alvTracesCheckboxClick(d.alvTraces, 2, false);
            d.cbLineType->SetItemIndex(4);
            d.cbLineTypeChange(d.cbLineType);
            viewstest::ClickActive("bnOk");
        },
        0, 0));
    EXPECT_TRUE(g.RotatePolarZero);
    // The stored style is the combo index minus one: item 4 gives style 3.
    EXPECT_EQ(g.TraceInfo[0].LineStyle, 3);
    EXPECT_TRUE(g.TraceInfo[2].IsHidden());
    EXPECT_FALSE(g.TraceInfo[1].IsHidden());
    // One trace of three was unchecked. The count is kept apart from the flags, so it shows that
    // the graph worked it out anew after the new trace settings arrived.
    EXPECT_EQ(g.NumVisibleTraces, 2) << "the graph recounted";
}

// Decision 2: a number written in the user's form reads back as itself.
TEST_F(GraphSettings, TransferReadsEitherDecimalForm) {
    struct Case {
        const char* name;
        char separator;
        const char* typed; // null: leave what the dialog showed
        double expected;
    };
    // A number is accepted with either decimal mark whatever the locale, so "2,25" and "2.25" both
    // give 2.25 under a comma. Reading stops at the first character that does not belong to the
    // number, and text without a leading finite number counts as 0, the words for infinity and
    // not-a-number included.
    const Case cases[] = {
        {"shown with a comma, untouched", ',', nullptr, 1.5},
        {"shown with a point, untouched", '.', nullptr, 1.5},
        {"comma typed", ',', "2,25", 2.25},
        {"point typed in a comma locale", ',', "2.25", 2.25},
        {"trailing text", '.', "3.5 dB", 3.5},
        {"no number", '.', "abc", 0},
        {"infinity", '.', "inf", 0},
        {"not a number", '.', "nan", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the dialog opens, because the texts are formatted while it loads its fields.
        // The fixture's TearDown puts the global back.
        FormatSettings.DecimalSeparator = c.separator;
        TGraph g = Plotted(Curve(0));
        g.SetScale(1.5, 10, 0, -10);
        Dialog d = Open(g);
        if (c.typed == nullptr) {
            EXPECT_EQ(Text(d->edXMax), c.separator == ',' ? "1,5" : "1.5");
        } else {
            d->edXMax->SetText(c.typed);
        }
        // Calls the handler directly on a dialog that is not running modally. It writes to the
        // graph and sets the modal result, and both can be checked without a modal loop.
        d->bnOkClick(d->bnOk);
        EXPECT_EQ(g.XScale.UserMax, c.expected);
        EXPECT_EQ(d->GetModalResult(), mrOk);
    }
}

// Decision 3: values beyond a field's range take its nearest end before
// the engine's bounds apply; nothing reaches a conversion out of range.
TEST_F(GraphSettings, TransferClampsBeforeTheEngineBounds) {
    // The texts typed into the fields, then the values expected in the graph. The position text
    // goes into both the plot's and the icon's X position.
    struct Case {
        const char* name;
        const char* azimuth;
        const char* grid;
        const char* magnification;
        const char* aspect;
        const char* position;
        int gridStep;
        float zoom;
        float perspective;
    };
    // The rows show the limits: grid step 1 to 360, magnification 0.1 to 100, aspect from 2 up to
    // the largest float. In the last row each text reads as 0, which is then raised to the lower
    // limit, giving 1, 0.1 and 2. "1e999" does not fit a double and is expected to act like a huge
    // number.
    const Case cases[] = {
        {"huge", "1e300", "1e30", "1e300", "1e300", "1e308", 360, 100, 3.4028235e38f},
        {"huge negative", "-1e300", "-1e30", "-1e300", "-1e300", "-1e308", 1, 0.1f, 2},
        {"beyond the double range", "1e999", "1e999", "1e999", "1e999", "1e999", 360, 100,
         3.4028235e38f},
        {"words", "inf", "nan", "inf", "nan", "x", 1, 0.1f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraph g = Plotted(Depth1(), GT_Spherical);
        Dialog d = Open(g);
        d->edAzimuth->SetText(c.azimuth);
        d->cbGridSize->SetText(c.grid);
        d->edMagnification->SetText(c.magnification);
        d->edAspect->SetText(c.aspect);
        d->edXPosition->SetText(c.position);
        d->edIconXPosition->SetText(c.position);
        d->bnOkClick(d->bnOk);
        // For the angle and the positions only finiteness is required, not a particular value. An
        // infinity or a not-a-number here would spread into the drawing calculations.
        EXPECT_TRUE(std::isfinite(g.Azimuth));
        EXPECT_EQ(g.GridStepSize, c.gridStep);
        EXPECT_FLOAT_EQ(g.Magnification, c.zoom);
        EXPECT_FLOAT_EQ(g.Aspect, c.perspective);
        EXPECT_TRUE(std::isfinite(g.CenterX));
        EXPECT_TRUE(std::isfinite(g.GetSurface().InsetX));
        // The engine can draw what it got.
        TBitmap bitmap;
        bitmap.SetSize(120, 90);
        // There is no expectation on the picture. The point is that painting completes with the
        // extreme settings.
        g.Paint(bitmap.GetCanvas(), TRect(0, 0, 120, 90));
    }
}

TEST_F(GraphSettings, TransferCancelLeavesTheGraphByteForByte) {
    TGraph g = Plotted(Depth2());
    TDataPath one = g.GetDataPath();
    // Shortens the path to one index, so only the outer level is fixed and the dialog opens with a
    // single slider and the three traces of one slice.
    one.resize(1);
    g.SetDataPath(one);
    // Taken after the path was changed and before the dialog opens, so it records exactly the
    // state that "Cancel" must leave in place. The data array is kept beside it and compared
    // separately, because reordering the levels concerns the data as well as the settings.
    const Bytes before = Written(g);
    const TXYZArray data = g.GetDataArray();
    // Proves that the work ran and that the slider really moved the dialog's path. Without it the
    // test would also pass if nothing had been changed at all.
    bool sawSliders = false;
    const bool applied = RunModal(
        g,
        [&](TKZGraphSettings& d) {
            // Sliders, order, traces and scales changed, then cancelled.
            ASSERT_EQ(d.GetDimSliders().size(), 1u);
            d.GetDimSliders()[0]->tbSelection->SetPosition(1);
            sawSliders = d.GetPath()[0] == 1;
            d.lbDimensionOrder->GetItems()->Move(1, 0);
            d.lbDimensionOrderClick(d.lbDimensionOrder);
            d.bnAllOffClick(d.bnAllOff);
            d.alvTraces->SelectItem(0);
            // The click handler brings the controls of the page in line with the selection. It has
            // to run before the colour is changed, since the change applies to the selected
            // traces.
            d.alvTracesClick(d.alvTraces);
            d.cbColor->SetItemIndex(3);
            d.cbColorChange(d.cbColor);
            d.edXMax->SetText("5");
            d.XScaleChange(d.edXMax);
            d.chAutoScaleToVisible->SetChecked(true);
            viewstest::ClickActive("bnCancel");
        },
        0, 4);
    EXPECT_FALSE(applied);
    EXPECT_TRUE(sawSliders);
    EXPECT_EQ(Written(g), before);
    EXPECT_TRUE(g.GetDataArray() == data);
}

TEST_F(GraphSettings, TransferEntryKeepsThePageAndEscapeCancels) {
    TGraph g = Plotted(Depth1());
    int page = 1;
    // The callback is registered here and not through RunModal, because the test needs the page
    // variable that the entry function updates.
    LayerTest::OnModalIdle([] {
        auto* d = dynamic_cast<TKZGraphSettings*>(Screen->GetActiveForm());
        ASSERT_NE(d, nullptr);
        d->PageControl->SetActivePageIndex(3);
        // A real key press, down and up, followed by a pump that delivers the messages, so that
        // Escape takes the same way as from a keyboard instead of being a direct click on
        // "Cancel".
        RawKeyInput(true, VK_ESCAPE);
        RawKeyInput(false, VK_ESCAPE);
        LayerTest::Pump();
    });
    EXPECT_FALSE(ShowGraphSettingsDialog(g, -1, page));
    // The page is handed back even though the dialog was cancelled: it is a matter of the dialog's
    // use, not one of the graph's settings.
    EXPECT_EQ(page, 3);
}

// ---------------------------------------------------------------------------
// Pages

TEST_F(GraphSettings, Pages) {
    TGraph g = Plotted(Curve(0));
    const double userMax = g.XScale.UserMax;
    Dialog d = Open(g);
    // The automatic box has to start checked, or the check below that typing clears it would prove
    // nothing.
    ASSERT_TRUE(d->chXMax->GetChecked());

    // Typing unchecks the box; leaving the field computes with what it reads.
    d->edXMax->SetText("none");
    EXPECT_FALSE(d->chXMax->GetChecked());
    d->XScaleChange(d->edXMax);
    EXPECT_EQ(Text(d->edXMax), "0") << "a user maximum of 0";
    EXPECT_FALSE(d->chXMax->GetChecked());
    EXPECT_EQ(g.XScale.UserMax, userMax) << "the graph is untouched";
    EXPECT_TRUE(g.XScale.AutoMax);
    // Leaving a scale field works out the new numbers for the row only. Neither the graph nor the
    // preview takes the user value at this point, so both still say automatic.
    EXPECT_TRUE(d->GetPreview().XScale.AutoMax) << "so is the preview";

    // Back to automatic: the box shows the data's range again.
    d->chXMax->SetChecked(true);
    EXPECT_EQ(Text(d->edXMax), FloatToStr(g.XScale.ScaleMax).std_str());

    // Log unchecks its automatic log and step and disables the step row.
    d->chAutoLogY->SetChecked(true);
    // The automatic log box was checked just before, so that its being unchecked now is a visible
    // effect of this box and not its starting state.
    d->chLogY->SetChecked(true);
    EXPECT_FALSE(d->chAutoLogY->GetChecked());
    EXPECT_FALSE(d->chYStep->GetChecked());
    EXPECT_FALSE(d->edYStep->GetEnabled());
    EXPECT_FALSE(d->chYStepped->GetEnabled());
    EXPECT_FALSE(d->chYFloatingGrid->GetEnabled());
    d->chLogY->SetChecked(false);
    EXPECT_TRUE(d->edYStep->GetEnabled());

    // The labels' boxes follow typing too.
    for (auto [edit, box] :
         {std::pair{d->edTitle, d->chAutoTitle}, std::pair{d->edXLabel, d->chAutoXLabel},
          std::pair{d->edYLabel, d->chAutoYLabel}, std::pair{d->edZLabel, d->chAutoZLabel}}) {
        // Every box is checked before its field is typed into, since some of them may start
        // unchecked and the loop is to show the change from checked to unchecked.
        box->SetChecked(true);
        edit->SetText("typed");
        EXPECT_FALSE(box->GetChecked()) << edit->GetName().std_str();
    }
}

// Through the keyboard: typing unchecks "Auto", Tab leaves the field and the
// row shows what the scale makes of it.
TEST_F(GraphSettings, PagesTypedAndLeft) {
    TGraph g = Plotted(Curve(0));
    Dialog d = Open(g);
    // Focus and key input need a visible window, so this test shows the form, unlike those that
    // call the handlers directly. The pumps let the queued messages arrive before the next step
    // relies on them.
    d->Show();
    LayerTest::Pump();
    d->edXMax->SetFocus();
    // With the whole text selected, the first key replaces the old value instead of adding to it.
    d->edXMax->SelectAll();
    LayerTest::Pump();
    for (UINT key : {UINT('7'), UINT('2'), UINT('A')}) {
        RawKeyInput(true, key);
        RawKeyInput(false, key);
    }
    LayerTest::Pump();
    // The letter is accepted while typing, since nothing is checked per key. Only on leaving the
    // field is the text read as a number, which drops the letter and shows 72.
    EXPECT_EQ(Text(d->edXMax), "72a");
    EXPECT_FALSE(d->chXMax->GetChecked());
    RawKeyInput(true, VK_TAB);
    RawKeyInput(false, VK_TAB);
    LayerTest::Pump();
    EXPECT_NE(d->GetActiveControl(), d->edXMax);
    EXPECT_EQ(Text(d->edXMax), "72") << "read and shown back by the scale";
    EXPECT_FALSE(d->chXMax->GetChecked());
}

// Follows one dialog through the trace page's controls. The steps build on each other: the
// selection and the trace settings left by one block are the starting point of the next. All edits
// go to the dialog's own trace list.
TEST_F(GraphSettings, PagesTraces) {
    TGraph g = Plotted(Depth1());
    g.TraceInfo[0].Color = 0x0000FF;
    g.TraceInfo[1].Color = 0x00FF00;
    g.TraceInfo[2].Flags |= TIF_NoLegend;
    Dialog d = Open(g);
    TListItems* items = d->alvTraces->GetItems();
    ASSERT_EQ(items->GetCount(), 3);
    EXPECT_EQ(items->GetItem(0)->GetCaption(), "Trace 1");
    EXPECT_EQ(items->GetItem(2)->GetCaption(), "Trace 3");
    EXPECT_EQ(items->GetItem(0)->GetSubItems()->Get(0), g.TraceInfo[0].GetName());
    EXPECT_FALSE(d->cbColor->GetEnabled()) << "nothing selected";

    // Two traces of different colours show no colour; "Custom" cancelled
    // gives both the previous custom colour.
    items->GetItem(0)->SetSelected(true);
    // Selecting items in code does not by itself update the page here; the click handler called
    // next reads the selection and sets the controls to match it.
    items->GetItem(1)->SetSelected(true);
    d->alvTracesClick(d->alvTraces);
    EXPECT_TRUE(d->cbColor->GetEnabled());
    EXPECT_EQ(d->cbColor->GetItemIndex(), -1);
    EXPECT_EQ(d->chLegend->GetState(), cbChecked);
    // With mixed colours the custom colour is taken from the first selected trace. That is why the
    // cancelled colour dialog below turns both traces red: trace 1 loses its green in the dialog's
    // list, though not in the graph.
    EXPECT_EQ(d->GetCustomColor(), 0x0000FF) << "the first selected trace's";
    LayerTest::Dialogs().Answer("Color", mrCancel);
    // Item 17 is "Custom", which opens the colour dialog; the answer for that dialog has to be
    // queued before the handler runs.
    d->cbColor->SetItemIndex(17);
    d->cbColorChange(d->cbColor);
    EXPECT_EQ(d->GetTraces()[0].Color, 0x0000FF);
    EXPECT_EQ(d->GetTraces()[1].Color, 0x0000FF);
    EXPECT_EQ(g.TraceInfo[1].Color, 0x00FF00) << "the graph waits for Ok";
    // Chosen, the custom colour is remembered.
    LayerTest::Dialogs().AnswerColor("Color", 0x123456);
    d->cbColorChange(d->cbColor);
    EXPECT_EQ(d->GetCustomColor(), 0x123456);
    EXPECT_EQ(d->GetTraces()[1].Color, 0x123456);
    d->cbColor->SetItemIndex(0);
    d->cbColorChange(d->cbColor);
    // Item 0 stores -1, which marks a colour chosen automatically, not a colour value.
    EXPECT_EQ(d->GetTraces()[0].Color, -1);

    // Widths and styles: index - 1, "Auto" automatic.
    d->cbTraceWidth->SetItemIndex(3);
    d->cbTraceWidthChange(d->cbTraceWidth);
    EXPECT_EQ(d->GetTraces()[1].LineWidth, 2);
    d->cbTraceWidth->SetItemIndex(0);
    d->cbTraceWidthChange(d->cbTraceWidth);
    // Index 0 minus 1 is stored as 0xFF, the marker for an automatic width, so it must not be
    // taken for a width of 255 pixels.
    EXPECT_EQ(d->GetTraces()[0].LineWidth, 0xFF);
    EXPECT_EQ(d->GetTraces()[2].LineWidth, g.TraceInfo[2].LineWidth) << "not selected";

    // Legend entries differ: the grey third state.
    items->GetItem(2)->SetSelected(true);
    d->alvTracesClick(d->alvTraces);
    // Trace 3 was given TIF_NoLegend at the start while the other two have a legend entry. A mixed
    // selection cannot be shown as checked or unchecked.
    EXPECT_EQ(d->chLegend->GetState(), cbGrayed);
    // Leaving the grey state by unchecking applies one value to all selected traces, whatever each
    // had before.
    d->chLegend->SetChecked(false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(d->GetTraces()[i].Flags & TIF_NoLegend);
    }

    // A name edited in place; "Auto Legend" brings the default back.
    for (int i = 1; i < 3; ++i) {
        items->GetItem(i)->SetSelected(false);
    }
    // Starts as true so that the refusal for column 0 is seen to come from the handler. The second
    // call gets the false left by the first and must set it back to true for column 1.
    bool allow = true;
    d->alvTracesCanEditCell(d->alvTraces, 0, 0, allow);
    EXPECT_FALSE(allow) << "the caption column";
    d->alvTracesCanEditCell(d->alvTraces, 0, 1, allow);
    EXPECT_TRUE(allow);
    EXPECT_FALSE(d->bnOk->GetDefault()) << "Return ends the edit";
    // Writing the sub-item stands for the end of an in-place edit. The dialog takes the text as
    // the user's name, sets the flag for it, unchecks "Auto Legend" and makes "Ok" the default
    // button again, which it had given up so that Return would not close the dialog during the
    // edit.
    items->GetItem(0)->GetSubItems()->Put(0, "Main lobe");
    EXPECT_EQ(d->GetTraces()[0].UserName, "Main lobe");
    EXPECT_TRUE(d->GetTraces()[0].Flags & TIF_UserNamed);
    EXPECT_FALSE(d->chAutoLegend->GetChecked());
    EXPECT_TRUE(d->bnOk->GetDefault());
    d->chAutoLegend->SetChecked(true);
    EXPECT_FALSE(d->GetTraces()[0].Flags & TIF_UserNamed);
    EXPECT_EQ(items->GetItem(0)->GetSubItems()->Get(0), d->GetTraces()[0].DefaultName);

    // Ctrl+A selects every trace; no selection disables the settings.
    char key = 1;
    d->alvTracesKeyPress(d->alvTraces, key);
    EXPECT_EQ(d->alvTraces->GetSelCount(), 3);
    for (int i = 0; i < 3; ++i) {
        items->GetItem(i)->SetSelected(false);
    }
    d->alvTracesClick(d->alvTraces);
    EXPECT_FALSE(d->cbColor->GetEnabled());
    EXPECT_FALSE(d->chAutoLegend->GetEnabled());
    EXPECT_EQ(d->cbLineType->GetItemIndex(), -1);
}

TEST_F(GraphSettings, PagesTracesHiddenRescaleThePreview) {
    // Trace 3 lies far above the others: hidden, the Y range shrinks.
    TGraph g = Plotted(Depth1());
    Dialog d = Open(g);
    d->chAutoScaleToVisible->SetChecked(true);
    // Keeps the text for all three traces, to be compared with the narrower range now and with the
    // restored range at the end.
    const AnsiString allMax = d->edYMax->GetText();
    d->alvTraces->GetItems()->GetItem(2)->SetChecked(false);
    d->alvTracesCheckboxClick(d->alvTraces, 2, false);
    EXPECT_TRUE(d->GetTraces()[2].IsHidden());
    // Compared as numbers, since as text "9" would sort after "24". With the third trace hidden
    // the highest value falls from 24 to 14.
    EXPECT_LT(ReadLeadingNumber(d->edYMax->GetText()), ReadLeadingNumber(allMax));
    EXPECT_EQ(d->GetPreview().NumVisibleTraces, 2);

    // Every trace hidden: the engine keeps the first one drawn, and the
    // fields show its range.
    d->bnAllOffClick(d->bnAllOff);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(d->alvTraces->GetItems()->GetItem(i)->GetChecked());
    }
    EXPECT_EQ(d->GetPreview().NumVisibleTraces, 1);
    // The first trace alone reaches only 4, so any maximum below 10 shows that the other two,
    // starting at 10, no longer count.
    EXPECT_LT(ReadLeadingNumber(d->edYMax->GetText()), 10);
    d->bnAllOnClick(d->bnAllOn);
    EXPECT_EQ(d->GetPreview().NumVisibleTraces, 3);
    EXPECT_EQ(d->edYMax->GetText(), allMax);
    EXPECT_EQ(g.NumVisibleTraces, 3) << "the graph waits for Ok";
}

// Works through the 3-D page: orientation presets, the shape's directions and file, and the
// animation steps. These handlers only change controls, so the graph's own azimuth is still 0 at
// the end.
TEST_F(GraphSettings, Pages3D) {
    TGraph g = Plotted(Depth1(), GT_Spherical);
    Dialog d = Open(g);

    // "Back (-X)".
    d->cbPresets->SetItemIndex(3);
    d->cbPresetsChange(d->cbPresets);
    EXPECT_EQ(Text(d->edAzimuth), "-90.0");
    EXPECT_EQ(Text(d->edElevation), "0.0");
    EXPECT_EQ(Text(d->edRoll), "90.0");

    struct TopCase {
        int top;
        const char* fronts;
    };
    // Top directions come in pairs for the two ends of one axis: 0 and 1 remove Z from the front
    // list, 3 removes X and 5 removes Y.
    for (const TopCase& c : {TopCase{0, "+X,-X,+Y,-Y"}, TopCase{1, "+X,-X,+Y,-Y"},
                             TopCase{3, "+Y,-Y,+Z,-Z"}, TopCase{5, "+X,-X,+Z,-Z"}}) {
        // Puts the selection away from the first item, so that the index of 0 expected below can
        // only come from the handler resetting it.
        d->cbFront->SetItemIndex(2);
        d->cbTop->SetItemIndex(c.top);
        d->cbTopChange(d->cbTop);
        EXPECT_EQ(Joined(d->cbFront->GetItems()), c.fronts) << c.top;
        EXPECT_EQ(d->cbFront->GetItemIndex(), 0);
    }

    d->cbShape->SetItemIndex(1);
    d->cbShapeChange(d->cbShape);
    EXPECT_TRUE(d->edShapeFile->GetEnabled());
    EXPECT_TRUE(d->bnBrowseShape->GetEnabled());
    LayerTest::Dialogs().AnswerFiles("Open", {"/tmp/shape.shp"});
    d->bnBrowseShapeClick(d->bnBrowseShape);
    EXPECT_EQ(Text(d->edShapeFile), "/tmp/shape.shp");
    // Changing to a shape that takes no file also empties the file name, so a path chosen earlier
    // cannot linger behind the disabled field.
    d->cbShape->SetItemIndex(3);
    d->cbShapeChange(d->cbShape);
    EXPECT_FALSE(d->edShapeFile->GetEnabled());
    EXPECT_FALSE(d->bnBrowseShape->GetEnabled());
    EXPECT_EQ(Text(d->edShapeFile), "");

    struct AnimationCase {
        int mode;
        const char* first;
        const char* second;
        bool secondShown;
    };
    // Mode 2 comes first and hides the second step; the modes after it must bring it back. Its
    // label is not checked where it is hidden, which is what the null stands for.
    for (const AnimationCase& c : {AnimationCase{2, "Angular Steps:", nullptr, false},
                                   AnimationCase{3, "Angular Steps:", "Fine Steps:", true},
                                   AnimationCase{1, "Horizontal Step:", "Vertical Step:", true}}) {
        d->cbAnimate3D->SetItemIndex(c.mode);
        d->cbAnimate3DChange(d->cbAnimate3D);
        EXPECT_EQ(Text(d->lbAzimuthStep), c.first) << c.mode;
        EXPECT_EQ(d->lbElevationStep->GetVisible(), c.secondShown) << c.mode;
        EXPECT_EQ(d->seElevationStep->GetVisible(), c.secondShown) << c.mode;
        if (c.second != nullptr) {
            EXPECT_EQ(Text(d->lbElevationStep), c.second) << c.mode;
        }
    }
    EXPECT_EQ(g.Azimuth, 0.0f) << "presets change only controls";
}

TEST_F(GraphSettings, PagesDepth) {
    TGraph g = Plotted(Depth2());
    TDataPath one = g.GetDataPath();
    one.resize(1);
    g.SetDataPath(one);
    Dialog d = Open(g, -1, 4);
    // One more than the current setting, because the array has two levels above its curves and
    // both can be reduced away.
    EXPECT_EQ(d->seReduceBy->GetMaxValue(), 2);
    EXPECT_EQ(d->seReduceBy->GetAsInteger(), 1);
    ASSERT_EQ(d->GetDimSliders().size(), 1u);
    EXPECT_EQ(d->GetDimSliders()[0]->GetName(), "DSF_0");
    EXPECT_EQ(d->GetDimSliders()[0]->tbSelection->GetMax(), 1);
    EXPECT_EQ(d->lbDimensionOrder->GetItems()->Count(), 3);
    EXPECT_EQ(d->alvTraces->GetItems()->GetCount(), 3) << "one slice of three traces";

    // A slider re-plots the preview's slice.
    d->GetDimSliders()[0]->tbSelection->SetPosition(1);
    EXPECT_EQ(d->GetPath()[0], 1u);
    EXPECT_EQ(d->GetPreview().GetDataPath()[0], 1u);
    EXPECT_EQ(g.GetDataPath()[0], 0u);

    // One more level: a slider whose index starts at 0.
    d->seReduceBy->SetValue(2);
    d->seReduceByChange(d->seReduceBy);
    // The sliders were rebuilt for two levels. The list is read afresh on each line, since a
    // slider obtained before the change may no longer exist.
    ASSERT_EQ(d->GetDimSliders().size(), 2u);
    EXPECT_EQ(d->GetDimSliders()[1]->GetName(), "DSF_1");
    EXPECT_EQ(d->GetDimSliders()[1]->tbSelection->GetPosition(), 0);
    EXPECT_EQ(d->GetPath().size(), 2u);
    EXPECT_EQ(d->GetPath()[0], 1u) << "the first keeps its index";
    // With both levels fixed by a slider, a single curve is left out of the six.
    EXPECT_EQ(d->alvTraces->GetItems()->GetCount(), 1);
    EXPECT_TRUE(d->sbDimSelect->GetVisible());

    // None: the slider box hides and every trace is back.
    d->seReduceBy->SetValue(0);
    d->seReduceByChange(d->seReduceBy);
    EXPECT_TRUE(d->GetDimSliders().empty());
    EXPECT_FALSE(d->sbDimSelect->GetVisible());
    // With no level fixed, both slices are listed: two times three traces.
    EXPECT_EQ(d->alvTraces->GetItems()->GetCount(), 6);

    // The order: the inner level first.
    d->lbDimensionOrder->GetItems()->Move(1, 0);
    d->lbDimensionOrderClick(d->lbDimensionOrder);
    ASSERT_GE(d->GetBridge().size(), 2u);
    // The bridge gives, for each place in the list, the level that now stands there. Moving the
    // second item to the front turns 0, 1 into 1, 0.
    EXPECT_EQ(d->GetBridge()[0], 1);
    EXPECT_EQ(d->GetBridge()[1], 0);
    EXPECT_EQ(d->GetPreview().GetTranspose().size(), d->GetBridge().size());
}

// ---------------------------------------------------------------------------
// Owner drawing

// A 100 x 16 item rectangle in a bitmap, for the combos' item drawing.
class ItemBench {
public:
    // Fills the bitmap with a colour the dialog does not use for the items tested, so that a
    // background check fails if the handler never painted the rectangle.
    ItemBench() {
        bitmap_.SetSize(100, 16);
        bitmap_.GetCanvas()->GetBrush()->SetColor(0x00ABCDEF);
        bitmap_.GetCanvas()->FillRect(TRect(0, 0, 100, 16));
    }
    // Draws item index of the combo into the rectangle, as its OnDrawItem.
    void Draw(TComboBox* combo, int index, TOwnerDrawState state = {}) {
        // The combo's canvas draws on the bitmap's device context for the length of the call. The
        // handle is taken away again afterwards, so that the combo does not keep one that belongs
        // to the bitmap.
        combo->GetCanvas()->SetHandle(bitmap_.GetCanvas()->GetHandle());
        combo->OnDrawItem(combo, index, TRect(0, 0, 100, 16), state);
        combo->GetCanvas()->SetHandle(nullptr);
    }
    TColor Pixel(int x, int y) { return bitmap_.GetCanvas()->GetPixel(x, y); }
    int CountInRow(int y, TColor colour) {
        int n = 0;
        for (int x = 0; x < 100; ++x) {
            n += Pixel(x, y) == colour ? 1 : 0;
        }
        return n;
    }
    // Counts in a single column, which for a horizontal line gives its thickness.
    int RowsWith(int x, TColor colour) {
        int n = 0;
        for (int y = 0; y < 16; ++y) {
            n += Pixel(x, y) == colour ? 1 : 0;
        }
        return n;
    }
    // Pixels of the colour inside a swatch's frame.
    int Inside(TColor colour) {
        // Leaves out two pixels on every side: the white outline and the black frame. Otherwise
        // these would be counted as text whenever the text is black or white.
        int n = 0;
        for (int y = 2; y < 14; ++y) {
            for (int x = 2; x < 98; ++x) {
                n += Pixel(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }

private:
    TBitmap bitmap_;
};

TEST_F(GraphSettings, OwnerDraw) {
    TGraph g = Plotted(Depth1());
    Dialog d = Open(g);
    ItemBench b;
    // System colours are identifiers, not RGB values, so they are resolved before being compared
    // with pixels read from the bitmap.
    const TColor pen = ColorToRGB(clWindowText);
    const TColor back = ColorToRGB(clWindow);

    // A solid line across the middle, 2 pixels in from each end.
    b.Draw(d->cbLineType, 1);
    EXPECT_EQ(b.Pixel(50, 0), back) << "the rectangle was filled";
    // The line runs from x = 2 to x = 97, which is 96 pixels of the 100.
    EXPECT_EQ(b.CountInRow(8, pen), 100 - 4);
    EXPECT_NE(b.Pixel(1, 8), pen);
    // A dashed style leaves gaps on the same line.
    b.Draw(d->cbLineType, 2);
    const int dashed = b.CountInRow(8, pen);
    EXPECT_GT(dashed, 0);
    // Fewer than the solid line's 96 pixels but more than none, which tells dashes from a full
    // line without tying the test to a pattern.
    EXPECT_LT(dashed, 100 - 4);
    // Selected: highlight behind, the line in the highlight's text colour.
    b.Draw(d->cbLineType, 1, TOwnerDrawState{odSelected});
    EXPECT_EQ(b.Pixel(50, 0), ColorToRGB(clHighlight));
    EXPECT_EQ(b.Pixel(50, 8), ColorToRGB(clHighlightText));

    // Widths grow with the index; "Auto" is text.
    b.Draw(d->cbTraceWidth, 1);
    EXPECT_EQ(b.RowsWith(50, pen), 1);
    b.Draw(d->cbTraceWidth, 4);
    EXPECT_EQ(b.RowsWith(50, pen), 4);
    EXPECT_NE(b.Pixel(2, 8), pen) << "inset by half the width plus 2";
    b.Draw(d->cbTraceWidth, 0);
    // The text's exact rows depend on the font, so three rows around the middle are added up and
    // any pixel in them is enough.
    EXPECT_GT(b.CountInRow(8, pen) + b.CountInRow(7, pen) + b.CountInRow(9, pen), 0);
    EXPECT_EQ(b.Pixel(90, 8), back) << "text at the left only";

    // A table colour: white outline, black frame, the colour inside.
    b.Draw(d->cbColor, 10);
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    EXPECT_EQ(b.Pixel(1, 1), clBlack);
    EXPECT_EQ(b.Pixel(50, 8), 0x0000FF);
    b.Draw(d->cbColor, 16);
    EXPECT_EQ(b.Pixel(50, 8), 0xFFFFFF);
}

// The shown dialog's colour list draws the selected trace's colour in its
// edit field.
TEST_F(GraphSettings, OwnerDrawInTheShownDialog) {
    TGraph g = Plotted(Depth1());
    g.TraceInfo[1].Color = 0x0000FF;
    Dialog d = Open(g, 1, 0);
    d->Show();
    LayerTest::Pump();
    ASSERT_EQ(d->cbColor->GetItemIndex(), 10);
    const CapturedImage shot = LayerTest::Capture(d->cbColor->GetHandle());
    int red = 0;
    for (int x = 0; x < shot.width; ++x) {
        // Samples the row through the middle of the control, where the colour swatch is wider than
        // the frame. The captured pixel is compared with the same red that the trace holds as
        // 0x0000FF.
        red += shot.At(x, shot.height / 2) == RGB(255, 0, 0) ? 1 : 0;
    }
    EXPECT_GT(red, 20);
}

TEST_F(GraphSettings, OwnerDrawCustomColourWord) {
    TGraph g = Plotted(Depth1());
    Dialog d = Open(g);
    ItemBench b;
    // A custom colour and the colour in which the word is expected over it. The cases fit one
    // rule: black if any channel has its top bit set, as in 0x80 for red alone, and white
    // otherwise, as with 0x30 in all three.
    struct Case {
        const char* name;
        TColor custom;
        TColor word;
    };
    const Case cases[] = {
        {"light", 0x00C0FFC0, clBlack},
        {"one high bit", 0x00000080, clBlack},
        {"dark", 0x00303030, clWhite},
        {"black", 0x00000000, clWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->alvTraces->SelectItem(0);
        d->alvTracesClick(d->alvTraces);
        LayerTest::Dialogs().AnswerColor("Color", c.custom);
        d->cbColor->SetItemIndex(17);
        d->cbColorChange(d->cbColor);
        ASSERT_EQ(d->GetCustomColor(), c.custom);

        // Closed: the swatch alone.
        b.Draw(d->cbColor, 17);
        // The word is drawn only while the list is open, so with it closed no pixel in the word's
        // colour may appear inside the frame.
        EXPECT_EQ(b.Inside(c.word), 0);
        EXPECT_EQ(b.Pixel(50, 8), c.custom);
        // Open: the word over it.
        d->cbColor->SetDroppedDown(true);
        b.Draw(d->cbColor, 17);
        // Closed again before the checks, so that the next case starts with a closed list.
        d->cbColor->SetDroppedDown(false);
        // A small threshold is enough to show that letters were drawn, and it does not depend on
        // the font.
        EXPECT_GT(b.Inside(c.word), 5);
    }
}

} // namespace
