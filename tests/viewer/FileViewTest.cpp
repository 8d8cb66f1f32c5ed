// The file view window and its load: the caption and pages of a file that
// loads, the view state restored from the set the measurement program
// stored (and what is not restored, or not stopped by a damaged one), and
// a file that does not load.

#include "ShellTestSupport.h"

#include <memory>
#include <string>

using namespace shelltest;

namespace {

class FileView : public viewertest::LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        frame = MakeFrame();
    }

    TQuarvelFileViewForm* Load(const std::string& path) {
        auto* view = NewForm<TQuarvelFileViewForm>(Application, AnsiString(path.c_str()));
        view->LoadFile();
        LayerTest::Pump();
        return view;
    }

    // The settings stream of a multi-graph that shows the sweep on tabs:
    // what a user's choice leaves in the file.
    Bytes TabbedGraphSettings() {
        const std::string path = folder.File("plain.dat");
        WriteSweep(path);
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
    const Bytes tabbed = TabbedGraphSettings();
    const Bytes corrupt{0x02, 0x01, 0x7F, 0xFF, 0xFF};
    struct Case {
        const char* name;
        ViewState stored;
        int page;      // the page shown afterwards, -1 for none
        bool restored; // the multi-graph shows on tabs
    };
    const Case cases[] = {
        {"graph table and page 2", {2, tabbed, Bytes{0x02, 0x01, 0x02, 0x0C}}, 2, true},
        {"graph without table", {2, tabbed, std::nullopt}, 2, true},
        {"table and page without graph", {2, std::nullopt, Bytes{0x02, 0x01}}, 0, false},
        {"graph without page", {std::nullopt, tabbed, std::nullopt}, 0, true},
        {"page 5 is none", {5, tabbed, std::nullopt}, -1, true},
        {"corrupt graph settings", {1, corrupt, std::nullopt}, 1, false},
        {"empty graph settings count as none", {1, Bytes{}, std::nullopt}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("stored.dat");
        WriteSweep(path, c.stored);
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
        EXPECT_TRUE(dialogs.messages.empty());
        delete view;
    }
}

TEST_F(FileView, AFileThatDoesNotLoadClosesTheWindowAndShowsWhy) {
    struct Case {
        const char* name;
        std::string bytes;
        bool dataFile; // written by the data-file writer
        std::string message;
    };
    const std::string text = folder.File("notes.raw");
    const std::string empty = folder.File("empty.raw");
    const std::string missing = folder.File("missing.raw");
    const std::string noMethod = folder.File("nomethod.dat");
    ASSERT_TRUE(qvtest::WriteFile(text, "Quarvel measurement notes\r\nnothing else\r\n"));
    ASSERT_TRUE(qvtest::WriteFile(empty, ""));
    TParameter bare;
    bare.SetParameter(DAT::szOpComments, "no test method");
    ASSERT_TRUE(WriteDataFile(noMethod.c_str(), bare, FinalData()));
    const std::pair<std::string, std::string> cases[] = {
        {text, "Invalid File Type\r\nFileName:  " + text},
        {empty, "Invalid File Type\r\nFileName:  " + empty},
        {missing, "Invalid File Type\r\nFileName:  " + missing},
        {noMethod, ""}, // the Parameters page's own text
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        dialogs.messages.clear();
        dialogs.filters.clear();
        Load(path);
        EXPECT_TRUE(FileViews().empty());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        if (!message.empty()) {
            EXPECT_EQ(dialogs.messages[0], AnsiString(message.c_str()));
        } else {
            EXPECT_FALSE(dialogs.messages[0].IsEmpty());
        }
        EXPECT_FALSE(dialogs.filters[0]);
    }
}

} // namespace
