// Month calendars on "SysMonthCal32".

#include "ComCtrlsDate.h"

#include "platform/rtl/ClockService.h"

#include <cmath>

namespace {

// The first day the window shows.
constexpr TDateTime kFirstShownDay = -109205; // 1 January 1601

} // namespace

TMonthCalendar::TMonthCalendar(TComponent* owner) : TWinControl(owner), date_(Date()) {
    width_ = 191;
    height_ = 154;
    tabStop_ = true;
    ControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks};
}

void TMonthCalendar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "SysMonthCal32");
}

void TMonthCalendar::CreateWnd() {
    TWinControl::CreateWnd();
    SendDate();
}

void TMonthCalendar::SendDate() {
    if (HandleAllocated()) {
        const SYSTEMTIME st = DateTimeToSystemTime(date_);
        SendMessageA(handle_, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
    }
}

void TMonthCalendar::SetDate(TDateTime value) {
    if (!(value >= kFirstShownDay)) {
        throw EConvertError("Date is out of the range the calendar shows");
    }
    // Raises beyond the last day.
    DateTimeToSystemTime(value);
    value = std::trunc(value);
    if (value == date_) {
        return;
    }
    date_ = value;
    SendDate();
}

void TMonthCalendar::Dispatch(TMessage& m) {
    if (m.Msg == CN_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMSELCHANGE*>(m.LParam);
        if (nm != nullptr && (nm->nmhdr.code == MCN_SELCHANGE || nm->nmhdr.code == MCN_SELECT)) {
            TDateTime day = 0;
            if (TryEncodeDate(nm->stSelStart.wYear, nm->stSelStart.wMonth, nm->stSelStart.wDay,
                              day)) {
                date_ = day;
            }
            m.Result = 0;
            return;
        }
    }
    TWinControl::Dispatch(m);
}
