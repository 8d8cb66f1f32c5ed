// What hostile data files cost the loader: peak memory against file size for
// the input classes that cost the most per byte, and load time against size
// for arrays nested in the XML form.
//
// Memory: each input is generated into a scratch folder (nothing is
// committed) and loaded by a fresh process of this program, which reports
// its resident set before the load and its peak after it; the target is a
// peak at most 16 times the file's size above the process's own.
//
// Time: Google Benchmark loads a curve nested 256 levels deep at two sizes
// and the larger curve as the document's only array; the target is time
// linear in size: the nested load at most 1.5 times the flat one, and the
// time per byte of the larger input at most 1.5 times that of the smaller.

#include "BasePack/DataFile/DataFile.h"
#include "BenchSupport.h"
#include "platform/rtl/Dialogs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr double kMemoryFactor = 16.0;
constexpr double kLinearSlack = 1.5;

std::filesystem::path ScratchFolder() {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("qv_bench_limits_" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

struct TBytes {
    std::string data;
    void I16(int v) {
        for (int i = 0; i < 2; ++i)
            data.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    }
    void I32(int64_t v) {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
    }
    void EmptyArray() {
        I32(2);
        I16(0);
    }
};

void Save(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ContainerHeader() {
    std::string header(TDataFile::HeaderSize, '\0');
    std::memcpy(header.data(), TDataFile::HeaderText, std::strlen(TDataFile::HeaderText));
    TBytes version;
    version.I32(TDataFile::CurrentFormatVersion);
    return header + version.data;
}

// A parameter block announcing `count` datasets, each an empty six-byte
// array record after the block, then the file's own empty array.
std::filesystem::path ManyDatasets(int count) {
    TBytes block;
    const int64_t size = 8 + 8 * 4 + 2LL * count;
    block.I32(size);
    block.I32(4);
    for (int section = 0; section < 6; ++section)
        block.I32(0);
    block.I32(count);
    for (int i = 0; i < count; ++i)
        block.I16(0);
    block.I32(0);
    for (int i = 0; i < count; ++i)
        block.EmptyArray();
    block.EmptyArray();
    const auto path = ScratchFolder() / "datasets.dat";
    Save(path, ContainerHeader() + block.data);
    return path;
}

// A parameter array of `count` elements, each the smallest block there is
// (version 2, seven empty sections), then the file's own empty array.
std::filesystem::path ManyElementSets(int count) {
    TBytes block;
    block.I32(8 + 8 * 4 + 2 + 4);
    block.I32(4);
    for (int section = 0; section < 5; ++section)
        block.I32(0);
    block.I32(1); // one parameter array
    block.I16(0);
    block.I32(count);
    block.I32(0);
    block.I32(0);
    for (int i = 0; i < count; ++i) {
        block.I32(36);
        block.I32(2);
        for (int section = 0; section < 7; ++section)
            block.I32(0);
    }
    block.EmptyArray();
    const auto path = ScratchFolder() / "elements.dat";
    Save(path, ContainerHeader() + block.data);
    return path;
}

// The file's array: a Z-only root with `count` empty child records. The
// root's record is our writer's, with its child count patched.
std::filesystem::path ManyChildren(int count) {
    const auto path = ScratchFolder() / "children.dat";
    WriteDataFile(path.string().c_str(), TParameter(), TXYZArray(XYZ_Z_AXIS));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    bytes.resize(bytes.size() - 4);
    TBytes children;
    children.I32(count);
    for (int i = 0; i < count; ++i)
        children.EmptyArray();
    Save(path, bytes + children.data);
    return path;
}

const char* const kPrmxHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quarvel><Frame><FrameInfo><Location>0</Location>"
    "<Index>0</Index><Size>0</Size></FrameInfo>";

// `count` empty elements in the top-level frame.
std::filesystem::path ManyElements(int count) {
    std::string text = kPrmxHead;
    text.reserve(text.size() + 4 * static_cast<std::size_t>(count) + 32);
    for (int i = 0; i < count; ++i)
        text += "<a/>";
    text += "</Frame></Quarvel>\n";
    const auto path = ScratchFolder() / "elements.prmx";
    Save(path, text);
    return path;
}

// An X-only curve of `values` values.
std::string Curve(int values) {
    std::string leaf =
        "<XYZ><Version>2</Version><Type>1</Type><X><Size>" + std::to_string(values) + "</Size>";
    for (int i = 0; i < values; ++i)
        leaf += "<Value>" + std::to_string(i) + "</Value>";
    return leaf + "</X></XYZ>";
}

// Arrays nested 256 levels deep in the writer's order, without the optional
// "Axis" elements, and a curve of `values` values at the bottom: a search
// of each level's whole subtree for the Z axis's description would cross
// the curve at every level.
std::filesystem::path NestedArrays(int values, const char* name) {
    std::string open;
    std::string close;
    for (int level = 1; level < 256; ++level) {
        open += "<XYZ><Version>2</Version><Type>4</Type><Z><Size>1</Size>";
        close = "</Z></XYZ>" + close;
    }
    const auto path = ScratchFolder() / name;
    Save(path, std::string(kPrmxHead) + "</Frame>" + open + Curve(values) + close + "</Quarvel>\n");
    return path;
}

// The same curve as the only array of the document.
std::filesystem::path FlatArray(int values) {
    const auto path = ScratchFolder() / "flat.prmx";
    Save(path, std::string(kPrmxHead) + "</Frame>" + Curve(values) + "</Quarvel>\n");
    return path;
}

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

// The child's side: load the file and report what the process held before,
// its peak after, the seconds and the result code.
int Measure(const char* path) {
    SetShowMessageHandler([](const AnsiString&) {});
    SetShowExceptionDialogHandler([](TKZExceptions&, bool) {});
    // The peak counts from here on, where the kernel lets it be reset.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    const long before = StatusKilobytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    int code = 0;
    {
        TDataFile file;
        code = file.Load(path, true);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld %ld %.3f %d\n", before, StatusKilobytes("VmHWM:"), seconds, code);
    return 0;
}

struct TMeasured {
    long before = 0;
    long peak = 0;
    double seconds = 0;
    int code = -1;
    bool ok = false;
};

TMeasured MeasureInChild(const std::filesystem::path& path) {
    TMeasured m;
    const std::string output = (ScratchFolder() / "measure.txt").string();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string arg = "--qv_measure=" + path.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(arg.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0)
        return m;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (std::FILE* f = std::fopen(output.c_str(), "r")) {
        m.ok = std::fscanf(f, "%ld %ld %lf %d", &m.before, &m.peak, &m.seconds, &m.code) == 4;
        std::fclose(f);
    }
    return m;
}

bool ReportMemory() {
    struct TClass {
        const char* name;
        std::filesystem::path path;
    };
    std::printf("Peak memory of a load against file size (target: at most %.0fx the file above "
                "the process's own)\n",
                kMemoryFactor);
    const TClass classes[] = {
        {"parameter block, 1,250,000 six-byte datasets", ManyDatasets(1250000)},
        {"parameter array, 300,000 empty 36-byte elements", ManyElementSets(300000)},
        {"array, 2,000,000 empty six-byte child records", ManyChildren(2000000)},
        {".PRMX, 5,000,000 empty elements", ManyElements(5000000)},
        {".PRMX, arrays nested 256 deep, 1,000,000 values", NestedArrays(1000000, "nested.prmx")},
    };
    bool all = true;
    std::printf("%-50s %10s %10s %7s %8s %6s  %s\n", "input", "file MB", "peak MB", "ratio",
                "seconds", "code", "target");
    for (const TClass& c : classes) {
        const double fileMb = static_cast<double>(std::filesystem::file_size(c.path)) / 1048576.0;
        const TMeasured m = MeasureInChild(c.path);
        if (!m.ok) {
            std::printf("%-50s measurement failed\n", c.name);
            all = false;
            continue;
        }
        const double peakMb = static_cast<double>(m.peak - m.before) / 1024.0;
        const double ratio = peakMb / fileMb;
        const bool met = ratio <= kMemoryFactor;
        all = all && met;
        std::printf("%-50s %10.1f %10.1f %6.1fx %8.2f %6d  %s\n", c.name, fileMb, peakMb, ratio,
                    m.seconds, m.code, met ? "met" : "NOT MET");
        std::filesystem::remove(c.path);
    }
    return all;
}

void LoadNested(benchmark::State& state, const std::string& path) {
    SetShowMessageHandler([](const AnsiString&) {});
    SetShowExceptionDialogHandler([](TKZExceptions&, bool) {});
    for (auto _ : state) {
        TDataFile file;
        if (file.Load(path.c_str(), true) != 0) {
            state.SkipWithError("the nested document did not load");
            break;
        }
        benchmark::DoNotOptimize(file.GetDataArray(DST_WholeArray).ZDepth());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--qv_measure=", 13) == 0)
            return Measure(argv[i] + 13);

    const bool memoryMet = ReportMemory();

    // The same curve at the bottom of 256 levels and as the only array:
    // nesting must cost next to nothing, and four times the values four
    // times the time.
    const std::string flat = FlatArray(250000).string();
    const std::string small = NestedArrays(62500, "nested_small.prmx").string();
    const std::string large = NestedArrays(250000, "nested_large.prmx").string();
    const double smallBytes = static_cast<double>(std::filesystem::file_size(small));
    const double largeBytes = static_cast<double>(std::filesystem::file_size(large));
    for (const auto& [name, path] : {std::pair<const char*, std::string>{"LoadXYZ/flat", flat},
                                     {"LoadXYZ/nested_small", small},
                                     {"LoadXYZ/nested_large", large}})
        benchmark::RegisterBenchmark(name, LoadNested, path)->Unit(benchmark::kMillisecond);
    qvbench::KeepFreedMemoryMapped();
    benchmark::Initialize(&argc, argv);
    qvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double tFlat = reporter.Time("LoadXYZ/flat");
    const double tSmall = reporter.Time("LoadXYZ/nested_small");
    const double tLarge = reporter.Time("LoadXYZ/nested_large");
    bool timeMet = false;
    if (tFlat > 0 && tSmall > 0 && tLarge > 0) {
        const double nesting = tLarge / tFlat;
        const double growth = (tLarge / largeBytes) / (tSmall / smallBytes);
        timeMet = nesting <= kLinearSlack && growth <= kLinearSlack;
        std::printf("Nested XYZ: 256 levels against one, same values: %.2fx; time per byte at "
                    "%.1f MB against %.1f MB: %.2fx (target: each at most %.1fx) %s\n",
                    nesting, largeBytes / 1048576.0, smallBytes / 1048576.0, growth, kLinearSlack,
                    timeMet ? "met" : "NOT MET");
    }
    std::filesystem::remove_all(ScratchFolder());
    std::printf("Memory target %s; time target %s\n", memoryMet ? "met" : "NOT MET",
                timeMet ? "met" : "NOT MET");
    return 0;
}
