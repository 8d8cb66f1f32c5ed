// The spin edit: value and text, stepping, keys and the change events.
// BMSpinEditParts.cpp holds the layout, the pop-up track bar and the gauge.

#include "BMSpinEdit.h"

#include "BMSpinEditFormat.h"

#include "BasePack/Utils/Utils.h"

#include "platform/gui/WinUser.h"
#include "platform/rtl/SysFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Posted to itself after a step: the up-down goes back to the middle of its
// range, so that it never reaches an end.
constexpr UINT kRecenterUpDown = 3328;

// The same six blanks that ReadLeadingNumber skips, so hexadecimal and decimal texts may start
// alike.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Gives 0 to 15, or -1 for any other character; ReadHex tests for a result of at least 0 to find
// the end of the digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The leading base-16 digits, blanks and a "0x" before them skipped; 0 when
// there are none.
double ReadHex(const char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n && IsBlank(s[i])) {
        ++i;
    }
    // The prefix goes only when a digit follows it. "0x1F" is read from the 1, while a bare "0x"
    // keeps its leading 0 and reads as 0.
    if (i + 2 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        HexDigit(s[i + 2]) >= 0) {
        i += 2;
    }
    // Summed in a double, so that a long text grows in magnitude instead of wrapping as an integer
    // would: "1F" goes 0, 1, 31. Beyond the double range the sum stays infinite, and the return
    // below turns it into the largest double, which CheckValue can then bring to the bound.
    double value = 0;
    for (; i < n && HexDigit(s[i]) >= 0; ++i) {
        value = value * 16 + HexDigit(s[i]);
    }
    return std::isfinite(value) ? value : std::numeric_limits<double>::max();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TBMSpinEdit::TBMSpinEdit(TComponent* owner) : TCustomEdit(owner) {
    items_ = std::make_unique<TStringList>();
    items_->OnChange = [this](TObject* sender) { ItemsChanged(sender); };
    if (owner == nullptr || ComponentState.Contains(csDesigning)) {
        maxValue_ = 100;
    }

    buttonPanel_ = new TPanel(this);
    buttonPanel_->SetBevelOuter(bvNone);
    buttonPanel_->SetColor(clBtnFace);
    buttonPanel_->SetCaption("");
    buttonPanel_->SetParent(this);

    // The position carries no value: UpDownClick looks only at which button was pressed, and every
    // step sends the position back to 50 within 0 to 100.
    upDown_ = new TUpDown(this);
    upDown_->SetBounds(1, 1, 13, 17);
    upDown_->SetArrowKeys(true);
    upDown_->SetWrap(true);
    upDown_->SetMin(0);
    upDown_->SetMax(100);
    upDown_->SetPosition(1);
    upDown_->SetIncrement(1);
    upDown_->OnClick = [this](TObject* sender, TUDBtnType button) { UpDownClick(sender, button); };
    upDown_->OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState shift, int x,
                                int y) { UpDownMouseUp(sender, button, shift, x, y); };
    upDown_->SetParent(buttonPanel_);

    dropButton_ = new TSpeedButton(this);
    dropButton_->SetBounds(15, 1, 13, 17);
    dropButton_->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift,
                                      int x, int y) { DropMouseDown(sender, button, shift, x, y); };
    dropButton_->OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) {
        DropMouseMove(sender, shift, x, y);
    };
    dropButton_->OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState shift, int x,
                                    int y) { DropMouseUp(sender, button, shift, x, y); };
    dropButton_->SetParent(buttonPanel_);
    LoadDropGlyph();

    gauge_ = new TAGauge(this, this);
    gauge_->SetParent(this);

    popup_ = new TBMPopupForm(this);

    // WriteText and not SetText, so that the first text is not reread and rewritten during
    // construction.
    WriteText(FormatText(0));
    SetBounds(left_, top_, width_, height_);
}

TBMSpinEdit::~TBMSpinEdit() {
    // The list's handler must not reach a half-destroyed edit.
    items_->OnChange = nullptr;
}

// With WS_CLIPCHILDREN the edit leaves out the areas of its child windows when it paints, so it
// does not draw over them.
void TBMSpinEdit::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    params.Style |= WS_CLIPCHILDREN;
}

void TBMSpinEdit::CreateWnd() {
    TCustomEdit::CreateWnd();
    SetEditRect();
}

// The setters call Reread, which does nothing while loading. This call then brings the text in
// line with all the loaded properties at once.
void TBMSpinEdit::Loaded() {
    TCustomEdit::Loaded();
    Reread();
}

// ---------------------------------------------------------------------------
// Value and text

double TBMSpinEdit::CheckValue(double x) {
    if (std::isnan(x)) {
        x = 0;
    }
    // No lower bound here, since -1 stands for a text that matches no item. With three items 7
    // becomes 2, but -1 stays.
    if (type_ == vseList && listType_ == vselStringEdit) {
        return std::min(x, maxValue_);
    }
    // For this list type x is a listed number while the bounds are item indices. Clamping would
    // turn the item "250" of a three-item list into 2.
    if (type_ == vseList && listType_ == vselNumber) {
        return x;
    }
    // The upper bound is applied last and so wins when the bounds cross: with 10 and 5, a 7
    // becomes 10 and then 5.
    if (x < minValue_) {
        x = minValue_;
    }
    if (x > maxValue_) {
        x = maxValue_;
    }
    return x;
}

// Only builds the text for a value and leaves the writing to the caller. The value is checked
// first, so the result shows the nearest allowed value, not necessarily the one passed in.
AnsiString TBMSpinEdit::FormatText(double x) {
    x = CheckValue(x);
    switch (type_) {
    case vseFloat:
        if (formatEnabled_) {
            return spinformat::FormatFloatValue(format_, x);
        }
        return FormatFloat("0." + AnsiString::StringOfChar('0', precision_), x);
    case vseInteger:
        if (formatEnabled_) {
            return spinformat::FormatIntegerValue(format_, spinformat::RoundToInt(x));
        }
        return IntToStr(spinformat::RoundToInt(x));
    case vseHex:
        if (formatEnabled_) {
            return spinformat::FormatIntegerValue(format_, spinformat::RoundToHex(x));
        }
        return AnsiString::Format("%llX",
                                  static_cast<unsigned long long>(spinformat::RoundToHex(x)));
    case vseList:
        break;
    }
    const int count = items_->Count();
    if (listType_ == vselNumber) {
        if (count == 0) {
            return "";
        }
        // The item's own text is shown, not the number formatted anew. FindListedNumber also
        // overwrites x, which is only this function's copy.
        return items_->Get(FindListedNumber(x));
    }
    const long long index = spinformat::RoundToInt(x);
    // A value without an item leaves the user's free text as it stands.
    if (listType_ == vselStringEdit && (x < 0 || index >= count)) {
        return GetText();
    }
    // An empty list has the bounds 0 and -1, so CheckValue yields -1 and the text becomes empty.
    return index >= 0 && index < count ? items_->Get(static_cast<int>(index)) : AnsiString();
}

// Assigns the fields directly because the public setters refuse a list. An empty list gets a
// maximum of -1.
void TBMSpinEdit::SetListRange() {
    minValue_ = 0;
    maxValue_ = items_->Count() - 1;
    increment_ = 1;
}

// Returns the index of the first item equal to x, else of the nearest one, and sets x to the
// number found. With items 10, 20 and 50, an x of 34 differs by 24, 14 and 16, giving index 1 and
// x = 20. On a tie the earlier item stays. For an empty list the returned 0 is no valid index, so
// callers must check the count.
int TBMSpinEdit::FindListedNumber(double& x) {
    SetListRange();
    const int count = items_->Count();
    if (count == 0) {
        x = 0;
        return 0;
    }
    int best = 0;
    double bestDifference = std::numeric_limits<double>::infinity();
    // Starts with the first item because an infinite x never gives a difference below infinity;
    // best and bestValue then still belong together.
    double bestValue = ReadLeadingNumber(items_->Get(0));
    for (int i = 0; i < count; ++i) {
        const double item = ReadLeadingNumber(items_->Get(i));
        if (item == x) {
            return i;
        }
        const double difference = std::fabs(item - x);
        if (difference < bestDifference) {
            bestDifference = difference;
            best = i;
            bestValue = item;
        }
    }
    x = bestValue;
    return best;
}

// The number in the text before any bound is applied. TakeTypedText relies on that to see whether
// the input was out of range.
double TBMSpinEdit::TextNumber() {
    AnsiString text = GetText();
    if (formatEnabled_) {
        // The literal text before the conversion is skipped as far as the
        // text repeats it.
        const AnsiString prefix = spinformat::LiteralPrefix(format_);
        int skip = 0;
        while (skip < prefix.Length() && skip < text.Length() &&
               text.c_str()[skip] == prefix.c_str()[skip]) {
            ++skip;
        }
        // SubString counts from 1, hence skip + 1. With the prefix "x=", the text "x=12" leaves
        // "12", and a plain "12" loses nothing.
        text = text.SubString(skip + 1, text.Length() - skip);
    }
    if (type_ == vseHex) {
        return ReadHex(text.c_str(), static_cast<std::size_t>(text.Length()));
    }
    const double x = ReadLeadingNumber(text);
    return type_ == vseInteger ? static_cast<double>(spinformat::RoundToInt(x)) : x;
}

// Returns the index for vselString and vselNumberIndex, the listed number for vselNumber, and for
// vselStringEdit the index of an exact match or -1. An empty list gives -1 for all of them. With
// write set, the text is replaced by the chosen item, except for vselStringEdit, whose text is
// left alone.
double TBMSpinEdit::ReadList(bool write) {
    const AnsiString text = GetText();
    const int count = items_->Count();
    if (listType_ == vselString || listType_ == vselStringEdit) {
        SetListRange();
        if (count == 0) {
            if (write && listType_ == vselString) {
                WriteText("");
            }
            return -1;
        }
        int best = 0;
        // Starting below 0 lets the first item win even when nothing agrees. For items "Red",
        // "Green" and "Gray", the text "Gre" scores 0, 3 and 2 and picks index 1. The comparison
        // is by bytes, so case matters.
        int bestLength = -1;
        for (int i = 0; i < count; ++i) {
            const int length = CommonPrefixLength(items_->Get(i), text);
            // CommonPrefixLength returns this value only for equal strings, so an exact match is
            // never confused with a longer item that merely starts the same way. The text needs no
            // rewriting then.
            if (length == std::numeric_limits<int>::max()) {
                return i;
            }
            if (length > bestLength) {
                bestLength = length;
                best = i;
            }
        }
        if (listType_ == vselStringEdit) {
            return -1;
        }
        if (write) {
            WriteText(items_->Get(best));
        }
        return best;
    }
    // vselNumber, vselNumberIndex
    double x = ReadLeadingNumber(text);
    // Yields both answers at once: the index as the result, and the listed number in x. The list
    // type decides at the end which one is returned.
    const int index = FindListedNumber(x);
    if (count == 0) {
        if (write) {
            WriteText("");
        }
        return -1;
    }
    if (write) {
        WriteText(items_->Get(index));
    }
    return listType_ == vselNumberIndex ? index : x;
}

double TBMSpinEdit::ReadValue(bool write) {
    if (type_ == vseList) {
        return ReadList(write);
    }
    const double x = CheckValue(TextNumber());
    if (write) {
        WriteText(FormatText(x));
    }
    return x;
}

double TBMSpinEdit::GetValue() {
    return ReadValue(true);
}

void TBMSpinEdit::SetValue(double value) {
    // This read already puts the present text into its checked form, so even the early return may
    // have changed what is shown.
    if (GetValue() == value) {
        return;
    }
    WriteText(FormatText(value));
    RepaintGauge();
    UpdatePopup();
}

int TBMSpinEdit::GetAsInteger() {
    return static_cast<int>(spinformat::RoundToInt(GetValue()));
}

// The index of the current item, or -1 when this is no list. A number list is read as
// vselNumberIndex for the length of the call, which makes ReadList return the index in place of
// the number.
int TBMSpinEdit::GetItemIndex() {
    if (type_ != vseList) {
        return -1;
    }
    const TVSEListType saved = listType_;
    if (listType_ == vselNumber) {
        listType_ = vselNumberIndex;
    }
    // Puts the list type back on return and on an exception alike. The result is computed before
    // the destructor runs, so it still sees the temporary type.
    struct Restore {
        TVSEListType& target;
        TVSEListType value;
        ~Restore() { target = value; }
    } restore{listType_, saved};
    return static_cast<int>(GetValue());
}

void TBMSpinEdit::SetItemIndex(int value) {
    if (type_ != vseList) {
        return;
    }
    const TVSEListType saved = listType_;
    // Without the switch the index would be taken for a listed number. With items 10, 20 and 50,
    // index 2 must write "50", whereas a search for the number 2 would end at "10".
    if (listType_ == vselNumber) {
        listType_ = vselNumberIndex;
    }
    struct Restore {
        TVSEListType& target;
        TVSEListType value;
        ~Restore() { target = value; }
    } restore{listType_, saved};
    SetValue(value);
}

// Goes to the base's SetText, since this class's own would call Reread, which writes again and
// would never end. The flag returns to its former value and not to false, so a nested write leaves
// the outer one marked.
void TBMSpinEdit::WriteText(const AnsiString& text) {
    const bool was = writing_;
    writing_ = true;
    try {
        TCustomEdit::SetText(text);
    } catch (...) {
        writing_ = was;
        throw;
    }
    writing_ = was;
}

void TBMSpinEdit::SetText(const AnsiString& value) {
    TCustomEdit::SetText(value);
    Reread();
}

void TBMSpinEdit::Reread() {
    // While loading, the bounds, items and format may not all be set yet, and the text would be
    // fitted to a half-set state. Loaded calls again afterwards.
    if (IsLoading()) {
        return;
    }
    ReadValue(true);
    RepaintGauge();
    UpdatePopup();
}

// ---------------------------------------------------------------------------
// Properties

void TBMSpinEdit::SetType(TVSEType value) {
    if (value == type_) {
        return;
    }
    type_ = value;
    // The bounds must suit the new type before Reread fits the text to them. On leaving a list,
    // the bounds and step derived from its items stay in force until they are set anew.
    if (type_ == vseList) {
        SetListRange();
    } else if (type_ == vseInteger || type_ == vseHex) {
        minValue_ = static_cast<double>(spinformat::RoundToInt(minValue_));
        maxValue_ = static_cast<double>(spinformat::RoundToInt(maxValue_));
        increment_ = static_cast<double>(spinformat::RoundToInt(increment_));
    }
    CheckVariableType();
    Reread();
}

void TBMSpinEdit::SetListType(TVSEListType value) {
    if (value == listType_) {
        return;
    }
    listType_ = value;
    CheckVariableType();
    Reread();
}

void TBMSpinEdit::SetVariableType(TVSEVariableType value) {
    variableType_ = value;
    CheckVariableType();
}

// Moves a variable type that does not go with the current type to one that does, and leaves the
// others alone. It assigns the field directly, so the setter that calls it is not entered again.
void TBMSpinEdit::CheckVariableType() {
    switch (type_) {
    case vseFloat:
        if (variableType_ == vsevIndex || variableType_ == vsevInteger) {
            variableType_ = vsevFloat;
        }
        break;
    case vseInteger:
    case vseHex:
        if (variableType_ == vsevFloat || variableType_ == vsevIndex) {
            variableType_ = vsevInteger;
        }
        break;
    case vseList:
        switch (listType_) {
        case vselString:
            if (variableType_ == vsevFloat || variableType_ == vsevInteger) {
                variableType_ = vsevString;
            }
            break;
        case vselStringEdit:
            variableType_ = vsevString;
            break;
        case vselNumber:
            if (variableType_ == vsevIndex) {
                variableType_ = vsevFloat;
            }
            break;
        case vselNumberIndex:
            if (variableType_ == vsevFloat || variableType_ == vsevInteger) {
                variableType_ = vsevIndex;
            }
            break;
        }
        break;
    }
}

// A bound or step as the type keeps it: whole for the integer types; false
// for a list, whose bounds come from its items.
bool TBMSpinEdit::TakeNumber(double& value) const {
    if (type_ == vseList) {
        return false;
    }
    if (type_ == vseInteger || type_ == vseHex) {
        value = static_cast<double>(spinformat::RoundToInt(value));
    }
    return true;
}

void TBMSpinEdit::SetMinValue(double value) {
    // The value is rounded before it is compared, so a bound that rounds to the stored one changes
    // nothing and causes no reread.
    if (!TakeNumber(value) || value == minValue_) {
        return;
    }
    minValue_ = value;
    Reread();
}

void TBMSpinEdit::SetMaxValue(double value) {
    if (!TakeNumber(value) || value == maxValue_) {
        return;
    }
    maxValue_ = value;
    Reread();
}

void TBMSpinEdit::SetIncrement(double value) {
    if (!TakeNumber(value)) {
        return;
    }
    // No reread, as the text does not depend on the step.
    increment_ = value;
}

void TBMSpinEdit::SetPrecision(int value) {
    // Clamped before the comparison, so 9 on top of a stored 6 counts as no change.
    value = std::min(std::max(value, 0), 6);
    if (value == precision_) {
        return;
    }
    precision_ = value;
    Reread();
}

void TBMSpinEdit::SetFormat(const AnsiString& value) {
    if (value == format_) {
        return;
    }
    format_ = value;
    Reread();
}

void TBMSpinEdit::SetFormatEnabled(bool value) {
    if (value == formatEnabled_) {
        return;
    }
    formatEnabled_ = value;
    Reread();
}

void TBMSpinEdit::SetItems(const TStrings* value) {
    items_->Assign(value);
}

void TBMSpinEdit::ItemsChanged(TObject*) {
    // For the other types the items are merely kept; SetType derives the range from them when the
    // edit becomes a list.
    if (type_ == vseList) {
        SetListRange();
        Reread();
    }
}

void TBMSpinEdit::SetGaugeMinValue(double value) {
    gaugeMinValue_ = value;
    RepaintGauge();
}

void TBMSpinEdit::SetGaugeMaxValue(double value) {
    gaugeMaxValue_ = value;
    RepaintGauge();
}

void TBMSpinEdit::SetGaugeAroundCenter(double value) {
    gaugeAroundCenter_ = value;
    RepaintGauge();
}

void TBMSpinEdit::SetGaugeBeginColor(TColor value) {
    gaugeBeginColor_ = value;
    RepaintGauge();
}

void TBMSpinEdit::SetGaugeEndColor(TColor value) {
    gaugeEndColor_ = value;
    RepaintGauge();
}

void TBMSpinEdit::SetTrackBarWidth(int value) {
    trackBarWidth_ = std::min(std::max(value, 50), 300);
}

void TBMSpinEdit::SetTrackBarOrientation(TTrackBarOrientation value) {
    if (value == trackBarOrientation_) {
        return;
    }
    trackBarOrientation_ = value;
    popup_->TrackBar->SetOrientation(value);
    LoadDropGlyph();
}

// ---------------------------------------------------------------------------
// Stepping, keys and change events

void TBMSpinEdit::UpClick() {
    Step(+1);
}

void TBMSpinEdit::DownClick() {
    Step(-1);
}

// One step up (+1) or down (-1): to the next listed number of a number list,
// else by Increment, stopping at the bound.
void TBMSpinEdit::Step(int direction) {
    if (CanFocus()) {
        SetFocus();
    }
    // The click has moved the up-down even when the text may not change, so it is still sent back
    // to the middle.
    if (GetReadOnly()) {
        Recenter();
        return;
    }
    if (type_ == vseList && listType_ == vselNumber) {
        // GetValue has already put a listed number in the text, so the search finds it exactly.
        // The step then follows the order of the items, not their size: in 10, 50, 20 a step up
        // from 50 leads to 20.
        double x = GetValue();
        const int index = FindListedNumber(x);
        if (items_->Count() > 0) {
            const int to = std::clamp(index + direction, 0, items_->Count() - 1);
            SetValue(ReadLeadingNumber(items_->Get(to)));
        }
    } else {
        // For the other lists the value is an index and the step is 1. Free text in a
        // vselStringEdit reads as -1, and a step either way then leads to the first item, if there
        // is one.
        const double value = GetValue();
        if (direction > 0) {
            // Compared against the bound less one step, so the last step is shortened instead of
            // overshooting. With a maximum of 100 and a step of 30, 60 goes to 90 and 80 to 100.
            SetValue(value < maxValue_ - increment_ ? value + increment_ : maxValue_);
        } else {
            SetValue(value > minValue_ + increment_ ? value - increment_ : minValue_);
        }
    }
    AfterStep();
}

void TBMSpinEdit::Recenter() {
    if (HandleAllocated()) {
        // Posted, so the position is reset when the message loop next runs and not in the middle
        // of the up-down's own click. Without a window there is nothing to post to, and the
        // position is set at once.
        PostMessageA(GetHandle(), kRecenterUpDown, 0, 0);
    } else {
        upDown_->SetPosition(50);
    }
}

void TBMSpinEdit::AfterStep() {
    Recenter();
    // A press held on the edit itself is selecting text.
    if (GetAutoSelect() &&
        !(HandleAllocated() && GetCapture() == GetHandle() && GetKeyState(VK_LBUTTON) < 0)) {
        SelectAll();
    }
    RepaintGauge();
}

void TBMSpinEdit::UpDownClick(TObject*, TUDBtnType button) {
    if (button == btNext) {
        UpClick();
    } else {
        DownClick();
    }
}

// Calls the handler directly, past the conditions in Change. Clearing the modified flag afterwards
// keeps DoExit from reporting the same edit again.
void TBMSpinEdit::FireChange() {
    if (OnChange) {
        OnChange(this);
    }
    SetModified(false);
}

void TBMSpinEdit::UpDownMouseUp(TObject*, TMouseButton button, TShiftState, int, int) {
    // Delivers the change that Change held back while the arrow was down: one event for the whole
    // press, however many steps it made.
    if (button == mbLeft && changePending_ && changeOnMouseUp_) {
        changePending_ = false;
        FireChange();
    }
}

void TBMSpinEdit::Change() {
    // Comes before the early returns, so the gauge follows the text even when no event is raised.
    RepaintGauge();
    if (IsLoading() || !OnChange) {
        return;
    }
    if (changeOnMouseUp_ && (upDown_->GetHeld() || dropButton_->GetDown())) {
        changePending_ = true;
        return;
    }
    // With ignoreEditChanged_ set, edits are not reported here; DoExit and the Enter key in
    // Dispatch report them instead.
    if (!ignoreEditChanged_) {
        TCustomEdit::Change();
    }
}

void TBMSpinEdit::KeyDown(WORD& key, TShiftState shift) {
    // The base goes first and may change key, which is passed by reference; a key it sets to 0
    // causes no step.
    TCustomEdit::KeyDown(key, shift);
    if (key == VK_UP) {
        UpClick();
        // Zeroed so that the edit control does not also move its caret for the same key.
        key = 0;
    } else if (key == VK_DOWN) {
        DownClick();
        key = 0;
    }
}

void TBMSpinEdit::KeyPress(char& key) {
    TCustomEdit::KeyPress(key);
    // Control characters such as backspace still pass. The cast matters where char is signed:
    // bytes from 0x80 up would be negative and slip through the test.
    if (!editorEnabled_ && static_cast<unsigned char>(key) >= 0x20) {
        key = 0;
    }
}

// Brings the typed text into its checked form and tells whether its number had to be moved into
// the bounds. A list always gives false.
bool TBMSpinEdit::TakeTypedText() {
    bool outside = false;
    if (type_ != vseList) {
        // Must be read before GetValue, which overwrites the text. With a maximum of 100, "150"
        // gives 150 here and 100 after the check, so outside becomes true.
        const double raw = TextNumber();
        outside = CheckValue(raw) != raw;
    }
    GetValue();
    if (outside) {
        RepaintGauge();
        UpdatePopup();
    }
    return outside;
}

void TBMSpinEdit::DoExit() {
    // Writing the canonical text clears the flag.
    const bool modified = GetModified();
    // TakeTypedText stands first so that it runs on every exit, modified or not. The event is
    // raised here only with ignoreEditChanged_ set, because otherwise Change has the task of
    // reporting edits.
    if (!TakeTypedText() && modified && ignoreEditChanged_ && OnChange) {
        FireChange();
    }
    TCustomEdit::DoExit();
}

void TBMSpinEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGKEY:
        // Enter commits the text, and the result of 1 marks the key as handled, so that it does
        // not go on to a default button.
        if (m.WParam == VK_RETURN && Focused()) {
            if (!TakeTypedText() && !IsLoading()) {
                FireChange();
            }
            m.Result = 1;
            return;
        }
        break;
    // The second half of Recenter, reached through the posted message.
    case kRecenterUpDown:
        upDown_->SetPosition(50);
        return;
    case WM_SIZE:
        // The base handles the new size first; the edit rectangle is then set to match it.
        TCustomEdit::Dispatch(m);
        SetEditRect();
        return;
    default:
        break;
    }
    TCustomEdit::Dispatch(m);
}

// Focus on the up-down or on the pop-up's track bar counts as the edit's own, so Enter pressed
// there is also taken by Dispatch.
bool TBMSpinEdit::Focused() {
    if (TCustomEdit::Focused()) {
        return true;
    }
    const HWND focus = GetFocus();
    if (focus == nullptr) {
        return false;
    }
    return (upDown_->HandleAllocated() && focus == upDown_->GetWindowHandle()) ||
           (popup_->TrackBar->HandleAllocated() && focus == popup_->TrackBar->GetWindowHandle());
}
