// The graph control's exchange with other graphs and with files: merging a
// dropped graph's array into the target's, picture export and clipboard
// copy of the cache.

#include "BasePack/Views/KZGraph.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Jpeg.h"
#include "platform/rtl/FileUtils.h"

#include <memory>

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

// The graph redrawn as a metafile of w x h screen pixels, recorded on the
// cache bitmap's context: a scratch copy of the engine paints, so that the
// control's own state (what it last painted, where) stays as it was.
std::unique_ptr<TMetafile> GraphMetafile(const TGraph& graph, TBitmap* cache, int w, int h,
                                         bool enhanced) {
    auto metafile = std::make_unique<TMetafile>();
    metafile->SetEnhanced(enhanced);
    metafile->SetInch(Screen->GetPixelsPerInch());
    metafile->SetWidth(w);
    metafile->SetHeight(h);
    {
        TMetafileCanvas canvas(metafile.get(), cache->GetCanvas()->GetHandle());
        TGraph scratch = graph;
        scratch.Paint(&canvas, TRect(0, 0, w, h));
    }
    metafile->SetWidth(w);
    metafile->SetHeight(h);
    return metafile;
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
    if (extension == ".WMF" || extension == ".EMF") {
        const int frame = GetFrameWidth();
        std::unique_ptr<TMetafile> metafile =
            GraphMetafile(FGraph, FBitmap.get(), std::max(0, GetWidth() - 2 * frame),
                          std::max(0, GetHeight() - 2 * frame), extension == ".EMF");
        metafile->SaveToFile(fileName);
        return 0;
    }
    return -1;
}

int TKZGraph::CopyToClipboard() {
    const int frame = GetFrameWidth();
    std::unique_ptr<TMetafile> metafile =
        GraphMetafile(FGraph, FBitmap.get(), std::max(0, GetWidth() - 2 * frame),
                      std::max(0, GetHeight() - 2 * frame), true);
    // The metafile first, then the cache bitmap, in one clipboard session.
    TClipboard* clipboard = Clipboard();
    clipboard->Open();
    clipboard->Assign(metafile.get());
    clipboard->Assign(FBitmap.get());
    clipboard->Close();
    return 0;
}
