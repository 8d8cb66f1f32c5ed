// The spin edit: a number kept as the item's text, read and checked on
// every access, with a prefix at its start or end; and its control, whose
// two arrow buttons step the value with the mouse's auto-repeat.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbarextitems_p.h"

#include "platform/rtl/ClockService.h"
#include "platform/rtl/SysFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// FTimerID holds one of these two ids, or 0 when no timer runs, so neither may be 0.
constexpr UINT_PTR kFirstDelayTimer = 1;
constexpr UINT_PTR kRepeatTimer = 2;
// In milliseconds: ten steps a second while a button is held.
constexpr UINT kRepeatInterval = 100;

constexpr long double kInt64Min = static_cast<long double>(std::numeric_limits<int64_t>::min());
// 2^63 - 1 is exact in extended precision.
constexpr long double kInt64Max = static_cast<long double>(std::numeric_limits<int64_t>::max());

// Clamped to the 64-bit range first, so that truncating never overflows.
int64_t TruncToInt64(long double value) {
    // A NaN compares false with both limits, so the clamp would let it through to a conversion
    // with no defined result.
    if (std::isnan(value)) {
        return 0;
    }
    value = std::clamp(value, kInt64Min, kInt64Max);
    // Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int64_t>(std::trunc(value));
}

// Blanks around, an optional sign, decimal digits, 64 bits; nothing else.
bool TryStrToInt64(const AnsiString& text, int64_t& value) {
    std::string_view s = text.view();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    // from_chars takes a minus but no plus, so the plus is removed by hand. A digit must follow
    // it, or "+-5" would pass as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() < '0' || s.front() > '9') {
            return false;
        }
    }
    if (s.empty()) {
        return false;
    }
    int64_t parsed = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), parsed, 10);
    // Both tests are needed: the first catches a number beyond 64 bits, the second a tail such as
    // in "12a". On failure the caller's value is left unchanged.
    if (result.ec != std::errc() || result.ptr != s.data() + s.size()) {
        return false;
    }
    value = parsed;
    return true;
}

void FillWith(HDC dc, const TRect& r, HBRUSH brush) {
    RECT rect = r;
    FillRect(dc, &rect, brush);
}

} // namespace

// ---------------------------------------------------------------------------
// The spin edit

TqbBarSpinEdit::TqbBarSpinEdit(TComponent* AOwner) : TqbBarEdit(AOwner) {
    FIncrement = 1;
    FPrefixPlace = ppEnd;
    // Goes straight to the inherited setter, as the text needs no check; the prefix is still empty
    // here.
    TqbBarEdit::SetText("0");
}

// An integer edit holds whole numbers within 64 bits, so 2.9 becomes 2; a float edit keeps the
// value as it is.
long double TqbBarSpinEdit::PrepareValue(long double Value) const {
    if (FValueType == svtInteger) {
        return static_cast<long double>(TruncToInt64(Value));
    }
    return Value;
}

// Both limits at 0 mean no range at all. Equal limits other than 0 do count: 5 and 5 pin the value
// to 5.
bool TqbBarSpinEdit::CheckRange() const {
    return FMinValue != FMaxValue || FMinValue != 0;
}

// The value is made whole before it is limited. The limit setters keep the minimum at or below the
// maximum, so the order of the two limits does not matter.
long double TqbBarSpinEdit::GetCheckedValue(long double Value) const {
    Value = PrepareValue(Value);
    if (CheckRange()) {
        Value = std::max(Value, FMinValue);
        Value = std::min(Value, FMaxValue);
    }
    return Value;
}

// The prefix comes off at its own end of a text this item wrote; a text
// typed with the prefix elsewhere loses its first occurrence.
AnsiString TqbBarSpinEdit::RemovePrefix(const AnsiString& S) const {
    const std::string_view prefix = FPrefix.view();
    std::string text(S.view());
    if (prefix.empty() || text.size() < prefix.size()) {
        return S;
    }
    // With prefix "kg" at the end, "50kg" gives "50"; "kg50" falls through to the search below and
    // gives "50" too. One occurrence comes off at most, so "5kgkg" leaves "5kg", which is no
    // number.
    if (FPrefixPlace == ppEnd && text.compare(text.size() - prefix.size(), prefix.size(),
                                              prefix.data(), prefix.size()) == 0) {
        text.erase(text.size() - prefix.size());
    } else if (FPrefixPlace == ppStart &&
               text.compare(0, prefix.size(), prefix.data(), prefix.size()) == 0) {
        text.erase(0, prefix.size());
    } else if (const size_t at = text.find(prefix); at != std::string::npos) {
        text.erase(at, prefix.size());
    }
    return AnsiString(text);
}

// The counterpart of RemovePrefix: both must agree on the end, or a text written here would not
// read back.
AnsiString TqbBarSpinEdit::AddPrefix(const AnsiString& S) const {
    return FPrefixPlace == ppEnd ? S + FPrefix : FPrefix + S;
}

AnsiString TqbBarSpinEdit::ValueToText(long double Value) const {
    AnsiString text;
    if (FValueType == svtFloat) {
        // A value beyond the double range shows as the largest number whose
        // 15-digit text still reads back (the largest double's rounds up
        // beyond the range).
        constexpr long double kLargest = 1.79769313486231e308L;
        // The value is limited before it is narrowed to a double, and a NaN shows as 0.
        const long double limited =
            std::isnan(Value) ? 0.0L : std::clamp(Value, -kLargest, kLargest);
        text = FloatToStr(static_cast<double>(limited));
    } else {
        text = IntToStr(TruncToInt64(Value));
    }
    return AddPrefix(text);
}

// Reading does not fail: a text that is no number, an empty one included, counts as the minimum.
// For an integer edit "2.5" is such a text.
long double TqbBarSpinEdit::TextToValue(const AnsiString& S) const {
    const AnsiString text = RemovePrefix(S);
    if (FValueType == svtFloat) {
        double value = 0;
        if (TryStrToFloatLocale(text, value) && std::isfinite(value)) {
            return value;
        }
        return FMinValue;
    }
    int64_t value = 0;
    if (TryStrToInt64(text, value)) {
        return static_cast<long double>(value);
    }
    return FMinValue;
}

// TextToValue cannot tell an unreadable text from the minimum, so readability is tested first and
// an unreadable text leaves the old one in place. A readable one is limited and rewritten: with a
// range of 0 to 10 and prefix "kg" at the end, "15" is stored as "10kg".
void TqbBarSpinEdit::SetText(const AnsiString& Value) {
    const AnsiString text = RemovePrefix(Value);
    bool readable = false;
    if (FValueType == svtFloat) {
        double value = 0;
        readable = TryStrToFloatLocale(text, value) && std::isfinite(value);
    } else {
        int64_t value = 0;
        readable = TryStrToInt64(text, value);
    }
    if (!readable) {
        return;
    }
    TqbBarEdit::SetText(ValueToText(GetCheckedValue(TextToValue(Value))));
}

long double TqbBarSpinEdit::GetValue() const {
    return TextToValue(GetText());
}

// Reads the text being edited, which may be half typed; a lone "-" gives the minimum.
long double TqbBarSpinEdit::GetCurValue() const {
    return TextToValue(GetCurText());
}

int64_t TqbBarSpinEdit::GetIntValue() const {
    return TruncToInt64(GetValue());
}

int64_t TqbBarSpinEdit::GetIntCurValue() const {
    return TruncToInt64(GetCurValue());
}

// A text that no longer reads as the value (after a change of the value
// type) is written even when the value it reads as is the same.
void TqbBarSpinEdit::SetValue(long double Value) {
    // Infinities and NaN are ignored, so the text stays a finite number.
    if (!std::isfinite(Value)) {
        return;
    }
    const long double checked = GetCheckedValue(Value);
    if (checked != GetValue() || ValueToText(checked) != GetText()) {
        SetText(ValueToText(checked));
    }
}

// A step of the editor's value is a change of the text being edited, as
// typing is.
void TqbBarSpinEdit::SetCurValue(long double Value) {
    if (!std::isfinite(Value)) {
        return;
    }
    const long double checked = GetCheckedValue(Value);
    const AnsiString text = ValueToText(checked);
    if (checked == GetCurValue() && text == GetCurText()) {
        return;
    }
    // Whether an editor is open is settled before the text changes, so the link is not looked at
    // after SetCurText.
    TqbBarItemLink* link = GetCurItemLink();
    const bool inEditor = link != nullptr && dynamic_cast<TqbBarWinControl*>(link->GetControl());
    SetCurText(text);
    if (inEditor) {
        CurChange();
    }
}

// The step stays positive, or the arrows would stand still or run backwards. An integer edit turns
// 0.5 into 0 and then into 1; a float edit keeps 0.5 but turns 0 or less into 1.
void TqbBarSpinEdit::SetIncrement(long double Value) {
    if (!std::isfinite(Value)) {
        return;
    }
    Value = PrepareValue(Value);
    if (FValueType == svtInteger ? Value < 1 : Value <= 0) {
        Value = 1;
    }
    FIncrement = Value;
}

void TqbBarSpinEdit::SetMaxValue(long double Value) {
    if (!std::isfinite(Value)) {
        return;
    }
    Value = PrepareValue(Value);
    if (Value == FMaxValue) {
        return;
    }
    FMaxValue = Value;
    // The new maximum wins and pulls the minimum along: 5 to 10 with a maximum of 3 becomes 3 to
    // 3.
    if (FMinValue > FMaxValue) {
        FMinValue = FMaxValue;
    }
    // Writing each value back to itself applies the new range to the stored text and then to the
    // edited one. The first write may run code that destroys the item, hence the token.
    const TqbLifeToken self(this);
    SetValue(GetValue());
    if (self.Alive()) {
        SetCurValue(GetCurValue());
    }
}

void TqbBarSpinEdit::SetMinValue(long double Value) {
    if (!std::isfinite(Value)) {
        return;
    }
    Value = PrepareValue(Value);
    if (Value == FMinValue) {
        return;
    }
    FMinValue = Value;
    // The mirror case: 5 to 10 with a minimum of 12 becomes 12 to 12.
    if (FMaxValue < FMinValue) {
        FMaxValue = FMinValue;
    }
    const TqbLifeToken self(this);
    SetValue(GetValue());
    if (self.Alive()) {
        SetCurValue(GetCurValue());
    }
}

void TqbBarSpinEdit::SetValueType(TqbBarSpinEditValueType Value) {
    if (Value == FValueType) {
        return;
    }
    // Both values are read under the old type. Once the type is integer, a text of "2.5" no longer
    // reads as a number and would give the minimum.
    const long double value = GetValue();
    const long double curValue = GetCurValue();
    FValueType = Value;
    if (Value == svtInteger) {
        // Each setter cuts its own value to a whole number: an increment of 0.5 becomes 1, a
        // minimum of 0.7 becomes 0. They may rewrite the text on the way, so the values saved
        // above are put back last.
        SetIncrement(FIncrement);
        SetMinValue(FMinValue);
        SetMaxValue(FMaxValue);
    }
    const TqbLifeToken self(this);
    SetValue(value);
    if (self.Alive()) {
        SetCurValue(curValue);
    }
}

void TqbBarSpinEdit::SetPrefix(const AnsiString& Value) {
    if (Value == FPrefix) {
        return;
    }
    // The value is read while the old prefix still comes off. With "kg" already replaced by "lb",
    // the text "5kg" would be unreadable and turn into the minimum.
    const long double value = GetValue();
    FPrefix = Value;
    TqbBarEdit::SetText(ValueToText(value));
}

void TqbBarSpinEdit::SetPrefixPlace(TqbBarSpinEditPrefixPlace Value) {
    if (Value == FPrefixPlace) {
        return;
    }
    const long double value = GetValue();
    // The number stays and the prefix changes sides: "5kg" becomes "kg5".
    FPrefixPlace = Value;
    TqbBarEdit::SetText(ValueToText(value));
}

// The step starts from the edited text and is limited by SetCurValue: 9 plus 3 with a maximum of
// 10 gives 10. At the limit the value stands still, but the handler is still called.
void TqbBarSpinEdit::DoButtonClick(TqbBarSpinEditButton Button) {
    const TqbLifeToken self(this);
    if (Button == sbUp) {
        SetCurValue(GetCurValue() + FIncrement);
    } else if (Button == sbDown) {
        SetCurValue(GetCurValue() - FIncrement);
    }
    if (self.Alive() && OnButtonClick) {
        // The handler is called through a copy, so it may replace the event or destroy the item
        // without destroying the function that is running.
        TqbBarSpinEditButtonClickEvent handler = OnButtonClick;
        handler(this, Button);
    }
}

// Null when no link has the focus or the focused control is of another class.
TqbBarSpinEditControl* TqbBarSpinEdit::FocusedSpinControl() const {
    TqbBarItemLink* link = GetFocusedItemLink();
    return link != nullptr ? dynamic_cast<TqbBarSpinEditControl*>(link->GetControl()) : nullptr;
}

void TqbBarSpinEdit::KeyDown(WORD& Key, TShiftState Shift) {
    TqbBarEdit::KeyDown(Key, Shift);
    if (Key != VK_UP && Key != VK_DOWN) {
        return;
    }
    TqbBarSpinEditControl* control = FocusedSpinControl();
    if (control == nullptr || GetReadOnly()) {
        return;
    }
    const TqbBarSpinEditButton button = Key == VK_UP ? sbUp : sbDown;
    // Clearing the key marks it as used. A read-only item returned above and leaves the key as it
    // was.
    Key = 0;
    // While the mouse holds a button its timer runs, and the arrow key is swallowed without a
    // step. Otherwise the button is shown pressed until KeyUp, and each repeated key message makes
    // one more step.
    if (control->GetTimerID() == 0) {
        const TqbLifeToken watch(control);
        control->SetActiveButton(button);
        if (watch.Alive()) {
            DoButtonClick(button);
        }
    }
}

void TqbBarSpinEdit::KeyUp(WORD& Key, TShiftState Shift) {
    TqbBarEdit::KeyUp(Key, Shift);
    if (Key != VK_UP && Key != VK_DOWN) {
        return;
    }
    // A running timer means the mouse holds the button, and releasing a key must not let go of it.
    if (TqbBarSpinEditControl* control = FocusedSpinControl();
        control != nullptr && control->GetTimerID() == 0) {
        control->SetActiveButton(sbNone);
    }
}

void TqbBarSpinEdit::KeyPress(char& Key) {
    TqbBarEdit::KeyPress(Key);
    // Characters pass one by one, backspace (8) among them, without regard to their place. A text
    // such as "1-2" can thus be typed when the minimum is below 0; SetText refuses it later.
    const bool passes = Key == 8 || (Key >= '0' && Key <= '9') || (Key == '-' && FMinValue < 0) ||
                        (Key == FormatSettings.DecimalSeparator && FValueType == svtFloat);
    if (!passes) {
        Key = 0;
    }
}

// ---------------------------------------------------------------------------
// The spin edit's control

TqbBarSpinEditControl::~TqbBarSpinEditControl() {
    // No timer may go on sending messages for a control that is gone.
    StopTimer();
}

TqbBarSpinEdit* TqbBarSpinEditControl::GetSpinEdit() const {
    return dynamic_cast<TqbBarSpinEdit*>(GetItem());
}

TqbBarSpinEditButton TqbBarSpinEditControl::ButtonFromPoint(POINT P) {
    TCustomqbBarControl* parent = GetParent();
    TqbBarSpinEdit* edit = GetSpinEdit();
    if (parent == nullptr || !parent->HandleAllocated() || GetHandle() == nullptr ||
        edit == nullptr || edit->GetReadOnly()) {
        return sbNone;
    }
    // The point comes in the editor window's coordinates, but Paint stored FButtonsRect in the
    // bar's. When no buttons were painted that rectangle is empty and contains no point.
    MapWindowPoints(GetHandle(), parent->GetHandle(), &P, 1);
    const RECT buttons = FButtonsRect;
    if (!buttons.Contains(P)) {
        return sbNone;
    }
    // The lower half begins at the middle line: for a rectangle from 0 to 20, y = 9 is up and y =
    // 10 is down.
    return P.y < (FButtonsRect.Top + FButtonsRect.Bottom) / 2 ? sbUp : sbDown;
}

// FActiveButton tells which button the press belongs to, FButtonPressed whether it looks pressed
// right now. The two part when the mouse is dragged off a held button.
void TqbBarSpinEditControl::SetActiveButton(TqbBarSpinEditButton B) {
    if (B != FActiveButton) {
        FActiveButton = B;
        SetButtonPressed(B != sbNone);
    }
}

void TqbBarSpinEditControl::SetButtonPressed(bool B) {
    // Mouse moves within the same button come through here often; comparing first spares a repaint
    // for each.
    if (B != FButtonPressed) {
        FButtonPressed = B;
        Repaint();
    }
}

void TqbBarSpinEditControl::StartTimer(UINT_PTR id, UINT interval) {
    if (GetHandle() == nullptr) {
        return;
    }
    // The id is kept only if the timer was really set, so a nonzero FTimerID can be trusted as a
    // sign of a running mouse press.
    FTimerID = SetTimer(GetHandle(), id, interval, nullptr) != 0 ? id : 0;
}

void TqbBarSpinEditControl::StopTimer() {
    if (FTimerID != 0) {
        const UINT_PTR id = FTimerID;
        // Cleared before the timer is killed and even when the window is gone, as Windows ends a
        // window's timers with it.
        FTimerID = 0;
        if (GetHandle() != nullptr) {
            KillTimer(GetHandle(), id);
        }
    }
}

void TqbBarSpinEditControl::BreakProcess() {
    const TqbLifeToken self(this);
    if (GetHandle() != nullptr && GetCapture() == GetHandle()) {
        // Releasing the capture sends WM_CAPTURECHANGED at once, and WndProc calls this method
        // again while the timer runs. The inner call no longer finds the capture here and does the
        // rest; the steps below then change nothing.
        ReleaseCapture();
        if (!self.Alive()) {
            return;
        }
    }
    SetActiveButton(sbNone);
    StopTimer();
}

void TqbBarSpinEditControl::Paint(const TRect& rect, TqbBarPaintType paintType) {
    // Emptied first, so that a paint too small for buttons leaves no area that reacts to clicks.
    FButtonsRect = TRect(0, 0, 0, 0);
    TCustomqbBarControl* parent = GetParent();
    if (parent == nullptr || rect.Right <= rect.Left || rect.Bottom <= rect.Top) {
        return;
    }
    const int height = rect.Bottom - rect.Top;
    // s is the arrow's height, w its odd width, which gives it a middle pixel for the tip, and b
    // the room for the buttons with a one-pixel strip on each side. A height of 20 gives s = 4, w
    // = 7 and b = 19, so buttons appear from a width of 39.
    const int s = (height / 2 - 2) / 2;
    const int w = 2 * s - 1;
    int b = 4 * s + 3;
    // Buttons need an arrow of at least one pixel and less than half the
    // width.
    if (s <= 0 || 2 * b >= rect.Right - rect.Left) {
        b = 0;
    }
    TRect edit = rect;
    // The inherited paint gets the narrower rectangle and leaves the right part to the buttons.
    edit.Right -= b;
    TqbBarEditControl::Paint(edit, paintType);
    if (b == 0) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    const bool flat = GetFlat();
    const bool enabled = GetEnabled();
    const bool selected = DrawSelected();
    FillWith(dc, TRect(edit.Right, rect.Top, edit.Right + 1, rect.Bottom), BackgroundBrush());
    FillWith(dc, TRect(rect.Right - 1, rect.Top, rect.Right, rect.Bottom), BackgroundBrush());
    FButtonsRect = TRect(edit.Right + 1, rect.Top, rect.Right - 1, rect.Bottom);
    const int half = (FButtonsRect.Bottom - FButtonsRect.Top) / 2;
    for (const TqbBarSpinEditButton button : {sbUp, sbDown}) {
        TRect r = FButtonsRect;
        if (button == sbUp) {
            // Flat buttons overlap by one pixel to share a border line: at a height of 20 the
            // upper covers 0 to 11, the lower 10 to 20. An odd height gives its spare pixel to the
            // lower one.
            r.Bottom = r.Top + half + (flat ? 1 : 0);
        } else {
            r.Top += half;
        }
        const bool pressed = FActiveButton == button && FButtonPressed;
        FrameAndFillRect(dc, r, selected, pressed);
        int x = r.Left + s;
        // y is the arrow's base, at the bottom for up and at the top for down. With s = 4 and a
        // button from 0 to 10, the up arrow has its base at 6 and its tip at 3.
        int y = button == sbUp ? (r.Top + r.Bottom - s) / 2 + s - 1 : (r.Top + r.Bottom - s) / 2;
        if (pressed && !flat) {
            ++x;
            ++y;
        }
        const int apexY = button == sbUp ? y - w / 2 : y + w / 2;
        const POINT corners[3] = {{x, y}, {x + w - 1, y}, {x + w / 2, apexY}};
        qbBarDrawButtonTriangle(dc, corners, enabled, flat, COLOR_BTNTEXT);
    }
}

void TqbBarSpinEditControl::WndProc(TMessage& m) {
    const TqbLifeToken self(this);
    // Copied before the inherited handling, which gets the message by reference and may change it.
    const UINT msg = m.Msg;
    const WPARAM wParam = m.WParam;
    const LPARAM lParam = m.LParam;
    TqbBarEditControl::WndProc(m);
    // The inherited handling may have destroyed the control or its window; either way nothing
    // below may run.
    if (!self.Alive() || GetHandle() == nullptr) {
        return;
    }
    TqbBarSpinEdit* edit = GetSpinEdit();
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Only while editing: a second press soon after a click reaches the
        // editor as a double click before the press that starts editing,
        // which then puts the item's text into it.
        if (FActiveButton == sbNone && edit != nullptr && GetFocused()) {
            SetActiveButton(ButtonFromPoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
            if (FActiveButton != sbNone) {
                // With the capture, moves and the release reach this window even when the mouse
                // leaves it.
                SetCapture(GetHandle());
                const TqbLifeToken editWatch(edit);
                // The first step comes at once, before any timer. It may run a handler that
                // destroys the item or this control, so both are watched.
                edit->DoButtonClick(FActiveButton);
                if (!self.Alive() || !editWatch.Alive()) {
                    return;
                }
                // With a double-click time of 500 the first delay is 400. Its tick makes no step
                // but starts the repeat timer, so the second step comes after about 500 and the
                // next ones every 100. The comparison keeps the unsigned subtraction from
                // wrapping.
                const uint32_t doubleClick = ClockDoubleClickTime();
                StartTimer(kFirstDelayTimer, doubleClick > kRepeatInterval
                                                 ? doubleClick - kRepeatInterval
                                                 : kRepeatInterval);
            }
        }
        break;
    case WM_TIMER:
        // Comparing with FTimerID as well drops a tick that was still queued when its timer was
        // stopped.
        if (wParam == kFirstDelayTimer && FTimerID == kFirstDelayTimer) {
            StopTimer();
            StartTimer(kRepeatTimer, kRepeatInterval);
        } else if (wParam == kRepeatTimer && FTimerID == kRepeatTimer && FButtonPressed &&
                   edit != nullptr) {
            edit->DoButtonClick(FActiveButton);
        }
        break;
    case WM_MOUSEMOVE:
        if (FTimerID != 0 && FActiveButton != sbNone) {
            // Dragging off the held button lets it up and dragging back presses it again. The
            // timer runs on meanwhile, but its ticks make no step while the button is up.
            SetButtonPressed(ButtonFromPoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) ==
                             FActiveButton);
        }
        break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // The timer test limits this to mouse presses; a button held by an arrow key has no timer
        // and stays until KeyUp.
        if (FTimerID != 0) {
            BreakProcess();
        }
        break;
    case WM_KILLFOCUS:
        // Tests the button and not the timer, because a press by key must end here too: its key-up
        // would go to another window.
        if (FActiveButton != sbNone) {
            BreakProcess();
        }
        break;
    default:
        break;
    }
}
