#pragma once
// The HTML status bar: a status bar over the layer's "msctls_statusbar32"
// whose panels show formatted text with clickable anchors, a progress
// indicator, the time, the date or the lock keys, refreshed by a 100 ms
// timer. Anchors starting "http://", "https://" or "mailto:" go to the
// shell's "open"; any other anchor is the program's (OnAnchorClick).

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Controls.h"
#include "platform/rtl/Collections.h"

#include <functional>
#include <memory>

class TVelaStatusBar;
class TVelaStatusPanel;
class TVelaStatusPanels;

// Scoped: the class library's status bar names psText, psOwnerDraw and the
// bevels the same way.
enum class TVelaStatusPanelStyle {
    psHTML,       // formatted text with anchors, drawn by the bar
    psText,       // plain text drawn by the window
    psOwnerDraw,  // drawn by OnDrawPanel
    psTime,       // the time in TimeFormat
    psDate,       // the date in DateFormat
    psNumLock,    // "NUM" while Num Lock is on
    psCapsLock,   // "CAP" while Caps Lock is on
    psScrollLock, // "SCRL" while Scroll Lock is on
    psProgress,   // a progress indicator drawn by the bar
};
enum class TVelaStatusPanelBevel { pbNone, pbLowered, pbRaised };
enum TProgressIndication { piPercentage, piAbsolute, piNone };

// A progress panel's values and colours. Every setter stores its value
// (also an equal one) and repaints the panel, creating the bar's window
// when needed.
class TProgressStyle : public TPersistent {
public:
    explicit TProgressStyle(TVelaStatusPanel* panel) : panel_(panel) {}

    int GetMin() const { return min_; }
    void SetMin(int value);
    int GetMax() const { return max_; }
    void SetMax(int value);
    int GetPosition() const { return position_; }
    void SetPosition(int value);
    TColor GetColor() const { return color_; }
    void SetColor(TColor value);
    TColor GetBackGround() const { return background_; }
    void SetBackGround(TColor value);
    TColor GetTextColor() const { return textColor_; }
    void SetTextColor(TColor value);
    TProgressIndication GetIndication() const { return indication_; }
    void SetIndication(TProgressIndication value);

    // Copies the seven values of another progress style.
    void Assign(const TPersistent* source) override;

    // (Position - Min) / (Max - Min) of `width`, rounded and kept within 0
    // and `width`; 0 when Max is not above Min.
    int FilledWidth(int width) const;
    // The text shown: the rounded percentage with "%" ("0%" when Max is not
    // above Min), the position, or `panelText` by Indication.
    AnsiString Caption(const AnsiString& panelText) const;

private:
    void Changed();

    TVelaStatusPanel* panel_;
    int min_ = 0;
    int position_ = 0;
    int max_ = 100;
    TColor color_ = clHighlight;
    TProgressIndication indication_ = piPercentage;
    TColor background_ = clBtnFace;
    TColor textColor_ = clHighlightText;
};

class TVelaStatusPanel : public TCollectionItem {
public:
    explicit TVelaStatusPanel(TCollection* collection);
    ~TVelaStatusPanel() override;

    const AnsiString& GetText() const { return text_; }
    // A different text repaints the panel; the same one does nothing.
    void SetText(const AnsiString& value);
    int GetWidth() const { return width_; }
    void SetWidth(int value);
    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TVelaStatusPanelBevel GetBevel() const { return bevel_; }
    void SetBevel(TVelaStatusPanelBevel value);
    TBiDiMode GetBiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode value);
    bool GetParentBiDiMode() const { return parentBiDiMode_; }
    void SetParentBiDiMode(bool value);
    // Right to left under bdRightToLeft; reading right to left under any
    // mode but bdLeftToRight.
    bool UseRightToLeftAlignment() const { return biDiMode_ == bdRightToLeft; }
    bool UseRightToLeftReading() const { return biDiMode_ != bdLeftToRight; }
    TVelaStatusPanelStyle GetStyle() const { return style_; }
    void SetStyle(TVelaStatusPanelStyle value);
    const AnsiString& GetDateFormat() const { return dateFormat_; }
    void SetDateFormat(const AnsiString& value);
    const AnsiString& GetTimeFormat() const { return timeFormat_; }
    void SetTimeFormat(const AnsiString& value);
    TProgressStyle* GetProgress() const { return progress_.get(); }
    void SetProgressStyle(const TProgressStyle* value);
    const AnsiString& GetHint() const { return hint_; }
    // Re-lays out every panel.
    void SetHint(const AnsiString& value);

    // The bar holding the panel, or null.
    TVelaStatusBar* GetBar() const;
    void Assign(const TPersistent* source) override;

private:
    friend class TVelaStatusBar;
    AnsiString text_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    TVelaStatusPanelBevel bevel_ = TVelaStatusPanelBevel::pbLowered;
    TBiDiMode biDiMode_ = bdLeftToRight;
    bool parentBiDiMode_ = true;
    TVelaStatusPanelStyle style_ = TVelaStatusPanelStyle::psText;
    bool pending_ = false; // its text is to be sent at the next paint
    AnsiString timeFormat_;
    AnsiString dateFormat_;
    AnsiString hint_;
    std::unique_ptr<TProgressStyle> progress_;
};

class TVelaStatusPanels : public TOwnedCollection {
public:
    explicit TVelaStatusPanels(TVelaStatusBar* bar);

    TVelaStatusPanel* Add();
    // Index outside the panels: EStringListError.
    TVelaStatusPanel* GetItem(int index) const;
    void SetItem(int index, TVelaStatusPanel* value);
    TVelaStatusBar* GetBar() const { return bar_; }

protected:
    void Update(TCollectionItem* item) override;

private:
    friend class TVelaStatusBar;
    TVelaStatusBar* bar_;
};

using TAnchorClick = std::function<void(TObject* Sender, const AnsiString& Anchor)>;
using TVelaDrawPanelEvent =
    std::function<void(TVelaStatusBar* StatusBar, TVelaStatusPanel* Panel, const TRect& Rect)>;

class TVelaStatusBar : public TWinControl {
public:
    static constexpr UINT kTimerId = 111;
    static constexpr UINT kTimerInterval = 100;

    explicit TVelaStatusBar(TComponent* owner);
    ~TVelaStatusBar() override;

    TVelaStatusPanels* GetPanels() const { return panels_.get(); }
    void SetPanels(const TVelaStatusPanels* value);
    bool GetSimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool value);
    const AnsiString& GetSimpleText() const { return simpleText_; }
    void SetSimpleText(const AnsiString& value);
    bool GetSizeGrip() const { return sizeGrip_; }
    void SetSizeGrip(bool value);
    bool GetUseSystemFont() const { return useSystemFont_; }
    void SetUseSystemFont(bool value);
    // The font belongs in the stored form only when it is the bar's own:
    // neither the system's nor the parent's (the layer has no separate
    // desktop font).
    bool IsFontStored() const { return !useSystemFont_ && !GetParentFont(); }
    TColor GetURLColor() const { return urlColor_; }
    void SetURLColor(TColor value);
    bool GetAnchorHint() const { return anchorHint_; }
    void SetAnchorHint(bool value) { anchorHint_ = value; }
    bool GetAutoHint() const { return autoHint_; }
    void SetAutoHint(bool value) { autoHint_ = value; }
    TCustomImageList* GetImages() const { return images_; }
    void SetImages(TCustomImageList* value);
    TCanvas* GetCanvas() const { return canvas_.get(); }

    // Re-lays out the parts (with `updateParts`) and marks every panel, or
    // sends the marked panels' texts (with `sendTexts`).
    void UpdatePanels(bool updateParts, bool sendTexts);
    // A panel's text changed: marked and repainted.
    void UpdatePanel(int index);
    // The panel whose part holds x (edges inclusive), or -1.
    int GetPanel(int x) const;
    // The anchor under the client point in an HTML panel, or empty.
    AnsiString IsAnchor(int x, int y);
    // Reverses the panels (not in simple mode); the first panel then takes
    // the room the last one had on screen.
    void FlipChildren(bool allLevels) override;

    bool ExecuteAction(TBasicAction* action) override;
    // With the system font only the bar's top moves (children still scale):
    // its height and font follow the system, not the form's scaling.
    void ChangeScale(int m, int d) override;

    TAnchorClick OnAnchorClick;
    TAnchorClick OnAnchorEnter;
    TAnchorClick OnAnchorExit;
    TVelaDrawPanelEvent OnDrawPanel;
    TNotifyEvent OnHint;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    // The timed refresh: blinking texts, time, date and lock keys.
    virtual void UpdateStatusBar();
    // OnHint when assigned: true when it ran.
    virtual bool DoHint();

private:
    void SendPanel(int index);
    void DrawPanel(int index, const TRect& rect);
    void DrawProgress(TVelaStatusPanel* panel, const TRect& rect);
    void SendSimpleText();
    void ReadSystemFont();
    TRect PanelRect(int index) const;

    std::unique_ptr<TVelaStatusPanels> panels_;
    std::unique_ptr<TControlCanvas> canvas_;
    bool simplePanel_ = false;
    AnsiString simpleText_;
    bool sizeGrip_ = true;
    bool useSystemFont_ = true;
    TColor urlColor_ = clBlue;
    bool anchorHint_ = false;
    bool autoHint_ = false;
    TCustomImageList* images_ = nullptr;
    int tick_ = 0;
    int mousePanel_ = -1;
    AnsiString lastAnchor_;
};
