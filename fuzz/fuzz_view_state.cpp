// A file view window loads a data file whose stored view state is the
// input: its first byte the page (374), the next two the length of the
// multi-graph's settings (2168, little-endian, cut to what is left), the
// rest the table's settings (2170). Whatever the bytes, the load goes
// through: the window shows its file with the multi-graph visible, no
// exception dialog is raised, and the graphs paint afterwards.
#include "FuzzSupport.h"

#include "viewer/QuarvelFileViewForm.h"

#include "BasePack/DataFile/DataAwareTypes.h"
#include "BasePack/DataFile/DataFile.h"
#include "BasePack/XYZArray/Tkzexceptions.h"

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

std::string ScratchPath() {
    static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/qv_fuzz_view_state_" + std::to_string(getpid()) + ".dat";
}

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

void Start() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureGuiToolkit();
        SetShowExceptionDialogHandler([](TKZExceptions&, bool) { ++dialogs; });
        Frame* frame = nullptr;
        Application->CreateForm(frame);
        frame->Show();
        Drain();
        return true;
    }();
    (void)started;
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
    std::vector<uint8_t> table(data + at, data + size);
    if (!graph.empty()) {
        settings.SetParameter(DAT::vpaGraphSettings, static_cast<unsigned>(graph.size()),
                              graph.data());
    }
    if (!table.empty()) {
        settings.SetParameter(DAT::vpaTableSettings, static_cast<unsigned>(table.size()),
                              table.data());
    }
    TParameter parameters;
    parameters.SetParameter(DAT::szTestMethod, "Return Loss");
    parameters.SetParameter(DAT::tpSettings, settings);
    const std::string path = ScratchPath();
    Check(WriteDataFile(path.c_str(), parameters, FinalData()), "scratch file");

    dialogs = 0;
    auto* view = NewForm<TQuarvelFileViewForm>(Application, AnsiString(path.c_str()));
    view->LoadFile();
    Drain();
    Check(dialogs == 0, "a stored view stopped the load");
    Check(view->GetCaption() == AnsiString(("FileName:  " + path).c_str()),
          "the window does not show its file");
    TKZMultiGraph* multi = view->GetMultiGraph();
    Check(multi != nullptr && multi->GetVisible(), "the multi-graph stayed hidden");
    const int page = view->PageControl1->GetActivePageIndex();
    Check(page >= -1 && page <= 2, "no such page");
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
