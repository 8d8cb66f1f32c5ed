#pragma once
// What the list view's topic sources share and nobody else uses: the
// text-format tables, the cell painters that the row painter hands special
// cells to, and the numbers of the control's own timer and cursor.

#include "controls/VelaListView.h"

#include "platform/gui/Windows.h"

#include <array>

namespace vela_listview {

// Text-format flags of the Windows text drawing call.
// Column alignment left, right, centre.
inline constexpr std::array<UINT, 3> Alignments = {DT_LEFT, DT_RIGHT, DT_CENTER};
// WordWrap off, on.
inline constexpr std::array<UINT, 2> WordWraps = {DT_SINGLELINE, DT_WORDBREAK};
// Indexed by "the text holds no carriage return": false, true.
inline constexpr std::array<UINT, 2> EndEllips = {0, DT_END_ELLIPSIS};
// Each TLVExtendedStyle in declaration order.
inline constexpr std::array<DWORD, 8> API_STYLES = {
    LVS_EX_GRIDLINES,      LVS_EX_SUBITEMIMAGES, LVS_EX_CHECKBOXES,       LVS_EX_TRACKSELECT,
    LVS_EX_HEADERDRAGDROP, LVS_EX_FULLROWSELECT, LVS_EX_ONECLICKACTIVATE, LVS_EX_TWOCLICKACTIVATE};

// The auto-scroll timer of a dragged item.
inline constexpr UINT_PTR kScrollTimerId = 1222;
inline constexpr UINT kScrollTimerPeriod = 300;
// The screen cursor shown over links.
inline constexpr TCursor crLinkCursor = 8019;
// A header's owner-draw requests.
inline constexpr UINT kHeaderDrawType = 100;

// The version: 1.6.0.0 of April 2003.
inline constexpr int kVersionNr = 0x01060000;
inline constexpr const char* kVersionMonth = "Apr, 2003";

// The column's alignment as an index of Alignments.
int AlignmentIndex(TAlignment alignment);

// Special cells handed over by the row painter. `rect` is the cell with its
// left edge moved past the check box and image; `selected` whether the cell
// is painted in the selection colours.
void DrawProgressCell(TVelaListView* view, TCanvas* canvas, const TRect& rect,
                      const AnsiString& text);
void DrawRtfCell(TVelaListView* view, TCanvas* canvas, const TRect& rect, int item, int subitem);

// The number of a progress cell's text from its third character on: blanks
// around, an optional sign and decimal digits; 0 for anything else.
int ProgressValue(const AnsiString& text);
// The comparison of two items by the cell texts under `key` (-1 the
// caption, n sub-item n) in the style the application gives for it:
// 1, 0 or -1, before the direction is applied.
int CompareCells(TVelaListView* view, int key, TListItem* item1, TListItem* item2);

} // namespace vela_listview
