#pragma once
// The level sliders: one slider frame picks the index of one outer level of
// a deep array, with the level's axis label, its first and last X values and
// the value at the slider's position. The vertical form stands in the strip
// that opens beside a graph, the horizontal one in the settings dialog's
// list. Neither has behaviour of its own: their owners make a list of them
// with ResizeLevelSliders and fill it with UpdateLevelSliders (one level:
// ShowLevel). UI thread only.

#include "BasePack/Graph/DataPath.h"
#include "BasePack/Views/Label3D.h"
#include "BasePack/XYZArray/XYZArray.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"

#include <vector>

// The horizontal slider frame of the settings dialog, 443 x 57, aligned top.
class TDimensionSelectFrame : public TFrame {
public:
    explicit TDimensionSelectFrame(TComponent* owner);

    TTrackBar* tbSelection = nullptr;
    TLabel* lbMin = nullptr;
    TLabel* lbMax = nullptr;
    TLabel* lbAxisLabel = nullptr;
    TLabel* lbValue = nullptr;
};

// The vertical slider frame of the graph's strip, 42 x 277, aligned right;
// its axis label and end values read from bottom to top.
class TDimensionSelectFrameV : public TFrame {
public:
    explicit TDimensionSelectFrameV(TComponent* owner);

    TTrackBar* tbSelection = nullptr;
    TLabel3D* lbMax = nullptr;
    TLabel3D* lbMin = nullptr;
    TLabel3D* lbAxisLabel = nullptr;
    TLabel* lbValue = nullptr;
};

// The form resources: each frame's component tree and properties.
void TDIMENSIONSELECTFRAME(TDimensionSelectFrame* frame);
void TDIMENSIONSELECTFRAMEV(TDimensionSelectFrameV* frame);

// Shows one level in a slider: range (Max = elements - 1), tick frequency
// (elements / 20 + 1) and page size (elements / 10 + 1), the X axis's label,
// and its first, last and current values. A value the level's X axis does
// not hold (no X axis, or one shorter than the level) shows as an empty
// label. With at least one element the slider's position goes to index;
// without any, index keeps its value. Setting the range fires no OnChange of
// the track bar. Answers the level the next slider shows: the child at the
// position when the level has one, the level itself when it has no Z axis,
// null when it has a Z axis without that child; null shows as a level
// without elements.
const TXYZArray* ShowLevel(TDimensionSelectFrame& slider, const TXYZArray* level,
                           unsigned int& index);
const TXYZArray* ShowLevel(TDimensionSelectFrameV& slider, const TXYZArray* level,
                           unsigned int& index);

// Shows the levels of root in the sliders, from the outermost, writing the
// positions into path (which holds at least as many indexes as there are
// sliders), and makes parent the sliders' parent. Fires nothing: the caller
// decides whether to notify.
template <class Frame>
void UpdateLevelSliders(const std::vector<Frame*>& sliders, const TXYZArray* root, TDataPath& path,
                        TWinControl* parent) {
    const TXYZArray* level = root;
    for (unsigned int i = 0; i < sliders.size() && i < path.size(); ++i) {
        level = ShowLevel(*sliders[i], level, path[i]);
        sliders[i]->SetParent(parent);
    }
}

// The sliders' names: prefix and the slider's index; the graph's strip
// names its vertical sliders "DSFV_", the settings dialog its horizontal
// ones "DSF_".
inline constexpr const char* GraphSliderPrefix = "DSFV_";
inline constexpr const char* DialogSliderPrefix = "DSF_";

// Makes sliders hold count frames: surplus ones freed from the end; new ones
// made with owner as their owner, named prefix and index, their track bar's
// OnChange set to change, and appended, without a parent yet.
template <class Frame>
void ResizeLevelSliders(std::vector<Frame*>& sliders, unsigned int count, TComponent* owner,
                        const char* prefix, const TNotifyEvent& change) {
    while (sliders.size() > count) {
        delete sliders.back();
        sliders.pop_back();
    }
    while (sliders.size() < count) {
        auto* slider = new Frame(owner);
        slider->SetName(prefix + IntToStr(static_cast<int>(sliders.size())));
        slider->tbSelection->OnChange = change;
        sliders.push_back(slider);
    }
}
