// The cursor slots of the graph's mouse modes and the scoped screen cursor.

#include "CursorCapture.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Resources.h"

namespace {

constexpr const char* kCursorNames[] = {
    "Search_Cursor",      "Search_Hand_Cursor", "Crosshair_Cursor", "Zoom_Cursor",
    "Zoom_Window_Cursor", "Grab_Cursor",        "Rotate_Cursor",
};
constexpr TCursor kFirstSlot = crSearchCursor;
constexpr TCursor kLastSlot = crRotateCursor;

} // namespace

const char* CursorResourceName(TCursor slot) {
    if (slot < kFirstSlot || slot > kLastSlot) {
        return nullptr;
    }
    return kCursorNames[slot - kFirstSlot];
}

void LoadCursorSlot(TCursor slot, const char* resourceName) {
    Screen->Cursors[slot] = LoadCursor(HInstance, resourceName);
}

bool InitCursors() {
    for (TCursor slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        LoadCursorSlot(slot, CursorResourceName(slot));
    }
    return true;
}

TCursorCapture::TCursorCapture(TCursor cursor) : saved_(Screen->GetCursor()), captured_(cursor) {
    Screen->SetCursor(captured_);
}

TCursorCapture::TCursorCapture() : saved_(Screen->GetCursor()), captured_(saved_) {}

TCursorCapture::~TCursorCapture() {
    Screen->SetCursor(saved_);
}

void TCursorCapture::refresh() {
    Screen->SetCursor(captured_);
}

void TCursorCapture::restore() {
    Screen->SetCursor(saved_);
}
