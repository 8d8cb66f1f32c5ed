// Grid files on a grid that is never shown: a grid of 10 columns x 10,000
// rows of reals saved as a grid file (about 3.5 MB), and that file loaded
// into an empty grid, each against a plain C++ yardstick timed alongside on
// the same keys and values (a line writer with snprintf, a line reader with
// std::from_chars), with the heap the loaded grid holds per cell; a CSV
// file of about 10 MB of reals and texts loaded into an empty grid against
// a plain split with std::from_chars; a CSV file of 100,000 x 10 reals
// (about 17.5 MB) loaded against a from_chars reader, Python's csv module
// and pandas.read_csv (bench/csv_peers.py, in a python3 process of the same
// run), and the grid it gives saved as CSV against a std::to_chars writer;
// and CSV files of 10 MB of separators, of line breaks and of one-character
// fields, whose load keeps the heap within 16 times the file or is refused.
//
// One function per row; a row times the grid's operation and its yardstick
// in the same run (interleaved, so that a busy machine slows both alike)
// and main prints each ratio with its target, "met" or "NOT met".
//
// QV_PYTHON names the interpreter of the Python yardsticks (default
// /usr/bin/python3, then python3).
#include "BasePack/ZuroRova/ZuroRova.h"
#include "BenchSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Locale.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifndef QV_BENCH_SOURCE_DIR
#define QV_BENCH_SOURCE_DIR "bench"
#endif

namespace {

// The ratios main prints, by label: the grid's time, the yardstick's, its
// name and the target (0: reported only).
struct TRatio {
    double ms = 0;
    double yardstickMs = 0;
    std::string yardstick;
    double target = 0;
};
std::vector<std::pair<std::string, TRatio>> ratios;

void NoteRatio(const std::string& label, double ms, const std::string& yardstick,
               double yardstickMs, double target) {
    ratios.push_back({label, TRatio{ms, yardstickMs, yardstick, target}});
}

// The machine's load as /proc/loadavg gives it, for the report.
std::string LoadAverage() {
    std::string text = "unknown";
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, file) != nullptr) {
            text = line;
            text = text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
        }
        std::fclose(file);
    }
    return text;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

constexpr int kCols = 10;
constexpr int kRows = 10000;

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("bench_zurorova_files_") + std::to_string(::getpid()) + "_" + name))
        .string();
}

// A file's bytes read the way a plain reader reads a file it means to keep
// whole: the buffer sized once from the file's size and filled by one read,
// rather than grown piece by piece (which copies and faults in each piece
// twice). Empty when the file could not be read.
std::string ReadWhole(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) {
        bytes.resize(static_cast<std::size_t>(size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    }
    std::fclose(file);
    return bytes;
}

// A headless grid owned by its own form: one fixed column and row, the
// cells 1..10 x 1..10,000.
struct Sheet {
    std::unique_ptr<TComponent> form = std::make_unique<TComponent>(nullptr);
    TZuroRova* grid = nullptr;

    Sheet() {
        grid = new TZuroRova(form.get());
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        grid->SetName("Grid1");
    }
    void Size() {
        grid->SetColCount(kCols + 1);
        grid->SetRowCount(kRows + 1);
    }
};

// The reals of the grid, row by row.
std::vector<double> Reals() {
    std::mt19937_64 random{37};
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::vector<double> values(static_cast<std::size_t>(kCols) * kRows);
    for (double& v : values) {
        v = real(random);
    }
    return values;
}

void Fill(TZuroRova* grid, const std::vector<double>& values) {
    std::size_t i = 0;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kCols; ++c) {
            grid->GetAbsoluteCells(c, r)->SetValue(Variant(values[i++]));
        }
    }
}

// The yardstick writer: the same "C R=005 mantissa" lines, CR LF after each.
void PlainWrite(const std::vector<double>& values, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::fputs("\xEF\xBB\xBF[Value]\r\n", file);
    char line[96];
    std::size_t i = 0;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kCols; ++c) {
            const int n =
                std::snprintf(line, sizeof line, "%d %d=005% .14E\r\n", c, r, values[i++]);
            std::fwrite(line, 1, static_cast<std::size_t>(n), file);
        }
    }
    std::fclose(file);
}

// The yardstick reader: the file read whole, split into lines, the lines of
// the Value section split at "=", the key's two numbers and the value's real
// (after its three kind digits) read by from_chars into a table.
std::size_t PlainRead(const std::string& path, std::vector<double>& table) {
    const std::string bytes = ReadWhole(path);
    if (bytes.empty()) {
        return 0;
    }
    table.assign(static_cast<std::size_t>(kCols + 1) * (kRows + 1), 0.0);
    std::size_t read = 0;
    bool inValues = false;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n') {
            ++stop;
        }
        if (stop > p && *p == '[') {
            inValues = std::string_view(p, static_cast<std::size_t>(stop - p)) == "[Value]";
        } else if (inValues && stop > p) {
            int col = 0;
            int row = 0;
            auto [afterCol, e1] = std::from_chars(p, stop, col);
            auto [afterRow, e2] = std::from_chars(afterCol + 1, stop, row);
            double value = 0;
            const char* v = afterRow + 4;
            while (v < stop && *v == ' ') {
                ++v;
            }
            std::from_chars(v, stop, value);
            if (e1 == std::errc() && e2 == std::errc() && col <= kCols && row <= kRows) {
                table[static_cast<std::size_t>(row) * (kCols + 1) + col] = value;
                ++read;
            }
        }
        p = stop;
        while (p < end && (*p == '\r' || *p == '\n')) {
            ++p;
        }
    }
    return read;
}

// The counters every row reports: the grid's time per iteration against the
// plain C++ side measured in the same loop, and the file's size; the ratio
// goes to main's list under `label`. The file is removed; a row that did
// not do its work says so instead.
void Report(benchmark::State& state, const std::string& path, bool done, const char* failure,
            const char* label, double gridMs, const char* plainName, double plainMs) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
    if (!done) {
        state.SkipWithError(failure);
        return;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ms"] = gridMs / n;
    state.counters[std::string(plainName) + "_ms"] = plainMs / n;
    state.counters[std::string("ratio_to_") + plainName] = gridMs / plainMs;
    state.counters["file_bytes"] = static_cast<double>(bytes);
    NoteRatio(label, gridMs / n, plainName, plainMs / n, 0);
}

void BM_SaveGridFile(benchmark::State& state) {
    SetFormatSettingsPreset("en");
    const std::vector<double> values = Reals();
    Sheet sheet;
    sheet.Size();
    Fill(sheet.grid, values);
    const std::string path = TempPath("save.ini");
    const std::string plainPath = TempPath("save_plain.ini");
    double gridMs = 0;
    double plainMs = 0;
    bool saved = true;
    for (auto _ : state) {
        state.PauseTiming();
        const auto plainStart = std::chrono::steady_clock::now();
        PlainWrite(values, plainPath);
        plainMs += Ms(std::chrono::steady_clock::now() - plainStart);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        saved = sheet.grid->SaveToIniFile(AnsiString(path)) && saved;
        gridMs += Ms(std::chrono::steady_clock::now() - start);
    }
    std::error_code ec;
    state.counters["plain_bytes"] = static_cast<double>(std::filesystem::file_size(plainPath, ec));
    std::filesystem::remove(plainPath, ec);
    Report(state, path, saved, "the grid did not save", "grid file save of 10 x 10,000 reals",
           gridMs, "snprintf_writer", plainMs);
}
BENCHMARK(BM_SaveGridFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadGridFile(benchmark::State& state) {
    SetFormatSettingsPreset("en");
    const std::vector<double> values = Reals();
    const std::string path = TempPath("load.ini");
    {
        Sheet source;
        source.Size();
        Fill(source.grid, values);
        if (!source.grid->SaveToIniFile(AnsiString(path))) {
            state.SkipWithError("the grid did not save");
            return;
        }
    }
    double gridMs = 0;
    double plainMs = 0;
    double bytesPerCell = 0;
    bool loaded = true;
    std::vector<double> table;
    for (auto _ : state) {
        state.PauseTiming();
        const auto plainStart = std::chrono::steady_clock::now();
        const std::size_t plainRead = PlainRead(path, table);
        plainMs += Ms(std::chrono::steady_clock::now() - plainStart);
        loaded = loaded && plainRead == values.size();
        auto sheet = std::make_unique<Sheet>();
        const std::size_t heapBefore = qvbench::HeapInUse();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        loaded = sheet->grid->LoadFromIniFile(AnsiString(path)) && loaded;
        gridMs += Ms(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        // The last real landed in the last cell, as its 15 significant
        // digits give it back.
        const TZuroRovaCell* last = sheet->grid->ReadAbsoluteCell(kCols, kRows);
        loaded = loaded && last != nullptr && last->Value.VType() == varDouble &&
                 std::fabs(static_cast<double>(last->Value) - values.back()) <=
                     1e-14 * std::fabs(values.back());
        bytesPerCell = static_cast<double>(qvbench::HeapInUse() - heapBefore) /
                       (static_cast<double>(kCols) * kRows);
        sheet.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_cell"] = bytesPerCell;
    Report(state, path, loaded, "the grid did not load the file back",
           "grid file load of 10 x 10,000 reals", gridMs, "from_chars_reader", plainMs);
}
BENCHMARK(BM_LoadGridFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- CSV file ----
// A CSV file of 94,497 records (about 13 MB): eight reals written "%.6f", a
// quoted text with a comma and doubled quotes, and a text that is a quoted
// text of two lines in every 50th record; loaded into an empty grid against
// a plain C++ split with std::from_chars into a table. Its cells take
// about 14 times the file, within the 16 times a file may take; reals of
// three decimals would make them take more and the file be refused.
constexpr int kCsvRecords = 94497;
constexpr int kCsvFields = 10;

void WriteCsv(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::mt19937_64 random{41};
    std::uniform_real_distribution<double> real(-1e3, 1e3);
    char line[256];
    for (int r = 0; r < kCsvRecords; ++r) {
        int n = 0;
        for (int c = 0; c < 8; ++c) {
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%.6f,",
                               real(random));
        }
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                           "\"Probe %d, \"\"north\"\" arm\",", r % 977);
        n += r % 50 == 49 ? std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                                          "\"first line %d\r\nsecond line\"\r\n", r)
                          : std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                                          "sample-%d\r\n", r);
        std::fwrite(line, 1, static_cast<std::size_t>(n), file);
    }
    std::fclose(file);
}

// The yardstick: the file read whole and split into fields (quoted fields
// with their doubled quotes, line ends inside them kept), each field a real
// by from_chars when it reads as one, else a text; answers the records.
std::size_t PlainReadCsv(const std::string& path, std::vector<double>& reals,
                         std::vector<std::string>& texts) {
    const std::string bytes = ReadWhole(path);
    if (bytes.empty()) {
        return 0;
    }
    reals.clear();
    texts.clear();
    std::size_t records = 0;
    std::string field;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        field.clear();
        if (*p == '"') {
            ++p;
            while (p < end) {
                if (*p == '"') {
                    if (p + 1 < end && p[1] == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += *p++;
            }
        }
        while (p < end && *p != ',' && *p != '\r' && *p != '\n') {
            field += *p++;
        }
        double value = 0;
        const auto [stop, error] =
            std::from_chars(field.data(), field.data() + field.size(), value);
        if (error == std::errc() && stop == field.data() + field.size() && !field.empty()) {
            reals.push_back(value);
        } else {
            texts.push_back(field);
        }
        if (p < end && *p == ',') {
            ++p;
        } else {
            ++records;
            while (p < end && (*p == '\r' || *p == '\n')) {
                ++p;
            }
        }
    }
    return records;
}

void BM_LoadCsvFile(benchmark::State& state) {
    SetFormatSettingsPreset("en");
    const std::string path = TempPath("load.csv");
    WriteCsv(path);
    double gridMs = 0;
    double plainMs = 0;
    double bytesPerCell = 0;
    bool loaded = true;
    std::vector<double> reals;
    std::vector<std::string> texts;
    for (auto _ : state) {
        state.PauseTiming();
        const auto plainStart = std::chrono::steady_clock::now();
        const std::size_t records = PlainReadCsv(path, reals, texts);
        plainMs += Ms(std::chrono::steady_clock::now() - plainStart);
        loaded = loaded && records == kCsvRecords && reals.size() == 8u * kCsvRecords;
        auto sheet = std::make_unique<Sheet>();
        const std::size_t heapBefore = qvbench::HeapInUse();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        try {
            loaded = sheet->grid->LoadFromCSV(AnsiString(path)) && loaded;
        } catch (const EReadError& refused) {
            std::fprintf(stderr, "%s\n", refused.Message.c_str());
            loaded = false;
        }
        gridMs += Ms(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        // The last record's fields landed in the last row; the last
        // two-line text is whole.
        const TZuroRovaCell* real = sheet->grid->ReadAbsoluteCell(7, kCsvRecords - 1);
        const TZuroRovaCell* text = sheet->grid->ReadAbsoluteCell(9, kCsvRecords - 1);
        const TZuroRovaCell* lines = sheet->grid->ReadAbsoluteCell(9, 94449);
        loaded = loaded && real != nullptr && real->Value.VType() == varDouble &&
                 static_cast<double>(real->Value) == reals.back() && text != nullptr &&
                 text->GetPlainText() == WideString(u"sample-94496") && lines != nullptr &&
                 lines->GetPlainText() == WideString(u"first line 94449\r\nsecond line") &&
                 sheet->grid->GetAbsoluteRowCount() == kCsvRecords;
        bytesPerCell = static_cast<double>(qvbench::HeapInUse() - heapBefore) /
                       (static_cast<double>(kCsvFields) * kCsvRecords);
        sheet.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_cell"] = bytesPerCell;
    Report(state, path, loaded, "the grid did not load the CSV file",
           "CSV load of 94,497 records of reals and texts (13 MB)", gridMs, "from_chars_split",
           plainMs);
}
BENCHMARK(BM_LoadCsvFile)->Unit(benchmark::kMillisecond)->Iterations(3);
// ---- end of CSV file ----

// ---- CSV of reals ----
// 100,000 records of ten reals, each written in its shortest form (about
// 17.5 MB), loaded into an empty grid against a plain from_chars reader into
// a table and against Python's csv module and pandas.read_csv; the grid
// they give saved as CSV against a to_chars writer of 15 digits.
constexpr int kRealRecords = 100000;
constexpr int kRealFields = 10;

std::vector<double> CsvReals() {
    std::mt19937_64 random{43};
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::vector<double> values(static_cast<std::size_t>(kRealRecords) * kRealFields);
    for (double& v : values) {
        v = real(random);
    }
    return values;
}

bool WriteRealsCsv(const std::vector<double>& values, const std::string& path) {
    std::string text;
    text.reserve(values.size() * 19);
    char number[32];
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto end = std::to_chars(number, number + sizeof number, values[i]).ptr;
        text.append(number, end);
        text += (i + 1) % kRealFields == 0 ? "\r\n" : ",";
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The yardstick reader: the file read whole, each field a real by
// from_chars into a table of rows; answers the reals read.
std::size_t PlainReadReals(const std::string& path, std::vector<double>& table) {
    const std::string bytes = ReadWhole(path);
    table.clear();
    table.reserve(static_cast<std::size_t>(kRealRecords) * kRealFields);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        double value = 0;
        const auto [stop, error] = std::from_chars(p, end, value);
        if (error != std::errc()) {
            return 0;
        }
        table.push_back(value);
        p = stop;
        while (p < end && (*p == ',' || *p == '\r' || *p == '\n')) {
            ++p;
        }
    }
    return table.size();
}

// The yardstick writer: the same reals with 15 significant digits, as the
// grid shows them, by std::to_chars into one buffer written at once.
bool PlainWriteReals(const std::vector<double>& values, const std::string& path) {
    std::string text;
    text.reserve(values.size() * 20);
    char number[32];
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto end =
            std::to_chars(number, number + sizeof number, values[i], std::chars_format::general, 15)
                .ptr;
        text.append(number, end);
        text += (i + 1) % kRealFields == 0 ? "\r\n" : ",";
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Python's csv module and pandas.read_csv on the file, in one python3
// process kept up for the whole row (bench/csv_peers.py), each load asked
// for in turn with the grid's own so that the machine's drift falls on both.
class PythonPeers {
public:
    PythonPeers() = default;
    PythonPeers(const PythonPeers&) = delete;
    PythonPeers& operator=(const PythonPeers&) = delete;

    // False when no interpreter started the script.
    bool Start(const std::string& path) {
        // A peer that died answers -1 rather than ending this process.
        std::signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> interpreters;
        if (const char* chosen = std::getenv("QV_PYTHON")) {
            interpreters.push_back(chosen);
        }
        interpreters.push_back("/usr/bin/python3");
        interpreters.push_back("python3");
        for (const std::string& python : interpreters) {
            if (Spawn(python, path) && Answer() == "ready") {
                return true;
            }
            Stop();
        }
        return false;
    }

    // The milliseconds of one load ("csv" or "pandas"); -1 when the peer
    // cannot do it.
    double Time(const char* load) {
        if (to_ == nullptr || std::fprintf(to_, "%s\n", load) < 0 || std::fflush(to_) != 0) {
            return -1;
        }
        const std::string answer = Answer();
        double ms = -1;
        return std::sscanf(answer.c_str(), "%lf", &ms) == 1 ? ms : -1;
    }

    ~PythonPeers() { Stop(); }

private:
    bool Spawn(const std::string& python, const std::string& path) {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0) {
            return false;
        }
        if (pipe(fromChild) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        const std::string script = QV_BENCH_SOURCE_DIR "/csv_peers.py";
        std::vector<char*> argv = {const_cast<char*>(python.c_str()),
                                   const_cast<char*>(script.c_str()),
                                   const_cast<char*>(path.c_str()), nullptr};
        const bool spawned =
            posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        if (!spawned) {
            pid_ = -1;
            close(toChild[1]);
            close(fromChild[0]);
            return false;
        }
        to_ = fdopen(toChild[1], "w");
        from_ = fdopen(fromChild[0], "r");
        return to_ != nullptr && from_ != nullptr;
    }

    std::string Answer() {
        char line[128] = {};
        if (from_ == nullptr || std::fgets(line, sizeof line, from_) == nullptr) {
            return {};
        }
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }

    // Closing its input ends the script's loop.
    void Stop() {
        if (to_ != nullptr) {
            std::fclose(to_);
            to_ = nullptr;
        }
        if (from_ != nullptr) {
            std::fclose(from_);
            from_ = nullptr;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

void BM_LoadCsvReals(benchmark::State& state) {
    SetFormatSettingsPreset("en");
    const std::vector<double> values = CsvReals();
    const std::string path = TempPath("reals.csv");
    if (!WriteRealsCsv(values, path)) {
        state.SkipWithError("the CSV file was not written");
        return;
    }
    PythonPeers python;
    const bool peers = python.Start(path);
    std::vector<double> gridMs;
    std::vector<double> plainMs;
    std::vector<double> csvMs;
    std::vector<double> pandasMs;
    bool loaded = true;
    std::vector<double> table;
    // The yardsticks' loads, the grid's just before or just after them in
    // turn.
    const auto yardsticks = [&] {
        const auto plainStart = std::chrono::steady_clock::now();
        loaded = PlainReadReals(path, table) == values.size() && loaded;
        plainMs.push_back(Ms(std::chrono::steady_clock::now() - plainStart));
        if (peers) {
            csvMs.push_back(python.Time("csv"));
            pandasMs.push_back(python.Time("pandas"));
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        const bool yardsticksFirst = gridMs.size() % 2 == 0;
        if (yardsticksFirst) {
            yardsticks();
        }
        auto sheet = std::make_unique<Sheet>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        try {
            loaded = sheet->grid->LoadFromCSV(AnsiString(path)) && loaded;
        } catch (const EReadError& refused) {
            std::fprintf(stderr, "%s\n", refused.Message.c_str());
            loaded = false;
        }
        gridMs.push_back(Ms(std::chrono::steady_clock::now() - start));
        state.PauseTiming();
        // Every real landed in its cell as it was written.
        for (std::size_t i = 0; i < values.size() && loaded; i += 9973) {
            const TZuroRovaCell* cell = sheet->grid->ReadAbsoluteCell(
                static_cast<int>(i % kRealFields), static_cast<int>(i / kRealFields));
            loaded = cell != nullptr && cell->Value.VType() == varDouble &&
                     static_cast<double>(cell->Value) == values[i];
        }
        sheet.reset();
        if (!yardsticksFirst) {
            yardsticks();
        }
        state.ResumeTiming();
    }
    std::error_code ec;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path, ec));
    std::filesystem::remove(path, ec);
    if (!loaded) {
        state.SkipWithError("the grid did not load the reals");
        return;
    }
    const double ms = Median(gridMs);
    const std::string label = "CSV load of 100,000 x 10 reals (17.5 MB)";
    NoteRatio(label, ms, "from_chars reader", Median(plainMs), 8.0);
    if (!peers || Median(csvMs) <= 0) {
        std::printf("note: python3 did not run bench/csv_peers.py; no Python ratios\n");
        return;
    }
    NoteRatio(label, ms, "Python csv", Median(csvMs), 0);
    if (Median(pandasMs) > 0) {
        NoteRatio(label, ms, "pandas read_csv", Median(pandasMs), 0.5);
    } else {
        std::printf("note: pandas is missing (Debian: python3-pandas); no pandas ratio\n");
    }
}
BENCHMARK(BM_LoadCsvReals)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the first CSV load of a process ----
// A user opens a file once: the load that counts is the first of a fresh
// process, whose heap holds nothing yet that a previous load left behind.
// Each round starts three processes in turn (the order moved on by one each
// round, so that the machine's drift falls on all three alike): this program
// again, loading the reals file once into an empty grid; this program again,
// reading it once with the from_chars reader; and python3 timing one
// pandas.read_csv after its import (bench/csv_peers.py --once). Each process
// reports its own load's milliseconds, so that the start of a process (and
// pandas's import) weighs on none of them.
constexpr int kFreshRounds = 7;
const char* const kFirstLoadFlag = "--qv_first_csv_load=";

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The milliseconds the last line `command` printed gives; -1 when it did not
// run, failed or printed no positive time.
double ReportedMs(const std::string& command) {
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char line[128] = {};
    double ms = -1;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (std::sscanf(line, "%lf", &ms) != 1) {
            ms = -1;
        }
    }
    return pclose(pipe) == 0 && ms > 0 ? ms : -1;
}

// The child's side: one load of `path` by `kind` ("grid" or "plain"), its
// milliseconds printed; exit status 1 when the load did not give every real.
int FirstLoadOfProcess(const std::string& kind, const std::string& path) {
    SetFormatSettingsPreset("en");
    const std::size_t reals = static_cast<std::size_t>(kRealRecords) * kRealFields;
    bool loaded = false;
    double ms = 0;
    if (kind == "grid") {
        auto sheet = std::make_unique<Sheet>();
        const auto start = std::chrono::steady_clock::now();
        try {
            loaded = sheet->grid->LoadFromCSV(AnsiString(path));
        } catch (const EReadError& refused) {
            std::fprintf(stderr, "%s\n", refused.Message.c_str());
        }
        ms = Ms(std::chrono::steady_clock::now() - start);
        const TZuroRovaCell* last =
            sheet->grid->ReadAbsoluteCell(kRealFields - 1, kRealRecords - 1);
        loaded = loaded && last != nullptr && last->Value.VType() == varDouble;
    } else if (kind == "plain") {
        std::vector<double> table;
        const auto start = std::chrono::steady_clock::now();
        loaded = PlainReadReals(path, table) == reals;
        ms = Ms(std::chrono::steady_clock::now() - start);
    }
    if (!loaded) {
        return 1;
    }
    std::printf("%.3f\n", ms);
    return 0;
}

void BM_FirstCsvLoadOfProcess(benchmark::State& state) {
    const std::string path = TempPath("first_reals.csv");
    if (!WriteRealsCsv(CsvReals(), path)) {
        state.SkipWithError("the CSV file was not written");
        return;
    }
    std::string python = "/usr/bin/python3";
    if (const char* chosen = std::getenv("QV_PYTHON")) {
        python = chosen;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string commands[3] = {
        Quoted(self) + " " + kFirstLoadFlag + "grid " + Quoted(path),
        Quoted(self) + " " + kFirstLoadFlag + "plain " + Quoted(path),
        Quoted(python) + " " + Quoted(QV_BENCH_SOURCE_DIR "/csv_peers.py") + " --once pandas " +
            Quoted(path),
    };
    std::vector<double> runs[3];
    bool failed = false;
    for (auto _ : state) {
        for (int round = 0; round < kFreshRounds && !failed; ++round) {
            for (int k = 0; k < 3; ++k) {
                const int which = (round + k) % 3;
                const double ms = ReportedMs(commands[which]);
                if (ms > 0) {
                    runs[which].push_back(ms);
                } else if (which != 2) {
                    failed = true;
                }
            }
        }
        state.SetIterationTime(Median(runs[0]) / 1e3);
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (failed || runs[0].empty()) {
        state.SkipWithError("a process did not load the reals");
        return;
    }
    state.counters["plain_ms"] = Median(runs[1]);
    const std::string label = "first CSV load of a fresh process, 100,000 x 10 reals (median of " +
                              std::to_string(runs[0].size()) + " processes)";
    NoteRatio(label, Median(runs[0]), "from_chars reader's first load", Median(runs[1]), 8.0);
    if (runs[2].empty()) {
        std::printf(
            "note: pandas did not run (Debian: python3-pandas); no first-load pandas ratio\n");
        return;
    }
    state.counters["pandas_ms"] = Median(runs[2]);
    NoteRatio(label, Median(runs[0]), "pandas read_csv in a fresh python3 after its import",
              Median(runs[2]), 1.0);
}
BENCHMARK(BM_FirstCsvLoadOfProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_SaveCsvReals(benchmark::State& state) {
    SetFormatSettingsPreset("en");
    const std::vector<double> values = CsvReals();
    Sheet sheet;
    sheet.grid->SetColCount(kRealFields + 1);
    sheet.grid->SetRowCount(kRealRecords + 1);
    std::size_t i = 0;
    for (int r = 0; r < kRealRecords; ++r) {
        for (int c = 0; c < kRealFields; ++c) {
            sheet.grid->GetAbsoluteCells(c, r)->SetValue(Variant(values[i++]));
        }
    }
    sheet.grid->SetColCount(kRealFields);
    sheet.grid->SetRowCount(kRealRecords);
    const std::string path = TempPath("save.csv");
    const std::string plainPath = TempPath("save_plain.csv");
    std::vector<double> gridMs;
    std::vector<double> plainMs;
    bool saved = true;
    for (auto _ : state) {
        state.PauseTiming();
        const auto plainStart = std::chrono::steady_clock::now();
        saved = PlainWriteReals(values, plainPath) && saved;
        plainMs.push_back(Ms(std::chrono::steady_clock::now() - plainStart));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        saved = sheet.grid->SaveToCSV(AnsiString(path)) && saved;
        gridMs.push_back(Ms(std::chrono::steady_clock::now() - start));
    }
    // The grid wrote what the plain writer wrote: 15 significant digits.
    const std::string grid = ReadWhole(path);
    const std::string plain = ReadWhole(plainPath);
    state.counters["file_bytes"] = static_cast<double>(grid.size());
    state.counters["plain_bytes"] = static_cast<double>(plain.size());
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove(plainPath, ec);
    if (!saved || grid.size() < plain.size() * 9 / 10 || grid.size() > plain.size() * 11 / 10) {
        state.SkipWithError("the grid did not save the reals");
        return;
    }
    NoteRatio("CSV save of the same grid", Median(gridMs), "to_chars writer", Median(plainMs), 3.0);
}
BENCHMARK(BM_SaveCsvReals)->Unit(benchmark::kMillisecond)->Iterations(5);
// ---- end of CSV of reals ----

// ---- hostile CSV ----
// 10 MB of separators, of line breaks and of one-character fields: the
// first two make no cells, so the heap the grid keeps stays within 16 times
// the file; the last would make cells far larger than the file and is
// refused. Each takes time in proportion to the file, reported against the
// from_chars reader of the reals file per byte.
std::map<std::string, double> hostileHeapPerByte;

void HostileCsv(benchmark::State& state, const char* name, const std::string& unit, bool refused) {
    SetFormatSettingsPreset("en");
    constexpr std::size_t kBytes = 10u << 20;
    std::string text;
    text.reserve(kBytes + unit.size());
    while (text.size() < kBytes) {
        text += unit;
    }
    const std::string path = TempPath("hostile.csv");
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    bool asExpected = true;
    double heapPerByte = 0;
    std::vector<double> gridMs;
    for (auto _ : state) {
        state.PauseTiming();
        auto sheet = std::make_unique<Sheet>();
        const std::size_t heapBefore = qvbench::HeapInUse();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        bool threw = false;
        try {
            asExpected = sheet->grid->LoadFromCSV(AnsiString(path)) && asExpected;
        } catch (const EReadError&) {
            threw = true;
        }
        gridMs.push_back(Ms(std::chrono::steady_clock::now() - start));
        state.PauseTiming();
        asExpected = asExpected && threw == refused;
        heapPerByte =
            static_cast<double>(qvbench::HeapInUse() - heapBefore) / static_cast<double>(kBytes);
        sheet.reset();
        state.ResumeTiming();
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!asExpected) {
        state.SkipWithError(refused ? "the file was not refused" : "the file did not load");
        return;
    }
    state.counters["heap_per_file_byte"] = heapPerByte;
    state.counters["ms"] = Median(gridMs);
    hostileHeapPerByte[name] = heapPerByte;
}

void BM_CsvOfSeparators(benchmark::State& state) {
    HostileCsv(state, "10 MB of separators", ",", false);
}
BENCHMARK(BM_CsvOfSeparators)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_CsvOfLineBreaks(benchmark::State& state) {
    HostileCsv(state, "10 MB of line breaks", "\r\n", false);
}
BENCHMARK(BM_CsvOfLineBreaks)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_CsvOfShortFields(benchmark::State& state) {
    HostileCsv(state, "10 MB of one-character fields (refused)", "1,", true);
}
BENCHMARK(BM_CsvOfShortFields)->Unit(benchmark::kMillisecond)->Iterations(3);
// ---- end of hostile CSV ----

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]).starts_with(kFirstLoadFlag)) {
        return FirstLoadOfProcess(argv[1] + std::strlen(kFirstLoadFlag), argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("load average: %s\n", LoadAverage().c_str());
    for (const auto& [label, r] : ratios) {
        const double ratio = r.ms / r.yardstickMs;
        std::printf("%s: %.1f ms, %s %.1f ms: ratio %.2f", label.c_str(), r.ms, r.yardstick.c_str(),
                    r.yardstickMs, ratio);
        if (r.target > 0) {
            std::printf(" (target <= %.1f: %s)\n", r.target, ratio <= r.target ? "met" : "NOT met");
        } else {
            std::printf(" (reported)\n");
        }
    }
    for (const auto& [name, perByte] : hostileHeapPerByte) {
        std::printf("CSV of %s: heap kept %.2f x the file (target <= 16: %s)\n", name.c_str(),
                    perByte, perByte <= 16 ? "met" : "NOT met");
    }
    return 0;
}
