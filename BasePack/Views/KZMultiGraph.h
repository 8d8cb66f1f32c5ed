#pragma once
// One to eight graph controls, laid out in nested two-pane splitters (rows
// of two) or on the tabs of a page control. Tabs and panes are two
// presentations of the same graphs: graphs are re-parented, never
// recreated, when the layout changes. Plot decides how many graphs an array
// needs and gives each its sub-array; the settings stream keeps the layout
// and every graph's settings.
//
// Threads: ThreadsafePlot may be called from any thread and hands the array
// over through the control's thread slot; everything else runs on the UI
// thread.

#include "BasePack/Views/KZGraph.h"
#include "BasePack/Views/PTSplitter.h"
#include "BasePack/Views/ThreadPlotSlot.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Controls.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A fixed base: a stream may hold any layout byte, which is kept and acts
// as panes.
enum TMultiGraphType : int { MGT_Default, MGT_Panes, MGT_Tabs };

// A settings stream read in full before the arrays it is for come: the
// layout and each stored graph's engine with its settings, up to the most
// graphs there may be; the plot settles how many of them are shown.
struct TKZMultiGraphView {
    int32_t ActiveIndex = 0;
    int Layout = 0;
    std::vector<float> Proportions;
    std::vector<TGraph> Graphs;
};

class TKZMultiGraph : public TCustomControl, public IKZGraphLinkOwner {
public:
    static constexpr int MaxGraphs = 8;
    static constexpr int SettingsVersion = 2;
    static constexpr bool DefaultAutoReduce = true;

    explicit TKZMultiGraph(TComponent* owner);
    ~TKZMultiGraph() override;

    // ---- Building the layout ----
    TKZGraph* NewGraph(TWinControl* parent);
    TPTSplitter* NewVerticalSplitter();
    TPTSplitter* NewHorizontalSplitter();
    TTabSheet* NewTabSheet();
    void AddGraph();
    void RemoveGraph();
    int GetGraphCount() const { return FGraphCount; }
    // Clamped to 1..8.
    void SetGraphCount(int count);
    // Graph 0 for i outside 0..7; null for an empty slot.
    TKZGraph* GetGraph(int i) const;
    // Null for k outside 0..6 or an absent splitter.
    TPTSplitter* GetSplitter(int k) const;
    TPageControl* GetPageControl() const { return FPageControl; }
    // The pane (or this control) graph i sits in with the panes layout.
    TWinControl* GetGraphParent(int i) const;

    // ---- Data ----
    void Plot(const TXYZArray& array) { Plot(array, nullptr, nullptr); }
    void Plot(const TXYZArray& array, const TKZMultiGraphView* view) { Plot(array, view, nullptr); }
    // With a stored view (ParseSettings): each graph takes its settings
    // before its array, so that every graph is drawn once, and the layout
    // follows once the graphs stand. With what PrepareAhead made of this
    // very array: the first graph takes it where it fits its settings.
    virtual void Plot(const TXYZArray& array, const TKZMultiGraphView* view,
                      const TGraphAhead* ahead);
    // Makes now what a new multigraph's first graph makes of the array for
    // its 3-D view, for the multigraph that plots this very array later;
    // null when there is nothing to make. UI thread.
    static std::unique_ptr<TGraphAhead> PrepareAhead(const TXYZArray& array);
    void Clear();
    // Any thread.
    void ThreadsafePlot(const TXYZArray& array);

    // ---- Layout and the active graph ----
    // The effective layout (MGT_Default resolved by the program's defaults
    // when they were loaded).
    TMultiGraphType GetMultiGraphType() const;
    void SetMultiGraphType(TMultiGraphType type);
    int GetActiveGraphIndex() const;
    void SetActiveGraphIndex(int i);
    TKZGraph* GetActiveGraph() const { return GetGraph(GetActiveGraphIndex()); }
    int GetSourceIndex(int i) const;
    int GetActiveSourceIndex() const { return GetSourceIndex(GetActiveGraphIndex()); }
    void SetActiveSourceIndex(unsigned source);
    void GraphEnter(TObject* sender);
    void GraphChanged(TObject* sender);

    // ---- What every graph gets ----
    TPanelBevel GetBevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel value);
    TPanelBevel GetBevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel value);
    int GetBevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    int GetGraphBorderWidth() const { return FBorderWidth; }
    void SetGraphBorderWidth(int value);
    int GetFontSize() const { return FFontSize; }
    void SetFontSize(int points);
    bool GetGraphsEnabled() const { return FGraphsEnabled; }
    void SetGraphsEnabled(bool on);
    bool GetAutoReduce() const { return FAutoReduce; }
    void SetAutoReduce(bool on);
    TAutoHideMode GetAutoHideMode(int& n) const {
        n = FAutoHideCount;
        return FAutoHideMode;
    }
    void SetAutoHideMode(TAutoHideMode mode, int n);

    // Copies the source's settings into every other linked graph, keeping
    // their own labels and titles; links all graphs when fewer than two are.
    void UpdateLinkedGraphs(TKZGraph* source) override;

    // The whole stream is read before anything changes: a stream that fails
    // (TKZExceptions for a bad size or count, the engine's exceptions for a
    // graph block, EReadError at its end) leaves the multi-graph as it was.
    // Every graph takes its settings, which draws it again.
    virtual void ReadSettings(TReader* reader);
    void WriteSettings(TWriter* writer);
    // The stream from its start, read in full for this multi-graph's next
    // plot: the stored graphs the plot keeps take their settings over the
    // engines they will have then, those that stand now or a new graph's.
    // Nothing for a newer version; a stream that fails throws as
    // ReadSettings does, and nothing here changes either way.
    std::optional<TKZMultiGraphView> ParseSettings(TStream* stream) const;

    // Class-wide: the last plot of thread input (all ones: never).
    static std::atomic<uint32_t> LastThreadPlotTime;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

    void WMThreadInput(TMessage& message);

private:
    // Tab sheet i, or null.
    TTabSheet* Sheet(int i) const;
    bool OnSheet(int i) const;
    void PutOnSheet(int i);
    void PutInPane(int i);
    void ShowPageControl();
    int IndexOfGraph(TObject* graph) const;
    AnsiString CaptionOf(int i) const;
    void PlotArray(const TXYZArray& array, const TGraphAhead* ahead);
    // The engine NewGraph gives a new graph.
    TGraph NewEngine() const;
    // The stream's first `kept` graphs read into copies of the engines of
    // the graphs there are now, beyond them into new engines; the rest read
    // and dropped. Nothing for a newer version.
    std::optional<TKZMultiGraphView> ReadStored(TReader* reader, int kept) const;
    // The graphs Plot gives the array.
    static int GraphsFor(const TXYZArray& array);
    void ApplyLayout(const TKZMultiGraphView& stored);

    TKZGraph* FGraphs[MaxGraphs] = {};
    int FSourceIndex[MaxGraphs] = {-1, -1, -1, -1, -1, -1, -1, -1};
    TPTSplitter* FSplitters[MaxGraphs - 1] = {};
    TPageControl* FPageControl = nullptr;
    TWinControl* FGraphParents[MaxGraphs] = {};
    int FGraphCount = 0;
    int FFontSize = 12;
    int FActiveIndex = 0;
    TPanelBevel FBevelInner = bvNone;
    TPanelBevel FBevelOuter = bvLowered;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TMultiGraphType FMultiGraphType = MGT_Default;
    bool FGraphsEnabled = true;
    TAutoHideMode FAutoHideMode = 0;
    int FAutoHideCount = 1;
    bool FAutoReduce = DefaultAutoReduce;
    bool FUpdatingLinks = false;
    TThreadPlotSlot FThreadInput;
};
