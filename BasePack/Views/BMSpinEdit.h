#pragma once
// A numeric edit box with three ways to change its value besides typing: an
// up-down pair, a drop button that shows a track bar in a small pop-up
// window while the mouse is held, and a gauge strip under the text that
// shows the value as a coloured bar and can be clicked or dragged. The value
// is a float, an integer, a hexadecimal integer, or an entry of a list of
// strings or numbers. The text is the value's one representation: reading
// the value parses the text and writes it back in canonical form. UI thread
// only.

#include "platform/gui/Buttons.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

#include "platform/rtl/Classes.h"

#include <memory>

enum TVSEType { vseFloat, vseInteger, vseList, vseHex };
enum TVSEListType { vselString, vselStringEdit, vselNumber, vselNumberIndex };
enum TVSEVariableType { vsevFloat, vsevIndex, vsevInteger, vsevString };

class TBMSpinEdit;

// The track bar's window: a never-activated, top-most tool window without a
// frame, so that the edit keeps the focus while the user drags the thumb.
class TBMPopupForm : public TCustomForm {
public:
    explicit TBMPopupForm(TComponent* owner);

    TPanel* Panel = nullptr;
    TTrackBar* TrackBar = nullptr;

    // Shows the window on top of every other without activating it.
    void ShowQuiet();

protected:
    void CreateParams(TCreateParams& params) override;
};

class TBMSpinEdit : public TCustomEdit {
public:
    // The value shown as a bar under the text; clicks and drags set it.
    class TAGauge : public TCustomControl {
    public:
        TAGauge(TComponent* owner, TBMSpinEdit* edit);

    protected:
        void Paint() override;
        void Dispatch(TMessage& message) override;
        void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
        void MouseMove(TShiftState shift, int x, int y) override;
        void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

    private:
        // The value under x, given to the edit; a gauge 2 pixels wide or
        // less leaves it.
        void TakeValueAt(int x);

        TBMSpinEdit* edit_;
        bool tracking_ = false;
        std::unique_ptr<TBitmap> buffer_;
    };

    explicit TBMSpinEdit(TComponent* owner);
    ~TBMSpinEdit() override;

    TVSEType GetType() const { return type_; }
    void SetType(TVSEType value);
    TVSEListType GetListType() const { return listType_; }
    void SetListType(TVSEListType value);
    TVSEVariableType GetVariableType() const { return variableType_; }
    void SetVariableType(TVSEVariableType value);

    // Reads the text and writes it back in canonical form: a float or an
    // integer clamped to the range, a list's index (its number for
    // vselNumber; -1 for a typed text of vselStringEdit and for a list
    // without items). EConvertError when an enabled Format cannot build the
    // text; the text is then unchanged.
    double GetValue();
    // Nothing when the value read equals x; otherwise the text of x (clamped).
    void SetValue(double value);
    // The value rounded half away from zero, kept within the int range.
    int GetAsInteger();
    void SetAsInteger(int value) { SetValue(value); }
    // For vseList only (-1 otherwise): the value as an index, vselNumber
    // read as vselNumberIndex.
    int GetItemIndex();
    void SetItemIndex(int value);

    double GetMinValue() const { return minValue_; }
    void SetMinValue(double value);
    double GetMaxValue() const { return maxValue_; }
    void SetMaxValue(double value);
    double GetIncrement() const { return increment_; }
    void SetIncrement(double value);
    int GetPrecision() const { return precision_; }
    void SetPrecision(int value);
    // printf-style, used with FormatEnabled for the float and integer types:
    // exactly one conversion fitting the type among literal text and "%%".
    const AnsiString& GetFormat() const { return format_; }
    void SetFormat(const AnsiString& value);
    bool GetFormatEnabled() const { return formatEnabled_; }
    void SetFormatEnabled(bool value);
    TStrings* GetItems() const { return items_.get(); }
    void SetItems(const TStrings* value);

    bool GetGaugeVisible() const { return gaugeVisible_; }
    void SetGaugeVisible(bool value);
    int GetGaugeHeight() const { return gaugeHeight_; }
    void SetGaugeHeight(int value);
    double GetGaugeMinValue() const { return gaugeMinValue_; }
    void SetGaugeMinValue(double value);
    double GetGaugeMaxValue() const { return gaugeMaxValue_; }
    void SetGaugeMaxValue(double value);
    double GetGaugeAroundCenter() const { return gaugeAroundCenter_; }
    void SetGaugeAroundCenter(double value);
    double GetIncrementGauge() const { return incrementGauge_; }
    void SetIncrementGauge(double value) { incrementGauge_ = value; }
    TColor GetGaugeBeginColor() const { return gaugeBeginColor_; }
    void SetGaugeBeginColor(TColor value);
    TColor GetGaugeEndColor() const { return gaugeEndColor_; }
    void SetGaugeEndColor(TColor value);

    bool GetTrackBarEnabled() const { return trackBarEnabled_; }
    void SetTrackBarEnabled(bool value);
    TTrackBarOrientation GetTrackBarOrientation() const { return trackBarOrientation_; }
    void SetTrackBarOrientation(TTrackBarOrientation value);
    int GetTrackBarWidth() const { return trackBarWidth_; }
    void SetTrackBarWidth(int value);

    bool GetChangeOnMouseUp() const { return changeOnMouseUp_; }
    void SetChangeOnMouseUp(bool value) { changeOnMouseUp_ = value; }
    bool GetIgnoreEditChanged() const { return ignoreEditChanged_; }
    void SetIgnoreEditChanged(bool value) { ignoreEditChanged_ = value; }
    // Off: typing does not change the text; the buttons, the track bar and
    // the gauge still do.
    bool GetEditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool value) { editorEnabled_ = value; }

    // Sets the text, then reads the value back.
    void SetText(const AnsiString& value);

    // The edit, the up-down or the track bar has the focus.
    bool Focused() override;
    void SetBounds(int left, int top, int width, int height) override;

    // Up = next, Down = previous, as the up-down's buttons step.
    void UpClick();
    void DownClick();

    // The text a value shows (after the clamp). EConvertError for an enabled
    // Format that does not fit.
    AnsiString FormatText(double x);
    // The range the value is kept in.
    double CheckValue(double x);
    // The smallest height the font and the gauge leave.
    int MinimumHeight();

    // The parts, for those who place or inspect them.
    TPanel* GetButtonPanel() const { return buttonPanel_; }
    TUpDown* GetUpDown() const { return upDown_; }
    TSpeedButton* GetDropButton() const { return dropButton_; }
    TAGauge* GetGauge() const { return gauge_; }
    TBMPopupForm* GetPopupForm() const { return popup_; }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    void Change() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;
    void Loaded() override;

private:
    friend class TAGauge;

    // The value the text reads, clamped; with write the text is rewritten
    // in canonical form.
    double ReadValue(bool write);
    double ReadList(bool write);
    // The number the text of a float, integer or hex edit reads, unclamped.
    double TextNumber();
    // Index of the listed number nearest to x; x becomes its value. Also sets
    // the list's range.
    int FindListedNumber(double& x);
    void SetListRange();
    void WriteText(const AnsiString& text);
    // The typed text taken (Enter, leaving): the value read back in
    // canonical form, clamped; true when the clamp changed the number.
    bool TakeTypedText();
    // The value re-read, so that the text shows it in the current form.
    void Reread();
    bool TakeNumber(double& value) const;
    void Step(int direction);
    void CheckVariableType();
    void LayoutParts();
    void SetEditRect();
    void RepaintGauge();
    void Recenter();
    void AfterStep();
    bool IsLoading() const { return ComponentState.Contains(csLoading); }
    void FireChange();

    // The gauge's range (the edit's when both gauge bounds are 0).
    void GaugeRange(double& min, double& range) const;

    void UpDownClick(TObject* sender, TUDBtnType button);
    void UpDownMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void DropMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void DropMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void DropMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ItemsChanged(TObject* sender);
    // The track bar's position for the value: 0..1000, reversed upright.
    int TrackPosition();
    void UpdatePopup();
    void PopupShown();
    void LoadDropGlyph();

    TVSEType type_ = vseFloat;
    TVSEListType listType_ = vselString;
    TVSEVariableType variableType_ = vsevFloat;
    double minValue_ = 0;
    double maxValue_ = 0;
    double increment_ = 1;
    int precision_ = 2;
    AnsiString format_ = "%0.1f";
    bool formatEnabled_ = false;
    std::unique_ptr<TStringList> items_;
    bool gaugeVisible_ = true;
    int gaugeHeight_ = 5;
    double gaugeMinValue_ = 0;
    double gaugeMaxValue_ = 0;
    double gaugeAroundCenter_ = 0;
    double incrementGauge_ = 0;
    TColor gaugeBeginColor_ = clHighlight;
    TColor gaugeEndColor_ = clRed;
    bool trackBarEnabled_ = true;
    TTrackBarOrientation trackBarOrientation_ = trHorizontal;
    int trackBarWidth_ = 150;
    bool changeOnMouseUp_ = false;
    bool ignoreEditChanged_ = true;
    bool editorEnabled_ = true;
    bool changePending_ = false;
    bool writing_ = false;
    bool laying_ = false;
    POINT pressPoint_{0, 0};

    TPanel* buttonPanel_ = nullptr;
    TUpDown* upDown_ = nullptr;
    TSpeedButton* dropButton_ = nullptr;
    TAGauge* gauge_ = nullptr;
    TBMPopupForm* popup_ = nullptr;
};
