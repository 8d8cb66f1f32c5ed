#pragma once
// Page controls and their tab sheets, track bars, progress bars, up-down
// buttons and status bars, with the window classes and messages beneath
// them: "SysTabControl32" (the tab strip), "msctls_trackbar32",
// "msctls_progress32" and "msctls_statusbar32".

#include "CommCtrl.h"
#include "Controls.h"
#include "ExtCtrls.h"
#include "ImgList.h"

#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Page controls

enum TTabPosition { tpTop, tpBottom };
using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TPageControl;

class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    TPageControl* GetPageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* pageControl);
    // The sheet's place among all pages, hidden tabs counted; -1 without a
    // page control.
    int GetPageIndex() const;
    void SetPageIndex(int index);
    // The sheet's place among the shown tabs; -1 while its tab is hidden.
    int GetTabIndex() const;
    bool GetTabVisible() const { return tabVisible_; }
    void SetTabVisible(bool visible);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);

protected:
    void CreateParams(TCreateParams& params) override;
    void Dispatch(TMessage& message) override;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    int imageIndex_ = -1;
};

// Pages on the tab strip: only sheets with a visible tab have one. The
// program's changes of the active page fire no event; a user's change
// (a click, an arrow key on the strip, Ctrl+Tab) asks OnChanging first and
// fires OnChange after.
class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* GetPage(int index) const;
    TTabSheet* Pages(int index) const { return GetPage(index); }
    TTabSheet* GetActivePage() const { return activePage_; }
    // A sheet of another control is ignored; null leaves no page active.
    void SetActivePage(TTabSheet* page);
    // -1 while no page is active; an index outside the pages leaves none
    // active.
    int GetActivePageIndex() const;
    void SetActivePageIndex(int index);
    // The active page's place among the shown tabs, or -1.
    int GetTabIndex() const;
    TTabPosition GetTabPosition() const { return tabPosition_; }
    void SetTabPosition(TTabPosition position);
    // Null once the list was freed.
    TCustomImageList* GetImages() const {
        return imageLink_->GetSender() != nullptr ? images_ : nullptr;
    }
    void SetImages(TCustomImageList* images);

    // The next page after (or before) `current` in page order, wrapping;
    // with checkTabVisible only pages whose tab shows. Null when none.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    // As the user's Ctrl+Tab: asks OnChanging, then activates and fires
    // OnChange.
    void SelectNextPage(bool goForward, bool checkTabVisible = true);
    // The display area, where sheets lie (client coordinates).
    TRect GetDisplayRect();

    void AdjustClientRect(TRect& rect) override;
    void AlignControls(TControl* control, TRect& rect) override;

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    virtual bool CanChange();
    virtual void Change();

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void MovePage(TTabSheet* page, int index);
    void ChangeActivePage(TTabSheet* page);
    // Rebuilds the strip's tabs from the pages.
    void UpdateTabs();
    void UpdateTab(TTabSheet* page);
    void ImagesChanged(TObject* sender);
    // Forgets a list that was freed, in the strip too.
    void CheckImages();

    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
    TTabPosition tabPosition_ = tpTop;
    TCustomImageList* images_ = nullptr;
    std::unique_ptr<TChangeLink> imageLink_;
};

// ---------------------------------------------------------------------------
// Track bars: the bar keeps its own range, so Max may lie below Min (an
// empty range); every change of the range clamps the position to Min, then
// to Max. OnChange fires whenever the position changes.

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };

class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* owner);

    int GetMin() const { return min_; }
    void SetMin(int value);
    int GetMax() const { return max_; }
    void SetMax(int value);
    void SetRange(int min, int max);
    int GetPosition() const { return position_; }
    void SetPosition(int value);
    int GetFrequency() const { return frequency_; }
    void SetFrequency(int value);
    int GetPageSize() const { return pageSize_; }
    void SetPageSize(int value);
    int GetLineSize() const { return lineSize_; }
    void SetLineSize(int value);
    int GetThumbLength() const { return thumbLength_; }
    void SetThumbLength(int value);
    TTickMark GetTickMarks() const { return tickMarks_; }
    void SetTickMarks(TTickMark value);
    TTrackBarOrientation GetOrientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation value);

    TNotifyEvent OnChange;

    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    virtual void Changed();

private:
    // Stores a position already within the range; fires OnChange when it
    // differs.
    void StorePosition(int value);
    void ClampToRange();
    void SendRange();

    int min_ = 0;
    int max_ = 10;
    int position_ = 0;
    int frequency_ = 1;
    int pageSize_ = 2;
    int lineSize_ = 1;
    int thumbLength_ = 20;
    TTickMark tickMarks_ = tmBottomRight;
    TTrackBarOrientation orientation_ = trHorizontal;
};

// ---------------------------------------------------------------------------
// Progress bars

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* owner);

    int GetMin() const { return min_; }
    void SetMin(int value);
    int GetMax() const { return max_; }
    void SetMax(int value);
    // Clamped into Min..Max.
    int GetPosition() const { return position_; }
    void SetPosition(int value);
    int GetStep() const { return step_; }
    void SetStep(int value);
    // Advances by Step; past Max it starts over from Min.
    void StepIt();

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    void Clamp();

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 10;
};

// ---------------------------------------------------------------------------
// Up-down buttons (drawn by the layer), "next" above "previous": a press
// steps at once, then, while the button is held, again after 500 ms and
// every 100 ms after that.

enum TUDBtnType { btNext, btPrev };
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TUpDown : public TCustomControl {
public:
    explicit TUpDown(TComponent* owner);
    ~TUpDown() override;

    int GetMin() const { return min_; }
    void SetMin(int value);
    int GetMax() const { return max_; }
    void SetMax(int value);
    int GetPosition() const { return position_; }
    void SetPosition(int value);
    int GetIncrement() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    bool GetWrap() const { return wrap_; }
    void SetWrap(bool value) { wrap_ = value; }
    bool GetArrowKeys() const { return arrowKeys_; }
    void SetArrowKeys(bool value) { arrowKeys_ = value; }
    // The control the position is written into as text; the up-down takes
    // its right edge. Clear it before freeing that control.
    TWinControl* GetAssociate() const { return associate_; }
    void SetAssociate(TWinControl* control);

    // Whether a button is held down now, and which.
    bool GetHeld() const { return held_; }
    TUDBtnType GetHeldButton() const { return heldButton_; }

    // Steps as a press on `button` does: OnChanging may refuse, then the
    // position moves (wrapping or stopping at the ends) and OnClick fires.
    void Step(TUDBtnType button);

    TUDClickEvent OnClick;
    TUDChangingEvent OnChanging;

protected:
    void Paint() override;
    void Dispatch(TMessage& message) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    virtual bool CanChange();

private:
    void Release();
    void AssociateWndProc(TMessage& message);
    void UpdateAssociate();

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int increment_ = 1;
    bool wrap_ = false;
    bool arrowKeys_ = true;
    TWinControl* associate_ = nullptr;
    TWndMethod associateProc_;
    bool held_ = false;
    TUDBtnType heldButton_ = btNext;
};

// ---------------------------------------------------------------------------
// Status bars (drawn by the layer)

enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusBar;
class TStatusPanels;

class TStatusPanel : public TPersistent {
public:
    explicit TStatusPanel(TStatusPanels* collection);

    int GetIndex() const;
    const AnsiString& GetText() const { return text_; }
    void SetText(const AnsiString& text);
    int GetWidth() const { return width_; }
    void SetWidth(int width);
    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TStatusPanelStyle GetStyle() const { return style_; }
    void SetStyle(TStatusPanelStyle style);
    TStatusPanelBevel GetBevel() const { return bevel_; }
    void SetBevel(TStatusPanelBevel bevel);

private:
    void Changed(bool all);

    TStatusPanels* collection_;
    AnsiString text_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    TStatusPanelStyle style_ = psText;
    TStatusPanelBevel bevel_ = pbLowered;
};

class TStatusPanels : public TPersistent {
public:
    explicit TStatusPanels(TStatusBar* bar) : bar_(bar) {}
    ~TStatusPanels() override;

    int GetCount() const { return static_cast<int>(items_.size()); }
    // EListError-style Exception "List index out of bounds (n)" outside.
    TStatusPanel* GetItem(int index) const;
    TStatusPanel* operator[](int index) const { return GetItem(index); }
    TStatusPanel* Add();
    void Delete(int index);
    void Clear();
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

private:
    friend class TStatusPanel;
    friend class TStatusBar;
    void Changed(TStatusPanel* item);

    TStatusBar* bar_;
    std::vector<std::unique_ptr<TStatusPanel>> items_;
    int updating_ = 0;
};

using TDrawPanelEvent =
    std::function<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;

    TStatusPanels* GetPanels() const { return panels_.get(); }
    bool GetSimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool value);
    const AnsiString& GetSimpleText() const { return simpleText_; }
    void SetSimpleText(const AnsiString& text);
    bool GetSizeGrip() const { return sizeGrip_; }
    void SetSizeGrip(bool value);
    bool GetAutoHint() const { return autoHint_; }
    void SetAutoHint(bool value) { autoHint_ = value; }
    TCanvas* GetCanvas() const { return canvas_.get(); }

    // The hint hand-over: the long part of hint (after "|") goes to the
    // simple text (in simple mode or without panels) or to the first
    // panel. Answers false, changing nothing, unless AutoHint is on.
    bool ShowHint(const AnsiString& hint);
    // A hint action (the application's hint hand-over) goes to ShowHint.
    bool ExecuteAction(TBasicAction* action) override;

    TDrawPanelEvent OnDrawPanel;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    virtual void DrawPanel(TStatusPanel* panel, const TRect& rect);

private:
    friend class TStatusPanels;
    void UpdatePanels();
    void UpdatePanel(int index);

    std::unique_ptr<TStatusPanels> panels_;
    std::unique_ptr<TControlCanvas> canvas_;
    bool simplePanel_ = false;
    AnsiString simpleText_;
    bool sizeGrip_ = true;
    bool autoHint_ = false;
};

// The application's hint hand-over: when its hint changes and it has no
// OnHint handler, it executes a hint action (StdActns.h) as this does; the
// first showing control taking it (a status bar with AutoHint on) shows
// it. Answers whether one did.
bool OfferHintToStatusBars(const AnsiString& hint);

// Whether a status bar may show its size grip: on no form, or on one with a
// sizeable border.
bool StatusBarMayGrip(TControl* bar);

// An owner-drawn status bar part: draw paints the item's rectangle on the
// canvas, which holds the item's device context, a copy of the font and a
// solid button-face brush meanwhile; the context is given back as it was,
// also when draw throws.
void DrawStatusBarItem(TCanvas* canvas, TFont* font, const DRAWITEMSTRUCT& item,
                       const std::function<void(const TRect&)>& draw);
