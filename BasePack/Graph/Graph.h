#pragma once
// The graph engine: a plain object without a window that holds one data
// array, derives from it what to draw (transposed by the level order, cut
// down by the data path), keeps every setting of one graph and paints it
// into any canvas. Graph controls hold one by value; the settings dialog
// edits a copy.

#include "3DSurface.h"
#include "DataPath.h"
#include "DrawCanvas.h"
#include "GraphAxisScale.h"
#include "GraphSettings.h"
#include "TranspositionBridge.h"

#include "BasePack/XYZArray/XYZArray.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

class TReader;
class TWriter;

// A point of the 3-D views: model or rotated coordinates.
struct TVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint8_t Valid = 0;
};
using TVertices = std::vector<TVertex>;

// One drawable piece of a 3-D view: a face (last index 3), a line segment
// (1) or a text (0) at pixel positions, with its mean rotated depth (larger
// is nearer the viewer).
struct T3DElement {
    TColor BrushColor = 0;
    TColor PenColor = 0;
    TPenStyle PenStyle = psSolid;
    int PenWidth = 0;
    TPoint Points[4];
    int LastIndex = 0;
    float Depth = 0.0f;
    // A text's letters (the axes' names, which live as long as the program):
    // a pointer keeps the element one cache line with nothing to destroy, as
    // tens of thousands of them are made and dropped every frame.
    const char* Label = nullptr;
};
using T3DElements = std::vector<T3DElement>;

// One trace: its stored attributes, the name the user gave it and the name
// the pipeline gives it.
struct TTraceInfo : TTraceInfoHeader {
    // A new trace: everything automatic, the program's default line width.
    TTraceInfo();
    explicit TTraceInfo(const TTraceInfoHeader& header) : TTraceInfoHeader(header) {}

    // The user-given name when the trace is user-named, else the default.
    const AnsiString& GetName() const {
        return (Flags & TIF_UserNamed) != 0 ? UserName : DefaultName;
    }
    bool IsHidden() const { return (Flags & TIF_Hidden) != 0; }

    AnsiString UserName;
    AnsiString DefaultName;
};
using TTraceInfoArray = std::vector<TTraceInfo>;

// 0 none, 1 show all, 2 first N, 3 last N, 4 only trace N.
using TAutoHideMode = uint8_t;
enum : TAutoHideMode {
    AHM_None = 0,
    AHM_ShowAll = 1,
    AHM_FirstN = 2,
    AHM_LastN = 3,
    AHM_OnlyN = 4,
};

// The older form of the settings block, taken by SetGraphSettings.
struct TOldGraphSettings {
    // Bit 0 X automatic maximum, 1 X automatic minimum, 2 and 3 the same for Y.
    uint8_t AutoFlags = 0x0F;
    TGraphType GraphType = GT_Default;
    uint16_t AllowedGraphTypes = 0x3F;
    int32_t FontSize = 12;
    double XUserMin = 0.0;
    double YUserMin = 0.0;
    double XUserMax = 0.0;
    double YUserMax = 0.0;
    bool AutoXLabel = true;
    bool AutoYLabel = true;
    bool AutoZLabel = true;
    bool XLog = false;
    bool YLog = false;
    uint8_t Unused1 = 0;
    bool XAutoLog = true;
    bool YAutoLog = true;
    uint8_t Unused2 = 0;
    bool AutoTitle = true;
    float Azimuth = 0.0f;
    float Elevation = 0.0f;
    float Roll = 0.0f;
    float Aspect = 5.0f;
    float Magnification = 1.0f;
    int32_t GridStepSize = 5;
    TSurfaceLineType SurfaceLineType = SLT_Minimum;
    TCutType XCut = GCT_None;
    TCutType YCut = GCT_None;
    TCutType ZCut = GCT_None;
};

// Stored blocks to records: bytes beyond n keep the base's (the old form's
// defaults), and every boolean is its byte tested against 0.
TGraphSettings GraphSettingsFromBytes(const uint8_t* bytes, std::size_t n,
                                      const TGraphSettings& base);
TOldGraphSettings OldGraphSettingsFromBytes(const uint8_t* bytes, std::size_t n);
void NormaliseSettingsBools(uint8_t* block);
void NormaliseScaleBools(uint8_t* header);

// Everything a graph keeps besides its arrays: the settings block, labels,
// traces, scales, counts and the state the painters and 3-D views share.
struct TGraphHeader : TGraphSettings {
    TGraphHeader();

    AnsiString XLabel;
    AnsiString YLabel;
    AnsiString ZLabel;
    AnsiString Title;
    AnsiString DefaultTitle;

    TTraceInfoArray TraceInfo;

    TGraphAxisScale XScale;
    TGraphAxisScale YScale;
    TGraphAxisScale ZScale;

    // Leaves of the plotted array with a Y axis and at least one point.
    int NumTraces = 0;
    int NumVisibleTraces = 0;
    TGraphType ActualGraphType = GT_Cartesian;
    TGraphType AutoGraphType = GT_Cartesian;
    // Set by painting.
    int FontPixelHeight = 0;
    TColor DefaultTraceColors[10] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00,
                                     0xFF00FF, 0x007FFF, 0x7FFF00, 0xFF007F, 0x7F7F7F};
    // Cleared by the pipeline, set by a painter that got through to the data.
    bool GraphValid = false;
    // A solid trace is drawn with each pixel column cut down to its first,
    // lowest, highest and last point, and a dashed one merges the runs of a
    // column that stay inside one dash or gap; the picture stays unchanged.
    // Off, every segment is drawn (kept to compare the two).
    bool ReduceColumns = true;
    TAutoHideMode AutoHideMode = AHM_None;
    int AutoHideN = 1;
    // Bit n: TGraphType n may be chosen.
    uint16_t AllowedGraphTypes = 0x3F;
    // The cursor of the leaf walks.
    int TraceNumber = 0;
    // Added to the trace number when an automatic colour or style is picked,
    // so that a scrolling series keeps each trace's colour.
    int FIFOCounter = 0;

    // ---- Paint state of the last paint ----
    int LastLabelPos = 0;
    // -1 while painting normally.
    int HighlightedTrace = -1;
    int LegendHeight = 0;
    int LegendWidth = 0;
    int LegendStride = 0;
    int LegendEntryCount = 0;
    int LegendEntriesPerColumn = 1;
    int LegendEntriesPerRow = 1;
    int LegendMargin = 0;
    int LegendOriginX = 0;
    int LegendOriginY = 0;
    int LegendEntryX = 0;
    int LegendEntryY = 0;
    int LegendRightLimit = 0;
    int LegendBottomLimit = 0;
    // The width of each trace's legend name, by trace number, as the legend's
    // layout measured it in this paint: the entries draw their sample lines
    // that long without measuring the names again.
    std::vector<int> LegendNameWidths;
    // The colour still to be laid under the paint; clNone once laid, or when
    // the canvas holds the ground already.
    TColor PendingGround = clNone;
    int CenterXPixel = 0;
    int CenterYPixel = 0;
    int Radius = 0;
    bool ColorOutput = true;
    // The canvas being painted; none outside painting. Not owned.
    TDrawCanvas* DrawCanvas = nullptr;
    double XFactor = 0.0;
    double YFactor = 0.0;
    double ZFactor = 0.0;
    double ProjectionScale = 0.0;
    double LogXFactor = 0.0;
    double LogYFactor = 0.0;
    TRect GraphRect;
    TRect PaintRect;
    TRect ClipRect;

    // ---- 3-D state ----
    float ViewMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool GridReady = false;
    bool GridPrepared = false;
    int InnerMaxDegrees = 0;
    int InnerMinDegrees = 0;
    int OuterMaxDegrees = 0;
    int OuterMinDegrees = 0;
    float X3DMax = 0.0f;
    float X3DMin = 0.0f;
    float Z3DMax = 0.0f;
    float Z3DMin = 0.0f;
    bool InnerRadians = false;
    bool OuterRadians = false;
    bool LevelsSwapped = false;
    uint8_t LastAnimationMode = 0;
    float VerticalSweep = 0.0f;
    float HorizontalSweep = 0.0f;
    float TargetAngle = 0.0f;
    uint8_t AnimationState = 0;
    int PauseCounter = 0;
    float SavedViewMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// What a graph's plot made of an array for a 3-D view, handed to the graph
// that plots that very array next so that it need not make it again: the
// array made graphable and reordered by a level order, and the grid made of
// the part a data path leads to, with the settings the grid depends on.
struct TGraphAhead {
    TXYZArray Data;
    TXYZArray Transposed;
    TTranspositionBridge Order;
    TDataPath Path;
    TGraphType Type = GT_Default;
    int32_t Step = 0;
    std::array<double, 4> Scales{};
    TXYZArray Grid;
    TXYZArray Surface;
    bool Ready = false;
    // The spherical view's spans and the Cartesian view's limits.
    std::tuple<int, int, int, int, bool, bool, bool> Spherical;
    std::tuple<float, float, float, float> Cartesian;
};

// A graph belongs to the UI thread, whole: it paints through the window
// layer's canvases, fonts and device contexts, reads the program-wide
// DefaultGraphSettings, and shares the bodies of its arrays with the array it
// was given (reference counts that are plain integers). Two members refuse
// any other thread before they change or draw anything, with TKZExceptions:
// Plot ("Plot called from non-VCL thread.") and every form of Paint ("Paint
// called from non-VCL thread."). No other member checks: the rest of the
// pipeline, the setters, the mouse operations and the 3-D view changes, the
// settings stream and the legends are the UI thread's by contract alone. A
// worker hands the UI thread a finished array (ZUnique first, so that no body
// stays shared across the threads) through the marshalling window, and the
// UI thread plots it.
class TGraph : public TGraphHeader {
public:
    TGraph();
    TGraph(const TGraph&) = default;
    TGraph& operator=(const TGraph&) = default;
    virtual ~TGraph() = default;

    // ---- Plot pipeline ----
    // UI thread only: TKZExceptions "Plot called from non-VCL thread."
    // otherwise, before anything changes.
    virtual void Plot(const TXYZArray& a);
    // The same with what PlotAhead made of this very array (null: nothing):
    // its arrays are taken when this graph's level order is the one they
    // were made with, and its grid when the data path, the type, the grid
    // step and (Cartesian) the scales are too. The array is not compared:
    // the caller vouches that it is the one the arrays were made of.
    void Plot(const TXYZArray& a, const TGraphAhead* ahead);
    // n < 0 empties the plotted array, else removes its entry n (an index out
    // of range is ignored); then recounts.
    virtual void Clear(int n);
    virtual void Label(const AnsiString& x, const AnsiString& y);
    // Accepted and ignored.
    void Limit(const TXYZArray&, int, TColor) {}
    void ClearLimits(int) {}

    void ApplyTransposeAndPlot(const TXYZArray& data);
    // With what PlotAhead made of the array `transposed` was taken from.
    void ApplyPathAndPlot(const TXYZArray& transposed, const TGraphAhead* ahead = nullptr);
    void CountTracesAndGetAutoSettings();
    bool CountTraces(const TXYZArray& leaf);
    bool CheckScale(const TXYZArray& leaf);
    void CountVisibleTraces();
    void DoAutoHide();
    void AutoScaleData();
    void InitDefaultLegendLabels();
    void InitGraphLegendLabels(AnsiString suffix, const TXYZArray& node);

    // ---- Level order and data path ----
    bool SetTranspose(const TTranspositionBridge& bridge);
    bool SetTransposeOnly(const TTranspositionBridge& bridge);
    TTranspositionBridge GetValidTranspose() const;
    // The graph's path stays an array path: any other type throws
    // "DataPath is not array type." before anything changes.
    bool SetDataPath(const TDataPath& path);
    bool SetDataPathOnly(const TDataPath& path);
    bool SetTransposeAndDataPath(const TTranspositionBridge& bridge, const TDataPath& path);
    TDataPath GetValidDataPath() const;
    TDataPath& GetDataPath() { return FDataPath; }
    const TDataPath& GetDataPath() const { return FDataPath; }
    const TTranspositionBridge& GetTranspose() const { return FTranspose; }

    const TXYZArray& GetDataArray() const { return FDataArray; }
    const TXYZArray& GetTransposedArray() const { return FTransposed; }
    const TXYZArray& GetPlottedArray() const { return FPlotted; }

    // ---- Settings ----
    TGraphType GetGraphType() const { return GraphType; }
    void SetGraphType(TGraphType t);
    // Never above GT_Radar.
    TGraphType GetActualGraphType() const { return ActualGraphType; }
    uint16_t GetAllowedGraphTypes() const { return AllowedGraphTypes; }
    void SetAllowedGraphTypes(uint16_t types) { AllowedGraphTypes = types; }
    int GetFontSize() const { return FontSize; }
    // 1 to 500 points.
    void SetFontSize(int points) { FontSize = ClampFontSize(points); }
    const AnsiString& GetTitle() const { return Title; }
    void SetTitle(const AnsiString& title);
    const AnsiString& GetDefaultTitle() const { return DefaultTitle; }
    void SetDefaultTitle(const AnsiString& title);
    bool GetAutoTitleFlag() const { return AutoTitle; }
    void SetAutoTitleFlag(bool on);
    TGraphAxisFlags GetAutoLabelFlags() const { return AutoLabel; }
    void SetAutoLabelFlags(const TGraphAxisFlags& flags);
    TAutoHideMode GetAutoHideMode(int& n) const {
        n = AutoHideN;
        return AutoHideMode;
    }
    void SetAutoHideMode(TAutoHideMode mode, int n);
    void SetTraceHideFlags(const std::vector<bool>& hidden);
    void SetScale(double xMax, double yMax, double xMin, double yMin);
    void AutoScale();
    void SetGraphSettings(const TOldGraphSettings& old);
    // For settings written directly into the block: brings them within
    // their bounds, then applies them.
    void AdjustGraphSettings();

    float GetAzimuth() const { return Azimuth; }
    float GetElevation() const { return Elevation; }
    float GetRoll() const { return Roll; }
    void SetAzimuth(float radians);
    void SetElevation(float radians);
    void SetRoll(float radians);
    // At least 2.
    void SetAspect(float aspect);
    // 0.1 to 100.
    void SetMagnification(float magnification);
    void Set3DScale(float azimuth, float elevation, float roll, float aspect, float magnification);
    void UpdateRotationMatrix();
    int GetGridStepSize() const { return GridStepSize; }
    // 1 to 360.
    void SetGridStepSize(int step);
    TSurfaceLineType GetSurfaceLineType() const { return SurfaceLineType; }
    void SetSurfaceLineType(TSurfaceLineType type) { SurfaceLineType = type; }
    TCutType GetXCut() const { return XCut; }
    TCutType GetYCut() const { return YCut; }
    TCutType GetZCut() const { return ZCut; }
    void SetXCut(TCutType cut) { XCut = cut; }
    void SetYCut(TCutType cut) { YCut = cut; }
    void SetZCut(TCutType cut) { ZCut = cut; }
    int GetLinked() const { return Linked; }
    void SetLinked(int linked) { Linked = linked; }
    T3DSurface& GetSurface() { return FSurface; }
    const T3DSurface& GetSurface() const { return FSurface; }

    // ---- 3-D views ----
    // Takes the grid of `ahead` (made of the arrays this graph holds) when
    // it was made with this graph's path and settings; makes it otherwise.
    void Prep3DData(const TGraphAhead* ahead = nullptr);
    // Plots the array and answers what the plot made for its 3-D view, for
    // the graph that plots this very array next (Plot with it); null when
    // the plot made no grid. UI thread only.
    std::unique_ptr<TGraphAhead> PlotAhead(const TXYZArray& a);
    void InterpolatePlotSurface();
    void AnimateRotationStep();
    void SetSphericalPosition(float vertical, float horizontal, bool rebase);
    TVertex RotateVertex(const TVertex& v) const;
    // With the projection scale and centre of the last paint.
    TPoint ProjectVertex(const TVertex& v) const;
    // Ascending depth, far elements first.
    static void Sort3dElements(T3DElements& v, int lo, int hi);
    const TXYZArray& GetPreparedGrid() const { return FGrid; }
    const TXYZArray& GetSurfaceGrid() const { return FSurfaceGrid; }

    // ---- Colour maps ----
    TColor GetRainbowColor(float value, float lo, float hi) const;
    float GetRainbowValue(TColor colour, float lo, float hi) const;
    void DrawRainbowScale(int x, int bottom, int top);

    // ---- Mouse operations, in the geometry of the last paint ----
    void Pan(int dx, int dy, bool z);
    void Zoom(int dx, int dy, bool z);
    // One end of the range follows the drag and the other stays.
    void ZoomMin(int dx, int dy, bool z) { ZoomEnd(dx, dy, z, true); }
    void ZoomMax(int dx, int dy, bool z) { ZoomEnd(dx, dy, z, false); }
    void Pan3D(int dx, int dy);
    void Pan3DIcon(int dx, int dy);
    void Aspect3D(int dx, int dy);
    void Zoom3D(int dx, int dy);
    void Zoom3DIcon(int dx, int dy);
    void Rotate3D(int dx, int dy);
    bool IsInGraph(int x, int y) const;
    bool ReadGraphPoint(int x, int y, double& xValue, double& yValue, bool& colourFound,
                        TCanvas* canvas);
    bool FindClosestTracePoint(double x, double y, double tolerance, int& trace, double& value,
                               AnsiString& name);

    // ---- Settings stream ----
    void WriteSettings(TWriter* writer) const;
    // All or nothing: a stream that fails anywhere leaves the graph as it was.
    void ReadSettings(TReader* reader, bool keepLabels);

    // ---- Painting ----
    // UI thread only: TKZExceptions "Paint called from non-VCL thread."
    // otherwise, before anything is drawn.
    void Paint(TCanvas* canvas, TRect rect);
    void Paint(TCanvas* canvas, TCanvas* reference, TRect rect);
    void Paint(TCanvas* canvas, TRect rect, int dpi, bool colour);
    // The picture of filling rect with `ground` and painting on it, with the
    // plot of the Cartesian view, which its frame fills, written once.
    void PaintOnGround(TCanvas* canvas, TRect rect, TColor ground);
    void PaintCartesian();
    void PaintPolar();
    void Paint3D();
    void PaintTemperature();
    void PaintRadar();
    void HighlightTrace(int trace, TCanvas* canvas);
    void InitCanvasTrace(const TTraceInfo& info);
    bool DrawCartesianTrace(const TXYZArray& leaf);
    bool DrawPolarTrace(const TXYZArray& leaf);
    void DrawTemperature();
    void DrawRadar();
    void DrawPlanarSurface(const TXYZArray& grid);
    void DrawSphericalSurface(const TXYZArray& grid);
    void DrawSurface(T3DElements& elements);
    // Appends an axis as a line of steps from start (endAt(s) gives the
    // end of step s) and its letter at the far end, skipping what lies at
    // or behind the viewpoint.
    template <class EndAt>
    void AddAxisElements(const TVertex& start, int steps, EndAt endAt, TColor colour,
                         const char* letter);
    const TRect& GetGraphRect() const { return GraphRect; }
    bool IsGraphValid() const { return GraphValid; }

    // ---- Legends ----
    bool EvaluateLegendEntries(const TXYZArray& plotted, int width, int height);
    void DrawHorizontalLegend(const TXYZArray& plotted);
    void DrawVerticalLegend(const TXYZArray& plotted);
    bool EvaluateLegendEntry(const TXYZArray& leaf);
    bool DrawHorizontalLegendEntry(const TXYZArray& leaf);
    bool DrawVerticalLegendEntry(const TXYZArray& leaf);
    bool DrawLegendEntry(const TXYZArray& leaf);

private:
    // Takes the grid of `ahead` when it was made with this graph's path and
    // settings; false, taking nothing, otherwise.
    bool TakeGridAhead(const TGraphAhead& ahead);
    // Trace n's attributes; a trace the list does not hold yet has a new
    // trace's defaults.
    TTraceInfo TraceAt(int n) const;
    // True when trace n has a legend entry.
    bool HasLegendEntry(int n) const;
    // Fills rect less the part `covered` (empty: none) with the pending
    // ground, if any.
    void LayGround(const TRect& rect, const TRect& covered);
    void CheckVCLThread(const char* message) const;
    // The lower end of the horizontal (X, or Z when z) and Y ranges moves
    // by the drag, or the upper end against it; on a polar graph the
    // radius scale's end by the mean of both directions.
    void ZoomEnd(int dx, int dy, bool z, bool lower);
    // The spherical view's angles from its composed matrix.
    void AnglesFromMatrix();
    // Reads the stream into this graph, which is a copy the caller discards
    // on failure.
    void ReadSettingsInto(TReader* reader, bool keepLabels);

    TXYZArray FDataArray;
    TXYZArray FTransposed;
    TXYZArray FPlotted;
    TXYZArray FSurfaceGrid;
    TXYZArray FGrid;
    TDataPath FDataPath;
    TTranspositionBridge FTranspose;
    T3DSurface FSurface;
    // Reused by every 3-D paint.
    T3DElements FElements;
};
