// The list view with HTML cells at scale: 10,000 rows of four HTML cells in
// an 800 x 600 owner-drawn list (columns of 200, headers hidden, rows of 13):
//   FirstScreen    a whole-client WM_PAINT at the top of the list
//   ScrollAll      from the top, WM_VSCROLL SB_PAGEDOWN and its repaint page
//                  after page until the last row shows
// Yardstick of the same run: the layer's bench kit's tree view of the same
// cells, each painted by its item delegate through a text document. After the
// runs each figure is judged as a ratio to the yardstick (target: no
// slower).

#include "GuiBenchSupport.h"
#include "RatioReporter.h"
#include "controls/VelaListView.h"
#include "platform/gui/BenchKit.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Builds one borderless form with a report-style list of HTML cells and times it painting and
// paging, then times a peer tree view filled from the same cell function. Both views are created
// on first use and shared by their benchmarks, so scroll position carries over from one run to the
// next. The list subclass counts painted rows, which lets the first-screen run show that it
// painted what it timed. After the runs, main looks the timings up by benchmark name and prints
// list-to-peer ratios.
constexpr int kRows = 10000;
constexpr int kCols = 4;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Four columns of 200 fill the 800 client width exactly, so every column lies inside the painted
// area.
constexpr int kColumnWidth = 200;

// Also handed to the peer, so both sides render identical markup; any change here alters both
// figures.
std::string Cell(int row, int col) {
    const std::string n = std::to_string(row);
    switch (col) {
    case 0:
        return "Trace <B>" + n + "</B>";
    case 1:
        return "<FONT COLOR=\"#FF0000\">red</FONT> and <I>italic " + n + "</I>";
    case 2:
        return "<A HREF=\"t" + n + "\">link " + n + "</A> to the trace";
    default:
        return "<U>u</U> plain text " + n + " <B>bold</B>";
    }
}

// The list with a count of the rows it paints.
class TCountedList : public TVelaListView {
public:
    using TVelaListView::TVelaListView;
    long rows = 0;

protected:
    void LVDrawItem(int index, const TRect& rect, TOwnerDrawState state) override {
        TVelaListView::LVDrawItem(index, rect, state);
        ++rows;
    }
};

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct ListForm {
    std::unique_ptr<TForm> form;
    TCountedList* list = nullptr;

    ListForm() {
        form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetClientSize(kWidth, kHeight);
        list = new TCountedList(form.get());
        list->SetBorderStyle(bsNone);
        list->SetViewStyle(vsReport);
        list->SetOwnerDraw(true);
        list->SetShowColumnHeaders(false);
        // The peer's cell check divides the height by a literal 13, so the two must change
        // together.
        list->SetItemHeight(13);
        list->SetBounds(0, 0, kWidth, kHeight);
        list->SetParent(form.get());
        for (int c = 0; c < kCols; ++c) {
            TListColumn* column = list->GetColumns()->Add();
            column->SetWidth(kColumnWidth);
        }
        list->BeginUpdate();
        for (int r = 0; r < kRows; ++r) {
            TListItem* item = list->GetItems()->Add();
            item->SetCaption(Cell(r, 0).c_str());
            for (int c = 1; c < kCols; ++c) {
                item->GetSubItems()->Add(Cell(r, c).c_str());
            }
        }
        list->EndUpdate();
        form->Show();
        // Showing, pumping and updating here gets the start-up messages and first paint done
        // before any timing loop starts.
        Pump();
        UpdateWindow(list->GetHandle());
    }

    void Top() {
        SendMessageA(list->GetHandle(), WM_VSCROLL, SB_TOP, 0);
        UpdateWindow(list->GetHandle());
    }
    // UpdateWindow sends WM_PAINT directly rather than queueing it, so the counter is final on
    // return and the difference is this repaint's rows alone.
    long PaintAll() {
        const long before = list->rows;
        InvalidateRect(list->GetHandle(), nullptr, FALSE);
        UpdateWindow(list->GetHandle());
        return list->rows - before;
    }
    // Index of the last row in view: top index 0 with 46 visible rows gives 45.
    int LastVisible() {
        return static_cast<int>(SendMessageA(list->GetHandle(), LVM_GETTOPINDEX, 0, 0)) +
               list->GetVisibleItems() - 1;
    }
    // Starts from the top so each repetition covers the same distance. The page bound ends the
    // loop after at most 10,001 pages should the list stop advancing.
    int ScrollAll() {
        Top();
        int pages = 0;
        while (LastVisible() < kRows - 1 && pages <= kRows) {
            SendMessageA(list->GetHandle(), WM_VSCROLL, SB_PAGEDOWN, 0);
            // Without an update per page, the invalid areas would merge and pages would go by
            // unpainted.
            UpdateWindow(list->GetHandle());
            ++pages;
        }
        return pages;
    }
};

ListForm& Shown() {
    // Never deleted, so the form is not torn down during static destruction at exit.
    static ListForm* shown = new ListForm;
    return *shown;
}

benchkit::HtmlTreeViewPeer& Peer() {
    static auto* peer =
        new benchkit::HtmlTreeViewPeer(kWidth, kHeight, kRows, kCols, kColumnWidth, Cell);
    return *peer;
}

void BM_ListFirstScreen(benchmark::State& state) {
    ListForm& f = Shown();
    // A scroll run leaves the shared list at its end; this returns it, repainted, before timing
    // starts.
    f.Top();
    long rows = 0;
    for (auto _ : state) {
        rows = f.PaintAll();
    }
    if (rows < f.list->GetVisibleItems()) {
        state.SkipWithError("the first screen was not painted whole");
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListFirstScreen)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_ListScrollAll(benchmark::State& state) {
    ListForm& f = Shown();
    int pages = 0;
    for (auto _ : state) {
        pages = f.ScrollAll();
    }
    // With 46 visible rows the minimum is 10000 / 46 - 1 = 216 pages, so a jump to the end in
    // fewer steps fails too.
    if (f.LastVisible() < kRows - 1 || pages < kRows / f.list->GetVisibleItems() - 1) {
        state.SkipWithError("the scroll did not reach the last row");
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ListScrollAll)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_PeerFirstScreen(benchmark::State& state) {
    benchkit::HtmlTreeViewPeer& p = Peer();
    long cells = 0;
    for (auto _ : state) {
        cells = p.PaintFirstScreen();
    }
    // Integer division counts whole rows only: 600 / 13 = 46, so at least 4 * 46 = 184 cells.
    if (cells < kCols * (kHeight / 13)) {
        state.SkipWithError("the peer painted too few cells");
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_PeerFirstScreen)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_PeerScrollAll(benchmark::State& state) {
    benchkit::HtmlTreeViewPeer& p = Peer();
    int pages = 0;
    for (auto _ : state) {
        pages = p.ScrollAllPages();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PeerScrollAll)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter);
    // The names must match the registrations, suffixes included: changing Repetitions or
    // Iterations above means changing these strings.
    qvbench::PrintRatio(reporter, "first screen", "BM_ListFirstScreen/repeats:7",
                        "tree view of text documents", "BM_PeerFirstScreen/repeats:7", "ms", 1.0);
    qvbench::PrintRatio(reporter, "full scroll", "BM_ListScrollAll/iterations:1/repeats:7",
                        "tree view of text documents", "BM_PeerScrollAll/iterations:1/repeats:7",
                        "ms", 1.0);
    // The exit code is the run's status alone; a missed ratio does not alter it.
    return status;
}
