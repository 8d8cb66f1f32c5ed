#pragma once
// The strip that opens at the right edge of a graph control: one vertical
// level slider per index of the graph's data path, and a close button at its
// top right. Moving a slider writes the new indexes into the path and fires
// OnChange when the path changed; the graph then plots that slice.
//
// The graph owns the strip and the two things it points to: the path being
// edited and the array whose levels the sliders show (the engine's
// transposed array). UI thread only.

#include "BasePack/Views/DimensionSelectFrame.h"

#include "platform/gui/Buttons.h"
#include "platform/gui/ExtCtrls.h"

#include <vector>

class TKZGraph;

class TDimSelectGraphFrame : public TFrame {
public:
    // Owned by the graph; sliders for path's indexes over array's levels,
    // the strip as tall as the graph's plot. Neither pointer is owned; both
    // must outlive the strip. Made hidden: the graph makes itself the
    // strip's parent and shows it.
    TDimSelectGraphFrame(TKZGraph* owner, TDataPath* path, const TXYZArray* array);
    // An empty strip: no path, no array, no slider.
    explicit TDimSelectGraphFrame(TComponent* owner);
    ~TDimSelectGraphFrame() override;

    // One slider per index of the path, each at the path's index, then the
    // levels shown; the strip as wide as its sliders (as its close button
    // when there is none). Fires no OnChange. The graph calls it whenever it
    // reopens the strip, best while the strip is hidden.
    void RebuildSliders();
    // Ranges and captions from the array, the positions into the path.
    // Fires nothing.
    void UpdateSliders();
    // The handler of every slider's track bar.
    void tbSelectionChange(TObject* sender);

    TDataPath* GetPath() const { return FPath; }
    const TXYZArray* GetArray() const { return FArray; }
    const std::vector<TDimensionSelectFrameV*>& GetSliders() const { return FSliders; }

    TPanel* Panel1 = nullptr;
    // Its OnClick is the graph's to set (it hides the strip).
    TBitBtn* bnCloseUp = nullptr;

    // After a slider moved and the path changed.
    TNotifyEvent OnChange;

private:
    std::vector<TDimensionSelectFrameV*> FSliders;
    const TXYZArray* FArray = nullptr;
    TDataPath* FPath = nullptr;
};

// The form resource: the close button's panel and the button with its
// glyph.
void TDIMSELECTGRAPHFRAME(TDimSelectGraphFrame* frame);
