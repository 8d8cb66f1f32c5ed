// The level-slider strip of a graph control.

#include "DimSelectGraphFrame.h"

#include "KZGraph.h"

#include <algorithm>
#include <climits>

void TDIMSELECTGRAPHFRAME(TDimSelectGraphFrame* frame) {
    frame->SetName("DimSelectGraphFrame");
    frame->SetBounds(0, 0, 20, 277);
    frame->SetAlign(alRight);
    // Hidden until the graph has placed it: its sliders' windows are made
    // and laid out once, not again with every one placed beside them.
    frame->SetVisible(false);

    frame->Panel1 = new TPanel(frame);
    frame->Panel1->SetName("Panel1");
    frame->Panel1->SetParent(frame);
    frame->Panel1->SetBounds(0, 0, 20, 19);
    frame->Panel1->SetAlign(alTop);
    frame->Panel1->SetBevelOuter(bvNone);
    frame->Panel1->SetCaption("");

    frame->bnCloseUp = new TBitBtn(frame);
    frame->bnCloseUp->SetName("bnCloseUp");
    frame->bnCloseUp->SetParent(frame->Panel1);
    frame->bnCloseUp->SetBounds(1, 0, 19, 19);
    frame->bnCloseUp->SetAnchors(TAnchors{akTop, akRight});
    frame->bnCloseUp->SetCaption("");
    TBitmap glyph;
    if (LoadResourceBitmap("DIMSELECTCLOSE", &glyph)) {
        frame->bnCloseUp->SetGlyph(&glyph);
    }
}

TDimSelectGraphFrame::TDimSelectGraphFrame(TComponent* owner) : TFrame(owner) {
    TDIMSELECTGRAPHFRAME(this);
}

TDimSelectGraphFrame::TDimSelectGraphFrame(TKZGraph* owner, TDataPath* path, const TXYZArray* array)
    : TFrame(owner), FArray(array), FPath(path) {
    TDIMSELECTGRAPHFRAME(this);
    // As tall as it stands in the graph before its sliders are made: placed
    // there, it only moves, and none of its many sliders lays itself out
    // again.
    if (owner != nullptr) {
        SetHeight(std::max(0, owner->GetClientHeight() - 2 * owner->GetFrameWidth()));
    }
    RebuildSliders();
}

TDimSelectGraphFrame::~TDimSelectGraphFrame() {
    ResizeLevelSliders(FSliders, 0, this, GraphSliderPrefix, nullptr);
}

void TDimSelectGraphFrame::RebuildSliders() {
    const TNotifyEvent change = OnChange;
    OnChange = nullptr;
    const unsigned int count = FPath != nullptr ? FPath->size() : 0;
    // The strip aligns its sliders once, when all of them are there.
    DisableAlign();
    ResizeLevelSliders(FSliders, count, this, GraphSliderPrefix,
                       [this](TObject* sender) { tbSelectionChange(sender); });
    // Placed at once, so that the first one's width is the one it shows
    // with.
    for (TDimensionSelectFrameV* slider : FSliders) {
        slider->SetParent(this);
    }
    // Without sliders, the close button's panel at the width it was built
    // with (the button and a pixel to its left): aligned at the top, the
    // panel itself is as wide as the strip was.
    SetClientWidth(FSliders.empty() ? bnCloseUp->GetWidth() + 1
                                    : static_cast<int>(FSliders.size()) * FSliders[0]->GetWidth());
    for (unsigned int i = 0; i < FSliders.size(); ++i) {
        TTrackBar* bar = FSliders[i]->tbSelection;
        const TNotifyEvent handler = bar->OnChange;
        bar->OnChange = nullptr;
        // The maximum first, so that the position is not clipped.
        const int index = static_cast<int>(std::min<unsigned int>((*FPath)[i], INT_MAX));
        bar->SetMax(index);
        bar->SetPosition(index);
        bar->OnChange = handler;
    }
    UpdateSliders();
    EnableAlign();
    OnChange = change;
}

void TDimSelectGraphFrame::UpdateSliders() {
    if (FPath == nullptr) {
        return;
    }
    // Sliders stack from the right, the outermost level rightmost.
    UpdateLevelSliders(FSliders, FArray, *FPath, this);
}

void TDimSelectGraphFrame::tbSelectionChange(TObject*) {
    if (FPath == nullptr) {
        return;
    }
    const TDataPath before = *FPath;
    UpdateSliders();
    if (*FPath != before && OnChange) {
        OnChange(this);
    }
}
