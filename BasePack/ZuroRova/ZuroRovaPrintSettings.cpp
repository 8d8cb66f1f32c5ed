// The grid's print settings.

#include "ZuroRovaPrintSettings.h"

TZuroRovaPrintHeaderFooter::TZuroRovaPrintHeaderFooter(const TFont* font)
    : font_(std::make_unique<TFont>()), lines_(std::make_unique<TStringList>()) {
    if (font != nullptr) {
        font_->Assign(font);
    }
}

TZuroRovaPrintHeaderFooter::~TZuroRovaPrintHeaderFooter() = default;

void TZuroRovaPrintHeaderFooter::SetFont(const TFont* font) {
    if (font != nullptr) {
        font_->Assign(font);
    }
}

void TZuroRovaPrintHeaderFooter::SetLines(const TStrings* lines) {
    if (lines == nullptr) {
        lines_->Clear();
    } else if (lines != lines_.get()) {
        lines_->Assign(lines);
    }
}

void TZuroRovaPrintHeaderFooter::SetDistance(double value) {
    if (value >= 0.0 && value < 1.0) {
        Distance = value;
    }
}

void TZuroRovaPrintHeaderFooter::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TZuroRovaPrintHeaderFooter*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) {
        return;
    }
    Alignment = other->Alignment;
    SetFont(other->GetFont());
    SetLines(other->GetLines());
    Distance = other->Distance;
}

// A margin and its opposite leave some of the page: each below 1 together.
void TZuroRovaPrintMargins::SetLeft(double value) {
    if (value >= 0.0 && value + Right < 1.0) {
        Left = value;
    }
}

void TZuroRovaPrintMargins::SetTop(double value) {
    if (value >= 0.0 && value + Bottom < 1.0) {
        Top = value;
    }
}

void TZuroRovaPrintMargins::SetRight(double value) {
    if (value >= 0.0 && value + Left < 1.0) {
        Right = value;
    }
}

void TZuroRovaPrintMargins::SetBottom(double value) {
    if (value >= 0.0 && value + Top < 1.0) {
        Bottom = value;
    }
}

void TZuroRovaPrintMargins::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TZuroRovaPrintMargins*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    Left = other->Left;
    Top = other->Top;
    Right = other->Right;
    Bottom = other->Bottom;
}

void TZuroRovaPrintToFitOptions::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TZuroRovaPrintToFitOptions*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    ShrinkToPagesWide = other->ShrinkToPagesWide;
    ShrinkToPagesTall = other->ShrinkToPagesTall;
    ExpandToPagesWide = other->ExpandToPagesWide;
    ExpandToPagesTall = other->ExpandToPagesTall;
}
