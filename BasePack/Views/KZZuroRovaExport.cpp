// The table view's export: a header from the data file and the cells as
// comma- or tab-separated text, or through the grid's spreadsheet export
// into a workbook file or a workbook left open.

#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/Views/ProgressFrm.h"

#include "BasePack/DataFile/DataAwareTypes.h"
#include "BasePack/DataFile/DataFile.h"
#include "BasePack/DataFile/Parameter.h"

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// A CSV field: quoted, inner quotes doubled, when it holds a comma, a
// double quote, CR or LF, so that a reader splits the line where we did.
std::string CsvField(const std::string& text) {
    // Text without any of the four characters goes out unchanged, so plain numbers stay unquoted.
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        // The text a"b comes out as "a""b", while a,b needs the outer quotes alone and becomes
        // "a,b".
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

// The screen cursor is the hourglass while an export runs, and comes back
// on every exit.
class TBusyScreen {
public:
    TBusyScreen() : old_(Screen->GetCursor()) { Screen->SetCursor(crHourGlass); }
    ~TBusyScreen() { Screen->SetCursor(old_); }
    TBusyScreen(const TBusyScreen&) = delete;
    TBusyScreen& operator=(const TBusyScreen&) = delete;

private:
    TCursor old_;
};

// Row 0 holds the export header, merged across the table in a bold
// fixed-pitch font, while a spreadsheet export runs; the table comes back
// as it was on every exit.
class THeaderRow {
public:
    // The header text is built by the caller before this constructor runs, so the inserted row
    // cannot affect it.
    THeaderRow(TKZZuroRova& grid, const AnsiString& header) : grid_(grid) {
        grid_.InsertRow(0);
        const int cols = grid_.GetColCount();
        // A table of one column has nothing to merge; its single cell takes the header as it is.
        if (cols > 1) {
            grid_.MergeHoriz(0, cols - 1, 0, WideString());
        }
        TZuroRovaCell* cell = grid_.GetCells(0, 0);
        TFont* font = cell->GetFont();
        font->SetName("Courier New");
        font->SetPitch(fpFixed);
        font->SetStyle(TFontStyles() << fsBold);
        cell->SetValue(Variant(WideString(header)));
    }
    // Relies on the header still being row 0, so nothing may insert or delete rows above it during
    // the export.
    ~THeaderRow() { grid_.DeleteRow(0); }
    THeaderRow(const THeaderRow&) = delete;
    THeaderRow& operator=(const THeaderRow&) = delete;

private:
    TKZZuroRova& grid_;
};

} // namespace

AnsiString TKZZuroRova::GetExportHeader() {
    // With an empty header a text export still starts with a line, holding just the two quotes.
    if (dataFile_ == nullptr) {
        return AnsiString();
    }
    TParameter parameters = dataFile_->GetParameters();
    bool found = false;
    TParameter* node = parameters.GetNode(AnsiString("Operator/Comments"), found, DAT::szIdString);
    // Times and comments come from the "Operator/Comments" node, the test method from the top
    // parameters. If the node is not found, the labels stay and their values are empty.
    auto fromNode = [&](TDataAwareTypes id) {
        return found && node != nullptr ? node->GetASParameter(id, AnsiString()) : AnsiString();
    };
    return "File Name:        " + ExtractFileName(dataFile_->GetFileName()) +
           "\r\nTest Method:      " + parameters.GetASParameter(DAT::szTestMethod, AnsiString()) +
           "\r\nTest Start Time:  " + fromNode(DAT::szTestTime) +
           "\r\nTest End Time:    " + fromNode(DAT::szTestEndTime) + "\r\nComments:\r\n" +
           fromNode(DAT::szOpComments) + "\r\n";
}

int TKZZuroRova::ExportToFile(AnsiString path) {
    if (exporting_ || IsFilling()) {
        return -2;
    }
    // Upper-casing makes ".xls" and ".Csv" match the comparisons below.
    const AnsiString extension = AnsiUpperCase(ExtractFileExt(path));
    int result = 0;
    if (extension == ".XLS") {
        result = ExportToSpreadsheet(path, true);
    } else if (extension == ".CSV" || extension == ".TXT") {
        result = ExportToText(path, extension);
    } else {
        return -1;
    }
    // Must come after the export's body has returned: by then its TempChange has put exporting_
    // back to false. With the flag still set, FillTable would just note the request again and
    // start nothing.
    RefillAfterExport();
    return result;
}

void TKZZuroRova::RefillAfterExport() {
    if (refillAfterExport_) {
        // Cleared before the call, so one noted request leads to one fill, however often FillTable
        // was called during the export.
        refillAfterExport_ = false;
        FillTable();
    }
}

int TKZZuroRova::ExportToText(const AnsiString& path, const AnsiString& extension) {
    const bool csv = extension == ".CSV";
    // Set before messages are served below, so that a FillTable call arriving through them is
    // postponed and the cells stay put while they are read.
    TempChange<bool> busy(exporting_, true);
    TBusyScreen hourglass;

    // Binary mode keeps the line ends as written: "\n" after each row and the header's own "\r\n".
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return -3;
    }
    const int rows = GetRowCount();
    const int cols = GetColCount();
    std::unique_ptr<TProgressFrm> form;
    // The first column is left out of the count: 5000 rows of 3 columns give 10000 and no form,
    // 5001 rows give 10002 and one. The 64-bit product cannot overflow.
    if (static_cast<int64_t>(rows) * (cols - 1) > 10000) {
        form = std::make_unique<TProgressFrm>(nullptr);
        form->SetCaption(csv ? "Export to Comma Separated Variable File"
                             : "Export to Tab Delimited Text File");
    }
    // Declared after the form, so it is destroyed first and exportProgress_ is restored before the
    // form is freed.
    const TempChange<TProgressFrm*> shown(exportProgress_, form.get());
    const char separator = csv ? ',' : '\t';
    // The header is one quoted field; in CSV its inner quotes are doubled
    // as every field's are.
    std::string header = GetExportHeader().std_str();
    if (csv) {
        std::string doubled;
        for (char c : header) {
            if (c == '"') {
                doubled += '"';
            }
            doubled += c;
        }
        header = doubled;
    }
    const std::string first = "\"" + header + "\"\n";
    bool failed = std::fwrite(first.data(), 1, first.size(), file) != first.size();
    int percentShown = -1;
    for (int row = 0; row < rows && !failed; ++row) {
        std::string line;
        for (int col = 0; col < cols; ++col) {
            const std::string text = WideToAnsi(CellPlainText(col, row)).std_str();
            line += csv ? CsvField(text) : text;
            // Three columns a, b and c give "a,b,c" and a newline in CSV; the last column gets no
            // separator.
            line += col + 1 < cols ? separator : '\n';
        }
        failed = std::fwrite(line.data(), 1, line.size(), file) != line.size();
        // Lets a click on Cancel reach the form before ProgressAbort is asked.
        Application->ProcessMessages();
        if (form) {
            if (form->ProgressAbort()) {
                break;
            }
            const int percent = static_cast<int>(static_cast<int64_t>(row) * 100 / rows);
            // The form is updated when the whole percentage changes, not on every row. With 20000
            // rows, row 4999 gives 24 and row 5000 gives 25; starting from -1 makes row 0 show 0.
            if (percent != percentShown) {
                percentShown = percent;
                form->Progress(percent, "Exporting table to " + extension + " file...");
            }
        }
    }
    // fclose stands first so that it runs even after a failed write. It also flushes buffered
    // data, so a full disk may show up here for the first time.
    failed = std::fclose(file) != 0 || failed;
    return failed ? -3 : 0;
}

int TKZZuroRova::ExportToSpreadsheet(const AnsiString& path, bool toFile) {
    TempChange<bool> busy(exporting_, true);
    TBusyScreen hourglass;
    // The order of these locals matters: on leaving, the header row is deleted before exporting_
    // is restored, so no fill can start while the extra row is in the grid.
    const THeaderRow header(*this, GetExportHeader());
    auto form = std::make_unique<TProgressFrm>(nullptr);
    form->SetCaption(toFile ? "Export to Excel File" : "Export to Excel");
    form->Show();
    const TempChange<TProgressFrm*> shown(exportProgress_, form.get());
    const bool done = toFile ? ExportToExcelFile(path, 0) : ExportToExcel();
    return done ? 0 : -3;
}

int TKZZuroRova::ProgressExportToExcel() {
    if (exporting_ || IsFilling()) {
        return -2;
    }
    // No path is needed, since toFile false selects ExportToExcel, which takes none.
    const int result = ExportToSpreadsheet(AnsiString(), false);
    RefillAfterExport();
    return result;
}

void TKZZuroRova::ExportProgress(int32_t finishedSteps, int32_t totalSteps, bool& stop) {
    // Messages are served first, so a Cancel click already waiting stops the export at this step
    // rather than the next.
    Application->ProcessMessages();
    if (exportProgress_ == nullptr) {
        TZuroRova::ExportProgress(finishedSteps, totalSteps, stop);
        return;
    }
    if (exportProgress_->ProgressAbort()) {
        stop = true;
        return;
    }
    // The product is taken in 64 bits because finishedSteps times 100 can exceed 32: 50 of 200
    // steps give 25. A total of zero or less counts as 100, which avoids dividing by zero.
    const int percent =
        totalSteps > 0 ? static_cast<int>(static_cast<int64_t>(finishedSteps) * 100 / totalSteps)
                       : 100;
    exportProgress_->Progress(percent, "Exporting table to Excel spreadsheet...");
}

int TKZZuroRova::ExportTaggedCSV(AnsiString) {
    return 0;
}
