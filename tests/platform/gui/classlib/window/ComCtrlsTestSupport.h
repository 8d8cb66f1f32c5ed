#pragma once
// What the common controls' tests share: a borderless form to hold them and
// the scroll codes a window received.

#include "WindowTestSupport.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"

#include <memory>
#include <vector>

namespace wintest {

inline std::unique_ptr<TForm> MakeForm(int width = 300, int height = 200) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, width, height);
    return form;
}

// A control of class C owned by the form and placed on `parent` (the form
// when null) at left, top, width x height.
template <class C>
C* AddTo(TForm* form, int left, int top, int width, int height, TWinControl* parent = nullptr) {
    auto* control = new C(form);
    control->SetParent(parent != nullptr ? parent : form);
    control->SetBounds(left, top, width, height);
    return control;
}

// The codes (low words) of the `scroll` messages in the trace.
inline std::vector<WPARAM> TracedScrollCodes(UINT scroll) {
    std::vector<WPARAM> codes;
    for (const TracedMessage& m : LayerTest::Trace()) {
        if (m.message == scroll) {
            codes.push_back(LOWORD(m.wParam));
        }
    }
    return codes;
}

} // namespace wintest
