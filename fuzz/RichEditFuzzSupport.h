#pragma once
// The hidden rich edit the RTF fuzz targets and the seed maker load into and
// save from, and what the targets compare: the text, every character's look
// and every paragraph's format as the control reports them; the streams in
// and out through the control's messages.

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/RichEdit.h"
#include "platform/rtl/Classes.h"
#include "tests/support/RichEditStreams.h"

#include <algorithm>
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

// The bytes the callback hands over and the bytes it takes.
struct StreamBuffer {
    std::string bytes;
    size_t at = 0;
};

inline DWORD GiveBytes(ULONG_PTR cookie, BYTE* buffer, LONG size, LONG* done) {
    auto* b = reinterpret_cast<StreamBuffer*>(cookie);
    const size_t n = std::min(static_cast<size_t>(size), b->bytes.size() - b->at);
    std::copy_n(b->bytes.data() + b->at, n, buffer);
    b->at += n;
    *done = static_cast<LONG>(n);
    return 0;
}

inline DWORD TakeBytes(ULONG_PTR cookie, BYTE* buffer, LONG size, LONG* done) {
    reinterpret_cast<StreamBuffer*>(cookie)->bytes.append(reinterpret_cast<const char*>(buffer),
                                                          static_cast<size_t>(size));
    *done = size;
    return 0;
}

// The bytes streamed into the control in the format (SF_RTF, SF_TEXT).
inline void StreamIn(TRichEdit* rich, const std::string& bytes, WPARAM format) {
    StreamBuffer b{bytes, 0};
    EDITSTREAM es{reinterpret_cast<ULONG_PTR>(&b), 0, &GiveBytes};
    SendMessageA(rich->GetHandle(), EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
}

// The control's content streamed out in the format.
inline std::string StreamOut(TRichEdit* rich, WPARAM format) {
    StreamBuffer b;
    EDITSTREAM es{reinterpret_cast<ULONG_PTR>(&b), 0, &TakeBytes};
    SendMessageA(rich->GetHandle(), EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&es));
    return b.bytes;
}

struct ParagraphLook {
    WORD alignment = 0;
    LONG start = 0;
    LONG right = 0;
    LONG offset = 0;

    bool operator==(const ParagraphLook&) const = default;
};

// Each paragraph's alignment and indents; text is the control's, CR
// between paragraphs.
inline std::vector<ParagraphLook> ParagraphsOf(TRichEdit* rich, const std::u16string& text) {
    const HWND h = rich->GetHandle();
    std::vector<ParagraphLook> looks;
    for (size_t start = 0;;) {
        CHARRANGE at{static_cast<LONG>(start), static_cast<LONG>(start)};
        SendMessageA(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
        PARAFORMAT2 pf{};
        pf.cbSize = sizeof pf;
        SendMessageA(h, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
        looks.push_back(
            ParagraphLook{pf.wAlignment, pf.dxStartIndent, pf.dxRightIndent, pf.dxOffset});
        const size_t end = text.find(u'\r', start);
        if (end == std::u16string::npos) {
            return looks;
        }
        start = end + 1;
    }
}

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
