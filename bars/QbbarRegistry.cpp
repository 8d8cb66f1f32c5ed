// The item-class registry and the routines every bar, menu and control
// shares: texts, arrows, glyph cells, mouse-leave tracking, work areas.

#include "bars/Qbbar_p.h"

AnsiString GetTextOf(const AnsiString& caption) {
    std::string text = caption.c_str();
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        result += text[i];
    }
    return AnsiString(result.c_str());
}
