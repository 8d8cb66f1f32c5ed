#pragma once
// 3-D frame styles and two controls built on them: a group, a container
// window that draws its frame in the non-client area so that its children
// are laid out inside it, and a frame, a windowless control that draws a
// framed caption. The splitter's panes are groups. UI thread only.

#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"

#include <functional>

enum TPTFrameStyle {
    ptfsNone,
    ptfsGroup,
    ptfsLowered,
    ptfsRaised,
    ptfsDint,
    ptfsBump,
    ptfsSingle,
    ptfsHorzLine,
    ptfsHorzEdge,
    ptfsVertLine,
    ptfsVertEdge
};

using TPTFramePaintEvent = std::function<void(TObject* Sender, TCanvas* Canvas)>;

// Rectangles given to the draw routines are inclusive: Right and Bottom are
// the last pixel column and row.
void DrawFrame(TPTFrameStyle style, TCanvas* canvas, const TRect& rect);
// Shrinks rect by what the style's frame covers (the group's own reserve is
// the group's business: ptfsGroup leaves it unchanged).
void AdjustRectForFrame(TPTFrameStyle style, TRect& rect);

void DrawLoweredFrame(TCanvas* canvas, const TRect& rect);
void DrawRaisedFrame(TCanvas* canvas, const TRect& rect);
void DrawDintFrame(TCanvas* canvas, const TRect& rect);
void DrawBumpFrame(TCanvas* canvas, const TRect& rect);
void DrawSingleFrame(TCanvas* canvas, const TRect& rect);
void DrawHorzLine(TCanvas* canvas, const TRect& rect, TColor first, TColor second);
void DrawHorzEdge(TCanvas* canvas, const TRect& rect, TColor first, TColor second);
void DrawVertLine(TCanvas* canvas, const TRect& rect, TColor first, TColor second);
void DrawVertEdge(TCanvas* canvas, const TRect& rect, TColor first, TColor second);
// An etched frame filled with background, with the caption on its top line
// (embossed when not enabled).
void DrawGroupFrame(TCanvas* canvas, const TRect& rect, const AnsiString& caption, bool enabled,
                    TColor background);

class TPTCustomGroup : public TCustomControl {
public:
    explicit TPTCustomGroup(TComponent* owner);

    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool GetDefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool value) { defaultDrawing_ = value; }
    int GetFrameSpace() const { return frameSpace_; }
    void SetFrameSpace(int value);
    TPTFrameStyle GetFrameStyle() const { return frameStyle_; }
    void SetFrameStyle(TPTFrameStyle value);

    TPTFramePaintEvent OnPaint;

protected:
    void CreateParams(TCreateParams& params) override;
    void Dispatch(TMessage& message) override;
    void Paint() override;
    // Draws the frame into the window's whole rectangle (at 0, 0).
    virtual void PaintNonClient(TCanvas* canvas, const TRect& rect);

private:
    void NCCalcSize(TMessage& message);
    void NCPaint(TMessage& message);
    void EnableAllChildren();
    void RepaintNonClient();

    TAlignment alignment_ = taCenter;
    bool defaultDrawing_ = true;
    int frameSpace_ = 2;
    TPTFrameStyle frameStyle_ = ptfsGroup;
    bool frameChanged_ = false;
};

class TPTGroup : public TPTCustomGroup {
public:
    using TPTCustomGroup::TPTCustomGroup;
};

class TPTCustomFrame : public TGraphicControl {
public:
    explicit TPTCustomFrame(TComponent* owner);

    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool GetDefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool value) { defaultDrawing_ = value; }
    int GetFrameSpace() const { return frameSpace_; }
    void SetFrameSpace(int value);
    TPTFrameStyle GetFrameStyle() const { return frameStyle_; }
    void SetFrameStyle(TPTFrameStyle value);

    TPTFramePaintEvent OnPaint;

protected:
    void Dispatch(TMessage& message) override;
    void Paint() override;

private:
    void InvalidateInterior();

    TAlignment alignment_ = taCenter;
    bool defaultDrawing_ = true;
    int frameSpace_ = 2;
    TPTFrameStyle frameStyle_ = ptfsLowered;
};

class TPTFrame : public TPTCustomFrame {
public:
    using TPTCustomFrame::TPTCustomFrame;
};
