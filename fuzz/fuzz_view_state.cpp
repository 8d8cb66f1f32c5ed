// A file view window loads a data file whose stored view state is the
// input: its first byte the page (374), the next two the length of the
// multi-graph's settings (2168, little-endian, cut to what is left), the
// rest the table's settings (2170). A length of 0 stores the settings a
// multi-graph of the same file writes, so that the table's bytes are read
// whatever a fuzzed graph block would have done to them. Whatever the bytes,
// the load goes through: the window shows its file with the multi-graph
// visible, no exception dialog is raised, the table's fill finishes with
// the table shown, and the graphs paint afterwards. Behind a well-formed
// graph block the table shows all points exactly when its own block says
// so.
#include "FuzzSupport.h"

#include "viewer/QuarvelFileViewForm.h"

#include "BasePack/DataFile/DataAwareTypes.h"
#include "BasePack/DataFile/DataFile.h"
#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Filer.h"

#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/WinUser.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvfuzz::Check;
using qvfuzz::ScratchPath;

void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A short sweep under data set 8.
TXYZArray FinalData() {
    TXYZArray curve;
    for (int i = 0; i < 8; ++i) {
        curve.push_back(1000 + 100 * i, -10.0 + 0.5 * i);
    }
    curve.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0);
    curve.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel);
    TXYZArray top;
    top.push_back(8.0, curve);
    top.X.SetAxisInfo(DT_DataSetType, UT_Default, UM_None, 0);
    return top;
}

class Frame : public TForm {
public:
    explicit Frame(TComponent* owner) : TForm(owner) {
        SetFormStyle(fsMDIForm);
        SetBounds(0, 0, 640, 480);
    }
};

int dialogs = 0;

TQuarvelFileViewForm* LoadView(const TParameter& settings, const std::string& path) {
    TParameter parameters;
    parameters.SetParameter(DAT::szTestMethod, "Return Loss");
    parameters.SetParameter(DAT::tpSettings, settings);
    Check(WriteDataFile(path.c_str(), parameters, FinalData()), "scratch file");
    auto* view = NewForm<TQuarvelFileViewForm>(Application, AnsiString(path.c_str()));
    view->LoadFile();
    // The table's worker needs the UI thread for its progress and its
    // finish: served here until it has let go.
    TKZZuroRova* table = view->GetTableView();
    Check(table != nullptr, "no table view");
    WaitWhilePumping([table] { return !table->IsFilling(); }, 60000);
    Check(!table->IsFilling(), "the table's fill did not finish");
    Drain();
    return view;
}

// The settings a multi-graph of the scratch file writes.
std::vector<uint8_t> WellFormedGraphSettings() {
    const std::string path = ScratchPath("view_state.dat");
    TQuarvelFileViewForm* view = LoadView(TParameter(), path);
    TMemoryStream stream;
    {
        TWriter writer(&stream);
        view->GetMultiGraph()->WriteSettings(&writer);
    }
    const auto* bytes = static_cast<const uint8_t*>(stream.Memory());
    std::vector<uint8_t> settings(bytes, bytes + stream.GetSize());
    delete view;
    Drain();
    unlink(path.c_str());
    return settings;
}

std::vector<uint8_t> wellFormedGraph;

void Start() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureGuiToolkit();
        SetShowExceptionDialogHandler([](TKZExceptions&, bool) { ++dialogs; });
        Frame* frame = nullptr;
        Application->CreateForm(frame);
        frame->Show();
        Drain();
        wellFormedGraph = WellFormedGraphSettings();
        Check(!wellFormedGraph.empty(), "no graph settings");
        return true;
    }();
    (void)started;
}

// The show-all choice a table takes from its settings block: the stored
// byte of a version-1 block that holds it, else the default, false.
bool StoredShowAll(const std::vector<uint8_t>& bytes) {
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.SetPosition(0);
    TReader reader(&stream, 4096);
    try {
        if (reader.ReadInteger() > 1) {
            return false;
        }
        const int32_t size = reader.ReadInteger();
        if (size < 9 || size > reader.BytesLeft()) {
            return false;
        }
        uint8_t record[9] = {};
        reader.Read(record, 9);
        return record[8] != 0;
    } catch (...) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    TParameter settings;
    std::size_t at = 0;
    if (at < size) {
        settings.SetParameter(DAT::iTabSelection,
                              static_cast<int>(static_cast<int8_t>(data[at++])));
    }
    std::size_t graphLength = 0;
    if (at + 2 <= size) {
        graphLength = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
        at += 2;
    }
    graphLength = std::min(graphLength, size - at);
    std::vector<uint8_t> graph(data + at, data + at + graphLength);
    at += graphLength;
    const bool graphWellFormed = graph.empty();
    if (graphWellFormed) {
        graph = wellFormedGraph;
    }
    std::vector<uint8_t> table(data + at, data + size);
    settings.SetParameter(DAT::vpaGraphSettings, static_cast<unsigned>(graph.size()), graph.data());
    if (!table.empty()) {
        settings.SetParameter(DAT::vpaTableSettings, static_cast<unsigned>(table.size()),
                              table.data());
    }
    const std::string path = ScratchPath("view_state.dat");

    dialogs = 0;
    TQuarvelFileViewForm* view = LoadView(settings, path);
    Check(dialogs == 0, "a stored view stopped the load");
    Check(view->GetCaption() == AnsiString(("FileName:  " + path).c_str()),
          "the window does not show its file");
    TKZMultiGraph* multi = view->GetMultiGraph();
    Check(multi != nullptr && multi->GetVisible(), "the multi-graph stayed hidden");
    const int page = view->PageControl1->GetActivePageIndex();
    Check(page >= -1 && page <= 2, "no such page");
    TKZZuroRova* tableView = view->GetTableView();
    Check(tableView->GetVisible(), "the table stayed hidden");
    Check(tableView->GetRowCount() > 1, "the table was not filled");
    Check(tableView->GetTopRow() >= 0 && tableView->GetTopRow() < tableView->GetRowCount(),
          "the table's top row is outside it");
    if (graphWellFormed) {
        Check(tableView->GetShowAllPoints() == StoredShowAll(table),
              "the table's settings were not read");
    }
    UpdateWindow(view->GetHandle());
    for (int i = 0; i < multi->GetGraphCount(); ++i) {
        TKZGraph* g = multi->GetGraph(i);
        if (g != nullptr && g->HandleAllocated()) {
            g->ForcePaint();
        }
    }
    Drain();
    delete view;
    Drain();
    unlink(path.c_str());
    return 0;
}
