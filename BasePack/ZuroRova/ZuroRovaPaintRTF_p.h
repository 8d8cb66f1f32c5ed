#pragma once
// The painter's road to the rich-text routines (ZuroRovaRTF.h). The rich
// edit's header and the grid's value header each declare an alignment
// named TAlignment with the same values, so no source sees both: the
// painter passes the alignment as its value.

#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/AnsiString.h"

class TRichEdit;

namespace zurorova_paint {

// An invisible rich edit owned by the grid and parented to it.
TRichEdit* MakeHiddenRichEdit(TWinControl* grid);

// DrawRTF at screen scale; alignment 0 left, 1 right, 2 centre.
void DrawCellRTF(TRichEdit* rich, TWinControl* parent, HDC dc, const AnsiString& rtf,
                 const TRect& rect, TColor color, const TFont& font, int alignment, bool wordWrap,
                 bool enabled);

} // namespace zurorova_paint
