#pragma once
// The window of a cell's comment: a fixed balloon drawn like a spreadsheet
// comment, a frame with a two-pixel shadow below and to the right and a
// pointer whose tip is the window's top-left corner, which the grid places
// at the cell's top right.

#include "platform/gui/Controls.h"

class TZuroRovaHintWindow : public THintWindow {
public:
    explicit TZuroRovaHintWindow(TComponent* owner);

    // The balloon's size, whatever the text: (0, 0, 159, 101).
    TRect CalcHintRect(int maxWidth, const AnsiString& hint, void* data) override;

protected:
    // The text in clInfoText, wrapped at words, 2 pixels in from the left.
    void Paint() override;
    // The border in the window's colour, the pointer and the balloon's
    // frame and shadow in black over it.
    void NCPaint(HDC dc) override;
};
