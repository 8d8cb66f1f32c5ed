// The settings dialog: making and loading it from the graph, the view
// presets, and the transfer to the graph on "Ok".

#include "KZGraphSettings.h"

#include "BasePack/Utils/NumericClamp.h"
#include "BasePack/Utils/Utils.h"
#include "BasePack/Views/BMSpinEdit.h"
#include "BasePack/Views/CursorCapture.h"
#include "BasePack/Views/DimensionSelectFrame.h"
#include "BasePack/Views/OrderListBox.h"

#include "controls/VelaListView.h"

#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <numbers>

// Fills the dialog's controls from a graph, lets presets overwrite some of them, and on Ok parses
// them back into the graph. The constructor copies the graph into the preview, builds the form,
// and then loads the controls, the levels and the shape before it settles which page is open.
// Until Ok, edits live in the controls, the preview, FPath and FBridge, so Cancel has nothing to
// undo. Angles are shown in degrees and positions in percent, while the graph holds radians and
// fractions, so loading and transfer must convert in opposite directions.
bool bPauseOnCompletion = false;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// Keeps one decimal: pi / 2 shows as "90.0" and 0.5 as "28.6". The text is what bnOkClick reads
// back, so Ok stores the angle as shown here.
AnsiString Degrees(float radians) {
    return AnsiString::Format("%.1f", radians * kDegreesPerRadian);
}

// Half away from zero, within the int range.
int RoundHalfAway(double value) {
    // Relies on the conversion to int dropping the fraction: 2.4 becomes 2.9 and then 2, 2.5
    // becomes 3, and -2.5 becomes -3.
    return ClampToRange<int>(value < 0 ? value - 0.5 : value + 0.5);
}

// Level 0 makes cbPresetsChange take the three angles only; the other settings of the block are
// not read.
T3DPreset AnglePreset(const char* name, double azimuth, double elevation, double roll) {
    T3DPreset preset;
    preset.Name = name;
    preset.Settings.Azimuth = static_cast<float>(azimuth);
    preset.Settings.Elevation = static_cast<float>(elevation);
    preset.Settings.Roll = static_cast<float>(roll);
    preset.Level = 0;
    return preset;
}

} // namespace

// ---------------------------------------------------------------------------
// Colours

TColor TKZGraphSettings::TableColor(int index) {
    static constexpr TColor kColors[ColorCount] = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
        0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    // The index is a position in the table, one less than the position in the colour list that
    // ColorIndexOf answers.
    return index >= 0 && index < ColorCount ? kColors[index] : clBlack;
}

int TKZGraphSettings::ColorIndexOf(TColor color) {
    if (color == -1) {
        return 0;
    }
    for (int i = 0; i < ColorCount; ++i) {
        // The shift by one leaves list position 0 to "Auto": 0xC0C0C0 is at table index 8 and
        // gives 9.
        if (TableColor(i) == color) {
            return i + 1;
        }
    }
    return ColorCount + 1;
}

// ---------------------------------------------------------------------------
// Presets

std::vector<T3DPreset>& TKZGraphSettings::Presets() {
    // One list for all dialogs, which outlives each of them. It is handed out by reference, so a
    // change made through it shows in the next dialog.
    static std::vector<T3DPreset> presets;
    return presets;
}

void TKZGraphSettings::FillPresetList() {
    std::vector<T3DPreset>& presets = Presets();
    // Filled only while empty: later dialogs do not add the six views again, and presets put in
    // beforehand take their place.
    if (presets.empty()) {
        constexpr double pi = std::numbers::pi;
        presets.push_back(AnglePreset("Top (+Z)", pi / 2, 0, 0));
        presets.push_back(AnglePreset("Bottom (-Z)", -pi / 2, pi, 0));
        presets.push_back(AnglePreset("Front (+X)", pi / 2, 0, -pi / 2));
        presets.push_back(AnglePreset("Back (-X)", -pi / 2, 0, pi / 2));
        presets.push_back(AnglePreset("Left Side (+Y)", pi, -pi / 2, 0));
        presets.push_back(AnglePreset("Right Side (-Y)", 0, pi / 2, 0));
    }
    // Added in the vector's order, because cbPresetsChange uses the item index as an index into
    // the vector.
    for (const T3DPreset& preset : presets) {
        cbPresets->GetItems()->Add(preset.Name);
    }
}

// Writes to the controls only; the graph gets the values when Ok is pressed. Levels add up: a
// preset of level 2 passes the first two tests below and sets angles, view and animation.
void TKZGraphSettings::cbPresetsChange(TObject*) {
    const int index = cbPresets->GetItemIndex();
    const std::vector<T3DPreset>& presets = Presets();
    // Covers an empty selection (-1) as well as a list that has become shorter than the combo box.
    if (index < 0 || index >= static_cast<int>(presets.size())) {
        return;
    }
    const T3DPreset& preset = presets[index];
    const TGraphSettings& s = preset.Settings;
    edAzimuth->SetText(Degrees(s.Azimuth));
    edElevation->SetText(Degrees(s.Elevation));
    edRoll->SetText(Degrees(s.Roll));
    if (preset.Level > 0) {
        edMagnification->SetText(FloatToStr(s.Magnification));
        edAspect->SetText(FloatToStr(s.Aspect));
        cbGridSize->SetText(IntToStr(s.GridStepSize));
        cbSurfaceLineType->SetItemIndex(s.SurfaceLineType);
        edXPosition->SetText(FloatToStr(s.CenterX * 100));
        edYPosition->SetText(FloatToStr(s.CenterY * 100));
    }
    if (preset.Level > 1) {
        seAzimuthStep->SetValue(s.AnimationAzimuthStep);
        seElevationStep->SetValue(s.AnimationElevationStep);
        seRollStep->SetValue(s.AnimationRollStep);
        seAnimationSpeed->SetValue(s.AnimationSpeed);
        cbAnimate3D->SetItemIndex(s.AnimationMode);
    }
    if (preset.Level > 2) {
        LoadShape();
    }
}

// ---------------------------------------------------------------------------
// Making and loading

TKZGraphSettings::TKZGraphSettings(TComponent* owner, int traceIndex, int pageIndex, TGraph* graph)
    : TForm(owner), FTarget(graph), FPreview(std::make_unique<TGraph>(*graph)) {
    // Has to run before anything touches a control, as the component pointers are null until the
    // form is built.
    TKZGRAPHSETTINGS(*this);
    bPauseOnCompletion = true;

    // Working copies of the path and the order of dimensions; bnOkClick gives them to the graph.
    FPath = graph->GetValidDataPath();
    FBridge = graph->GetValidTranspose();

    PageControl->SetActivePageIndex(pageIndex);
    // The flag stays up across ProcessMessages, so that messages still queued by the loading are
    // handled while it is set.
    FUpdating = true;
    LoadControls();
    Application->ProcessMessages();
    FUpdating = false;

    LoadDepth();

    // Opens the traces page instead of the requested one, but only if the graph has traces, the
    // index is within the list and the trace is checked.
    if (!FNoTraces && traceIndex >= 0 && traceIndex < alvTraces->GetItems()->GetCount() &&
        alvTraces->GetItems()->GetItem(traceIndex)->GetChecked()) {
        PageControl->SetActivePageIndex(3);
        alvTraces->SelectItem(traceIndex);
        alvTracesClick(alvTraces);
    }

    LoadShape();
    FillPresetList();
    // A page index the dialog does not have (or whose page this graph does
    // not show) opens the first page shown rather than none.
    TTabSheet* active = PageControl->GetActivePage();
    if (active == nullptr || !active->GetTabVisible()) {
        PageControl->SetActivePage(PageControl->FindNextPage(nullptr, true, true));
    }
}

TKZGraphSettings::~TKZGraphSettings() {
    bPauseOnCompletion = false;
    // Done here, while the form and its controls still exist; the base class is destroyed only
    // after this body.
    SetDimSliderCount(0);
}

void TKZGraphSettings::LoadControls() {
    const TGraph& g = *FTarget;
    const TGraphType type = g.GetActualGraphType();
    FIs3D = type == GT_Cartesian3D || type == GT_Spherical;
    FIsTemperature = type == GT_Temperature;
    FIsRadar = type == GT_Radar;
    // These graph types have no trace list. The flag hides the traces page, switches the Z label
    // and limits on, and keeps the constructor from preselecting a trace.
    FNoTraces = FIs3D || FIsTemperature || FIsRadar;
    FIsColourMap = FIsTemperature || FIsRadar;

    // Hiding may hit the page that the constructor has just opened, which is why its last step
    // looks for a visible one.
    ts3D->SetTabVisible(FIs3D);
    tsTraces->SetTabVisible(!FNoTraces);
    lbZAxisLabel->SetEnabled(FNoTraces);
    edZLabel->SetEnabled(FNoTraces);
    chLogX->SetEnabled(!FIs3D);
    chAutoLogX->SetEnabled(!FIs3D);
    chLogY->SetEnabled(!FNoTraces);
    chAutoLogY->SetEnabled(!FNoTraces);
    rgPolarZero->SetEnabled(type == GT_Polar);
    rgPolarZero->SetItemIndex(g.RotatePolarZero ? 1 : 0);
    for (TWinControl* c : std::initializer_list<TWinControl*>{chZMax, chZMin, edZMax, edZMin}) {
        c->SetEnabled(FNoTraces);
    }
    chLogZ->SetEnabled(FIsTemperature);
    chAutoLogZ->SetEnabled(FIsTemperature);

    for (TGraphAxes axis : {X_Axis, Y_Axis, Z_Axis}) {
        ShowRow(axis, axis == X_Axis ? g.XScale : axis == Y_Axis ? g.YScale : g.ZScale);
    }

    edTitle->SetText(g.GetTitle());
    edXLabel->SetText(g.XLabel);
    edYLabel->SetText(g.YLabel);
    edZLabel->SetText(g.ZLabel);
    const TGraphAxisFlags autoLabel = g.GetAutoLabelFlags();
    chAutoXLabel->SetChecked(autoLabel.X);
    chAutoYLabel->SetChecked(autoLabel.Y);
    chAutoZLabel->SetChecked(autoLabel.Z);
    chAutoTitle->SetChecked(g.GetAutoTitleFlag());

    edAzimuth->SetText(Degrees(g.Azimuth));
    edElevation->SetText(Degrees(g.Elevation));
    edRoll->SetText(Degrees(g.Roll));
    edMagnification->SetText(FloatToStr(g.Magnification));
    edAspect->SetText(FloatToStr(g.Aspect));
    cbGridSize->SetText(IntToStr(g.GridStepSize));
    cbSurfaceLineType->SetItemIndex(g.SurfaceLineType);
    // A fraction shown as a percentage: 0.5 appears as 50, and bnOkClick multiplies by 0.01 to get
    // it back.
    edXPosition->SetText(FloatToStr(g.CenterX * 100));
    edYPosition->SetText(FloatToStr(g.CenterY * 100));
    chAutoScaleToVisible->SetChecked(g.AutoScaleToVisible);
    seAzimuthStep->SetValue(g.AnimationAzimuthStep);
    seElevationStep->SetValue(g.AnimationElevationStep);
    seRollStep->SetValue(g.AnimationRollStep);
    seAnimationSpeed->SetValue(g.AnimationSpeed);
    cbAnimate3D->SetItemIndex(g.AnimationMode);
}

void TKZGraphSettings::LoadShape() {
    const T3DSurface& surface = FTarget->GetSurface();
    // A shape type beyond the end of the list selects nothing instead of passing on a bad index.
    cbShape->SetItemIndex(surface.ShapeType < cbShape->GetItems()->Count()
                              ? static_cast<int>(surface.ShapeType)
                              : -1);
    edShapeFile->SetText(surface.FileName);
    // The change handlers are called by hand between the assignments. The order counts: cbFront is
    // set after cbTopChange has run, so its selection is the surface's own.
    cbShapeChange(cbShape);
    cbTop->SetItemIndex(surface.Top);
    cbTopChange(cbTop);
    cbFront->SetItemIndex(surface.Front);
    edIconXPosition->SetText(FloatToStr(surface.InsetX * 100));
    edIconYPosition->SetText(FloatToStr(surface.InsetY * 100));
    // Rounded because the product can fall just short of a whole number: 0.29 * 100 may come out
    // slightly below 29, and cutting it would show 28.
    seIconScale->SetValue(RoundHalfAway(surface.InsetSize * 100));
    cbAnimate3DChange(cbAnimate3D);
}

// ---------------------------------------------------------------------------
// The transfer

void TKZGraphSettings::bnOkClick(TObject*) {
    // Shows the hourglass until the method is left.
    TCursorCapture busy(crHourGlass);
    TGraph& g = *FTarget;
    for (TGraphAxes axis : {X_Axis, Y_Axis, Z_Axis}) {
        ReadRow(axis, ScaleOf(g, axis));
    }

    TGraphAxisFlags autoLabel;
    autoLabel.X = chAutoXLabel->GetChecked();
    autoLabel.Y = chAutoYLabel->GetChecked();
    autoLabel.Z = chAutoZLabel->GetChecked();
    g.AutoLabel = autoLabel;
    g.AutoTitle = chAutoTitle->GetChecked();
    g.Title = edTitle->GetText();
    g.XLabel = edXLabel->GetText();
    g.YLabel = edYLabel->GetText();
    g.ZLabel = edZLabel->GetText();
    g.RotatePolarZero = rgPolarZero->GetItemIndex() != 0;

    // The edit holds degrees: "90.0" becomes about 1.5708 before it is narrowed to float.
    g.Azimuth = ClampToRange<float>(ReadLeadingNumber(edAzimuth->GetText()) * kRadiansPerDegree);
    g.Elevation =
        ClampToRange<float>(ReadLeadingNumber(edElevation->GetText()) * kRadiansPerDegree);
    g.Roll = ClampToRange<float>(ReadLeadingNumber(edRoll->GetText()) * kRadiansPerDegree);
    g.Aspect = ClampToRange<float>(ReadLeadingNumber(edAspect->GetText()));
    g.Magnification = ClampToRange<float>(ReadLeadingNumber(edMagnification->GetText()));
    g.GridStepSize = ClampToRange<int32_t>(ReadLeadingNumber(cbGridSize->GetText()));
    g.CenterX = ReadLeadingNumber(edXPosition->GetText()) * 0.01;
    g.CenterY = ReadLeadingNumber(edYPosition->GetText()) * 0.01;
    g.SurfaceLineType =
        static_cast<TSurfaceLineType>(ClampToRange<uint8_t>(cbSurfaceLineType->GetItemIndex()));
    g.AutoScaleToVisible = chAutoScaleToVisible->GetChecked();

    // Trace edits were made on the preview, so the whole trace array is copied from there and not
    // read from the controls.
    g.TraceInfo = FPreview->TraceInfo;

    g.AnimationAzimuthStep = ClampToRange<float>(seAzimuthStep->GetValue());
    g.AnimationElevationStep = ClampToRange<float>(seElevationStep->GetValue());
    g.AnimationRollStep = ClampToRange<float>(seRollStep->GetValue());
    g.AnimationSpeed = ClampToRange<float>(seAnimationSpeed->GetValue());
    // The old mode has to be saved before the next line overwrites it.
    g.LastAnimationMode = g.AnimationMode;
    g.AnimationMode = ClampToRange<uint8_t>(cbAnimate3D->GetItemIndex());

    T3DSurface& surface = g.GetSurface();
    surface.ShapeType = ClampToRange<uint8_t>(cbShape->GetItemIndex());
    surface.FileName = edShapeFile->GetText();
    surface.Top = cbTop->GetItemIndex();
    surface.Front = cbFront->GetItemIndex();
    surface.InsetX = ReadLeadingNumber(edIconXPosition->GetText()) * 0.01;
    surface.InsetY = ReadLeadingNumber(edIconYPosition->GetText()) * 0.01;
    surface.InsetSize = seIconScale->GetValue() * 0.01;
    // Called once all the surface's fields are set, so that it works on the new values.
    surface.InitSurface();

    g.SetTransposeAndDataPath(FBridge, FPath);
    g.AdjustGraphSettings();
    // Comes last, so a throw during the transfer does not end the dialog with an Ok.
    SetModalResult(mrOk);
}

void TKZGraphSettings::bnCancelClick(TObject*) {
    SetModalResult(mrCancel);
}

// ---------------------------------------------------------------------------
// The entry

bool ShowGraphSettingsDialog(TGraph& graph, int traceIndex, int& pageIndex) {
    // Made without an owner, so the unique_ptr alone frees the dialog.
    std::unique_ptr<TKZGraphSettings> dialog(
        NewForm<TKZGraphSettings>(nullptr, traceIndex, pageIndex, &graph));
    const bool applied = dialog->ShowModal() == mrOk;
    // Read before the dialog is freed, for Cancel as well as Ok; a throw from ShowModal leaves the
    // caller's index as it was.
    pageIndex = dialog->PageControl->GetActivePageIndex();
    return applied;
}
