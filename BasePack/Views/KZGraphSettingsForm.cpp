// The settings dialog's form: pages, controls, their properties and the
// handlers bound to them.

#include "KZGraphSettings.h"

#include "BasePack/Views/BMSpinEdit.h"
#include "BasePack/Views/OrderListBox.h"

#include "controls/VelaListView.h"

#include "platform/gui/PlaceControl.h"

namespace {

TLabel* AddLabel(TKZGraphSettings& form, TWinControl* parent, const char* name, const char* text,
                 int left, int top) {
    auto* label = PlaceControl<TLabel>(&form, parent, name, left, top, 0, 13);
    label->SetCaption(text);
    return label;
}

TCheckBox* AddCheck(TKZGraphSettings& form, TWinControl* parent, const char* name, const char* text,
                    int left, int top, int width) {
    auto* box = PlaceControl<TCheckBox>(&form, parent, name, left, top, width, 17);
    box->SetCaption(text);
    return box;
}

TEdit* AddEdit(TKZGraphSettings& form, TWinControl* parent, const char* name, int left, int top,
               int width) {
    return PlaceControl<TEdit>(&form, parent, name, left, top, width, 21);
}

TComboBox* AddCombo(TKZGraphSettings& form, TWinControl* parent, const char* name, int left,
                    int top, int width, TComboBoxStyle style,
                    std::initializer_list<const char*> items) {
    auto* combo = PlaceControl<TComboBox>(&form, parent, name, left, top, width, 21);
    combo->SetStyle(style);
    for (const char* item : items) {
        combo->GetItems()->Add(item);
    }
    return combo;
}

TTabSheet* AddPage(TKZGraphSettings& form, const char* name, const char* caption, int help) {
    auto* page = new TTabSheet(&form);
    page->SetName(name);
    page->SetPageControl(form.PageControl);
    page->SetCaption(caption);
    page->SetHelpContext(help);
    return page;
}

TBMSpinEdit* AddSpin(TKZGraphSettings& form, TWinControl* parent, const char* name, int left,
                     int top, int width, TVSEType type, double min, double max, double increment,
                     const char* format) {
    auto* spin = PlaceControl<TBMSpinEdit>(&form, parent, name, left, top, width, 21);
    spin->SetType(type);
    spin->SetMinValue(min);
    spin->SetMaxValue(max);
    spin->SetIncrement(increment);
    if (format != nullptr) {
        spin->SetFormat(format);
        spin->SetFormatEnabled(true);
    }
    return spin;
}

// Events that hand the sender on to one handler of the form.
#define BIND(control, event, handler)                                                              \
    (control)->event = [&form](TObject* sender) { form.handler(sender); }

// ---------------------------------------------------------------------------
// "Scale"

struct AxisNames {
    const char* letter;
    const char* chMax;
    const char* edMax;
    const char* chMin;
    const char* edMin;
    const char* chStep;
    const char* edStep;
    const char* chLog;
    const char* chAutoLog;
    const char* chStepped;
    const char* chFloating;
};

void BuildScalePage(TKZGraphSettings& form) {
    TTabSheet* page = form.tsScale;
    form.lbAuto = AddLabel(form, page, "lbAuto", "Auto", 12, 4);
    const AxisNames axes[3] = {
        {"X", "chXMax", "edXMax", "chXMin", "edXMin", "chXStep", "edXStep", "chLogX", "chAutoLogX",
         "chXStepped", "chXFloatingGrid"},
        {"Y", "chYMax", "edYMax", "chYMin", "edYMin", "chYStep", "edYStep", "chLogY", "chAutoLogY",
         "chYStepped", "chYFloatingGrid"},
        {"Z", "chZMax", "edZMax", "chZMin", "edZMin", "chZStep", "edZStep", "chLogZ", "chAutoLogZ",
         "chZStepped", "chZFloatingGrid"},
    };
    TCheckBox** boxes[3][7] = {
        {&form.chXMax, &form.chXMin, &form.chXStep, &form.chLogX, &form.chAutoLogX,
         &form.chXStepped, &form.chXFloatingGrid},
        {&form.chYMax, &form.chYMin, &form.chYStep, &form.chLogY, &form.chAutoLogY,
         &form.chYStepped, &form.chYFloatingGrid},
        {&form.chZMax, &form.chZMin, &form.chZStep, &form.chLogZ, &form.chAutoLogZ,
         &form.chZStepped, &form.chZFloatingGrid},
    };
    TEdit** edits[3][3] = {
        {&form.edXMax, &form.edXMin, &form.edXStep},
        {&form.edYMax, &form.edYMin, &form.edYStep},
        {&form.edZMax, &form.edZMin, &form.edZStep},
    };
    for (int a = 0; a < 3; ++a) {
        const AxisNames& n = axes[a];
        const int top = 22 + a * 86;
        const AnsiString letter = n.letter;
        *boxes[a][0] =
            AddCheck(form, page, n.chMax, ("  " + letter + " Maximum:").c_str(), 8, top, 110);
        *edits[a][0] = AddEdit(form, page, n.edMax, 122, top - 2, 121);
        *boxes[a][1] =
            AddCheck(form, page, n.chMin, ("  " + letter + " Minimum:").c_str(), 8, top + 24, 110);
        *edits[a][1] = AddEdit(form, page, n.edMin, 122, top + 22, 121);
        *boxes[a][2] =
            AddCheck(form, page, n.chStep, ("  " + letter + " Step:").c_str(), 8, top + 48, 110);
        *edits[a][2] = AddEdit(form, page, n.edStep, 122, top + 46, 121);
        *boxes[a][3] = AddCheck(form, page, n.chLog, ("Log " + letter).c_str(), 262, top, 60);
        *boxes[a][4] = AddCheck(form, page, n.chAutoLog, "Auto", 330, top, 60);
        *boxes[a][5] =
            AddCheck(form, page, n.chStepped, "Stepped Range Limits", 262, top + 24, 200);
        *boxes[a][6] =
            AddCheck(form, page, n.chFloating, "Grid moves with lower limit", 262, top + 48, 220);
    }
    form.chYStepped->SetChecked(true);
    for (TCheckBox** box : boxes[2]) {
        (*box)->SetEnabled(false);
    }
    for (TEdit** edit : edits[2]) {
        (*edit)->SetEnabled(false);
    }

    BIND(form.edXMax, OnChange, edXMaxChange);
    BIND(form.edXMin, OnChange, edXMinChange);
    BIND(form.edXStep, OnChange, edXStepChange);
    BIND(form.edYMax, OnChange, edYMaxChange);
    BIND(form.edYMin, OnChange, edYMinChange);
    BIND(form.edYStep, OnChange, edYStepChange);
    BIND(form.edZMax, OnChange, edZMaxChange);
    BIND(form.edZMin, OnChange, edZMinChange);
    BIND(form.edZStep, OnChange, edZStepChange);
    for (TEdit** edit : edits[0]) {
        BIND(*edit, OnExit, XScaleChange);
    }
    for (TEdit** edit : edits[1]) {
        BIND(*edit, OnExit, YScaleChange);
    }
    for (TEdit** edit : edits[2]) {
        BIND(*edit, OnExit, ZScaleChange);
    }
    for (int i : {0, 1, 2, 4, 5, 6}) {
        BIND(*boxes[0][i], OnClick, XScaleChange);
        BIND(*boxes[1][i], OnClick, YScaleChange);
        BIND(*boxes[2][i], OnClick, ZScaleChange);
    }
    BIND(form.chLogX, OnClick, chLogXClick);
    BIND(form.chLogY, OnClick, chLogYClick);
    BIND(form.chLogZ, OnClick, chLogZClick);
}

// ---------------------------------------------------------------------------
// "Labels"

void BuildLabelsPage(TKZGraphSettings& form) {
    TTabSheet* page = form.tsLabels;
    AddLabel(form, page, "lbTitle", "Title", 8, 12);
    form.edTitle = AddEdit(form, page, "edTitle", 80, 8, 380);
    form.chAutoTitle = AddCheck(form, page, "chAutoTitle", "Auto", 472, 10, 60);
    AddLabel(form, page, "lbXAxisLabel", "X Axis", 8, 44);
    form.edXLabel = AddEdit(form, page, "edXLabel", 80, 40, 380);
    form.chAutoXLabel = AddCheck(form, page, "chAutoXLabel", "Auto", 472, 42, 60);
    AddLabel(form, page, "lbYAxisLabel", "Y Axis", 8, 76);
    form.edYLabel = AddEdit(form, page, "edYLabel", 80, 72, 380);
    form.chAutoYLabel = AddCheck(form, page, "chAutoYLabel", "Auto", 472, 74, 60);
    form.lbZAxisLabel = AddLabel(form, page, "lbZAxisLabel", "Z Axis", 8, 108);
    form.edZLabel = AddEdit(form, page, "edZLabel", 80, 104, 380);
    form.chAutoZLabel = AddCheck(form, page, "chAutoZLabel", "Auto", 472, 106, 60);
    form.rgPolarZero = PlaceControl<TRadioGroup>(&form, page, "rgPolarZero", 8, 140, 524, 72);
    form.rgPolarZero->SetCaption("Polar Axis Orientation");
    form.rgPolarZero->GetItems()->Add("Polar graphs have zero along vertical (Y) axis");
    form.rgPolarZero->GetItems()->Add("Polar graphs have zero along horizontal (X) axis");

    BIND(form.edTitle, OnChange, edTitleChange);
    BIND(form.edXLabel, OnChange, edXLabelChange);
    BIND(form.edYLabel, OnChange, edYLabelChange);
    BIND(form.edZLabel, OnChange, edZLabelChange);
}

// ---------------------------------------------------------------------------
// "  3-D"

void Build3DPage(TKZGraphSettings& form) {
    TTabSheet* page = form.ts3D;
    AddLabel(form, page, "lbGridSize", "Grid Size: (%/\xB0)", 8, 8);
    form.cbGridSize = AddCombo(form, page, "cbGridSize", 112, 4, 81, csDropDown,
                               {"30", "20", "15", "10", "5", "2", "1"});
    AddLabel(form, page, "lbAzimuth", "Azimuth:  (\xB0)", 8, 34);
    form.edAzimuth = AddEdit(form, page, "edAzimuth", 112, 30, 81);
    AddLabel(form, page, "lbElevation", "Elevation:  (\xB0)", 8, 60);
    form.edElevation = AddEdit(form, page, "edElevation", 112, 56, 81);
    AddLabel(form, page, "lbRoll", "Roll:  (\xB0)", 8, 86);
    form.edRoll = AddEdit(form, page, "edRoll", 112, 82, 81);
    AddLabel(form, page, "lbMagnification", "Magnification:", 8, 112);
    form.edMagnification = AddEdit(form, page, "edMagnification", 112, 108, 81);
    AddLabel(form, page, "lbAspect", "Aspect Ratio:", 8, 138);
    form.edAspect = AddEdit(form, page, "edAspect", 112, 134, 81);
    AddLabel(form, page, "lbXPosition", "X Position:", 8, 164);
    form.edXPosition = AddEdit(form, page, "edXPosition", 112, 160, 81);
    AddLabel(form, page, "lbXPercent", "%", 197, 164);
    AddLabel(form, page, "lbYPosition", "Y Position:", 8, 190);
    form.edYPosition = AddEdit(form, page, "edYPosition", 112, 186, 81);
    AddLabel(form, page, "lbYPercent", "%", 197, 190);
    AddLabel(form, page, "lbSurfaceLineType", "Line Type:", 8, 216);
    form.cbSurfaceLineType = AddCombo(form, page, "cbSurfaceLineType", 112, 212, 97, csDropDown,
                                      {"Proportional", "None", "Minimum"});
    AddLabel(form, page, "lbPresets", "Presets:", 8, 242);
    form.cbPresets = AddCombo(form, page, "cbPresets", 112, 238, 97, csDropDownList, {});

    // Spin edits stand taller than edits (their gauge lies under the text):
    // their rows get the room.
    form.gbVisualization =
        PlaceControl<TGroupBox>(&form, page, "gbVisualization", 220, 0, 330, 150);
    form.gbVisualization->SetCaption("Visualization");
    TWinControl* vis = form.gbVisualization;
    AddLabel(form, vis, "lbShape", "Shape:", 8, 20);
    form.cbShape = AddCombo(form, vis, "cbShape", 56, 16, 145, csDropDownList,
                            {"None", "User Defined", "Phone", "Flip Phone", "Flip Phone 2",
                             "Phantom Head", "Left Ear Phantom Head", "Right Ear Phantom Head",
                             "Laptop", "Horn Antenna", "Dipole Antenna", "Sphere", "Hemisphere"});
    AddLabel(form, vis, "lbTop", "Top:", 210, 20);
    form.cbTop = AddCombo(form, vis, "cbTop", 248, 16, 70, csDropDownList,
                          {"+Z", "-Z", "+X", "-X", "+Y", "-Y"});
    AddLabel(form, vis, "lbFront", "Front:", 210, 44);
    form.cbFront = AddCombo(form, vis, "cbFront", 248, 40, 70, csDropDownList,
                            {"+Z", "-Z", "+X", "-X", "+Y", "-Y"});
    AddLabel(form, vis, "lbShapeFile", "File:", 8, 68);
    form.edShapeFile = AddEdit(form, vis, "edShapeFile", 56, 64, 233);
    form.bnBrowseShape = PlaceControl<TButton>(&form, vis, "bnBrowseShape", 293, 64, 25, 21);
    form.bnBrowseShape->SetCaption("...");
    AddLabel(form, vis, "lbIconXPosition", "X Position:", 8, 94);
    form.edIconXPosition = AddEdit(form, vis, "edIconXPosition", 68, 90, 45);
    AddLabel(form, vis, "lbIconXPercent", "%", 116, 94);
    AddLabel(form, vis, "lbIconYPosition", "Y Position:", 140, 94);
    form.edIconYPosition = AddEdit(form, vis, "edIconYPosition", 200, 90, 45);
    AddLabel(form, vis, "lbIconYPercent", "%", 248, 94);
    AddLabel(form, vis, "lbIconScale", "Size:", 8, 120);
    form.seIconScale =
        AddSpin(form, vis, "seIconScale", 68, 116, 70, vseInteger, 0, 100, 1, "%d%%");
    form.seIconScale->SetValue(25);

    form.gbAnimation = PlaceControl<TGroupBox>(&form, page, "gbAnimation", 220, 152, 330, 116);
    form.gbAnimation->SetCaption("Animation");
    TWinControl* anim = form.gbAnimation;
    AddLabel(form, anim, "lbAnimate3D", "Animation:", 8, 20);
    form.cbAnimate3D = AddCombo(form, anim, "cbAnimate3D", 104, 16, 129, csDropDownList,
                                {"None", "Standard", "Pattern Points", "Pattern Test"});
    form.lbAzimuthStep = AddLabel(form, anim, "lbAzimuthStep", "Horizontal Step: ", 8, 48);
    form.seAzimuthStep =
        AddSpin(form, anim, "seAzimuthStep", 104, 44, 81, vseFloat, 0, 360, 0.1, "%0.1f\xB0");
    form.lbElevationStep = AddLabel(form, anim, "lbElevationStep", "Vertical Step:", 8, 78);
    form.seElevationStep =
        AddSpin(form, anim, "seElevationStep", 104, 74, 81, vseFloat, 0, 360, 0.1, "%0.1f\xB0");
    AddLabel(form, anim, "lbAnimationSpeed", "Frame Rate:", 186, 48);
    form.seAnimationSpeed =
        AddSpin(form, anim, "seAnimationSpeed", 246, 44, 80, vseFloat, 0.1, 20, 0.1, "%0.1f FPS");
    form.seAnimationSpeed->SetValue(10);
    form.lbRollStep = AddLabel(form, anim, "lbRollStep", "Roll Step:", 186, 78);
    form.seRollStep =
        AddSpin(form, anim, "seRollStep", 246, 74, 80, vseFloat, 0, 360, 0.1, "%0.1f\xB0");
    form.lbRollStep->SetVisible(false);
    form.seRollStep->SetVisible(false);

    form.ShapeDialog = new TOpenDialog(&form);
    form.ShapeDialog->SetName("ShapeDialog");

    BIND(form.cbShape, OnChange, cbShapeChange);
    BIND(form.bnBrowseShape, OnClick, bnBrowseShapeClick);
    BIND(form.cbTop, OnChange, cbTopChange);
    BIND(form.cbAnimate3D, OnChange, cbAnimate3DChange);
    BIND(form.cbPresets, OnChange, cbPresetsChange);
}

// ---------------------------------------------------------------------------
// "Traces"

void BuildTracesPage(TKZGraphSettings& form) {
    TTabSheet* page = form.tsTraces;
    form.bnAllOn = PlaceControl<TButton>(&form, page, "bnAllOn", 8, 4, 75, 25);
    form.bnAllOn->SetCaption("Show All");
    form.bnAllOff = PlaceControl<TButton>(&form, page, "bnAllOff", 90, 4, 75, 25);
    form.bnAllOff->SetCaption("Hide All");
    form.chAutoScaleToVisible = AddCheck(form, page, "chAutoScaleToVisible",
                                         "Auto scale to visible traces only", 180, 8, 250);

    auto* list = PlaceControl<TVelaListView>(&form, page, "alvTraces", 8, 36, 320, 232);
    form.alvTraces = list;
    list->SetViewStyle(vsReport);
    list->SetCheckboxes(true);
    list->SetMultiSelect(true);
    list->SetOwnerDraw(true);
    list->SetRowSelect(true);
    list->SetShowColumnHeaders(false);
    for (int i = 0; i < 2; ++i) {
        list->GetColumns()->Add()->SetWidth(150);
    }
    list->SetSubItemEdit(true);
    list->SetSubItemSelect(true);
    list->SetFilterTimeOut(500);
    list->SetItemHeight(13);
    list->SetVAlignment(vtaCenter);
    list->GetColumnSize()->SetStorage(stInifile);
    list->GetColumnSize()->SetSave(false);
    list->SetHoverTime(-1);
    list->SetSortDirection(sdAscending);

    form.gbTraceSettings =
        PlaceControl<TGroupBox>(&form, page, "gbTraceSettings", 336, 36, 214, 232);
    form.gbTraceSettings->SetCaption("Trace Settings");
    TWinControl* group = form.gbTraceSettings;
    std::initializer_list<const char*> tenStyles = {"Auto", "0", "1", "2", "3", "4",
                                                    "5",    "6", "7", "8", "9"};
    AddLabel(form, group, "lbColor", "Color", 8, 22);
    form.cbColor = AddCombo(form, group, "cbColor", 88, 18, 113, csOwnerDrawFixed,
                            {"Auto", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                             "12", "13", "14", "15", "Custom"});
    AddLabel(form, group, "lbLineType", "Line Type", 8, 50);
    form.cbLineType = AddCombo(form, group, "cbLineType", 88, 46, 113, csOwnerDrawFixed, tenStyles);
    AddLabel(form, group, "lbTraceWidth", "Trace Width", 8, 78);
    form.cbTraceWidth =
        AddCombo(form, group, "cbTraceWidth", 88, 74, 113, csOwnerDrawFixed, tenStyles);
    AddLabel(form, group, "lbMarkType", "Mark Type", 8, 106);
    form.cbMarkType = AddCombo(form, group, "cbMarkType", 88, 102, 113, csDropDown, {});
    form.cbMarkType->SetText("None");
    form.cbMarkType->SetEnabled(false);
    form.chLegend = AddCheck(form, group, "chLegend", "Legend Entry", 8, 136, 190);
    form.chAutoLegend = AddCheck(form, group, "chAutoLegend", "Auto Legend", 8, 160, 190);
    for (TWinControl* c : std::initializer_list<TWinControl*>{
             form.cbColor, form.cbLineType, form.cbTraceWidth, form.chLegend, form.chAutoLegend}) {
        c->SetEnabled(false);
    }

    form.ColorDialog = new TColorDialog(&form);
    form.ColorDialog->SetName("ColorDialog");
    form.ColorDialog->SetOptions(TColorDialogOptions{cdFullOpen});

    BIND(form.chAutoScaleToVisible, OnClick, chAutoScaleToVisibleClick);
    BIND(form.bnAllOn, OnClick, bnAllOnClick);
    BIND(form.bnAllOff, OnClick, bnAllOffClick);
    list->OnCheckboxClick = [&form](TObject* sender, int item, bool state) {
        form.alvTracesCheckboxClick(sender, item, state);
    };
    BIND(list, OnClick, alvTracesClick);
    list->OnChange = [&form](TObject* sender, TListItem* item, TItemChange change) {
        form.alvTracesChange(sender, item, change);
    };
    list->OnCanEditCell = [&form](TObject* sender, int item, int subItem, bool& allow) {
        form.alvTracesCanEditCell(sender, item, subItem, allow);
    };
    list->OnKeyPress = [&form](TObject* sender, char& key) { form.alvTracesKeyPress(sender, key); };
    BIND(form.cbColor, OnChange, cbColorChange);
    BIND(form.cbLineType, OnChange, cbLineTypeChange);
    BIND(form.cbTraceWidth, OnChange, cbTraceWidthChange);
    BIND(form.cbMarkType, OnChange, cbMarkTypeChange);
    BIND(form.chLegend, OnClick, chLegendClick);
    BIND(form.chAutoLegend, OnClick, chAutoLegendClick);
    form.cbColor->OnDrawItem = [&form](TWinControl* c, int i, TRect r, TOwnerDrawState s) {
        form.cbColorDrawItem(c, i, r, s);
    };
    form.cbLineType->OnDrawItem = [&form](TWinControl* c, int i, TRect r, TOwnerDrawState s) {
        form.cbLineTypeDrawItem(c, i, r, s);
    };
    form.cbTraceWidth->OnDrawItem = [&form](TWinControl* c, int i, TRect r, TOwnerDrawState s) {
        form.cbTraceWidthDrawItem(c, i, r, s);
    };
}

// ---------------------------------------------------------------------------
// "Dimension Depth"

void BuildDepthPage(TKZGraphSettings& form) {
    TTabSheet* page = form.tsDepth;
    AddLabel(form, page, "lbReduceBy", "Reduce dataset by ", 8, 10);
    form.seReduceBy = AddSpin(form, page, "seReduceBy", 112, 6, 57, vseInteger, 0, 100, 1, nullptr);
    AddLabel(form, page, "lbDimensions", "dimension(s).", 176, 10);
    form.sbDimSelect = PlaceControl<TScrollBox>(&form, page, "sbDimSelect", 8, 36, 360, 232);
    AddLabel(form, page, "lbDimensionOrderCaption", "Dimension Order", 376, 18);
    form.lbDimensionOrder =
        PlaceControl<TDimensionOrderListBox>(&form, page, "lbDimensionOrder", 376, 36, 174, 232);

    BIND(form.seReduceBy, OnChange, seReduceByChange);
    BIND(form.lbDimensionOrder, OnClick, lbDimensionOrderClick);
}

} // namespace

void TKZGRAPHSETTINGS(TKZGraphSettings& form) {
    form.SetBorderStyle(bsDialog);
    form.SetCaption("Graph Settings");
    form.SetClientSize(577, 343);
    form.SetHelpContext(1602);
    form.SetPosition(poScreenCenter);

    form.PageControl = PlaceControl<TPageControl>(&form, &form, "PageControl", 4, 4, 569, 300);
    form.tsScale = AddPage(form, "tsScale", "Scale", 1640);
    form.tsLabels = AddPage(form, "tsLabels", "Labels", 1641);
    form.ts3D = AddPage(form, "ts3D", "  3-D", 1642);
    form.tsTraces = AddPage(form, "tsTraces", "Traces", 1643);
    form.tsDepth = AddPage(form, "tsDepth", "Dimension Depth", 1644);
    BuildScalePage(form);
    BuildLabelsPage(form);
    Build3DPage(form);
    BuildTracesPage(form);
    BuildDepthPage(form);

    form.bnOk = PlaceControl<TButton>(&form, &form, "bnOk", 412, 312, 75, 25);
    form.bnOk->SetCaption("Ok");
    form.bnOk->SetDefault(true);
    form.bnCancel = PlaceControl<TButton>(&form, &form, "bnCancel", 494, 312, 75, 25);
    form.bnCancel->SetCaption("Cancel");
    form.bnCancel->SetCancel(true);
    BIND(form.bnOk, OnClick, bnOkClick);
    BIND(form.bnCancel, OnClick, bnCancelClick);
}
