// The settings dialog's "Scale" and "Labels" pages: what the fields would
// compute, shown from a scratch scale, and the "Auto" boxes that typing
// unchecks.

#include "KZGraphSettings.h"

#include "BasePack/Utils/Utils.h"

#include "platform/rtl/SysUtils.h"

TKZGraphSettings::TScaleRow TKZGraphSettings::Row(TGraphAxes axis) const {
    switch (axis) {
    case X_Axis:
        return {edXMax,  edXMin, edXStep,    chXMax,     chXMin,
                chXStep, chLogX, chAutoLogX, chXStepped, chXFloatingGrid};
    case Y_Axis:
        return {edYMax,  edYMin, edYStep,    chYMax,     chYMin,
                chYStep, chLogY, chAutoLogY, chYStepped, chYFloatingGrid};
    default:
        return {edZMax,  edZMin, edZStep,    chZMax,     chZMin,
                chZStep, chLogZ, chAutoLogZ, chZStepped, chZFloatingGrid};
    }
}

TGraphAxisScale& TKZGraphSettings::ScaleOf(TGraph& graph, TGraphAxes axis) const {
    return axis == X_Axis ? graph.XScale : axis == Y_Axis ? graph.YScale : graph.ZScale;
}

void TKZGraphSettings::ReadRow(TGraphAxes axis, TGraphAxisScale& scale) const {
    const TScaleRow r = Row(axis);
    TGraphAxisScaleHeader header = scale.GetHeader();
    header.UserMax = ReadLeadingNumber(r.Max->GetText());
    header.UserMin = ReadLeadingNumber(r.Min->GetText());
    header.UserStep = ReadLeadingNumber(r.Step->GetText());
    header.AutoMax = r.AutoMax->GetChecked();
    header.AutoMin = r.AutoMin->GetChecked();
    header.Log = r.Log->GetChecked();
    header.AutoLog = r.AutoLog->GetChecked();
    header.AutoStep = r.AutoStep->GetChecked();
    header.Stepped = r.Stepped->GetChecked();
    header.FloatingGrid = r.FloatingGrid->GetChecked();
    scale.SetHeader(header);
    scale.AdjustScaleValues();
}

void TKZGraphSettings::EnableRow(TGraphAxes axis, bool log) {
    const TScaleRow r = Row(axis);
    const bool on = !log && (axis != Z_Axis || FIsColourMap);
    r.Step->SetEnabled(on);
    r.AutoStep->SetEnabled(on);
    r.Stepped->SetEnabled(on);
    r.FloatingGrid->SetEnabled(on);
}

void TKZGraphSettings::ShowRow(TGraphAxes axis, const TGraphAxisScale& scale) {
    const TScaleRow r = Row(axis);
    r.Max->SetText(FloatToStr(scale.ScaleMax));
    r.Min->SetText(FloatToStr(scale.ScaleMin));
    r.Step->SetText(FloatToStr(scale.Step));
    r.AutoMax->SetChecked(scale.AutoMax);
    r.AutoMin->SetChecked(scale.AutoMin);
    r.Log->SetChecked(scale.Log);
    r.AutoLog->SetChecked(scale.AutoLog);
    r.AutoStep->SetChecked(scale.AutoStep);
    r.Stepped->SetChecked(scale.Stepped);
    r.FloatingGrid->SetChecked(scale.FloatingGrid);
    EnableRow(axis, scale.Log);
}

void TKZGraphSettings::ScaleChange(TGraphAxes axis) {
    if (FUpdating) {
        return;
    }
    FUpdating = true;
    // The preview keeps its scale: only what the fields would give is shown.
    TGraphAxisScale scratch = ScaleOf(*FPreview, axis);
    ReadRow(axis, scratch);
    ShowRow(axis, scratch);
    Application->ProcessMessages();
    FUpdating = false;
}

void TKZGraphSettings::XScaleChange(TObject*) {
    ScaleChange(X_Axis);
}
void TKZGraphSettings::YScaleChange(TObject*) {
    ScaleChange(Y_Axis);
}
void TKZGraphSettings::ZScaleChange(TObject*) {
    ScaleChange(Z_Axis);
}

void TKZGraphSettings::LogClick(TGraphAxes axis) {
    if (FUpdating) {
        return;
    }
    const TScaleRow r = Row(axis);
    FUpdating = true;
    r.AutoLog->SetChecked(false);
    r.AutoStep->SetChecked(false);
    Application->ProcessMessages();
    FUpdating = false;
    ScaleChange(axis);
}

void TKZGraphSettings::chLogXClick(TObject*) {
    LogClick(X_Axis);
}
void TKZGraphSettings::chLogYClick(TObject*) {
    LogClick(Y_Axis);
}
void TKZGraphSettings::chLogZClick(TObject*) {
    LogClick(Z_Axis);
}

void TKZGraphSettings::EditUnchecks(TCheckBox* box) {
    if (FUpdating) {
        return;
    }
    FUpdating = true;
    box->SetChecked(false);
    Application->ProcessMessages();
    FUpdating = false;
}

void TKZGraphSettings::edXMaxChange(TObject*) {
    EditUnchecks(chXMax);
}
void TKZGraphSettings::edXMinChange(TObject*) {
    EditUnchecks(chXMin);
}
void TKZGraphSettings::edXStepChange(TObject*) {
    EditUnchecks(chXStep);
}
void TKZGraphSettings::edYMaxChange(TObject*) {
    EditUnchecks(chYMax);
}
void TKZGraphSettings::edYMinChange(TObject*) {
    EditUnchecks(chYMin);
}
void TKZGraphSettings::edYStepChange(TObject*) {
    EditUnchecks(chYStep);
}
void TKZGraphSettings::edZMaxChange(TObject*) {
    EditUnchecks(chZMax);
}
void TKZGraphSettings::edZMinChange(TObject*) {
    EditUnchecks(chZMin);
}
void TKZGraphSettings::edZStepChange(TObject*) {
    EditUnchecks(chZStep);
}
void TKZGraphSettings::edTitleChange(TObject*) {
    EditUnchecks(chAutoTitle);
}
void TKZGraphSettings::edXLabelChange(TObject*) {
    EditUnchecks(chAutoXLabel);
}
void TKZGraphSettings::edYLabelChange(TObject*) {
    EditUnchecks(chAutoYLabel);
}
void TKZGraphSettings::edZLabelChange(TObject*) {
    EditUnchecks(chAutoZLabel);
}

void TKZGraphSettings::chAutoScaleToVisibleClick(TObject*) {
    if (FUpdating) {
        return;
    }
    FUpdating = true;
    for (TGraphAxes axis : {X_Axis, Y_Axis, Z_Axis}) {
        ReadRow(axis, ScaleOf(*FPreview, axis));
    }
    FPreview->AutoScaleToVisible = chAutoScaleToVisible->GetChecked();
    FPreview->SetTransposeAndDataPath(FBridge, FPath);
    FPreview->AdjustGraphSettings();
    for (TGraphAxes axis : {X_Axis, Y_Axis, Z_Axis}) {
        ShowRow(axis, ScaleOf(*FPreview, axis));
    }
    Application->ProcessMessages();
    FUpdating = false;
}
