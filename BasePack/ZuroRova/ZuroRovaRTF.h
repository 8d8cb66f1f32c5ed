#pragma once
// Rich text of grid cells drawn and measured through a rich-edit control:
// the control lays the text out on a page rectangle (EM_FORMATRANGE), which
// both paints it onto any device context and tells how much of it fits.
// The control reads the cell's rich text through its stream (a text that is
// no RTF as plain text), the cell's font being the default for what the text
// leaves unsaid.
//
// Each routine works on the rich edit it is given, or, given none, on a
// temporary invisible one parented to `parent` and freed before it returns.
// They run on the UI thread only: the control is a window.

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/RichEdit.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/AnsiString.h"

// The largest height or width the measuring searches reach (pixels): a text
// that needs more measures as this much.
inline constexpr int RTFMeasureLimit = 32767;

// Fills the record for `dc` and a rectangle in its device pixels: both
// contexts are `dc`, the rendering and page rectangles are `rect` in twips
// of the context's resolution, and the range is the whole text.
void InitFormatRange(FORMATRANGE& fr, HDC dc, const TRect& rect);

// Draws the text into `rect` of `dc`: `color` fills the laid-out lines'
// background, `font` gives the text's face, size and colour; disabled text
// is drawn in the system's grey text colour. Lines that do not fit the
// rectangle's height are left out. A scaleX other than 0 (printing) zooms the
// rectangle and the text by scaleX and scaleY through an isotropic mapping of
// the context, which is the caller's again afterwards.
void DrawRTF(TRichEdit* richEdit, TWinControl* parent, HDC dc, const AnsiString& rtf,
             const TRect& rect, TColor color, const TFont& font, TAlignment alignment,
             bool wordWrap, bool enabled, double scaleX, double scaleY);

// The least height (pixels, at least rect's height) at which the whole text
// fits the width of `rect`, laid out for `measureDC`. An empty text measures
// as one empty line.
int MeasureRTFHeight(TRichEdit* richEdit, TWinControl* parent, HDC measureDC, const AnsiString& rtf,
                     const TFont& font, const TRect& rect);

// The width (pixels) the text needs, laid out for `measureDC`: it widens a
// page while the last line that fits is cut by the page's edge, and makes
// the page taller while that line ends its paragraph. An empty text
// measures as the width of "A" in `font` on `measureCanvas`.
int MeasureRTFWidth(TRichEdit* richEdit, TWinControl* parent, HDC measureDC, TCanvas* measureCanvas,
                    const AnsiString& rtf, const TFont& font);
