#pragma once
// The grid control in a window: the layer's headless toolkit on its virtual
// clock, a form whose client area a grid fills, the grid's protected
// operations opened for tests, and a grid that edits its cells with a
// control the test lends.

#include "BasePack/ZuroRova/ZuroRova.h"
#include "LayerTest.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace zrtest {

// A grid that opens what tests reach behind its public face: its moves,
// hooks and the base's state.
class OpenGrid : public TZuroRova {
public:
    // The base's box of a position, grid lines included (the grid's own
    // CellRect is the editing rectangle: EditRect).
    using TCustomGrid::CellRect;
    TRect EditRect(int col, int row) { return TZuroRova::CellRect(col, row); }
    using TZuroRova::Loaded;
    using TZuroRova::ReadFAnchor;
    using TZuroRova::ReadFColWidths;
    using TZuroRova::ReadFCurrent;
    using TZuroRova::ReadFRowHeights;
    using TZuroRova::ReadFTopLeft;
    using TZuroRova::TZuroRova;
    using TZuroRova::UpdateInheritedColCount;
    using TZuroRova::UpdateInheritedRowCount;
    using TZuroRova::WriteFAnchor;
    using TZuroRova::WriteFCurrent;
    using TZuroRova::WriteFTopLeft;
};

// Typing into the window that has the focus, through the toolkit: letters,
// digits and blanks as keys carrying their text, any other character as an
// input method's commit; the queue is pumped after each.
inline void TypeText(HWND top, const char* utf8) {
    for (const char* p = utf8; *p != '\0';) {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == ' ') {
            const char one[2] = {c, '\0'};
            const UINT vk = c == ' '                 ? VK_SPACE
                            : (c >= 'a' && c <= 'z') ? static_cast<UINT>(c - 'a' + 'A')
                                                     : static_cast<UINT>(c);
            LayerTest::QtKey(top, true, vk, one);
            LayerTest::QtKey(top, false, vk, one);
            LayerTest::Pump();
            ++p;
            continue;
        }
        int n = 1;
        while ((p[n] & 0xC0) == 0x80) {
            ++n;
        }
        LayerTest::QtInputMethodCommit(top, std::string(p, static_cast<size_t>(n)).c_str());
        LayerTest::Pump();
        p += n;
    }
}

class GridWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        saved_ = FormatSettings;
        SetFormatSettingsPreset("en");
    }
    void TearDown() override {
        form_.reset();
        FormatSettings = saved_;
        LayerTest::Reset();
    }

    // A form of that client size at the screen's origin, filled by a grid of
    // cols x rows (one fixed row and column); shown unless asked otherwise.
    OpenGrid* ShowGrid(int cols, int rows, int width = 800, int height = 600, bool show = true) {
        form_ = std::make_unique<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, width, height);
        auto* grid = new OpenGrid(form_.get());
        grid->SetParent(form_.get());
        grid->SetAlign(alClient);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        if (show) {
            form_->Show();
            LayerTest::Pump();
        }
        return grid;
    }
    static SCROLLINFO Bar(TZuroRova* grid, int bar) {
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(grid->GetHandle(), bar, &si);
        return si;
    }
    // The kind of the window's update region (NULLREGION when nothing waits
    // to be painted).
    static int UpdateKind(TZuroRova* grid, TRect* box = nullptr) {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        const int kind = GetUpdateRgn(grid->GetHandle(), rgn, FALSE);
        if (box) {
            RECT r{};
            GetRgnBox(rgn, &r);
            *box = r;
        }
        DeleteObject(rgn);
        return kind;
    }

    std::unique_ptr<TForm> form_;
    TFormatSettings saved_;
};

// A grid of 5 x 6 in the upper part of a form that lends the control a test
// makes as the editor of every cell, with cell (1, 1) current.
class LentControlTest : public GridWindowTest {
public:
    OpenGrid* Show() {
        grid_ = ShowGrid(5, 6, 600, 400);
        grid_->SetAlign(alNone);
        grid_->SetBounds(0, 0, 600, 300);
        grid_->OnGetEditControl = [this](TComponent*, int, int, TWinControl*& control) {
            control = control_;
        };
        grid_->SetFocus();
        grid_->FocusCell(1, 1);
        LayerTest::Pump();
        return grid_;
    }
    // A control of the form, hidden until the grid shows it.
    template <class C, class... A> C* Lend(A&&... args) {
        auto* control = new C(form_.get(), std::forward<A>(args)...);
        control->SetVisible(false);
        control->SetParent(form_.get());
        control_ = control;
        return control;
    }
    HWND Top() { return form_->GetHandle(); }
    void Key(UINT vk) {
        LayerTest::QtKey(Top(), true, vk);
        LayerTest::QtKey(Top(), false, vk);
        LayerTest::Pump();
    }
    void Open() {
        grid_->SetEditorMode(true);
        LayerTest::Pump();
    }
    WideString Cell(int col, int row) { return grid_->GetCells(col, row)->GetPlainText(); }
    void SetCell(int col, int row, const WideString& text) {
        grid_->GetCells(col, row)->SetValue(Variant(text));
    }

    OpenGrid* grid_ = nullptr;
    TWinControl* control_ = nullptr;
};

} // namespace zrtest
