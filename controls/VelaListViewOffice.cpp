// The list view's exchange with outside office applications, late bound:
// a workbook written from and read into the rows, a document with the rows
// as a table. The application objects live in Variants, so they are
// released on every path.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"

#include "platform/rtl/ComObj.h"

#include <algorithm>
#include <climits>
#include <string_view>

using namespace vela_listview;

namespace {

// Moves the list's rows to and from automation servers, with calls resolved by name at run time.
// The workbook routines transfer all cells as one variant array, while the document routine fills
// its table cell by cell. Loading takes the sheet's used address through RangeSize and ParseCorner
// to get a size, then limits that size by the array the server returns. In the list, column 0 is
// the item's caption and later columns are its sub-items, so both directions must keep that order.
constexpr const char* kSpreadsheetServer = "excel.application";
constexpr const char* kWordServer = "word.application";

Variant Spreadsheet() {
    try {
        return CreateOleObject(kSpreadsheetServer);
    } catch (const EOleError&) {
        throw EVelaListViewError("Excel OLE server not found");
    }
}

// A corner of a range address ("$C$2", or "$2" for a whole row), after its
// leading "$": column and row from 1. A whole-row corner takes
// `wholeRowColumn`. False for letters or digits that make no position.
bool ParseCorner(std::string_view corner, int wholeRowColumn, long long& column, long long& row) {
    if (!corner.empty() && corner.front() == '$') {
        corner.remove_prefix(1);
    }
    // With its first "$" gone, "$C$2" is "C$2": the remaining "$" splits letters from digits. No
    // "$" left means the corner is a bare row number.
    const std::size_t dollar = corner.find('$');
    std::string_view digits = corner;
    column = wholeRowColumn;
    if (dollar != std::string_view::npos) {
        column = 0;
        for (char c : corner.substr(0, dollar)) {
            const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            // Tested before multiplying, so a long run of letters stops here instead of
            // overflowing. The column can still end slightly above INT_MAX, which is why RangeSize
            // tests the span again before narrowing it to int.
            if (upper < 'A' || upper > 'Z' || column > INT_MAX / 26) {
                return false;
            }
            // Base 26 with digits 1 to 26 and no zero: "C" gives 3, "AA" gives 1 * 26 + 1 = 27.
            column = column * 26 + (upper - 'A' + 1);
        }
        digits = corner.substr(dollar + 1);
    }
    int number = 0;
    // Also rejects a corner with no letters before its second "$", where column is still 0.
    if (column < 1 || !TryStrToInt(AnsiString(digits), number) || number < 1) {
        return false;
    }
    row = number;
    return true;
}

// The rows and columns of a used range's address such as "$A$1:$C$2";
// 1 x 1 when it has no ":" or a corner makes no position.
void RangeSize(const AnsiString& address, int& rows, int& columns) {
    // Set first, so that the early return below leaves a valid 1 x 1 size.
    rows = 1;
    columns = 1;
    const std::string_view text = address.view();
    const std::size_t colon = text.find(':');
    long long c1 = 0;
    long long r1 = 0;
    long long c2 = 0;
    long long r2 = 0;
    // Whole rows span columns 1 to 256, so "$2:$5" gives 256 columns and 4 rows; "$A$1:$C$2" gives
    // 3 and 2.
    if (colon == std::string_view::npos || !ParseCorner(text.substr(0, colon), 1, c1, r1) ||
        !ParseCorner(text.substr(colon + 1), 256, c2, r2) || c2 < c1 || r2 < r1 ||
        c2 - c1 + 1 > INT_MAX || r2 - r1 + 1 > INT_MAX) {
        return;
    }
    columns = static_cast<int>(c2 - c1 + 1);
    rows = static_cast<int>(r2 - r1 + 1);
}

// A cell value's text: empty for empty, null, objects, errors and arrays.
AnsiString ValueText(const Variant& value) {
    if (value.IsEmpty() || value.IsNull() || value.IsDispatch() || value.IsError() ||
        value.IsArray()) {
        return AnsiString();
    }
    return value.AsString();
}

} // namespace

void TVelaListView::SaveToXLS(const AnsiString& name) {
    TBusyCursor busy;
    const Variant app = Spreadsheet();
    const Variant book = app.OlePropertyGet("WorkBooks").OleFunction("Add");
    const Variant sheet = book.OlePropertyGet("WorkSheets").OleFunction("Add");
    const int items = GetItems()->GetCount();
    const int columns = GetColumns()->GetCount();
    // Bounds are low and high pairs, both inclusive, rows first: 5 items in 3 columns make 0..4 by
    // 0..2.
    Variant cells = VarArrayCreate({0, items - 1, 0, columns - 1}, varVariant);
    for (int i = 0; i < items; ++i) {
        TListItem* item = GetItems()->GetItem(i);
        for (int c = 0; c < columns; ++c) {
            cells.PutElement(Variant(CellText(item, c)), i, c);
        }
    }
    const AnsiString range = "A1:" + ColumnLetters(columns) + IntToStr(items);
    // One assignment sends the whole block, so the range must have the array's dimensions.
    sheet.OlePropertyGet("Range", range).OlePropertySet("Value", cells);
    book.OleProcedure("SaveAs", name);
    app.OleProcedure("Quit");
}

void TVelaListView::LoadFromXLS(const AnsiString& name) {
    TBusyCursor busy;
    const Variant app = Spreadsheet();
    const Variant book = app.OlePropertyGet("WorkBooks").OleFunction("Open", name);
    const Variant sheet = book.OlePropertyGet("ActiveSheet");
    const AnsiString address =
        sheet.OlePropertyGet("UsedRange").OlePropertyGet("Address").AsString();
    TListItems* items = GetItems();
    TListColumns* columns = GetColumns();
    // Cleared only once the workbook is open and its address read; a failure before this point
    // leaves the list as it was.
    items->Clear();
    columns->Clear();
    int rows = 1;
    int cols = 1;
    RangeSize(address, rows, cols);
    const Variant values =
        sheet.OlePropertyGet("Range", "A1:" + ColumnLetters(cols) + IntToStr(rows))
            .OlePropertyGet("Value");
    // Only what the array holds is read, whatever the address promised; a
    // single cell comes as a value.
    int rowLow = 0;
    int colLow = 0;
    int rowCount = 1;
    int colCount = 1;
    const int dims = VarArrayDimCount(values);
    if (dims == 2) {
        // The array's own lower bounds are kept and added to r and c below. Bounds 1..2 by 1..3
        // give 2 rows and 3 columns, with the first cell at (1, 1).
        rowLow = VarArrayLowBound(values, 1);
        colLow = VarArrayLowBound(values, 2);
        rowCount = VarArrayHighBound(values, 1) - rowLow + 1;
        colCount = VarArrayHighBound(values, 2) - colLow + 1;
    } else if (dims == 1) {
        // A one-dimensional array is read as a single row, since rowCount stays 1.
        colLow = VarArrayLowBound(values, 1);
        colCount = VarArrayHighBound(values, 1) - colLow + 1;
    } else if (dims != 0) {
        // Any other shape yields no rows, so the list stays empty.
        rowCount = 0;
    }
    rowCount = std::min(rowCount, rows);
    colCount = std::min(colCount, cols);
    {
        // Both helpers live for this block only and end in reverse order, the batch first, before
        // the workbook is closed.
        TItemsUpdate update(items);
        TSubItemsBatch batch;
        for (int r = 0; r < rowCount; ++r) {
            TListItem* item = items->Add();
            item->SetImageIndex(-1);
            for (int c = 0; c < colCount; ++c) {
                const Variant value = dims == 2   ? values.GetElement(rowLow + r, colLow + c)
                                      : dims == 1 ? values.GetElement(colLow + c)
                                                  : values;
                const AnsiString text = ValueText(value);
                // Columns appear as the cells need them, up to kMaxFileColumns; text beyond that
                // limit is still stored as a sub-item.
                while (columns->GetCount() <= c && columns->GetCount() < kMaxFileColumns) {
                    columns->Add();
                }
                if (c == 0) {
                    item->SetCaption(text);
                } else {
                    // Empty cells are added too: skipping one would shift the rest of the row a
                    // column to the left.
                    batch.Edit(item)->Add(text);
                }
            }
        }
    }
    // False closes the workbook without saving changes.
    book.OleProcedure("Close", false);
    app.OleProcedure("Quit");
}

void TVelaListView::SaveToDOC(const AnsiString& name) {
    Variant app;
    try {
        app = CreateOleObject(kWordServer);
    } catch (const EOleError&) {
        // Thrown as a plain Exception, not the EVelaListViewError of the workbook routines.
        throw Exception("Word OLE server not found");
    }
    const Variant doc = app.OlePropertyGet("Documents").OleFunction("Add");
    // An empty range at the very start of the document, where the table is inserted.
    const Variant start = doc.OleFunction("Range", 0, 0);
    const int items = GetItems()->GetCount();
    const int columns = GetColumns()->GetCount();
    const Variant table = doc.OlePropertyGet("Tables").OleFunction("Add", start, items, columns);
    // Table cells count from 1 and the list from 0, hence r - 1 and c - 1 below.
    for (int r = 1; r <= items; ++r) {
        TListItem* item = GetItems()->GetItem(r - 1);
        for (int c = 1; c <= columns; ++c) {
            const Variant cell = table.OleFunction("Cell", r, c);
            cell.OlePropertyGet("Range").OleProcedure("InsertAfter", CellText(item, c - 1));
            const TAlignment alignment = GetColumns()->GetItem(c - 1)->GetAlignment();
            // Left-aligned columns keep the paragraph's default, which saves calls to the server
            // for those cells.
            if (alignment != taLeftJustify) {
                cell.OlePropertyGet("Range")
                    .OlePropertyGet("ParagraphFormat")
                    .OlePropertySet("Alignment", alignment == taRightJustify ? 2 : 1);
            }
        }
    }
    doc.OleProcedure("SaveAs", name);
    app.OleProcedure("Quit");
}
