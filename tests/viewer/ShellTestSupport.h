#pragma once
// What the tests of the viewer's windows share: data files written by the
// project's writer (a sweep with its final data, and the view state the
// measurement program stores beside it), a recorder of the exception
// dialog, a settings folder of the test's own and an MDI frame for file
// view windows tested alone.

#include "ViewerTestSupport.h"

#include "viewer/MainForm.h"

#include "platform/gui/Services.h"
#include "viewer/QuarvelFileViewForm.h"

#include "BasePack/DataFile/DataAwareTypes.h"
#include "BasePack/DataFile/DataFile.h"
#include "BasePack/Views/KZMultiGraph.h"
#include "BasePack/XYZArray/Tkzexceptions.h"
#include "tests/support/CommonTest.h"
#include "tests/support/ConfigFolder.h"
#include "tests/support/TestTrees.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Filer.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {

using Bytes = std::vector<uint8_t>;

// The final data of a sweep: one curve under data set 8.
inline TXYZArray FinalData() {
    return xyztest::described::Level(
        {8.0}, {xyztest::SweepInDecibels({1000.0, 1500.0, 2000.0}, {-12.5, -20.0, -9.0})},
        {DT_DataSetType});
}

// What the measurement program stores of its views.
struct ViewState {
    std::optional<int> tab;     // 374
    std::optional<Bytes> graph; // 2168
    std::optional<Bytes> table; // 2170
};

inline TParameter SweepParameters(const ViewState& view = {}) {
    TParameter p;
    p.SetParameter(DAT::szTestMethod, "Return Loss");
    TParameter settings;
    if (view.tab) {
        settings.SetParameter(DAT::iTabSelection, *view.tab);
    }
    if (view.graph) {
        Bytes bytes = *view.graph;
        settings.SetParameter(DAT::vpaGraphSettings, static_cast<unsigned>(bytes.size()),
                              bytes.data());
    }
    if (view.table) {
        Bytes bytes = *view.table;
        settings.SetParameter(DAT::vpaTableSettings, static_cast<unsigned>(bytes.size()),
                              bytes.data());
    }
    if (view.tab || view.graph || view.table) {
        p.SetParameter(DAT::tpSettings, settings);
    }
    return p;
}

inline void WriteSweep(const std::string& path, const ViewState& view = {}) {
    ASSERT_TRUE(WriteDataFile(path.c_str(), SweepParameters(view), FinalData())) << path;
}

// The settings stream of a multi-graph.
inline Bytes GraphSettings(TKZMultiGraph* multi) {
    TMemoryStream stream;
    {
        TWriter writer(&stream);
        multi->WriteSettings(&writer);
    }
    return qvtest::StreamBytes(stream);
}

// Keeps every exception the dialog was asked to show while it lives.
struct ExceptionDialogs {
    ExceptionDialogs()
        : previous(SetShowExceptionDialogHandler([this](TKZExceptions& e, bool filter) {
              messages.push_back(e.GetErrorMessage());
              filters.push_back(filter);
          })) {}
    ~ExceptionDialogs() { SetShowExceptionDialogHandler(previous); }
    ExceptionDialogs(const ExceptionDialogs&) = delete;
    ExceptionDialogs& operator=(const ExceptionDialogs&) = delete;

    std::vector<AnsiString> messages;
    std::vector<bool> filters;
    TShowExceptionDialogHandler previous;
};

// The viewer's settings file in a configuration folder of the test's own.
class ConfigFolder : public qvtest::ConfigFolder {
public:
    std::string IniFile() const { return File("QuarvelViewer.ini"); }
};

// An MDI frame as the application's main form, for file view windows
// tested without the main window.
class Frame : public TForm {
public:
    explicit Frame(TComponent* owner) : TForm(owner) {
        SetFormStyle(fsMDIForm);
        SetBounds(0, 0, 900, 700);
    }
};

inline Frame* MakeFrame() {
    Frame* frame = nullptr;
    Application->CreateForm(frame);
    frame->Show();
    LayerTest::Pump();
    return frame;
}

// The file view windows open now, in the order they were made.
inline std::vector<TQuarvelFileViewForm*> FileViews() {
    std::vector<TQuarvelFileViewForm*> views;
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        if (auto* view = dynamic_cast<TQuarvelFileViewForm*>(Screen->Forms(i))) {
            views.push_back(view);
        }
    }
    return views;
}

} // namespace shelltest

namespace shelltest {

// The main window as the program makes it, over a settings folder of the
// test's own.
class MainWindowFixture : public viewertest::LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        LayerTest::Dialogs().Answer("File Open Error", mrOk);
    }

    TMainForm* MakeMain() {
        Application->CreateForm(main);
        main->Show();
        LayerTest::Pump();
        return main;
    }

    // The File menu's captions joined by "|".
    std::string FileMenu() const {
        std::string joined;
        for (int i = 0; i < main->File1->GetCount(); ++i) {
            joined += (i == 0 ? "" : "|") + main->File1->Items(i)->GetCaption().std_str();
        }
        return joined;
    }

    // The captions of the file view windows, in the order they were made.
    static std::vector<std::string> Children() {
        std::vector<std::string> captions;
        for (TQuarvelFileViewForm* view : FileViews()) {
            captions.push_back(view->GetCaption().std_str());
        }
        return captions;
    }

    std::vector<std::string> RecentPaths() const {
        std::vector<std::string> paths;
        for (unsigned i = 0; i < main->GetRecentFiles()->GetCount(); ++i) {
            AnsiString path;
            int tag = 0;
            main->GetRecentFiles()->GetFile(i, path, tag);
            paths.push_back(path.std_str());
        }
        return paths;
    }

    std::string Sweep(const std::string& name, const ViewState& view = {}) {
        const std::string path = folder.File(name);
        WriteSweep(path, view);
        return path;
    }

    ConfigFolder config;
    qvtest::TempFolder folder;
    ExceptionDialogs dialogs;
    TMainForm* main = nullptr;
};

inline std::string Caption(const std::string& path) {
    return "FileName:  " + path;
}

} // namespace shelltest
