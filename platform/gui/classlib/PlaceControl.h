#pragma once
// The step every form builder repeats: a control made for its owner, named,
// put on its parent and placed there.

#include "Controls.h"

template <class T>
T* PlaceControl(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
                int width, int height) {
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}
