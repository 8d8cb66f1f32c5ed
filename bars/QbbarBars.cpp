// Bars: a toolbar's description, its docking style and dock site fed by
// each other, its visibility (the toolbar window made, docked or floated,
// and freed), and the manager's collection of bars with its main docks.

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbarcustform.h"

#include <algorithm>

namespace {

// A bar without a manager counts as not loading, so its setters then act at once instead of
// storing a pending value.
bool ManagerLoading(const TqbBarManager* manager) {
    return manager != nullptr && manager->GetIsLoading();
}

// Whether the form of a floating bar is where a floating bar may show:
// visible and active, or the active MDI child of an active main form.
bool FloatingBarMayShow(TqbBarManager* manager) {
    TCustomForm* form = manager->GetMainForm();
    // Customizing is tested before the form, so floating bars may show then even when the form is
    // missing, hidden or inactive.
    if (manager->GetIsCustomizing()) {
        return true;
    }
    if (form == nullptr || !form->GetVisible() || !form->HandleAllocated()) {
        return false;
    }
    if (GetActiveWindow() == form->GetHandle()) {
        return true;
    }
    TCustomForm* main = Application != nullptr ? Application->GetMainForm() : nullptr;
    return main != nullptr && main != form && main->HandleAllocated() &&
           main->GetActiveMDIChild() == form && GetActiveWindow() == main->GetHandle();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TqbBar::TqbBar(TCollection* collection) : TCollectionItem(collection) {
    // Null when the collection is not a TqbBars or has no manager; the bar then keeps a default
    // font and raises no event.
    TqbBarManager* manager = GetBarManager();
    FFont = std::make_unique<TFont>();
    if (manager != nullptr) {
        FFont->Assign(manager->GetFont());
    }
    // Hooked after the Assign above: copying the manager's font through the handler would run
    // FontChanged, which marks the font as the bar's own and makes a font handle.
    FFont->OnChange = [this](TObject*) { FontChanged(); };
    FItemLinks = new TqbBarItemLinks(manager, this, this);
    FItemLinks->OnChange = [this](TObject*) { ItemLinksChanged(); };
    if (manager != nullptr && !manager->GetIsLoading()) {
        if (manager->OnBarAdd) {
            manager->OnBarAdd(manager, this);
        }
        manager->DesignerModified();
    }
}

// Tears down in an order that lets outside code still see a whole bar: the delete event comes
// first, then the window, then the items waiting for the bar's end, and the links last.
// SetVisible(false) is not used for the window, because it would only store a request while the
// manager loads and would raise OnBarVisibleChange.
TqbBar::~TqbBar() {
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && !manager->GetIsDestroying()) {
        manager->DesignerModified();
        if (manager->OnBarDelete) {
            manager->OnBarDelete(manager, this);
        }
    }
    // The window goes whatever the manager's state.
    FHasPendingVisible = false;
    if (TqbBarControl* control = GetControl()) {
        FVisible = false;
        delete control;
        // The links hold the one pointer through which GetControl finds the window, so it is
        // cleared as soon as the window is deleted.
        FItemLinks->SetBarControl(nullptr);
    }
    FVisible = false;
    // Items that asked to hear of the bar's end forget it, last first.
    while (!FFreeNotifies.empty()) {
        TqbBarItem* item = FFreeNotifies.back();
        // Taken off the list before the call, so an item that calls RemoveFreeNotification in
        // answer does not disturb the loop.
        FFreeNotifies.pop_back();
        if (auto* subItem = dynamic_cast<TCustomqbBarSubItem*>(item)) {
            subItem->DetachingBarFreed(this);
        }
    }
    if (manager != nullptr && manager->GetMainMenuBar() == this) {
        manager->SetMainMenuBar(nullptr);
    }
    delete FItemLinks;
    FItemLinks = nullptr;
    // FFont is a member and outlives this body; the handler captures this and would reach a
    // half-destroyed bar.
    FFont->OnChange = nullptr;
    if (FFontHandle != nullptr) {
        DeleteObject(FFontHandle);
        FFontHandle = nullptr;
    }
}

TqbBars* TqbBar::GetBars() const {
    return dynamic_cast<TqbBars*>(GetCollection());
}

// The manager is reached through the collection, so a non-null result also means that GetBars is
// non-null. SetCaption relies on this.
TqbBarManager* TqbBar::GetBarManager() const {
    TqbBars* bars = GetBars();
    return bars != nullptr ? bars->GetBarManager() : nullptr;
}

// The bar keeps no window pointer of its own: the window is whatever its links are attached to,
// and null while the bar is hidden. The test of FItemLinks covers the end of the destructor, where
// the links are already gone.
TqbBarControl* TqbBar::GetControl() const {
    return FItemLinks != nullptr ? dynamic_cast<TqbBarControl*>(FItemLinks->GetBarControl())
                                 : nullptr;
}

// A dock site set on the bar wins; otherwise the main dock for the style is taken. The result is
// null for dsNone and for a main dock that does not exist.
TqbDockControl* TqbBar::GetRealDockControl() const {
    if (FDockControl != nullptr) {
        return FDockControl;
    }
    TqbBars* bars = GetBars();
    return bars != nullptr ? bars->GetDockControl(GetDockingStyle()) : nullptr;
}

// ---------------------------------------------------------------------------
// Caption, name, main menu

void TqbBar::SetCaption(const AnsiString& value) {
    TqbBarManager* manager = GetBarManager();
    // A caption that the manager already finds on a bar is refused silently, so the caller must
    // read the caption back to learn whether it was taken.
    if (value == FCaption || (manager != nullptr && manager->BarByCaption(value) != nullptr)) {
        return;
    }
    FCaption = value;
    if (TqbBarControl* control = GetControl()) {
        control->CaptionChanged();
    }
    // The first caption given outside loading also names a nameless bar. With "Tools" already used
    // as a name, the bar becomes "Tools1", or "Tools2" if that is taken too. Later caption changes
    // leave the name alone.
    if (FName.IsEmpty() && manager != nullptr && !manager->GetIsLoading()) {
        FName =
            manager->BarByName(value) == nullptr ? value : GetBars()->GetUniqueToolbarName(value);
    }
    if (manager != nullptr) {
        manager->DesignerModified();
    }
    UpdateCustomizingBars(this);
}

void TqbBar::SetName(const AnsiString& value) {
    FName = value;
}

void TqbBar::SetIsMainMenu(bool value) {
    if (FIsMainMenu == value) {
        return;
    }
    TqbBarManager* manager = GetBarManager();
    // The old lock state is kept and put back, on an exception too, because this method calls
    // itself for the previous main menu: the inner call must leave the outer call's lock on.
    const bool wasLocked = manager != nullptr && manager->GetLockUpdate();
    if (manager != nullptr) {
        manager->SetLockUpdate(true);
    }
    try {
        if (value) {
            if (manager != nullptr) {
                TqbBar* previous = manager->GetMainMenuBar();
                if (previous != nullptr && previous != this) {
                    // The previous bar gives up the role first. Its call clears the manager's main
                    // menu, so the new bar has to be entered after it.
                    previous->SetIsMainMenu(false);
                }
                manager->SetMainMenuBar(this);
            }
            FIsMainMenu = true;
            SetWholeRow(true);
            SetMultiLine(true);
        } else {
            if (manager != nullptr && manager->GetMainMenuBar() == this) {
                manager->SetMainMenuBar(nullptr);
            }
            // Must be cleared before SetMultiLine(false), which refuses to make a main menu
            // single-line.
            FIsMainMenu = false;
            SetMultiLine(false);
            SetWholeRow(false);
        }
    } catch (...) {
        if (manager != nullptr) {
            manager->SetLockUpdate(wasLocked);
        }
        throw;
    }
    if (manager != nullptr) {
        manager->SetLockUpdate(wasLocked);
    }
    if (!ManagerLoading(manager)) {
        TqbBarControl* control = GetControl();
        if (control != nullptr && GetDockingStyle() != dsNone) {
            control->RepaintBar();
        }
    }
    UpdateCustomizingBars(this);
}

// ---------------------------------------------------------------------------
// Docking style and dock site

TqbBarDockingStyle TqbBar::GetDockingStyle() const {
    // While a dock site is set, the site's style is the answer; FDockingStyle counts only without
    // one.
    return FDockControl != nullptr ? FDockControl->GetDockingStyle() : FDockingStyle;
}

TqbBarDockingStyle TqbBar::GetDockedDockingStyle() const {
    return FDockedDockControl != nullptr ? FDockedDockControl->GetDockingStyle()
                                         : FDockedDockingStyle;
}

void TqbBar::SetDockedDockingStyle(TqbBarDockingStyle value) {
    if (FDockedDockingStyle != value) {
        FDockedDockingStyle = value;
        if (TqbBarManager* manager = GetBarManager()) {
            manager->DesignerModified();
        }
    }
}

void TqbBar::SetDockedDockControl(TqbBarDockControl* value) {
    TqbBarManager* manager = GetBarManager();
    // A site that belongs to another manager is ignored without an error.
    if (value != nullptr && value->GetBarManager() != manager) {
        return;
    }
    if (FDockedDockControl != value) {
        FDockedDockControl = value;
        if (manager != nullptr) {
            manager->DesignerModified();
        }
    }
}

// Puts the bar in a dock site, or with null back to the main dock of its present style. It and
// SetDockingStyle call each other to keep site and style in step; FSettingDock marks the inner
// call, which then neither calls back, nor remakes the window, nor reports the change.
void TqbBar::SetDockControl(TqbBarDockControl* value) {
    TqbBarManager* manager = GetBarManager();
    if (value != nullptr && value->GetBarManager() != manager) {
        return;
    }
    if (ManagerLoading(manager)) {
        // While loading, the request is only stored, and the last one wins; ApplyPending carries
        // it out.
        FPendingDockControl = value;
        FHasPendingDockControl = true;
        return;
    }
    if (value == FDockControl) {
        return;
    }
    // Read before FDockControl changes, since GetDockingStyle asks the old site. A bar leaving a
    // dsTop site must still know that it was at the top.
    const TqbBarDockingStyle oldStyle = GetDockingStyle();
    const bool guarded = FSettingDock;
    TqbBarControl* control = GetControl();
    bool hidden = false;
    if (!guarded && control != nullptr) {
        TqbDockControl* windowDock = control->GetDockControl();
        // The window is remade when it is not yet in the wanted site, or, for null, when a docked
        // bar's window sits in a dock that is not a main one. A floating bar given null keeps its
        // window.
        const bool recreate = value != nullptr ? static_cast<TqbDockControl*>(value) != windowDock
                                               : oldStyle != dsNone && windowDock != nullptr &&
                                                     !windowDock->GetMain();
        if (recreate) {
            SetVisible(false);
            hidden = true;
        }
    }
    FDockControl = value;
    FItemLinks->SetRecentItemCount(-1);
    if (!guarded) {
        FSettingDock = true;
        try {
            // Under the guard, SetDockingStyle stores the style without calling
            // SetDockControl(nullptr), which would throw away the site just set.
            SetDockingStyle(value != nullptr ? value->GetDockingStyle() : oldStyle);
        } catch (...) {
            FSettingDock = false;
            throw;
        }
        FSettingDock = false;
    }
    // Shown again only now, when site and style agree, because SetVisible reads both to place the
    // new window.
    if (hidden) {
        SetVisible(true);
    }
    if (TqbBarControl* now = GetControl()) {
        now->SetDockControl(GetRealDockControl());
    }
    // Only the outer call reports, so one change of site and style together gives one
    // notification.
    if (!guarded) {
        if (TqbBarManager* m = GetBarManager()) {
            m->DoBarDockingStyleChanged(this);
        }
    }
}

// Docks the bar at a main dock, or floats it with dsNone; a dock site held until now is dropped. A
// hidden bar just stores the style for its next showing.
void TqbBar::SetDockingStyle(TqbBarDockingStyle value) {
    TqbBarManager* manager = GetBarManager();
    if (ManagerLoading(manager)) {
        FPendingDockingStyle = value;
        FHasPendingDockingStyle = true;
        return;
    }
    // Asking for the style already stored changes nothing, not even the site. To leave a site and
    // keep its style, call SetDockControl(nullptr).
    if (value == FDockingStyle) {
        return;
    }
    const bool guarded = FSettingDock;
    TqbBarControl* control = GetControl();
    bool hidden = false;
    if (!guarded && control != nullptr && control->GetDockingStyle() != value) {
        SetVisible(false);
        hidden = true;
    }
    // Stored before the site is dropped: the inner SetDockControl(nullptr) hands the window the
    // dock from GetRealDockControl, which by then depends on this field.
    FDockingStyle = value;
    if (!guarded) {
        FSettingDock = true;
        try {
            SetDockControl(nullptr);
        } catch (...) {
            FSettingDock = false;
            throw;
        }
        FSettingDock = false;
    }
    FItemLinks->SetRecentItemCount(-1);
    if (hidden) {
        SetVisible(true);
    }
    // A window that was not remade may still have the old style and is brought in line here.
    if (TqbBarControl* now = GetControl()) {
        if (now->GetDockingStyle() != GetDockingStyle()) {
            now->SetDockingStyle(GetDockingStyle());
        }
    }
    if (!guarded) {
        if (TqbBarManager* m = GetBarManager()) {
            m->DoBarDockingStyleChanged(this);
        }
    }
}

void TqbBar::ChangeDockingStyle(TqbBarDockingStyle style, TqbDockControl* dock) {
    // A main dock counts as none.
    auto* user =
        dock != nullptr && !dock->GetMain() ? dynamic_cast<TqbBarDockControl*>(dock) : nullptr;
    // A new site goes through SetDockControl, and the bar then takes the site's style rather than
    // the style passed in. The same path with a null site moves a bar from its site to the main
    // dock of the same style. A different style with no new site goes through SetDockingStyle,
    // which drops the old site.
    if (style == GetDockingStyle() || (user != nullptr && user != FDockControl)) {
        SetDockControl(user);
    } else {
        SetDockingStyle(style);
    }
}

// To be called once the manager has stopped loading; before that, the setters would just store the
// requests again.
void TqbBar::ApplyPending() {
    if (FHasPendingDockControl) {
        FHasPendingDockControl = false;
        SetDockControl(FPendingDockControl);
    }
    // A site brings its own style, so a stored style is used only if the bar has no site after the
    // step above, and is otherwise dropped below.
    if (FDockControl == nullptr && FHasPendingDockingStyle) {
        FHasPendingDockingStyle = false;
        SetDockingStyle(FPendingDockingStyle);
    }
    FHasPendingDockingStyle = false;
}

// Belongs after ApplyPending: showing makes the window at the current site and style, and a later
// change of either would make it a second time.
void TqbBar::ApplyPendingVisible() {
    if (FHasPendingVisible) {
        FHasPendingVisible = false;
        SetVisible(FPendingVisible);
    }
}

// ---------------------------------------------------------------------------
// Visibility

void TqbBar::SetVisible(bool value) {
    TqbBarManager* manager = GetBarManager();
    TCustomForm* form = manager != nullptr ? manager->GetMainForm() : nullptr;
    // Without a manager nothing happens. Showing is refused while the manager or its form is being
    // destroyed, but hiding still works then.
    if (manager == nullptr ||
        (value && (manager->GetIsDestroying() ||
                   (form != nullptr && form->ComponentState.Contains(csDestroying))))) {
        return;
    }
    // While loading the last request wins, whatever Visible is now.
    if (manager->GetIsLoading()) {
        FPendingVisible = value;
        FHasPendingVisible = true;
        return;
    }
    if (value == FVisible) {
        return;
    }
    // Reached only on a real change; a request for the present state leaves the mark as it is.
    FAutoHidden = false;
    TqbBars* bars = GetBars();
    if (!value) {
        TqbBarControl* control = GetControl();
        if (control != nullptr) {
            // The position must be saved while the window still exists.
            control->SavePos();
        }
        // Cleared before the delete, so code that runs while the window goes already sees a hidden
        // bar.
        FVisible = false;
        if (control != nullptr) {
            delete control;
            FItemLinks->SetBarControl(nullptr);
        }
    } else {
        FVisible = true;
        TqbBarControl* control = new TqbBarControl(manager, this);
        // Window and links are tied both ways: the window needs the links for its items, and
        // GetControl finds the window through the links.
        control->SetItemLinks(FItemLinks);
        FItemLinks->SetBarControl(control);
        const TqbBarDockingStyle style = GetDockingStyle();
        TqbDockControl* dock = GetRealDockControl();
        if (style != dsNone && dock != nullptr) {
            control->BeginInternal();
            try {
                control->ChangeStyleWinTo(style, dock);
                // The docked position is relative to the dock, while RegInDock is given a screen
                // point. A dock whose client area starts at (100, 50) on the screen and a docked
                // position of (20, 0) give (120, 50).
                const TPoint point = dock->ClientToScreen(TPoint{FDockedLeft, FDockedTop});
                // FDockControl is null here when the bar goes to a main dock; the style then tells
                // which one.
                bars->RegInDock(style, FDockControl, point, control);
            } catch (...) {
                control->EndInternal();
                throw;
            }
            control->EndInternal();
            if (control->HandleAllocated()) {
                // SW_SHOWNA shows the window without activating it, so the form the user works in
                // stays active.
                ShowWindow(control->GetHandle(), SW_SHOWNA);
            }
        } else {
            // Also taken by a bar with a docked style whose dock does not exist: it floats at its
            // saved float position.
            control->BeginInternal();
            try {
                control->ChangeStyleWinTo(dsNone, nullptr);
                const TSize size = control->GetTrackSize(dsNone);
                control->SetBounds(FFloatLeft, FFloatTop, size.cx, size.cy);
            } catch (...) {
                control->EndInternal();
                throw;
            }
            control->EndInternal();
            // With the form inactive, the window exists but is not shown here, and Visible is true
            // all the same.
            if (control->HandleAllocated() && FloatingBarMayShow(manager)) {
                ShowWindow(control->GetHandle(), SW_SHOWNA);
            }
        }
    }
    if (manager->OnBarVisibleChange && !manager->GetIsDestroying()) {
        manager->OnBarVisibleChange(manager, this);
    }
    if (bars != nullptr && !bars->GetLoading()) {
        manager->DesignerModified();
    }
    UpdateCustomizingBars(this);
}

// ---------------------------------------------------------------------------
// Other properties

void TqbBar::SetFloatValue(int index, int value) {
    // Indexes 1 to 4 stand for left, top, client width and client height; others are ignored. The
    // value is only stored: a window already floating is not moved, and the next showing reads
    // left and top.
    int* fields[] = {&FFloatLeft, &FFloatTop, &FFloatClientWidth, &FFloatClientHeight};
    if (index < 1 || index > 4 || *fields[index - 1] == value) {
        return;
    }
    *fields[index - 1] = value;
    if (TqbBarManager* manager = GetBarManager()) {
        manager->DesignerModified();
    }
}

void TqbBar::SetDockedValue(int index, int value) {
    // Clamped before the comparison, so -5 on a stored 0 counts as no change.
    value = std::max(value, 0);
    int* field = index == 1 ? &FDockedLeft : index == 2 ? &FDockedTop : nullptr;
    if (field == nullptr || *field == value) {
        return;
    }
    *field = value;
    if (TqbBarManager* manager = GetBarManager()) {
        manager->DesignerModified();
    }
}

void TqbBar::SetAllowClose(bool value) {
    if (FAllowClose == value) {
        return;
    }
    FAllowClose = value;
    // A floating caption shows its close button or not.
    TqbBarControl* control = GetControl();
    if (control != nullptr && control->HandleAllocated() && GetDockingStyle() == dsNone) {
        // A wParam of 1 asks for the whole frame to be painted, the caption with it.
        SendMessage(control->GetHandle(), WM_NCPAINT, 1, 0);
    }
    UpdateCustomizingBars(this);
}

void TqbBar::SetAllowQuickCustomizing(bool value) {
    if (FAllowQuickCustomizing == value) {
        return;
    }
    FAllowQuickCustomizing = value;
    TqbBarManager* manager = GetBarManager();
    TqbBarControl* control = GetControl();
    if (control != nullptr && manager != nullptr && manager->GetStyle() != bmsStandard) {
        control->RepaintBar();
    }
}

void TqbBar::SetHidden(bool value) {
    if (FHidden == value) {
        return;
    }
    FHidden = value;
    if (TqbBarManager* manager = GetBarManager()) {
        manager->DesignerModified();
    }
}

void TqbBar::SetBorderStyle(TqbBarBorderStyle value) {
    if (FBorderStyle == value) {
        return;
    }
    FBorderStyle = value;
    if (TqbBarControl* control = GetControl()) {
        // The border style decides the frame sizes in BarNCSizeX and BarNCSizeY and whether the
        // bar is a status bar, so the window is rebuilt, not just repainted.
        control->RebuildBar();
    }
}

void TqbBar::SetSizeGrip(bool value) {
    if (FSizeGrip == value) {
        return;
    }
    FSizeGrip = value;
    TqbBarControl* control = GetControl();
    if (control != nullptr && IsStatusBar()) {
        control->RebuildBar();
    }
}

void TqbBar::SetMultiLine(bool value) {
    // A main menu stays multi-line; SetIsMainMenu takes the role away before it asks for a single
    // line.
    if (FMultiLine == value || (!value && FIsMainMenu)) {
        return;
    }
    FMultiLine = value;
    if (TqbBarControl* control = GetControl()) {
        control->RepaintBar();
    }
}

void TqbBar::SetUseRestSpace(bool value) {
    if (FUseRestSpace == value) {
        return;
    }
    FUseRestSpace = value;
    if (TqbBarControl* control = GetControl()) {
        control->RepaintBar();
    }
}

void TqbBar::SetShowMark(bool value) {
    if (FShowMark == value) {
        return;
    }
    FShowMark = value;
    if (TqbBarControl* control = GetControl()) {
        control->RepaintBar();
    }
}

void TqbBar::SetUseRecentItems(bool value) {
    FUseRecentItems = value;
    // An equal value is passed on too, since the links keep a setting of their own that must match
    // the bar's.
    FItemLinks->SetUseRecentItems(value);
    if (TqbBarControl* control = GetControl()) {
        control->RepaintBar();
    }
}

void TqbBar::SetWholeRow(bool value) {
    if (FWholeRow == value) {
        return;
    }
    FWholeRow = value;
    // A docked bar is placed again in its dock.
    if (GetControl() != nullptr && GetDockingStyle() != dsNone &&
        !ManagerLoading(GetBarManager())) {
        // Hiding and showing sends the bar through RegInDock again. The window is a new one
        // afterwards, and OnBarVisibleChange is raised twice.
        SetVisible(false);
        SetVisible(true);
    }
}

void TqbBar::SetLockUpdate(bool value) {
    FLockUpdate = value;
    if (!value) {
        if (TqbBarControl* control = GetControl()) {
            control->RepaintBar();
        }
    }
}

void TqbBar::SetOneOnRow(bool value) {
    FOneOnRow = value;
}

void TqbBar::SetRotateWhenVertical(bool value) {
    if (FRotateWhenVertical == value) {
        return;
    }
    FRotateWhenVertical = value;
    if (TqbBarControl* control = GetControl()) {
        control->Perform(CM_FONTCHANGED, 0, 0);
    }
}

void TqbBar::SetRow(int value) {
    FRow = std::max(value, 0);
    if (TqbBarManager* manager = GetBarManager()) {
        manager->DesignerModified();
    }
}

void TqbBar::SetItemLinks(TqbBarItemLinks* value) {
    // The bar keeps its own links object and fills it from the value, so the caller still owns
    // what it passed.
    FItemLinks->Assign(value);
}

void TqbBar::SetFont(TFont* value) {
    FFont->Assign(value);
}

// Runs on a change of FFont, whoever makes it, and so turns the font into the bar's own. Code that
// wants the manager's font must clear FUseOwnFont afterwards.
void TqbBar::FontChanged() {
    FUseOwnFont = true;
    if (FFontHandle != nullptr) {
        DeleteObject(FFontHandle);
    }
    LOGFONTA lf{};
    GetObject(FFont->GetHandle(), sizeof(lf), &lf);
    // A separate copy of the font: FFont manages its own handle, while this one belongs to the
    // bar, which deletes it here, in SetUseOwnFont or in the destructor.
    FFontHandle = CreateFontIndirect(&lf);
    if (TqbBarControl* control = GetControl()) {
        control->SetFont();
        control->Perform(CM_FONTCHANGED, 0, 0);
    }
}

void TqbBar::SetUseOwnFont(bool value) {
    if (value) {
        FUseOwnFont = true;
        return;
    }
    if (TqbBarManager* manager = GetBarManager()) {
        // This Assign runs FontChanged, which sets FUseOwnFont and makes a handle; hence the
        // handle is freed and the flag cleared below, after it.
        FFont->Assign(manager->GetFont());
    }
    if (FFontHandle != nullptr) {
        DeleteObject(FFontHandle);
        FFontHandle = nullptr;
    }
    FUseOwnFont = false;
}

void TqbBar::ItemLinksChanged() {
    if (TqbBarManager* manager = GetBarManager()) {
        manager->DesignerModified();
    }
}

// ---------------------------------------------------------------------------
// Sizes and answers

int TqbBar::BarNCSizeX(TqbBarDockingStyle style) const {
    TqbBarManager* manager = GetBarManager();
    if (manager == nullptr) {
        return 0;
    }
    if (style == dsNone) {
        return 2 * manager->BorderSizeX() + (manager->GetFlat() ? 0 : 8) + (HasShadow() ? 2 : 0);
    }
    if (FBorderStyle == bbsNone) {
        return HasSizeGrip() ? GetSystemMetrics(SM_CXHSCROLL) : 0;
    }
    return style == dsTop || style == dsBottom ? manager->GetGripSize() + 4 : 4;
}

// The counterpart for the height: a floating bar adds its small caption, and the grip counts at
// the left and right docks instead. A borderless bar takes nothing, except 2 for a status bar.
int TqbBar::BarNCSizeY(TqbBarDockingStyle style) const {
    TqbBarManager* manager = GetBarManager();
    if (manager == nullptr) {
        return 0;
    }
    if (style == dsNone) {
        return 2 * manager->BorderSizeY() + GetSystemMetrics(SM_CYSMCAPTION) +
               (manager->GetFlat() ? 0 : 3) + (HasShadow() ? 2 : 0);
    }
    if (FBorderStyle == bbsNone) {
        return IsStatusBar() ? 2 : 0;
    }
    return style == dsLeft || style == dsRight ? manager->GetGripSize() + 4 : 4;
}

bool TqbBar::CanClose() const {
    if (!FAllowClose || FIsMainMenu) {
        return false;
    }
    TqbBarControl* control = GetControl();
    // A hidden bar is judged by its flags alone; a shown one must also have its caption visible.
    return control == nullptr || control->GetCaptionVisible();
}

bool TqbBar::HasShadow() const {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->GetStyle() == bmsFlat;
}

bool TqbBar::IsStatusBar() const {
    // GetDockingStyle asks the dock site too, so a borderless bar in a bottom site counts as well
    // as one in the main bottom dock.
    return FBorderStyle == bbsNone && GetDockingStyle() == dsBottom;
}

bool TqbBar::HasSizeGrip() const {
    TqbBarManager* manager = GetBarManager();
    if (!IsStatusBar() || !FSizeGrip || manager == nullptr) {
        return false;
    }
    TCustomForm* form = manager->GetMainForm();
    // A maximized form cannot be sized by its corner, so the grip goes.
    if (form != nullptr && form->HandleAllocated() && IsZoomed(form->GetHandle())) {
        return false;
    }
    TqbBarControl* control = GetControl();
    if (control == nullptr || !control->HandleAllocated()) {
        // With no window to measure yet, the flags decide.
        return true;
    }
    // The window must reach the bottom-right corner of every ancestor.
    HWND window = control->GetHandle();
    for (HWND parent = GetParent(window); parent != nullptr;
         window = parent, parent = GetParent(window)) {
        RECT r;
        GetWindowRect(window, &r);
        POINT corner{r.Right, r.Bottom};
        ScreenToClient(parent, &corner);
        RECT client;
        GetClientRect(parent, &client);
        // One mismatch on the way up is enough. In a parent with an 800 by 600 client area, a
        // window ending at (800, 600) passes and one ending at (780, 600) does not.
        if (corner.x != client.Right || corner.y != client.Bottom) {
            return false;
        }
        // Tested after the corner, so the top-level form is measured too. An MDI child has
        // WS_CHILD, and the walk goes on to the main form. Without the stop, GetParent could go on
        // from a popup window to its owner, which does not contain it.
        if ((GetWindowLong(parent, GWL_STYLE) & WS_CHILD) == 0) {
            break;
        }
    }
    return true;
}

// An item is entered once however often it asks. The list holds bare pointers that the destructor
// uses, so an item freed before the bar must call RemoveFreeNotification first.
void TqbBar::AddFreeNotification(TqbBarItem* item) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), item) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(item);
    }
}

void TqbBar::RemoveFreeNotification(TqbBarItem* item) {
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), item),
                        FFreeNotifies.end());
}

// Copies through the setters, so main menu, docking and visibility follow their usual rules,
// including being stored while the manager loads. Sources of other types go to the base class.
void TqbBar::Assign(const TPersistent* source) {
    const auto* bar = dynamic_cast<const TqbBar*>(source);
    if (bar == nullptr) {
        TCollectionItem::Assign(source);
        return;
    }
    SetAllowClose(bar->FAllowClose);
    SetAllowCustomizing(bar->FAllowCustomizing);
    SetAllowQuickCustomizing(bar->FAllowQuickCustomizing);
    SetAllowReset(bar->FAllowReset);
    SetCaption(bar->FCaption);
    // A bar of another manager (a copy of the form) names its dock sites:
    // this bar takes its own form's sites of those names.
    TqbBarManager* manager = GetBarManager();
    const auto ownSite = [manager, bar](TqbBarDockControl* site) -> TqbBarDockControl* {
        if (site == nullptr || manager == nullptr || bar->GetBarManager() == manager) {
            return site;
        }
        // Null when this form has no site of that name; the bar then goes to the main dock of the
        // source's style.
        return dynamic_cast<TqbBarDockControl*>(manager->GetDockControlByName(site->GetName()));
    };
    SetDockedDockControl(ownSite(bar->FDockedDockControl));
    // Asks the getter, not the field, so the style of the source's docked site is kept even if
    // that site has no match here.
    SetDockedDockingStyle(bar->GetDockedDockingStyle());
    SetDockedLeft(bar->FDockedLeft);
    SetDockedTop(bar->FDockedTop);
    SetFloatLeft(bar->FFloatLeft);
    SetFloatTop(bar->FFloatTop);
    SetFloatClientWidth(bar->FFloatClientWidth);
    SetFloatClientHeight(bar->FFloatClientHeight);
    SetHidden(bar->FHidden);
    SetIsMainMenu(bar->FIsMainMenu);
    SetItemLinks(bar->FItemLinks);
    SetNotDocking(bar->FNotDocking);
    SetOneOnRow(bar->FOneOnRow);
    SetRotateWhenVertical(bar->FRotateWhenVertical);
    SetRow(bar->FRow);
    SetWholeRow(bar->FWholeRow);
    ChangeDockingStyle(bar->GetDockingStyle(), ownSite(bar->FDockControl));
    SetUseRecentItems(bar->FUseRecentItems);
    SetUseRestSpace(bar->FUseRestSpace);
    SetFont(bar->FFont.get());
    // After SetFont, because changing the font marks it as the bar's own. With false, the copied
    // font is replaced by the font of this bar's manager.
    SetUseOwnFont(bar->FUseOwnFont);
    // Comes last, so a bar shown by this call makes its window once, with the settings already in
    // place.
    SetVisible(bar->FVisible);
}

// ---------------------------------------------------------------------------
// The bars collection

TqbBars::TqbBars(TqbBarManager* barManager)
    : TCollection([](TCollection* c) { return new TqbBar(c); }), FBarManager(barManager) {}

// Bars are cleared here and not left to the base destructor: the bars' destructors find their
// manager by a cast to TqbBars, which fails once this class is gone. The docks go after the bars
// whose windows lie in them.
TqbBars::~TqbBars() {
    Clear();
    DestroyDocks();
}

TqbBar* TqbBars::Add() {
    // The cast holds because the factory given to the base constructor makes nothing but TqbBar.
    return static_cast<TqbBar*>(TCollection::Add());
}

TqbBar* TqbBars::GetItem(int index) const {
    return static_cast<TqbBar*>(TCollection::GetItem(index));
}

void TqbBars::SetItem(int index, TqbBar* value) {
    TCollection::SetItem(index, value);
}

TPersistent* TqbBars::GetOwner() const {
    return FBarManager;
}

void TqbBars::Update(TCollectionItem*) {}

TqbDockControl* TqbBars::GetDockControl(TqbBarDockingStyle style) const {
    // The four docked styles index FDocks directly; the range test keeps dsNone from being used as
    // an index.
    return style >= dsLeft && style <= dsBottom ? FDocks[style] : nullptr;
}

// May be called again: only empty slots are filled. The docks are made without an owner, so this
// collection frees them in DestroyDocks.
void TqbBars::CreateDocks() {
    TCustomForm* form = FBarManager != nullptr ? FBarManager->GetMainForm() : nullptr;
    for (TqbBarDockingStyle style : {dsLeft, dsTop, dsRight, dsBottom}) {
        if (FDocks[style] == nullptr) {
            FDocks[style] = new TqbDockControl(nullptr, style, FBarManager);
            if (form != nullptr) {
                FDocks[style]->SetParent(form);
            }
        }
    }
}

void TqbBars::DestroyDocks() {
    for (TqbBarDockingStyle style : {dsLeft, dsTop, dsRight, dsBottom}) {
        TqbDockControl* dock = FDocks[style];
        // The slot is emptied before the delete, so code that runs while the dock goes gets null
        // from GetDockControl.
        FDocks[style] = nullptr;
        delete dock;
    }
}

// Clears the slot without deleting the dock. A dock freed elsewhere must be reported here, or
// DestroyDocks would delete it a second time.
void TqbBars::ForgetDock(TqbDockControl* dock) {
    for (TqbDockControl*& slot : FDocks) {
        if (slot == dock) {
            slot = nullptr;
        }
    }
}

AnsiString TqbBars::GetUniqueToolbarName(const AnsiString& base) const {
    // Numbers start at 1 and the first free one wins: with "Tools1" taken, the base "Tools" gives
    // "Tools2". The bare base is not tried, and without a manager the first name is returned
    // unchecked.
    for (int i = 1;; ++i) {
        AnsiString name = base + IntToStr(i);
        if (FBarManager == nullptr || FBarManager->BarByName(name) == nullptr) {
            return name;
        }
    }
}
