#pragma once
// Scrolling windows of the class library: a windowed control whose children
// scroll under the window's own scroll bars (TScrollingWinControl), each
// bar's settings (TControlScrollBar), and the scroll box.
//
// A bar shows while it is Visible and its Range is longer than the client
// extent along it; its Position runs from 0 to Range less that extent, and
// moving it moves the children the other way. With AutoScroll the ranges
// follow the children: the right (bottom) edge of the farthest child that
// is not aligned or is aligned left (top), plus the widths (heights) of
// those aligned right (bottom), plus Margin. Aligned children take their
// places in the scrolled area: Range wide (high) when that is longer than
// the client area.

#include "Controls.h"
#include "StdCtrlsButtons.h" // TScrollBarKind

class TScrollingWinControl;

class TControlScrollBar : public TPersistent {
public:
    TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind);

    TScrollBarKind GetKind() const { return kind_; }
    // The step of a click on an arrow (8).
    int GetIncrement() const { return increment_; }
    void SetIncrement(int value);
    // Added to the range AutoScroll computes (0).
    int GetMargin() const { return margin_; }
    void SetMargin(int value);
    // Clamped to 0 .. Range less the client extent (0 while the bar is hidden).
    int GetPosition() const { return position_; }
    void SetPosition(int value);
    // Setting it turns AutoScroll off; negative values count as 0.
    int GetRange() const { return range_; }
    void SetRange(int value);
    bool GetVisible() const { return visible_; }
    void SetVisible(bool value);
    // Whether the children follow the thumb while it is dragged (false: they
    // move when it is dropped).
    bool GetTracking() const { return tracking_; }
    void SetTracking(bool value) { tracking_ = value; }
    // Whether the bar shows now.
    bool IsScrollBarVisible() const;

private:
    friend class TScrollingWinControl;
    // The client extent along the bar.
    int ControlSize() const;
    // The position as the range and the client extent allow.
    int Clamped(int value) const;
    void ScrollMessage(TMessage& message);
    int BarIndex() const;

    TScrollingWinControl* control_;
    TScrollBarKind kind_;
    int increment_ = 8;
    int margin_ = 0;
    int position_ = 0;
    int range_ = 0;
    bool visible_ = true;
    bool tracking_ = false;
};

class TScrollingWinControl : public TWinControl {
public:
    explicit TScrollingWinControl(TComponent* owner);
    ~TScrollingWinControl() override;

    TControlScrollBar* GetHorzScrollBar() const { return horz_.get(); }
    TControlScrollBar* GetVertScrollBar() const { return vert_.get(); }
    bool GetAutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool value);

    // Moves every child by (dx, dy); the bars' positions stay.
    void ScrollBy(int dx, int dy);
    // Scrolls the least that shows control (a child at any depth) wholly,
    // or its top-left part when it is larger than the client area.
    void ScrollInView(TControl* control);
    // Between these the ranges are not recomputed (nested counts).
    void DisableAutoRange() { ++autoRangeLevel_; }
    void EnableAutoRange();

protected:
    friend class TControlScrollBar;
    void CreateWnd() override;
    void AlignControls(TControl* control, TRect& rect) override;
    void AdjustClientRect(TRect& rect) override;
    void Dispatch(TMessage& message) override;
    // Shows, hides and sets both bars from their ranges and positions.
    void UpdateScrollBars();

private:
    void CalcAutoRange();
    // One pass; true when a bar was shown or hidden.
    bool ApplyScrollBars();

    std::unique_ptr<TControlScrollBar> horz_;
    std::unique_ptr<TControlScrollBar> vert_;
    bool autoScroll_ = true;
    int autoRangeLevel_ = 0;
    bool updatingBars_ = false;
    TPoint alignedRanges_; // the ranges the children were last aligned with
};

class TScrollBox : public TScrollingWinControl {
public:
    explicit TScrollBox(TComponent* owner);
    // bsSingle (the default) draws a sunken edge; bsNone none.
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);

protected:
    void CreateParams(TCreateParams& params) override;

private:
    TBorderStyle borderStyle_ = bsSingle;
};
