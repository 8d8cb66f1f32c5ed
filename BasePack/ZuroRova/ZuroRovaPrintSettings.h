#pragma once
// The grid's print settings: page header and footer, margins and fitting to
// pages. The grid owns one of each and stores them in its grid file; printing
// reads them.

#include "platform/gui/Graphics.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <memory>

// A page header or footer: its lines (drawn word-wrapped), their font and
// alignment, and the distance between it and the cells as a fraction of the
// page height.
class TZuroRovaPrintHeaderFooter : public TPersistent {
public:
    // Empty lines, a copy of the font (the default font without one), left
    // alignment, distance 0.
    explicit TZuroRovaPrintHeaderFooter(const TFont* font = nullptr);
    ~TZuroRovaPrintHeaderFooter() override;

    TAlignment Alignment = taLeftJustify;
    TFont* GetFont() const { return font_.get(); }
    // Copies the font's attributes.
    void SetFont(const TFont* font);
    TStrings* GetLines() const { return lines_.get(); }
    // Copies the lines.
    void SetLines(const TStrings* lines);
    // Read directly (and stored so by the grid file reader); the setter
    // ignores a value below 0 or from 1 on.
    double Distance = 0.0;
    void SetDistance(double value);

    void Assign(const TPersistent* source) override;

private:
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TStringList> lines_;
};

// Page margins as fractions of the page width (left, right) and height (top,
// bottom).
class TZuroRovaPrintMargins : public TPersistent {
public:
    // Read directly (and stored so by the grid file reader); each setter
    // ignores a value below 0 and one that reaches 1 with the opposite
    // margin.
    double Left = 0.0;
    double Top = 0.0;
    double Right = 0.0;
    double Bottom = 0.0;
    void SetLeft(double value);
    void SetTop(double value);
    void SetRight(double value);
    void SetBottom(double value);

    void Assign(const TPersistent* source) override;
};

// Fitting the printout to a number of pages; 0 means off.
class TZuroRovaPrintToFitOptions : public TPersistent {
public:
    uint8_t ShrinkToPagesWide = 0;
    uint8_t ShrinkToPagesTall = 0;
    uint8_t ExpandToPagesWide = 0;
    uint8_t ExpandToPagesTall = 0;

    void Assign(const TPersistent* source) override;
};
