#pragma once
// Shared by the painting and the printing of cells; not for users of the
// grid.

#include "ZuroRova.h"

namespace zurorova_detail {

bool HasCrLf(const WideString& text);
bool EndsWithCrLf(const WideString& text);
// Fills the rectangle with the colour; nothing for an empty one.
void FillWith(HDC dc, const TRect& r, TColor colour);
int DrawWide(TCanvas* canvas, const WideString& text, TRect& r, UINT flags);
// The height a text takes in the rectangle's width with the flags.
int MeasureHeight(TCanvas* canvas, const WideString& text, const TRect& r, UINT flags);

} // namespace zurorova_detail
