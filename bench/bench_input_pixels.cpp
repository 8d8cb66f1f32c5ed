// The viewer's answer to input as a user sees it: on an X server of the
// benchmark's own (Xvfb, its screen in a file, no window manager, xcb), the
// time from sending an input through the server's test extension to the
// moment the screen's pixels of the changed area first show what they show
// once the change has settled, for
//   - a click on the Graph tab, from the Parameters page;
//   - a step of a pan drag on the graph (10 pixels, one way then back);
//   - a step of a zoom drag on the graph;
//   - Page Down in the table,
// in the viewer on samples/dipole_pattern.pat (qvprobe --page 0
// --input-rects; its graph shown in the Cartesian view, chosen on the tool
// bar, so that it draws its traces as lines as the yardstick does), against
// a bare toolkit process showing the same pages (bare_input_window of the
// bench kit: a text, the traces the viewer's graph draws under a Zoom and
// Pan tool bar, a table view of their values, its graph and table at the
// viewer's sizes) driven by the same input in the same run: medians of every
// step of 5 rounds, a process of each kind per round in turn; target at most
// 1.2 times each. The traces are the ones the viewer's first process writes
// (qvprobe --traces): the level its sliders show, with the points its
// painter maps; both sides print how many they drew.

#include "BenchSupport.h"
#include "SampleTraces.h"
#include "ScreenServer.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef QV_PROBE
#define QV_PROBE "qvprobe"
#endif
#ifndef QV_BARE_INPUT_WINDOW
#define QV_BARE_INPUT_WINDOW "bare_input_window"
#endif
#ifndef QV_SAMPLES
#define QV_SAMPLES "samples"
#endif

namespace {

using qvbench::Clock;
using qvbench::Median;
using qvbench::MsBetween;

const std::string patternSample = QV_SAMPLES "/dipole_pattern.pat";

constexpr int kRounds = 5;
constexpr int kSteps = 6;
// A change has settled when the pixels stayed as they are for this long.
constexpr double kQuietMs = 150;
// A change that never comes.
constexpr double kGiveUpMs = 5000;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int CentreX() const { return x + w / 2; }
    int CentreY() const { return y + h / 2; }
};

// The server's test extension: pointer and keys as a person's would come.
class FakeInput {
public:
    ~FakeInput() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }

    // False (with the reason in `why`) when the display or its test
    // extension is not there.
    bool Open(const std::string& display, std::string& why) {
        int screenNumber = 0;
        connection_ = xcb_connect(display.c_str(), &screenNumber);
        if (xcb_connection_has_error(connection_) != 0) {
            why = "no connection to " + display;
            return false;
        }
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(connection_, &xcb_test_id);
        if (test == nullptr || test->present == 0) {
            why = "the X server has no test extension";
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
            xcb_screen_next(&it);
        }
        root_ = it.data->root;
        pageDown_ = Keycode(0xff56);
        pageUp_ = Keycode(0xff55);
        if (pageDown_ == 0 || pageUp_ == 0) {
            why = "the server's keyboard has no Page Down or Page Up";
            return false;
        }
        return true;
    }

    void MoveTo(int x, int y) { Send(XCB_MOTION_NOTIFY, 0, x, y); }
    void Press() { Send(XCB_BUTTON_PRESS, 1, 0, 0); }
    void Release() { Send(XCB_BUTTON_RELEASE, 1, 0, 0); }
    void Click(int x, int y) {
        MoveTo(x, y);
        Press();
        Release();
    }
    void Key(bool down) {
        const uint8_t code = down ? pageDown_ : pageUp_;
        Send(XCB_KEY_PRESS, code, 0, 0);
        Send(XCB_KEY_RELEASE, code, 0, 0);
    }

private:
    void Send(uint8_t type, uint8_t detail, int x, int y) {
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE, static_cast<int16_t>(x),
                            static_cast<int16_t>(y), 0);
        xcb_flush(connection_);
    }

    uint8_t Keycode(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr);
        if (map == nullptr) {
            return 0;
        }
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        uint8_t found = 0;
        for (int k = 0; k < count && found == 0; ++k) {
            for (int s = 0; s < map->keysyms_per_keycode; ++s) {
                if (syms[k * map->keysyms_per_keycode + s] == keysym) {
                    found = static_cast<uint8_t>(setup->min_keycode + k);
                    break;
                }
            }
        }
        std::free(map);
        return found;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    uint8_t pageDown_ = 0;
    uint8_t pageUp_ = 0;
};

// One process under input: its places on the screen, as it printed them.
struct Driven {
    qvbench::DisplayProcess process;
    std::map<std::string, Rect> rects;
    // As it reported them: the traces it wrote or its graph drew; -1 none.
    int traces = -1;
};

// Starts `args` and waits for its places ("rect NAME X Y W H" up to
// "input-ready"); false when it ended or took a minute without them.
bool StartDriven(const qvbench::ScreenServer& screen, const std::vector<std::string>& args,
                 Driven& driven) {
    if (!driven.process.Start(screen, args)) {
        return false;
    }
    bool eof = false;
    while (!eof && MsBetween(driven.process.Forked(), Clock::now()) < 60000) {
        for (const std::string& line : driven.process.Lines(eof)) {
            char name[64];
            Rect r;
            if (std::sscanf(line.c_str(), "rect %63s %d %d %d %d", name, &r.x, &r.y, &r.w, &r.h) ==
                5) {
                driven.rects[name] = r;
            } else if (qvbench::TracesReported(line) >= 0) {
                driven.traces = qvbench::TracesReported(line);
            } else if (line == "input-ready") {
                for (const char* wanted : {"tab-parameters", "tab-graph", "tab-table", "graph",
                                           "table", "zoom", "pan"}) {
                    const auto it = driven.rects.find(wanted);
                    if (it == driven.rects.end() || it->second.w <= 0 || it->second.h <= 0) {
                        return false;
                    }
                }
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The pixels of `area` watched from `since` (the moment the input was sent)
// until they stay unchanged for kQuietMs: the time from `since` to the moment
// they first became what they settled on; -1 when they never changed from
// `before` within kGiveUpMs.
double ToSettledChange(const qvbench::ScreenServer& screen, const Rect& area, uint64_t before,
                       Clock::time_point since) {
    uint64_t last = before;
    Clock::time_point lastChange = since;
    bool changed = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const uint64_t hash = screen.Hash(area.x, area.y, area.w, area.h);
        if (hash != last) {
            last = hash;
            lastChange = now;
            changed = true;
        }
        if (changed && MsBetween(lastChange, now) >= kQuietMs) {
            return last == before ? -1 : MsBetween(since, lastChange);
        }
        if (!changed && MsBetween(since, now) >= kGiveUpMs) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Waits until `area` has stayed unchanged for kQuietMs (after an input that
// is not timed, which may change nothing).
void Settle(const qvbench::ScreenServer& screen, const Rect& area) {
    uint64_t last = screen.Hash(area.x, area.y, area.w, area.h);
    Clock::time_point lastChange = Clock::now();
    const Clock::time_point start = lastChange;
    while (MsBetween(lastChange, Clock::now()) < kQuietMs &&
           MsBetween(start, Clock::now()) < kGiveUpMs) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        const uint64_t hash = screen.Hash(area.x, area.y, area.w, area.h);
        if (hash != last) {
            last = hash;
            lastChange = Clock::now();
        }
    }
}

enum Case { kTab, kPan, kZoom, kPageDown, kCases };
const char* const caseNames[kCases] = {
    "a click on the Graph tab, from the Parameters page",
    "a step of a pan drag on the graph (10 pixels)",
    "a step of a zoom drag on the graph (10 pixels)",
    "Page Down in the table",
};

// The times of each case's steps in one process; false when a step changed
// nothing on the screen.
bool DriveCases(const qvbench::ScreenServer& screen, FakeInput& input, const Driven& driven,
                std::vector<double> (&times)[kCases], std::string& failure) {
    const std::map<std::string, Rect>& r = driven.rects;
    const Rect& graph = r.at("graph");
    const Rect& table = r.at("table");
    // Times one input, sent by `send`, to the settled change of `area`.
    const auto timed = [&](Case c, const Rect& area, auto send) {
        const uint64_t before = screen.Hash(area.x, area.y, area.w, area.h);
        const Clock::time_point sent = Clock::now();
        send();
        const double ms = ToSettledChange(screen, area, before, sent);
        if (ms < 0) {
            failure = std::string("no change on the screen after ") + caseNames[c];
            return false;
        }
        times[c].push_back(ms);
        return true;
    };
    const auto clickOn = [&](const char* name, const Rect& watched) {
        input.Click(r.at(name).CentreX(), r.at(name).CentreY());
        Settle(screen, watched);
    };
    // The graph as traces, as the yardstick draws them: a view that the
    // viewer's tool bar chooses where it has a Cartesian button.
    clickOn("tab-graph", graph);
    if (r.count("cartesian") != 0) {
        clickOn("cartesian", graph);
    }
    for (int step = 0; step < kSteps; ++step) {
        clickOn("tab-parameters", graph);
        const Rect& tab = r.at("tab-graph");
        if (!timed(kTab, graph, [&] { input.Click(tab.CentreX(), tab.CentreY()); })) {
            return false;
        }
    }
    for (const Case c : {kPan, kZoom}) {
        clickOn(c == kPan ? "pan" : "zoom", graph);
        input.MoveTo(graph.CentreX(), graph.CentreY());
        input.Press();
        Settle(screen, graph);
        for (int step = 0; step < kSteps; ++step) {
            const int x = graph.CentreX() + (step % 2 == 0 ? 10 : 0);
            if (!timed(c, graph, [&] { input.MoveTo(x, graph.CentreY()); })) {
                input.Release();
                return false;
            }
        }
        input.Release();
        Settle(screen, graph);
    }
    clickOn("tab-table", table);
    clickOn("table", table);
    for (int step = 0; step < kSteps; ++step) {
        if (!timed(kPageDown, table, [&] { input.Key(true); })) {
            return false;
        }
        input.Key(false);
        Settle(screen, table);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qvbench::MaxMegabytes(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    qvbench::ScreenServer screen;
    std::string why;
    if (!screen.Start(why)) {
        std::printf("note: input to pixels not measured: %s\n", why.c_str());
        return 0;
    }
    FakeInput input;
    if (!input.Open(screen.Display(), why)) {
        std::printf("note: input to pixels not measured: %s\n", why.c_str());
        return 0;
    }
    const qvbench::TracesFile traces("bench_input_traces");
    std::vector<double> viewer[kCases];
    std::vector<double> peer[kCases];
    std::vector<std::string> peerArgs;
    int viewerTraces = -1;
    int peerTraces = -1;
    std::string failure;
    for (int round = 0; round < kRounds && failure.empty(); ++round) {
        // The viewer first in the first round: the peer takes its sizes.
        for (int k = 0; k < 2 && failure.empty(); ++k) {
            const bool isViewer = (round + k) % 2 == 0;
            std::vector<std::string> args = peerArgs;
            if (isViewer) {
                args = {QV_PROBE, "--page", "0", "--input-rects", patternSample};
                if (peerArgs.empty()) {
                    // The first viewer writes the traces its graph draws.
                    args.insert(args.end() - 1, {"--traces", traces.path});
                }
            }
            Driven driven;
            if (!StartDriven(screen, args, driven)) {
                failure = std::string(isViewer ? "qvprobe" : "bare_input_window") +
                          " showed no pages to drive";
                break;
            }
            if (isViewer && peerArgs.empty()) {
                viewerTraces = driven.traces;
                if (viewerTraces <= 0) {
                    failure = "qvprobe wrote no traces of its graph";
                    break;
                }
                const Rect& g = driven.rects.at("graph");
                const Rect& t = driven.rects.at("table");
                peerArgs = {QV_BARE_INPUT_WINDOW, traces.path,         std::to_string(g.w),
                            std::to_string(g.h),  std::to_string(t.w), std::to_string(t.h)};
            }
            if (!isViewer && peerTraces < 0) {
                peerTraces = driven.traces;
            }
            if (!DriveCases(screen, input, driven, isViewer ? viewer : peer, failure)) {
                failure = std::string(isViewer ? "viewer: " : "bare toolkit window: ") + failure;
            }
        }
    }
    if (!failure.empty()) {
        std::printf("note: input to pixels not measured: %s\n", failure.c_str());
        return 1;
    }
    qvbench::PrintTraces(viewerTraces, peerTraces);
    for (int c = 0; c < kCases; ++c) {
        const double mine = Median(viewer[c]);
        const double base = Median(peer[c]);
        const double ratio = base > 0 ? mine / base : 0;
        std::printf("input to changed pixels on Xvfb, %s (median of %zu): %.1f ms, bare toolkit "
                    "window doing the same repaint %.1f ms: ratio %.2f (target <= 1.2: %s)\n",
                    caseNames[c], viewer[c].size(), mine, base, ratio,
                    ratio <= 1.2 ? "met" : "NOT met");
    }
    return 0;
}
