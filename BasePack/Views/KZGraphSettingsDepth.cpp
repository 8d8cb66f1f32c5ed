// The settings dialog's "Dimension Depth" page: how many outer levels are
// cut down to one index each, the sliders that pick those indexes, and the
// order of the levels. Each change re-plots the preview.

#include "KZGraphSettings.h"

#include "BasePack/Utils/NumericClamp.h"
#include "BasePack/Views/BMSpinEdit.h"
#include "BasePack/Views/CursorCapture.h"
#include "BasePack/Views/DimensionSelectFrame.h"
#include "BasePack/Views/OrderListBox.h"

#include "platform/rtl/SysUtils.h"

void TKZGraphSettings::LoadDepth() {
    const int depth = FTarget->GetDataArray().ZDepth();
    if (depth < 1) {
        tsDepth->SetTabVisible(false);
        RefreshTraces();
        return;
    }
    tsDepth->SetTabVisible(true);
    const TNotifyEvent change = seReduceBy->OnChange;
    seReduceBy->OnChange = nullptr;
    lbDimensionOrder->FillList(FTarget->GetDataArray(), FBridge);
    seReduceBy->SetMaxValue(depth);
    seReduceBy->SetValue(FPath.size());
    seReduceBy->OnChange = change;
    SetDimSliderCount(static_cast<int>(FPath.size()));
    for (std::size_t i = 0; i < FDimSliders.size(); ++i) {
        TTrackBar* bar = FDimSliders[i]->tbSelection;
        const TNotifyEvent slide = bar->OnChange;
        bar->OnChange = nullptr;
        const int index = ClampToRange<int>(FPath[static_cast<unsigned>(i)]);
        bar->SetMax(index);
        bar->SetPosition(index);
        bar->OnChange = slide;
    }
    UpdateDimSliders();
    sbDimSelect->SetVisible(!FDimSliders.empty());
}

void TKZGraphSettings::SetDimSliderCount(int n) {
    n = n < 0 ? 0 : n;
    while (static_cast<int>(FDimSliders.size()) > n) {
        delete FDimSliders.back();
        FDimSliders.pop_back();
    }
    while (static_cast<int>(FDimSliders.size()) < n) {
        auto* slider = NewForm<TDimensionSelectFrame>(this);
        slider->SetName("DSF_" + IntToStr(static_cast<int>(FDimSliders.size())));
        slider->tbSelection->OnChange = [this](TObject* sender) { tbSelectionChange(sender); };
        FDimSliders.push_back(slider);
    }
}

void TKZGraphSettings::UpdateDimSliders() {
    if (FPath.size() < FDimSliders.size()) {
        FPath.resize(static_cast<unsigned>(FDimSliders.size()));
    }
    UpdateLevelSliders(FDimSliders, &FPreview->GetTransposedArray(), FPath, sbDimSelect);
    if (!FUpdating && chAutoScaleToVisible->GetChecked()) {
        chAutoScaleToVisibleClick(chAutoScaleToVisible);
    }
    RefreshTraces();
}

void TKZGraphSettings::seReduceByChange(TObject*) {
    const int n = ClampToInt(seReduceBy->GetValue(), 0, 0x7FFFFFFF);
    SetDimSliderCount(n);
    FPath.resize(static_cast<unsigned>(n));
    UpdateDimSliders();
    sbDimSelect->SetVisible(!FDimSliders.empty());
}

void TKZGraphSettings::tbSelectionChange(TObject*) {
    UpdateDimSliders();
}

void TKZGraphSettings::lbDimensionOrderClick(TObject*) {
    TCursorCapture busy(crHourGlass);
    FBridge = lbDimensionOrder->GetOrderList();
    FPreview->SetTranspose(FBridge);
    UpdateDimSliders();
}
