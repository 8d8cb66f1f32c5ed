// The graph control: construction, properties, painting from the cache,
// focus, settings and the animation tick. The thread entry points are in
// KZGraphThreads.cpp, drag merging and picture export in KZGraphExchange.cpp.

#include "BasePack/Views/KZGraph.h"

#include "platform/gui/Forms.h"
#include "platform/gui/UIThread.h"
#include "platform/gui/WinUser.h"

#include <algorithm>

namespace {

constexpr double RadiansToDegrees = 57.29577951308232;
constexpr double DegreesToRadians = 0.017453292519943295;

// Only Cartesian and polar graphs highlight traces.
bool HighlightsTraces(TGraphType type) {
    return type != GT_Cartesian3D && type != GT_Spherical && type != GT_Temperature &&
           type != GT_Radar;
}

} // namespace

TGraphMouseMode TKZGraph::FGraphMouseMode = GMM_None;
int TKZGraph::ActiveSettingsPageIndex = 0;
std::atomic<uint32_t> TKZGraph::LastThreadPlotTime{UINT32_MAX};
bool bAutoReduceGraphTo3d = true;

TKZGraph::TKZGraph(TComponent* owner)
    : TCustomPanel(owner), FBitmap(std::make_unique<TBitmap>()),
      FGlyph(std::make_unique<TBitmap>()), FThreadInput(LastThreadPlotTime) {
    ControlStyle = TControlStyle{csClickEvents, csOpaque, csDoubleClicks, csReplicatable};
    SetBounds(GetLeft(), GetTop(), 200, 100);
    SetBevelOuter(bvNone);
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer([this](TObject* sender) { TimerEvent(sender); });
    LoadGraphGlyph(FGlyph.get());
}

TKZGraph::~TKZGraph() {
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer(nullptr);
}

// ---------------------------------------------------------------------------
// Properties

void TKZGraph::SetGraphType(TGraphType type) {
    if (type == FGraph.GetGraphType()) {
        return;
    }
    FGraph.SetGraphType(type);
    UpdateLinkedGraphs();
    InvalidateGraph();
}

void TKZGraph::SetFontSize(int points) {
    FGraph.SetFontSize(points);
    InvalidateGraph();
}

float TKZGraph::GetAzimuth() const {
    return static_cast<float>(FGraph.GetAzimuth() * RadiansToDegrees);
}

float TKZGraph::GetElevation() const {
    return static_cast<float>(FGraph.GetElevation() * RadiansToDegrees);
}

float TKZGraph::GetRoll() const {
    return static_cast<float>(FGraph.GetRoll() * RadiansToDegrees);
}

void TKZGraph::SetAzimuth(float degrees) {
    FGraph.SetAzimuth(static_cast<float>(degrees * DegreesToRadians));
    InvalidateGraph();
    UpdateLinkedGraphs();
}

void TKZGraph::SetElevation(float degrees) {
    FGraph.SetElevation(static_cast<float>(degrees * DegreesToRadians));
    InvalidateGraph();
    UpdateLinkedGraphs();
}

void TKZGraph::SetRoll(float degrees) {
    FGraph.SetRoll(static_cast<float>(degrees * DegreesToRadians));
    InvalidateGraph();
    UpdateLinkedGraphs();
}

void TKZGraph::SetGridStepSize(int step) {
    FGraph.SetGridStepSize(step);
    InvalidateGraph();
    UpdateLinkedGraphs();
}

void TKZGraph::SetXCut(TCutType cut) {
    FGraph.SetXCut(cut);
    InvalidateGraph();
    UpdateLinkedGraphs();
}

void TKZGraph::SetYCut(TCutType cut) {
    FGraph.SetYCut(cut);
    InvalidateGraph();
    UpdateLinkedGraphs();
}

void TKZGraph::SetZCut(TCutType cut) {
    FGraph.SetZCut(cut);
    InvalidateGraph();
    UpdateLinkedGraphs();
}

void TKZGraph::SetSurfaceLineType(TSurfaceLineType type) {
    if (type == FGraph.GetSurfaceLineType()) {
        return;
    }
    FGraph.SetSurfaceLineType(type);
    InvalidateGraph();
    UpdateLinkedGraphs();
}

void TKZGraph::SetTitle(const AnsiString& title) {
    if (title == FGraph.GetTitle()) {
        return;
    }
    FGraph.SetTitle(title);
    InvalidateGraph();
}

void TKZGraph::SetDefaultTitle(const AnsiString& title) {
    if (title == FGraph.GetDefaultTitle()) {
        return;
    }
    FGraph.SetDefaultTitle(title);
    // The title shows only through the auto title.
    if (FGraph.GetAutoTitleFlag()) {
        InvalidateGraph();
    }
}

void TKZGraph::SetAutoTitle(bool on) {
    if (on == FGraph.GetAutoTitleFlag()) {
        return;
    }
    FGraph.SetAutoTitleFlag(on);
    InvalidateGraph();
}

TGraphAxesSet TKZGraph::GetAutoLabel() const {
    const TGraphAxisFlags flags = FGraph.GetAutoLabelFlags();
    TGraphAxesSet axes;
    if (flags.X) {
        axes << X_Axis;
    }
    if (flags.Y) {
        axes << Y_Axis;
    }
    if (flags.Z) {
        axes << Z_Axis;
    }
    return axes;
}

void TKZGraph::SetAutoLabel(const TGraphAxesSet& axes) {
    TGraphAxisFlags flags;
    flags.X = axes.Contains(X_Axis);
    flags.Y = axes.Contains(Y_Axis);
    flags.Z = axes.Contains(Z_Axis);
    const TGraphAxisFlags now = FGraph.GetAutoLabelFlags();
    if (flags.X == now.X && flags.Y == now.Y && flags.Z == now.Z) {
        return;
    }
    FGraph.SetAutoLabelFlags(flags);
    InvalidateGraph();
}

void TKZGraph::SetAllowedGraphTypes(uint16_t types) {
    if (types != FGraph.GetAllowedGraphTypes()) {
        FGraph.SetAllowedGraphTypes(types);
    }
}

void TKZGraph::SetAutoHideMode(TAutoHideMode mode, int n) {
    int current = 0;
    if (mode == FGraph.GetAutoHideMode(current) && n == current) {
        return;
    }
    FGraph.SetAutoHideMode(mode, n);
    InvalidateGraph();
}

void TKZGraph::SetShowFocusRect(bool on) {
    FShowFocusRect = on;
    Invalidate();
}

void TKZGraph::SetLinked(int linked) {
    FGraph.SetLinked(linked);
    UpdateLinkedGraphs();
}

void TKZGraph::SetGraph(const TGraph& graph) {
    FGraph = graph;
    InvalidateGraph();
    UpdateLinkedGraphs();
}

void TKZGraph::AutoScale() {
    FGraph.AutoScale();
    InvalidateGraph();
    UpdateLinkedGraphs();
}

void TKZGraph::UpdateLinkedGraphs() {
    if (GetLinked() == 0) {
        return;
    }
    if (auto* owner = dynamic_cast<IKZGraphLinkOwner*>(GetOwner())) {
        owner->UpdateLinkedGraphs(this);
    }
}

// ---------------------------------------------------------------------------
// Data and painting

namespace {

void ReducePath(TGraph& graph, const TXYZArray& array, bool autoReduce) {
    const unsigned depth = array.ZDepth();
    const unsigned points = array.TotalSize();
    if (autoReduce && depth > 1 &&
        (bAutoReduceGraphTo3d || (points > 100000 && graph.GetDataPath().size() == 0))) {
        // One slice of the outer levels, chosen with the level sliders.
        TDataPath path = graph.GetDataPath();
        path.resize(depth - 1);
        graph.SetDataPathOnly(path);
    }
}

} // namespace

void TKZGraph::Plot(const TXYZArray& array) {
    Plot(array, nullptr);
}

void TKZGraph::Plot(const TXYZArray& array, const TGraphAhead* ahead) {
    if (!IsVCLThread()) {
        // The engine refuses with its own message; nothing here may change
        // before it does.
        FGraph.Plot(array);
        return;
    }
    ReducePath(FGraph, array, FAutoReduce);
    FNotShownText = NotShownReason(array);
    FGraph.Plot(array, ahead);
    InvalidateGraph();
}

std::unique_ptr<TGraphAhead> TKZGraph::PrepareAhead(const TXYZArray& array, bool autoReduce) {
    if (!IsVCLThread()) {
        return nullptr;
    }
    TGraph graph;
    ReducePath(graph, array, autoReduce);
    return graph.PlotAhead(array);
}

void TKZGraph::SetNotShownText(const AnsiString& text) {
    if (text == FNotShownText) {
        return;
    }
    FNotShownText = text;
    InvalidateGraph();
}

namespace {

bool HasComplexCurve(const TXYZArray& array) {
    if (!array.HasZAxis()) {
        return array.HasCAxis() && array.size() > 0;
    }
    for (unsigned i = 0; i < array.Z.size(); ++i) {
        if (HasComplexCurve(array.Z[i])) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// Where the note on data that cannot be drawn goes: inside what the painter
// drew of the empty graph, never across its lines: the square within a
// polar or radar disc, else the plot rectangle less a margin.
TRect NoteBox(const TGraph& graph, int w, int h) {
    const TGraphType type = graph.GetActualGraphType();
    const int radius = graph.Radius;
    if ((type == GT_Polar || type == GT_Radar) && radius > 0) {
        // Half the side of the square inscribed in the disc, a little less
        // so that the text keeps off the rim.
        const int half = radius * 2 / 3;
        return TRect(graph.CenterXPixel - half, graph.CenterYPixel - half,
                     graph.CenterXPixel + half, graph.CenterYPixel + half);
    }
    const TRect& plot = graph.GetGraphRect();
    const int left = std::min(plot.Left, plot.Right);
    const int right = std::max(plot.Left, plot.Right);
    const int top = std::min(plot.Top, plot.Bottom);
    const int bottom = std::max(plot.Top, plot.Bottom);
    if (right - left > 2 && bottom - top > 2 && left >= 0 && top >= 0 && right <= w &&
        bottom <= h) {
        const int margin = std::max(1, (right - left) / 20);
        return TRect(left + margin, top + 1, right - margin, bottom - 1);
    }
    return TRect(w / 10, h / 3, w - w / 10, h - h / 3);
}

} // namespace

AnsiString NotShownReason(const TXYZArray& array) {
    if (array.IsPartiallyGraphable() || !HasComplexCurve(array)) {
        return AnsiString();
    }
    return "These data hold complex values (real and imaginary parts): a graph shows real "
           "values only.";
}

void TKZGraph::Clear(int n) {
    FGraph.Clear(n);
    InvalidateGraph();
}

int TKZGraph::GetFrameWidth() const {
    int width = GetBorderWidth();
    if (GetBevelInner() != bvNone) {
        width += GetBevelWidth();
    }
    if (GetBevelOuter() != bvNone) {
        width += GetBevelWidth();
    }
    return width;
}

TRect TKZGraph::PlotArea() {
    TRect r = GetClientRect();
    const int frame = GetFrameWidth();
    r.Left += frame;
    r.Top += frame;
    r.Right -= frame + FDimSelectWidth;
    r.Bottom -= frame;
    // A slider frame wider than the graph leaves an area of nothing.
    r.Right = std::max(r.Right, r.Left);
    r.Bottom = std::max(r.Bottom, r.Top);
    return r;
}

void TKZGraph::PaintGraph() {
    const int frame = GetFrameWidth();
    const int w = std::max(0, GetWidth() - 2 * frame - FDimSelectWidth);
    const int h = std::max(0, GetHeight() - 2 * frame);
    FBitmap->SetSize(w, h);
    TCanvas* canvas = FBitmap->GetCanvas();
    canvas->GetPen()->SetStyle(psSolid);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(GetColor());
    if (w == 0 || h == 0) {
        // A slider frame as wide as the graph leaves no plot (and the
        // bitmap no pixel): nothing to read or drag on.
        FGraph.GraphValid = false;
        FPaintedHighlight = FHighlightTrace;
        return;
    }
    // The graph lays the control's colour under its picture itself, around
    // the plot that it fills white anyway.
    FGraph.PaintOnGround(canvas, TRect(0, 0, w, h), GetColor());
    if (FGraph.NumTraces == 0 && !FNotShownText.IsEmpty()) {
        // In the empty frame, so that the user is not left to guess.
        TRect box = NoteBox(FGraph, w, h);
        canvas->GetBrush()->SetStyle(bsClear);
        canvas->GetFont()->SetColor(clBlack);
        const HDC dc = canvas->GetHandle();
        const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
        TRect text = box;
        DrawTextA(dc, FNotShownText.c_str(), -1, &text, format | DT_CALCRECT);
        const int spare = box.Height() - text.Height();
        if (spare > 0) {
            box.Top += spare / 2;
        }
        DrawTextA(dc, FNotShownText.c_str(), -1, &box, format);
        canvas->GetBrush()->SetStyle(bsSolid);
    }
    if (!HighlightsTraces(FGraph.GetActualGraphType())) {
        FHighlightTrace = -1;
        FTraceUnderMouse = -1;
    }
    if (FHighlightTrace >= 0) {
        FGraph.HighlightTrace(FHighlightTrace, canvas);
    }
    FPaintedHighlight = FHighlightTrace;
}

void TKZGraph::Paint() {
    TCanvas* canvas = GetCanvas();
    TRect r = GetClientRect();
    const auto bevel = [&](TPanelBevel cut) {
        if (cut == bvNone) {
            return;
        }
        const TColor top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
        const TColor bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
        Frame3D(canvas, r, top, bottom, GetBevelWidth());
    };
    bevel(GetBevelOuter());
    Frame3D(canvas, r, GetColor(), GetColor(), GetBorderWidth());
    bevel(GetBevelInner());

    if (!HighlightsTraces(FGraph.GetActualGraphType())) {
        FHighlightTrace = -1;
        FTraceUnderMouse = -1;
    }
    const int frame = GetFrameWidth();
    if (FBitmap->GetHeight() != std::max(0, GetHeight() - 2 * frame) ||
        FBitmap->GetWidth() != std::max(0, GetWidth() - 2 * frame - FDimSelectWidth) ||
        FPaintedHighlight != FHighlightTrace) {
        PaintGraph();
    }
    BitBlt(canvas->GetHandle(), r.Left, r.Top, FBitmap->GetWidth(), FBitmap->GetHeight(),
           FBitmap->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    if (FHotCorner) {
        canvas->Draw(r.Right - 17, r.Top, FGlyph.get());
    }
    if (FShowFocusRect && Focused() && FGraph.AnimationMode == 0) {
        TRect focus(r.Left, r.Top, r.Left + FBitmap->GetWidth(), r.Top + FBitmap->GetHeight());
        canvas->DrawFocusRect(focus);
        FFocusDrawn = true;
    } else {
        FFocusDrawn = false;
    }
}

// The focus rectangle is drawn in XOR, straight onto the window, so that
// entering and leaving need no repaint.
void TKZGraph::DrawFocus() {
    if (!HandleAllocated()) {
        return;
    }
    const HWND window = GetHandle();
    const HDC dc = GetDC(window);
    if (dc == nullptr) {
        return;
    }
    const TRect area = PlotArea();
    RECT rect{area.Left, area.Top, area.Right, area.Bottom};
    DrawFocusRect(dc, &rect);
    ReleaseDC(window, dc);
}

void TKZGraph::DoEnter() {
    if (FShowFocusRect && !FFocusDrawn) {
        DrawFocus();
        FFocusDrawn = true;
    }
    TCustomPanel::DoEnter();
}

void TKZGraph::DoExit() {
    if (FFocusDrawn) {
        DrawFocus();
        FFocusDrawn = false;
    }
    TCustomPanel::DoExit();
}

// ---------------------------------------------------------------------------
// Settings, level sliders and animation

void TKZGraph::ReadSettings(TReader* reader, bool keepLabels) {
    if (FDimSelectWidth > 0) {
        DimSelectClose(this);
    }
    FGraph.ReadSettings(reader, keepLabels);
    InvalidateGraph();
}

void TKZGraph::TakeSettings(const TGraph& graph) {
    if (FDimSelectWidth > 0) {
        DimSelectClose(this);
    }
    FGraph = graph;
    InvalidateGraph();
}

void TKZGraph::WriteSettings(TWriter* writer) const {
    FGraph.WriteSettings(writer);
}

void TKZGraph::DimSelectChange(TObject*) {
    if (FGraph.SetDataPath(FDimSelectPath)) {
        InvalidateGraph();
        UpdateLinkedGraphs();
    }
}

void TKZGraph::DimSelectClose(TObject*) {
    if (FDimSelectFrame != nullptr) {
        FDimSelectFrame->SetVisible(false);
    }
    FDimSelectWidth = 0;
    Repaint();
}

void TKZGraph::TimerEvent(TObject*) {
    FTimer->SetEnabled(false);
    FGraph.AnimateRotationStep();
    UpdateLinkedGraphs();
    if (Showing()) {
        InvalidateGraph();
    }
    Application->ProcessMessages();
    if (FGraph.AnimationMode != 0) {
        FTimer->SetEnabled(true);
    }
}
