#include "BasePack/Views/KZMultiGraph.h"

#include "BasePack/Graph/GraphSettings.h"

#include "platform/gui/WinUser.h"
#include "platform/rtl/Filer.h"

#include <algorithm>
#include <climits>

std::atomic<uint32_t> TKZMultiGraph::LastThreadPlotTime{UINT32_MAX};

namespace {

// Owners and parents run BeforeDestruction before they free a component;
// so does the multi-graph when it undoes a step of its layout.
void FreeComponent(TComponent* component) {
    if (component != nullptr) {
        component->BeforeDestruction();
        delete component;
    }
}

} // namespace

TKZMultiGraph::TKZMultiGraph(TComponent* owner)
    : TCustomControl(owner), FThreadInput(LastThreadPlotTime) {
    ControlStyle = TControlStyle{csClickEvents, csOpaque, csDoubleClicks, csReplicatable};
    SetBounds(GetLeft(), GetTop(), 200, 100);
    FPageControl = new TPageControl(this);
    FPageControl->SetVisible(false);
    FPageControl->SetTabPosition(tpBottom);
    FPageControl->SetAlign(alClient);
    FPageControl->SetParent(this);
    FGraphs[0] = NewGraph(this);
    FGraphParents[0] = this;
    FGraphCount = 1;
}

TKZMultiGraph::~TKZMultiGraph() {
    // The graphs outlive this part of the object (the window's children go
    // with the inherited destructor): nothing of theirs may call back here.
    for (TKZGraph* graph : FGraphs) {
        if (graph != nullptr) {
            graph->OnEnter = nullptr;
            graph->OnChange = nullptr;
        }
    }
    FThreadInput.WindowDestroyed();
}

void TKZMultiGraph::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation != opRemove) {
        return;
    }
    // A part freed by anyone else leaves no dangling slot behind.
    for (int i = 0; i < MaxGraphs; ++i) {
        if (FGraphs[i] == component) {
            FGraphs[i] = nullptr;
        }
        if (FGraphParents[i] == component) {
            FGraphParents[i] = nullptr;
        }
    }
    for (TPTSplitter*& splitter : FSplitters) {
        if (splitter == component) {
            splitter = nullptr;
        }
    }
    if (FPageControl == component) {
        FPageControl = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Building the layout

TGraph TKZMultiGraph::NewEngine() const {
    TGraph engine;
    engine.SetFontSize(FFontSize);
    engine.SetAutoHideMode(FAutoHideMode, FAutoHideCount);
    return engine;
}

TKZGraph* TKZMultiGraph::NewGraph(TWinControl* parent) {
    auto* graph = new TKZGraph(this);
    graph->SetAlign(alClient);
    graph->SetBevelInner(FBevelInner);
    graph->SetBevelOuter(FBevelOuter);
    graph->SetBevelWidth(FBevelWidth);
    graph->SetBorderWidth(FBorderWidth);
    graph->SetFontSize(FFontSize);
    graph->SetEnabled(FGraphsEnabled);
    graph->SetAutoHideMode(FAutoHideMode, FAutoHideCount);
    graph->SetAutoReduce(FAutoReduce);
    graph->OnEnter = [this](TPersistent* sender) { GraphEnter(sender); };
    graph->OnChange = [this](TPersistent* sender) { GraphChanged(sender); };
    graph->SetParent(parent);
    return graph;
}

namespace {

TPTSplitter* NewSplitter(TKZMultiGraph* owner, TPTSplitterStyle style, bool hidden) {
    auto* splitter = new TPTSplitter(owner);
    splitter->SetStyle(style);
    splitter->SetAlign(alClient);
    splitter->CreatePanes();
    splitter->SetPaneStyle(0, ptfsNone);
    splitter->SetPaneStyle(1, ptfsNone);
    splitter->SetFullDragMode(ptfdOff);
    splitter->SetProportion(0.5f);
    if (hidden) {
        splitter->SetVisible(false);
    }
    return splitter;
}

} // namespace

TPTSplitter* TKZMultiGraph::NewVerticalSplitter() {
    return NewSplitter(this, ptstVertical, GetMultiGraphType() == MGT_Tabs);
}

TPTSplitter* TKZMultiGraph::NewHorizontalSplitter() {
    return NewSplitter(this, ptstHorizontal, GetMultiGraphType() == MGT_Tabs);
}

TTabSheet* TKZMultiGraph::NewTabSheet() {
    auto* sheet = new TTabSheet(this);
    sheet->SetPageControl(FPageControl);
    sheet->SetCaption(IntToStr(FPageControl->GetPageCount()));
    return sheet;
}

TTabSheet* TKZMultiGraph::Sheet(int i) const {
    return FPageControl != nullptr && i >= 0 && i < FPageControl->GetPageCount()
               ? FPageControl->GetPage(i)
               : nullptr;
}

void TKZMultiGraph::PutOnSheet(int i) {
    TKZGraph* graph = FGraphs[i];
    graph->SetParent(Sheet(i));
    graph->SetBevelInner(bvNone);
    graph->SetBevelOuter(bvNone);
}

void TKZMultiGraph::PutInPane(int i) {
    TKZGraph* graph = FGraphs[i];
    graph->SetParent(FGraphParents[i]);
    graph->SetBevelInner(FBevelInner);
    graph->SetBevelOuter(FBevelOuter);
}

void TKZMultiGraph::ShowPageControl() {
    // New sheets become active by nobody's choice; a page control shown
    // without an active page would show no graph at all.
    if (FPageControl->GetActivePage() == nullptr) {
        FPageControl->SetActivePageIndex(std::clamp(FActiveIndex, 0, FGraphCount - 1));
    }
    FPageControl->SetVisible(true);
    FPageControl->BringToFront();
}

void TKZMultiGraph::AddGraph() {
    if (FGraphCount >= MaxGraphs) {
        return;
    }
    const int n = FGraphCount;
    const bool tabs = GetMultiGraphType() == MGT_Tabs;
    if (n % 2 == 1) {
        // A row of two: graph n - 1 and the new graph side by side, where
        // graph n - 1 sat alone.
        if (n == 1 && FPageControl->GetPageCount() == 0) {
            NewTabSheet();
        }
        TPTSplitter* splitter = NewVerticalSplitter();
        splitter->SetParent(n == 1 ? static_cast<TWinControl*>(this)
                                   : FSplitters[n - 2]->GetPane(1));
        FSplitters[n - 1] = splitter;
        TTabSheet* sheet = NewTabSheet();
        FGraphParents[n - 1] = splitter->GetPane(0);
        FGraphParents[n] = splitter->GetPane(1);
        if (tabs) {
            PutOnSheet(n - 1);
            FGraphs[n] = NewGraph(sheet);
            PutOnSheet(n);
            ShowPageControl();
        } else {
            FGraphs[n - 1]->SetParent(splitter->GetPane(0));
            FGraphs[n] = NewGraph(splitter->GetPane(1));
        }
    } else {
        // A new row below everything so far.
        TPTSplitter* splitter = NewHorizontalSplitter();
        splitter->SetParent(this);
        FSplitters[n - 1] = splitter;
        FSplitters[n == 2 ? 0 : n - 3]->SetParent(splitter->GetPane(0));
        TTabSheet* sheet = NewTabSheet();
        FGraphParents[n] = splitter->GetPane(1);
        if (tabs) {
            FGraphs[n] = NewGraph(sheet);
            PutOnSheet(n);
            ShowPageControl();
        } else {
            FGraphs[n] = NewGraph(splitter->GetPane(1));
        }
    }
    ++FGraphCount;
}

void TKZMultiGraph::RemoveGraph() {
    if (FGraphCount < 2) {
        return;
    }
    const int n = FGraphCount - 1;
    const bool tabs = GetMultiGraphType() == MGT_Tabs;
    if (n % 2 == 1) {
        if (n == 1) {
            FGraphParents[0] = this;
            FGraphs[0]->SetParent(this);
            FPageControl->SetVisible(false);
            FGraphs[0]->SetBevelInner(FBevelInner);
            FGraphs[0]->SetBevelOuter(FBevelOuter);
        } else {
            TPTPane* pane = FSplitters[n - 2]->GetPane(1);
            FGraphParents[n - 1] = pane;
            if (tabs) {
                FGraphs[n - 1]->SetParent(Sheet(n - 1));
                ShowPageControl();
            } else {
                FGraphs[n - 1]->SetParent(pane);
            }
        }
    } else {
        FSplitters[n == 2 ? 0 : n - 3]->SetParent(this);
    }
    // The splitter takes graph n along in panes, the sheet in tabs.
    TPTSplitter* splitter = FSplitters[n - 1];
    TTabSheet* sheet = Sheet(n);
    FSplitters[n - 1] = nullptr;
    FGraphs[n] = nullptr;
    FGraphParents[n] = nullptr;
    FSourceIndex[n] = -1;
    FreeComponent(splitter);
    FreeComponent(sheet);
    if (n % 2 == 0) {
        if (tabs) {
            ShowPageControl();
        } else {
            FPageControl->SendToBack();
            FPageControl->SetVisible(false);
        }
    }
    FGraphCount = n;
}

void TKZMultiGraph::SetGraphCount(int count) {
    count = std::clamp(count, 1, MaxGraphs);
    while (FGraphCount > count) {
        RemoveGraph();
    }
    while (FGraphCount < count) {
        AddGraph();
    }
}

TKZGraph* TKZMultiGraph::GetGraph(int i) const {
    return i < 0 || i >= MaxGraphs ? FGraphs[0] : FGraphs[i];
}

TPTSplitter* TKZMultiGraph::GetSplitter(int k) const {
    return k < 0 || k >= MaxGraphs - 1 ? nullptr : FSplitters[k];
}

TWinControl* TKZMultiGraph::GetGraphParent(int i) const {
    return i < 0 || i >= MaxGraphs ? nullptr : FGraphParents[i];
}

// ---------------------------------------------------------------------------
// Data

namespace {

// Whether the array is split into graphs, one for each sub-array it can draw.
bool SplitIntoGraphs(const TXYZArray& array) {
    return array.HasZAxis() && (array.Z.GetAxisFlags() & 0x80) != 0;
}

// The index of the first sub-array from `j` on that a graph of a split array
// shows; the count of sub-arrays when there is none.
unsigned NextGraphed(const TXYZArray& array, unsigned j) {
    while (j < array.Z.size() && !array.Z[j].IsPartiallyGraphable()) {
        ++j;
    }
    return j;
}

} // namespace

int TKZMultiGraph::GraphsFor(const TXYZArray& array) {
    if (!SplitIntoGraphs(array)) {
        return 1;
    }
    int k = 0;
    for (unsigned j = NextGraphed(array, 0); j < array.Z.size() && k < MaxGraphs;
         j = NextGraphed(array, j + 1)) {
        ++k;
    }
    return k;
}

void TKZMultiGraph::PlotArray(const TXYZArray& array, const TGraphAhead* ahead) {
    if (FPageControl->GetPageCount() == 0) {
        NewTabSheet();
    }
    if (SplitIntoGraphs(array)) {
        const unsigned subArrays = array.Z.size();
        const int k = GraphsFor(array);
        SetGraphCount(k);
        // Graph 0 keeps what it showed, but says why nothing new came.
        FGraphs[0]->SetNotShownText(k == 0 ? NotShownReason(array) : AnsiString());
        int i = 0;
        for (unsigned j = NextGraphed(array, 0); j < subArrays && i < k;
             j = NextGraphed(array, j + 1)) {
            const TXYZArray& sub = array.Z[j];
            TKZGraph* graph = FGraphs[i];
            TTabSheet* sheet = Sheet(i);
            if (array.HasXAxis() && j < array.X.size()) {
                graph->SetDefaultTitle(array.X.GetFormattedData(static_cast<int>(j)));
                if (sheet != nullptr) {
                    sheet->SetCaption(graph->GetTitle());
                }
            } else if (sheet != nullptr) {
                sheet->SetCaption(IntToStr(i + 1));
            }
            // The first graph shows what PrepareAhead prepared.
            if (i == 0 && ahead != nullptr) {
                graph->Plot(sub, ahead);
            } else {
                graph->Plot(sub);
            }
            FSourceIndex[i] = static_cast<int>(j);
            ++i;
        }
        return;
    }
    SetGraphCount(1);
    if (ahead != nullptr) {
        FGraphs[0]->Plot(array, ahead);
    } else {
        FGraphs[0]->Plot(array);
    }
    FSourceIndex[0] = -1;
}

std::unique_ptr<TGraphAhead> TKZMultiGraph::PrepareAhead(const TXYZArray& array) {
    // The first graph is the one shown first: it plots the first sub-array
    // it can draw when the array is split into graphs, else the whole array.
    if (SplitIntoGraphs(array)) {
        const unsigned j = NextGraphed(array, 0);
        if (j < array.Z.size()) {
            return TKZGraph::PrepareAhead(array.Z[j], DefaultAutoReduce);
        }
        return nullptr;
    }
    return TKZGraph::PrepareAhead(array, DefaultAutoReduce);
}

void TKZMultiGraph::Clear() {
    for (int i = 0; i < FGraphCount; ++i) {
        FGraphs[i]->Clear(-1);
    }
}

void TKZMultiGraph::ThreadsafePlot(const TXYZArray& array) {
    FThreadInput.Offer(array);
}

void TKZMultiGraph::WMThreadInput(TMessage&) {
    FThreadInput.Consume([this](const TXYZArray& array) { Plot(array); });
}

void TKZMultiGraph::CreateWnd() {
    TCustomControl::CreateWnd();
    FThreadInput.WindowCreated(GetWindowHandle());
}

void TKZMultiGraph::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_THREADINPUT:
        WMThreadInput(message);
        return;
    case WM_DESTROY:
    case WM_NCDESTROY:
        // Workers stop posting before the handle dies.
        FThreadInput.WindowDestroyed();
        break;
    default:
        break;
    }
    TCustomControl::Dispatch(message);
}

void TKZMultiGraph::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // Its own paint fills the client area; the graphs and splitters on it
    // paint themselves and must not be painted over.
    params.Style |= WS_CLIPCHILDREN;
}

void TKZMultiGraph::Paint() {
    // The graphs cover the control; what shows between them is its colour.
    TCanvas* canvas = GetCanvas();
    canvas->GetBrush()->SetColor(GetColor());
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->FillRect(GetClientRect());
}

// ---------------------------------------------------------------------------
// Layout and the active graph

TMultiGraphType TKZMultiGraph::GetMultiGraphType() const {
    if (FMultiGraphType != MGT_Default) {
        return FMultiGraphType;
    }
    if (DefaultGraphSettings.Loaded) {
        return DefaultGraphSettings.TabsOverPanes ? MGT_Tabs : MGT_Panes;
    }
    return MGT_Default;
}

AnsiString TKZMultiGraph::CaptionOf(int i) const {
    const AnsiString title = FGraphs[i]->GetTitle();
    return title.IsEmpty() ? IntToStr(i + 1) : title;
}

void TKZMultiGraph::SetMultiGraphType(TMultiGraphType type) {
    if (type == FMultiGraphType) {
        return;
    }
    FMultiGraphType = type;
    if (GetMultiGraphType() == MGT_Tabs) {
        FPageControl->SetActivePageIndex(FActiveIndex);
        for (int k = 0; k < FGraphCount - 1; ++k) {
            FSplitters[k]->SetVisible(false);
        }
        if (FGraphCount < 2) {
            return;
        }
        for (int i = 0; i < FGraphCount; ++i) {
            PutOnSheet(i);
            Sheet(i)->SetCaption(CaptionOf(i));
        }
        ShowPageControl();
    } else {
        // A page control with no active page leaves the active graph alone.
        const int page = FPageControl->GetActivePageIndex();
        if (page >= 0) {
            FActiveIndex = page;
        }
        FPageControl->SetVisible(false);
        if (FGraphCount < 2) {
            return;
        }
        for (int i = 0; i < FGraphCount; ++i) {
            PutInPane(i);
        }
        for (int k = 0; k < FGraphCount - 1; ++k) {
            FSplitters[k]->SetVisible(true);
            FSplitters[k]->BringToFront();
        }
    }
}

int TKZMultiGraph::GetActiveGraphIndex() const {
    if (GetMultiGraphType() == MGT_Tabs) {
        if (FGraphCount < 2) {
            return 0;
        }
        return std::max(0, FPageControl->GetActivePageIndex());
    }
    return FActiveIndex >= 0 && FActiveIndex < FGraphCount ? FActiveIndex : 0;
}

void TKZMultiGraph::SetActiveGraphIndex(int i) {
    FActiveIndex = i;
    if (GetMultiGraphType() == MGT_Tabs) {
        FPageControl->SetActivePageIndex(std::min(i, FGraphCount - 1));
    }
    if (i >= 0 && i < FGraphCount) {
        TKZGraph* graph = FGraphs[i];
        if (graph->Showing() && graph->CanFocus()) {
            graph->SetFocus();
        }
    }
}

int TKZMultiGraph::GetSourceIndex(int i) const {
    return i >= 0 && i < FGraphCount ? FSourceIndex[i] : -1;
}

void TKZMultiGraph::SetActiveSourceIndex(unsigned source) {
    for (int i = 0; i < FGraphCount; ++i) {
        if (FSourceIndex[i] >= 0 && static_cast<unsigned>(FSourceIndex[i]) == source) {
            SetActiveGraphIndex(i);
            return;
        }
    }
}

int TKZMultiGraph::IndexOfGraph(TObject* graph) const {
    for (int i = 0; i < FGraphCount; ++i) {
        if (FGraphs[i] == graph) {
            return i;
        }
    }
    return -1;
}

void TKZMultiGraph::GraphEnter(TObject* sender) {
    const int i = IndexOfGraph(sender);
    if (i >= 0) {
        FActiveIndex = i;
    }
}

void TKZMultiGraph::GraphChanged(TObject* sender) {
    const int i = IndexOfGraph(sender);
    if (i < 0 || GetMultiGraphType() != MGT_Tabs || FGraphCount < 2) {
        return;
    }
    if (TTabSheet* sheet = Sheet(i)) {
        sheet->SetCaption(CaptionOf(i));
    }
}

// ---------------------------------------------------------------------------
// What every graph gets

bool TKZMultiGraph::OnSheet(int i) const {
    return dynamic_cast<TTabSheet*>(FGraphs[i]->GetParent()) != nullptr;
}

void TKZMultiGraph::SetBevelInner(TPanelBevel value) {
    FBevelInner = value;
    for (int i = 0; i < FGraphCount; ++i) {
        // Graphs on tab sheets wear no bevels; they get these when they
        // return to their panes.
        if (!OnSheet(i)) {
            FGraphs[i]->SetBevelInner(value);
        }
    }
}

void TKZMultiGraph::SetBevelOuter(TPanelBevel value) {
    FBevelOuter = value;
    for (int i = 0; i < FGraphCount; ++i) {
        if (!OnSheet(i)) {
            FGraphs[i]->SetBevelOuter(value);
        }
    }
}

void TKZMultiGraph::SetBevelWidth(int value) {
    FBevelWidth = value;
    for (int i = 0; i < FGraphCount; ++i) {
        FGraphs[i]->SetBevelWidth(value);
    }
}

void TKZMultiGraph::SetGraphBorderWidth(int value) {
    FBorderWidth = value;
    for (int i = 0; i < FGraphCount; ++i) {
        FGraphs[i]->SetBorderWidth(value);
    }
}

void TKZMultiGraph::SetFontSize(int points) {
    FFontSize = points;
    for (int i = 0; i < FGraphCount; ++i) {
        FGraphs[i]->SetFontSize(points);
    }
}

void TKZMultiGraph::SetGraphsEnabled(bool on) {
    if (on == FGraphsEnabled) {
        return;
    }
    FGraphsEnabled = on;
    for (int i = 0; i < FGraphCount; ++i) {
        FGraphs[i]->SetEnabled(on);
    }
}

void TKZMultiGraph::SetAutoReduce(bool on) {
    if (on == FAutoReduce) {
        return;
    }
    FAutoReduce = on;
    for (int i = 0; i < FGraphCount; ++i) {
        FGraphs[i]->SetAutoReduce(on);
    }
}

void TKZMultiGraph::SetAutoHideMode(TAutoHideMode mode, int n) {
    if (mode == FAutoHideMode && n == FAutoHideCount) {
        return;
    }
    FAutoHideMode = mode;
    FAutoHideCount = n;
    for (int i = 0; i < FGraphCount; ++i) {
        FGraphs[i]->SetAutoHideMode(mode, n);
    }
}

// ---------------------------------------------------------------------------
// Linked graphs

void TKZMultiGraph::UpdateLinkedGraphs(TKZGraph* source) {
    if (FUpdatingLinks || source == nullptr) {
        return;
    }
    FUpdatingLinks = true;
    try {
        TMemoryStream stream;
        TWriter writer(&stream, 4096);
        TReader reader(&stream, 4096);
        int linked = 0;
        for (int i = 0; i < FGraphCount; ++i) {
            if (FGraphs[i]->GetLinked() != 0) {
                ++linked;
            }
        }
        if (linked < 2) {
            // Each SetLinked comes back here and returns at once.
            for (int i = 0; i < FGraphCount; ++i) {
                FGraphs[i]->SetLinked(1);
            }
        }
        writer.SetPosition(0);
        source->WriteSettings(&writer);
        writer.FlushBuffer();
        for (int i = 0; i < FGraphCount; ++i) {
            TKZGraph* graph = FGraphs[i];
            if (graph == source || graph->GetLinked() == 0) {
                continue;
            }
            reader.SetPosition(0);
            graph->ReadSettings(&reader, true);
        }
    } catch (...) {
        FUpdatingLinks = false;
        throw;
    }
    FUpdatingLinks = false;
}
