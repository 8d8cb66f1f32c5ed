// The grid's printing and office exchange on a grid of 10 columns x 10,000
// rows of "%.3f" reals, never shown.
//
// Printing: PrintRange of the first 1,000 rows on the program's PDF printer
// (an A4 sheet at 600 pixels per inch) into a file, against a yardstick
// measured in the same run: a plain toolkit painter drawing the same cell
// texts and lines, at the same cell sizes, to a 600-pixel-per-inch A4 PDF
// (benchkit::PrintTableToPdf); target at most 3 times its time.

#include "BasePack/ZuroRova/ZuroRova.h"
#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Printers.h"
#include "platform/gui/Services.h"
// ---- export to and import from a spreadsheet file ----
#include "office/OfficeServers.h"
#include "platform/rtl/ComObj.h"

#include <xlsxwriter.h>
// ---- end of export to and import from a spreadsheet file ----

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kCols = 10;
constexpr int kRows = 10000;
constexpr int kPrintedRows = 1000;

// The cells' texts, row by row.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = [] {
        std::mt19937_64 random{36};
        std::uniform_real_distribution<double> real(-1e4, 1e4);
        std::vector<std::string> out(static_cast<size_t>(kCols) * kRows);
        char buffer[32];
        for (std::string& t : out) {
            std::snprintf(buffer, sizeof buffer, "%.3f", real(random));
            t = buffer;
        }
        return out;
    }();
    return texts;
}

// A headless grid of the reals, no fixed lines.
struct Sheet {
    std::unique_ptr<TComponent> form = std::make_unique<TComponent>(nullptr);
    TZuroRova* grid = nullptr;

    Sheet() {
        grid = new TZuroRova(form.get());
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        grid->SetColCount(kCols);
        grid->SetRowCount(kRows);
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        const std::vector<std::string>& texts = Texts();
        size_t i = 0;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                grid->GetCells(c, r)->SetValue(
                    Variant(Utf8DecodeWide(AnsiString(texts[i++].c_str()))));
            }
        }
    }
};

TPrinter* PdfPrinter(const std::string& path) {
    SetPrinterService(std::make_shared<ToolkitPrinters>());
    SetPrinter(nullptr);
    TPrinter* printer = Printer();
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
    printer->SetFileName(path.c_str());
    return printer;
}

void BM_GridPrint1000Rows(benchmark::State& state) {
    qvbench::TempFile file("qv_bench_grid_print");
    Sheet sheet;
    TPrinter* printer = PdfPrinter(file.Path());
    int pages = 0;
    for (auto _ : state) {
        pages = sheet.grid->PrintRange(0, 0, kCols - 1, kPrintedRows - 1);
    }
    state.counters["pages"] = pages;
    // The file's size: pages of vectors and text, not of pixels.
    state.counters["kB"] = static_cast<double>(std::filesystem::file_size(file.Path())) / 1000;
    (void)printer;
}
BENCHMARK(BM_GridPrint1000Rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same texts and lines at the grid's cell sizes scaled to 600 pixels
// per inch, by a plain painter.
void BM_ToolkitPainterTable1000Rows(benchmark::State& state) {
    qvbench::TempFile file("qv_bench_grid_print");
    int width = 0;
    int height = 0;
    {
        Sheet sheet;
        width = sheet.grid->GetColWidths(0) * 600 / 96;
        height = sheet.grid->GetRowHeights(0) * 600 / 96;
    }
    const std::vector<std::string> texts(Texts().begin(),
                                         Texts().begin() + static_cast<long>(kCols) * kPrintedRows);
    int pages = 0;
    for (auto _ : state) {
        pages = benchkit::PrintTableToPdf(file.Path(), texts, kCols, width, height);
    }
    state.counters["pages"] = pages;
    state.counters["kB"] = static_cast<double>(std::filesystem::file_size(file.Path())) / 1000;
}
BENCHMARK(BM_ToolkitPainterTable1000Rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// ---- export to and import from a spreadsheet file ----
// ExportToExcelFile of the whole grid through the in-process spreadsheet
// server against libxlsxwriter alone writing the same 100,000 texts, and
// ImportFromExcelFile of that file against the server alone opening it and
// reading the used range's values: each at most 3 times its yardstick.
struct OfficeServers {
    OfficeServers() { RegisterOfficeServers(); }
    ~OfficeServers() { UnregisterOfficeServers(); }
};

std::string ExportedPath() {
    return "/tmp/qv_bench_grid_excel_" + std::to_string(getpid()) + ".xlsx";
}

// The grid's export, written once for the import rows.
const std::string& ExportedFile() {
    static const std::string path = [] {
        OfficeServers servers;
        Sheet sheet;
        sheet.grid->ExportToExcelFile(AnsiString(ExportedPath().c_str()));
        return ExportedPath();
    }();
    return path;
}

void BM_GridExportToExcelFile(benchmark::State& state) {
    OfficeServers servers;
    Sheet sheet;
    const std::string path = ExportedPath() + ".export.xlsx";
    bool done = false;
    for (auto _ : state) {
        done = sheet.grid->ExportToExcelFile(AnsiString(path.c_str()));
    }
    state.counters["saved"] = done ? 1 : 0;
    std::remove(path.c_str());
}
BENCHMARK(BM_GridExportToExcelFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// ExportToWordFile of the whole grid through the in-process word server: a
// table of the same 100,000 cells, measured beside the spreadsheet export.
void BM_GridExportToWordFile(benchmark::State& state) {
    OfficeServers servers;
    Sheet sheet;
    const std::string path = ExportedPath() + ".export.docx";
    bool done = false;
    for (auto _ : state) {
        done = sheet.grid->ExportToWordFile(AnsiString(path.c_str()));
    }
    state.counters["saved"] = done ? 1 : 0;
    std::remove(path.c_str());
}
BENCHMARK(BM_GridExportToWordFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LibxlsxwriterTexts(benchmark::State& state) {
    const std::string path = ExportedPath() + ".peer.xlsx";
    const std::vector<std::string>& texts = Texts();
    for (auto _ : state) {
        lxw_workbook* book = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        size_t i = 0;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                       texts[i++].c_str(), nullptr);
            }
        }
        workbook_close(book);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_LibxlsxwriterTexts)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_GridImportFromExcelFile(benchmark::State& state) {
    const std::string& path = ExportedFile();
    OfficeServers servers;
    int cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Sheet sheet;
        state.ResumeTiming();
        sheet.grid->ImportFromExcelFile(AnsiString(path.c_str()), Variant::Null(), false);
        state.PauseTiming();
        cells = sheet.grid->UsedCells->Count();
        state.ResumeTiming();
    }
    state.counters["cells"] = cells;
}
BENCHMARK(BM_GridImportFromExcelFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ServerOpenAndReadValues(benchmark::State& state) {
    const std::string& path = ExportedFile();
    OfficeServers servers;
    int rows = 0;
    for (auto _ : state) {
        Variant app = CreateOleObject("Excel.Application");
        app.OlePropertyGet("Workbooks").OleProcedure("Open", Variant(AnsiString(path.c_str())));
        const Variant values =
            app.OlePropertyGet("ActiveSheet").OlePropertyGet("UsedRange").OlePropertyGet("Value");
        rows = VarArrayHighBound(values, 1);
        app.OleProcedure("Quit");
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ServerOpenAndReadValues)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// ---- end of export to and import from a spreadsheet file ----

} // namespace

int main(int argc, char** argv) {
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter);
    const std::string grid = "BM_GridPrint1000Rows/iterations:1/repeats:5";
    qvbench::PrintRatio(reporter, "Grid PrintRange of 1,000 rows to PDF", grid,
                        "a plain painter drawing the same cells to PDF",
                        "BM_ToolkitPainterTable1000Rows/iterations:1/repeats:5", "ms", 3.0);
    // ---- export to and import from a spreadsheet file ----
    const std::string exported = "BM_GridExportToExcelFile/iterations:1/repeats:5";
    qvbench::PrintRatio(reporter, "Grid ExportToExcelFile of 100,000 cells", exported,
                        "libxlsxwriter alone writing the texts",
                        "BM_LibxlsxwriterTexts/iterations:1/repeats:5", "ms", 3.0);
    qvbench::PrintRatio(reporter, "Grid ExportToWordFile of 100,000 cells",
                        "BM_GridExportToWordFile/iterations:1/repeats:5",
                        "the grid's spreadsheet export of the same cells", exported, "ms", 0);
    const std::string imported = "BM_GridImportFromExcelFile/iterations:1/repeats:5";
    qvbench::PrintRatio(reporter, "Grid ImportFromExcelFile of 100,000 cells", imported,
                        "the server alone opening the file and reading its values",
                        "BM_ServerOpenAndReadValues/iterations:1/repeats:5", "ms", 3.0);
    std::remove(ExportedPath().c_str());
    // ---- end of export to and import from a spreadsheet file ----
    return status;
}
