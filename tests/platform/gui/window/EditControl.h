#pragma once
// A control over the native "EDIT" class, for tests of what reaches an edit.

#include "platform/gui/Controls.h"

namespace wintest {

class EditControl : public TWinControl {
public:
    explicit EditControl(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

protected:
    void CreateParams(TCreateParams& params) override {
        TWinControl::CreateParams(params);
        CreateSubClass(params, "EDIT");
    }
};

} // namespace wintest
