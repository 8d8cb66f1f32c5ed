// "SysDateTimePick32" on the toolkit's date-time edit. The window keeps the
// value and its text in the layer's formats (short date, or long time with
// DTS_TIMEFORMAT); the edit shows the same format and takes the user's keys.
// A change of the user's reaches the parent as DTN_DATETIMECHANGE.

#include "CommCtrlDate.h"
#include "Natives_p.h"

#include "platform/rtl/SysFormat.h"

#include <QDateTimeEdit>
#include <QSignalBlocker>

#include <cmath>

namespace winlayer::natives {

namespace {

// The value held here is what the program reads; the window's text and the edit's display are both
// derived from it and must be renewed when it changes. The guarded pointer turns null when the
// toolkit deletes the edit.
struct PickerState {
    QPointer<QDateTimeEdit> edit;
    bool time = false;
    SYSTEMTIME value;
};

std::unordered_map<HWND, PickerState>& Pickers() {
    static std::unordered_map<HWND, PickerState> p;
    return p;
}

// Also returns null when the entry exists but its edit is gone, so callers may use the edit
// without a check of their own.
PickerState* StateOf(HWND hwnd) {
    auto it = Pickers().find(hwnd);
    return it != Pickers().end() && it->second.edit ? &it->second : nullptr;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The layer's date-time format code as the toolkit's display format: the
// same fields in the same order, separators and literals kept.
QString DisplayFormat(const AnsiString& code) {
    const std::string s(code.c_str());
    QString out;
    // The letter m stands for months, or for minutes when the last time field was an hour.
    // Separators leave this flag alone, so it still holds at the m of "h:mm".
    bool afterHour = false;
    size_t i = 0;
    const auto run = [&](char c) {
        size_t n = 0;
        // Setting bit 0x20 makes a letter lower case, so c must be given in lower case; "Yy" then
        // counts as one run of 2.
        while (i + n < s.size() && (s[i + n] | 0x20) == c) {
            ++n;
        }
        return n;
    };
    // Letters are put in quotes because the toolkit would read them as fields; other characters go
    // out bare. "de " becomes 'de' followed by the space.
    const auto literal = [&](const std::string& text) {
        QString quoted;
        for (char c : text) {
            if (IsLetter(c)) {
                quoted += QLatin1Char(c);
            } else {
                out += quoted.isEmpty() ? QString() : QStringLiteral("'") + quoted + '\'';
                quoted.clear();
                out += QLatin1Char(c);
            }
        }
        if (!quoted.isEmpty()) {
            out += QStringLiteral("'") + quoted + '\'';
        }
    };
    while (i < s.size()) {
        const char c = static_cast<char>(s[i] | 0x20);
        // The am/pm markers are tested before single letters; otherwise the m in "ampm" would be
        // taken for a month or minute field.
        if (s.compare(i, 4, "ampm") == 0 || s.compare(i, 4, "AMPM") == 0 ||
            s.compare(i, 5, "am/pm") == 0 || s.compare(i, 5, "AM/PM") == 0) {
            out += QStringLiteral("AP");
            i += s[i + 2] == '/' ? 5 : 4;
        } else if (s.compare(i, 3, "a/p") == 0 || s.compare(i, 3, "A/P") == 0) {
            out += QStringLiteral("AP");
            i += 3;
        } else if (c == 'd' || c == 'y') {
            const size_t n = run(c);
            // Runs are brought to widths the toolkit knows: one or two y give "yy", three or more
            // "yyyy", and d is cut to four.
            out += QString(static_cast<int>(c == 'y' ? (n > 2 ? 4 : 2) : std::min<size_t>(n, 4)),
                           QLatin1Char(c));
            i += n;
        } else if (c == 'm') {
            const size_t n = run('m');
            // After an hour, one or two m are minutes; a longer run is a month name even there. So
            // "hh:mm" stays as it is, while "mm/yy" becomes "MM/yy".
            out += QString(static_cast<int>(std::min<size_t>(n, 4)),
                           QLatin1Char(afterHour && n <= 2 ? 'm' : 'M'));
            afterHour = false;
            i += n;
        } else if (c == 'h' || c == 'n' || c == 's' || c == 'z') {
            const size_t n = run(c);
            const size_t width = c == 'z' ? (n >= 3 ? 3 : 1) : std::min<size_t>(n, 2);
            out += QString(static_cast<int>(width), QLatin1Char(c == 'n' ? 'm' : c));
            afterHour = c == 'h';
            i += n;
        } else if (s[i] == '/') {
            literal(std::string(1, FormatSettings.DateSeparator));
            ++i;
        } else if (s[i] == ':') {
            literal(std::string(1, FormatSettings.TimeSeparator));
            ++i;
        } else if (s[i] == '"' || s[i] == '\'') {
            // Text between two equal quotes is a literal. For "at" in double quotes at index 0,
            // the closing quote is at 3, so two letters are taken and reading goes on at 4.
            // Without a closing quote the rest of the string is the literal.
            const size_t end = s.find(s[i], i + 1);
            const size_t stop = end == std::string::npos ? s.size() : end;
            literal(s.substr(i + 1, stop - i - 1));
            i = stop == s.size() ? stop : stop + 1;
        } else {
            literal(std::string(1, s[i]));
            ++i;
        }
    }
    return out;
}

AnsiString FormatCode(const PickerState& p) {
    return p.time ? FormatSettings.LongTimeFormat : FormatSettings.ShortDateFormat;
}

bool SerialOf(const SYSTEMTIME& st, TDateTime& value) {
    TDateTime date = 0;
    TDateTime time = 0;
    if (!TryEncodeDate(st.wYear, st.wMonth, st.wDay, date) ||
        !TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, time)) {
        return false;
    }
    // The whole part counts days and the fraction is the time of day, so 18:00 adds 0.75. The
    // output is written just when both parts are valid.
    value = date + time;
    return true;
}

QDateTime QtOf(const SYSTEMTIME& st) {
    return QDateTime(QDate(st.wYear, st.wMonth, st.wDay),
                     QTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds));
}

SYSTEMTIME SystemTimeOf(const QDateTime& at) {
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(at.date().year());
    st.wMonth = static_cast<WORD>(at.date().month());
    st.wDay = static_cast<WORD>(at.date().day());
    // The toolkit counts Monday as 1 to Sunday as 7, SYSTEMTIME has Sunday as 0; the remainder
    // turns 7 into 0 and keeps the others.
    st.wDayOfWeek = static_cast<WORD>(at.date().dayOfWeek() % 7);
    st.wHour = static_cast<WORD>(at.time().hour());
    st.wMinute = static_cast<WORD>(at.time().minute());
    st.wSecond = static_cast<WORD>(at.time().second());
    st.wMilliseconds = static_cast<WORD>(at.time().msec());
    return st;
}

// The window's text is the value in the layer's format.
void StoreText(HWND hwnd, const PickerState& p) {
    TDateTime serial = 0;
    WindowRecord* w = Find(hwnd);
    if (w != nullptr && SerialOf(p.value, serial)) {
        w->text = FormatDateTime(FormatCode(p), serial).c_str();
    }
}

void Show(PickerState& p) {
    // Without the block, a value set by the program would come back through dateTimeChanged and be
    // reported as the user's change.
    QSignalBlocker block(p.edit);
    p.edit->setDisplayFormat(DisplayFormat(FormatCode(p)));
    p.edit->setDateTime(QtOf(p.value));
}

// The user changed the edit's value: the window takes it and tells the parent.
void UserChanged(HWND hwnd) {
    PickerState* p = StateOf(hwnd);
    WindowRecord* w = Find(hwnd);
    if (p == nullptr || w == nullptr) {
        return;
    }
    // Reads the edit now, not when the signal came, so a posted call takes the latest value.
    const SYSTEMTIME st = SystemTimeOf(p->edit->dateTime());
    TDateTime serial = 0;
    if (!SerialOf(st, serial)) {
        return;
    }
    p->value = st;
    // Value and text are stored before the parent is told, so a handler that asks the window gets
    // the new date. Nothing is touched after the notification, as the handler may destroy the
    // window.
    StoreText(hwnd, *p);
    if (w->parent == nullptr) {
        return;
    }
    NMDATETIMECHANGE change{};
    change.nmhdr = NMHDR{hwnd, static_cast<UINT_PTR>(w->id), DTN_DATETIMECHANGE};
    change.dwFlags = GDT_VALID;
    change.st = st;
    SendNotification(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id),
                     reinterpret_cast<LPARAM>(&change));
}

LRESULT CreatePicker(HWND hwnd) {
    const auto style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    auto* edit = new QDateTimeEdit;
    edit->setAttribute(Qt::WA_DontCreateNativeAncestors);
    ApplySystemLook(edit);
    edit->setAcceptDrops(false);
    edit->setFocusPolicy(Qt::StrongFocus);
    // A field stepped past its end starts over, leaving the others alone.
    edit->setWrapping(true);
    edit->setButtonSymbols((style & DTS_UPDOWN) != 0 ? QAbstractSpinBox::UpDownArrows
                                                     : QAbstractSpinBox::NoButtons);
    // The calendar is offered for dates without arrows; a time picker has no use for it.
    edit->setCalendarPopup((style & DTS_UPDOWN) == 0 && (style & DTS_TIMEFORMAT) != DTS_TIMEFORMAT);
    edit->setMinimumDateTime(QDateTime(QDate(1601, 1, 1), QTime(0, 0)));
    edit->setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
    PickerState p;
    p.edit = edit;
    // DTS_TIMEFORMAT has more than one bit and shares one with DTS_UPDOWN, so the whole mask is
    // compared. A test for non-zero would take a date picker with arrows for a time picker.
    p.time = (style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
    p.value = SystemTimeOf(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    Pickers()[hwnd] = p;
    Show(Pickers()[hwnd]);
    StoreText(hwnd, Pickers()[hwnd]);
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, [hwnd](const QDateTime&) {
        Native* n = NativeOf(hwnd);
        if (n == nullptr) {
            return;
        }
        // A change during a replayed key happens inside the handling of a message, so the parent
        // can be told at once.
        if (n->replaying) {
            UserChanged(hwnd);
        } else {
            // The edit's own doing (its arrows repeating): heard later.
            PostWork(hwnd, [hwnd] { UserChanged(hwnd); });
        }
    });
    Adopt(hwnd, edit);
    return 0;
}

class PickerMessage : NativeMessage<PickerState> {
public:
    using NativeMessage::NativeMessage;

    LRESULT Dispatch() {
        switch (msg_) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            return ReplayKeyMessage();
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETTEXT:
            // The text follows from the value and the format, so a text set from outside is
            // refused.
            return FALSE;
        case WM_NCDESTROY:
            return Forget();
        case DTM_GETSYSTEMTIME:
            return GetSystemTime();
        case DTM_SETSYSTEMTIME:
            return SetSystemTime();
        default:
            return CommonOrDefault();
        }
    }

private:
    LRESULT Forget() {
        // st_ points into this map entry, so it must not be read after this line.
        Pickers().erase(hwnd_);
        return CommonOrDefault();
    }

    LRESULT GetSystemTime() {
        if (auto* out = reinterpret_cast<SYSTEMTIME*>(lParam_)) {
            *out = st_->value;
            return static_cast<LRESULT>(GDT_VALID);
        }
        return static_cast<LRESULT>(GDT_ERROR);
    }

    // A value outside the edit's range, or no date at all, is refused.
    LRESULT SetSystemTime() {
        const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam_);
        TDateTime serial = 0;
        // The date is checked for validity first, so that the comparison with the minimum works on
        // a real date.
        if (wParam_ != GDT_VALID || in == nullptr || !SerialOf(*in, serial) ||
            QtOf(*in) < st_->edit->minimumDateTime()) {
            return FALSE;
        }
        st_->value = *in;
        // The caller's day of the week is ignored and worked out from the date: 1 January 2000, a
        // Saturday, gives 6.
        st_->value.wDayOfWeek =
            static_cast<WORD>(QDate(in->wYear, in->wMonth, in->wDay).dayOfWeek() % 7);
        Show(*st_);
        StoreText(hwnd_, *st_);
        return TRUE;
    }
};

} // namespace

LRESULT DateTimeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Handled before the lookups, because the widget and the state come into being here.
    if (msg == WM_CREATE) {
        return CreatePicker(hwnd);
    }
    Native* n = NativeOf(hwnd);
    PickerState* p = StateOf(hwnd);
    if (n == nullptr || p == nullptr) {
        return WithoutNative(Pickers(), hwnd, msg, wParam, lParam);
    }
    return PickerMessage(hwnd, *n, *p, msg, wParam, lParam).Dispatch();
}

} // namespace winlayer::natives
