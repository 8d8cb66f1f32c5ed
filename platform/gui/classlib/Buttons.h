#pragma once
// The class library's buttons with pictures: TBitBtn, a push button that
// draws itself (an owner-drawn "BUTTON"), and TSpeedButton, a windowless
// button that can stay down, alone or as one of a group. The glyph is a
// bitmap of NumGlyphs pictures side by side (up, disabled, pressed, down);
// its bottom-left pixel's colour is transparent.

#include "StdCtrlsButtons.h"

#include <functional>
#include <memory>

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
enum TButtonStyle { bsAutoDetect, bsWin31, bsNew };
enum TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
using TNumGlyphs = int;

// The glyph and caption of a button, laid out and drawn.
class TButtonGlyph {
public:
    TButtonGlyph();
    ~TButtonGlyph();

    TBitmap* GetGlyph() const { return glyph_.get(); }
    void SetGlyph(const TBitmap* glyph);
    // 1 to 4.
    TNumGlyphs GetNumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(TNumGlyphs value);
    TButtonLayout GetLayout() const { return layout_; }
    void SetLayout(TButtonLayout value);
    // -1: centred.
    int GetMargin() const { return margin_; }
    void SetMargin(int value);
    // -1: equal gaps.
    int GetSpacing() const { return spacing_; }
    void SetSpacing(int value);

    // Draws into client (already moved for a pressed look): the glyph and
    // the caption placed by layout, margin and spacing, each for state; the
    // caption's "&" letter underlined.
    void Draw(TCanvas* canvas, const TRect& client, const AnsiString& caption, TButtonState state);

    // Where Draw puts the glyph's top-left and the caption's rectangle.
    void Place(TCanvas* canvas, const TRect& client, const AnsiString& caption, TPoint& glyphAt,
               TRect& textRect);

    TNotifyEvent OnChange;

private:
    void DrawGlyph(TCanvas* canvas, TPoint at, TButtonState state);
    void Changed();

    std::unique_ptr<TBitmap> glyph_;
    TNumGlyphs numGlyphs_ = 1;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
};

// The glyph's properties, as TBitBtn and TSpeedButton both publish them.
class TGlyphProperties {
public:
    TBitmap* GetGlyph() const { return glyph_->GetGlyph(); }
    void SetGlyph(const TBitmap* glyph) { glyph_->SetGlyph(glyph); }
    TNumGlyphs GetNumGlyphs() const { return glyph_->GetNumGlyphs(); }
    void SetNumGlyphs(TNumGlyphs value) { glyph_->SetNumGlyphs(value); }
    TButtonLayout GetLayout() const { return glyph_->GetLayout(); }
    void SetLayout(TButtonLayout value) { glyph_->SetLayout(value); }
    int GetMargin() const { return glyph_->GetMargin(); }
    void SetMargin(int value) { glyph_->SetMargin(value); }
    int GetSpacing() const { return glyph_->GetSpacing(); }
    void SetSpacing(int value) { glyph_->SetSpacing(value); }

protected:
    // changed runs after every change of the glyph or its placing.
    explicit TGlyphProperties(std::function<void()> changed);
    ~TGlyphProperties();
    TButtonGlyph& Glyph() const { return *glyph_; }

private:
    std::unique_ptr<TButtonGlyph> glyph_;
};

// A push button with a glyph. Kind sets caption, modal result, Default or
// Cancel and a glyph of its own; bkHelp asks for the help of its context.
class TBitBtn : public TButton, public TGlyphProperties {
public:
    explicit TBitBtn(TComponent* owner);

    TBitBtnKind GetKind() const { return kind_; }
    void SetKind(TBitBtnKind value);
    // Kept; every style draws alike.
    TButtonStyle GetStyle() const { return style_; }
    void SetStyle(TButtonStyle value) { style_ = value; }

    void Click() override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Dispatch(TMessage& message) override;
    void ActiveChanged() override;

private:
    void DrawItem(const DRAWITEMSTRUCT& item);

    TBitBtnKind kind_ = bkCustom;
    TButtonStyle style_ = bsAutoDetect;
};

// A windowless button. With a GroupIndex it stays down after a click; Down
// releases the other buttons of its group in the same parent; without
// AllowAllUp the last one down stays down. Flat buttons show a frame only
// under the mouse or while down.
class TSpeedButton : public TGraphicControl, public TGlyphProperties {
public:
    explicit TSpeedButton(TComponent* owner);

    int GetGroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    bool GetDown() const { return down_; }
    void SetDown(bool value);
    bool GetAllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value);
    bool GetFlat() const { return flat_; }
    void SetFlat(bool value);
    // What the button shows now.
    TButtonState GetState() const { return state_; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Dispatch(TMessage& message) override;

private:
    void ReleaseGroup();
    bool Inside(int x, int y) const;

    int groupIndex_ = 0;
    bool down_ = false;
    bool allowAllUp_ = false;
    bool flat_ = false;
    bool dragging_ = false;
    bool mouseInControl_ = false;
    TButtonState state_ = bsUp;
};
