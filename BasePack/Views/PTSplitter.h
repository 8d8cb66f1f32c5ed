#pragma once
// A window of exactly two framed panes separated by a bar that the user
// drags. The bar's place is kept in pixels and as a share of the extent, so
// that the panes keep their share when the splitter is resized. UI thread
// only.

#include "BasePack/Views/PTFrame.h"

#include "platform/gui/Controls.h"

#include <functional>

enum TPTSplitterStyle { ptstVertical, ptstHorizontal };
enum TPTFullDragMode { ptfdOff, ptfdOn, ptfdUser };

using TPTSplitterDragEvent = std::function<void(TObject* Sender, int Position)>;

class TPTSplitter;

// One side of a splitter: a framed container that other controls are put on.
class TPTPane : public TPTGroup {
public:
    explicit TPTPane(TComponent* owner);

    int GetMinSize() const { return minSize_; }
    void SetMinSize(int value) { minSize_ = value; }
    int GetIndex() const { return index_; }
    void SetIndex(int value) { index_ = value; }
    bool GetActive() const { return active_; }

protected:
    void Paint() override;
    // Panes take no mouse input at design time: CM_DESIGNHITTEST answers 0.
    void Dispatch(TMessage& message) override;

private:
    friend class TPTSplitter;

    int minSize_ = 20;
    int index_ = 0;
    bool active_ = false; // the pane selected at design time
};

class TPTSplitter : public TCustomControl {
public:
    explicit TPTSplitter(TComponent* owner);

    // Makes both panes, owned by and placed on the splitter; whoever makes
    // a splitter calls it once.
    void CreatePanes();
    // No check of i: 0 or 1.
    TPTPane* GetPane(int i) const { return panes_[i]; }

    int GetPosition() const { return position_; }
    void SetPosition(int value) { InternalSetPosition(value, true); }
    float GetProportion() const { return proportion_; }
    void SetProportion(float value);
    TPTSplitterStyle GetStyle() const { return style_; }
    void SetStyle(TPTSplitterStyle value);
    int GetSplitterWidth() const { return splitterWidth_; }
    void SetSplitterWidth(int value);
    TPTFullDragMode GetFullDragMode() const { return fullDragMode_; }
    void SetFullDragMode(TPTFullDragMode value) { fullDragMode_ = value; }
    bool GetProportional() const { return proportional_; }
    void SetProportional(bool value) { proportional_ = value; }

    // Forwarded to pane i; the setters do nothing while it does not exist.
    TColor GetPaneColor(int i) const;
    void SetPaneColor(int i, TColor value);
    TPTFrameStyle GetPaneStyle(int i) const;
    void SetPaneStyle(int i, TPTFrameStyle value);
    int GetPaneMinSize(int i) const;
    void SetPaneMinSize(int i, int value);

    void SetActivePane(int i);
    // Exchanges the panes; with keepSizes each keeps its size.
    void SwapPanes(bool keepSizes);

    // The panes are renamed after the splitter.
    void SetName(const AnsiString& name) override;

    bool GetDragging() const { return dragging_; }

    // OnResize (the control's) fires after each resize has placed the bar.
    TPTSplitterDragEvent OnSplitterDrag;
    TPTSplitterDragEvent OnSplitterDrop;
    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Resize() override {}

    virtual void Change();
    virtual void InternalResize(bool force);
    virtual void SplitterDrag(int position);
    virtual void SplitterDrop(int position);
    // Inverts the sizing line at the drag position; a second call at the
    // same place erases it.
    virtual void PaintSizingLine();

private:
    int Extent() const;
    void InitPanePos();
    void InternalSetPosition(int p, bool fixProportion);
    void FixProportion();
    void RenamePanes();
    bool FullDrag() const;

    void BeginDrag(TPoint point);
    int ClampDrag(int d) const;
    void ContinueDrag(TPoint point);
    void SetDragPosition(int d);
    void EndDrag();

    void WMSize(TMessage& message);
    void WMSetCursor(TMessage& message);
    void WMCancelMode(TMessage& message);
    void WMCaptureChanged(TMessage& message);
    void WMParentNotify(TMessage& message);
    void CMColorChanged(TMessage& message);

    TPTPane* panes_[2] = {nullptr, nullptr}; // owned by the splitter
    TPTSplitterStyle style_ = ptstVertical;
    int splitterWidth_ = 3;
    int position_ = 65;
    TPTFullDragMode fullDragMode_ = ptfdUser;
    bool proportional_ = true;
    float proportion_ = 65.0f / 200.0f;

    bool dragging_ = false;
    int dragPos_ = -1; // -1: no sizing line drawn
    int dragOffset_ = 0;
    TMouseButton dragButton_ = mbLeft;
};
