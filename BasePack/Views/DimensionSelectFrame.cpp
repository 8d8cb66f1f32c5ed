// The level slider frames and how a level shows in them.

#include "DimensionSelectFrame.h"

#include "platform/gui/PlaceControl.h"

#include <algorithm>
#include <climits>

namespace {

// A fixed-size label that shows its caption as given: axis labels and
// values may hold "&".
template <class Label> void Plain(Label* label, TAlignment alignment) {
    label->SetAutoSize(false);
    label->SetShowAccelChar(false);
    label->SetAlignment(alignment);
}

// Read from bottom to top, as a vertical slider's column reads.
void Turned(TLabel3D* label, TAlignment alignment) {
    Plain(label, alignment);
    label->SetEscapement(90);
    label->SetTextStyle(tsNone);
    // The three share one column.
    label->SetTransparent(true);
}

// X value i of the level as its axis formats it, "" where the axis does not
// hold it.
AnsiString XText(const TXYZArray& level, int i) {
    if (!level.HasXAxis() || i < 0 || static_cast<unsigned int>(i) >= level.X.size()) {
        return "";
    }
    return level.X.GetFormattedData(i);
}

template <class Frame>
const TXYZArray* ShowLevelIn(Frame& slider, const TXYZArray* level, unsigned int& index) {
    const unsigned int size = level != nullptr ? level->size() : 0;
    // A level beyond what a track bar counts is cut to what it counts.
    const int n = static_cast<int>(std::min<unsigned int>(size, INT_MAX));
    TTrackBar* bar = slider.tbSelection;
    // A deeper slider whose range shrinks moves; that is part of this
    // update, not a move of the user's.
    const TNotifyEvent change = bar->OnChange;
    bar->OnChange = nullptr;
    bar->SetMax(n - 1);
    bar->SetFrequency(n / 20 + 1);
    bar->SetPageSize(n / 10 + 1);
    bar->OnChange = change;
    slider.lbAxisLabel->SetCaption(level != nullptr && level->HasXAxis() ? level->X.GetAxisLabel()
                                                                         : AnsiString());
    if (n <= 0) {
        slider.lbMin->SetCaption("");
        slider.lbMax->SetCaption("");
        slider.lbValue->SetCaption("");
        return level;
    }
    const int position = bar->GetPosition();
    slider.lbMin->SetCaption(XText(*level, 0));
    slider.lbMax->SetCaption(XText(*level, n - 1));
    slider.lbValue->SetCaption(XText(*level, position));
    index = static_cast<unsigned int>(position);
    if (!level->HasZAxis()) {
        return level;
    }
    // A damaged level may hold fewer children than elements.
    return index < level->Z.size() ? &level->Z[index] : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------

void TDIMENSIONSELECTFRAME(TDimensionSelectFrame* frame) {
    frame->SetName("DimensionSelectFrame");
    frame->SetBounds(0, 0, 443, 57);
    frame->SetAlign(alTop);

    frame->lbAxisLabel = PlaceControl<TLabel>(frame, frame, "lbAxisLabel", 8, 2, 280, 13);
    Plain(frame->lbAxisLabel, taLeftJustify);
    frame->lbValue = PlaceControl<TLabel>(frame, frame, "lbValue", 296, 2, 139, 13);
    Plain(frame->lbValue, taRightJustify);
    frame->lbValue->SetAnchors(TAnchors{akTop, akRight});

    frame->tbSelection = PlaceControl<TTrackBar>(frame, frame, "tbSelection", 0, 16, 443, 26);
    frame->tbSelection->SetOrientation(trHorizontal);
    frame->tbSelection->SetMax(20);
    frame->tbSelection->SetFrequency(1);
    frame->tbSelection->SetTickMarks(tmBottomRight);
    frame->tbSelection->SetAnchors(TAnchors{akLeft, akTop, akRight});

    frame->lbMin = PlaceControl<TLabel>(frame, frame, "lbMin", 8, 42, 200, 13);
    Plain(frame->lbMin, taLeftJustify);
    frame->lbMax = PlaceControl<TLabel>(frame, frame, "lbMax", 235, 42, 200, 13);
    Plain(frame->lbMax, taRightJustify);
    frame->lbMax->SetAnchors(TAnchors{akTop, akRight});
}

TDimensionSelectFrame::TDimensionSelectFrame(TComponent* owner) : TFrame(owner) {
    TDIMENSIONSELECTFRAME(this);
}

// The value above the bar; the bar, with its minimum at the top, beside a
// column of turned texts: the first value at the top, the axis label in the
// middle, the last value at the bottom.
void TDIMENSIONSELECTFRAMEV(TDimensionSelectFrameV* frame) {
    frame->SetName("DimensionSelectFrameV");
    frame->SetBounds(0, 0, 42, 277);
    frame->SetAlign(alRight);

    frame->lbValue = PlaceControl<TLabel>(frame, frame, "lbValue", 0, 0, 42, 13);
    Plain(frame->lbValue, taCenter);
    frame->lbValue->SetAnchors(TAnchors{akLeft, akTop, akRight});

    frame->tbSelection = PlaceControl<TTrackBar>(frame, frame, "tbSelection", 0, 14, 24, 263);
    frame->tbSelection->SetOrientation(trVertical);
    // Turning the bar swapped its sides, unless the frame is being loaded.
    frame->tbSelection->SetBounds(0, 14, 24, 263);
    frame->tbSelection->SetFrequency(1);
    frame->tbSelection->SetTickMarks(tmBottomRight);
    frame->tbSelection->SetPosition(0);
    frame->tbSelection->SetAnchors(TAnchors{akLeft, akTop, akBottom});

    frame->lbAxisLabel = PlaceControl<TLabel3D>(frame, frame, "lbAxisLabel", 24, 14, 18, 263);
    Turned(frame->lbAxisLabel, taCenter);
    frame->lbAxisLabel->SetAnchors(TAnchors{akLeft, akTop, akBottom});
    frame->lbMin = PlaceControl<TLabel3D>(frame, frame, "lbMin", 24, 14, 18, 80);
    Turned(frame->lbMin, taLeftJustify);
    frame->lbMax = PlaceControl<TLabel3D>(frame, frame, "lbMax", 24, 197, 18, 80);
    Turned(frame->lbMax, taRightJustify);
    frame->lbMax->SetAnchors(TAnchors{akLeft, akBottom});
}

TDimensionSelectFrameV::TDimensionSelectFrameV(TComponent* owner) : TFrame(owner) {
    TDIMENSIONSELECTFRAMEV(this);
}

// ---------------------------------------------------------------------------

const TXYZArray* ShowLevel(TDimensionSelectFrame& slider, const TXYZArray* level,
                           unsigned int& index) {
    return ShowLevelIn(slider, level, index);
}

const TXYZArray* ShowLevel(TDimensionSelectFrameV& slider, const TXYZArray* level,
                           unsigned int& index) {
    return ShowLevelIn(slider, level, index);
}
