#pragma once
// What the editors' small dialogs share inside the library.

#include "platform/gui/Forms.h"

// The dialog takes the font of the open customising form, so that it reads
// like the form it was opened from; nothing when none is open.
void qbBarTakeCustomizingFont(TCustomForm* dialog);
// The look every editor dialog is designed with.
void qbBarEditorFont(TCustomForm* dialog);

// Frees a dialog as its owner would: OnDestroy runs while the dialog is
// still whole.
struct TqbFormFree {
    void operator()(TCustomForm* form) const {
        form->BeforeDestruction();
        delete form;
    }
};
