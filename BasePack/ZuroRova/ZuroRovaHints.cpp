// The grid's cell hints: the hint of the cell object under the mouse, shown
// as a spreadsheet comment with soExcelStyleComments.

#include "ZuroRovaHintWindow.h"
#include "ZuroRova_p.h"

#include <climits>

using zurorova_detail::Guarded;

namespace {

// The comment's pointer reaches the cell's top right from this far above.
constexpr int kCommentRise = 26;

} // namespace

void TZuroRova::DoShowHint(int col, int row, AnsiString& hintStr, bool& canShow, THintInfo& info) {
    if (OnShowHint) {
        Guarded([&] { OnShowHint(this, col, row, hintStr, canShow, info); });
    }
}

void TZuroRova::CMHintShow(TMessage& message) {
    TCustomGrid::Dispatch(message);
    THintInfo* info = TCMHintShow(message).HintInfo();
    if (info == nullptr) {
        return;
    }
    bool canShow = message.Result == 0;
    int col = -1;
    int row = -1;
    AnsiString hintStr = info->HintStr;
    if (const TZuroRovaCell* cell = GetHintCell()) {
        col = cell->GetStartCol();
        row = cell->GetStartRow();
        if (!cell->GetHint().IsEmpty()) {
            hintStr = cell->GetHint();
        }
        const TRect r = CellRect(col, row);
        if ((SpreadsheetOptions & soExcelStyleComments) != 0 && !r.IsEmpty()) {
            info->HintWindowClass = &NewHintWindow<TZuroRovaHintWindow>;
            info->HideTimeout = INT_MAX;
            info->HintColor = clInfoBk;
            info->HintPos = ClientToScreen(TPoint(r.Right, r.Top - kCommentRise));
            // A comment never hides on time: it stays until the mouse leaves
            // the cell's rectangle.
            info->CursorRect = r;
        }
    }
    DoShowHint(col, row, hintStr, canShow, *info);
    // The text the handler leaves is the one that shows.
    info->HintStr = hintStr;
    message.Result = canShow ? 0 : 1;
}
