// The file view window and its load: the caption and pages of a file that
// loads, the table its worker fills on the Table page, the view state
// restored from the set the measurement program stored (and what is not
// restored, or not stopped by a damaged one), closing during a fill, and a
// file that does not load.

#include "ShellTestSupport.h"
#include "tests/support/SourcePaths.h"

#include "BasePack/Views/KZZuroRova.h"

#include "viewer/StartUp.h"

#include "platform/rtl/Utf8.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelltest;

namespace {

std::string Utf8(const WideString& text) {
    return Utf8EncodeWide(text).std_str();
}

// A sweep of `points` frequencies: a table taller than the page, so that a
// stored top row has somewhere to go.
void WriteLongSweep(const std::string& path, const ViewState& view, int points) {
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = 0; i < points; ++i) {
        xs.push_back(1000.0 + 10.0 * i);
        ys.push_back(-10.0 - 0.1 * i);
    }
    const TXYZArray data =
        xyztest::described::Level({8.0}, {xyztest::SweepInDecibels(xs, ys)}, {DT_DataSetType});
    ASSERT_TRUE(WriteDataFile(path.c_str(), SweepParameters(view), data)) << path;
}

// The table's settings stream as the measurement program stores it: version
// 1, block size 12, then top row, left column and the show-all byte.
Bytes TableSettings(int32_t top, int32_t left, bool showAll) {
    Bytes bytes{0x02, 0x01, 0x02, 0x0C};
    for (const int32_t value : {top, left}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
        }
    }
    bytes.insert(bytes.end(), {static_cast<uint8_t>(showAll ? 1 : 0), 0, 0, 0});
    return bytes;
}

// The bytes of a sweep whose test method, the first line of the Parameters
// page, is `method`: methods of one length give files of one size.
std::string SweepBytes(const std::string& scratch, const char* method) {
    TParameter parameters = SweepParameters();
    parameters.SetParameter(DAT::szTestMethod, method);
    EXPECT_TRUE(WriteDataFile(scratch.c_str(), parameters, FinalData())) << scratch;
    return qvtest::ReadFile(scratch);
}

timespec Modified(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mtim;
}

void SetModified(const std::string& path, timespec when) {
    const timespec times[2] = {when, when};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A table that counts its fills: every fill starts in FillTable().
class CountingTable : public TKZZuroRova {
public:
    using TKZZuroRova::FillTable;
    using TKZZuroRova::TKZZuroRova;
    bool FillTable() override {
        ++fills;
        if (failure) {
            failure();
        }
        return TKZZuroRova::FillTable();
    }
    int fills = 0;
    std::function<void()> failure;
};

// A multi-graph that counts how often its graphs are drawn: by a plot, and
// again by settings taken afterwards.
class CountingMultiGraph : public TKZMultiGraph {
public:
    using TKZMultiGraph::Plot;
    using TKZMultiGraph::TKZMultiGraph;
    void Plot(const TXYZArray& array, const TKZMultiGraphView* view,
              const TGraphAhead* ahead) override {
        ++draws;
        TKZMultiGraph::Plot(array, view, ahead);
    }
    void ReadSettings(TReader* reader) override {
        ++draws;
        TKZMultiGraph::ReadSettings(reader);
    }
    int draws = 0;
};

class FileView : public viewertest::LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        frame = MakeFrame();
    }

    // Loads the file and waits, serving the worker, until every table's
    // fill has finished.
    TQuarvelFileViewForm* Load(const std::string& path, const TFileViewMakers& makers = {},
                               std::unique_ptr<TFileAhead> ahead = nullptr) {
        auto* view = NewForm<TQuarvelFileViewForm>(Application, AnsiString(path.c_str()), makers);
        view->LoadFile(std::move(ahead));
        EXPECT_TRUE(WaitWhilePumping(
            [] {
                for (TQuarvelFileViewForm* open : FileViews()) {
                    TKZZuroRova* table = open->GetTableView();
                    if (table != nullptr && table->IsFilling()) {
                        return false;
                    }
                }
                return true;
            },
            60000));
        LayerTest::Pump();
        return view;
    }

    // The settings stream of a multi-graph that shows the sweep of `points`
    // frequencies on tabs: what a user's choice leaves in the file.
    Bytes TabbedGraphSettings(int points) {
        const std::string path = folder.File("plain.dat");
        WriteLongSweep(path, {}, points);
        TQuarvelFileViewForm* view = Load(path);
        view->GetMultiGraph()->SetMultiGraphType(MGT_Tabs);
        Bytes bytes = GraphSettings(view->GetMultiGraph());
        delete view;
        return bytes;
    }

    Frame* frame = nullptr;
    qvtest::TempFolder folder;
    ExceptionDialogs dialogs;
};

TEST_F(FileView, LoadShowsTheFileOnItsPages) {
    const std::string path = folder.File("sweep.dat");
    WriteSweep(path);
    TQuarvelFileViewForm* view = Load(path);

    EXPECT_EQ(view->GetCaption(), AnsiString(("FileName:  " + path).c_str()));
    EXPECT_EQ(view->GetFormStyle(), fsMDIChild);
    ASSERT_EQ(view->PageControl1->GetPageCount(), 3);
    EXPECT_EQ(view->PageControl1->Pages(0)->GetCaption(), "Parameters");
    EXPECT_EQ(view->PageControl1->Pages(1)->GetCaption(), "Graph");
    EXPECT_EQ(view->PageControl1->Pages(2)->GetCaption(), "Table");
    EXPECT_EQ(view->PageControl1->GetActivePageIndex(), 0);
    EXPECT_EQ(view->RichEdit1->GetLines()->Get(0), "Return Loss");
    EXPECT_EQ(view->RichEdit1->GetLines()->Get(1), "FileName:  sweep.dat");
    TKZMultiGraph* multi = view->GetMultiGraph();
    ASSERT_NE(multi, nullptr);
    EXPECT_TRUE(multi->GetVisible());
    EXPECT_EQ(multi->GetParent(), view->TabSheet2);
    EXPECT_EQ(multi->GetGraphCount(), 1);
    EXPECT_TRUE(dialogs.messages.empty());
    // Closing frees the window.
    view->Close();
    LayerTest::Pump();
    EXPECT_TRUE(FileViews().empty());
}

TEST_F(FileView, LoadRestoresTheStoredViewOnlyWithTheGraphSettings) {
    constexpr int kPoints = 100;
    // The data set's label, the curve's labels, one row a point.
    constexpr int kRows = kPoints + 2;
    const Bytes tabbed = TabbedGraphSettings(kPoints);
    const Bytes corrupt{0x02, 0x01, 0x7F, 0xFF, 0xFF};
    const Bytes row40 = TableSettings(40, 0, false);
    const Bytes row40All = TableSettings(40, 0, true);
    // Version 1, a 12-byte block with no byte of it left.
    const Bytes truncatedTable{0x02, 0x01, 0x02, 0x0C};
    Bytes newerTable = row40All;
    newerTable[1] = 0x02;
    struct Case {
        const char* name;
        ViewState stored;
        int page;      // the page shown afterwards, -1 for none
        bool restored; // the multi-graph shows on tabs
        int topRow;    // the table's top row once its fill has finished
        bool showAll;  // the table shows every point
    };
    const Case cases[] = {
        {"graph table and page 2", {2, tabbed, row40}, 2, true, 40, false},
        {"table showing all points refills and keeps its row",
         {2, tabbed, row40All},
         2,
         true,
         40,
         true},
        {"graph without table", {2, tabbed, std::nullopt}, 2, true, 0, false},
        {"table and page without graph", {2, std::nullopt, row40All}, 0, false, 0, false},
        {"graph without page", {std::nullopt, tabbed, std::nullopt}, 0, true, 0, false},
        {"graph and table without page", {std::nullopt, tabbed, row40}, 0, true, 40, false},
        {"page 5 is none", {5, tabbed, std::nullopt}, -1, true, 0, false},
        {"corrupt graph settings", {1, corrupt, std::nullopt}, 1, false, 0, false},
        {"corrupt graph settings stop the table's", {1, corrupt, row40All}, 1, false, 0, false},
        {"corrupt table settings", {2, tabbed, truncatedTable}, 2, true, 0, false},
        {"newer table settings are skipped", {2, tabbed, newerTable}, 2, true, 0, false},
        {"empty graph settings count as none", {1, Bytes{}, row40}, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("stored.dat");
        WriteLongSweep(path, c.stored, kPoints);
        TQuarvelFileViewForm* view = Load(path);
        ASSERT_EQ(FileViews().size(), 1u);
        EXPECT_EQ(view->GetCaption(), AnsiString(("FileName:  " + path).c_str()));
        EXPECT_EQ(view->PageControl1->GetActivePageIndex(), c.page);
        TKZMultiGraph* multi = view->GetMultiGraph();
        EXPECT_EQ(multi->GetMultiGraphType(), c.restored ? MGT_Tabs : MGT_Default);
        if (c.restored) {
            EXPECT_EQ(GraphSettings(multi), tabbed);
        }
        EXPECT_TRUE(multi->GetVisible());
        TKZZuroRova* table = view->GetTableView();
        ASSERT_NE(table, nullptr);
        EXPECT_FALSE(table->IsFilling());
        EXPECT_TRUE(table->GetVisible());
        EXPECT_EQ(table->GetRowCount(), kRows);
        EXPECT_EQ(table->GetTopRow(), c.topRow);
        EXPECT_EQ(table->GetShowAllPoints(), c.showAll);
        EXPECT_TRUE(dialogs.messages.empty());
        delete view;
    }
}

TEST_F(FileView, LoadFillsTheTableAndDrawsTheGraphsOnceWithTheStoredView) {
    constexpr int kPoints = 100;
    const Bytes tabbed = TabbedGraphSettings(kPoints);
    const Bytes corrupt{0x02, 0x01, 0x7F, 0xFF, 0xFF};
    struct Case {
        const char* name;
        ViewState stored;
        bool tabs;    // the stored layout was taken
        int topRow;   // the table's top row once filled
        bool showAll; // the table shows every point
    };
    const Case cases[] = {
        {"nothing stored", {}, false, 0, false},
        {"graph and table", {2, tabbed, TableSettings(40, 0, false)}, true, 40, false},
        {"table showing all points", {2, tabbed, TableSettings(40, 0, true)}, true, 40, true},
        {"corrupt graph settings", {1, corrupt, TableSettings(40, 0, true)}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("counted.dat");
        WriteLongSweep(path, c.stored, kPoints);
        CountingTable* table = nullptr;
        CountingMultiGraph* multi = nullptr;
        TFileViewMakers makers;
        makers.Table = [&table](TComponent* owner) { return table = new CountingTable(owner); };
        makers.MultiGraph = [&multi](TComponent* owner) {
            return multi = new CountingMultiGraph(owner);
        };
        TQuarvelFileViewForm* view = Load(path, makers);
        ASSERT_EQ(FileViews().size(), 1u);
        ASSERT_EQ(view->GetTableView(), table);
        ASSERT_EQ(view->GetMultiGraph(), multi);
        EXPECT_EQ(table->fills, 1);
        EXPECT_EQ(multi->draws, 1);
        EXPECT_EQ(multi->GetMultiGraphType(), c.tabs ? MGT_Tabs : MGT_Default);
        if (c.tabs) {
            EXPECT_EQ(GraphSettings(multi), tabbed);
        }
        EXPECT_EQ(table->GetRowCount(), kPoints + 2);
        EXPECT_EQ(table->GetTopRow(), c.topRow);
        EXPECT_EQ(table->GetShowAllPoints(), c.showAll);
        EXPECT_TRUE(dialogs.messages.empty());
        delete view;
    }
}

TEST_F(FileView, EveryFailureOfTheLoadClosesTheWindowAndIsToldOnce) {
    const std::string path = folder.File("sweep.dat");
    WriteSweep(path);
    const std::string told = "Unable to show the file.\r\nFileName:  " + path + "\r\n\r\n";
    struct Case {
        const char* name;
        std::function<void()> failure;
        std::string message;
    };
    const Case cases[] = {
        {"the data model's", [] { throw TKZExceptions("no cells for this table"); },
         "no cells for this table"},
        {"the layer's", [] { throw EConvertError("not a number"); }, told + "not a number"},
        {"the standard library's", [] { throw std::length_error("too long a row"); },
         told + "too long a row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        dialogs.filters.clear();
        TFileViewMakers makers;
        makers.Table = [&c](TComponent* owner) {
            auto* table = new CountingTable(owner);
            table->failure = c.failure;
            return table;
        };
        Load(path, makers);
        EXPECT_TRUE(FileViews().empty());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].std_str(), c.message);
        EXPECT_FALSE(dialogs.filters[0]);
    }
}

TEST_F(FileView, TablePageShowsTheFileFilledByItsWorker) {
    const std::string path = qvtest::Samples("/dipole_sweep.rsp");
    TQuarvelFileViewForm* view = Load(path);
    ASSERT_EQ(FileViews().size(), 1u);
    TKZZuroRova* table = view->GetTableView();
    ASSERT_NE(table, nullptr);

    // As the window made it.
    EXPECT_EQ(table->GetOwner(), view);
    EXPECT_EQ(table->GetParent(), view->TabSheet3);
    EXPECT_EQ(table->GetAlign(), alClient);
    EXPECT_TRUE(table->GetParentFont());
    EXPECT_EQ(table->GetTabOrder(), 0);
    EXPECT_EQ(table->GetDefaultColWidth(), 64);
    EXPECT_EQ(table->GetFixedCols(), 0);
    EXPECT_EQ(table->GetFixedRows(), 0);
    EXPECT_EQ(table->GetOptions() & (pgoRangeSelect | pgoCopy), 0u);
    EXPECT_NE(table->GetOptions() & pgoCut, 0u);
    EXPECT_NE(table->GetOptions() & pgoPaste, 0u);
    EXPECT_EQ(table->GetEditorOptions(), 0);
    EXPECT_EQ(table->EditControlOptions, 0);
    EXPECT_EQ(table->CellMargins.Top, 2);
    EXPECT_EQ(table->CellMargins.Bottom, 2);

    // What the fill left: the labels in row 1, the first frequency below.
    EXPECT_FALSE(table->IsFilling());
    EXPECT_TRUE(table->GetVisible());
    EXPECT_EQ(table->GetFillProgress(), nullptr);
    EXPECT_EQ(table->GetRowCount(), 204);
    EXPECT_EQ(table->GetColCount(), 4);
    EXPECT_EQ(Utf8(table->CellPlainText(0, 1)), "Frequency  (MHz)");
    EXPECT_EQ(Utf8(table->CellPlainText(1, 1)), "Return Loss  (dB)");
    EXPECT_EQ(Utf8(table->CellPlainText(2, 1)), "VSWR");
    EXPECT_FALSE(table->CellPlainText(0, 2).IsEmpty());
    EXPECT_FALSE(table->CellPlainText(2, 202).IsEmpty());
    EXPECT_EQ(table->GetTopRow(), 0);
    EXPECT_TRUE(dialogs.messages.empty());

    // The Table page shows it.
    view->PageControl1->SetActivePageIndex(2);
    LayerTest::Pump();
    EXPECT_TRUE(table->Showing());
    delete view;
}

TEST_F(FileView, ClosingTheWindowWhileItsTableFillsWaitsForTheWorker) {
    const std::string path = folder.File("long.dat");
    WriteLongSweep(path, {}, 2000);
    auto* view = NewForm<TQuarvelFileViewForm>(Application, AnsiString(path.c_str()));
    view->LoadFile();
    // The worker's finish needs the UI thread, which has not served it yet.
    TKZZuroRova* table = view->GetTableView();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsFilling());
    EXPECT_FALSE(table->GetVisible());
    view->Close();
    LayerTest::Pump();
    EXPECT_TRUE(FileViews().empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FileView, AFileThatDoesNotLoadClosesTheWindowAndShowsWhy) {
    const std::string text = folder.File("notes.raw");
    const std::string empty = folder.File("empty.raw");
    const std::string missing = folder.File("missing.raw");
    const std::string noMethod = folder.File("nomethod.raw");
    const std::string sub = folder.File("sub.raw");
    const std::string newerFile = folder.File("newer-file.raw");
    const std::string newerBlock = folder.File("newer-block.raw");
    const std::string badBlock = folder.File("bad-block.raw");
    const std::string badXml = folder.File("bad.prmx");
    ASSERT_TRUE(qvtest::WriteFile(text, "Quarvel measurement notes\r\nnothing else\r\n"));
    ASSERT_TRUE(qvtest::WriteFile(empty, ""));
    ASSERT_TRUE(qvtest::WriteFile(badXml, "<Quarvel><Frame>"));
    std::filesystem::create_directory(sub);
    TParameter bare;
    bare.SetParameter(DAT::szOpComments, "no test method");
    ASSERT_TRUE(WriteDataFile(noMethod.c_str(), bare, FinalData()));
    // A good file's bytes with one field changed: the 52-byte header text,
    // the file version, then the parameter block (its size, its version).
    WriteSweep(newerFile);
    const std::string good = qvtest::ReadFile(newerFile);
    ASSERT_GT(good.size(), 64u);
    std::string bytes = good;
    bytes[52] = 6;
    ASSERT_TRUE(qvtest::WriteFile(newerFile, bytes));
    bytes = good;
    bytes[60] = 5;
    ASSERT_TRUE(qvtest::WriteFile(newerBlock, bytes));
    ASSERT_TRUE(
        qvtest::WriteFile(badBlock, good.substr(0, 56) + std::string("\4\0\0\0\4\0\0\0", 8)));

    const std::string newer = "Newer File Version.  The file format of the requested file is not "
                              "supported by this version of Quarvel.\r\nFileName:  ";
    struct Case {
        const char* name;
        std::string path;
        std::string message; // whole, or its first lines when `more`
        bool more;
    };
    const Case cases[] = {
        {"no data file", text, "Invalid File Type\r\nFileName:  " + text, false},
        {"an empty file", empty, "Invalid File Type\r\nFileName:  " + empty, false},
        {"no such file", missing, "File Does Not Exist.\r\nFileName:  " + missing, false},
        {"a folder", sub, "The name is a folder, not a file.\r\nFileName:  " + sub, false},
        {"a newer file version", newerFile, newer + newerFile, false},
        {"a newer parameter block", newerBlock, newer + newerBlock, false},
        // The reader's cause follows, without the routines it passed through.
        {"a damaged parameter block", badBlock,
         "Invalid File Type\r\nFileName:  " + badBlock + "\r\n\r\n", true},
        {"a damaged XML form", badXml, "Invalid File Type\r\nFileName:  " + badXml + "\r\n\r\n",
         true},
        {"no test method", noMethod, "", true}, // the Parameters page's own text
    };
    // A read ahead of the file changes nothing of what the window tells.
    for (const bool ahead : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ahead ? ", read ahead" : ""));
            dialogs.messages.clear();
            dialogs.filters.clear();
            std::unique_ptr<TFileAhead> read;
            if (ahead) {
                read = PrepareFirstGraphAhead({c.path.c_str()});
                EXPECT_TRUE(dialogs.messages.empty());
            }
            Load(c.path, {}, std::move(read));
            EXPECT_TRUE(FileViews().empty());
            // One failure, one dialog.
            ASSERT_EQ(dialogs.messages.size(), 1u);
            const std::string shown = dialogs.messages[0].std_str();
            if (c.more) {
                EXPECT_EQ(shown.substr(0, c.message.size()), c.message);
                EXPECT_GT(shown.size(), c.message.size());
            } else {
                EXPECT_EQ(shown, c.message);
            }
            EXPECT_EQ(shown.find("TParameter"), std::string::npos) << shown;
            EXPECT_FALSE(dialogs.filters[0]);
        }
    }
}

TEST_F(FileView, AFileThatCannotBeReadSaysSo) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "the superuser reads every file";
    }
    const std::string locked = folder.File("locked.raw");
    WriteSweep(locked);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read by the window");
        dialogs.messages.clear();
        if (ahead) {
            EXPECT_EQ(PrepareFirstGraphAhead({locked.c_str()}), nullptr);
            EXPECT_TRUE(dialogs.messages.empty());
        }
        Load(locked);
        EXPECT_TRUE(FileViews().empty());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].std_str(),
                  "Unable to open the file (Permission denied).\r\nFileName:  " + locked);
    }
}

TEST_F(FileView, TheFileReadAheadIsReadAsTheWindowWouldReadIt) {
    const std::string path = folder.File("sweep.dat");
    ViewState view;
    view.tab = 2;
    WriteSweep(path, view);
    const std::unique_ptr<TFileAhead> ahead = TFileAhead::Read(path.c_str());
    ASSERT_NE(ahead, nullptr);
    const TDataFile& read = ahead->GetDataFile();
    TDataFile fresh;
    ASSERT_EQ(fresh.Load(path.c_str(), true), 0);
    EXPECT_EQ(read.GetFileName(), fresh.GetFileName());
    EXPECT_EQ(read.GetVersionRead(), fresh.GetVersionRead());
    EXPECT_TRUE(read.GetParameters() == fresh.GetParameters());
    EXPECT_TRUE(read.GetDataArray(DST_FinalData) == fresh.GetDataArray(DST_FinalData));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(ahead->IsOf(path.c_str()));
    EXPECT_FALSE(ahead->IsOf(folder.File("other.dat").c_str()));
}

TEST_F(FileView, TheWindowOfTheFirstFileShowsWhatTheStartReadAhead) {
    const std::string path = folder.File("sweep.dat");
    const std::string loss = SweepBytes(folder.File("loss.dat"), "Return Loss");
    const std::string gain = SweepBytes(folder.File("gain.dat"), "Return Gain");
    ASSERT_EQ(loss.size(), gain.size());
    ASSERT_TRUE(qvtest::WriteFile(path, loss));
    std::unique_ptr<TFileAhead> ahead = PrepareFirstGraphAhead({path.c_str()});
    ASSERT_NE(ahead, nullptr);
    // The same file, of the same size and time, holds other bytes now: the
    // window shows what was read ahead, so it did not read the file again.
    const timespec read = Modified(path);
    ASSERT_TRUE(qvtest::WriteFile(path, gain));
    SetModified(path, read);

    TQuarvelFileViewForm* view = Load(path, {}, std::move(ahead));
    EXPECT_EQ(view->GetCaption(), AnsiString(("FileName:  " + path).c_str()));
    EXPECT_EQ(view->RichEdit1->GetLines()->Get(0), "Return Loss");
    EXPECT_EQ(view->GetMultiGraph()->GetGraphCount(), 1);
    EXPECT_TRUE(dialogs.messages.empty());
    // What was read ahead served one window: the next reads the file.
    TQuarvelFileViewForm* next = Load(path);
    EXPECT_EQ(next->RichEdit1->GetLines()->Get(0), "Return Gain");
    delete next;
    delete view;
}

// The first file's window draws the 3-D grid the start made of that file
// rather than make it again; a later window makes its own, the same.
TEST_F(FileView, TheFirstFilesGraphDrawsTheGridTheStartMade) {
    const std::string path = qvtest::Samples("/dipole_pattern.pat");
    std::unique_ptr<TFileAhead> ahead = PrepareFirstGraphAhead({path.c_str()});
    ASSERT_NE(ahead, nullptr);
    std::unique_ptr<TGraphAhead> graph = ahead->TakeGraph();
    ASSERT_NE(graph, nullptr);
    const TXYZArray made = graph->Grid;
    ASSERT_GT(made.size(), 0u);
    ahead->SetGraph(std::move(graph));

    TQuarvelFileViewForm* first = Load(path, {}, std::move(ahead));
    const TGraph& shown = first->GetMultiGraph()->GetGraph(0)->GetGraph();
    EXPECT_EQ(shown.GetPreparedGrid().X.begin(), made.X.begin());
    TQuarvelFileViewForm* second = Load(path);
    const TGraph& own = second->GetMultiGraph()->GetGraph(0)->GetGraph();
    EXPECT_NE(own.GetPreparedGrid().X.begin(), made.X.begin());
    EXPECT_TRUE(own.GetPreparedGrid() == shown.GetPreparedGrid());
    EXPECT_TRUE(own.GetSurfaceGrid() == shown.GetSurfaceGrid());
    EXPECT_TRUE(dialogs.messages.empty());
    delete second;
    delete first;
}

TEST_F(FileView, TheWindowReadsTheFileItselfWhenWhatWasReadAheadIsNotThatFile) {
    const std::string path = folder.File("sweep.dat");
    const std::string other = folder.File("other.dat");
    const std::string loss = SweepBytes(folder.File("loss.dat"), "Return Loss");
    const std::string gain = SweepBytes(folder.File("gain.dat"), "Return Gain");
    ASSERT_EQ(loss.size(), gain.size());
    struct Case {
        const char* name;
        // Reads ahead and leaves "Return Gain" in the file at `path`.
        std::function<std::unique_ptr<TFileAhead>()> readAheadThenChange;
    };
    const Case cases[] = {
        {"rewritten after the read",
         [&] {
             std::unique_ptr<TFileAhead> ahead = TFileAhead::Read(path.c_str());
             timespec later = Modified(path);
             later.tv_sec += 2;
             EXPECT_TRUE(qvtest::WriteFile(path, gain));
             SetModified(path, later);
             return ahead;
         }},
        {"replaced by another file of the same size and time",
         [&] {
             std::unique_ptr<TFileAhead> ahead = TFileAhead::Read(path.c_str());
             const std::string replacement = folder.File("replacement.dat");
             EXPECT_TRUE(qvtest::WriteFile(replacement, gain));
             SetModified(replacement, Modified(path));
             EXPECT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
             return ahead;
         }},
        {"another file read ahead",
         [&] {
             EXPECT_TRUE(qvtest::WriteFile(other, loss));
             std::unique_ptr<TFileAhead> ahead = TFileAhead::Read(other.c_str());
             EXPECT_TRUE(qvtest::WriteFile(path, gain));
             return ahead;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        ASSERT_TRUE(qvtest::WriteFile(path, loss));
        std::unique_ptr<TFileAhead> ahead = c.readAheadThenChange();
        ASSERT_NE(ahead, nullptr);
        TQuarvelFileViewForm* view = Load(path, {}, std::move(ahead));
        EXPECT_EQ(view->RichEdit1->GetLines()->Get(0), "Return Gain");
        EXPECT_TRUE(dialogs.messages.empty());
        delete view;
    }
}

} // namespace
