// What hostile spreadsheet files cost the spreadsheet server's readers:
// peak memory over file size and seconds against size for the files of
// tests/data/office/make_hostile_workbooks.py at full size (cells at far
// corners, one long shared text in a thousand cells, millions of shared
// texts or cells, a sheet of blanks, .ods repeats). Each file is opened by
// a fresh child process through the server, as the grid's import opens it,
// and the child reports its resident set before and its peak after; a
// child that grows past a hard cap is stopped. Targets: a peak at most 16
// times the file's size above the process's own, or the budget's floor for
// a small file, and time in proportion to the file's size: a refusal is
// expected of every file whose content would cost more.

#include "office/OfficeServers.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/Dialogs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kMemoryFactor = 16.0;
constexpr double kFloorMb = 32.0;
// A child past this is stopped: the row then says where.
constexpr long kHardCapKb = 6l << 20;

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

struct TMeasured {
    long before = 0, peak = 0;
    double seconds = 0;
    int opened = 0; // 1 opened, 0 refused
    bool ok = false;
};

// In a child: open the file through the server and report.
TMeasured MeasureInChild(const std::string& path) {
    int fds[2];
    TMeasured m;
    if (pipe(fds) != 0)
        return m;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rlimit limit{static_cast<rlim_t>(kHardCapKb) * 1024,
                     static_cast<rlim_t>(kHardCapKb) * 1024};
        setrlimit(RLIMIT_AS, &limit);
        TMeasured r;
        SetShowMessageHandler([](const AnsiString&) {});
        RegisterOfficeServers();
        r.before = StatusKilobytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        try {
            Variant app = CreateOleObject("Excel.Application");
            try {
                app.OlePropertyGet("Workbooks")
                    .OleProcedure("Open", Variant(AnsiString(path.c_str())));
                r.opened = 1;
            } catch (...) {
            }
            app.OleProcedure("Quit");
        } catch (...) {
        }
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.peak = StatusKilobytes("VmHWM:");
        r.ok = true;
        (void)!write(fds[1], &r, sizeof r);
        _exit(0);
    }
    close(fds[1]);
    const ssize_t n = read(fds[0], &m, sizeof m);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n != static_cast<ssize_t>(sizeof m))
        m.ok = false;
    return m;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qv_bench_sheets_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string script =
        argc > 1 ? argv[1] : QV_SOURCE_DIR "/tests/data/office/make_hostile_workbooks.py";
    if (std::system(("/usr/bin/python3 " + script + " " + folder.string() + " --full").c_str()) !=
        0) {
        std::fprintf(stderr, "the files could not be made\n");
        return 2;
    }
    const char* const files[] = {"corners_fan4096.xlsx",      "corners_amj1024.xlsx",
                                 "long_text_1000_cells.xlsx", "many_texts.xlsx",
                                 "many_cells.xlsx",           "blank_sheet.xlsx",
                                 "repeat_cell.ods",           "repeat_to_cap.ods"};
    bool all = true;
    std::printf("%-28s %10s %9s %10s %9s %9s  %s\n", "file", "file kB", "peak MB", "x budget",
                "seconds", "s per MB", "verdict");
    for (const char* name : files) {
        const std::string path = (folder / name).string();
        const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / 1048576.0;
        const TMeasured m = MeasureInChild(path);
        if (!m.ok) {
            std::printf("%-28s stopped past %ld MB\n", name, kHardCapKb >> 10);
            all = false;
            continue;
        }
        const double peakMb = static_cast<double>(m.peak - m.before) / 1024.0;
        const double budgetMb = std::max(kMemoryFactor * fileMb, kFloorMb);
        const bool met = peakMb <= budgetMb;
        all = all && met;
        std::printf("%-28s %10.1f %9.1f %9.2fx %9.3f %9.2f  %s, %s\n", name, fileMb * 1024, peakMb,
                    peakMb / budgetMb, m.seconds, m.seconds / fileMb,
                    m.opened ? "opened" : "refused", met ? "meets the budget" : "over the budget");
    }
    std::filesystem::remove_all(folder);
    return all ? 0 : 1;
}
