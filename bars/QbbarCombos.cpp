// The combo items: the combo with a drop-down window below or beside it,
// and the string combo with its list, owner drawing and measuring,
// type-ahead and the placement of the drop-down on the work area.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/Qbbar_p.h"

#include "platform/rtl/FileUtils.h"

#include <algorithm>

namespace {

TqbBarComboControl* FocusedComboControl(const TqbBarCustomCombo* combo) {
    TqbBarItemLink* link = combo->GetFocusedItemLink();
    return link != nullptr ? dynamic_cast<TqbBarComboControl*>(link->GetControl()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The combo

TCustomqbBarCombo::TCustomqbBarCombo(TComponent* AOwner) : TqbBarEdit(AOwner) {}

bool TCustomqbBarCombo::GetDroppedDown() const {
    TqbBarItemLink* link = GetCurItemLink();
    auto* control =
        link != nullptr ? dynamic_cast<TCustomqbBarComboControl*>(link->GetControl()) : nullptr;
    return control != nullptr && control->GetDroppedDown();
}

void TCustomqbBarCombo::SetDroppedDown(bool Value) {
    TqbBarItemLink* link = GetCurItemLink();
    if (auto* control = link != nullptr
                            ? dynamic_cast<TCustomqbBarComboControl*>(link->GetControl())
                            : nullptr) {
        control->SetDroppedDown(Value);
    }
}

bool TCustomqbBarCombo::CheckKeyForDropDownWindow(WORD Key, TShiftState Shift) {
    bool accept = Key != VK_ESCAPE && Key != VK_RETURN && Key != VK_TAB;
    if (OnCheckKeyForDropDownWindow) {
        TqbBarCheckKeyForDropDownWindowEvent handler = OnCheckKeyForDropDownWindow;
        handler(this, Key, Shift, accept);
    }
    return accept;
}

HWND TCustomqbBarCombo::GetDropDownWindow() {
    HWND window = nullptr;
    if (OnGetDropDownWindow) {
        TqbBarGetDropDownWindowEvent handler = OnGetDropDownWindow;
        handler(this, window);
    }
    return window;
}

void TCustomqbBarCombo::CloseUp() {
    HWND window = GetDropDownWindow();
    if (window != nullptr) {
        ShowWindow(window, SW_HIDE);
    }
    if (OnCloseUp) {
        TNotifyEvent handler = OnCloseUp;
        handler(this);
    }
}

// The window is measured for its content first, so that the placement sees
// the size it will show at.
void TCustomqbBarCombo::DropDown(int X, int Y) {
    const TqbLifeToken self(this);
    if (OnDropDown) {
        TNotifyEvent handler = OnDropDown;
        handler(this);
        if (!self.Alive()) {
            return;
        }
    }
    HWND window = GetDropDownWindow();
    if (window == nullptr) {
        return;
    }
    InitDropDownWindow();
    CheckDropDownPoint(X, Y);
    SetWindowPos(window, nullptr, X, Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW |
                     SWP_FRAMECHANGED);
    AfterDropDown();
}

void TCustomqbBarCombo::CheckDropDownPoint(int& X, int& Y) {
    HWND window = GetDropDownWindow();
    if (window == nullptr) {
        return;
    }
    TqbBarItemLink* link = GetCurItemLink();
    RECT itemRect{};
    if (link != nullptr) {
        itemRect = link->GetItemRect();
    }
    const int iw = itemRect.Right - itemRect.Left;
    const int ih = itemRect.Bottom - itemRect.Top;
    RECT w{};
    ::GetWindowRect(window, &w);
    const int dw = w.Right - w.Left;
    const int dh = w.Bottom - w.Top;
    const RECT wa = GetWorkArea(POINT{X, Y});
    TCustomqbBarControl* bar = link != nullptr ? link->GetBarControl() : nullptr;
    if (bar != nullptr && (bar->IsMenuWindow() || bar->IsVerticalWindow())) {
        if (X + dw > wa.Right && wa.Right - X < X - iw - wa.Left) {
            X = X - iw - dw;
        }
        if (Y + dh > wa.Bottom) {
            Y = wa.Bottom - dh;
        }
    } else {
        if (X + dw > wa.Right) {
            X = wa.Right - dw;
        }
        if (Y + dh > wa.Bottom && wa.Bottom - Y < Y - ih - wa.Top) {
            Y = Y - ih - dh;
        }
    }
    // Kept on the work area it was measured against, which need not start
    // at the screen's origin.
    X = std::max(X, static_cast<int>(wa.Left));
    Y = std::max(Y, static_cast<int>(wa.Top));
}

// ---------------------------------------------------------------------------
// The string combo

TqbBarCustomCombo::TqbBarCustomCombo(TComponent* AOwner)
    : TCustomqbBarCombo(AOwner), FItems(std::make_unique<TStringList>()),
      FListBox(std::make_unique<TqbBarDropDownListBox>(nullptr)) {
    FItems->OnChange = [this](TObject* sender) { ItemsChanged(sender); };
    FListBox->SetCombo(this);
    FListBox->OnDrawItem = [this](TWinControl*, int index, TRect rect, TOwnerDrawState state) {
        DrawItem(index, rect, state);
    };
    FListBox->OnMeasureItem = [this](TWinControl*, int index, int& height) {
        MeasureItem(index, height);
    };
}

TqbBarCustomCombo::~TqbBarCustomCombo() {
    FItems->OnChange = nullptr;
    FListBox.reset();
}

void TqbBarCustomCombo::SetItemIndex(int Value) {
    if (Value == FItemIndex) {
        return;
    }
    FItemIndex = Value < 0 || Value >= FItems->Count() ? -1 : Value;
    const AnsiString text = FItemIndex == -1 ? AnsiString() : FItems->Get(FItemIndex);
    if (text != GetText()) {
        SetText(text);
    } else {
        Update();
        Change();
        Update();
    }
}

void TqbBarCustomCombo::SetText(const AnsiString& Value) {
    if (FItemIndex == -1 || FItemIndex >= FItems->Count() || FItems->Get(FItemIndex) != Value) {
        FItemIndex = FItems->IndexOf(Value);
    }
    TCustomqbBarCombo::SetText(Value);
}

void TqbBarCustomCombo::SetItems(const TStrings* Value) {
    FItems->Assign(Value);
}

void TqbBarCustomCombo::SetSorted(bool Value) {
    if (Value == FSorted) {
        return;
    }
    FSorted = Value;
    FItems->SetSorted(Value);
    FItemIndex = FItems->IndexOf(GetText());
}

void TqbBarCustomCombo::ItemsChanged(TObject*) {
    if (FItemIndex >= FItems->Count()) {
        SetItemIndex(-1);
    } else {
        Update();
    }
}

int TqbBarCustomCombo::GetCurItemIndex() const {
    if (TqbBarComboControl* control = FocusedComboControl(this)) {
        return control->GetLocalItemIndex();
    }
    return FItemIndex;
}

void TqbBarCustomCombo::SetCurItemIndex(int Value) {
    if (TqbBarComboControl* control = FocusedComboControl(this)) {
        control->SetLocalItemIndex(Value);
    } else {
        SetItemIndex(Value);
    }
}

int TqbBarCustomCombo::GetItemsHeight(int Index) {
    int height = 0;
    MeasureItem(Index, height);
    return height;
}

TCanvas* TqbBarCustomCombo::GetCanvas() {
    return FOverrideCanvas != nullptr ? FOverrideCanvas : FListBox->GetCanvas();
}

void TqbBarCustomCombo::DrawItem(int Index, TRect R, TOwnerDrawState State) {
    if (OnDrawItem) {
        TqbBarDrawItemEvent handler = OnDrawItem;
        handler(this, Index, R, State);
    } else {
        TCanvas* canvas = GetCanvas();
        const AnsiString text = Index == -1 ? GetText() : FItems->Get(Index);
        canvas->FillRect(R);
        const int top = R.Top + (FOwnFieldPainting && GetFlat() ? 2 : 0);
        const int oldMode = SetBkMode(canvas->GetHandle(), TRANSPARENT);
        canvas->TextOut(R.Left + 2, top, text);
        SetBkMode(canvas->GetHandle(), oldMode);
    }
    if (State.Contains(odFocused)) {
        RECT r = R;
        DrawFocusRect(GetCanvas()->GetHandle(), &r);
    }
}

void TqbBarCustomCombo::MeasureItem(int Index, int& Height) {
    if (FItemHeight > 0) {
        Height = FItemHeight;
    } else {
        TCanvas* canvas = GetCanvas();
        const MeasuringCanvas measuring(canvas);
        Height = canvas->TextHeight("Qq");
    }
    if (OnMeasureItem) {
        TqbBarMeasureItemEvent handler = OnMeasureItem;
        handler(this, Index, Height);
    }
}

void TqbBarCustomCombo::MeasureItemWidth(int Index, int& Width) {
    TCanvas* canvas = GetCanvas();
    const MeasuringCanvas measuring(canvas);
    Width = canvas->TextWidth(FItems->Get(Index)) + 2;
}

int TqbBarCustomCombo::GetDropDownWidth() {
    const bool scrolls = FItems->Count() > FDropDownCount;
    const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
    int width = FDropDownWidth;
    if (width <= 0) {
        TqbBarItemLink* link = GetCurItemLink();
        if (link != nullptr) {
            const RECT r = link->GetItemRect();
            auto* control = dynamic_cast<TqbBarEditControl*>(link->GetControl());
            width = (r.Right - r.Left) - (control != nullptr ? control->GetCaptionWidth() : 0) - 4;
        }
        if (scrolls) {
            width -= scrollBar;
        }
        for (int i = 0; i < FItems->Count(); ++i) {
            int itemWidth = 0;
            MeasureItemWidth(i, itemWidth);
            width = std::max(width, itemWidth);
        }
    }
    width += 4;
    if (scrolls) {
        width += scrollBar;
    }
    return width;
}

void TqbBarCustomCombo::InitDropDownWindow() {
    FListBox->GetItems()->Assign(FItems.get());
    const int width = GetDropDownWidth();
    int height = 4;
    const int shown = std::min(FItems->Count(), FDropDownCount);
    for (int i = 0; i < shown; ++i) {
        height += GetItemsHeight(i);
    }
    SetWindowPos(FListBox->GetHandle(), nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}

HWND TqbBarCustomCombo::GetDropDownWindow() {
    HWND window = TCustomqbBarCombo::GetDropDownWindow();
    if (window == nullptr && FListBox->GetParent() != nullptr) {
        window = FListBox->GetHandle();
    }
    return window;
}

bool TqbBarCustomCombo::CheckKeyForDropDownWindow(WORD Key, TShiftState Shift) {
    const bool arrow = Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT;
    return arrow && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
}

void TqbBarCustomCombo::AfterDropDown() {
    if (LeftButtonPressed() && FListBox->HandleAllocated()) {
        SetCapture(FListBox->GetHandle());
        FListBox->SetMouseTracking(true);
    } else {
        FListBox->SetMouseTracking(false);
    }
}

void TqbBarCustomCombo::CloseUp() {
    TCustomqbBarCombo::CloseUp();
    FListBox->SetParent(nullptr);
}

void TqbBarCustomCombo::CurChange() {
    const TqbLifeToken self(this);
    TCustomqbBarCombo::CurChange();
    if (self.Alive()) {
        CheckLocalPos();
    }
}

void TqbBarCustomCombo::DropDown(int X, int Y) {
    TqbBarManager* manager = GetBarManager();
    TCustomForm* form = manager != nullptr ? manager->GetMainForm() : nullptr;
    if (form == nullptr) {
        return;
    }
    FListBox->SetParent(form);
    const TqbLifeToken self(this);
    TCustomqbBarCombo::DropDown(X, Y);
    if (self.Alive()) {
        CheckLocalPos();
    }
}

void TqbBarCustomCombo::DrawInterior(TCanvas* Canvas, TRect R, TqbBarItemLink* ItemLink) {
    FOverrideCanvas = Canvas;
    FOwnFieldPainting = true;
    try {
        TqbBarComboControl* focused = FocusedComboControl(this);
        const int index = focused != nullptr && ItemLink == GetFocusedItemLink()
                              ? focused->GetLocalItemIndex()
                              : FItemIndex;
        DrawItem(index, R, TOwnerDrawState());
    } catch (...) {
        FOverrideCanvas = nullptr;
        FOwnFieldPainting = false;
        throw;
    }
    FOverrideCanvas = nullptr;
    FOwnFieldPainting = false;
}

int TqbBarCustomCombo::GetNearestItemIndex(const AnsiString& S) const {
    const std::string wanted = AnsiUpperCase(S).c_str();
    int matched = 0;
    int result = -1;
    for (int i = 0; i < FItems->Count(); ++i) {
        const std::string candidate = AnsiUpperCase(FItems->Get(i)).c_str();
        if (candidate.compare(0, static_cast<size_t>(matched), wanted, 0,
                              static_cast<size_t>(matched)) != 0 ||
            static_cast<int>(candidate.size()) < matched) {
            continue;
        }
        while (matched < static_cast<int>(wanted.size()) &&
               matched < static_cast<int>(candidate.size()) &&
               candidate[static_cast<size_t>(matched)] == wanted[static_cast<size_t>(matched)]) {
            ++matched;
            result = i;
        }
        if (matched == static_cast<int>(wanted.size()) && result == i) {
            return i;
        }
    }
    return result;
}

void TqbBarCustomCombo::CheckLocalPos() {
    TqbBarItemLink* link = GetCurItemLink();
    auto* control =
        link != nullptr ? dynamic_cast<TqbBarComboControl*>(link->GetControl()) : nullptr;
    if (control == nullptr) {
        return;
    }
    const AnsiString text = control->GetText();
    int local = control->GetLocalItemIndex();
    if (local < 0 || FItems->Count() == 0 || local >= FItems->Count() ||
        FItems->Get(local) != text) {
        local = GetNearestItemIndex(text);
    }
    control->StoreLocalItemIndex(local);
    if (!control->GetDroppedDown() || !FListBox->HandleAllocated()) {
        return;
    }
    if (local >= 0 && AnsiUpperCase(text) == AnsiUpperCase(FItems->Get(local))) {
        FListBox->SetItemIndex(local);
    } else {
        FListBox->SetItemIndex(-1);
        FListBox->SetTopIndex(std::max(local, 0));
    }
}
