#pragma once
// Date-time pickers on "SysDateTimePick32": the control keeps its value, the
// window shows it (a date, or with dtkTime a time of day) and lets the user
// change it; the control takes each change of the user's and fires OnChange.
// Month calendars on "SysMonthCal32" likewise keep the day the user selects.

#include "CommCtrlDate.h"
#include "Controls.h"

#include "platform/rtl/SysFormat.h"

enum TDateTimeKind { dtkDate, dtkTime };

class TDateTimePicker : public TWinControl {
public:
    explicit TDateTimePicker(TComponent* owner);

    // Raises EConvertError for a value before 1 January 1601 or after
    // 31 December 9999, which the window cannot show; the value stays.
    TDateTime GetDateTime() const { return dateTime_; }
    void SetDateTime(TDateTime value);
    // The whole days of the value; setting it keeps the time of day.
    TDateTime GetDate() const;
    void SetDate(TDateTime value);
    // The time of day of the value; setting it keeps the date.
    TDateTime GetTime() const;
    void SetTime(TDateTime value);
    TDateTimeKind GetKind() const { return kind_; }
    void SetKind(TDateTimeKind value);

    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;
    virtual void Change();

private:
    void SendValue();

    TDateTime dateTime_;
    TDateTimeKind kind_ = dtkDate;
};

// The calendar value of a system time and back; false for a system time
// that names no day.
bool TrySystemTimeToDateTime(const SYSTEMTIME& st, TDateTime& value);
// Raises EConvertError outside 1 January 0001 .. 31 December 9999.
SYSTEMTIME DateTimeToSystemTime(TDateTime value);

// Month calendars on "SysMonthCal32": the control keeps the selected day,
// the window shows its month and lets the user choose another day.
class TMonthCalendar : public TWinControl {
public:
    explicit TMonthCalendar(TComponent* owner);

    // The selected day, a whole day. Setting it drops a time of day and
    // raises EConvertError for a day before 1 January 1601 or after
    // 31 December 9999, which the window cannot show; the day stays.
    TDateTime GetDate() const { return date_; }
    void SetDate(TDateTime value);

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& message) override;

private:
    void SendDate();

    TDateTime date_;
};
