#pragma once
// The view layer's mouse cursors: InitCursors puts the seven cursors of the
// graph's mouse modes into fixed slots of the screen's cursor table, so that
// graph code sets them by number; TCursorCapture is a scoped screen cursor
// (the hourglass during a long operation) that puts back the cursor it found.
// UI thread only.

#include "platform/gui/Controls.h"

// The slots InitCursors fills, by the graph's mouse modes.
inline constexpr TCursor crSearchCursor = 1;
inline constexpr TCursor crSearchHandCursor = 2;
inline constexpr TCursor crCrosshairCursor = 3;
inline constexpr TCursor crZoomCursor = 4;
inline constexpr TCursor crZoomWindowCursor = 5;
inline constexpr TCursor crGrabCursor = 6;
inline constexpr TCursor crRotateCursor = 7;

// Loads each cursor of the table below into its slot; a cursor the program's
// resources lack leaves its slot null, which shows the default cursor.
// Always true.
bool InitCursors();

// Loads the program's cursor of that name into the slot (null when there is
// none); InitCursors does this for each of its slots.
void LoadCursorSlot(TCursor slot, const char* resourceName);

// The resource name of slot 1 to 7, null for any other slot.
const char* CursorResourceName(TCursor slot);

class TCursorCapture {
public:
    // Saves the screen cursor and shows `cursor` instead.
    explicit TCursorCapture(TCursor cursor);
    // Saves the screen cursor and keeps it as the captured one; changes
    // nothing.
    TCursorCapture();
    TCursorCapture(const TCursorCapture& other) = default;
    TCursorCapture& operator=(const TCursorCapture& other) = default;
    // Puts the saved cursor back.
    virtual ~TCursorCapture();

    // Shows the captured cursor again, after other code changed it.
    void refresh();
    // Puts the saved cursor back; the capture stays, and its end puts the
    // same cursor back again.
    void restore();

private:
    TCursor saved_;
    TCursor captured_;
};
