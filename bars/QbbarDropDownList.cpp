// The drop-down list box of the string combo: an owner-drawn list box made a
// top-level tool window whose 2-pixel frame is its whole non-client area,
// with hot tracking and a selection by releasing the button that opened it.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/Qbbar_p.h"

TqbBarDropDownListBox::TqbBarDropDownListBox(TComponent* owner) : TCustomListBox(owner) {
    SetStyle(lbOwnerDrawVariable);
    // No border of its own: the frame drawn in the non-client area is the
    // whole of it, so that 4 + the entries' heights shows every entry.
    SetBorderStyle(bsNone);
    SetVisible(false);
}

void TqbBarDropDownListBox::CreateParams(TCreateParams& params) {
    TCustomListBox::CreateParams(params);
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    params.WindowClass.style |= CS_SAVEBITS;
}

void TqbBarDropDownListBox::CreateWnd() {
    // The entries are measured in the font of the bar that shows the combo,
    // already while the window takes its strings.
    TqbBarItemLink* link = FCombo != nullptr ? FCombo->GetCurItemLink() : nullptr;
    TCustomqbBarControl* bar = link != nullptr ? link->GetBarControl() : nullptr;
    TqbBarManager* manager = FCombo != nullptr ? FCombo->GetBarManager() : nullptr;
    HFONT editFont = bar != nullptr       ? bar->GetEditFontHandle()
                     : manager != nullptr ? manager->GetEditFontHandle()
                                          : nullptr;
    if (editFont != nullptr) {
        GetFont()->SetHandle(CloneFont(editFont));
    }
    GetFont()->SetColor(clWindowText);
    GetCanvas()->GetFont()->Assign(GetFont());
    TCustomListBox::CreateWnd();
    ::SetParent(GetHandle(), nullptr);
    TMessage focus{WM_SETFOCUS, 0, 0, 0};
    DefWndProc(focus);
}

void TqbBarDropDownListBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_CAPTURECHANGED:
        TCustomListBox::Dispatch(m);
        FMouseTracking = false;
        return;
    case WM_ERASEBKGND:
        m.Result = 1;
        return;
    case WM_NCCALCSIZE: {
        TCustomListBox::Dispatch(m);
        RECT* r = m.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                                : reinterpret_cast<RECT*>(m.LParam);
        if (r != nullptr) {
            r->Left += 2;
            r->Top += 2;
            r->Right -= 2;
            r->Bottom -= 2;
        }
        return;
    }
    case WM_NCPAINT:
        TCustomListBox::Dispatch(m);
        WMNCPaint(m);
        return;
    case WM_MOUSEMOVE:
        WMMouseMove(m);
        return;
    case WM_LBUTTONUP:
        WMLButtonUp(m);
        return;
    default:
        TCustomListBox::Dispatch(m);
        return;
    }
}

void TqbBarDropDownListBox::WMNCPaint(TMessage&) {
    if (!HandleAllocated()) {
        return;
    }
    RECT w{};
    ::GetWindowRect(GetHandle(), &w);
    RECT r{0, 0, w.Right - w.Left, w.Bottom - w.Top};
    HDC dc = GetWindowDC(GetHandle());
    if (FCombo != nullptr && FCombo->GetFlat()) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        r = RECT{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    } else {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    }
    ReleaseDC(GetHandle(), dc);
}

void TqbBarDropDownListBox::WMMouseMove(TMessage& m) {
    const TPoint point(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    if (FMouseTracking && GetCapture() == GetHandle() && client.Contains(point)) {
        // The list takes the tracking over as if pressed here.
        FMouseTracking = false;
        TMessage press{WM_LBUTTONDOWN, MK_LBUTTON, m.LParam, 0};
        DefWndProc(press);
    }
    TCustomListBox::Dispatch(m);
    if (!HandleAllocated()) {
        return;
    }
    const int index = ItemAtPos(point, true);
    if (index >= 0 && index != GetItemIndex()) {
        SetItemIndex(index);
    }
}

void TqbBarDropDownListBox::WMLButtonUp(TMessage& m) {
    // Taken first: the list's own release lets the capture go, which ends
    // the tracking.
    const bool tracking = FMouseTracking;
    TCustomListBox::Dispatch(m);
    if (tracking) {
        // Released without entering the list: it stays open.
        ReleaseCapture();
        FMouseTracking = false;
        return;
    }
    const int index = HandleAllocated() ? GetItemIndex() : -1;
    TqbBarCustomCombo* combo = FCombo;
    if (combo == nullptr) {
        return;
    }
    const TqbLifeToken comboWatch(combo);
    TqbBarItemLink* link = combo->GetCurItemLink();
    if (link != nullptr) {
        TqbBarItemLink* real = link->GetRealItemLink();
        TqbBarManager* manager = real->GetBarManager();
        real->BringToTopInRecentList(true);
        if (manager != nullptr) {
            manager->HideAll();
        }
    }
    if (index >= 0 && comboWatch.Alive()) {
        combo->SetItemIndex(index);
    }
}

void TqbBarDropDownListBox::Click() {
    TCustomListBox::Click();
    const int index = HandleAllocated() ? GetItemIndex() : -1;
    if (index < 0 || FCombo == nullptr) {
        return;
    }
    TqbBarItemLink* link = FCombo->GetCurItemLink();
    if (auto* control =
            link != nullptr ? dynamic_cast<TqbBarComboControl*>(link->GetControl()) : nullptr) {
        control->SetLocalItemIndex(index);
    }
}

// The first step key in a list without a selection selects its top entry,
// which the editor then shows; later ones move the selection.
void TqbBarDropDownListBox::KeyDown(WORD& key, TShiftState shift) {
    const bool step = key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT;
    if (GetItemIndex() < 0 && Count() > 0) {
        SetItemIndex(GetTopIndex());
        if (step) {
            key = 0;
            Click();
            return;
        }
    }
    TCustomListBox::KeyDown(key, shift);
}
