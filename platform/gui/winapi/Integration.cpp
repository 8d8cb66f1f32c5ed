// The integrations the layers above install, and what the Windows interface
// does while none is installed.

#include "Integration.h"

#include <cstdio>
#include <cstdlib>

namespace winlayer {

namespace {

class NoToolkit final : public ToolkitIntegration {
public:
    void CreateApplication(int&, char**) override {
        std::fprintf(stderr, "the window layer has no toolkit: the program does not link the "
                             "`gui` target\n");
        std::abort();
    }
    bool RegisterBuiltInClass(const char*) override { return false; }
    void TopLevelChanged(HWND) override {}
    void SurfaceDrawn(HWND, const RECT&) override {}
    void RepaintHostNow(HWND) override {}
    void ShowDrawnSurfaces() override {}
    void SyncNatives(HWND) override {}
    void TrackWindowScrollBar(HWND, bool, POINT) override {}
    int SetWindowScrollInfo(HWND, int, const SCROLLINFO&, BOOL) override { return 0; }
    BOOL GetWindowScrollInfo(HWND, int, SCROLLINFO&) override { return FALSE; }
    void ComposeNatives(HWND, std::vector<uint32_t>&, int, int) override {}
    void ComposeWindowBars(HWND, std::vector<uint32_t>&, int, int, bool) override {}
    bool EditCaretPos(HWND, POINT&) override { return false; }
};

class NoClassLibrary final : public ClassLibraryIntegration {
public:
    void ConnectServices() override {}
    bool MenuBandMessage(HWND, UINT, WPARAM, LPARAM) override { return false; }
    void PlaceMenuBand(HWND) override {}
    void DrawMdiBandButtons(HWND, HDC) override {}
    std::string GetClipboardText() override { return std::string(); }
    void SetClipboardText(const std::string&) override {}
    bool GetClipboardUnicodeText(std::u16string&) override { return false; }
};

// Set before main() and only read after, so plain pointers; constant
// initialisation makes them valid before any constructor runs.
constinit ToolkitIntegration* installedToolkit = nullptr;
constinit ClassLibraryIntegration* installedLibrary = nullptr;

} // namespace

void SetToolkitIntegration(ToolkitIntegration* toolkit) {
    installedToolkit = toolkit;
}

void SetClassLibraryIntegration(ClassLibraryIntegration* library) {
    installedLibrary = library;
}

ToolkitIntegration& Toolkit() {
    if (installedToolkit != nullptr) {
        return *installedToolkit;
    }
    static NoToolkit* none = new NoToolkit; // kept for the whole run
    return *none;
}

ClassLibraryIntegration& ClassLibrary() {
    if (installedLibrary != nullptr) {
        return *installedLibrary;
    }
    static NoClassLibrary* none = new NoClassLibrary; // kept for the whole run
    return *none;
}

} // namespace winlayer

// The window classes' clipboard is the class library's.
std::string GetClipboardText() {
    return winlayer::ClassLibrary().GetClipboardText();
}

void SetClipboardText(const std::string& bytes) {
    winlayer::ClassLibrary().SetClipboardText(bytes);
}

bool GetClipboardUnicodeText(std::u16string& text) {
    return winlayer::ClassLibrary().GetClipboardUnicodeText(text);
}
