// Date-time pickers on "SysDateTimePick32".

#include "ComCtrlsDate.h"

#include "platform/rtl/ClockService.h"

#include <cmath>

namespace {

// The first day the window shows.
constexpr TDateTime kFirstShownDay = -109205; // 1 January 1601

// A value's time of day: the fraction, positive before 1899 too.
TDateTime TimeOf(TDateTime value) {
    return std::fabs(value - std::trunc(value));
}

TDateTime DayOf(TDateTime value) {
    return std::trunc(value);
}

// The serial of a day and a time of day: before 1899 the time counts away
// from zero, as the day does.
TDateTime Combine(TDateTime day, TDateTime time) {
    return day < 0 ? day - time : day + time;
}

} // namespace

bool TrySystemTimeToDateTime(const SYSTEMTIME& st, TDateTime& value) {
    TDateTime day = 0;
    TDateTime time = 0;
    if (!TryEncodeDate(st.wYear, st.wMonth, st.wDay, day) ||
        !TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, time)) {
        return false;
    }
    value = Combine(day, time);
    return true;
}

SYSTEMTIME DateTimeToSystemTime(TDateTime value) {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wDayOfWeek = static_cast<WORD>(DayOfWeek(value) - 1);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    st.wMilliseconds = static_cast<WORD>(msec);
    return st;
}

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner), dateTime_(Now()) {
    width_ = 186;
    height_ = 21;
    tabStop_ = true;
    ControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csFixedHeight};
}

void TDateTimePicker::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "SysDateTimePick32");
    params.Style |= kind_ == dtkTime ? DTS_TIMEFORMAT : DTS_SHORTDATEFORMAT;
}

void TDateTimePicker::CreateWnd() {
    TWinControl::CreateWnd();
    SendValue();
}

void TDateTimePicker::SendValue() {
    if (HandleAllocated()) {
        const SYSTEMTIME st = DateTimeToSystemTime(dateTime_);
        SendMessageA(handle_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    }
}

void TDateTimePicker::SetDateTime(TDateTime value) {
    if (!(value >= kFirstShownDay)) {
        throw EConvertError("Date is out of the range the picker shows");
    }
    // Raises beyond the last day.
    DateTimeToSystemTime(value);
    if (value == dateTime_) {
        return;
    }
    dateTime_ = value;
    SendValue();
    Change();
}

TDateTime TDateTimePicker::GetDate() const {
    return DayOf(dateTime_);
}

void TDateTimePicker::SetDate(TDateTime value) {
    SetDateTime(Combine(DayOf(value), TimeOf(dateTime_)));
}

TDateTime TDateTimePicker::GetTime() const {
    return TimeOf(dateTime_);
}

void TDateTimePicker::SetTime(TDateTime value) {
    SetDateTime(Combine(DayOf(dateTime_), TimeOf(value)));
}

void TDateTimePicker::SetKind(TDateTimeKind value) {
    if (value != kind_) {
        kind_ = value;
        RecreateWnd();
    }
}

void TDateTimePicker::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

void TDateTimePicker::Dispatch(TMessage& m) {
    if (m.Msg == CN_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMDATETIMECHANGE*>(m.LParam);
        if (nm != nullptr && nm->nmhdr.code == DTN_DATETIMECHANGE) {
            TDateTime value = 0;
            if (nm->dwFlags == GDT_VALID && TrySystemTimeToDateTime(nm->st, value) &&
                value != dateTime_) {
                dateTime_ = value;
                Change();
            }
            m.Result = 0;
            return;
        }
    }
    TWinControl::Dispatch(m);
}
