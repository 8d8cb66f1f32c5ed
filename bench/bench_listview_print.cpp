// The list view's printing: Print of 1,000 rows of four plain cells on the
// program's PDF printer (an A4 sheet at 600 pixels per inch) into a file,
// beside a yardstick measured in the same run: the same printer and file
// with the same cell texts drawn by TextOut line by line at the same row
// pitch, so the ratio is what measuring, fitting, bands and rows add to the
// printer's own cost of pages.

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "controls/VelaListView.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Printers.h"
#include "platform/gui/Services.h"
#include "platform/gui/Windows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = 1000;
constexpr int kColumns = 4;

std::string CellText(int row, int col) {
    switch (col) {
    case 0:
        return "Trace " + std::to_string(row);
    case 1:
        return std::to_string(row * 7);
    case 2:
        return row % 2 == 0 ? "dipole" : "patch";
    default:
        return "note " + std::to_string(row) + " of the report";
    }
}

// The program's printer on its PDF printer, writing to `path`.
TPrinter* PdfPrinter(const std::string& path) {
    TPrinter* printer = Printer();
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
    printer->SetFileName(path.c_str());
    return printer;
}

// A form holding the list of 1,000 rows.
struct PrintedList {
    TForm form{nullptr};
    TVelaListView* list = nullptr;
    PrintedList() {
        list = new TVelaListView(&form);
        list->SetViewStyle(vsReport);
        list->SetBounds(0, 0, 400, 200);
        list->SetParent(&form);
        for (int c = 0; c < kColumns; ++c) {
            TListColumn* column = list->GetColumns()->Add();
            column->SetCaption(("Column " + std::to_string(c)).c_str());
            column->SetWidth(100);
        }
        for (int r = 0; r < kRows; ++r) {
            TListItem* item = list->GetItems()->Add();
            item->SetCaption(CellText(r, 0).c_str());
            for (int c = 1; c < kColumns; ++c) {
                item->GetSubItems()->Add(CellText(r, c).c_str());
            }
        }
    }
};

void BM_ListViewPrint1000Rows(benchmark::State& state) {
    qvbench::TempFile file("qv_bench_print");
    PrintedList printed;
    TPrinter* printer = PdfPrinter(file.Path());
    for (auto _ : state) {
        printed.list->Print();
    }
    state.counters["pages"] = printer->GetPageNumber();
}
BENCHMARK(BM_ListViewPrint1000Rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same cells by TextOut in the same places: the column starts of a
// print of the list made beforehand, and its row pitch (the line height and
// an eighth, and an eighth above and below), without measuring any cell.
void BM_PrinterTextLines1000Rows(benchmark::State& state) {
    qvbench::TempFile file("qv_bench_print");
    TPrinter* printer = PdfPrinter(file.Path());
    int starts[kColumns];
    {
        PrintedList printed;
        printed.list->Print();
        for (int c = 0; c < kColumns; ++c) {
            starts[c] = printed.list->GetPrintColOffset(c);
        }
    }
    for (auto _ : state) {
        printer->BeginDoc();
        TCanvas* canvas = printer->GetCanvas();
        SetMapMode(canvas->GetHandle(), MM_LOMETRIC);
        canvas->GetFont()->SetHeight(TVelaListView::MapFontHeight(8));
        canvas->GetBrush()->SetStyle(bsClear);
        const int line = canvas->TextHeight("gh");
        const int margin = canvas->TextWidth("a");
        const int pitch = line + line / 8 + 2 * (line / 8);
        const int bottom = canvas->GetClipRect().Bottom + line / 8 + line;
        int y = 0;
        for (int r = -1; r < kRows; ++r) {
            if (y - pitch < bottom) {
                printer->NewPage();
                SetMapMode(canvas->GetHandle(), MM_LOMETRIC);
                y = 0;
            }
            for (int c = 0; c < kColumns; ++c) {
                const std::string text = r < 0 ? "Column " + std::to_string(c) : CellText(r, c);
                canvas->TextOut(starts[c] + margin, y - line / 8, text.c_str());
            }
            y -= pitch;
        }
        printer->EndDoc();
    }
    state.counters["pages"] = printer->GetPageNumber();
}
BENCHMARK(BM_PrinterTextLines1000Rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter);
    qvbench::PrintRatio(reporter, "Print of 1,000 list rows to PDF",
                        "BM_ListViewPrint1000Rows/iterations:1/repeats:5",
                        "TextOut of the same lines on the PDF printer",
                        "BM_PrinterTextLines1000Rows/iterations:1/repeats:5", "ms", 0);
    return status;
}
