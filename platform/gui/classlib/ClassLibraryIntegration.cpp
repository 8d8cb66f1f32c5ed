// The class library installed as the Windows interface's class-library
// integration: its menu band, its clipboard as the window classes' own, and
// its services joining the toolkit's start.

#include "ClassLibraryIntegration_p.h"

#include "Clipbrd.h"
#include "Integration.h"
#include "Menus_p.h"
#include "Services.h"

namespace {

class ClassLibrary final : public winlayer::ClassLibraryIntegration {
public:
    void ConnectServices() override { ::ConnectServices(); }
    bool MenuBandMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        return winlayer::MenuBandMessage(hwnd, msg, wParam, lParam);
    }
    void PlaceMenuBand(HWND top) override { winlayer::PlaceMenuBand(top); }
    void DrawMdiBandButtons(HWND frame, HDC dc) override {
        winlayer::DrawMdiBandButtons(frame, dc);
    }

    std::string GetClipboardText() override { return Clipboard()->GetAsText().std_str(); }
    void SetClipboardText(const std::string& bytes) override {
        Clipboard()->SetAsText(AnsiString(bytes.c_str()));
    }
    bool GetClipboardUnicodeText(std::u16string& text) override {
        TClipboard* clip = Clipboard();
        if (!clip->HasFormat(CF_UNICODETEXT)) {
            return false;
        }
        HGLOBAL h = clip->GetAsHandle(CF_UNICODETEXT);
        if (h == nullptr) {
            return false;
        }
        const auto* units = static_cast<const char16_t*>(GlobalLock(h));
        text = units != nullptr ? std::u16string(units) : std::u16string();
        GlobalUnlock(h);
        return true;
    }
};

} // namespace

void BindClassLibrary() {
    static ClassLibrary* library = new ClassLibrary; // kept for the whole run
    winlayer::SetClassLibraryIntegration(library);
}
