#pragma once
// The hidden rich edit the RTF fuzz target and its seed maker load into and
// save from, and what the target compares: the text and every character's
// look as the control reports them.

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/RichEdit.h"
#include "platform/rtl/Classes.h"
#include "tests/support/RichEditStreams.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace qvfuzz {

// One rich edit for the process, on a form never shown: painting needs no
// screen.
inline TRichEdit* HiddenRichEdit() {
    static TRichEdit* rich = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureGuiToolkit();
        auto* form = new TForm(nullptr);
        form->SetBounds(0, 0, 300, 200);
        auto* edit = new TRichEdit(form);
        edit->SetVisible(false);
        edit->SetParent(form);
        edit->GetDefAttributes()->SetName("Arial");
        edit->GetDefAttributes()->SetSize(10);
        return edit;
    }();
    return rich;
}

using ::LoadRtf;
using ::SavedRtf;

struct CharLook {
    std::string face;
    LONG twips = 0;
    DWORD effects = 0;
    COLORREF colour = 0;

    bool operator==(const CharLook&) const = default;
};

struct RichContent {
    std::u16string text;
    std::vector<CharLook> looks;

    bool operator==(const RichContent&) const = default;
};

inline RichContent ContentOf(TRichEdit* rich) {
    const HWND h = rich->GetHandle();
    RichContent c;
    GETTEXTLENGTHEX gl{GTL_DEFAULT, CP_UNICODE};
    const auto length =
        static_cast<size_t>(SendMessageA(h, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gl), 0));
    c.text.assign(length + 1, u'\0');
    GETTEXTEX gt{static_cast<DWORD>(c.text.size() * sizeof(char16_t)), GT_DEFAULT, CP_UNICODE,
                 nullptr, nullptr};
    c.text.resize(static_cast<size_t>(SendMessageA(h, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                                                   reinterpret_cast<LPARAM>(c.text.data()))));
    for (size_t i = 0; i < c.text.size(); ++i) {
        CHARRANGE one{static_cast<LONG>(i), static_cast<LONG>(i + 1)};
        SendMessageA(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
        CHARFORMAT2A cf{};
        cf.cbSize = sizeof cf;
        SendMessageA(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        const DWORD effects =
            cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_AUTOCOLOR);
        c.looks.push_back(CharLook{cf.szFaceName, cf.yHeight, effects,
                                   (effects & CFE_AUTOCOLOR) != 0 ? 0 : cf.crTextColor});
    }
    return c;
}

} // namespace qvfuzz
