#pragma once
// The mouse of a user on a shown grid: presses, moves, releases and the
// wheel through the toolkit's delivery, at grid client points or cell
// centres, with the virtual clock stepped between clicks so that two of
// them never make a double click unless asked.

#include "GridWindowSupport.h"

#include "platform/gui/LayerTest.h"

namespace zrtest {

class GridMouseTest : public GridWindowTest {
protected:
    // The grid client point in the form's client coordinates.
    POINT FormPoint(int x, int y) {
        const TPoint s = grid_->ClientToScreen(TPoint(x, y));
        const TPoint f = form_->ScreenToClient(s);
        return POINT{f.x, f.y};
    }
    TPoint Centre(int col, int row) {
        const TRect r = grid_->CellRect(col, row);
        return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void Press(int x, int y) {
        LayerTest::QtMouse(form_->GetHandle(), RawMouseKind::Press, FormPoint(x, y), 1);
        LayerTest::Pump();
    }
    void Move(int x, int y) {
        LayerTest::QtMouse(form_->GetHandle(), RawMouseKind::Move, FormPoint(x, y));
        LayerTest::Pump();
    }
    void Release(int x, int y) {
        LayerTest::QtMouse(form_->GetHandle(), RawMouseKind::Release, FormPoint(x, y), 1);
        LayerTest::Pump();
    }
    // A click a second after the last one, so that it is a single click.
    void Click(int x, int y) {
        LayerTest::Advance(1000);
        Move(x, y);
        Press(x, y);
        Release(x, y);
    }
    void ClickCell(int col, int row) {
        const TPoint c = Centre(col, row);
        Click(c.x, c.y);
    }
    // Two clicks at once: the second arrives as a double click.
    void DoubleClick(int x, int y) {
        Click(x, y);
        Press(x, y);
        Release(x, y);
    }
    // A press, moves to the target in steps and a release there.
    void Drag(int x0, int y0, int x1, int y1) {
        LayerTest::Advance(1000);
        Move(x0, y0);
        Press(x0, y0);
        for (int i = 1; i <= 4; ++i) {
            Move(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
        }
        Release(x1, y1);
    }
    void Wheel(int x, int y, int delta) {
        LayerTest::QtMouse(form_->GetHandle(), RawMouseKind::Wheel, FormPoint(x, y), 0, delta);
        LayerTest::Pump();
    }
    void Key(UINT vk, bool down) {
        LayerTest::QtKey(form_->GetHandle(), down, vk);
        LayerTest::Pump();
    }
    // The left edge of a column (top edge of a row) on the client area.
    int ColumnStart(int col) { return grid_->CellRect(col, 0).Left; }
    int RowStart(int row) { return grid_->CellRect(0, row).Top; }

    OpenGrid* Show(int cols, int rows, int width = 800, int height = 600) {
        grid_ = ShowGrid(cols, rows, width, height);
        return grid_;
    }
    OpenGrid* grid_ = nullptr;
};

} // namespace zrtest
