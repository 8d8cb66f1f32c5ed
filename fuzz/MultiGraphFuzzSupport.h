#pragma once
// What the multi-graph fuzz target and its seed generator share: a shown
// borderless form holding a multi-graph that plotted a small array of two
// curves, each a graph of its own, and the bytes of its settings stream.

#include "BasePack/Views/KZMultiGraph.h"

#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Filer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace MultiGraphFuzz {

// The flag of a Z axis whose graphable sub-arrays show as graphs of their own.
constexpr int32_t kSplitFlag = 0x80;

// Two short curves over frequency, at 2400 and 2500 on the outer axis.
inline TXYZArray SmallSplitArray() {
    TXYZArray top;
    for (int level = 0; level < 2; ++level) {
        TXYZArray curve;
        for (int i = 0; i < 8; ++i) {
            curve.push_back(100 + 10 * i, -3.0 * level + 0.5 * i);
        }
        curve.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0);
        curve.Y.SetAxisInfo(DT_Gain, UT_Default, UM_None, AF_Decibel);
        top.push_back(2400 + 100 * level, curve);
    }
    top.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0);
    top.Z.SetAxisFlag(kSplitFlag);
    return top;
}

// Dispatches whatever the queue holds.
inline void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A small shown form whose client the multi-graph fills; the multi-graph has
// plotted SmallSplitArray, so it holds two graphs.
class Host {
public:
    Host() {
        static const bool started = [] {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            EnsureGuiToolkit();
            return true;
        }();
        (void)started;
        form_ = std::make_unique<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetClientSize(160, 120);
        multi_ = new TKZMultiGraph(form_.get());
        multi_->SetParent(form_.get());
        multi_->SetAlign(alClient);
        form_->Show();
        multi_->Plot(SmallSplitArray());
        Drain();
    }
    TKZMultiGraph* Multi() const { return multi_; }
    TForm* Form() const { return form_.get(); }

    // The bytes WriteSettings gives now.
    std::vector<uint8_t> Settings() const {
        TMemoryStream stream;
        {
            TWriter writer(&stream);
            multi_->WriteSettings(&writer);
        }
        return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
    }

    // Pumps, then paints every graph that has a window, showing or not.
    void Paint() {
        Drain();
        UpdateWindow(form_->GetHandle());
        for (int i = 0; i < multi_->GetGraphCount(); ++i) {
            TKZGraph* graph = multi_->GetGraph(i);
            if (graph != nullptr && graph->HandleAllocated()) {
                graph->ForcePaint();
            }
        }
        Drain();
    }

private:
    std::unique_ptr<TForm> form_;
    TKZMultiGraph* multi_ = nullptr;
};

} // namespace MultiGraphFuzz
