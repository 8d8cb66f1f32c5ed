// The list view's rich edit: raised and lowered characters.

#include "controls/VelaRichEdit.h"

void TVelaRichEdit::SelFormat(int) {}
