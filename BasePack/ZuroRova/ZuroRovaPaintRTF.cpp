// The painter's road to the rich-text routines (ZuroRovaPaintRTF_p.h).

#include "ZuroRovaPaintRTF_p.h"

#include "ZuroRovaRTF.h"

namespace zurorova_paint {

// Supplies the hidden rich edit for a grid and passes a cell's drawing on to DrawRTF, turning the
// plain alignment number back into TAlignment.
TRichEdit* MakeHiddenRichEdit(TWinControl* grid) {
    auto* rich = new TRichEdit(grid);
    // Hidden before it gets its parent, so it does not flash up.
    rich->SetVisible(false);
    rich->SetParent(grid);
    return rich;
}

void DrawCellRTF(TRichEdit* rich, TWinControl* parent, HDC dc, const AnsiString& rtf,
                 const TRect& rect, TColor color, const TFont& font, int alignment, bool wordWrap,
                 bool enabled) {
    DrawRTF(rich, parent, dc, rtf, rect, color, font, static_cast<TAlignment>(alignment), wordWrap,
            enabled, 1.0, 1.0);
}

} // namespace zurorova_paint
