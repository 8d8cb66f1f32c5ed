#pragma once
// The Windows interface's seams upward, as the window layer's own sources
// see them; not for code outside the layer.
//
// The Windows interface links nothing above it. What it needs of the layers
// above it asks of two interfaces that those layers implement and install
// before main() runs (BindLayers.cpp of the class library, linked whole into
// every program that links `gui`): the toolkit's (its application, the hosts
// of top-level windows, the native control classes, the windows' own scroll
// bars) and the class library's (the menu band, the clipboard the window
// classes cut to and paste from, the services joining the toolkit's start).
// Until one is installed the Windows interface runs without it: no built-in
// control classes, no hosts, no menu band, an empty clipboard, and
// EnsureGuiToolkit refuses to start. UI thread only, like the calls that
// reach them.

#include "WinUser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace winlayer {

class ToolkitIntegration {
public:
    virtual ~ToolkitIntegration() = default;

    // Starts the toolkit's application object (EnsureGuiToolkit, once).
    virtual void CreateApplication(int& argc, char** argv) = 0;
    // Registers a built-in control class on first use; false for other names.
    virtual bool RegisterBuiltInClass(const char* name) = 0;
    // A top-level window was shown, hidden, moved, resized or retitled.
    virtual void TopLevelChanged(HWND top) = 0;
    // Something was drawn on a top-level window's surface (surface
    // coordinates).
    virtual void SurfaceDrawn(HWND top, const RECT& box) = 0;
    // Shows what was drawn on a top-level window's host at once.
    virtual void RepaintHostNow(HWND top) = 0;
    // Puts on the screen at once whatever was drawn on any surface and not
    // shown yet; returns at once when nothing was drawn since the last time.
    virtual void ShowDrawnSurfaces() = 0;
    // Natives (and the menu band and the windows' own scroll bars) follow
    // their windows: placement, visibility, mask, parent host.
    virtual void SyncNatives(HWND top) = 0;
    // SC_VSCROLL and SC_HSCROLL: a press at `screen` on the window's own bar,
    // tracked until the button is released or the capture is lost.
    virtual void TrackWindowScrollBar(HWND hwnd, bool vertical, POINT screen) = 0;
    // SetScrollInfo and GetScrollInfo of a window's own bar, SB_HORZ or
    // SB_VERT: the window classes drawn by the Windows interface set their
    // bars through these.
    virtual int SetWindowScrollInfo(HWND hwnd, int bar, const SCROLLINFO& info, BOOL redraw) = 0;
    virtual BOOL GetWindowScrollInfo(HWND hwnd, int bar, SCROLLINFO& info) = 0;
    // Test kit: natives composed over a window's captured surface pixels.
    virtual void ComposeNatives(HWND hwnd, std::vector<uint32_t>& pixels, int width,
                                int height) = 0;
    // Test kit: the scroll bars of a window's children (and, with `whole`, its
    // own) composed over its captured pixels.
    virtual void ComposeWindowBars(HWND hwnd, std::vector<uint32_t>& pixels, int width, int height,
                                   bool whole) = 0;
    // A native edit's text cursor, the top left of its line, in the window's
    // client coordinates; false for any other window.
    virtual bool EditCaretPos(HWND hwnd, POINT& at) = 0;
};

class ClassLibraryIntegration {
public:
    virtual ~ClassLibraryIntegration() = default;

    // Joins the toolkit's start: the dialog service becomes the runtime
    // layer's ShowMessage and the sound service sounds the layer's beeps.
    virtual void ConnectServices() = 0;
    // DefWindowProc hands the menu band mouse messages on HTMENU and
    // SC_KEYMENU; true when it took them.
    virtual bool MenuBandMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // The band's bar follows its window (SyncNatives).
    virtual void PlaceMenuBand(HWND top) = 0;
    // An MDI frame's non-client paint draws its maximised child's icon and
    // buttons into the band.
    virtual void DrawMdiBandButtons(HWND frame, HDC dc) = 0;
    // The clipboard of the window classes' own cut, copy and paste
    // (GetClipboardText and kin of WinUser.h).
    virtual std::string GetClipboardText() = 0;
    virtual void SetClipboardText(const std::string& bytes) = 0;
    virtual bool GetClipboardUnicodeText(std::u16string& text) = 0;
};

// Installs an integration, kept for the whole run (null: none). Called before
// main() by BindLayers.cpp, and by nothing else.
void SetToolkitIntegration(ToolkitIntegration* toolkit);
void SetClassLibraryIntegration(ClassLibraryIntegration* library);
// The installed integrations; without one, an integration that does nothing
// (and whose CreateApplication aborts: nothing can be drawn without a
// toolkit).
ToolkitIntegration& Toolkit();
ClassLibraryIntegration& ClassLibrary();

} // namespace winlayer
