// Cell borders and the grid's cell margins.
#include "ZuroRova.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Inner border

TZuroRovaCellInnerBorder::TZuroRovaCellInnerBorder(TZuroRovaCell* cell) : Cell(cell) {
    std::fill(std::begin(colors_), std::end(colors_), clNone);
}

TColor TZuroRovaCellInnerBorder::GetColor() const {
    const bool same = std::all_of(std::begin(colors_), std::end(colors_),
                                  [&](TColor c) { return c == colors_[0]; });
    return same ? colors_[0] : clNone;
}

uint8_t TZuroRovaCellInnerBorder::GetWidth() const {
    const bool same = std::all_of(std::begin(widths_), std::end(widths_),
                                  [&](uint8_t w) { return w == widths_[0]; });
    return same ? widths_[0] : 0;
}

bool TZuroRovaCellInnerBorder::Loading() const {
    return Cell->GetGrid()->IsLoading();
}

bool TZuroRovaCellInnerBorder::StoreColor(int slot, TColor value) {
    if (colors_[slot] == value) {
        return false;
    }
    colors_[slot] = value;
    return true;
}

bool TZuroRovaCellInnerBorder::StoreWidth(int side, uint8_t value) {
    if (widths_[side] == value) {
        return false;
    }
    widths_[side] = value;
    return true;
}

bool TZuroRovaCellInnerBorder::StoreColors(TColor value) {
    bool changed = false;
    for (int slot = 0; slot < 8; ++slot) {
        changed = StoreColor(slot, value) || changed;
    }
    return changed;
}

bool TZuroRovaCellInnerBorder::StoreWidths(uint8_t value) {
    bool changed = false;
    for (int side = 0; side < 4; ++side) {
        changed = StoreWidth(side, value) || changed;
    }
    return changed;
}

bool TZuroRovaCellInnerBorder::Shows(int slot) const {
    switch (slot) {
    case kTopLeft:
        return widths_[kLeft] > 0 && widths_[kTop] > 0;
    case kTopRight:
        return widths_[kRight] > 0 && widths_[kTop] > 0;
    case kBottomLeft:
        return widths_[kLeft] > 0 && widths_[kBottom] > 0;
    case kBottomRight:
        return widths_[kRight] > 0 && widths_[kBottom] > 0;
    default:
        return widths_[slot] > 0;
    }
}

bool TZuroRovaCellInnerBorder::AnyWidth() const {
    return std::any_of(std::begin(widths_), std::end(widths_), [](uint8_t w) { return w > 0; });
}

void TZuroRovaCellInnerBorder::SideColor(int slot, TColor value) {
    if (StoreColor(slot, value) && Shows(slot)) {
        Cell->Invalidate();
    }
}

void TZuroRovaCellInnerBorder::WidthsChanged() {
    if (Cell->GetGraphic()) {
        Cell->FitGraphic();
    } else {
        Cell->Invalidate();
    }
}

void TZuroRovaCellInnerBorder::SetColor(TColor value) {
    if (StoreColors(value) && AnyWidth()) {
        Cell->Invalidate();
    }
}

void TZuroRovaCellInnerBorder::SetColorLeft(TColor value) {
    SideColor(kLeft, value);
}
void TZuroRovaCellInnerBorder::SetColorTop(TColor value) {
    SideColor(kTop, value);
}
void TZuroRovaCellInnerBorder::SetColorRight(TColor value) {
    SideColor(kRight, value);
}
void TZuroRovaCellInnerBorder::SetColorBottom(TColor value) {
    SideColor(kBottom, value);
}
void TZuroRovaCellInnerBorder::SetColorTopLeft(TColor value) {
    SideColor(kTopLeft, value);
}
void TZuroRovaCellInnerBorder::SetColorTopRight(TColor value) {
    SideColor(kTopRight, value);
}
void TZuroRovaCellInnerBorder::SetColorBottomLeft(TColor value) {
    SideColor(kBottomLeft, value);
}
void TZuroRovaCellInnerBorder::SetColorBottomRight(TColor value) {
    SideColor(kBottomRight, value);
}

void TZuroRovaCellInnerBorder::SetWidth(uint8_t value) {
    if (StoreWidths(value) && !Loading()) {
        WidthsChanged();
    }
}

void TZuroRovaCellInnerBorder::SetWidthLeft(uint8_t value) {
    if (StoreWidth(kLeft, value) && !Loading()) {
        WidthsChanged();
    }
}
void TZuroRovaCellInnerBorder::SetWidthTop(uint8_t value) {
    if (StoreWidth(kTop, value) && !Loading()) {
        WidthsChanged();
    }
}
void TZuroRovaCellInnerBorder::SetWidthRight(uint8_t value) {
    if (StoreWidth(kRight, value) && !Loading()) {
        WidthsChanged();
    }
}
void TZuroRovaCellInnerBorder::SetWidthBottom(uint8_t value) {
    if (StoreWidth(kBottom, value) && !Loading()) {
        WidthsChanged();
    }
}

namespace {
TColor Effective(TColor own, TColor line) {
    return own == clNone ? line : own;
}
} // namespace

TColor TZuroRovaCellInnerBorder::EffectiveColorLeft() const {
    return Effective(colors_[kLeft], Cell->GridLineColorLeft());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorTop() const {
    return Effective(colors_[kTop], Cell->GridLineColorTop());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorRight() const {
    return Effective(colors_[kRight], Cell->GridLineColorRight());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorBottom() const {
    return Effective(colors_[kBottom], Cell->GridLineColorBottom());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorTopLeft() const {
    return Effective(colors_[kTopLeft], Cell->GridLineColorTopLeft());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorTopRight() const {
    return Effective(colors_[kTopRight], Cell->GridLineColorTopRight());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorBottomLeft() const {
    return Effective(colors_[kBottomLeft], Cell->GridLineColorBottomLeft());
}
TColor TZuroRovaCellInnerBorder::EffectiveColorBottomRight() const {
    return Effective(colors_[kBottomRight], Cell->GridLineColorBottomRight());
}

void TZuroRovaCellInnerBorder::Assign(const TPersistent* source) {
    const auto* src = dynamic_cast<const TZuroRovaCellInnerBorder*>(source);
    if (!src) {
        TPersistent::Assign(source);
        return;
    }
    std::copy(std::begin(src->colors_), std::end(src->colors_), std::begin(colors_));
    std::copy(std::begin(src->widths_), std::end(src->widths_), std::begin(widths_));
}

// ---------------------------------------------------------------------------
// Outer border

void TZuroRovaCellOuterBorder::ColorAround(int slot, TColor value, bool cellToo) {
    if (StoreColor(slot, value) && Shows(slot)) {
        if (cellToo) {
            Cell->Invalidate();
        }
        Cell->InvalidateAround();
    }
}

void TZuroRovaCellOuterBorder::WidthAround(int side, uint8_t value, bool cellToo) {
    if (StoreWidth(side, value) && !Loading()) {
        if (cellToo) {
            Cell->Invalidate();
        }
        Cell->InvalidateAround();
    }
}

void TZuroRovaCellOuterBorder::SetColor(TColor value) {
    if (StoreColors(value) && AnyWidth()) {
        Cell->InvalidateAround();
    }
}
void TZuroRovaCellOuterBorder::SetColorLeft(TColor value) {
    ColorAround(kLeft, value, false);
}
void TZuroRovaCellOuterBorder::SetColorTop(TColor value) {
    ColorAround(kTop, value, false);
}
void TZuroRovaCellOuterBorder::SetColorRight(TColor value) {
    ColorAround(kRight, value, true);
}
void TZuroRovaCellOuterBorder::SetColorBottom(TColor value) {
    ColorAround(kBottom, value, true);
}
void TZuroRovaCellOuterBorder::SetColorTopLeft(TColor value) {
    ColorAround(kTopLeft, value, false);
}
void TZuroRovaCellOuterBorder::SetColorTopRight(TColor value) {
    ColorAround(kTopRight, value, false);
}
void TZuroRovaCellOuterBorder::SetColorBottomLeft(TColor value) {
    ColorAround(kBottomLeft, value, false);
}
void TZuroRovaCellOuterBorder::SetColorBottomRight(TColor value) {
    ColorAround(kBottomRight, value, true);
}

void TZuroRovaCellOuterBorder::SetWidth(uint8_t value) {
    if (StoreWidths(value) && !Loading()) {
        Cell->Invalidate();
        Cell->InvalidateAround();
    }
}
void TZuroRovaCellOuterBorder::SetWidthLeft(uint8_t value) {
    WidthAround(kLeft, value, false);
}
void TZuroRovaCellOuterBorder::SetWidthTop(uint8_t value) {
    WidthAround(kTop, value, false);
}
void TZuroRovaCellOuterBorder::SetWidthRight(uint8_t value) {
    WidthAround(kRight, value, true);
}
void TZuroRovaCellOuterBorder::SetWidthBottom(uint8_t value) {
    WidthAround(kBottom, value, true);
}

// ---------------------------------------------------------------------------
// Margins

void TZuroRovaCellMargins::Refit() {
    if (Grid->IsLoading() || Grid->GridFileLoading) {
        return;
    }
    Grid->RefitAndRepaint();
}

void TZuroRovaCellMargins::SetDefaultRowHeight() {
    if (Grid->IsLoading() || Grid->GridFileLoading) {
        return;
    }
    const int before = Grid->GetUpdateCount();
    if (Grid->DisableControls() == before) {
        return; // the editor stays open
    }
    try {
        TZuroRovaHost* host = Grid->GetHost();
        const int text = static_cast<uint16_t>(host->TextHeight(Grid->GridFont(), u"A"));
        Grid->SetDefaultRowHeight(Grid->GetGridLineWidth() + Top + Bottom + text);
    } catch (...) {
        Grid->EnableControls();
        throw;
    }
    Grid->EnableControls();
}

void TZuroRovaCellMargins::SetLeft(uint8_t value) {
    if (value != Left) {
        Left = value;
        Refit();
    }
}

void TZuroRovaCellMargins::SetRight(uint8_t value) {
    if (value != Right) {
        Right = value;
        Refit();
    }
}

void TZuroRovaCellMargins::SetTop(uint8_t value) {
    if (value != Top) {
        Top = value;
        SetDefaultRowHeight();
    }
}

void TZuroRovaCellMargins::SetBottom(uint8_t value) {
    if (value != Bottom) {
        Bottom = value;
        SetDefaultRowHeight();
    }
}

void TZuroRovaCellInnerBorder::ScaleWidths(int m, int d) {
    for (uint8_t& w : widths_) {
        w = static_cast<uint8_t>(std::min(MulDiv(w, m, d), 255));
    }
}
