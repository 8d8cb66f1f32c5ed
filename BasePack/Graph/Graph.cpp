#include "Graph.h"

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/gui/UIThread.h"

#include <algorithm>

TTraceInfo::TTraceInfo() {
    LineWidth = static_cast<uint8_t>(DefaultGraphSettings.LineWidth);
}

TGraphHeader::TGraphHeader() {
    YScale.SetStepped(true);
    // A flat range of any axis is widened around itself, so that data whose
    // X values are all equal draw like any other.
    XScale.SetNoZeroScale(true);
    YScale.SetNoZeroScale(true);
    ZScale.SetNoZeroScale(true);
    if (DefaultGraphSettings.Loaded) {
        AutoScaleToVisible = DefaultGraphSettings.AutoScaleToVisible;
        RotatePolarZero = DefaultGraphSettings.RotatePolarZero;
    }
}

TGraph::TGraph() {
    FDataPath.SetType(XYZV_Array);
    Set3DScale(0.0f, 0.0f, 0.0f, 5.0f, 1.0f);
}

void TGraph::CheckVCLThread(const char* message) const {
    if (!IsVCLThread()) {
        throw TKZExceptions(AnsiString(message));
    }
}

TTraceInfo TGraph::TraceAt(int n) const {
    if (n >= 0 && static_cast<std::size_t>(n) < TraceInfo.size()) {
        return TraceInfo[static_cast<std::size_t>(n)];
    }
    return TTraceInfo();
}

// ---------------------------------------------------------------------------
// Pipeline

void TGraph::Plot(const TXYZArray& a) {
    Plot(a, nullptr);
}

void TGraph::Plot(const TXYZArray& a, const TGraphAhead* ahead) {
    CheckVCLThread("Plot called from non-VCL thread.");
    if (!a.IsPartiallyGraphable()) {
        FDataArray.ClearAll();
        FTransposed.ClearAll();
        FPlotted.ClearAll();
        NumTraces = 0;
        NumVisibleTraces = 0;
        XLabel = "";
        YLabel = "";
        GraphValid = false;
        return;
    }
    if (FDataArray == a && FDataArray.IsGLLSame(a)) {
        return;
    }
    FIFOCounter = a.GetFIFOCounter();
    if (ahead != nullptr && ahead->Order == FTranspose) {
        FDataArray = ahead->Data;
        FTransposed = ahead->Transposed;
        ApplyPathAndPlot(FTransposed, ahead);
        return;
    }
    FDataArray = a.MakeGraphable();
    ApplyTransposeAndPlot(FDataArray);
}

void TGraph::ApplyTransposeAndPlot(const TXYZArray& data) {
    FTransposed = FTranspose.ApplyValidTransform(data);
    FTransposed.AutoSetGraphFlags(nullptr);
    ApplyPathAndPlot(FTransposed);
}

void TGraph::ApplyPathAndPlot(const TXYZArray& transposed, const TGraphAhead* ahead) {
    // The walk clamps a copy of the path; the graph's own path stays as the
    // user left it, for a later array that has the levels it names.
    const TXYZArray plotted = FDataPath.ApplyValidArrayPath(transposed);
    FPlotted = plotted;
    CountTracesAndGetAutoSettings();

    const uint32_t f = static_cast<uint32_t>(FPlotted.X.GetAxisFlags());
    const uint32_t automatic = (f >> 12) & 0xF;
    // Data that names no type this engine knows is drawn as a Cartesian graph.
    AutoGraphType = automatic <= GT_Radar ? static_cast<TGraphType>(automatic) : GT_Cartesian;
    const uint32_t forbidding = f & 0xE0F00;
    AllowedGraphTypes =
        static_cast<uint16_t>((((forbidding >> 8) & 0xF) | (forbidding >> 13)) ^ 0x3F);

    if (GraphType == GT_Default) {
        ActualGraphType = AutoGraphType;
    } else {
        ActualGraphType = GraphType <= GT_Radar ? GraphType : GT_Cartesian;
    }
    if (ActualGraphType == GT_Cartesian3D || ActualGraphType == GT_Spherical) {
        Prep3DData(ahead);
    }
    GraphValid = false;
}

void TGraph::CountTracesAndGetAutoSettings() {
    NumTraces = 0;
    if (AutoLabel.X) {
        XLabel = "";
    }
    if (AutoLabel.Y) {
        YLabel = "";
    }
    if (AutoLabel.Z) {
        ZLabel = "";
    }
    CRecurseXYZArrayC(
        FPlotted, [this](const TXYZArray& leaf, void*) { return CountTraces(leaf); }, nullptr);

    // The list never shrinks: attributes of traces beyond the current count
    // wait for a later array that has them.
    if (TraceInfo.size() < static_cast<std::size_t>(NumTraces)) {
        TraceInfo.resize(static_cast<std::size_t>(NumTraces));
    }
    InitDefaultLegendLabels();
    DoAutoHide();
    CountVisibleTraces();
    AutoScaleData();
}

bool TGraph::CountTraces(const TXYZArray& leaf) {
    if (leaf.size() > 0 && leaf.HasYAxis()) {
        ++NumTraces;
    }
    if (XLabel.IsEmpty() && leaf.HasXAxis()) {
        XLabel = leaf.X.GetAxisLabel();
    }
    if (YLabel.IsEmpty() && leaf.HasYAxis()) {
        YLabel = leaf.Y.GetAxisLabel();
    }
    XScale.SetLogData((leaf.X.GetAxisFlags() & 0x40) != 0);
    YScale.SetLogData((leaf.Y.GetAxisFlags() & 0x40) != 0);
    return true;
}

void TGraph::DoAutoHide() {
    const int n = std::min(static_cast<int>(TraceInfo.size()), NumTraces);
    for (int i = 0; i < n; ++i) {
        uint8_t& flags = TraceInfo[static_cast<std::size_t>(i)].Flags;
        bool hide;
        switch (AutoHideMode) {
        case AHM_ShowAll:
            hide = false;
            break;
        case AHM_FirstN:
            hide = i >= AutoHideN;
            break;
        case AHM_LastN:
            hide = static_cast<long>(i) < static_cast<long>(n) - AutoHideN;
            break;
        case AHM_OnlyN:
            hide = i != AutoHideN;
            break;
        default:
            return;
        }
        flags = hide ? (flags | TIF_Hidden) : (flags & ~TIF_Hidden);
    }
}

void TGraph::CountVisibleTraces() {
    NumVisibleTraces = 0;
    for (int i = 0; i < NumTraces; ++i) {
        if (!TraceAt(i).IsHidden()) {
            ++NumVisibleTraces;
        }
    }
    if (NumTraces > 0 && NumVisibleTraces == 0) {
        if (!TraceInfo.empty()) {
            TraceInfo[0].Flags &= ~TIF_Hidden;
        }
        NumVisibleTraces = 1;
    }
}

void TGraph::AutoScaleData() {
    TraceNumber = 0;
    XScale.ResetDataRange();
    YScale.ResetDataRange();
    CRecurseXYZArrayC(
        FPlotted, [this](const TXYZArray& leaf, void*) { return CheckScale(leaf); }, nullptr);
    XScale.AdjustScaleValues();
    YScale.AdjustScaleValues();

    if (FPlotted.Is3D()) {
        if (ZLabel.IsEmpty()) {
            ZLabel = FPlotted.X.GetAxisLabel();
        }
        ZScale.ResetDataRange();
        ZScale.DataMinMax(FPlotted.X);
        ZScale.SetLogData((FPlotted.X.GetAxisFlags() & 0x40) != 0);
        ZScale.AdjustScaleValues();
    }
}

bool TGraph::CheckScale(const TXYZArray& leaf) {
    const int k = TraceNumber++;
    if (AutoScaleToVisible && TraceAt(k).IsHidden()) {
        return true;
    }
    XScale.DataMinMax(leaf.X);
    YScale.DataMinMax(leaf.Y);
    return true;
}

void TGraph::InitDefaultLegendLabels() {
    TraceNumber = 0;
    if (NumTraces == 1 && !TraceInfo.empty()) {
        TraceInfo[0].DefaultName = "";
    }
    InitGraphLegendLabels("", FPlotted);
}

void TGraph::InitGraphLegendLabels(AnsiString suffix, const TXYZArray& node) {
    if (!node.HasZAxis() || TraceInfo.empty()) {
        return;
    }
    const auto nameNext = [this](const AnsiString& name) {
        if (TraceNumber >= 0 && static_cast<std::size_t>(TraceNumber) < TraceInfo.size()) {
            TraceInfo[static_cast<std::size_t>(TraceNumber)].DefaultName = name;
        }
        ++TraceNumber;
    };
    const bool hasSuffix = !suffix.IsEmpty();
    suffix = "(" + suffix + ")";
    // A damaged tree may hold fewer children than its axes say.
    const unsigned int n = std::min(node.size(), node.Z.size());

    if (node.HasXAxis()) {
        for (unsigned int i = 0; i < n; ++i) {
            const TXYZArray& child = node.Z[i];
            AnsiString t = i < node.X.size() ? node.X.GetFormattedDataWithUnit(static_cast<int>(i))
                                             : AnsiString();
            if (hasSuffix) {
                t += suffix;
            }
            if (child.HasYAxis() && child.size() > 0) {
                const AnsiString legend = child.Y.GetGraphLegendLabel();
                nameNext(legend.IsEmpty() ? t : legend);
            }
            if (child.HasZAxis()) {
                const AnsiString legend = child.Z.GetGraphLegendLabel();
                InitGraphLegendLabels(legend.IsEmpty() ? t : legend, child);
            }
        }
        return;
    }

    bool sameY = true;
    bool sameZ = true;
    if (n > 0) {
        const TXYZArray& first = node.Z[0];
        for (unsigned int i = 1; i < n; ++i) {
            const TXYZArray& child = node.Z[i];
            if (first.HasYAxis() && child.Y.GetDataType() != first.Y.GetDataType()) {
                sameY = false;
            }
            if (first.HasZAxis() && child.Z.GetDataType() != first.Z.GetDataType()) {
                sameZ = false;
            }
        }
    }
    const auto text = [&](const TAxisInfo& axis, bool numbered, unsigned int i) {
        AnsiString t = axis.GetGraphLegendLabel();
        if (t.IsEmpty()) {
            t = axis.GetDescription();
        }
        if (numbered) {
            t += AnsiString(static_cast<int>(i + 1));
        }
        if (hasSuffix) {
            t += suffix;
        }
        return t;
    };
    for (unsigned int i = 0; i < n; ++i) {
        const TXYZArray& child = node.Z[i];
        if (child.HasYAxis()) {
            const AnsiString t = text(child.Y, sameY, i);
            if (child.size() > 0) {
                nameNext(t);
            }
        }
        if (child.HasZAxis()) {
            InitGraphLegendLabels(text(child.Z, sameZ, i), child);
        }
    }
}

// ---------------------------------------------------------------------------
// Clearing and labels

void TGraph::Clear(int n) {
    if (n < 0) {
        FPlotted.ClearAll();
    } else if (static_cast<unsigned int>(n) < FPlotted.size()) {
        FPlotted.erase(static_cast<unsigned int>(n));
    } else {
        return;
    }
    NumTraces = 0;
    NumVisibleTraces = 0;
    CRecurseXYZArrayC(
        FPlotted, [this](const TXYZArray& leaf, void*) { return CountTraces(leaf); }, nullptr);
    if (ActualGraphType == GT_Cartesian3D || ActualGraphType == GT_Spherical) {
        Prep3DData();
    }
    GraphValid = false;
}

void TGraph::Label(const AnsiString& x, const AnsiString& y) {
    XLabel = x;
    YLabel = y;
}

// ---------------------------------------------------------------------------
// Level order and data path

namespace {

void RequireArrayPath(const TDataPath& path) {
    if (!path.IsArrayType()) {
        throw TKZExceptions(AnsiString("DataPath is not array type."));
    }
}

} // namespace

bool TGraph::SetTranspose(const TTranspositionBridge& bridge) {
    if (!(bridge != FTranspose)) {
        return false;
    }
    FTranspose = bridge;
    ApplyTransposeAndPlot(FDataArray);
    return true;
}

bool TGraph::SetTransposeOnly(const TTranspositionBridge& bridge) {
    if (!(bridge != FTranspose)) {
        return false;
    }
    FTranspose = bridge;
    return true;
}

TTranspositionBridge TGraph::GetValidTranspose() const {
    TTranspositionBridge bridge(FTranspose);
    bridge.Validate(FDataArray);
    return bridge;
}

bool TGraph::SetDataPath(const TDataPath& path) {
    RequireArrayPath(path);
    if (!(path != FDataPath)) {
        return false;
    }
    FDataPath = path;
    ApplyPathAndPlot(FTransposed);
    return true;
}

bool TGraph::SetDataPathOnly(const TDataPath& path) {
    RequireArrayPath(path);
    if (!(path != FDataPath)) {
        return false;
    }
    FDataPath = path;
    return true;
}

bool TGraph::SetTransposeAndDataPath(const TTranspositionBridge& bridge, const TDataPath& path) {
    RequireArrayPath(path);
    if (bridge != FTranspose) {
        FTranspose = bridge;
        if (path != FDataPath) {
            FDataPath = path;
        }
        ApplyTransposeAndPlot(FDataArray);
        return true;
    }
    if (path != FDataPath) {
        FDataPath = path;
        ApplyPathAndPlot(FTransposed);
        return true;
    }
    return false;
}

TDataPath TGraph::GetValidDataPath() const {
    TDataPath path(FDataPath);
    path.ValidatePath(FTransposed);
    return path;
}

// ---------------------------------------------------------------------------
// Settings

void TGraph::SetGraphType(TGraphType t) {
    GraphType = t;
    if (t == GT_Default) {
        ActualGraphType = AutoGraphType;
    } else {
        ActualGraphType = t <= GT_Radar ? t : GT_Cartesian;
    }
    if (ActualGraphType == GT_Cartesian3D || ActualGraphType == GT_Spherical) {
        Prep3DData();
    }
}

void TGraph::SetTitle(const AnsiString& title) {
    Title = title;
    AutoTitle = false;
}

void TGraph::SetDefaultTitle(const AnsiString& title) {
    DefaultTitle = title;
    if (AutoTitle) {
        Title = DefaultTitle;
    }
}

void TGraph::SetAutoTitleFlag(bool on) {
    AutoTitle = on;
    if (on) {
        Title = DefaultTitle;
    }
}

void TGraph::SetAutoLabelFlags(const TGraphAxisFlags& flags) {
    AutoLabel = flags;
    CountTracesAndGetAutoSettings();
}

void TGraph::SetAutoHideMode(TAutoHideMode mode, int n) {
    AutoHideMode = mode;
    AutoHideN = n;
    DoAutoHide();
}

void TGraph::SetTraceHideFlags(const std::vector<bool>& hidden) {
    const std::size_t n = std::min(
        {hidden.size(), static_cast<std::size_t>(std::max(NumTraces, 0)), TraceInfo.size()});
    for (std::size_t i = 0; i < n; ++i) {
        uint8_t& flags = TraceInfo[i].Flags;
        flags = hidden[i] ? (flags | TIF_Hidden) : (flags & ~TIF_Hidden);
    }
    CountVisibleTraces();
}

void TGraph::SetScale(double xMax, double yMax, double xMin, double yMin) {
    TGraphAxisScaleHeader x = XScale.GetHeader();
    x.UserMax = xMax;
    x.UserMin = xMin;
    x.AutoMax = false;
    x.AutoMin = false;
    XScale.SetHeader(x);
    TGraphAxisScaleHeader y = YScale.GetHeader();
    y.UserMax = yMax;
    y.UserMin = yMin;
    y.AutoMax = false;
    y.AutoMin = false;
    YScale.SetHeader(y);
}

void TGraph::AutoScale() {
    XScale.AutoScale(true);
    YScale.AutoScale(true);
    ZScale.AutoScale(true);
    if (ActualGraphType == GT_Cartesian3D || ActualGraphType == GT_Spherical) {
        Prep3DData();
    }
}

void TGraph::SetGraphSettings(const TOldGraphSettings& old) {
    GraphType = old.GraphType;
    AllowedGraphTypes = old.AllowedGraphTypes;
    FontSize = old.FontSize;
    AutoLabel.X = old.AutoXLabel;
    AutoLabel.Y = old.AutoYLabel;
    AutoLabel.Z = old.AutoZLabel;
    AutoTitle = old.AutoTitle;
    Azimuth = old.Azimuth;
    Elevation = old.Elevation;
    Roll = old.Roll;
    Aspect = old.Aspect;
    Magnification = old.Magnification;
    GridStepSize = old.GridStepSize;
    SurfaceLineType = old.SurfaceLineType;
    XCut = old.XCut;
    YCut = old.YCut;
    ZCut = old.ZCut;

    XScale.UserMax = old.XUserMax;
    XScale.UserMin = old.XUserMin;
    XScale.AutoMax = (old.AutoFlags & 0x1) != 0;
    XScale.AutoMin = (old.AutoFlags & 0x2) != 0;
    XScale.Log = old.XLog;
    XScale.AutoLog = old.XAutoLog;
    YScale.UserMax = old.YUserMax;
    YScale.UserMin = old.YUserMin;
    YScale.AutoMax = (old.AutoFlags & 0x4) != 0;
    YScale.AutoMin = (old.AutoFlags & 0x8) != 0;
    YScale.Log = old.YLog;
    YScale.AutoLog = old.YAutoLog;
    AdjustGraphSettings();
}

void TGraph::AdjustGraphSettings() {
    ClampGraphSettings(*this);
    UpdateRotationMatrix();
    SetGraphType(GraphType);
    CountTracesAndGetAutoSettings();
    if (AutoTitle) {
        Title = DefaultTitle;
    }
}

void TGraph::SetAzimuth(float radians) {
    Azimuth = SaneAngle(radians);
    UpdateRotationMatrix();
}

void TGraph::SetElevation(float radians) {
    Elevation = SaneAngle(radians);
    UpdateRotationMatrix();
}

void TGraph::SetRoll(float radians) {
    Roll = SaneAngle(radians);
    UpdateRotationMatrix();
}

void TGraph::SetAspect(float aspect) {
    Aspect = ClampAspect(aspect);
}

void TGraph::SetMagnification(float magnification) {
    Magnification = ClampMagnification(magnification);
}
