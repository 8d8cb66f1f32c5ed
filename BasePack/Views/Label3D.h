#pragma once
// A text label that draws its caption raised, recessed or with a shadow,
// turns it by any angle, may draw a border and shorten long text with an
// ellipsis, and may act as a web or mail link that the shell opens when it
// is clicked. UI thread only.

#include "platform/gui/StdCtrls.h"

enum TTextStyle { tsNone, tsRaised, tsLightRaised, tsRecessed, tsHeavyRecessed, tsShadow };
enum TBorderType { btDefault, btRecessed, btRaised };
enum TLabelStyle { lsDefault, lsWWWAddress, lsEMailAddress };
enum TEllipsesStyle { esNone, esEnd, esPath };

class TLabel3D : public TCustomLabel {
public:
    explicit TLabel3D(TComponent* owner);

    // Degrees, brought into 0 to 360 (-30 is 330, 725 is 5); 0 draws the
    // text unrotated.
    int GetEscapement() const { return escapement_; }
    void SetEscapement(int value);
    TTextStyle GetTextStyle() const { return textStyle_; }
    void SetTextStyle(TTextStyle value);
    TColor GetRaiseColor() const { return raiseColor_; }
    void SetRaiseColor(TColor value);
    TColor GetRecessColor() const { return recessColor_; }
    void SetRecessColor(TColor value);
    // Both colours with one repaint.
    void SetColorRR(TColor recess, TColor raise);
    // How far the copies of a text style lie from the caption, in pixels.
    int GetShift() const { return shift_; }
    void SetShift(int value);

    bool GetBorder() const { return border_; }
    void SetBorder(bool value);
    TColor GetBorderColor() const { return borderColor_; }
    void SetBorderColor(TColor value);
    int GetBorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    TPenStyle GetBorderPenStyle() const { return borderPenStyle_; }
    void SetBorderPenStyle(TPenStyle value);
    TBorderType GetBorderType() const { return borderType_; }
    void SetBorderType(TBorderType value);

    // A link style makes the label underline itself under the mouse and
    // open Address (for mail "mailto:" + Address) when clicked.
    TLabelStyle GetLabelStyle() const { return labelStyle_; }
    void SetLabelStyle(TLabelStyle value) { labelStyle_ = value; }
    const AnsiString& GetAddress() const { return address_; }
    void SetAddress(const AnsiString& value) { address_ = value; }
    // Other than esNone switches AutoSize off: a text cut to fit has no
    // size of its own.
    TEllipsesStyle GetEllipsesStyle() const { return ellipsesStyle_; }
    void SetEllipsesStyle(TEllipsesStyle value);

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseExit;

    void Click() override;
    // The copies' shift grows with the caption's font, so that a raised
    // text keeps its look on a finer screen.
    void ChangeScale(int m, int d) override;

protected:
    void Paint() override;
    void DoDrawText(TRect& rect, UINT flags) override;
    void AdjustBounds() override;
    void Dispatch(TMessage& message) override;

private:
    struct RotatedPlace {
        int x = 0; // where TextOut starts, inside the box
        int y = 0;
        int width = 0; // the box around the turned text
        int height = 0;
    };
    RotatedPlace PlaceRotated(const AnsiString& text);
    void DrawRotated(const AnsiString& text, int x, int y, TColor colour);
    void DrawBorder();
    void MouseEnter();
    void MouseLeave();

    int escapement_ = 0;
    TTextStyle textStyle_ = tsRaised;
    TColor raiseColor_ = clBtnHighlight;
    TColor recessColor_ = clBtnShadow;
    int shift_ = 1;
    bool border_ = false;
    TColor borderColor_ = clRed;
    int borderWidth_ = 1;
    TPenStyle borderPenStyle_ = psSolid;
    TBorderType borderType_ = btDefault;
    TLabelStyle labelStyle_ = lsDefault;
    AnsiString address_;
    TEllipsesStyle ellipsesStyle_ = esNone;
    TColor hoverColor_ = clRed;
    TColor savedColor_ = clWindowText; // the font colour while a link is hovered
};
