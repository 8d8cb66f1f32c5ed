// What hostile files cost their readers: peak memory against file size for
// the input classes that cost the most per byte (data files in both forms,
// ini files and the registry's store), and load time against size for arrays
// nested in the XML form.
//
// Memory: each input is generated into a scratch folder (nothing is
// committed) and read by a fresh process of this program through the
// public load (TDataFile::Load, a TIniFile lookup, the first TRegistry
// access), which reports its resident set before the load and its peak
// after it: the peak resident set counts every page the load touched,
// allocator overhead included, not only the bytes it asked for. The target
// is a peak at most 16 times the file's size above the process's own. A
// load that grows past a hard cap is stopped, so that an unbounded class
// cannot take the machine down; its row says where it was stopped.
//
// Time: Google Benchmark loads a curve nested 256 levels deep at two sizes
// and the larger curve as the document's only array; the target is time
// linear in size: the nested load at most 1.5 times the flat one, and the
// time per byte of the larger input at most 1.5 times that of the smaller.
//
// The grid's rows with one huge cell and a save of a grid file's declared
// area are read at n and 4n as well (--qv_grid_cells runs them alone).
//
// Scaled rows: GIF animations shown frame by frame, the grid's ini files and
// tab text, and the toolbar library's stored layouts (ini file and registry
// store; one of each whose count claims a million bars, shown floating, the
// registry one saved back as the program does when it closes) are each read
// at a size n and at 4n by fresh processes; each row gives the peak over file
// size at 4n and the time at 4n over the time at n, against 16x and 4.
//
// The list view's line file makes every item its counts declare, each
// charged against the machine's ceiling: read with n and 4n items declared,
// the memory each further item takes must be about that charge, and the time
// linear.
//
// The list view's CSV is ordinary content, read at n and 4n rows: the
// memory a row takes must not grow with the rows, and the time at 4n must
// stay within 5 times the time at n.

#include "BasePack/DataFile/DataFile.h"
#include "BasePack/ZuroRova/ZuroRova.h"
#include "BenchSupport.h"
#include "bars/Qbbar.h"
#include "controls/VelaListView.h"
#include "controls/VelaListView_p.h"
#include "controls/VelaPicture.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "tools/gif/GifWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <ctime>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr double kMemoryFactor = 16.0;
constexpr double kLinearSlack = 1.5;
// What the grid's readers let any file take, however small: a read that
// stays under it was never going to exhaust the machine.
constexpr double kFloorMegabytes = 64.0;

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

const char* const kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const char* const kFrameHead = "<Quarvel><Frame><FrameInfo><Location>0</Location>"
                               "<Index>0</Index><Size>0</Size></FrameInfo>";
const std::string kPrmxHead = std::string(kXmlDecl) + kFrameHead;
const char* const kFrameTail = "</Frame></Quarvel>\n";

// `count` copies of `item` between `head` and `tail`.
std::filesystem::path Repeated(const char* name, const std::string& head, const std::string& item,
                               int count, const std::string& tail) {
    std::string text = head;
    text.reserve(text.size() + item.size() * static_cast<std::size_t>(count) + tail.size());
    for (int i = 0; i < count; ++i)
        text += item;
    text += tail;
    const auto path = ScratchFolder() / name;
    Save(path, text);
    return path;
}

// `count` copies of `item` in the top-level frame, after its information.
std::filesystem::path InFrame(const char* name, const std::string& item, int count) {
    return Repeated(name, kPrmxHead, item, count, kFrameTail);
}

// `count` copies of `item` inside the only value of the document's curve,
// after the value's number.
std::filesystem::path InValue(const char* name, const std::string& item, int count) {
    return Repeated(name,
                    kPrmxHead + "</Frame><XYZ><Version>2</Version><Type>1</Type><X><Size>1</Size>"
                                "<Value>0",
                    item, count, "</Value></X></XYZ></Quarvel>\n");
}

// The document's array: an X-only curve of `count` values of one digit
// each, the densest form real data takes.
std::filesystem::path OneDigitCurve(int count) {
    return Repeated("one_digit.prmx",
                    kPrmxHead + "</Frame><XYZ><Version>2</Version><Type>1</Type><X><Size>" +
                        std::to_string(count) + "</Size>",
                    "<Value>1</Value>", count, "</X></XYZ></Quarvel>\n");
}

// One element in the top-level frame with `count` attributes of distinct
// names and empty values.
std::filesystem::path ManyAttributes(int count) {
    std::string text = kPrmxHead + "<a";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    text += "/>";
    text += kFrameTail;
    const auto path = ScratchFolder() / "attributes.prmx";
    Save(path, text);
    return path;
}

// `defaults` empty attribute defaults declared for "a" in the internal
// subset, and `elements` empty "a" elements in the top-level frame.
std::filesystem::path DeclaredDefaults(int defaults, int elements) {
    std::string text = std::string(kXmlDecl) + "<!DOCTYPE Quarvel [\n<!ATTLIST a";
    for (int i = 0; i < defaults; ++i)
        text += " d" + std::to_string(i) + " CDATA \"\"";
    text += ">\n]>\n";
    text += kFrameHead;
    for (int i = 0; i < elements; ++i)
        text += "<a/>";
    text += kFrameTail;
    const auto path = ScratchFolder() / "defaults.prmx";
    Save(path, text);
    return path;
}

std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

// An ini file of one section holding `count` keys with empty values.
std::filesystem::path IniKeys(int count) {
    std::string text = "[s]\n";
    for (int i = 0; i < count; ++i)
        text += Hex(i) + "=\n";
    const auto path = ScratchFolder() / "keys.ini";
    Save(path, text);
    return path;
}

// An ini file of `count` sections, each holding one key.
std::filesystem::path IniSections(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += '[';
        text += Hex(i);
        text += "]\na=\n";
    }
    const auto path = ScratchFolder() / "sections.ini";
    Save(path, text);
    return path;
}

// The registry's store at its largest readable size (16 MiB): one key whose
// every other line is one the store keeps in its place but cannot read. The
// file is "registry" in a folder of its own, which the measuring process
// takes as its settings folder.
std::filesystem::path RegistryLines() {
    const auto folder = ScratchFolder() / "settings";
    std::filesystem::create_directories(folder);
    const auto path = folder / "registry";
    std::string text = "[Software]\n";
    text.reserve(16u << 20);
    while (text.size() + 2 <= (16u << 20))
        text += "x\n";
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
    Save(path, kPrmxHead + "</Frame>" + open + Curve(values) + close + "</Quarvel>\n");
    return path;
}

// The same curve as the only array of the document.
std::filesystem::path FlatArray(int values) {
    const auto path = ScratchFolder() / "flat.prmx";
    Save(path, kPrmxHead + "</Frame>" + Curve(values) + "</Quarvel>\n");
    return path;
}

// --- Scaled rows: readers of the controls, the grid and the toolbars -------

// A list view line file declaring 16 columns and `items` items, with the
// first cell of every `every`-th item (none when `every` is 0): a program of
// the suite writes a list that way, leaving out its empty rows, which the
// list makes all the same.
std::filesystem::path ListViewDeclared(int items, int every) {
    const std::string count = std::to_string(items);
    std::string text = "16,";
    text += count;
    text += "\r\n";
    for (int i = 0; every > 0 && i < items; i += every) {
        text += "0,";
        text += std::to_string(i);
        text += ",-1,x\r\n";
    }
    const auto path = ScratchFolder() / ("declared_" + count + ".lst");
    Save(path, text);
    return path;
}

// A plain CSV of `rows` lines of eight numbers, as a measurement table is
// exported.
std::filesystem::path ListViewCsv(int rows) {
    std::string text;
    for (int i = 0; i < rows; ++i) {
        text += std::to_string(i);
        for (int f = 1; f < 8; ++f)
            text += "," + std::to_string(f) + "." + std::to_string(i % 1000);
        text += "\r\n";
    }
    const auto path = ScratchFolder() / "list.csv";
    Save(path, text);
    return path;
}

// A GIF of `frames` one-pixel frames.
std::filesystem::path GifFrames(int frames) {
    const auto path = ScratchFolder() / "frames.gif";
    Save(path, gifwriter::MakeGif(1, 1,
                                  std::vector<gifwriter::Frame>(static_cast<std::size_t>(frames),
                                                                {0, 0, 1, 1, 1, 1})));
    return path;
}

// A grid ini file naming the largest counts, and `cells` values.
std::filesystem::path GridIniCounts(int cells) {
    std::string text = "[Grid]\nAbout=v3.4.3.0\nAbsoluteColCount=134217725\n"
                       "AbsoluteRowCount=134217725\n[Value]\n";
    for (int i = 1; i <= cells; ++i)
        text += "1 " + std::to_string(i) + "=008x\n";
    const auto path = ScratchFolder() / "counts.ini";
    Save(path, text);
    return path;
}

// A grid ini file of `count` sections that are no grid's.
std::filesystem::path GridIniSections(int count) {
    std::string text = "[Grid]\nAbout=v3.4.3.0\nAbsoluteColCount=4\nAbsoluteRowCount=4\n";
    for (int i = 0; i < count; ++i)
        text += "[Sheet" + std::to_string(i) + "]\na=1\n";
    const auto path = ScratchFolder() / "sheets.ini";
    Save(path, text);
    return path;
}

// A grid ini file whose one value is a line of `bytes` bytes.
std::filesystem::path GridIniLongLine(int bytes) {
    std::string text = "[Grid]\nAbout=v3.4.3.0\nAbsoluteColCount=4\nAbsoluteRowCount=4\n"
                       "[Value]\n1 1=008";
    text.append(static_cast<std::size_t>(bytes), 'x');
    text += "\n";
    const auto path = ScratchFolder() / "long.ini";
    Save(path, text);
    return path;
}

// Tab text of `lines` lines of 16 one-character fields.
std::filesystem::path TabLines(int lines) {
    std::string line = "x";
    for (int i = 1; i < 16; ++i)
        line += "\tx";
    line += "\r\n";
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += line;
    const auto path = ScratchFolder() / "lines.txt";
    Save(path, text);
    return path;
}

// Tab text of one line of `fields` empty fields.
std::filesystem::path TabWide(int fields) {
    const auto path = ScratchFolder() / "wide.txt";
    Save(path, std::string(static_cast<std::size_t>(fields), '\t') + "\r\n");
    return path;
}

// Tab text of one unterminated quote of `bytes` bytes.
std::filesystem::path TabQuote(int bytes) {
    const auto path = ScratchFolder() / "quote.txt";
    std::string text(1, '"');
    text.append(static_cast<std::size_t>(bytes), 'x');
    Save(path, text);
    return path;
}

// CSV of one quoted field of `bytes` line breaks: one cell of as many lines.
std::filesystem::path CsvLineBreaks(int bytes) {
    const auto path = ScratchFolder() / "breaks.csv";
    Save(path, "\"" + std::string(static_cast<std::size_t>(bytes), '\n') + "\"\r\n");
    return path;
}

// CSV of one quoted field of `bytes` bytes of words: one cell of one long,
// wrapped paragraph.
std::filesystem::path CsvOneField(int bytes) {
    const auto path = ScratchFolder() / "field.csv";
    std::string text(1, '"');
    while (text.size() <= static_cast<std::size_t>(bytes))
        text += "word ";
    text += "\"\r\n";
    Save(path, text);
    return path;
}

const char* const kBarsPrefix = "MainForm.BarManager1.";

// A stored toolbar layout of `bars` bars, each with one link to no item.
std::string BarsIni(int bars) {
    std::string text =
        std::string("[") + kBarsPrefix + "Main]\nBarCount=" + std::to_string(bars) + "\n";
    for (int i = 0; i < bars; ++i) {
        const std::string bar = kBarsPrefix + std::string("Bar") + std::to_string(i);
        text += "[" + bar + "]\nRow=0\nItemLinkCount=1\n[" + bar + ".ItemLink0]\nItemName=x\n";
    }
    return text;
}

std::filesystem::path BarsIniFile(int bars) {
    const auto path = ScratchFolder() / "bars.ini";
    Save(path, BarsIni(bars));
    return path;
}

// The same layout in the registry's store, under Software\Bars.
std::filesystem::path BarsRegistry(int bars) {
    const auto folder = ScratchFolder() / "bars_settings";
    std::filesystem::create_directories(folder);
    char count[16];
    std::snprintf(count, sizeof count, "%08x", static_cast<unsigned>(bars));
    std::string text = std::string("[Software\\Bars]\ndword:BarCount=") + count + "\n";
    for (int i = 0; i < bars; ++i) {
        const std::string bar = "Software\\Bars\\Bar" + std::to_string(i);
        text += "[" + bar + "]\ndword:Row=00000000\ndword:ItemLinkCount=00000001\n[" + bar +
                "\\ItemLink0]\nsz:ItemName=x\n";
    }
    const auto path = folder / "registry";
    Save(path, text);
    return path;
}

// A layout whose count claims a million bars, with `bars` sections each
// shown floating on a row of its own: the reader makes 256 bars at most,
// each a window, whatever the count and the sections beyond say.
std::filesystem::path BarsIniShown(int bars) {
    std::string text = std::string("[") + kBarsPrefix + "Main]\nBarCount=1000000\n";
    for (int i = 0; i < bars; ++i) {
        text += std::string("[") + kBarsPrefix + "Bar" + std::to_string(i) +
                "]\nRow=" + std::to_string(i) + "\nVisible=1\nDockingStyle=0\n";
    }
    const auto path = ScratchFolder() / "bars_shown.ini";
    Save(path, text);
    return path;
}

// The same in the registry's store: each bar key holds its row alone, so
// that the read of the bar stops at the first value missing and the bar is
// shown where it is.
std::filesystem::path BarsRegistryShown(int bars) {
    const auto folder = ScratchFolder() / "bars_shown_settings";
    std::filesystem::create_directories(folder);
    std::string text = "[Software\\Bars]\ndword:BarCount=000f4240\n";
    for (int i = 0; i < bars; ++i) {
        char row[16];
        std::snprintf(row, sizeof row, "%08x", static_cast<unsigned>(i));
        text += "[Software\\Bars\\Bar" + std::to_string(i) + "]\ndword:Row=" + row + "\n";
    }
    const auto path = folder / "registry";
    Save(path, text);
    return path;
}

// The child's side for the readers that need the toolkit; the code is 1
// when the reader refused the file, 0 when it read it.
int ReadWithToolkit(const std::string& reader, const char* path) {
    if (reader == "listview" || reader == "listcsv") {
        auto* form = NewForm<TForm>(nullptr);
        form->SetBounds(0, 0, 600, 400);
        auto* list = new TVelaListView(form);
        list->SetViewStyle(vsReport);
        list->SetBounds(0, 0, 600, 400);
        list->SetParent(form);
        form->Show();
        try {
            if (reader == "listview") {
                list->LoadFromFile(path);
            } else {
                list->LoadFromCSV(path);
            }
        } catch (const Exception&) {
            return 1;
        }
        benchmark::DoNotOptimize(list->GetItems()->GetCount());
        return 0;
    }
    if (reader == "gif") {
        // Each frame shown once, in order, as an animation shows them.
        TVelaPicture picture;
        picture.LoadFromFile(path);
        if (picture.GetEmpty())
            return 1;
        const int frames = picture.GetFrameCount();
        try {
            for (int k = 1; k <= frames; ++k)
                picture.SetFrame(k);
        } catch (const Exception&) {
            return 1;
        }
        benchmark::DoNotOptimize(picture.GetWidth());
        return 0;
    }
    if (reader == "gridini" || reader == "gridtab" || reader == "gridcsv") {
        TComponent owner(nullptr);
        auto* grid = new TZuroRova(&owner);
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        grid->SetName("Grid1");
        try {
            const bool loaded = reader == "gridini"   ? grid->LoadFromIniFile(path)
                                : reader == "gridtab" ? grid->LoadFromTabDelimited(path)
                                                      : grid->LoadFromCSV(path);
            return loaded ? 0 : 1;
        } catch (const Exception&) {
            return 1;
        }
    }
    if (reader == "gridinicsv") {
        // A grid file loaded, then saved as CSV beside it: 1 when the save
        // was refused and left no file, 2 when a refusal left one.
        TComponent owner(nullptr);
        auto* grid = new TZuroRova(&owner);
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        grid->SetName("Grid1");
        const std::string saved = std::string(path) + ".csv";
        try {
            if (!grid->LoadFromIniFile(path))
                return 1;
            grid->SaveToCSV(saved.c_str());
            std::filesystem::remove(saved);
            return 0;
        } catch (const Exception&) {
            return std::filesystem::exists(saved) ? 2 : 1;
        }
    }
    // The toolbar layouts: a manager of no bars on a shown form.
    auto* form = NewForm<TForm>(nullptr);
    form->SetName("MainForm");
    form->SetBounds(0, 0, 800, 600);
    auto* manager = new TqbBarManager(form);
    manager->SetName("BarManager1");
    form->Show();
    if (reader == "barsini") {
        manager->LoadFromIniFile(path);
    } else {
        manager->LoadFromRegistry("Software\\Bars");
        // As the program does when its form closes: the layout read is
        // written back, beside the one read.
        if (reader == "barsregistrysave")
            manager->SaveToRegistry("Software\\Bars\\Saved");
    }
    benchmark::DoNotOptimize(manager->GetBars()->GetCount());
    return 0;
}

// How each kind of input is read: the public load of its reader.
enum class TReader {
    DataFile,
    IniFile,
    Registry,
    ListView,
    ListCsv,
    Gif,
    GridIni,
    GridTab,
    GridCsv,
    GridIniSavedAsCsv,
    BarsIni,
    BarsRegistry,
    BarsRegistrySaved
};

const char* ReaderWord(TReader reader) {
    switch (reader) {
    case TReader::IniFile:
        return "ini";
    case TReader::Registry:
        return "registry";
    case TReader::ListView:
        return "listview";
    case TReader::ListCsv:
        return "listcsv";
    case TReader::Gif:
        return "gif";
    case TReader::GridIni:
        return "gridini";
    case TReader::GridTab:
        return "gridtab";
    case TReader::GridCsv:
        return "gridcsv";
    case TReader::GridIniSavedAsCsv:
        return "gridinicsv";
    case TReader::BarsIni:
        return "barsini";
    case TReader::BarsRegistry:
        return "barsregistry";
    case TReader::BarsRegistrySaved:
        return "barsregistrysave";
    default:
        return "data";
    }
}

// A field of /proc/<pid>/status in kilobytes ("self" for this process); -1
// when it cannot be read.
long StatusKilobytes(const std::string& pid, const char* field) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

// The child's side: read the file as its reader's users do and report what
// the process held before, its peak after, the seconds and the data file's
// result code (0 for the readers that answer none).
int Measure(const char* word, const char* path) {
    SetShowMessageHandler([](const AnsiString&) {});
    SetShowExceptionDialogHandler([](TKZExceptions&, bool) {});
    const std::string reader = word;
    // The registry reads "registry" in the settings folder.
    if (reader == ReaderWord(TReader::Registry) || reader == ReaderWord(TReader::BarsRegistry) ||
        reader == ReaderWord(TReader::BarsRegistrySaved))
        setenv("QV_CONFIG_DIR", std::filesystem::path(path).parent_path().c_str(), 1);
    const bool toolkit = reader != ReaderWord(TReader::DataFile) &&
                         reader != ReaderWord(TReader::IniFile) &&
                         reader != ReaderWord(TReader::Registry);
    if (toolkit) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        EnsureGuiToolkit();
    }
    // The peak counts from here on, where the kernel lets it be reset.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    const long before = StatusKilobytes("self", "VmRSS:");
    // The processor time the read takes, not the wall clock's: other work on
    // the machine must not make a read look slower than it is.
    const auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double start = cpuSeconds();
    int code = 0;
    if (reader == ReaderWord(TReader::IniFile)) {
        // One lookup of a key the file lacks: the whole file is read.
        TIniFile file{AnsiString(path)};
        benchmark::DoNotOptimize(file.ReadString("s", "absent", "").Length());
    } else if (reader == ReaderWord(TReader::Registry)) {
        TRegistry registry;
        benchmark::DoNotOptimize(registry.KeyExists("Software"));
    } else if (toolkit) {
        code = ReadWithToolkit(reader, path);
    } else {
        TDataFile file;
        code = file.Load(path, true);
    }
    const double seconds = cpuSeconds() - start;
    std::printf("%ld %ld %.3f %d\n", before, StatusKilobytes("self", "VmHWM:"), seconds, code);
    return 0;
}

// A load whose resident set grows past this is stopped: some classes grow
// without bound where their reader is not bounded yet.
constexpr long kStopMegabytes = 2560;

struct TMeasured {
    long before = 0;
    long peak = 0;
    double seconds = 0;
    int code = -1;
    bool ok = false;
    // Stopped at kStopMegabytes; peak is then that lower bound.
    bool stopped = false;
};

TMeasured MeasureInChild(const std::filesystem::path& path, TReader reader) {
    TMeasured m;
    const std::string output = (ScratchFolder() / "measure.txt").string();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string arg = std::string("--qv_measure=") + ReaderWord(reader);
    const std::string file = path.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(arg.c_str()),
                    const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return m;
    const std::string id = std::to_string(pid);
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (StatusKilobytes(id, "VmRSS:") > kStopMegabytes * 1024) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            m.stopped = true;
            m.peak = kStopMegabytes * 1024;
            return m;
        }
        usleep(2000);
    }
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
        TReader reader = TReader::DataFile;
    };
    std::printf("Peak memory of a load against file size (target: at most %.0fx the file above "
                "the process's own)\n",
                kMemoryFactor);
    const TClass classes[] = {
        {"parameter block, 1,250,000 six-byte datasets", ManyDatasets(1250000)},
        {"parameter array, 300,000 empty 36-byte elements", ManyElementSets(300000)},
        {"array, 2,000,000 empty six-byte child records", ManyChildren(2000000)},
        {".PRMX, 5,000,000 empty elements", InFrame("elements.prmx", "<a/>", 5000000)},
        {".PRMX, 4,000,000 empty elements of a name read elsewhere",
         InFrame("read_names.prmx", "<X/>", 4000000)},
        {".PRMX, arrays nested 256 deep, 1,000,000 values", NestedArrays(1000000, "nested.prmx")},
        {".PRMX, a curve of 1,500,000 one-digit values", OneDigitCurve(1500000)},
        {".PRMX, DTD: 100,000 empty defaults on 1,000 elements", DeclaredDefaults(100000, 1000)},
        {".PRMX, 2,000,000 processing instructions in a Frame",
         InFrame("pis.prmx", "<?a?>", 2000000)},
        {".PRMX, 2,000,000 comments inside a Value",
         InValue("value_comments.prmx", "<!---->", 2000000)},
        {".PRMX, 1,000,000 comments and elements alternating in a Value",
         InValue("value_mixed.prmx", "<!----><a/>", 1000000)},
        {".PRMX, 2,000,000 elements with an attribute",
         InFrame("attributed.prmx", "<a b=\"\"/>", 2000000)},
        {".PRMX, 2,000,000 comments in a Frame", InFrame("comments.prmx", "<!---->", 2000000)},
        {".PRMX, 300,000 attributes on one element", ManyAttributes(300000)},
        {".PRMX, 2,000,000 texts split by comments in a Value",
         InValue("split_by_comments.prmx", "1<!---->", 2000000)},
        {".PRMX, 3,000,000 texts split by elements in a Value",
         InValue("split_by_elements.prmx", "1<a/>", 3000000)},
        {"ini file, 2,000,000 keys in one section", IniKeys(2000000), TReader::IniFile},
        {"ini file, 1,000,000 sections", IniSections(1000000), TReader::IniFile},
        {"registry store, 16 MiB of unreadable lines", RegistryLines(), TReader::Registry},
    };
    bool all = true;
    std::printf("%-62s %9s %9s %8s %8s %5s  %s\n", "input", "file MB", "peak MB", "multiple",
                "cpu s", "code", "verdict");
    for (const TClass& c : classes) {
        const double fileMb = static_cast<double>(std::filesystem::file_size(c.path)) / 1048576.0;
        const TMeasured m = MeasureInChild(c.path, c.reader);
        if (m.stopped) {
            const double peakMb = static_cast<double>(m.peak) / 1024.0;
            std::printf("%-62s %9.2f %8.0f+ %7.1fx+ %8s %5s  over %.0fx (stopped)\n", c.name,
                        fileMb, peakMb, peakMb / fileMb, "-", "-", kMemoryFactor);
            all = false;
            std::filesystem::remove(c.path);
            continue;
        }
        if (!m.ok) {
            std::printf("%-62s measurement failed\n", c.name);
            all = false;
            continue;
        }
        const double peakMb = static_cast<double>(m.peak - m.before) / 1024.0;
        const double ratio = peakMb / fileMb;
        const bool met = ratio <= kMemoryFactor;
        all = all && met;
        char code[16] = "-";
        if (c.reader == TReader::DataFile)
            std::snprintf(code, sizeof code, "%d", m.code);
        std::printf("%-62s %9.2f %9.1f %7.1fx %8.2f %5s  %s %.0fx\n", c.name, fileMb, peakMb, ratio,
                    m.seconds, code, met ? "meets" : "over", kMemoryFactor);
        std::filesystem::remove(c.path);
    }
    return all;
}

// A class read at n and at 4n: the memory each further byte of the file
// takes (the peak's growth from n to 4n over the file's, so that what
// making the control costs whatever it reads is not counted as the file's),
// and the time at 4n against the time at n (4 when linear).
struct TScaled {
    const char* name;
    std::filesystem::path (*make)(int);
    int n;
    TReader reader;
};

// The least peak and time of five reads, as one read's figures wander with
// the machine.
TMeasured MeasureBest(const std::filesystem::path& path, TReader reader) {
    TMeasured best = MeasureInChild(path, reader);
    for (int i = 1; i < 5 && best.ok; ++i) {
        const TMeasured m = MeasureInChild(path, reader);
        if (!m.ok)
            return m;
        best.peak = std::min(best.peak - best.before, m.peak - m.before) + best.before;
        best.seconds = std::min(best.seconds, m.seconds);
    }
    return best;
}

// A class's reads at n and at 4n by fresh processes (the least of five reads
// each when `best`), its files removed after: the files' sizes, the peaks
// above what each process held before it read, and the times.
struct TScaledReads {
    TMeasured atN;
    TMeasured at4n;
    double smallMb = 0;
    double fileMb = 0; // the file at 4n
    double smallPeakMb = 0;
    double peakMb = 0;
    double ratio = 0; // the time at 4n over the time at n

    bool Ok() const { return atN.ok && at4n.ok; }
    // Why a read gave no figures.
    const char* Failure() const {
        return atN.stopped || at4n.stopped ? "stopped over the cap" : "measurement failed";
    }
    // The memory each further byte of the file takes from n to 4n.
    double PerByte() const {
        return fileMb > smallMb ? std::max(0.0, peakMb - smallPeakMb) / (fileMb - smallMb) : 0;
    }
};

TScaledReads ReadScaled(const std::function<std::filesystem::path(int)>& make, int n,
                        TReader reader, bool best = false) {
    const auto measure = best ? MeasureBest : MeasureInChild;
    const auto megabytes = [](const std::filesystem::path& path) {
        return static_cast<double>(std::filesystem::file_size(path)) / 1048576.0;
    };
    TScaledReads r;
    const auto small = make(n);
    r.smallMb = megabytes(small);
    r.atN = measure(small, reader);
    const auto large = make(4 * n);
    r.fileMb = megabytes(large);
    r.at4n = measure(large, reader);
    std::filesystem::remove(large);
    std::filesystem::remove(small);
    r.smallPeakMb = static_cast<double>(r.atN.peak - r.atN.before) / 1024.0;
    r.peakMb = static_cast<double>(r.at4n.peak - r.at4n.before) / 1024.0;
    r.ratio = r.atN.seconds > 0 ? r.at4n.seconds / r.atN.seconds : 0;
    return r;
}

bool ReportScaled() {
    const TScaled classes[] = {
        {"GIF, n one-pixel frames each shown once", GifFrames, 5000, TReader::Gif},
        {"grid ini, largest counts and n values", GridIniCounts, 50000, TReader::GridIni},
        {"grid ini, n sections that are no grid's", GridIniSections, 250000, TReader::GridIni},
        {"grid ini, one value line of n bytes", GridIniLongLine, 2000000, TReader::GridIni},
        {"tab text, n lines of 16 fields", TabLines, 25000, TReader::GridTab},
        {"tab text, one line of n empty fields", TabWide, 1000000, TReader::GridTab},
        {"tab text, an unterminated quote of n bytes", TabQuote, 2000000, TReader::GridTab},
        {"toolbar layout ini, n bars", BarsIniFile, 1000, TReader::BarsIni},
        {"toolbar layout registry, n bars", BarsRegistry, 1000, TReader::BarsRegistry},
        {"toolbar layout ini, a million claimed, n shown floating", BarsIniShown, 256,
         TReader::BarsIni},
        {"toolbar layout registry, the same, read and saved back", BarsRegistryShown, 256,
         TReader::BarsRegistrySaved},
    };
    std::printf("\nScaled reads: memory per further byte of the file from n to 4n (target %.0fx "
                "unless refused at 4n), the peak at 4n over its file (at most %.0fx or %.0f MB),\n"
                "processor time at 4n over time at n (target 4, linear, with %.1fx slack); "
                "code 1: refused\n",
                kMemoryFactor, kMemoryFactor, kFloorMegabytes, kLinearSlack);
    std::printf("%-62s %9s %9s %8s %8s %8s %8s %6s %5s  %s\n", "input", "file MB", "peak MB",
                "multiple", "per byte", "cpu s n", "cpu s 4n", "ratio", "code", "verdict");
    bool all = true;
    for (const TScaled& c : classes) {
        const TScaledReads r = ReadScaled(c.make, c.n, c.reader);
        if (!r.Ok()) {
            std::printf("%-62s %9.2f %s\n", c.name, r.fileMb, r.Failure());
            all = false;
            continue;
        }
        // A read that is refused at 4n has shown where it stops; one that is
        // not must take no more per further byte than the target.
        const double perByte = r.PerByte();
        const bool withinBudget = r.peakMb <= std::max(kMemoryFactor * r.fileMb, kFloorMegabytes);
        const bool refused = r.at4n.code != 0;
        const bool met =
            withinBudget && (refused || perByte <= kMemoryFactor) && r.ratio <= 4 * kLinearSlack;
        all = all && met;
        std::printf("%-62s %9.4f %9.1f %7.1fx %7.1fx %8.3f %8.3f %6.2f %5d  %s\n", c.name, r.fileMb,
                    r.peakMb, r.peakMb / r.fileMb, perByte, r.atN.seconds, r.at4n.seconds, r.ratio,
                    r.at4n.code, met ? "meets" : "over");
    }
    return all;
}

// The grid with one huge cell (3) and a save of a grid file's declared
// area (4), each at n and 4n: the memory each further byte of the file
// takes must stay within what the file stores times a constant, and the
// time at 4n within 5 times the time at n. A save refused (code 1) must be
// refused at once and leave no file (code 2 when it left one).
bool ReportGridCells() {
    constexpr double kTimeGrowth = 5.0;
    const TScaled classes[] = {
        {"3: CSV, one quoted field of n line breaks", CsvLineBreaks, 2500000, TReader::GridCsv},
        {"3: CSV, one quoted field of n bytes of words", CsvOneField, 2500000, TReader::GridCsv},
        {"3: tab text, an unterminated quote of n bytes", TabQuote, 2500000, TReader::GridTab},
        {"3: grid ini, one value line of n bytes", GridIniLongLine, 2500000, TReader::GridIni},
        {"4: grid ini of the largest counts and n values, saved as CSV", GridIniCounts, 2000,
         TReader::GridIniSavedAsCsv},
    };
    std::printf("\nThe grid's huge cells and saves: memory per further byte of the file from n "
                "to 4n (target %.0fx), processor time at 4n over n (target at most %.0f); "
                "code 1: refused, 2: refused with a file left\n",
                kMemoryFactor, kTimeGrowth);
    std::printf("%-62s %9s %9s %9s %8s %8s %8s %6s %5s  %s\n", "input", "file MB", "peak MB n",
                "peak MB", "per byte", "cpu s n", "cpu s 4n", "ratio", "code", "verdict");
    bool all = true;
    for (const TScaled& c : classes) {
        const TScaledReads r = ReadScaled(c.make, c.n, c.reader);
        if (!r.Ok()) {
            std::printf("%-62s %9.2f %s (target %.0fx, %.0f)\n", c.name, r.fileMb, r.Failure(),
                        kMemoryFactor, kTimeGrowth);
            all = false;
            continue;
        }
        const double perByte = r.PerByte();
        // Times below a few milliseconds say nothing of growth.
        const bool quick = r.at4n.seconds < 0.05;
        // A small file is judged by what any read may take, however small.
        const bool withinMemory = perByte <= kMemoryFactor || r.peakMb <= kFloorMegabytes;
        const bool met = withinMemory && (quick || r.ratio <= kTimeGrowth) && r.at4n.code != 2 &&
                         r.atN.code != 2;
        all = all && met;
        std::printf("%-62s %9.4f %9.1f %9.1f %7.1fx %8.3f %8.3f %6.2f %5d  %s (target %.0fx, "
                    "%.0f)\n",
                    c.name, r.fileMb, r.smallPeakMb, r.peakMb, perByte, r.atN.seconds,
                    r.at4n.seconds, r.ratio, r.at4n.code, met ? "meets" : "over", kMemoryFactor,
                    kTimeGrowth);
    }
    return all;
}

// The list view's CSV, ordinary content: read at n and 4n rows, the memory
// each row takes must stay the same (linear in the rows, within the slack)
// and the time at 4n at most 5 times the time at n.
bool ReportListCsv() {
    constexpr int kRows = 50000;
    constexpr double kTimeTarget = 5.0;
    const TScaledReads r = ReadScaled(ListViewCsv, kRows, TReader::ListCsv, true);
    if (!r.Ok() || r.atN.code != 0 || r.at4n.code != 0) {
        std::printf("\nlist view CSV, n rows of eight numbers: measurement failed or refused\n");
        return false;
    }
    const double bytesPerRowN = r.smallPeakMb * 1048576.0 / kRows;
    const double bytesPerRow4n = r.peakMb * 1048576.0 / (4.0 * kRows);
    const double memory = bytesPerRowN > 0 ? bytesPerRow4n / bytesPerRowN : 0;
    const bool met = memory <= kLinearSlack && r.ratio <= kTimeTarget;
    std::printf("\nlist view CSV, n = %d rows of eight numbers (%.2f MB) and 4n (%.2f MB): "
                "%.0f bytes a row at n, %.0f at 4n (%.2fx, target at most %.1fx, linear); "
                "peak at 4n %.1f MB, %.1fx the file; cpu %.3f s and %.3f s (%.2fx, target at "
                "most %.0fx) %s\n",
                kRows, r.smallMb, r.fileMb, bytesPerRowN, bytesPerRow4n, memory, kLinearSlack,
                r.peakMb, r.peakMb / r.fileMb, r.atN.seconds, r.at4n.seconds, r.ratio, kTimeTarget,
                met ? "meets" : "over");
    return met;
}

// The list view's line file makes every item its counts declare, charged at
// what an empty item takes against the machine's ceiling: read at n and 4n
// declared items, the memory each further item takes must be about that
// charge (within the slack either way: less would refuse files that fit, more
// would let a load past the ceiling), and the time at 4n at most 4 times the
// time at n, with the slack.
bool ReportListDeclared() {
    struct TDeclared {
        const char* name;
        int every;
    };
    const TDeclared classes[] = {
        {"list view file, counts of n empty items and no lines (11 B)", 0},
        {"list view file, n items declared, the first cell of every 16th", 16},
    };
    constexpr int kItems = 65536;
    const double charge = static_cast<double>(vela_listview::kFileMadeItemBytes);
    std::printf("\nList view files, items declared: bytes of peak per further declared item "
                "from n = %d to 4n (target %.0f, what the load charges an empty item, within "
                "%.1fx either way), processor time at 4n over n (target 4, linear, with %.1fx "
                "slack); code 1: refused\n",
                kItems, charge, kLinearSlack, kLinearSlack);
    std::printf("%-66s %9s %9s %9s %9s %8s %8s %8s %6s %5s  %s\n", "input", "file MB", "peak MB n",
                "peak MB", "B an item", "x charge", "cpu s n", "cpu s 4n", "ratio", "code",
                "verdict");
    bool all = true;
    for (const TDeclared& c : classes) {
        const TScaledReads r =
            ReadScaled([&](int items) { return ListViewDeclared(items, c.every); }, kItems,
                       TReader::ListView, true);
        if (!r.Ok()) {
            std::printf("%-66s %9.4f %s\n", c.name, r.fileMb, r.Failure());
            all = false;
            continue;
        }
        // The further items alone: what the form and the list cost at any
        // count drops out.
        const double perItem = std::max(0.0, r.peakMb - r.smallPeakMb) * 1048576.0 / (3.0 * kItems);
        const double ofCharge = perItem / charge;
        const bool met = r.atN.code == 0 && r.at4n.code == 0 && ofCharge <= kLinearSlack &&
                         ofCharge >= 1 / kLinearSlack && r.ratio <= 4 * kLinearSlack;
        all = all && met;
        std::printf("%-66s %9.4f %9.1f %9.1f %9.0f %7.2fx %8.3f %8.3f %6.2f %5d  %s\n", c.name,
                    r.fileMb, r.smallPeakMb, r.peakMb, perItem, ofCharge, r.atN.seconds,
                    r.at4n.seconds, r.ratio, r.at4n.code, met ? "meets" : "over");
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
    if (argc == 3 && std::strncmp(argv[1], "--qv_measure=", 13) == 0)
        return Measure(argv[1] + 13, argv[2]);
    // The grid's rows alone, for a quick look at them.
    if (argc == 2 && std::strcmp(argv[1], "--qv_grid_cells") == 0) {
        const bool met = ReportGridCells();
        std::filesystem::remove_all(ScratchFolder());
        return met ? 0 : 1;
    }

    const bool memoryMet = ReportMemory();
    bool scaledMet = ReportScaled();
    scaledMet = ReportListDeclared() && scaledMet;
    scaledMet = ReportListCsv() && scaledMet;
    const bool gridCellsMet = ReportGridCells();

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
    std::printf("Memory target %s; scaled reads %s; grid cells and saves %s; time target %s\n",
                memoryMet ? "met" : "NOT MET", scaledMet ? "met" : "NOT MET",
                gridCellsMet ? "met" : "NOT MET", timeMet ? "met" : "NOT MET");
    return 0;
}
