// TCustomFrame: a windowed control built by a builder of its own, placed
// into a form or another control like any child.

#include "Forms.h"
#include "Forms_p.h"

TCustomFrame::TCustomFrame(TComponent* owner) : TWinControl(owner) {
    ControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                 csDoubleClicks};
    width_ = 320;
    height_ = 240;
    if (forms_internal::ConsumeBuild()) {
        ComponentState << csLoading;
    }
}

void TCustomFrame::AfterConstruction() {
    if (ComponentState.Contains(csLoading)) {
        ComponentState >> csLoading;
        Loaded();
        LoadBuiltComponents();
    }
}

void TCustomFrame::SetParent(TWinControl* parent) {
    TWinControl::SetParent(parent);
    const TCustomForm* form = GetParentForm(this);
    if (form != nullptr && form->GetPixelsPerInch() != pixelsPerInch_) {
        ChangeScale(form->GetPixelsPerInch(), pixelsPerInch_);
        pixelsPerInch_ = form->GetPixelsPerInch();
    }
}

void TCustomFrame::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = "TFrame";
}
