#pragma once
// What the list view's topic sources share and nobody else uses: the
// text-format tables, the cell painters that the row painter hands special
// cells to, and the numbers of the control's own timer and cursor.

#include "controls/VelaListView.h"

#include "platform/gui/Windows.h"
#include "platform/rtl/ClockService.h"

#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Printing: the texts of the six page-text slots (top left, top right,
// top centre, bottom left, bottom right, bottom centre) of page
// `pageNumber` (from 1) at time `now`.
std::array<AnsiString, 6> PageTexts(const TPrintsettings& settings, int pageNumber, TDateTime now);
// The factor that makes the columns and their spacing fill the page between
// the margins; not finite when the columns have no width.
double FitFactor(int pageWidth, int leftSize, int rightSize, int spacing,
                 const std::vector<int>& widths);
// The factor as the fit mode lets it be: fpShrink never enlarges, fpGrow
// never reduces, fpNever keeps 1.
double LimitFit(TFitToPage mode, double factor);
// The bands of columns (first, last) that fit across `limit` with `spacing`
// after each; a column wider than the limit is a band by itself.
std::vector<std::pair<int, int>> PrintBands(const std::vector<int>& widths, int spacing, int limit);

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

// -- files, office exchange and clipboard

// What a file may declare at most; more is a corrupt file. Imports add no
// column past kMaxFileColumns.
inline constexpr int kMaxFileColumns = 4096;
inline constexpr int kMaxFileItems = 1048576;
inline constexpr long long kMaxFileCells = 16777216;
// Column widths read back from an ini file or the registry.
inline constexpr int kMaxColumnWidth = 32767;
// What an empty item the list shows takes (the item, its sub-item list and
// the control's row, measured), a sub-item it shows (the list's string and
// image, the window's copy, and the room their lists grow by) and a column:
// the whole list a read makes is charged at these against the machine's
// load ceiling, its texts beside.
inline constexpr long long kFileMadeItemBytes = 400;
inline constexpr long long kFileMadeSubItemBytes = 128;
inline constexpr long long kFileColumnBytes = 256;

// The text of column `col` of an item: the caption for 0, else sub-item
// col - 1; empty when the item has no such sub-item.
AnsiString CellText(TListItem* item, int col);
// The bytes as the whole new content of the file (created or truncated);
// the class library's EFCreateError when it cannot be written.
void WriteFileBytes(const AnsiString& name, const std::string& bytes);
// The spreadsheet's name of a column from 1: A to Z, then AA, AB, ...
AnsiString ColumnLetters(int column);

// The items of a list inside BeginUpdate and EndUpdate, on every path.
class TItemsUpdate {
public:
    explicit TItemsUpdate(TListItems* items) : items_(items) { items_->BeginUpdate(); }
    ~TItemsUpdate() { items_->EndUpdate(); }
    TItemsUpdate(const TItemsUpdate&) = delete;
    TItemsUpdate& operator=(const TItemsUpdate&) = delete;

private:
    TListItems* items_;
};

// Changes to the sub-items of many items reach the list's window once per
// item, when the batch ends, instead of once per string: a window takes
// each change of an item's sub-items as a new copy of the whole item.
class TSubItemsBatch {
public:
    TSubItemsBatch() = default;
    ~TSubItemsBatch();
    TSubItemsBatch(const TSubItemsBatch&) = delete;
    TSubItemsBatch& operator=(const TSubItemsBatch&) = delete;

    // The item's sub-items, silent until the batch ends.
    TStrings* Edit(TListItem* item);

private:
    struct Held {
        TStringList* strings;
        TNotifyEvent changed;
    };
    std::vector<Held> held_;
    std::unordered_map<TStrings*, std::size_t> index_;
};

// The hourglass for the duration, the former cursor back on every path.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    TCursor old_;
};

} // namespace vela_listview
