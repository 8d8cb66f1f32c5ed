// Speed of a resize step of an MDI frame: the frame holds eight document
// windows, each a page control of three pages over its whole client area,
// one of them maximised. A step changes the frame's client size, which
// places the client window, the maximised child and its pages again, then
// paints what became invalid. The page faults per step are printed beside
// the time: a step that maps fresh pages for its new surfaces (about 900
// faults) costs several times one that reuses them, which once made the
// figure depend on the process's history.

#include "GuiBenchSupport.h"
#include "platform/gui/ComCtrlsPages.h"
#include "platform/gui/Forms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include <sys/resource.h>

namespace {

class Frame : public TForm {
public:
    explicit Frame(TComponent* owner) : TForm(owner) {
        SetFormStyle(fsMDIForm);
        SetCaption("Quarvel File Viewer");
        SetBounds(0, 0, 1200, 800);
    }
};

class Document : public TForm {
public:
    Document(TComponent* owner, int index) : TForm(owner) {
        SetFormStyle(fsMDIChild);
        SetPosition(poDefault);
        SetCaption(AnsiString(("Document " + std::to_string(index)).c_str()));
        auto* pages = new TPageControl(this);
        pages->SetParent(this);
        pages->SetAlign(alClient);
        for (const char* caption : {"Parameters", "Graph", "Table"}) {
            auto* sheet = new TTabSheet(this);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pages);
        }
        pages->SetActivePageIndex(0);
    }
};

void BM_MaximisedFrameResizeStep(benchmark::State& state) {
    Frame* frame = nullptr;
    Application->CreateForm(frame);
    frame->Show();
    Document* last = nullptr;
    for (int i = 0; i < 8; ++i) {
        last = NewForm<Document>(Application, i);
    }
    last->SetWindowState(wsMaximized);
    Application->ProcessMessages();
    int width = 1200;
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
    };
    const double faultsBefore = faults();
    for (auto _ : state) {
        width = width == 1200 ? 1180 : 1200;
        frame->SetClientSize(width, width * 2 / 3);
        UpdateWindow(frame->GetHandle());
    }
    state.counters["faults/step"] =
        (faults() - faultsBefore) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    // The step did its work: the maximised child fills the client window.
    RECT client{};
    RECT child{};
    GetClientRect(frame->GetClientHandle(), &client);
    GetClientRect(last->GetHandle(), &child);
    if (!IsZoomed(last->GetHandle()) || client.Width() != child.Width() ||
        client.Height() != child.Height()) {
        state.SkipWithError("the maximised child did not follow the frame");
    }
    state.SetLabel("8 children with 3 pages each, one maximised");
    Application->DestroyComponents();
}
BENCHMARK(BM_MaximisedFrameResizeStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return qvbench::RunGuiBenchmarks(argc, argv);
}
