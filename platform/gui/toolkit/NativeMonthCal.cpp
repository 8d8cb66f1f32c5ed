// "SysMonthCal32" on the toolkit's calendar. The window keeps the selected
// day; the calendar shows it and takes the user's clicks. The keys that move
// the selection are worked out here, as the platform's calendar moves it,
// rather than left to the calendar's view, whose focus is its own affair.
// A change of the user's reaches the parent as MCN_SELCHANGE, a day chosen
// (a click, Enter) as MCN_SELECT after it.

#include "CommCtrlDate.h"
#include "Natives_p.h"

#include <QCalendarWidget>
#include <QSignalBlocker>

#include <algorithm>

namespace winlayer::natives {

namespace {

const QDate kFirstDay(1601, 1, 1);
const QDate kLastDay(9999, 12, 31);

struct CalendarState {
    QPointer<QCalendarWidget> calendar;
    QDate selected;
};

std::unordered_map<HWND, CalendarState>& Calendars() {
    static std::unordered_map<HWND, CalendarState> c;
    return c;
}

CalendarState* StateOf(HWND hwnd) {
    auto it = Calendars().find(hwnd);
    return it != Calendars().end() && it->second.calendar ? &it->second : nullptr;
}

SYSTEMTIME SystemTimeOf(const QDate& day) {
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(day.year());
    st.wMonth = static_cast<WORD>(day.month());
    st.wDay = static_cast<WORD>(day.day());
    st.wDayOfWeek = static_cast<WORD>(day.dayOfWeek() % 7);
    return st;
}

void Show(CalendarState& c) {
    QSignalBlocker block(c.calendar);
    c.calendar->setSelectedDate(c.selected);
}

void Send(HWND hwnd, UINT code) {
    WindowRecord* w = Find(hwnd);
    CalendarState* c = StateOf(hwnd);
    if (w == nullptr || c == nullptr || w->parent == nullptr) {
        return;
    }
    NMSELCHANGE change{};
    change.nmhdr = NMHDR{hwnd, static_cast<UINT_PTR>(w->id), code};
    change.stSelStart = SystemTimeOf(c->selected);
    change.stSelEnd = change.stSelStart;
    SendNotification(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id),
                     reinterpret_cast<LPARAM>(&change));
}

// The user moved the selection to day (or chose it, with chosen).
void UserSelected(HWND hwnd, QDate day, bool chosen) {
    CalendarState* c = StateOf(hwnd);
    if (c == nullptr || !day.isValid()) {
        return;
    }
    day = std::clamp(day, kFirstDay, kLastDay);
    if (day != c->selected) {
        c->selected = day;
        Show(*c);
        Send(hwnd, MCN_SELCHANGE);
    }
    if (chosen) {
        Send(hwnd, MCN_SELECT);
    }
}

// What the calendar itself did (a click on a day): heard at once during the
// user's replayed input, later otherwise.
void FromCalendar(HWND hwnd, QDate day, bool chosen) {
    Native* n = NativeOf(hwnd);
    if (n == nullptr) {
        return;
    }
    if (n->replaying) {
        UserSelected(hwnd, day, chosen);
    } else {
        PostWork(hwnd, [hwnd, day, chosen] { UserSelected(hwnd, day, chosen); });
    }
}

LRESULT CreateCalendar(HWND hwnd) {
    auto* calendar = new QCalendarWidget;
    calendar->setAttribute(Qt::WA_DontCreateNativeAncestors);
    ApplySystemLook(calendar);
    calendar->setFocusPolicy(Qt::StrongFocus);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(kFirstDay, kLastDay);
    CalendarState c;
    c.calendar = calendar;
    c.selected = QDate(2000, 1, 1);
    Calendars()[hwnd] = c;
    Show(Calendars()[hwnd]);
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, [hwnd] {
        if (CalendarState* st = StateOf(hwnd)) {
            FromCalendar(hwnd, st->calendar->selectedDate(), false);
        }
    });
    QObject::connect(calendar, &QCalendarWidget::clicked,
                     [hwnd](QDate day) { FromCalendar(hwnd, day, true); });
    Adopt(hwnd, calendar);
    return 0;
}

class CalendarMessage : NativeMessage<CalendarState> {
public:
    using NativeMessage::NativeMessage;

    LRESULT Dispatch() {
        switch (msg_) {
        case WM_KEYDOWN:
            return PressKey();
        case WM_KEYUP:
        case WM_CHAR:
            return 0;
        case WM_NCDESTROY:
            return Forget();
        case MCM_GETCURSEL:
            return GetSelection();
        case MCM_SETCURSEL:
            return SetSelection();
        default:
            return CommonOrDefault();
        }
    }

private:
    LRESULT Forget() {
        Calendars().erase(hwnd_);
        return CommonOrDefault();
    }

    LRESULT PressKey() {
        const QDate day = st_->selected;
        switch (wParam_) {
        case VK_LEFT:
            UserSelected(hwnd_, day.addDays(-1), false);
            break;
        case VK_RIGHT:
            UserSelected(hwnd_, day.addDays(1), false);
            break;
        case VK_UP:
            UserSelected(hwnd_, day.addDays(-7), false);
            break;
        case VK_DOWN:
            UserSelected(hwnd_, day.addDays(7), false);
            break;
        case VK_PRIOR:
            UserSelected(hwnd_, day.addMonths(-1), false);
            break;
        case VK_NEXT:
            UserSelected(hwnd_, day.addMonths(1), false);
            break;
        case VK_HOME:
            UserSelected(hwnd_, QDate(day.year(), day.month(), 1), false);
            break;
        case VK_END:
            UserSelected(hwnd_, QDate(day.year(), day.month(), day.daysInMonth()), false);
            break;
        case VK_RETURN:
            UserSelected(hwnd_, day, true);
            break;
        default:
            break;
        }
        return 0;
    }

    LRESULT GetSelection() {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam_);
        if (out == nullptr) {
            return FALSE;
        }
        *out = SystemTimeOf(st_->selected);
        return TRUE;
    }

    // A day that does not exist, or that the calendar cannot show, is refused.
    LRESULT SetSelection() {
        const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam_);
        if (in == nullptr) {
            return FALSE;
        }
        const QDate day(in->wYear, in->wMonth, in->wDay);
        if (!day.isValid() || day < kFirstDay || day > kLastDay) {
            return FALSE;
        }
        st_->selected = day;
        Show(*st_);
        return TRUE;
    }
};

} // namespace

LRESULT MonthCalProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        return CreateCalendar(hwnd);
    }
    Native* n = NativeOf(hwnd);
    CalendarState* c = StateOf(hwnd);
    if (n == nullptr || c == nullptr) {
        return WithoutNative(Calendars(), hwnd, msg, wParam, lParam);
    }
    return CalendarMessage(hwnd, *n, *c, msg, wParam, lParam).Dispatch();
}

} // namespace winlayer::natives
