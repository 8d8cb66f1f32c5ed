// Grid files on a grid that is never shown: a grid of 10 columns x 10,000
// rows of reals saved as a grid file (about 3.5 MB), and that file loaded
// into an empty grid, each against a plain C++ yardstick timed alongside on
// the same keys and values (a line writer with snprintf, a line reader with
// std::from_chars), with the heap the loaded grid holds per cell; and a
// CSV file of about 10 MB loaded into an empty grid against a plain split
// with std::from_chars.
//
// One function per row; a row times the grid's operation and its yardstick
// in the same run and reports both and their ratio.
#include "BasePack/ZuroRova/ZuroRova.h"
#include "platform/rtl/Locale.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCols = 10;
constexpr int kRows = 10000;

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("bench_zurorova_files_") + std::to_string(::getpid()) + "_" + name))
        .string();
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
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    std::string bytes;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, got);
    }
    std::fclose(file);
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
// plain C++ side measured in the same loop, the file's size and the limit.
// The file is removed; a row that did not do its work says so instead.
void Report(benchmark::State& state, const std::string& path, bool done, const char* failure,
            double gridMs, const char* plainName, double plainMs, double limitMs) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
    if (!done) {
        state.SkipWithError(failure);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ms"] = gridMs / n;
    state.counters[std::string(plainName) + "_ms"] = plainMs / n;
    state.counters[std::string("ratio_to_") + plainName] = gridMs / plainMs;
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["limit_ms"] = limitMs;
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
    Report(state, path, saved, "the grid did not save", gridMs, "snprintf_writer", plainMs, 300);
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
        const std::size_t heapBefore = HeapInUse();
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
        bytesPerCell =
            static_cast<double>(HeapInUse() - heapBefore) / (static_cast<double>(kCols) * kRows);
        sheet.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_cell"] = bytesPerCell;
    Report(state, path, loaded, "the grid did not load the file back", gridMs, "from_chars_reader",
           plainMs, 400);
}
BENCHMARK(BM_LoadGridFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- CSV file ----
// A CSV file of 94,497 records (about 10 MB): eight reals written "%.3f", a
// quoted text with a comma and doubled quotes, and a text that is a quoted
// text of two lines in every 50th record; loaded into an empty grid against
// a plain C++ split with std::from_chars into a table.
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
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%.3f,",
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
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    std::string bytes;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, got);
    }
    std::fclose(file);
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
        const std::size_t heapBefore = HeapInUse();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        loaded = sheet->grid->LoadFromCSV(AnsiString(path)) && loaded;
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
        bytesPerCell = static_cast<double>(HeapInUse() - heapBefore) /
                       (static_cast<double>(kCsvFields) * kCsvRecords);
        sheet.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_cell"] = bytesPerCell;
    Report(state, path, loaded, "the grid did not load the CSV file", gridMs, "from_chars_split",
           plainMs, 2000);
}
BENCHMARK(BM_LoadCsvFile)->Unit(benchmark::kMillisecond)->Iterations(3);
// ---- end of CSV file ----

} // namespace

BENCHMARK_MAIN();
