// Item drag and drop while customising: the manager's loop that carries an
// item or one of its links to a bar or a menu, the insertion mark, and the
// drop that moves, copies or deletes the link.

#include "bars/Qbbar_p.h"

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

void TqbBarManager::SetDraggingItem(TqbBarItem* item, TqbBarItemLink* link) {
    draggingItem_ = item;
    draggingItemLink_ = link;
}

void TqbBarManager::DragAndDrop(TqbBarItem* item, TqbBarItemLink* link) {
    draggingItem_ = item;
    draggingItemLink_ = link;
    draggingItem_ = nullptr;
    draggingItemLink_ = nullptr;
}
