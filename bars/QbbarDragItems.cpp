// Item drag and drop while customising: the manager's loop that carries an
// item or one of its links to a bar or a menu, the insertion mark, and the
// drop that moves, copies or deletes the link.

#include "bars/Qbbar_p.h"

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/editors/Qbbarcustform.h"
#include "bars/editors/Qbbarpopupmenued.h"

#include "platform/gui/StdCtrls.h"

#include <cstdlib>

// ---------------------------------------------------------------------------
// The insertion mark

void TqbBarManager::DrawDraggingLine(TqbBarItemControl* control, bool inGroupGap, bool horizontal,
                                     bool before) {
    if (control == nullptr || control->GetItemLink() == nullptr) {
        return;
    }
    TqbBarItemLink* link = control->GetItemLink();
    TqbBarItemLinks* links = link->GetLinks();
    if (links == nullptr) {
        return;
    }
    // A mark between two adjacent items always goes to the leading edge of
    // the second, so that both sides of one gap draw the same pixels.
    const int index = links->VisibleIndexOf(link);
    if (inGroupGap) {
        if (before && index > 0) {
            if (TqbBarItemControl* prev = links->GetVisibleItem(index - 1)->GetControl()) {
                control = prev;
            }
        }
        before = !before;
    } else if (!before && !control->LastInRow && index >= 0 &&
               index + 1 < links->GetVisibleItemCount()) {
        TqbBarItemLink* next = links->GetVisibleItem(index + 1);
        if (!next->GetBeginGroup() && next->GetControl() != nullptr) {
            control = next->GetControl();
            before = true;
        }
    }
    TCustomqbBarControl* window = control->GetParent();
    if (window == nullptr || !window->HandleAllocated()) {
        return;
    }
    const TRect r = window->GetItemRect(control);
    TCanvas* canvas = window->GetCanvas();
    const bool hadHandle = canvas->HandleAllocated();
    TPen* pen = canvas->GetPen();
    pen->SetWidth(1);
    pen->SetStyle(psSolid);
    pen->SetMode(pmNot);
    auto line = [canvas](int x1, int y1, int x2, int y2) {
        canvas->MoveTo(x1, y1);
        canvas->LineTo(x2, y2);
    };
    if (horizontal) {
        const int y0 = before ? r.Top : r.Bottom - 6;
        line(r.Left, y0, r.Left, y0 + 6);
        line(r.Left + 1, y0 + 1, r.Left + 1, y0 + 5);
        line(r.Left + 2, y0 + 2, r.Right - 2, y0 + 2);
        line(r.Left + 2, y0 + 3, r.Right - 2, y0 + 3);
        line(r.Right - 2, y0 + 1, r.Right - 2, y0 + 5);
        line(r.Right - 1, y0, r.Right - 1, y0 + 6);
    } else {
        const int x0 = before ? r.Left : r.Right - 6;
        line(x0, r.Top, x0 + 6, r.Top);
        line(x0 + 1, r.Top + 1, x0 + 5, r.Top + 1);
        line(x0 + 2, r.Top + 2, x0 + 2, r.Bottom - 2);
        line(x0 + 3, r.Top + 2, x0 + 3, r.Bottom - 2);
        line(x0 + 1, r.Bottom - 2, x0 + 5, r.Bottom - 2);
        line(x0, r.Bottom - 1, x0 + 6, r.Bottom - 1);
    }
    pen->SetMode(pmCopy);
    // Outside a paint the canvas borrowed the window's context for the mark.
    if (!hadHandle) {
        if (auto* controlCanvas = dynamic_cast<TControlCanvas*>(canvas)) {
            controlCanvas->FreeHandle();
        }
    }
}

// ---------------------------------------------------------------------------
// The drag

namespace {

// The link shown `step` visible places from `link` in its collection; null
// at either end.
TqbBarItemLink* VisibleNeighbour(TqbBarItemLink* link, int step) {
    TqbBarItemLinks* links = link != nullptr ? link->GetLinks() : nullptr;
    if (links == nullptr) {
        return nullptr;
    }
    const int index = links->VisibleIndexOf(link) + step;
    if (links->VisibleIndexOf(link) < 0 || index < 0 || index >= links->GetVisibleItemCount()) {
        return nullptr;
    }
    return links->GetVisibleItem(index);
}

// Where the cursor points on a target: the control under it and the flags
// its ItemAtPosEx answers (in the gap in front of a control, across a
// vertical bar or a menu, nearer the leading edge).
struct DropPlace {
    TqbBarItemControl* control = nullptr;
    bool outside = false;
    bool vertical = false;
    bool before = false;
};

// Whether the mark may show at the place: a dragged link is never marked
// where dropping it would leave it where it is.
bool MarkAllowed(TqbBarItemLink* dragged, bool copying, const DropPlace& place) {
    if (place.control == nullptr) {
        return false;
    }
    if (dragged == nullptr || copying) {
        return true;
    }
    TqbBarItemLink* at = place.control->GetItemLink();
    if (at == dragged) {
        return place.outside && place.before;
    }
    if (at == VisibleNeighbour(dragged, -1) && !dragged->GetBeginGroup() && !place.outside &&
        !place.before) {
        return false;
    }
    if (TqbBarItemLink* next = VisibleNeighbour(dragged, 1); at == next) {
        if ((place.outside && place.before) || (place.before && !next->GetBeginGroup())) {
            return false;
        }
    }
    return true;
}

// Whether a release there places a link; otherwise the dragged link was
// dropped on its own place.
bool DropCounts(TqbBarItemLink* dragged, bool copying, const DropPlace& place) {
    return place.control == nullptr || dragged == nullptr || copying ||
           (place.outside && place.before) ||
           (place.control->GetItemLink() != dragged && MarkAllowed(dragged, copying, place));
}

// The bar window a window under the cursor belongs to: itself, or the bar
// window holding it (an edit item's field).
TCustomqbBarControl* BarWindowOf(HWND window) {
    for (HWND w = window; w != nullptr; w = GetParent(w)) {
        if (auto* bar = dynamic_cast<TCustomqbBarControl*>(TWinControl::FindControl(w))) {
            return bar;
        }
    }
    return nullptr;
}

// Whether the window is the form's or one of its children.
bool WindowOfForm(HWND window, TCustomForm* form) {
    if (window == nullptr || form == nullptr || !form->HandleAllocated()) {
        return false;
    }
    return window == form->GetHandle() || IsChildWindowOf(window, form->GetHandle());
}

// The item moves in the manager's item list to just after the last item of
// the category (to the end when the category has none) and takes it.
void MoveItemToCategory(TqbBarManager* manager, TqbBarItem* item, int category) {
    int last = -1;
    for (int i = 0; i < manager->GetItemCount(); ++i) {
        if (manager->GetItem(i) != item && manager->GetItem(i)->GetCategory() == category) {
            last = i;
        }
    }
    const int current = manager->IndexOfItem(item);
    int wanted = last < 0 ? manager->GetItemCount() - 1 : last + 1;
    if (current >= 0 && current < wanted) {
        --wanted;
    }
    if (current >= 0 && wanted != current) {
        manager->MoveItem(current, wanted);
    }
    item->SetCategory(category);
}

bool CtrlDown() {
    return GetKeyState(VK_CONTROL) < 0;
}

// The insertion mark where it shows, so that it can be drawn again to go.
struct ShownMark {
    TqbBarItemControl* control = nullptr;
    TqbLifeToken life;
    DropPlace place;
};

// The selected control of the manager goes, and its bar window shows it.
void ClearSelection(TqbBarManager* manager) {
    TqbBarItemControl* selected = manager->GetSelectedItem();
    if (selected == nullptr) {
        return;
    }
    TCustomqbBarControl* window = selected->GetParent();
    manager->SetSelectedItem(nullptr);
    if (window != nullptr && window->GetSelectedItem() == selected) {
        window->ClearSelectedItem();
    }
    if (window != nullptr && window->HandleAllocated()) {
        window->Invalidate();
    }
}

// The release after a move: `target` is the bar window under the cursor
// (null: off every bar), `place` what the last move found on it.
void DropItem(TqbBarManager* manager, TqbBarItem* item, TqbBarItemLink* dragged,
              TCustomqbBarControl* target, const DropPlace& place, POINT dropPoint, TPoint offset) {
    const TqbLifeToken managerLife(manager);
    const bool copying = CtrlDown();
    if (target == nullptr) {
        // Dragging a link off the bars deletes it; with Ctrl it stays.
        if (dragged != nullptr && !copying) {
            delete dragged;
            manager->DesignerModified();
        }
        ClearSelection(manager);
        return;
    }
    TqbBarItemLinks* links = target->GetItemLinks();
    if (links == nullptr) {
        return;
    }
    const bool hasVisible = links->GetVisibleItemCount() > 0;
    POINT client = dropPoint;
    ScreenToClient(target->GetHandle(), &client);
    RECT clientRect{};
    ::GetClientRect(target->GetHandle(), &clientRect);
    const bool counts = DropCounts(dragged, copying, place);
    if (counts && (place.control != nullptr || (!hasVisible && clientRect.Contains(client)))) {
        TqbBarItemLink* at = place.control != nullptr ? place.control->GetItemLink() : nullptr;
        const TqbLifeToken atLife(at);
        const bool fromOther = dragged != nullptr && dragged->GetLinks() != links;
        const TqbLifeToken targetLife(target);
        TqbBarItemLink* added = links->Add();
        added->InternalBringToTopInRecentList(false);
        try {
            added->SetItem(item);
        } catch (...) {
            // A sub-item refused the item: no empty link stays behind.
            delete added;
            throw;
        }
        if (dragged != nullptr) {
            added->Assign(dragged);
        }
        if (at != nullptr && atLife.Alive()) {
            added->SetIndex(at->GetIndex() + (place.outside || place.before ? 0 : 1));
            if ((place.outside && !place.before) ||
                (place.before && !place.outside && at->GetBeginGroup())) {
                added->SetBeginGroup(true);
                at->SetBeginGroup(false);
            }
        }
        added->CreateControl();
        TqbBarItemControl* control = added->GetControl();
        manager->SetSelectedItem(control);
        if (targetLife.Alive()) {
            target->SetSelectedItem(control);
        }
        if (dragged != nullptr && !copying) {
            delete dragged;
        }
        // A link new to the bar (from the commands list, another bar or a
        // copy) changes its size: the bar is laid out again, and a docked
        // one re-places its row. A move within the bar was laid out when
        // the dragged link went.
        if (targetLife.Alive() && (fromOther || dragged == nullptr || copying)) {
            const TqbLifeToken addedLife(added);
            target->RepaintBar();
            if (!addedLife.Alive()) {
                return;
            }
            control = added->GetControl();
            if (managerLife.Alive() && control != nullptr) {
                manager->SetSelectedItem(control);
                if (targetLife.Alive()) {
                    target->SetSelectedItem(control);
                }
            }
        }
        if (!managerLife.Alive()) {
            return;
        }
        manager->DesignerModified();
        TCustomqbBarControl* active = ActiveBarControl();
        if (active != nullptr && targetLife.Alive() && target->IsToolbarWindow() &&
            target != active) {
            active->HideAll();
            if (targetLife.Alive() && control != nullptr && TqbLifeToken(control).Alive()) {
                target->BarGetFocus(control);
            }
        }
        return;
    }
    if (!counts && dragged != nullptr) {
        // Dropped on its own place: dragged along the bar by more than three
        // pixels forward it opens a group in front of it, backward it closes it.
        TCustomqbBarControl* window = dragged->GetBarControl();
        if (window == nullptr || !window->HandleAllocated()) {
            return;
        }
        POINT own = dropPoint;
        ScreenToClient(window->GetHandle(), &own);
        const TRect r = dragged->GetItemRect();
        const bool along = window->IsMenuWindow() || window->IsVerticalWindow();
        const int d = along ? own.y - r.Top - offset.y : own.x - r.Left - offset.x;
        const bool forward = d > 0;
        if (std::abs(d) > 3 && dragged->GetBeginGroup() != forward) {
            manager->SetSelectedItem(dragged->GetControl());
            window->SetSelectedItem(dragged->GetControl());
            if (TqbLifeToken(dragged).Alive()) {
                dragged->SetBeginGroup(forward);
            }
        } else if (dragged->GetBeginGroup() == forward) {
            window->SetKeySelectedItem(dragged->GetControl());
        }
        return;
    }
    if (place.control == nullptr && hasVisible) {
        ClearSelection(manager);
    }
}

} // namespace

namespace {

// What a drag's mouse moves found: the bar window under the pointer, the
// place on it and the insertion mark shown there; at design time, the
// category a command of the customising form's list is dropped on. Holds
// no capture and runs no loop: the drag's loop hands it each move.
class DragTracker {
public:
    DragTracker(TqbBarManager* manager, TqbBarItem* item, TqbBarItemLink* link)
        : manager_(manager), item_(item), link_(link), linkLife_(link),
          designForm_(manager->GetIsDesigning() && link == nullptr ? qbBarCustomizingForm()
                                                                   : nullptr),
          designFormLife_(designForm_) {}

    void MouseMoved(POINT p);
    void EraseMark();

    bool Moved() const { return moved_; }
    int CategoryDrop() const { return categoryDrop_; }
    const DropPlace& Place() const { return place_; }
    TqbBarItemLink* Dragged() const { return linkLife_.Alive() ? link_ : nullptr; }
    TCustomqbBarControl* AliveTarget() const {
        return target_ != nullptr && targetLife_.Alive() && target_->HandleAllocated() ? target_
                                                                                       : nullptr;
    }
    // The customising form's category list shows the category it ended on.
    void ShowCategories() {
        if (designFormLife_.Alive()) {
            designForm_->LCategoriesClick(designForm_->LCategories);
        }
    }

private:
    void ForgetPlace() {
        EraseMark();
        place_ = DropPlace();
        placeKnown_ = false;
    }
    void SelectCategory(int index);
    bool OverCategoryList(HWND under, POINT p);
    TCustomqbBarControl* BarUnder(HWND under) const;
    bool ShowPlace(const DropPlace& now, bool copying);

    TqbBarManager* manager_;
    TqbBarItem* item_;
    TqbBarItemLink* link_;
    TqbLifeToken linkLife_;
    TqbBarCustomizingForm* designForm_;
    TqbLifeToken designFormLife_;
    TCustomqbBarControl* target_ = nullptr;
    TqbLifeToken targetLife_;
    DropPlace place_;
    bool placeCopying_ = false;
    bool placeKnown_ = false;
    ShownMark mark_;
    bool moved_ = false;
    int categoryDrop_ = -1;
};

void DragTracker::EraseMark() {
    if (mark_.control != nullptr && mark_.life.Alive()) {
        manager_->DrawDraggingLine(mark_.control, mark_.place.outside, mark_.place.vertical,
                                   mark_.place.before);
    }
    mark_.control = nullptr;
}

void DragTracker::SelectCategory(int index) {
    TListBox* list = designForm_->LCategories;
    if (list != nullptr && index >= 0 && index < list->Count() && list->GetItemIndex() != index) {
        list->SetItemIndex(index);
        designForm_->LCategoriesClick(list);
    }
}

// At design time a command of the customising form's list dropped on its
// category list changes the command's category: true while the pointer is
// over that list.
bool DragTracker::OverCategoryList(HWND under, POINT p) {
    if (designForm_ == nullptr || !designFormLife_.Alive() || designForm_->LCategories == nullptr) {
        return false;
    }
    TListBox* list = designForm_->LCategories;
    if (list->HandleAllocated() &&
        (under == list->GetHandle() || IsChildWindowOf(under, list->GetHandle()))) {
        ForgetPlace();
        target_ = nullptr;
        POINT client = p;
        ScreenToClient(list->GetHandle(), &client);
        const int index = list->ItemAtPos(TPoint(client.x, client.y), true);
        if (index >= 0) {
            SelectCategory(index);
            categoryDrop_ = manager_->GetCategoryRealIndex(index);
            ::SetCursor(Screen->Cursors[crqbBarDragCursor]);
        } else {
            SelectCategory(item_->GetCategory());
            categoryDrop_ = -1;
            ::SetCursor(Screen->Cursors[crqbBarDragNoDropCursor]);
        }
        return true;
    }
    SelectCategory(item_->GetCategory());
    categoryDrop_ = -1;
    return false;
}

// The bar window that takes a drop over `under`: the manager's own there,
// else a bar that wants the mouse wherever it is; null over the
// customising form or where nothing can be customised.
TCustomqbBarControl* DragTracker::BarUnder(HWND under) const {
    TCustomqbBarControl* over = BarWindowOf(under);
    if (over != nullptr && over->GetBarManager() != manager_) {
        // Another manager's bars take nothing of this one's.
        over = nullptr;
    }
    TCustomqbBarControl* found = over;
    TqbBarSubMenuEditor* editor = qbBarSubMenuEditor();
    if (editor != nullptr && over == nullptr && WindowOfForm(under, editor)) {
        // The editor shows its menu, which then takes the drop.
        editor->FormActivate(editor);
    } else if (found == nullptr && !WindowOfForm(under, qbBarCustomizingForm())) {
        TqbBars* bars = manager_->GetBars();
        for (int i = 0; bars != nullptr && i < bars->GetCount(); ++i) {
            TqbBarControl* window = bars->GetItem(i)->GetControl();
            if (window != nullptr && window->WantMouse()) {
                found = window;
                break;
            }
        }
    }
    if (found != nullptr && (!found->HandleAllocated() || !found->CanCustomizing())) {
        found = nullptr;
    }
    return found;
}

void DragTracker::MouseMoved(POINT p) {
    moved_ = true;
    const bool copying = CtrlDown();
    HWND under = WindowAtScreenPoint(p);
    if (OverCategoryList(under, p)) {
        return;
    }
    TCustomqbBarControl* found = BarUnder(under);
    if (found != target_ || !targetLife_.Alive()) {
        ForgetPlace();
    }
    target_ = found;
    targetLife_ = TqbLifeToken(found);

    DropPlace now;
    POINT client = p;
    if (target_ != nullptr) {
        ScreenToClient(target_->GetHandle(), &client);
        now.control =
            target_->ItemAtPosEx(TPoint(client.x, client.y), now.outside, now.vertical, now.before);
    }
    const bool hasVisible = target_ != nullptr && target_->GetItemLinks() != nullptr &&
                            target_->GetItemLinks()->GetVisibleItemCount() > 0;
    int cursorSlot = crqbBarDragCopyCursor;
    if (target_ == nullptr || (hasVisible && now.control == nullptr)) {
        cursorSlot = crqbBarDragNoDropCursor;
    } else if (Dragged() != nullptr && !copying) {
        cursorSlot = crqbBarDragCursor;
    }
    // Set last: selecting a control on the way may reset the cursor.
    struct CursorAtEnd {
        int slot;
        ~CursorAtEnd() { ::SetCursor(Screen->Cursors[slot]); }
    } cursorAtEnd{cursorSlot};

    if (target_ == nullptr) {
        ForgetPlace();
        return;
    }
    auto* menu = dynamic_cast<TqbBarSubMenuControl*>(target_);
    if ((menu == nullptr || !menu->IsScrolling()) && !ShowPlace(now, copying)) {
        return;
    }
    if (menu != nullptr) {
        // The menu scrolls or opens its sub-menus as the mouse goes.
        menu->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
        if (targetLife_.Alive() && menu->IsScrolling()) {
            ForgetPlace();
        }
    }
}

// A new place (or a switch between moving and copying) selects the control
// there and moves the insertion mark to it. False when selecting it took
// the bar window or the control away.
bool DragTracker::ShowPlace(const DropPlace& now, bool copying) {
    const bool controlChanged = !placeKnown_ || now.control != place_.control;
    if (!controlChanged && now.outside == place_.outside && now.vertical == place_.vertical &&
        now.before == place_.before && copying == placeCopying_) {
        return true;
    }
    // The mark goes before anything repaints and comes back after.
    EraseMark();
    if (controlChanged && now.control != nullptr) {
        const TqbLifeToken controlLife(now.control);
        const bool subItem =
            dynamic_cast<TqbBarSubItemControl*>(now.control) != nullptr ||
            dynamic_cast<TqbBarSubItemControl*>(target_->GetSelectedItem()) != nullptr;
        if (subItem) {
            target_->SetMouseSelectedItem(now.control);
        } else {
            manager_->SetSelectedItem(now.control);
            if (targetLife_.Alive()) {
                target_->SetSelectedItem(now.control);
            }
        }
        if (!targetLife_.Alive() || !controlLife.Alive()) {
            placeKnown_ = false;
            return false;
        }
        UpdateWindow(target_->GetHandle());
    }
    place_ = now;
    placeCopying_ = copying;
    placeKnown_ = true;
    if (MarkAllowed(Dragged(), copying, now)) {
        manager_->DrawDraggingLine(now.control, now.outside, now.vertical, now.before);
        mark_.control = now.control;
        mark_.life = TqbLifeToken(now.control);
        mark_.place = now;
    }
    return true;
}

} // namespace

void TqbBarManager::SetDraggingItem(TqbBarItem* item, TqbBarItemLink* link) {
    draggingItem_ = item;
    draggingItemLink_ = link;
}

namespace {

// The window holding the capture for the running drag's loop, if any.
HWND dragCaptureWindow = nullptr;

} // namespace

void qbBarDragCaptureChanged(HWND window) {
    if (window != nullptr && window == dragCaptureWindow) {
        // The loop waits for a message and the capture's loss brings none
        // (a release over a bar may even be taken by the mouse hook): this
        // one wakes it to end the drag.
        PostMessageA(window, WM_NULL, 0, 0);
    }
}

void TqbBarManager::DragAndDrop(TqbBarItem* item, TqbBarItemLink* link) {
    if (dragging_ || item == nullptr) {
        return;
    }
    const TqbLifeToken self(this);
    const TqbLifeToken itemLife(item);
    dragging_ = true;
    draggingItem_ = item;
    draggingItemLink_ = link;
    draggingOffset_ = TPoint(0, 0);
    POINT cursor{};
    GetCursorPos(&cursor);
    if (link != nullptr && link->GetBarControl() != nullptr &&
        link->GetBarControl()->HandleAllocated()) {
        POINT client = cursor;
        ScreenToClient(link->GetBarControl()->GetHandle(), &client);
        draggingOffset_ =
            TPoint(client.x - link->GetItemRect().Left, client.y - link->GetItemRect().Top);
    }

    HWND captureWindow = Application->GetHandle();
    if (captureWindow == nullptr || !IsWindowVisible(captureWindow)) {
        captureWindow = mainForm_ != nullptr ? mainForm_->GetHandle() : nullptr;
    }
    SetCapture(captureWindow);
    const HWND outerCaptureWindow = dragCaptureWindow;
    dragCaptureWindow = captureWindow;

    DragTracker tracker(this, item, link);
    bool dropped = false;
    POINT dropPoint = cursor;

    auto loop = [&] {
        while (self.Alive() && GetCapture() == captureWindow && captureWindow != nullptr) {
            MSG m{};
            const BOOL got = GetMessageA(&m, nullptr, 0, 0);
            if (got == 0) {
                PostQuitMessage(static_cast<int>(m.wParam));
                return;
            }
            if (got < 0 || !self.Alive()) {
                return;
            }
            if (GetCapture() != captureWindow) {
                // The capture went while the loop waited: the drag ends
                // without a drop and the message takes its usual way.
                TranslateMessage(&m);
                DispatchMessageA(&m);
                return;
            }
            if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && m.wParam == VK_CONTROL) {
                // Ctrl switches between moving and copying where the cursor is.
                POINT p{};
                GetCursorPos(&p);
                tracker.MouseMoved(p);
                continue;
            }
            if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && m.wParam == VK_ESCAPE) {
                return;
            }
            if (m.message == WM_MOUSEMOVE) {
                POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
                if (m.hwnd != nullptr) {
                    ClientToScreen(m.hwnd, &p);
                }
                tracker.MouseMoved(p);
                continue;
            }
            if (m.message == WM_LBUTTONUP) {
                dropPoint = POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
                if (m.hwnd != nullptr) {
                    ClientToScreen(m.hwnd, &dropPoint);
                }
                dropped = true;
                return;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    };

    auto finish = [&] {
        dragCaptureWindow = outerCaptureWindow;
        if (!self.Alive()) {
            return;
        }
        tracker.EraseMark();
        if (GetCapture() == captureWindow) {
            ReleaseCapture();
        }
        ::SetCursor(Screen->Cursors[crDefault]);
        if (draggingKeptWindow_ != nullptr) {
            HWND kept = draggingKeptWindow_;
            draggingKeptWindow_ = nullptr;
            DestroyWindow(kept);
        }
        dragging_ = false;
    };
    try {
        loop();
    } catch (...) {
        finish();
        if (self.Alive()) {
            draggingItem_ = nullptr;
            draggingItemLink_ = nullptr;
        }
        throw;
    }
    finish();
    if (!self.Alive()) {
        return;
    }
    if (dropped && tracker.Moved() && itemLife.Alive() && tracker.CategoryDrop() >= 0) {
        if (tracker.CategoryDrop() != item->GetCategory()) {
            MoveItemToCategory(this, item, tracker.CategoryDrop());
            DesignerModified();
        }
        tracker.ShowCategories();
    } else if (dropped && tracker.Moved() && itemLife.Alive()) {
        DropItem(this, item, tracker.Dragged(), tracker.AliveTarget(), tracker.Place(), dropPoint,
                 draggingOffset_);
    }
    draggingItem_ = nullptr;
    draggingItemLink_ = nullptr;
    if (TqbBarItemLink* left = tracker.Dragged();
        left != nullptr && left->GetControl() != nullptr) {
        left->GetControl()->Repaint();
    }
}
