// The date combo: a text that is always empty or a canonical date, a date
// navigator as its drop-down, the "Select the date" dialog behind its
// button, and a control where '+' and '-' step the date by a day.

#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/Qbbarextitems_p.h"

#include "platform/gui/Resources.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/Variant.h"

#include <cmath>

namespace {

// 1 January 100 to 31 December 9999: the dates a text converts back to
// (the variant conversion reads no earlier year), so every date text the
// item shows reads back to its date.
bool InDateRange(TDateTime date) {
    // The isfinite test turns away NaN and infinities. The upper bound is exclusive and one day
    // past 31 December 9999 (2958465), so a time of day on that last date still passes.
    return std::isfinite(date) && date >= -657434.0 && date < 2958466.0;
}

// Compares without regard to case against both the short and the long day names of the current
// format settings, so what counts as a day name follows the locale.
bool IsDayName(const AnsiString& word) {
    const AnsiString upper = AnsiUpperCase(word);
    for (int i = 0; i < 7; ++i) {
        if (upper == AnsiUpperCase(FormatSettings.ShortDayNames[i]) ||
            upper == AnsiUpperCase(FormatSettings.LongDayNames[i])) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Date texts

AnsiString qbGetDateText(TDateTime Date) {
    // The null date and dates out of range both give an empty text, which is how the item shows
    // that it has no date.
    if (Date == qbNullDate || !InDateRange(Date)) {
        return AnsiString();
    }
    // Short day name, a blank, then the short date format. With d.m.yyyy and English names, 15
    // February 2026 gives "Sun 15.2.2026". A time of day is dropped here.
    return FormatDateTime("ddd ddddd", Date);
}

// Reverses qbGetDateText and also takes typed text. Whatever cannot be converted, or converts to a
// date out of range, comes back as qbNullDate, so callers need no exception handling for bad
// input.
TDateTime qbGetDateOfText(const AnsiString& Text) {
    std::string s = Text.c_str();
    // Only a day name leads the text: "15 2 2026" keeps its day.
    const size_t blank = s.find(' ');
    // "Sun 15.2.2026" loses "Sun " here. A text without a blank has no leading word to test and
    // stays whole.
    if (blank != std::string::npos && IsDayName(AnsiString(s.substr(0, blank).c_str()))) {
        s.erase(0, blank + 1);
    }
    // Dots become blanks before the conversion, so "15.2.2026" is handed over as "15 2 2026".
    for (char& c : s) {
        if (c == '.') {
            c = ' ';
        }
    }
    Variant out;
    // A failed conversion can show up as a false result or as an exception; both end as
    // qbNullDate.
    try {
        if (!TryChangeVarType(out, Variant(AnsiString(s.c_str())), varDate)) {
            return qbNullDate;
        }
        const double date = out.AsDouble();
        return InDateRange(date) ? date : qbNullDate;
    } catch (const Exception&) {
        return qbNullDate;
    }
}

// ---------------------------------------------------------------------------
// The date combo

TqbBarDateCombo::TqbBarDateCombo(TComponent* AOwner)
    : TCustomqbBarCombo(AOwner), FDateNavigator(std::make_unique<TqbBarDateNavigator>(nullptr)) {
    LoadResourceBitmap("QBBARDATECOMBO", GetGlyph());
    FShowTodayButton = true;
    FShowClearButton = true;
    SetDate(Date());
    FDateNavigator->SetCombo(this);
    FDateNavigator->SetPopupMode(true);
}

TqbBarDateCombo::~TqbBarDateCombo() {
    // The handler captures this item, so it is removed before the navigator goes; a change raised
    // during the teardown must not call back into an item being destroyed.
    FDateNavigator->OnDateTimeChanged = nullptr;
    FDateNavigator.reset();
}

// The item keeps no separate date: the text is the only store, and the date is worked out from it
// on each call.
TDateTime TqbBarDateCombo::GetDate() const {
    return qbGetDateOfText(GetText());
}

void TqbBarDateCombo::SetDate(TDateTime Value) {
    SetText(qbGetDateText(Value));
}

TDateTime TqbBarDateCombo::GetCurDate() const {
    return qbGetDateOfText(GetCurText());
}

void TqbBarDateCombo::SetCurDate(TDateTime Value) {
    SetCurText(qbGetDateText(Value));
}

// Every text goes to a date and back, which keeps the stored text canonical: "15 2 2026" is stored
// as "Sun 15.2.2026" under a d.m.yyyy format, and unreadable text is stored as empty.
void TqbBarDateCombo::SetText(const AnsiString& Value) {
    TCustomqbBarCombo::SetText(qbGetDateText(qbGetDateOfText(Value)));
}

// Enter is accepted whatever the shift state; the base class decides on all other keys.
bool TqbBarDateCombo::CheckKeyForDropDownWindow(WORD Key, TShiftState Shift) {
    if (Key == VK_RETURN) {
        return true;
    }
    return TCustomqbBarCombo::CheckKeyForDropDownWindow(Key, Shift);
}

HWND TqbBarDateCombo::GetDropDownWindow() {
    HWND window = TCustomqbBarCombo::GetDropDownWindow();
    // The handle is asked for only when the navigator has a parent or already has a window, so
    // this query does not try to create a window for a navigator that is not dropped down.
    if (window == nullptr && FDateNavigator != nullptr &&
        (FDateNavigator->GetParent() != nullptr || FDateNavigator->HandleAllocated())) {
        window = FDateNavigator->GetHandle();
    }
    return window;
}

void TqbBarDateCombo::DropDown(int X, int Y) {
    TqbBarManager* manager = GetBarManager();
    TCustomForm* form = manager != nullptr ? manager->GetMainForm() : nullptr;
    if (form == nullptr) {
        return;
    }
    // An item without a date opens the navigator on today; its own text stays empty until a date
    // is picked.
    TDateTime date = GetDate();
    if (date == qbNullDate) {
        date = Date();
    }
    TqbBarDateNavigator* navigator = FDateNavigator.get();
    navigator->SetFirstDate(date);
    navigator->SetSelStart(date);
    navigator->OnDateTimeChanged = [this](TObject* sender) { DateChanged(sender); };
    navigator->SetShowTodayButton(FShowTodayButton);
    navigator->SetShowClearButton(FShowClearButton);
    // The parent must be set before the base class drops down, because GetDropDownWindow offers
    // the navigator's window only once it has a parent or a handle. CloseUp takes the parent away
    // again.
    navigator->SetParent(form);
    TCustomqbBarCombo::DropDown(X, Y);
}

void TqbBarDateCombo::CloseUp() {
    TqbBarDateNavigator* navigator = FDateNavigator.get();
    if (navigator->HandleAllocated() && IsWindowVisible(navigator->GetHandle())) {
        if (GetCapture() == navigator->GetHandle()) {
            ReleaseCapture();
        }
        navigator->DeactivateAll();
    }
    // The base call may end in this item being destroyed, so the token is checked before a member
    // is touched again.
    const TqbLifeToken self(this);
    TCustomqbBarCombo::CloseUp();
    if (self.Alive()) {
        FDateNavigator->SetParent(nullptr);
    }
}

void TqbBarDateCombo::DateChanged(TObject* Sender) {
    auto* navigator = dynamic_cast<TqbBarCustomCalendar*>(Sender);
    if (navigator == nullptr) {
        return;
    }
    // The date is copied before HideAll, which can close the drop-down and even destroy this item.
    // SetDate runs last, and only if the item is still alive.
    const TDateTime date = navigator->GetSelStart();
    const TqbLifeToken self(this);
    TqbBarItemLink* link = GetCurItemLink();
    if (link != nullptr && link->GetRealItemLink() != nullptr) {
        TqbBarItemLink* real = link->GetRealItemLink();
        TqbBarManager* manager = real->GetBarManager();
        real->BringToTopInRecentList(true);
        if (manager != nullptr) {
            manager->HideAll();
        }
    }
    if (self.Alive()) {
        SetDate(date);
    }
}

void TqbBarDateCombo::DoClick() {
    const TqbLifeToken self(this);
    TCustomqbBarCombo::DoClick();
    // The dialog is the default action: an assigned OnClick handler replaces it, and a read-only
    // item does not open it.
    if (!self.Alive() || OnClick || GetReadOnly()) {
        return;
    }
    // The form is held here and owns the edit, navigator and buttons created below, so resetting
    // it frees them all.
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    form->SetBorderStyle(bsDialog);
    form->SetCaption(LoadResourceString("39452"));
    if (TqbBarManager* manager = GetBarManager()) {
        form->SetFont(manager->GetFont());
    }
    form->SetPosition(poScreenCenter);

    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->OnChange = [this](TObject* sender) { DialogDateEditChange(sender); };
    edit->HandleNeeded();

    auto* navigator = new TqbBarDateNavigator(form.get());
    navigator->SetParent(form.get());
    navigator->SetStyle(cs3D);
    navigator->SetCombo(this);
    navigator->SetVisible(true);
    navigator->OnDateTimeChanged = [this](TObject* sender) { DialogDateChanged(sender); };
    navigator->HandleNeeded();

    // Until these fields are set, the dialog handlers return early, so changes raised while the
    // controls are being built have no effect.
    FForm = form.get();
    FDateEdit = edit;
    FDialogNavigator = navigator;

    auto makeButton = [&form](const AnsiString& caption) {
        auto* button = new TButton(form.get());
        button->SetParent(form.get());
        button->SetCaption(caption);
        return button;
    };
    TButton* ok = makeButton(LoadResourceString("39453"));
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    TButton* cancel = makeButton(LoadResourceString("39454"));
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    TButton* today = nullptr;
    TButton* clear = nullptr;
    if (FShowTodayButton) {
        today = makeButton(qbBarTodayCaption());
        // The tag tells DialogClick which button was pressed. Neither this button nor Clear has a
        // modal result, so the dialog stays open after a click.
        today->SetTag(1);
        today->OnClick = [this](TObject* sender) { DialogClick(sender); };
    }
    if (FShowClearButton) {
        clear = makeButton(qbBarClearCaption());
        clear->SetTag(2);
        clear->OnClick = [this](TObject* sender) { DialogClick(sender); };
    }

    // Sizes scale with the navigator's own buttons. A Today button 60 wide and buttons 24 high
    // give bw 90, bh 28 and a gap g of 6; a navigator 150 wide then makes the client area 150 + 90
    // + 18 = 258 wide.
    const int bw = MulDiv(navigator->GetTodayButtonWidth(), 3, 2);
    const int bh = MulDiv(navigator->GetButtonsHeight(), 7, 6);
    const int g = navigator->GetButtonsHeight() / 4;
    const int clientWidth = navigator->GetWidth() + bw + 3 * g;
    const int clientHeight = edit->GetHeight() + navigator->GetHeight() + 3 * g;
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(clientHeight);
    edit->SetBounds(g, g, navigator->GetWidth(), edit->GetHeight());
    navigator->SetLeft(g);
    navigator->SetTop(edit->GetTop() + edit->GetHeight() + g);
    const int buttonsLeft = edit->GetLeft() + edit->GetWidth() + g;
    ok->SetBounds(buttonsLeft, g, bw, bh);
    cancel->SetBounds(buttonsLeft, g + bh + g, bw, bh);
    if (today != nullptr) {
        // Sits one row above the bottom, leaving the last row to Clear: with a client height of
        // 199, bh 28 and g 6, Today starts at 131 and Clear at 165.
        today->SetBounds(buttonsLeft, clientHeight - 2 * g - 2 * bh, bw, bh);
    }
    if (clear != nullptr) {
        clear->SetBounds(buttonsLeft, clientHeight - g - bh, bw, bh);
    }

    // Filled in after the fields are set, so that the edit's change event can carry the starting
    // date to the navigator.
    edit->SetText(qbGetDateText(GetDate()));
    TModalResult result = mrNone;
    try {
        result = form->ShowModal();
    } catch (...) {
        // The fields point into the form, which is destroyed as the exception leaves this method.
        FForm = nullptr;
        FDateEdit = nullptr;
        FDialogNavigator = nullptr;
        throw;
    }
    // The text is copied out because form.reset() destroys the edit.
    const AnsiString text = edit->GetText();
    FForm = nullptr;
    FDateEdit = nullptr;
    FDialogNavigator = nullptr;
    form.reset();
    // Only OK changes the item. An empty or unreadable text gives qbNullDate here and so clears
    // the item's date.
    if (result == mrOk && self.Alive()) {
        SetDate(qbGetDateOfText(text));
    }
}

void TqbBarDateCombo::DialogDateEditChange(TObject*) {
    if (FDateEdit == nullptr || FDialogNavigator == nullptr) {
        return;
    }
    const AnsiString text = FDateEdit->GetText();
    const TDateTime date = qbGetDateOfText(text);
    // An incomplete date does not move the navigator; an empty edit
    // clears its selection.
    if (date == qbNullDate && !text.IsEmpty()) {
        return;
    }
    FDialogNavigator->SetSelStart(date);
}

// The navigator's selection is written to the edit in canonical form; a cleared selection empties
// it. The sender is not used, since DialogClick also calls this with a button.
void TqbBarDateCombo::DialogDateChanged(TObject*) {
    if (FDateEdit == nullptr || FDialogNavigator == nullptr) {
        return;
    }
    FDateEdit->SetText(qbGetDateText(FDialogNavigator->GetSelStart()));
}

void TqbBarDateCombo::DialogClick(TObject* Sender) {
    auto* component = dynamic_cast<TComponent*>(Sender);
    if (component == nullptr || FDialogNavigator == nullptr) {
        return;
    }
    if (component->GetTag() == 1) {
        FDialogNavigator->SetSelStart(Date());
    } else if (component->GetTag() == 2) {
        FDialogNavigator->SetSelStart(qbNullDate);
    }
    // Brings the edit into line with the selection just set, so that OK, which reads the edit,
    // takes the new date.
    DialogDateChanged(Sender);
}

// ---------------------------------------------------------------------------
// The date combo's control

TqbBarDateCombo* TqbBarDateComboControl::GetItem() const {
    // Null when the control's combo is not a date combo.
    return dynamic_cast<TqbBarDateCombo*>(GetCombo());
}

// Reads the control's own text, not the item's, so it follows what is being edited.
TDateTime TqbBarDateComboControl::GetDate() {
    return qbGetDateOfText(GetText());
}

void TqbBarDateComboControl::SetDate(TDateTime Value) {
    SetText(qbGetDateText(Value));
}

void TqbBarDateComboControl::WndProc(TMessage& Message) {
    if (Message.Msg == WM_CHAR && (Message.WParam == '+' || Message.WParam == '-')) {
        const TDateTime date = GetDate();
        if (date != qbNullDate) {
            // Dates count in days, so adding 1 to 31 January gives 1 February. Text that holds no
            // readable date is left as it is.
            SetDate(date + (Message.WParam == '+' ? 1 : -1));
        }
        // The sign steps the date; it is never typed.
        Message.WParam = 0;
    }
    TCustomqbBarComboControl::WndProc(Message);
}
