// What hostile spreadsheet files cost the spreadsheet server's readers:
// peak memory over file size and seconds against size for the files of
// tests/data/office/make_hostile_workbooks.py at full size (cells at far
// corners, one long shared text in a thousand cells, millions of shared
// texts or cells, a sheet of blanks, .ods repeats). Each file is opened by
// a fresh child process through the server, as the grid's import opens it,
// and the child reports its resident set before and its peak after; a
// child that grows past a hard cap is stopped. Targets: a peak at most 16
// times the file's size above the process's own, or the floor of 32 MB for
// a small file, and time in proportion to the file's size: a refusal is
// expected of every file whose content would cost more. Then workbooks whose
// sheets all name one part, at n and 4n sheets: time within 5 times from n
// to 4n, memory growing no faster than the sheets.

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

// A workbook of `sheets` sheets that all name one part of `rows` rows of
// ten numbers each.
bool MakeSharedPart(const std::string& path, int sheets, int rows) {
    const std::string script = R"PY(
import sys, zipfile
path, sheets, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
M = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
P = 'http://schemas.openxmlformats.org/package/2006/relationships'
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('xl/workbook.xml', '<workbook xmlns="%s" xmlns:r="%s"><sheets>' % (M, R) +
               ''.join('<sheet name="S%d" sheetId="%d" r:id="rId1"/>' % (i, i + 1)
                       for i in range(sheets)) + '</sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="%s"><Relationship '
               'Id="rId1" Target="worksheets/sheet1.xml" Type="ws"/></Relationships>' % P)
    z.writestr('xl/worksheets/sheet1.xml', '<worksheet xmlns="%s"><sheetData>' % M + ''.join(
        '<row>' + ''.join('<c><v>%d</v></c>' % ((r * 10 + c) % 97) for c in range(10)) +
        '</row>' for r in range(rows)) + '</sheetData></worksheet>')
)PY";
    const std::string file = path + ".py";
    std::ofstream(file) << script;
    const int status = std::system(("/usr/bin/python3 " + file + " " + path + " " +
                                    std::to_string(sheets) + " " + std::to_string(rows))
                                       .c_str());
    std::filesystem::remove(file);
    return status == 0;
}

// Sheets naming one part at n and 4n sheets: each reading of the part counts
// against what the file may inflate to, so that time goes within 5 times
// from n to 4n and memory no faster than the sheets.
bool SharedPartRows(const std::filesystem::path& folder) {
    struct TRow {
        const char* name;
        int sheets, rows;
    };
    bool all = true;
    std::printf("\n%-36s %7s %9s %9s %9s  %s\n", "sheets naming one part", "sheets", "file kB",
                "peak MB", "seconds", "verdict");
    for (const TRow& row :
         {TRow{"a part of 3 rows", 2000, 3}, TRow{"a part of 20,000 rows", 25, 20000}}) {
        TMeasured m[2];
        for (int k = 0; k < 2; ++k) {
            const int sheets = row.sheets * (k == 0 ? 1 : 4);
            const std::string path = (folder / ("shared_" + std::to_string(sheets) + "_" +
                                                std::to_string(row.rows) + ".xlsx"))
                                         .string();
            if (!MakeSharedPart(path, sheets, row.rows)) {
                std::printf("%-36s the file could not be made\n", row.name);
                return false;
            }
            m[k] = MeasureInChild(path);
            if (!m[k].ok) {
                std::printf("%-36s %7d stopped past %ld MB\n", row.name, sheets, kHardCapKb >> 10);
                return false;
            }
            std::printf("%-36s %7d %9.1f %9.1f %9.3f  %s\n", row.name, sheets,
                        static_cast<double>(std::filesystem::file_size(path)) / 1024.0,
                        static_cast<double>(m[k].peak - m[k].before) / 1024.0, m[k].seconds,
                        m[k].opened ? "opened" : "refused");
        }
        // Below a few milliseconds the clock says nothing of growth.
        const double time = std::max(m[1].seconds, 0.005) / std::max(m[0].seconds, 0.005);
        const double memory = static_cast<double>(std::max(m[1].peak - m[1].before, 1024l)) /
                              static_cast<double>(std::max(m[0].peak - m[0].before, 1024l));
        const bool met = time <= 5.0 && memory <= 4.5;
        all = all && met;
        std::printf("%-36s 4n/n time %.2fx (target at most 5x), memory %.2fx (target at most "
                    "4.5x): %s\n",
                    row.name, time, memory, met ? "met" : "missed");
    }
    return all;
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
    all = SharedPartRows(folder) && all;
    std::filesystem::remove_all(folder);
    return all ? 0 : 1;
}
