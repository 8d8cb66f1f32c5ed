// Speed of the view layer's UI-thread marshalling, each beside its
// yardstick measured in the same run: a worker's Synchronize round trip
// against the window layer's own cross-thread SendMessage and the toolkit's
// blocking queued call; 10,000 posted text updates from a worker to a shown
// label (and edit), until the last text shows, against the toolkit's queued
// setText on its own label (and line edit).

#include "GuiBenchSupport.h"
#include "RatioReporter.h"

#include "BasePack/Views/VCLInterface.h"

#include "platform/gui/BenchKit.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// The toolkit's blocking calls are run with the same count, so the total times compare directly.
// The labels in main spell out 20,000 and have to follow a change here.
constexpr int kRoundTrips = 20000;
// PostedTexts waits for "Row 9999", the text of update kUpdates - 1. With a smaller count that
// text is never posted and the run ends as lost.
constexpr int kUpdates = 10000;

// The round trips of one iteration, and the time of one.
void CountRoundTrips(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
    // kIsRate divides the count by the run's time and kInvert turns the result over: 20,000 trips
    // in 0.5 s make 40,000 a second, shown as 0.000025 s a trip.
    state.counters["s_per_round_trip"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kRoundTrips),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SynchronizeRoundTrip(benchmark::State& state) {
    InitVCLInterface();
    for (auto _ : state) {
        std::atomic<bool> done{false};
        long answered = 0;
        std::thread worker([&] {
            for (int i = 0; i < kRoundTrips; ++i) {
                answered += Synchronize([] { return 1; });
            }
            done = true;
        });
        // The worker's requests are answered on this thread, so it has to keep pumping until done
        // is set; going straight to join would leave each thread waiting for the other.
        WaitWhilePumping([&] { return done.load(); }, -1);
        worker.join();
        // Each answered request adds 1, so the sum is the number of answers. A plain long is
        // enough, as it is read only after join.
        if (answered != kRoundTrips) {
            state.SkipWithError("requests unanswered");
            break;
        }
    }
    CountRoundTrips(state);
}
// The repetitions become part of the reported name as "/repeats:5", which the table in main uses
// too; a new number here needs new names there.
BENCHMARK(BM_SynchronizeRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Answers WM_USER with 1 and does nothing else for it, so the time is that of the crossing and the
// replies add up to the number of answered sends. Creation and other messages need the default
// procedure.
LRESULT AnsweringProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void BM_CrossThreadSendRoundTrip(benchmark::State& state) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = AnsweringProc;
    wc.lpszClassName = "BenchMarshalSend";
    RegisterClassA(&wc);
    // Made before the timed loop by the thread that later pumps, since a window's messages are
    // handled on the thread that created it. Without WS_VISIBLE it stays hidden and brings no
    // painting into the timing.
    HWND w = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    for (auto _ : state) {
        std::atomic<bool> done{false};
        long answered = 0;
        std::thread worker([&] {
            for (int i = 0; i < kRoundTrips; ++i) {
                answered += static_cast<long>(SendMessageA(w, WM_USER, 0, i));
            }
            done = true;
        });
        WaitWhilePumping([&] { return done.load(); }, -1);
        worker.join();
        if (answered != kRoundTrips) {
            state.SkipWithError("sends unanswered");
            break;
        }
    }
    CountRoundTrips(state);
    DestroyWindow(w);
}
BENCHMARK(BM_CrossThreadSendRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PlainCrossThreadBlockingCalls(benchmark::State& state) {
    for (auto _ : state) {
        if (benchkit::CrossThreadBlockingCalls(kRoundTrips) != kRoundTrips) {
            state.SkipWithError("blocking calls lost");
            break;
        }
    }
    CountRoundTrips(state);
}
BENCHMARK(BM_PlainCrossThreadBlockingCalls)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A worker posts "Row 0" to "Row 9999" to the shown target and ends; the UI
// thread runs its loop until the last text is there, then paints it.
void PostedTexts(benchmark::State& state, bool edit) {
    InitVCLInterface();
    // The form has no owner, so the unique_ptr frees it; the control is created with the form as
    // its owner and goes with it, which is why target stays a raw pointer.
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    form->SetClientSize(300, 60);
    TComponent* target = nullptr;
    const auto text = [&]() -> AnsiString {
        return edit ? static_cast<TEdit*>(target)->GetText()
                    : static_cast<TLabel*>(target)->GetCaption();
    };
    if (edit) {
        auto* control = new TEdit(form.get());
        control->SetParent(form.get());
        control->SetBounds(8, 8, 200, 21);
        target = control;
    } else {
        auto* control = new TLabel(form.get());
        control->SetParent(form.get());
        control->SetBounds(8, 8, 200, 13);
        target = control;
    }
    form->Show();
    const HWND window = form->GetHandle();
    UpdateWindow(window);
    const AnsiString last = "Row 9999";
    MSG msg;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this reset the text would still be "Row 9999" from the iteration before, and the
        // timed loop would end at once. The drain that follows keeps old messages, such as a
        // leftover WM_NULL, out of the timing.
        edit ? static_cast<TEdit*>(target)->SetText("")
             : static_cast<TLabel*>(target)->SetCaption("");
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        state.ResumeTiming();
        std::atomic<bool> done{false};
        std::atomic<int> queued{0};
        std::thread worker([&] {
            for (int i = 0; i < kUpdates; ++i) {
                queued += PostFormatTextToComponent(target, "Row %d", i) ? 1 : 0;
            }
            // Set before the wake-up is posted: the other way round, the loop could consume
            // WM_NULL, still read false and then sleep with nothing left to wake it.
            done = true;
            // Wakes the loop should it wait when the last update ran already.
            PostMessageA(window, WM_NULL, 0, 0);
        });
        bool lost = false;
        while (text() != last) {
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else if (done.load() && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                lost = true;
                break;
            } else {
                WaitMessage();
            }
        }
        UpdateWindow(window);
        worker.join();
        // Compared after join, when the count is final; it catches refused posts even where the
        // last text did arrive.
        if (lost || queued.load() != kUpdates) {
            state.SkipWithError("updates lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kUpdates);
}

void BM_PostedTextsToLabel(benchmark::State& state) {
    PostedTexts(state, false);
}
BENCHMARK(BM_PostedTextsToLabel)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PostedTextsToEdit(benchmark::State& state) {
    PostedTexts(state, true);
}
BENCHMARK(BM_PostedTextsToEdit)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void PlainQueuedTexts(benchmark::State& state, bool lineEdit) {
    for (auto _ : state) {
        if (benchkit::QueuedTextUpdates(kUpdates, lineEdit) != kUpdates) {
            state.SkipWithError("texts lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kUpdates);
}
void BM_PlainQueuedTextsToLabel(benchmark::State& state) {
    PlainQueuedTexts(state, false);
}
BENCHMARK(BM_PlainQueuedTextsToLabel)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
void BM_PlainQueuedTextsToLineEdit(benchmark::State& state) {
    PlainQueuedTexts(state, true);
}
BENCHMARK(BM_PlainQueuedTextsToLineEdit)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // The 0 leaves a value already in the environment alone, so another platform plugin can be
    // chosen from outside. The variable has to be set before the toolkit starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qvbench::RatioReporter reporter;
    qvbench::InterleaveRepetitions(argc, argv);
    if (const int status = qvbench::RunGuiBenchmarks(argc, argv, &reporter)) {
        return status;
    }
    DoneVCLInterface();
    struct Pair {
        const char* label;
        const char* name;
        const char* yardstickLabel;
        const char* yardstick;
        // Highest ratio to the yardstick that meets the goal: with 1.6, a yardstick of 100 ms
        // leaves 160 ms for the layer.
        double target;
    };
    // A Synchronize round trip is a cross-thread send of the layer with the
    // method's call on top, judged against the toolkit's blocking call; a
    // posted text passes the layer's queue and then sets the same text as
    // the toolkit's queued call does.
    const Pair pairs[] = {
        {"20,000 Synchronize round trips (median of 5)", "BM_SynchronizeRoundTrip/repeats:5",
         "layer's SendMessage", "BM_CrossThreadSendRoundTrip/repeats:5", 0},
        {"20,000 Synchronize round trips (median of 5)", "BM_SynchronizeRoundTrip/repeats:5",
         "toolkit's blocking call", "BM_PlainCrossThreadBlockingCalls/repeats:5", 1.6},
        {"10,000 posted updates to a shown TLabel (median of 5)", "BM_PostedTextsToLabel/repeats:5",
         "toolkit's queued setText on its label", "BM_PlainQueuedTextsToLabel/repeats:5", 1.5},
        {"10,000 posted updates to a shown TEdit (median of 5)", "BM_PostedTextsToEdit/repeats:5",
         "toolkit's queued setText on its line edit", "BM_PlainQueuedTextsToLineEdit/repeats:5",
         1.5},
    };
    // The unit is fixed at "ms" because the benchmarks in this table are all registered with
    // kMillisecond.
    for (const Pair& p : pairs) {
        qvbench::PrintRatio(reporter, p.label, p.name, p.yardstickLabel, p.yardstick, "ms",
                            p.target);
    }
    return 0;
}
