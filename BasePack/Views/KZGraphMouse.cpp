// What the mouse does on a graph: the program-wide mouse mode decides what a
// left drag does (zoom, pan, zoom to a rectangle, read values, turn a 3-D
// view); a right click opens the settings dialog, a click on the hot corner
// opens the level sliders, and a left drag in the modes without a drag of
// their own moves the graph's data onto another graph.

#include "BasePack/Views/CursorCapture.h"
#include "BasePack/Views/DimSelectGraphFrame.h"
#include "BasePack/Views/KZGraph.h"
#include "BasePack/Views/KZGraphSettings.h"

#include "BasePack/Graph/GraphSettings.h"

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"

#include <algorithm>
#include <cmath>

namespace {

// The hot corner's glyph is this wide and high.
constexpr int HotCornerSize = 17;

// The function-local static is built at the first call, so a runner can be installed at any point
// of start-up. The reference lets SetGraphSettingsRunner replace the value in place; an empty
// runner makes EditGraphSettings fall back on RunSettingsDialog.
TGraphSettingsRunner& SettingsRunner() {
    static TGraphSettingsRunner runner;
    return runner;
}

// The program's settings dialog, freed whatever it raised.
int RunSettingsDialog(TKZGraph* graph, int trace, int& page) {
    const std::unique_ptr<TKZGraphSettings> dialog(
        NewForm<TKZGraphSettings>(graph, trace, page, &graph->GetGraph()));
    const int result = dialog->ShowModal();
    // Read while the dialog still exists, and whatever the result, so a cancelled dialog hands
    // back its page too. If ShowModal throws, page keeps the value it came in with.
    page = dialog->PageControl->GetActivePageIndex();
    return result;
}

TLevelStripMaker& LevelStripMaker() {
    static TLevelStripMaker maker;
    return maker;
}

// The program's strip: the level-slider frame, owned by the graph.
class GraphFrameStrip : public IKZLevelStrip {
public:
    // The raw pointer owns nothing: the graph is the frame's owner and frees it. The frame is
    // given the address of the graph's path, which is why OpenLevelStrip can refresh that path and
    // then only ask for a rebuild.
    GraphFrameStrip(TKZGraph* graph, TDataPath* path, const TXYZArray* array)
        : frame_(new TDimSelectGraphFrame(graph, path, array)) {}
    TWinControl* GetControl() override { return frame_; }
    void RebuildSliders() override { frame_->RebuildSliders(); }
    // OpenLevelStrip calls this at each opening; the assignments replace the earlier handlers, so
    // they do not pile up.
    void SetHandlers(TNotifyEvent change, TNotifyEvent close) override {
        frame_->OnChange = std::move(change);
        frame_->bnCloseUp->OnClick = std::move(close);
    }

private:
    TDimSelectGraphFrame* frame_; // the graph's component
};

// Decides whether Alt changes what a drag does in MouseMove. Temperature and radar graphs do not
// count here, although ShowMouseMarker groups them with the 3-D types for its readout.
bool Is3DView(TGraphType type) {
    return type == GT_Cartesian3D || type == GT_Spherical;
}

// The animation timer's period: a speed read from a file may be anything,
// and neither a zero period nor an overflowing conversion may come of it.
unsigned AnimationInterval(float speed) {
    // The finite test has to come first: a NaN would pass through std::clamp unchanged and reach
    // the integer conversion.
    if (!std::isfinite(speed) || speed <= 0) {
        return 100;
    }
    // Speed 30 gives 33.3, cut to 33 ms. Speed 5000 gives 0.2, cut to 0 and raised to 1. Speed
    // 1e-9 gives 1e12, held at 2147483647 so that the conversion fits.
    const double ms = std::trunc(1000.0 / static_cast<double>(speed));
    return static_cast<unsigned>(std::clamp(ms, 1.0, 2147483647.0));
}

} // namespace

// Hands back the runner it replaces, so that a caller can reinstall it afterwards. Passing an
// empty runner brings the built-in dialog back.
TGraphSettingsRunner SetGraphSettingsRunner(TGraphSettingsRunner runner) {
    TGraphSettingsRunner previous = std::move(SettingsRunner());
    SettingsRunner() = std::move(runner);
    return previous;
}

// OpenLevelStrip asks for a maker only when the graph has no strip yet, so a new maker does not
// change a strip that is already made.
TLevelStripMaker SetLevelStripMaker(TLevelStripMaker maker) {
    TLevelStripMaker previous = std::move(LevelStripMaker());
    LevelStripMaker() = std::move(maker);
    return previous;
}

// ---------------------------------------------------------------------------
// Settings dialog and level sliders

void TKZGraph::EditGraphSettings() {
    // A highlighted trace wins over the one under the mouse; if both are -1, no trace is
    // preselected.
    const int trace = FHighlightTrace >= 0 ? FHighlightTrace : FTraceUnderMouse;
    // A width above 0 marks the level strip as open; it is closed before the dialog starts.
    if (FDimSelectWidth > 0) {
        DimSelectClose(this);
    }
    // The modal dialog runs its own message loop, in which timer ticks would otherwise still
    // arrive.
    FTimer->SetEnabled(false);
    // The timer runs again however the dialog ended, a throw included.
    struct RestartTimer {
        TKZGraph* graph;
        ~RestartTimer() {
            // The period is worked out again because the dialog may have changed the speed. The
            // timer itself starts only if an animation mode is set by then, so choosing no
            // animation leaves it stopped.
            graph->FTimer->SetInterval(AnimationInterval(graph->FGraph.AnimationSpeed));
            if (graph->FGraph.AnimationMode != 0) {
                graph->FTimer->SetEnabled(true);
            }
        }
    } restart{this};
    int page = ActiveSettingsPageIndex;
    // A copy is called, not the shared slot, so a runner that installs another one while it runs
    // does not destroy itself.
    const TGraphSettingsRunner runner = SettingsRunner();
    const int result = runner ? runner(this, trace, page) : RunSettingsDialog(this, trace, page);
    if (result == mrOk) {
        // The dialog may have changed the data path and the order of dimensions, after which the
        // old trace numbers need not mean the same traces.
        FHighlightTrace = -1;
        FTraceUnderMouse = -1;
        if (OnChange) {
            OnChange(this);
        }
        UpdateLinkedGraphs();
        InvalidateGraph();
    }
    // Stored for Cancel as well as for Ok, but not after a throw.
    ActiveSettingsPageIndex = page;
}

// Makes the strip at the first opening and reuses it later. The path is refreshed before either
// branch, because the strip works on FDimSelectPath through the pointer it was given.
void TKZGraph::OpenLevelStrip() {
    FDimSelectPath = FGraph.GetValidDataPath();
    if (FDimSelectStrip) {
        FDimSelectStrip->RebuildSliders();
    } else {
        const TLevelStripMaker maker = LevelStripMaker();
        if (maker) {
            FDimSelectStrip = maker(this, &FDimSelectPath, &FGraph.GetTransposedArray());
        } else {
            FDimSelectStrip = std::make_unique<GraphFrameStrip>(this, &FDimSelectPath,
                                                                &FGraph.GetTransposedArray());
        }
        // An installed maker may answer null. Nothing is shown then, and FDimSelectWidth keeps its
        // value, so the strip does not count as open.
        if (!FDimSelectStrip) {
            return;
        }
        FDimSelectFrame = FDimSelectStrip->GetControl();
    }
    FDimSelectFrame->SetParent(this);
    FDimSelectFrame->Show();
    FDimSelectStrip->SetHandlers([this](TObject* sender) { DimSelectChange(sender); },
                                 [this](TObject* sender) { DimSelectClose(sender); });
    // From here on the non-zero width tells EditGraphSettings that there is a strip to close.
    FDimSelectWidth = FDimSelectFrame->GetWidth();
    // Left set, the flag would make the next click open the strip again until a MouseMove worked
    // it out anew.
    FHotCorner = false;
    Repaint();
}

// ---------------------------------------------------------------------------
// The rubber band

// Drawn in XOR straight onto the window, over the painted plot: drawing it
// again erases it.
void TKZGraph::DrawZoomBand() {
    if (!HandleAllocated()) {
        return;
    }
    const HWND window = GetHandle();
    const HDC dc = GetDC(window);
    if (dc == nullptr) {
        return;
    }
    const int b = GetFrameWidth();
    // FZoomRect is kept in plot coordinates, which start inside the frame; the window's include
    // it. With a frame of 2, a left edge of 10 is drawn at 12.
    RECT rect{FZoomRect.Left + b, FZoomRect.Top + b, FZoomRect.Right + b, FZoomRect.Bottom + b};
    DrawFocusRect(dc, &rect);
    ReleaseDC(window, dc);
    // Flipped only after a real draw. The early returns leave it alone, so it keeps telling
    // whether the band is on the screen.
    FBandDrawn = !FBandDrawn;
}

// Erases the band if the capture goes away in the middle of a drag. MouseUp erases it before
// releasing the capture, so this finds FBandDrawn false then and does not draw it back.
void TKZGraph::MouseCaptureLost() {
    if (FBandDrawn) {
        DrawZoomBand();
    }
}

// ---------------------------------------------------------------------------
// Mouse handlers

void TKZGraph::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (CanFocus()) {
        SetFocus();
    }
    if (FShowFocusRect && !FFocusDrawn) {
        DrawFocus();
        FFocusDrawn = true;
    }
    // The right button ends here in either case: it neither starts a drag nor reaches the
    // inherited handler. Playback needs Shift, loaded defaults and a file name; otherwise the
    // dialog opens.
    if (button == mbRight) {
        if (DefaultGraphSettings.Loaded && shift.Contains(ssShift) &&
            !DefaultGraphSettings.GPIBPlaybackFile.IsEmpty()) {
            PlaybackGPIB(DefaultGraphSettings.GPIBPlaybackFile);
        } else {
            EditGraphSettings();
        }
        return;
    }
    if (FHotCorner) {
        OpenLevelStrip();
    }
    if (!FGraph.IsGraphValid()) {
        return;
    }
    const TGraphMouseMode mode = FGraphMouseMode;
    if (mode != GMM_None) {
        const int b = GetFrameWidth();
        const TPoint point(x - b, y - b);
        if (!FGraph.IsInGraph(point.x, point.y)) {
            return;
        }
        if (button == mbLeft) {
            // The capture doubles as the sign that a drag is under way: MouseMove and MouseUp test
            // it rather than a flag of their own.
            SetMouseCapture(true);
            FDragStart = point;
            // A click highlights the trace under the mouse. Outside Marker mode MouseMove keeps
            // that at -1, so a click there removes the highlight. The graph is redrawn only if
            // something changed.
            if (FHighlightTrace != FTraceUnderMouse) {
                FHighlightTrace = FTraceUnderMouse;
                InvalidateGraph();
            }
            if (mode == GMM_ZoomRect && FGraph.GetActualGraphType() == GT_Cartesian) {
                // The band starts empty at the pressed point and is drawn at once, so the first
                // MouseMove has a band to erase like any later one.
                FZoomRect = TRect(point.x, point.y, point.x, point.y);
                FBandDrawn = false;
                DrawZoomBand();
            }
        }
    }
    // In these two modes a captured MouseMove changes no view, which leaves the left button free
    // for the data drag that DoEndDrag completes.
    if (button == mbLeft && (mode == GMM_None || mode == GMM_Marker)) {
        BeginDrag(false);
    }
    TCustomPanel::MouseDown(button, shift, x, y);
}

void TKZGraph::MouseMove(TShiftState shift, int x, int y) {
    const int b = GetFrameWidth();
    // The corner is hot only if the data path has levels to choose. In a control 400 wide with a
    // frame of 2, it covers x above 381 and y below 19.
    const bool hot = FGraph.GetValidDataPath().size() > 0 && x > GetWidth() - (b + HotCornerSize) &&
                     y < b + HotCornerSize;
    if (hot != FHotCorner) {
        FHotCorner = hot;
        Repaint();
    }
    if (!FGraph.IsGraphValid()) {
        return;
    }
    const TPoint point(x - b, y - b);
    const TGraphMouseMode mode = FGraphMouseMode;
    const bool captured = GetMouseCapture();
    // During a drag the cursor stays as it was, even when the pointer leaves the plot.
    if (!captured) {
        if (FGraph.IsInGraph(point.x, point.y)) {
            switch (mode) {
            case GMM_XYZoom:
                SetCursor(crZoomCursor);
                break;
            case GMM_XYPan:
            case GMM_Rotate3D:
                SetCursor(crGrabCursor);
                break;
            case GMM_ZoomRect:
                SetCursor(crZoomWindowCursor);
                break;
            case GMM_Marker:
                SetCursor(crCrosshairCursor);
                break;
            case GMM_None:
                break;
            }
        } else {
            SetCursor(crDefault);
        }
    }
    if (mode == GMM_Marker) {
        ShowMouseMarker(x, y);
    } else {
        FTraceUnderMouse = -1;
        if (captured && mode == GMM_ZoomRect) {
            if (FGraph.GetActualGraphType() != GT_Cartesian) {
                return;
            }
            // The old band must be erased while FZoomRect still holds its place; drawing after the
            // change would leave the old outline on the screen.
            if (FBandDrawn) {
                DrawZoomBand();
            }
            const TRect& plot = FGraph.GetGraphRect();
            // std::clamp needs its lower bound first, and the edges are ordered here so that a
            // reversed plot rectangle also works.
            const int cx = std::clamp(point.x, std::min(plot.Left, plot.Right),
                                      std::max(plot.Left, plot.Right));
            const int cy = std::clamp(point.y, std::min(plot.Top, plot.Bottom),
                                      std::max(plot.Top, plot.Bottom));
            // Keeps Left <= Right and Top <= Bottom whichever way the mouse goes: from (100, 80)
            // to (60, 120) gives (60, 80, 100, 120).
            FZoomRect = TRect(std::min(FDragStart.x, cx), std::min(FDragStart.y, cy),
                              std::max(FDragStart.x, cx), std::max(FDragStart.y, cy));
            DrawZoomBand();
            return;
        }
        if (captured && mode != GMM_None) {
            // The step since the last mouse event, not since the button went down, because
            // FDragStart is moved along below.
            const int dx = point.x - FDragStart.x;
            const int dy = point.y - FDragStart.y;
            const bool alt3D = Is3DView(FGraph.GetActualGraphType()) && shift.Contains(ssAlt);
            const bool withShift = shift.Contains(ssShift);
            // Shift wins when both keys are down.
            const bool withCtrl = !withShift && shift.Contains(ssCtrl);
            switch (mode) {
            case GMM_XYZoom:
                if (withShift) {
                    FGraph.ZoomMax(dx, dy, alt3D);
                } else if (withCtrl) {
                    FGraph.ZoomMin(dx, dy, alt3D);
                } else {
                    FGraph.Zoom(dx, dy, alt3D);
                }
                break;
            case GMM_XYPan:
                if (withShift) {
                    FGraph.Pan3DIcon(dx, dy);
                } else if (withCtrl) {
                    FGraph.Pan3D(dx, dy);
                } else {
                    FGraph.Pan(dx, dy, alt3D);
                }
                break;
            case GMM_Rotate3D:
                // With Alt, Shift and Ctrl make the same calls as in pan mode, so a 3-D view can
                // be moved without leaving the rotate mode.
                if (alt3D) {
                    if (withShift) {
                        FGraph.Pan3DIcon(dx, dy);
                    } else if (withCtrl) {
                        FGraph.Pan3D(dx, dy);
                    } else {
                        FGraph.Zoom3DIcon(dx, dy);
                    }
                } else if (withShift) {
                    FGraph.Aspect3D(dx, dy);
                } else if (withCtrl) {
                    FGraph.Zoom3D(dx, dy);
                } else {
                    FGraph.Rotate3D(dx, dy);
                }
                break;
            default:
                break;
            }
            InvalidateGraph();
            UpdateLinkedGraphs();
            FDragStart = point;
        }
    }
    TCustomPanel::MouseMove(shift, x, y);
}

void TKZGraph::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button != mbLeft) {
        TCustomPanel::MouseUp(button, shift, x, y);
        return;
    }
    if (GetMouseCapture() && FGraphMouseMode == GMM_ZoomRect &&
        FGraph.GetActualGraphType() == GT_Cartesian) {
        if (FBandDrawn) {
            DrawZoomBand();
        }
        // A plain click, or a drag along one line only, leaves an empty side and does not zoom.
        if (FZoomRect.Width() != 0 && FZoomRect.Height() != 0) {
            double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
            bool onInk = false;
            TCanvas* canvas = FBitmap->GetCanvas();
            // Pixel rows count downwards, so the axis minimums are read at the bottom left corner
            // and the maximums at the top right.
            const bool lower =
                FGraph.ReadGraphPoint(FZoomRect.Left, FZoomRect.Bottom, xMin, yMin, onInk, canvas);
            const bool upper =
                FGraph.ReadGraphPoint(FZoomRect.Right, FZoomRect.Top, xMax, yMax, onInk, canvas);
            // Corners that read the same value on an axis would make a range
            // of nothing.
            if (lower && upper && xMin != xMax && yMin != yMax) {
                FGraph.SetScale(xMax, yMax, xMin, yMin);
                InvalidateGraph();
                UpdateLinkedGraphs();
            }
        }
    }
    // Released only now, since the zoom above runs only while the capture is held.
    if (GetMouseCapture()) {
        SetMouseCapture(false);
    }
    TCustomPanel::MouseUp(button, shift, x, y);
}

// ---------------------------------------------------------------------------
// Readout

void TKZGraph::ShowMouseMarker(int x, int y) {
    const int b = GetFrameWidth();
    double first = 0, second = 0;
    bool onInk = false;
    if (!FGraph.ReadGraphPoint(x - b, y - b, first, second, onInk, FBitmap->GetCanvas())) {
        SetHint("");
        SetShowHint(false);
        return;
    }
    const TGraphType type = FGraph.GetActualGraphType();
    AnsiString hint;
    if (type == GT_Cartesian3D || type == GT_Spherical || type == GT_Temperature ||
        type == GT_Radar) {
        hint = "R = " + FloatToStr(second);
        FTraceUnderMouse = -1;
    } else {
        // Real arithmetic: whole pixels of a graph taller than two would
        // make the tolerance nothing.
        const double tolerance = GetHeight() > 0 ? 2.0 / GetHeight() : 0.0;
        int trace = -1;
        double value = 0;
        AnsiString name;
        const bool found =
            FGraph.FindClosestTracePoint(first, second, tolerance, trace, value, name);
        // Without a visible trace there is nothing to name.
        if (trace >= 0 && (found || onInk)) {
            if (type == GT_Polar) {
                hint = "Trace:  " + name + "\r\nR = " + FloatToStr(value) +
                       "\r\n angle = " + FloatToStr(first);
            } else {
                hint = "Trace:  " + name + "\r\nX = " + FloatToStr(first) +
                       "\r\n Y = " + FloatToStr(value);
            }
            FTraceUnderMouse = trace;
        } else {
            if (type == GT_Polar) {
                hint = "R = " + FloatToStr(second) + "\r\n angle = " + FloatToStr(first);
            } else {
                hint = "X = " + FloatToStr(first) + "\r\n Y = " + FloatToStr(second);
            }
            FTraceUnderMouse = -1;
        }
    }
    SetHint(hint);
    SetShowHint(true);
    Application->SetHint(hint);
    Application->ActivateHint(ClientToScreen(TPoint(x, y)));
}
