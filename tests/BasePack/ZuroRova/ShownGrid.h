#pragma once
// A grid on its own host, shown on a borderless form through the layer's
// test kit, and what its window is asked to repaint: the update region read
// before anything paints it, compared with the boxes of the cells expected.
// Call LayerTest::Init() before making one and LayerTest::Reset() after it
// is gone.

#include "GridWindowSupport.h"
#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zrtest {

inline std::vector<RECT> RegionRects(HRGN rgn) {
    std::vector<RECT> out;
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    if (size == 0) {
        return out;
    }
    std::vector<char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    GetRegionData(rgn, size, data);
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    out.assign(rects, rects + data->rdh.nCount);
    return out;
}

inline std::string Describe(HRGN rgn) {
    std::ostringstream s;
    for (const RECT& r : RegionRects(rgn)) {
        s << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ") ";
    }
    return s.str();
}

struct ShownGrid {
    std::unique_ptr<TForm> form;
    OpenGrid* grid = nullptr;

    // A borderless grid of width x height pixels at the form's origin.
    ShownGrid(int cols, int rows, int width = 400, int height = 300) {
        form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, width + 40, height + 40);
        grid = new OpenGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBorderStyle(bsNone);
        grid->SetBounds(0, 0, width, height);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        form->Show();
        Settle();
    }
    HWND H() const { return grid->GetHandle(); }
    // Paints whatever waits, so that the update region starts empty.
    void Settle() {
        LayerTest::Pump();
        UpdateWindow(H());
    }
    // The window's update region now (the caller deletes it).
    HRGN Update() const {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(H(), rgn, FALSE);
        return rgn;
    }
    // The boxes of the cells that show, grown by `grow` pixels on every side,
    // within the client area (the caller deletes it).
    HRGN Boxes(const std::vector<std::pair<int, int>>& cells, int grow) const {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        for (const auto& [col, row] : cells) {
            const TRect box = grid->CellRect(col, row);
            if (box.IsEmpty()) {
                continue; // not shown
            }
            HRGN piece =
                CreateRectRgn(box.Left - grow, box.Top - grow, box.Right + grow, box.Bottom + grow);
            CombineRgn(rgn, rgn, piece, RGN_OR);
            DeleteObject(piece);
        }
        const TRect client = grid->GetClientRect();
        HRGN clip = CreateRectRgn(client.Left, client.Top, client.Right, client.Bottom);
        CombineRgn(rgn, rgn, clip, RGN_AND);
        DeleteObject(clip);
        return rgn;
    }
    HRGN Client() const {
        const TRect client = grid->GetClientRect();
        return CreateRectRgn(client.Left, client.Top, client.Right, client.Bottom);
    }
};

// Whether the window's update region is exactly the expected one (taken
// over and deleted here).
inline ::testing::AssertionResult UpdateIs(const ShownGrid& shown, HRGN expected) {
    HRGN actual = shown.Update();
    const bool same = EqualRgn(actual, expected) != FALSE;
    ::testing::AssertionResult result = same ? ::testing::AssertionSuccess()
                                             : ::testing::AssertionFailure()
                                                   << "update region " << Describe(actual)
                                                   << "\nexpected " << Describe(expected);
    DeleteObject(actual);
    DeleteObject(expected);
    return result;
}

} // namespace zrtest
