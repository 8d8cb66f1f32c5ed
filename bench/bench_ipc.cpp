// Speed of the layer's calls across processes: five peer processes, each
// with a server answering for one window ("Peer 0" .. "Peer 4", started in
// that order); FindWindowA of the newest one asks all five, oldest first,
// and a PostMessageA to it is one round trip to its server.

#include "platform/gui/CrossProcess.h"
#include "platform/gui/Windows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace winlayer::ipc;

namespace {

constexpr int kPeers = 5;
constexpr uint32_t kPeerWindow = 0x10000;

// A peer: serves until its parent closes the pipe.
[[noreturn]] void RunPeer(const std::string& dir, int index, int hold, int ready) {
    const std::string title = "Peer " + std::to_string(index);
    Server server(
        dir, static_cast<uint32_t>(getpid()),
        [title](const Request& r) { return r.title == title ? kPeerWindow : 0u; },
        [](const Request& r) { return r.handle == kPeerWindow; });
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "peer: %s\n", error.c_str());
        _exit(1);
    }
    const char byte = 1;
    (void)!write(ready, &byte, 1);
    char ignored = 0;
    (void)!read(hold, &ignored, 1); // returns when the parent closes it
    server.Stop();
    _exit(0);
}

struct Peers {
    std::string base;
    std::vector<pid_t> pids;
    int hold = -1;
};

Peers& ThePeers() {
    static Peers peers;
    return peers;
}

void StartPeers() {
    Peers& p = ThePeers();
    char base[] = "/tmp/qv_bench_ipc_XXXXXX";
    if (mkdtemp(base) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    p.base = base;
    const RuntimeDir dir = OpenRuntimeDir((p.base + "/rt").c_str(), nullptr);
    if (!dir.Usable()) {
        std::fprintf(stderr, "%s\n", dir.error.c_str());
        std::exit(1);
    }
    setenv("QV_RUNTIME_DIR", dir.path.c_str(), 1);
    int holdPipe[2];
    int readyPipe[2];
    if (pipe(holdPipe) != 0 || pipe(readyPipe) != 0) {
        std::exit(1);
    }
    for (int i = 0; i < kPeers; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(holdPipe[1]);
            close(readyPipe[0]);
            RunPeer(dir.path, i, holdPipe[0], readyPipe[1]);
        }
        p.pids.push_back(pid);
        char byte = 0;
        // One at a time, so that their ages follow their numbers; a tick of
        // the file clock keeps the ages apart.
        if (read(readyPipe[0], &byte, 1) != 1) {
            std::exit(1);
        }
        usleep(20000);
    }
    close(holdPipe[0]);
    close(readyPipe[0]);
    close(readyPipe[1]);
    p.hold = holdPipe[1];
}

void StopPeers() {
    Peers& p = ThePeers();
    close(p.hold);
    for (pid_t pid : p.pids) {
        waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(p.base, ec);
}

void BM_FindWindowAmongFivePeers(benchmark::State& state) {
    const std::string newest = "Peer " + std::to_string(kPeers - 1);
    for (auto _ : state) {
        HWND found = FindWindowA(nullptr, newest.c_str());
        if (found == nullptr) {
            state.SkipWithError("not found");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindWindowAmongFivePeers)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_RemotePostMessage(benchmark::State& state) {
    HWND target = FindWindowA(nullptr, "Peer 2");
    const UINT message = RegisterWindowMessageA("QUARVELVIEWMSG");
    for (auto _ : state) {
        if (!PostMessageA(target, message, 0, 0xC000)) {
            state.SkipWithError("post failed");
            break;
        }
    }
}
BENCHMARK(BM_RemotePostMessage)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    StartPeers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopPeers();
    return 0;
}
