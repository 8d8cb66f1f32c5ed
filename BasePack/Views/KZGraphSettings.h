#pragma once
// The modal "Graph Settings" dialog of one graph engine: axis scales,
// labels and title, the 3-D view with its device shape and animation, the
// trace attributes, and the levels of a deep array with their order. It
// loads every control from the graph when it is made, previews on a private
// copy of the engine while it is open, and writes back to the graph only
// when "Ok" is pressed. UI thread only.
//
// Sources by page: KZGraphSettings.cpp (making, loading, presets and the
// transfer to the graph), KZGraphSettingsForm.cpp (the form's components),
// KZGraphSettingsScale.cpp (scales and labels), KZGraphSettingsTraces.cpp
// (the trace list and its owner-drawn lists), KZGraphSettings3D.cpp (the
// 3-D page), KZGraphSettingsDepth.cpp (levels and their order).

#include "BasePack/Graph/Graph.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScrollBox.h"
#include "platform/gui/StdCtrls.h"

#include <memory>
#include <vector>

class TBMSpinEdit;
class TDimensionOrderListBox;
class TDimensionSelectFrame;
class TVelaListView;
class TDrawCanvas;

// A view preset: a settings block, its name, and how much of it applies
// (0 the angles; above 0 also magnification, aspect, grid, line type and
// centre; above 1 also the animation; above 2 also the device shape).
struct T3DPreset {
    TGraphSettings Settings;
    AnsiString Name;
    int Level = 0;
};

// Set while a settings dialog exists; nothing in the viewer reads it.
extern bool bPauseOnCompletion;

class TKZGraphSettings : public TForm {
public:
    // Made with NewForm<TKZGraphSettings>(owner, traceIndex, pageIndex,
    // graph): builds and loads the dialog. traceIndex is the trace to
    // preselect (-1 none), pageIndex the page to open.
    TKZGraphSettings(TComponent* owner, int traceIndex, int pageIndex, TGraph* graph);
    ~TKZGraphSettings() override;

    // The class-wide preset list, filled with the six view presets on first
    // use.
    static std::vector<T3DPreset>& Presets();

    // ---- The colours of the trace colour list ----
    // Index 0 "Auto" (-1), 1 to 16 the table, 17 "Custom".
    static constexpr int ColorCount = 16;
    static TColor TableColor(int index);
    // -1 gives 0, a table colour its position + 1, any other colour 17.
    static int ColorIndexOf(TColor color);

    // ---- Handlers bound in the form ----
    void bnOkClick(TObject* Sender);
    void bnCancelClick(TObject* Sender);
    // Scale and labels page.
    void edXMaxChange(TObject* Sender);
    void edXMinChange(TObject* Sender);
    void edXStepChange(TObject* Sender);
    void edYMaxChange(TObject* Sender);
    void edYMinChange(TObject* Sender);
    void edYStepChange(TObject* Sender);
    void edZMaxChange(TObject* Sender);
    void edZMinChange(TObject* Sender);
    void edZStepChange(TObject* Sender);
    void edTitleChange(TObject* Sender);
    void edXLabelChange(TObject* Sender);
    void edYLabelChange(TObject* Sender);
    void edZLabelChange(TObject* Sender);
    void XScaleChange(TObject* Sender);
    void YScaleChange(TObject* Sender);
    void ZScaleChange(TObject* Sender);
    void chLogXClick(TObject* Sender);
    void chLogYClick(TObject* Sender);
    void chLogZClick(TObject* Sender);
    // Traces page.
    void chAutoScaleToVisibleClick(TObject* Sender);
    void bnAllOnClick(TObject* Sender);
    void bnAllOffClick(TObject* Sender);
    void alvTracesCheckboxClick(TObject* Sender, int iItem, bool State);
    void alvTracesClick(TObject* Sender);
    void alvTracesChange(TObject* Sender, TListItem* Item, TItemChange Change);
    void alvTracesCanEditCell(TObject* Sender, int iItem, int iSubItem, bool& Allow);
    void alvTracesKeyPress(TObject* Sender, char& Key);
    void cbColorChange(TObject* Sender);
    void cbLineTypeChange(TObject* Sender);
    void cbTraceWidthChange(TObject* Sender);
    void cbMarkTypeChange(TObject* Sender);
    void chLegendClick(TObject* Sender);
    void chAutoLegendClick(TObject* Sender);
    void cbColorDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    void cbLineTypeDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    void cbTraceWidthDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    // 3-D page.
    void cbShapeChange(TObject* Sender);
    void bnBrowseShapeClick(TObject* Sender);
    void cbTopChange(TObject* Sender);
    void cbAnimate3DChange(TObject* Sender);
    void cbPresetsChange(TObject* Sender);
    // Dimension Depth page.
    void seReduceByChange(TObject* Sender);
    void tbSelectionChange(TObject* Sender);
    void lbDimensionOrderClick(TObject* Sender);

    // ---- Internal operations ----
    void RefreshTraces();
    void SetDimSliderCount(int n);
    void UpdateDimSliders();

    // ---- State, for the handlers and the tests ----
    TGraph* GetTarget() const { return FTarget; }
    TGraph& GetPreview() { return *FPreview; }
    TTraceInfoArray& GetTraces() { return FPreview->TraceInfo; }
    const TDataPath& GetPath() const { return FPath; }
    const TTranspositionBridge& GetBridge() const { return FBridge; }
    const std::vector<TDimensionSelectFrame*>& GetDimSliders() const { return FDimSliders; }
    TColor GetCustomColor() const { return FCustomColor; }
    bool GetUpdating() const { return FUpdating; }

    // ---- Components (the form's names) ----
    TPageControl* PageControl = nullptr;
    TButton* bnOk = nullptr;
    TButton* bnCancel = nullptr;

    TTabSheet* tsScale = nullptr;
    TLabel* lbAuto = nullptr;
    TCheckBox* chXMax = nullptr;
    TEdit* edXMax = nullptr;
    TCheckBox* chXMin = nullptr;
    TEdit* edXMin = nullptr;
    TCheckBox* chXStep = nullptr;
    TEdit* edXStep = nullptr;
    TCheckBox* chLogX = nullptr;
    TCheckBox* chAutoLogX = nullptr;
    TCheckBox* chXStepped = nullptr;
    TCheckBox* chXFloatingGrid = nullptr;
    TCheckBox* chYMax = nullptr;
    TEdit* edYMax = nullptr;
    TCheckBox* chYMin = nullptr;
    TEdit* edYMin = nullptr;
    TCheckBox* chYStep = nullptr;
    TEdit* edYStep = nullptr;
    TCheckBox* chLogY = nullptr;
    TCheckBox* chAutoLogY = nullptr;
    TCheckBox* chYStepped = nullptr;
    TCheckBox* chYFloatingGrid = nullptr;
    TCheckBox* chZMax = nullptr;
    TEdit* edZMax = nullptr;
    TCheckBox* chZMin = nullptr;
    TEdit* edZMin = nullptr;
    TCheckBox* chZStep = nullptr;
    TEdit* edZStep = nullptr;
    TCheckBox* chLogZ = nullptr;
    TCheckBox* chAutoLogZ = nullptr;
    TCheckBox* chZStepped = nullptr;
    TCheckBox* chZFloatingGrid = nullptr;

    TTabSheet* tsLabels = nullptr;
    TEdit* edTitle = nullptr;
    TCheckBox* chAutoTitle = nullptr;
    TEdit* edXLabel = nullptr;
    TCheckBox* chAutoXLabel = nullptr;
    TEdit* edYLabel = nullptr;
    TCheckBox* chAutoYLabel = nullptr;
    TLabel* lbZAxisLabel = nullptr;
    TEdit* edZLabel = nullptr;
    TCheckBox* chAutoZLabel = nullptr;
    TRadioGroup* rgPolarZero = nullptr;

    TTabSheet* ts3D = nullptr;
    TComboBox* cbGridSize = nullptr;
    TEdit* edAzimuth = nullptr;
    TEdit* edElevation = nullptr;
    TEdit* edRoll = nullptr;
    TEdit* edMagnification = nullptr;
    TEdit* edAspect = nullptr;
    TEdit* edXPosition = nullptr;
    TEdit* edYPosition = nullptr;
    TComboBox* cbSurfaceLineType = nullptr;
    TComboBox* cbPresets = nullptr;
    TGroupBox* gbVisualization = nullptr;
    TComboBox* cbShape = nullptr;
    TComboBox* cbTop = nullptr;
    TComboBox* cbFront = nullptr;
    TEdit* edShapeFile = nullptr;
    TButton* bnBrowseShape = nullptr;
    TEdit* edIconXPosition = nullptr;
    TEdit* edIconYPosition = nullptr;
    TBMSpinEdit* seIconScale = nullptr;
    TGroupBox* gbAnimation = nullptr;
    TComboBox* cbAnimate3D = nullptr;
    TLabel* lbAzimuthStep = nullptr;
    TBMSpinEdit* seAzimuthStep = nullptr;
    TLabel* lbElevationStep = nullptr;
    TBMSpinEdit* seElevationStep = nullptr;
    TLabel* lbRollStep = nullptr;
    TBMSpinEdit* seRollStep = nullptr;
    TBMSpinEdit* seAnimationSpeed = nullptr;
    TOpenDialog* ShapeDialog = nullptr;

    TTabSheet* tsTraces = nullptr;
    TButton* bnAllOn = nullptr;
    TButton* bnAllOff = nullptr;
    TCheckBox* chAutoScaleToVisible = nullptr;
    TVelaListView* alvTraces = nullptr;
    TGroupBox* gbTraceSettings = nullptr;
    TComboBox* cbColor = nullptr;
    TComboBox* cbLineType = nullptr;
    TComboBox* cbTraceWidth = nullptr;
    TComboBox* cbMarkType = nullptr;
    TCheckBox* chLegend = nullptr;
    TCheckBox* chAutoLegend = nullptr;
    TColorDialog* ColorDialog = nullptr;

    TTabSheet* tsDepth = nullptr;
    TBMSpinEdit* seReduceBy = nullptr;
    TScrollBox* sbDimSelect = nullptr;
    TDimensionOrderListBox* lbDimensionOrder = nullptr;

private:
    // One axis row of the scale page.
    struct TScaleRow {
        TEdit* Max;
        TEdit* Min;
        TEdit* Step;
        TCheckBox* AutoMax;
        TCheckBox* AutoMin;
        TCheckBox* AutoStep;
        TCheckBox* Log;
        TCheckBox* AutoLog;
        TCheckBox* Stepped;
        TCheckBox* FloatingGrid;
    };
    TScaleRow Row(TGraphAxes axis) const;
    TGraphAxisScale& ScaleOf(TGraph& graph, TGraphAxes axis) const;
    // The row's edits and boxes into a scale header (as "Ok" writes them).
    void ReadRow(TGraphAxes axis, TGraphAxisScale& scale) const;
    // A scale's values and flags into its row, and which controls of the
    // row are enabled.
    void ShowRow(TGraphAxes axis, const TGraphAxisScale& scale);
    void EnableRow(TGraphAxes axis, bool log);
    void ScaleChange(TGraphAxes axis);
    void LogClick(TGraphAxes axis);
    void EditUnchecks(TCheckBox* box);

    void LoadControls();
    void LoadDepth();
    void LoadShape();
    void FillPresetList();
    // The selected items of the trace list, clipped to the traces.
    std::vector<int> SelectedTraces() const;
    void ApplyToSelected(void (*apply)(TTraceInfo&, int), int value);
    void ShowHiddenFlags();
    // Draws one owner-drawn item: the rectangle filled, the pen and text
    // in the state's colours, on a drawing canvas over the combo's.
    void DrawItemFrame(TComboBox* combo, TDrawCanvas& canvas, const TRect& rect,
                       TOwnerDrawState state);

    TGraph* FTarget = nullptr;
    std::unique_ptr<TGraph> FPreview;
    TDataPath FPath;
    TTranspositionBridge FBridge;
    std::vector<TDimensionSelectFrame*> FDimSliders;
    bool FUpdating = false;
    TColor FCustomColor = clBlack;
    bool FIs3D = false;
    bool FIsTemperature = false;
    bool FIsRadar = false;
    bool FNoTraces = false;
    bool FIsColourMap = false;
};

// The form's component tree, properties and event bindings.
void TKZGRAPHSETTINGS(TKZGraphSettings& form);

// Runs the dialog modally for a graph engine: opens on page pageIndex with
// trace traceIndex preselected (-1 none) and answers true when "Ok" wrote
// the settings back. pageIndex comes back as the page active at the close.
bool ShowGraphSettingsDialog(TGraph& graph, int traceIndex, int& pageIndex);
