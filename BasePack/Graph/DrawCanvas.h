#pragma once
// Drawing aids under every graph painter: clip regions that own their handle,
// the drawing canvas whose line-to walks the ten dashed trace styles itself
// (scaled to the font, so a printed graph keeps its look), and numbers with
// a raised exponent.

#include "platform/gui/Graphics.h"
#include "platform/gui/Windows.h"

#include <utility>
#include <vector>

// One GDI handle and whether this object deletes it.
class TGdiBase {
public:
    TGdiBase(HGDIOBJ handle, bool owned) : handle_(handle), owned_(owned) {}
    TGdiBase(const TGdiBase&) = delete;
    TGdiBase& operator=(const TGdiBase&) = delete;

protected:
    ~TGdiBase() = default;

    HGDIOBJ handle_;
    bool owned_;
};

// A clip region. A null handle means no clipping.
class TRegion : public TGdiBase {
public:
    // Wraps an existing handle; the region deletes it only when autoDelete
    // is 1.
    TRegion(HRGN handle, int autoDelete);
    // An owned copy of the other's area; the copy of a null region is null.
    TRegion(const TRegion& other);
    // An owned rectangular region.
    explicit TRegion(const TRect& rect);
    struct Elliptic {};
    // An owned region of the ellipse inscribed in rect.
    TRegion(const TRect& rect, Elliptic);
    ~TRegion();

    TRegion& operator=(const TRegion&) = delete;

    HRGN GetHandle() const { return static_cast<HRGN>(handle_); }
    operator HRGN() const { return GetHandle(); }

private:
    // GDI failed to make the region: log it and go on with a null handle.
    void CheckCreated();
};

// Selects the region as the clip region of the canvas's device context; a
// null region removes the clipping.
void SelectClipRegion(TCanvas* canvas, TRegion region);

// The canvas all graph drawing goes through. Its dashed line-to draws the
// trace styles 1 to 10 from pattern tables scaled to the dash unit; LineTo
// and MoveTo stay plain and leave the pattern alone.
class TDrawCanvas : public TControlCanvas {
public:
    TDrawCanvas() = default;

    int GetLineStyle() const { return lineStyle_; }
    int GetDashUnit() const { return dashUnit_; }
    void SetLineStyle(int style);
    void SetDashUnit(int pixels);
    // Restarts the pattern and fills the tables from the style and unit; a
    // style outside 1 to 10 keeps the previous tables.
    void UpdateDashPattern();
    // The pattern starts again with its first dash at the next line.
    void ResetDashPattern();
    void DashedLineTo(int x, int y);
    // Advance through the tables, wrapping at the end marker.
    double NextDash();
    double NextGap();

    // Whether DashedLineTo walks the pattern; otherwise it draws plain lines.
    bool DashesDrawn() const { return lineStyle_ != 0 && usable_; }
    // How far the line may still run before the pattern turns from dash to
    // gap or back (0 before the first piece has begun), and whether it is
    // inside a dash now. A caller that draws a stretch shorter than that
    // itself (plain LineTo inside a dash, MoveTo inside a gap) passes its
    // length to DashAdvance, which leaves the pattern exactly where
    // DashedLineTo would have: lengths of whole pixels subtract exactly.
    double DashLeft() const { return remaining_; }
    bool DashDrawing() const { return drawing_ != 0; }
    void DashAdvance(double length) { remaining_ -= length; }

    // Between BeginBatch and EndBatch, BatchMoveTo, BatchLineTo and
    // DashedLineTo collect their lines and draw them in a few polyline calls:
    // the same pixels as line after line (a solid pen has no style to carry
    // from one segment to the next), for one resolution of the context and
    // its pen per call instead of one per segment. With a pen that copies its
    // colour, where drawing a pixel twice is drawing it once, the upright
    // lines of one column are first merged into the rows they cover, which
    // is what a dense dashed trace mostly draws. EndBatch draws what is left
    // and leaves the pen where the lines ended. With a styled pen, or outside
    // a batch, the calls draw line by line.
    void BeginBatch();
    void EndBatch();
    // Forgets what is pending, drawing nothing (a paint given up midway).
    void DropBatch();
    void BatchMoveTo(int x, int y);
    void BatchLineTo(int x, int y);

private:
    // The walk may run: tables filled by a style 1 to 10 and a pattern whose
    // pieces add up to more than nothing.
    bool PatternUsable() const;
    // Length of one whole round of the pattern.
    double PatternPeriod() const;

    double dash_[4] = {-1, -1, -1, -1};
    double gap_[4] = {-1, -1, -1, -1};
    double remaining_ = 0;
    int drawing_ = 0;
    int dashIndex_ = 0;
    int gapIndex_ = 0;
    int lineStyle_ = 0;
    int dashUnit_ = 10;
    bool tablesFilled_ = false;
    // PatternUsable() and PatternPeriod() of the current tables, kept so that
    // every segment of a trace does not add the tables up again.
    bool usable_ = false;
    double period_ = 0;

    void FlushBatch();
    void FlushUpright();
    bool batching_ = false;
    bool mergeUpright_ = false;
    TPoint batchPos_;
    // Polylines one after the other, with their numbers of points; the last
    // one ends at batchPos_ and grows while chainOpen_.
    std::vector<TPoint> batch_;
    std::vector<DWORD> counts_;
    bool chainOpen_ = false;
    // Rows [first, second] covered by upright lines in column uprightX_.
    std::vector<std::pair<int, int>> upright_;
    int uprightX_ = 0;
};

// Writes mantissa, a raised exponent in the small font and a suffix as one
// text; align -1 puts its right end at x, 0 centres it on x, 1 starts it at x.
void DrawExponentText(TCanvas* canvas, TFont* font, TFont* smallFont, const char* mantissa,
                      const char* exponent, const char* suffix, int x, int y, int align);
