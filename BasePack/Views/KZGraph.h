#pragma once
// The window control that shows one graph. It owns a graph engine by value,
// paints it into a cache bitmap the size of the plot area and copies that
// cache to the screen, so exposing the window or showing the hot-corner
// glyph never runs the engine.
//
// Threads: the engine plots and paints on the UI thread only. Two ways lead
// in from other threads: InvalidateGraph, which runs itself on the UI thread
// and returns after the repaint, and ThreadsafePlot, which hands an array
// over through the control's thread slot. Everything else is UI thread only.

#include "BasePack/Graph/Graph.h"
#include "BasePack/Views/KZImageList.h"
#include "BasePack/Views/ThreadPlotSlot.h"

#include "platform/gui/Controls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Graphics.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

enum TGraphMouseMode { GMM_None, GMM_XYZoom, GMM_XYPan, GMM_ZoomRect, GMM_Marker, GMM_Rotate3D };

using TGraphAxesSet = TSet<TGraphAxes>;

class TKZGraph;

// The owner of linked graphs (the multi-graph): a linked graph that changed
// asks it to copy its settings to the others.
class IKZGraphLinkOwner {
public:
    virtual void UpdateLinkedGraphs(TKZGraph* source) = 0;

protected:
    ~IKZGraphLinkOwner() = default;
};

// ---- Mouse modes, settings dialog and level sliders: what they open ----
// The graph settings dialog as a graph runs it: shown modally over the
// graph with `trace` preselected (-1 none) on `page`; answers the modal
// result (1 for "Ok") and leaves in `page` the page active when it closed.
// The program's is the settings dialog; tests may run another.
using TGraphSettingsRunner = std::function<int(TKZGraph* graph, int trace, int& page)>;
// Installs a runner (an empty one restores the program's), answering the
// previous one.
TGraphSettingsRunner SetGraphSettingsRunner(TGraphSettingsRunner runner);

// The level-slider strip that the hot corner opens at the graph's right
// edge: a frame owned by the graph, its sliders editing `path` over the
// levels of `array` (both the graph's, they outlive it). The program's is
// the dimension-select unit's frame; tests may make another.
class IKZLevelStrip {
public:
    virtual ~IKZLevelStrip() = default;
    virtual TWinControl* GetControl() = 0;
    // Brings the sliders in line with the path again.
    virtual void RebuildSliders() = 0;
    // `change`: a slider moved the path; `close`: the close button.
    virtual void SetHandlers(TNotifyEvent change, TNotifyEvent close) = 0;
};
using TLevelStripMaker = std::function<std::unique_ptr<IKZLevelStrip>(
    TKZGraph* graph, TDataPath* path, const TXYZArray* array)>;
// Installs a maker (an empty one restores the program's), answering the
// previous one.
TLevelStripMaker SetLevelStripMaker(TLevelStripMaker maker);

class TKZGraph : public TCustomPanel {
public:
    explicit TKZGraph(TComponent* owner);
    ~TKZGraph() override;

    // ---- Properties forwarded to the engine ----
    TGraphType GetGraphType() const { return FGraph.GetGraphType(); }
    void SetGraphType(TGraphType type);
    TGraphType GetActualGraphType() const { return FGraph.GetActualGraphType(); }
    int GetFontSize() const { return FGraph.GetFontSize(); }
    void SetFontSize(int points);
    // Degrees; the engine keeps radians.
    float GetAzimuth() const;
    void SetAzimuth(float degrees);
    float GetElevation() const;
    void SetElevation(float degrees);
    float GetRoll() const;
    void SetRoll(float degrees);
    int GetGridStepSize() const { return FGraph.GetGridStepSize(); }
    void SetGridStepSize(int step);
    TCutType GetXCut() const { return FGraph.GetXCut(); }
    void SetXCut(TCutType cut);
    TCutType GetYCut() const { return FGraph.GetYCut(); }
    void SetYCut(TCutType cut);
    TCutType GetZCut() const { return FGraph.GetZCut(); }
    void SetZCut(TCutType cut);
    TSurfaceLineType GetSurfaceLineType() const { return FGraph.GetSurfaceLineType(); }
    void SetSurfaceLineType(TSurfaceLineType type);
    AnsiString GetTitle() const { return FGraph.GetTitle(); }
    void SetTitle(const AnsiString& title);
    AnsiString GetDefaultTitle() const { return FGraph.GetDefaultTitle(); }
    void SetDefaultTitle(const AnsiString& title);
    bool GetAutoTitle() const { return FGraph.GetAutoTitleFlag(); }
    void SetAutoTitle(bool on);
    TGraphAxesSet GetAutoLabel() const;
    void SetAutoLabel(const TGraphAxesSet& axes);
    uint16_t GetAllowedGraphTypes() const { return FGraph.GetAllowedGraphTypes(); }
    void SetAllowedGraphTypes(uint16_t types);
    TAutoHideMode GetAutoHideMode(int& n) const { return FGraph.GetAutoHideMode(n); }
    void SetAutoHideMode(TAutoHideMode mode, int n);
    bool GetShowFocusRect() const { return FShowFocusRect; }
    void SetShowFocusRect(bool on);
    bool GetAutoReduce() const { return FAutoReduce; }
    void SetAutoReduce(bool on) { FAutoReduce = on; }
    int GetLinked() const { return FGraph.GetLinked(); }
    void SetLinked(int linked);
    // Copies a whole engine over this graph's.
    void SetGraph(const TGraph& graph);
    void AutoScale();
    // The one mouse mode of every graph of the program; no repaint.
    static TGraphMouseMode GetGraphMouseMode() { return FGraphMouseMode; }
    static void SetGraphMouseMode(TGraphMouseMode mode) { FGraphMouseMode = mode; }

    TGraph& GetGraph() { return FGraph; }
    const TGraph& GetGraph() const { return FGraph; }
    bool IsGraphValid() const { return FGraph.IsGraphValid(); }
    // BorderWidth plus BevelWidth for each bevel that is not bvNone.
    int GetFrameWidth() const;
    TBitmap* GetCache() const { return FBitmap.get(); }
    int GetHighlightTrace() const { return FHighlightTrace; }
    void SetHighlightTrace(int trace) { FHighlightTrace = trace; }
    int GetTraceUnderMouse() const { return FTraceUnderMouse; }
    bool GetFocusDrawn() const { return FFocusDrawn; }
    int GetDimSelectWidth() const { return FDimSelectWidth; }
    bool GetHotCorner() const { return FHotCorner; }
    const TBitmap* GetGlyph() const { return FGlyph.get(); }

    // ---- Data and drawing ----
    // UI thread only (the engine refuses any other).
    virtual void Plot(const TXYZArray& array);
    // The same with what PrepareAhead made of this very array (null:
    // nothing), which the engine takes where it fits this graph's settings.
    void Plot(const TXYZArray& array, const TGraphAhead* ahead);
    // Makes now what a new graph's Plot of the array makes for its 3-D view,
    // for the graph that plots this very array later (a file's window opened
    // next); null off the UI thread or when the plot makes no grid.
    static std::unique_ptr<TGraphAhead> PrepareAhead(const TXYZArray& array, bool autoReduce);
    // Why the plotted data show nothing, written in the empty plot; ""
    // when there is nothing to say. Plot sets it from its array.
    const AnsiString& GetNotShownText() const { return FNotShownText; }
    void SetNotShownText(const AnsiString& text);
    void Clear(int n);
    // Any thread.
    void ThreadsafePlot(const TXYZArray& array);
    // Any thread; from another one it returns after the UI thread repainted.
    void InvalidateGraph();
    void PaintGraph();
    void ForcePaint() { Paint(); }
    // The data path that the level-slider frame edits; DimSelectChange
    // applies it.
    TDataPath& GetDimSelectPath() { return FDimSelectPath; }
    void DimSelectChange(TObject* sender);
    void DimSelectClose(TObject* sender);
    void ReadSettings(TReader* reader, bool keepLabels);
    // Leaves the graph as ReadSettings would have, from an engine that read
    // the stream already (a copy of this graph's engine): the slider frame
    // closes, the engine is taken whole and the graph repaints.
    void TakeSettings(const TGraph& graph);
    void WriteSettings(TWriter* writer) const;
    // Asks an owner that links graphs to copy this graph's settings to the
    // others, when this graph is linked.
    void UpdateLinkedGraphs();
    // 0 when written; -1 for a format this program does not write. ".BMP"
    // and ".JPG" write the cache; ".WMF" and ".EMF" redraw the graph as a
    // metafile the control's size less its frame.
    int ExportGraphic(const AnsiString& fileName);
    // Puts the graph as an enhanced metafile (as ExportGraphic's ".EMF"),
    // then the cache bitmap, on the clipboard.
    int CopyToClipboard();
    void PlaybackGPIB(const AnsiString&) {}
    // The animation tick.
    void TimerEvent(TObject* sender);
    TTimer* GetTimer() const { return FTimer.get(); }

    // ---- Mouse modes and readout (KZGraphMouse.cpp) ----
    // The readout under the mouse (control coordinates) as the control's
    // hint, shown at once.
    void ShowMouseMarker(int x, int y);
    // Runs the settings dialog, then sets the animation timer again.
    void EditGraphSettings();
    // The rubber band, in plot coordinates.
    const TRect& GetZoomRect() const { return FZoomRect; }
    bool GetZoomBandDrawn() const { return FBandDrawn; }
    IKZLevelStrip* GetLevelStrip() const { return FDimSelectStrip.get(); }

    // Drag and drop merge: another graph dragged over this one is accepted;
    // a drop merges the source's array into the target's.
    void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
    void DoEndDrag(TObject* target, int x, int y) override;

    TNotifyEvent OnChange;

    // Class-wide: the last plot of thread input (all ones: never).
    static std::atomic<uint32_t> LastThreadPlotTime;
    static int ActiveSettingsPageIndex;

protected:
    void Paint() override;
    void DoEnter() override;
    void DoExit() override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;

    void WMThreadInput(TMessage& message);

    // ---- Mouse modes and readout (KZGraphMouse.cpp) ----
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // The capture went elsewhere (a dialog, cancel mode): a zoom band ends
    // without zooming.
    void MouseCaptureLost();

private:
    // ---- Mouse modes and readout (KZGraphMouse.cpp) ----
    void DrawZoomBand();
    void OpenLevelStrip();
    bool FBandDrawn = false;
    std::unique_ptr<IKZLevelStrip> FDimSelectStrip;

    TRect PlotArea();
    void DrawFocus();

    TRect FZoomRect;
    bool FShowFocusRect = true;
    bool FFocusDrawn = false;
    bool FAutoReduce = true;
    TGraph FGraph;
    TPoint FDragStart;
    int FHighlightTrace = -1;
    int FPaintedHighlight = -1;
    int FTraceUnderMouse = -1;
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TBitmap> FGlyph;
    TDataPath FDimSelectPath;
    bool FHotCorner = false;
    int FDimSelectWidth = 0;
    TWinControl* FDimSelectFrame = nullptr; // made by the hot corner's first click
    std::unique_ptr<TTimer> FTimer;
    TThreadPlotSlot FThreadInput;
    AnsiString FNotShownText;

    static TGraphMouseMode FGraphMouseMode;
};

// Why a graph shows nothing of an array: a text when every curve of it
// holds complex values, which no graph type draws; "" when some curve can
// be drawn or the array holds no complex curve.
AnsiString NotShownReason(const TXYZArray& array);

// Program-wide: deep arrays always show one slice at a time.
extern bool bAutoReduceGraphTo3d;
