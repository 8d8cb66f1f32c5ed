#pragma once
// The class library's panels, bevels, paint boxes and timers.

#include "Controls.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// Draws width rings inside rect, top and left in topColor, bottom and right
// in bottomColor, and leaves rect inside them.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

class TCustomPanel : public TCustomControl {
public:
    explicit TCustomPanel(TComponent* owner);

    TPanelBevel GetBevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel value);
    TPanelBevel GetBevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel value);
    int GetBevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool GetFullRepaint() const { return fullRepaint_; }
    void SetFullRepaint(bool value) { fullRepaint_ = value; }

    void AdjustClientRect(TRect& rect) override;
    int GetAccessibleRole() const override { return ROLE_SYSTEM_GROUPING; }

protected:
    void Paint() override;
    void CreateParams(TCreateParams& params) override;
    void Dispatch(TMessage& message) override;

private:
    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    TBorderStyle borderStyle_ = bsNone;
    TAlignment alignment_ = taCenter;
    bool fullRepaint_ = true;
};

class TPanel : public TCustomPanel {
public:
    using TCustomPanel::TCustomPanel;
};

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* owner);
    TBevelShape GetShape() const { return shape_; }
    void SetShape(TBevelShape value);
    TBevelStyle GetStyle() const { return style_; }
    void SetStyle(TBevelStyle value);

protected:
    void Paint() override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

class TPaintBox : public TGraphicControl {
public:
    explicit TPaintBox(TComponent* owner);
    TNotifyEvent OnPaint;
    int GetAccessibleRole() const override { return ROLE_SYSTEM_GRAPHIC; }

protected:
    void Paint() override;
};

// A picture on a form: drawn at its own size from the top-left, centred, or
// stretched over the control; AutoSize gives the control the picture's
// size; Transparent leaves the picture's transparent colour out.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;

    TPicture* GetPicture() const { return picture_.get(); }
    void SetPicture(const TPicture* picture) { picture_->Assign(picture); }
    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool GetStretch() const { return stretch_; }
    void SetStretch(bool value);
    bool GetCenter() const { return center_; }
    void SetCenter(bool value);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool value);
    int GetAccessibleRole() const override { return ROLE_SYSTEM_GRAPHIC; }

protected:
    void Paint() override;

private:
    TRect DestRect() const;
    void PictureChanged();

    std::unique_ptr<TPicture> picture_;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
    bool transparent_ = false;
    bool drawing_ = false;
};

// A timer on a hidden utility window: OnTimer runs every Interval
// milliseconds while Enabled (and while it has a handler).
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool value);
    unsigned GetInterval() const { return interval_; }
    void SetInterval(unsigned value);
    const TNotifyEvent& GetOnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent handler);

protected:
    virtual void Timer();

private:
    void UpdateTimer();
    void WndProc(TMessage& message);

    HWND window_ = nullptr;
    bool enabled_ = true;
    unsigned interval_ = 1000;
    TNotifyEvent onTimer_;
};
