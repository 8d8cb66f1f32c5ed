#pragma once
// A rich edit that can raise and lower the selected characters, for the
// list view's rich-text cells.

#include "platform/gui/ComCtrls.h"

class TVelaRichEdit : public TRichEdit {
public:
    using TRichEdit::TRichEdit;

    // The vertical offset of the selected characters in twips.
    void SelFormat(int offset);
    void SelNormal() { SelFormat(0); }
    void SelSubscript() { SelFormat(-40); }
    void SelSuperscript() { SelFormat(40); }
};
