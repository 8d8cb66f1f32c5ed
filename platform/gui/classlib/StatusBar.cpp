// The class library's status bar over the "msctls_statusbar32" class (the
// Windows interface's StatusBarClass.cpp), and the application's hint
// hand-over.

#include "ComCtrlsPages.h"
#include "Forms.h"
#include "StatusBarParts.h"
#include "StdActns.h"

#include <algorithm>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Panels

TStatusPanel::TStatusPanel(TStatusPanels* collection) : collection_(collection) {}

int TStatusPanel::GetIndex() const {
    for (int i = 0; i < collection_->GetCount(); ++i) {
        if (collection_->items_[static_cast<size_t>(i)].get() == this) {
            return i;
        }
    }
    return -1;
}

void TStatusPanel::Changed(bool all) {
    collection_->Changed(all ? nullptr : this);
}

void TStatusPanel::SetText(const AnsiString& text) {
    if (StoreChange(text_, text)) {
        Changed(false);
    }
}

void TStatusPanel::SetWidth(int width) {
    if (StoreChange(width_, width)) {
        Changed(true);
    }
}

void TStatusPanel::SetAlignment(TAlignment alignment) {
    if (StoreChange(alignment_, alignment)) {
        Changed(false);
    }
}

void TStatusPanel::SetStyle(TStatusPanelStyle style) {
    if (StoreChange(style_, style)) {
        Changed(false);
    }
}

void TStatusPanel::SetBevel(TStatusPanelBevel bevel) {
    if (StoreChange(bevel_, bevel)) {
        Changed(false);
    }
}

TStatusPanels::~TStatusPanels() = default;

TStatusPanel* TStatusPanels::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    return items_[static_cast<size_t>(index)].get();
}

TStatusPanel* TStatusPanels::Add() {
    items_.push_back(std::make_unique<TStatusPanel>(this));
    Changed(nullptr);
    return items_.back().get();
}

void TStatusPanels::Delete(int index) {
    GetItem(index);
    items_.erase(items_.begin() + index);
    Changed(nullptr);
}

void TStatusPanels::Clear() {
    items_.clear();
    Changed(nullptr);
}

void TStatusPanels::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0) {
        Changed(nullptr);
    }
}

void TStatusPanels::Changed(TStatusPanel* item) {
    if (updating_ > 0 || bar_ == nullptr) {
        return;
    }
    if (item == nullptr) {
        bar_->UpdatePanels();
    } else {
        bar_->UpdatePanel(item->GetIndex());
    }
}

// ---------------------------------------------------------------------------
// Shared with the controls library's status bar

bool StatusBarMayGrip(TControl* bar) {
    TCustomForm* form = GetParentForm(bar);
    return form == nullptr || form->GetBorderStyle() == bsSizeable ||
           form->GetBorderStyle() == bsSizeToolWin;
}

void SetStatusBarParts(HWND bar, int count, const std::function<int(int)>& widthOf) {
    if (count == 0) {
        const int edge = -1;
        SendMessageA(bar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&edge));
        SendMessageA(bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));
        return;
    }
    std::vector<int> edges(static_cast<size_t>(count));
    int64_t right = 0;
    for (int i = 0; i < count; ++i) {
        right += widthOf(i);
        edges[static_cast<size_t>(i)] =
            i == count - 1 ? -1 : static_cast<int>(std::clamp<int64_t>(right, 0, INT32_MAX));
    }
    SendMessageA(bar, SB_SETPARTS, static_cast<WPARAM>(count),
                 reinterpret_cast<LPARAM>(edges.data()));
}

void DrawStatusBarItem(TCanvas* canvas, TFont* font, const DRAWITEMSTRUCT& item,
                       const std::function<void(const TRect&)>& draw) {
    const int saved = SaveDC(item.hDC);
    canvas->SetHandle(item.hDC);
    try {
        canvas->GetFont()->Assign(font);
        canvas->GetBrush()->SetColor(clBtnFace);
        canvas->GetBrush()->SetStyle(bsSolid);
        draw(item.rcItem);
    } catch (...) {
        canvas->SetHandle(nullptr);
        RestoreDC(item.hDC, saved);
        throw;
    }
    canvas->SetHandle(nullptr);
    RestoreDC(item.hDC, saved);
}

// ---------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(TComponent* owner)
    : TWinControl(owner), panels_(std::make_unique<TStatusPanels>(this)),
      canvas_(std::make_unique<TControlCanvas>()) {
    ControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    canvas_->SetControl(this);
    width_ = 150;
    height_ = 19;
    align_ = alBottom;
    SetColor(clBtnFace);
}

TStatusBar::~TStatusBar() {
    canvas_->FreeHandle();
    // The panels must not reach back into a bar that is going away.
    panels_->bar_ = nullptr;
}

void TStatusBar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "msctls_statusbar32");
    if (sizeGrip_ && StatusBarMayGrip(this)) {
        params.Style |= SBARS_SIZEGRIP;
    }
}

void TStatusBar::CreateWnd() {
    TWinControl::CreateWnd();
    SendMessageA(handle_, SB_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
    UpdatePanels();
    SendMessageA(handle_, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
    SendMessageA(handle_, SB_SIMPLE, simplePanel_ ? TRUE : FALSE, 0);
}

void TStatusBar::UpdatePanels() {
    if (!HandleAllocated()) {
        return;
    }
    const int count = std::min(panels_->GetCount(), kStatusBarMaxParts);
    SetStatusBarParts(handle_, count, [this](int i) { return panels_->GetItem(i)->GetWidth(); });
    for (int i = 0; i < count; ++i) {
        UpdatePanel(i);
    }
}

void TStatusBar::UpdatePanel(int index) {
    if (!HandleAllocated() || index < 0 ||
        index >= std::min(panels_->GetCount(), kStatusBarMaxParts)) {
        return;
    }
    TStatusPanel* panel = panels_->GetItem(index);
    WPARAM flags = static_cast<WPARAM>(index);
    if (panel->GetBevel() == pbNone) {
        flags |= SBT_NOBORDERS;
    } else if (panel->GetBevel() == pbRaised) {
        flags |= SBT_POPOUT;
    }
    if (panel->GetStyle() == psOwnerDraw) {
        SendMessageA(handle_, SB_SETTEXTA, flags | SBT_OWNERDRAW, reinterpret_cast<LPARAM>(panel));
        return;
    }
    AnsiString text = panel->GetText();
    if (panel->GetAlignment() == taCenter) {
        text = AnsiString("\t") + text;
    } else if (panel->GetAlignment() == taRightJustify) {
        text = AnsiString("\t\t") + text;
    }
    SendMessageA(handle_, SB_SETTEXTA, flags, reinterpret_cast<LPARAM>(text.c_str()));
}

void TStatusBar::SetSimplePanel(bool value) {
    if (StoreChange(simplePanel_, value) && HandleAllocated()) {
        SendMessageA(handle_, SB_SIMPLE, value ? TRUE : FALSE, 0);
    }
}

void TStatusBar::SetSimpleText(const AnsiString& text) {
    if (StoreChange(simpleText_, text) && HandleAllocated()) {
        SendMessageA(handle_, SB_SETTEXTA, SB_SIMPLEID,
                     reinterpret_cast<LPARAM>(simpleText_.c_str()));
    }
}

void TStatusBar::SetSizeGrip(bool value) {
    if (StoreChange(sizeGrip_, value)) {
        RecreateWnd();
    }
}

void TStatusBar::DrawPanel(TStatusPanel* panel, const TRect& rect) {
    if (OnDrawPanel) {
        OnDrawPanel(this, panel, rect);
    } else {
        canvas_->FillRect(rect);
    }
}

void TStatusBar::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CN_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
        if (item == nullptr || static_cast<int>(item->itemID) >= panels_->GetCount()) {
            break;
        }
        DrawStatusBarItem(canvas_.get(), font_.get(), *item, [&](const TRect& rect) {
            DrawPanel(panels_->GetItem(static_cast<int>(item->itemID)), rect);
        });
        m.Result = TRUE;
        return;
    }
    case CM_COLORCHANGED:
        if (HandleAllocated()) {
            SendMessageA(handle_, SB_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
        }
        break;
    case WM_SIZE:
        TWinControl::Dispatch(m);
        Invalidate();
        return;
    default:
        break;
    }
    TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// Hints

namespace {

// The part of a hint after its first "|" (all of it without one).
AnsiString LongPart(const AnsiString& hint) {
    const std::string text = hint.c_str();
    const size_t bar = text.find('|');
    return bar == std::string::npos ? hint : AnsiString(text.substr(bar + 1).c_str());
}

} // namespace

bool TStatusBar::ShowHint(const AnsiString& hint) {
    if (!autoHint_) {
        return false;
    }
    const AnsiString text = LongPart(hint);
    if (simplePanel_ || panels_->GetCount() == 0) {
        SetSimpleText(text);
    } else {
        panels_->GetItem(0)->SetText(text);
    }
    return true;
}

bool TStatusBar::ExecuteAction(TBasicAction* action) {
    if (auto* hint = dynamic_cast<THintAction*>(action); hint != nullptr && autoHint_) {
        return ShowHint(hint->GetHint());
    }
    return TWinControl::ExecuteAction(action);
}

bool OfferHintToStatusBars(const AnsiString& hint) {
    THintAction action(nullptr);
    action.SetHint(hint);
    return action.Execute();
}
