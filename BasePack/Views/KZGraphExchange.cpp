// The graph control's exchange with other graphs and with files: merging a
// dropped graph's array into the target's, picture export and clipboard
// copy of the cache.

#include "BasePack/Views/KZGraph.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Jpeg.h"
#include "platform/rtl/FileUtils.h"

namespace {

// A Z array whose X axis numbers data sets: its sub-arrays are merged one
// by one instead of as one set.
bool IsDataSetArray(const TXYZArray& array) {
    return array.HasZAxis() && array.HasXAxis() && array.X.GetDataType() == DT_DataSet;
}

TXYZArray MergedArray(const TXYZArray& target, const TXYZArray& source) {
    TXYZArray merged;
    if (IsDataSetArray(target)) {
        merged = target;
    } else {
        merged = TXYZArray(XYZ_X_AXIS | XYZ_Z_AXIS);
        merged.X.SetAxisInfo(DT_DataSet, UT_Default, UM_None, 0);
        merged.push_back(1.0, target);
    }
    const unsigned first = merged.size();
    if (IsDataSetArray(source)) {
        for (unsigned j = 0; j < source.size(); ++j) {
            merged.push_back(first + 1.0 + j, source.Z[j]);
        }
    } else {
        merged.push_back(first + 1.0, source);
    }
    return merged;
}

} // namespace

void TKZGraph::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    accept = source != this && dynamic_cast<TKZGraph*>(source) != nullptr;
    if (OnDragOver) {
        OnDragOver(this, source, x, y, state, accept);
    }
}

void TKZGraph::DoEndDrag(TObject* target, int x, int y) {
    auto* graph = dynamic_cast<TKZGraph*>(target);
    if (graph != nullptr && graph != this) {
        graph->Plot(MergedArray(graph->FGraph.GetDataArray(), FGraph.GetDataArray()));
    }
    TCustomPanel::DoEndDrag(target, x, y);
}

int TKZGraph::ExportGraphic(const AnsiString& fileName) {
    const AnsiString extension = AnsiUpperCase(ExtractFileExt(fileName));
    if (extension == ".BMP") {
        FBitmap->SaveToFile(fileName);
        return 0;
    }
    if (extension == ".JPG") {
        TJPEGImage image;
        image.Assign(FBitmap.get());
        image.SaveToFile(fileName);
        return 0;
    }
    // Metafiles (".WMF", ".EMF") need a metafile canvas, which this program
    // does not have yet; nothing is written for them.
    return -1;
}

int TKZGraph::CopyToClipboard() {
    Clipboard()->Assign(FBitmap.get());
    return 0;
}
