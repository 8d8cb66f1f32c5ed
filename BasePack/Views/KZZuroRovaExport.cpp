// The table view's export: a header from the data file and the cells as
// comma- or tab-separated text.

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
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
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

} // namespace

AnsiString TKZZuroRova::GetExportHeader() {
    if (dataFile_ == nullptr) {
        return AnsiString();
    }
    TParameter parameters = dataFile_->GetParameters();
    bool found = false;
    TParameter* node = parameters.GetNode(AnsiString("Operator/Comments"), found, DAT::szIdString);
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
    const AnsiString extension = AnsiUpperCase(ExtractFileExt(path));
    const bool csv = extension == ".CSV";
    if (!csv && !(extension == ".TXT")) {
        // ".XLS" waits for the grid's spreadsheet export.
        return -1;
    }
    TempChange<bool> busy(exporting_, true);
    TBusyScreen hourglass;

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return -3;
    }
    const int rows = GetRowCount();
    const int cols = GetColCount();
    std::unique_ptr<TProgressFrm> form;
    if (static_cast<int64_t>(rows) * (cols - 1) > 10000) {
        form = std::make_unique<TProgressFrm>(nullptr);
        form->SetCaption(csv ? "Export to Comma Separated Variable File"
                             : "Export to Tab Delimited Text File");
        exportProgress_ = form.get();
    }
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
    int shown = -1;
    for (int row = 0; row < rows && !failed; ++row) {
        std::string line;
        for (int col = 0; col < cols; ++col) {
            const std::string text = WideToAnsi(CellPlainText(col, row)).std_str();
            line += csv ? CsvField(text) : text;
            line += col + 1 < cols ? separator : '\n';
        }
        failed = std::fwrite(line.data(), 1, line.size(), file) != line.size();
        Application->ProcessMessages();
        if (form) {
            if (form->ProgressAbort()) {
                break;
            }
            const int percent = static_cast<int>(static_cast<int64_t>(row) * 100 / rows);
            if (percent != shown) {
                shown = percent;
                form->Progress(percent, "Exporting table to " + extension + " file...");
            }
        }
    }
    exportProgress_ = nullptr;
    form.reset();
    failed = std::fclose(file) != 0 || failed;
    return failed ? -3 : 0;
}

int TKZZuroRova::ProgressExportToExcel() {
    if (exporting_ || IsFilling()) {
        return -2;
    }
    // The grid has no spreadsheet export yet: the export fails.
    return -3;
}

int TKZZuroRova::ExportTaggedCSV(AnsiString) {
    return 0;
}
