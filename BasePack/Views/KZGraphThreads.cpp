// The graph control's ways in from other threads: a repaint that runs on
// the UI thread and an array handed over through the thread slot. The
// window handle the slot posts to is its own atomic copy, kept here as the
// window is made and destroyed.

#include "BasePack/Views/KZGraph.h"
#include "BasePack/Views/VCLInterface.h"

#include "platform/gui/UIThread.h"
#include "platform/gui/WinUser.h"

void TKZGraph::InvalidateGraph() {
    if (!ComponentState.Contains(csDesigning) && !IsVCLThread()) {
        // No window state is read here: the UI side looks at the handle.
        Synchronize([this] {
            InvalidateGraph();
            return 0;
        });
        return;
    }
    if (!HandleAllocated()) {
        return;
    }
    PaintGraph();
    Repaint();
}

void TKZGraph::ThreadsafePlot(const TXYZArray& array) {
    FThreadInput.Offer(array);
}

void TKZGraph::WMThreadInput(TMessage&) {
    FThreadInput.Consume([this](const TXYZArray& array) { Plot(array); });
}

void TKZGraph::CreateWnd() {
    TCustomPanel::CreateWnd();
    FThreadInput.WindowCreated(GetHandle());
}

void TKZGraph::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_THREADINPUT:
        WMThreadInput(message);
        return;
    case WM_NCDESTROY:
        FThreadInput.WindowDestroyed();
        break;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(message.LParam) != GetWindowHandle()) {
            MouseCaptureLost();
        }
        break;
    case WM_CANCELMODE:
        MouseCaptureLost();
        break;
    default:
        break;
    }
    TCustomPanel::Dispatch(message);
}
