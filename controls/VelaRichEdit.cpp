// The list view's rich edit: raised and lowered characters.

#include "controls/VelaRichEdit.h"

#include "platform/gui/RichEdit.h"

// Only the offset changes; the selection's other formats stay.
void TVelaRichEdit::SelFormat(int offset) {
    CHARFORMAT2A cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_OFFSET;
    cf.yOffset = offset;
    SendMessageA(GetHandle(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}
