#pragma once
// The toolbar library's special items: static and large-button items,
// colour and font-name combos, the calendar and date navigator, the tree
// view and tree-view combo, the date combo, the image combo, the
// toolbars-list and spin-edit items, the control container, progress,
// recently-used-list and in-place sub-item items, and the start-up that
// registers their classes. One public header; the sources split it by
// topic behind Qbbarextitems_p.h.

#include "bars/Qbbar.h"
#include "platform/gui/Dialogs.h"

// ---- Special items' start-up and shared unit state ----

// Runs once with the core unit's start-up (the library's first use, UI
// thread) and shuts down just before it: the shared colour and font
// dialogs, the font-type marks, the first day of the week, the date
// buttons' captions and the item classes of these items, registered in a
// fixed order and removed in the reverse one.
void qbBarExtItemsStartUp();
void qbBarExtItemsShutDown();
bool qbBarExtItemsStarted();

// The locale's first day of the week as the calendar counts it: 0 Sunday,
// 1 Monday ... 6 Saturday.
int qbBarFirstDayOfWeek();
// The captions of the date items' Today and Clear buttons.
const AnsiString& qbBarTodayCaption();
const AnsiString& qbBarClearCaption();
// The shared dialogs of the colour and font-name combos (null before the
// start-up and after the shut-down).
TColorDialog* qbBarColorDialog();
TFontDialog* qbBarFontDialog();
// The font-name combo's marks of outline (TrueType) and other fonts,
// 13 x 13.
TBitmap* qbBarTrueTypeFontBitmap();
TBitmap* qbBarNonTrueTypeFontBitmap();
// ---- end of special items' start-up and shared unit state ----

// ---- Static and large-button items ----
// ---- end of static and large-button items ----

// ---- Colour and font-name combos ----
// ---- end of colour and font-name combos ----

// ---- Calendar and date navigator ----
// ---- end of calendar and date navigator ----

// ---- Tree view and tree-view combo ----
// ---- end of tree view and tree-view combo ----

// ---- Date combo ----
// ---- end of date combo ----

// ---- Image combo, toolbars-list and spin-edit items ----
// ---- end of image combo, toolbars-list and spin-edit items ----

// ---- Control container, progress, recently-used list, in-place sub-item ----

// Places an ordinary window control of the form on the bars: the control
// moves onto a borderless place the item owns, and the place onto the bar
// window of the link that shows it.
class TqbBarControlContainerItem : public TqbBarItem {
public:
    explicit TqbBarControlContainerItem(TComponent* AOwner);
    ~TqbBarControlContainerItem() override;

    TControl* GetControl() const { return FControl; }
    // Exception when another container item of the manager holds Value;
    // the item keeps its old control then.
    void SetControl(TControl* Value);
    TCustomForm* GetPlace() const { return FPlace; }
    // Whether another container item of the manager holds AControl.
    bool IsControlAssigned(TControl* AControl) const;

    void SetName(const AnsiString& NewName) override;
    bool CanClicked() override { return false; }
    bool GetHidden() override { return true; }
    bool HasAccel(TqbBarItemLink* ItemLink) override;
    void HideControl(TqbBarItemControl* AControl) override;
    bool NeedToBeHidden() override { return true; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TqbBarControlContainerControl;
    void ControlWndProc(TMessage& Message);
    // The item control placing the control right now, if any.
    TqbBarItemControl* GetInPlaceControl() const;

    TControl* FControl = nullptr;
    TCustomForm* FPlace = nullptr; // owned
    TWndMethod FSavedWindowProc;
};

class TqbBarControlContainerControl : public TqbBarItemControl {
public:
    explicit TqbBarControlContainerControl(TqbBarItemLink* itemLink)
        : TqbBarItemControl(itemLink) {}
    ~TqbBarControlContainerControl() override;

    TqbBarControlContainerItem* GetItem() const;
    bool GetPlacing() const { return FPlacing; }
    // A control is assigned, the link is not in the quick-customisation
    // list and the manager is not designing.
    bool ShowsControl();
    // A control is assigned and the place sits in this bar window.
    bool IsShowingControl();

    void BeforeDestroyParentHandle() override;
    bool CanClicked() override;
    bool CanSelect() override;
    int GetHeight() override;
    int GetWidth() override;
    bool IsDestroyOnClick() override;
    bool NeedCaptureMouse() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;

private:
    bool InQuickList() const;
    void PlaceControl();
    bool FPlacing = false;
};

// A list item keeping the most recently used texts (typically file names)
// first; display texts of long paths are shortened with an ellipsis.
class TqbBarMRUListItem : public TqbBarListItem {
public:
    explicit TqbBarMRUListItem(TComponent* AOwner);

    int GetMaxItemCount() const { return FMaxItemCount; }
    // Negative values store 0 (no limit); the list is trimmed.
    void SetMaxItemCount(int Value);
    bool GetRemoveItemOnClick() const { return FRemoveItemOnClick; }
    void SetRemoveItemOnClick(bool Value) { FRemoveItemOnClick = Value; }

    // Moves the entry with text S (else with object AObject) to the front,
    // or inserts S with AObject there and trims the list.
    void AddItem(const AnsiString& S, TObject* AObject);
    // Deletes the entry with text S, or with an empty S the one with
    // object AObject.
    void RemoveItem(const AnsiString& S, TObject* AObject);

    void DirectClick() override;
    AnsiString GetDisplayText(const AnsiString& S) override;

private:
    void CheckItemCount();
    int FMaxItemCount = 5;
    bool FRemoveItemOnClick = false;
};

class TqbBarInPlaceSubItem;
using TqbBarInPlaceSubItemEvent =
    std::function<void(TqbBarInPlaceSubItem* Sender, TqbBarItemLink* Link)>;

// A container that, in a menu, lists its own links in place under a
// header line that expands and collapses them; on a toolbar it drops down
// as a sub-item.
class TqbBarInPlaceSubItem : public TqbBarContainerItem {
public:
    explicit TqbBarInPlaceSubItem(TComponent* AOwner) : TqbBarContainerItem(AOwner) {}

    bool GetExpanded() const { return FExpanded; }
    void SetExpanded(bool Value);
    bool GetKeepBeginGroupWhileExpanded() const { return FKeepBeginGroupWhileExpanded; }
    void SetKeepBeginGroupWhileExpanded(bool Value) { FKeepBeginGroupWhileExpanded = Value; }

    void AddListedItemLinks(TqbBarItemLinks* ItemLinks, int Index, bool FireGetData,
                            TqbBarItemLink* ContainerLink) override;
    void DeleteListedItemLinks(TqbBarItemLinks* ItemLinks, int Index) override;
    bool HideWhenRun() override { return false; }
    virtual void DoAfterExpand(TqbBarItemLink* Link);
    virtual void DoBeforeCollapse(TqbBarItemLink* Link);

    TqbBarInPlaceSubItemEvent OnAfterExpand;
    TqbBarInPlaceSubItemEvent OnBeforeCollapse;

private:
    void SetBeginGroupAfter(TqbBarItemLink* Link, bool Value);
    bool FExpanded = false;
    bool FChanging = false;
    bool FKeepBeginGroupWhileExpanded = false;
};

class TqbBarInPlaceSubItemControl : public TqbBarContainerItemControl {
public:
    explicit TqbBarInPlaceSubItemControl(TqbBarItemLink* itemLink)
        : TqbBarContainerItemControl(itemLink) {}

    TqbBarInPlaceSubItem* GetItem() const;

    void ControlClick(bool byMouse) override;
    void KeyDown(WORD key) override;
    bool WantsKey(WORD key) override;
    bool IsExpandable() override;
    void Paint(const TRect& r, TqbBarPaintType paintType) override;
    int GetDefaultHeight() override;
    int GetDefaultWidth() override;
    bool HasSubMenu() override;
    void DblClick() override;
};
// ---- end of control container, progress, recently-used list, in-place sub-item ----
