// The toolkit installed as the Windows interface's toolkit integration.

#include "Integration.h"
#include "Natives_p.h"
#include "ToolkitIntegration_p.h"

namespace winlayer {

namespace {

class QtToolkit final : public ToolkitIntegration {
public:
    void CreateApplication(int& argc, char** argv) override {
        winlayer::CreateApplication(argc, argv);
    }
    bool RegisterBuiltInClass(const char* name) override {
        return winlayer::RegisterBuiltInClass(name);
    }
    void TopLevelChanged(HWND top) override { winlayer::TopLevelChanged(top); }
    void SurfaceDrawn(HWND top, const RECT& box) override { winlayer::SurfaceDrawn(top, box); }
    void RepaintHostNow(HWND top) override { winlayer::RepaintHostNow(top); }
    void ShowDrawnSurfaces() override { winlayer::ShowDrawnSurfaces(); }
    void SyncNatives(HWND top) override { winlayer::SyncNatives(top); }
    void TrackWindowScrollBar(HWND hwnd, bool vertical, POINT screen) override {
        winlayer::TrackWindowScrollBar(hwnd, vertical, screen);
    }
    int SetWindowScrollInfo(HWND hwnd, int bar, const SCROLLINFO& info, BOOL redraw) override {
        return winlayer::SetWindowScrollInfo(hwnd, bar, info, redraw);
    }
    BOOL GetWindowScrollInfo(HWND hwnd, int bar, SCROLLINFO& info) override {
        return winlayer::GetWindowScrollInfo(hwnd, bar, info);
    }
    void ComposeNatives(HWND hwnd, std::vector<uint32_t>& pixels, int width, int height) override {
        winlayer::ComposeNatives(hwnd, pixels, width, height);
    }
    void ComposeWindowBars(HWND hwnd, std::vector<uint32_t>& pixels, int width, int height,
                           bool whole) override {
        winlayer::ComposeWindowBars(hwnd, pixels, width, height, whole);
    }
    bool EditCaretPos(HWND hwnd, POINT& at) override { return natives::EditCaretPos(hwnd, at); }
};

} // namespace

void BindToolkit() {
    static QtToolkit* toolkit = new QtToolkit; // kept for the whole run
    SetToolkitIntegration(toolkit);
}

} // namespace winlayer
