#pragma once
// The date and time controls' messages, styles and records, with Windows'
// numbers: "SysDateTimePick32" (the date-time picker) and "SysMonthCal32"
// (the month calendar).

#include "WinUser.h"

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0; // 0 Sunday .. 6 Saturday
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// ---------------------------------------------------------------------------
// "SysDateTimePick32": shows a date (short date format) or, with
// DTS_TIMEFORMAT, a time of day (long time format). WM_GETTEXT answers the
// text shown; WM_SETTEXT is refused (the value is set as a SYSTEMTIME).

inline constexpr UINT DTM_FIRST = 0x1000;
inline constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1; // lParam: SYSTEMTIME*; answers GDT_*
inline constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2; // wParam: GDT_*; lParam: SYSTEMTIME*

inline constexpr WPARAM GDT_ERROR = static_cast<WPARAM>(-1);
inline constexpr WPARAM GDT_VALID = 0;
inline constexpr WPARAM GDT_NONE = 1;

inline constexpr DWORD DTS_UPDOWN = 0x0001;
inline constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
inline constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
inline constexpr DWORD DTS_TIMEFORMAT = 0x0009;

inline constexpr UINT DTN_FIRST = static_cast<UINT>(-760);
// Sent in WM_NOTIFY whenever the user changed the value.
inline constexpr UINT DTN_DATETIMECHANGE = DTN_FIRST + 1;

struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags = 0; // GDT_VALID or GDT_NONE
    SYSTEMTIME st;
};

// ---------------------------------------------------------------------------
// "SysMonthCal32": a month of days, one of them selected. The arrow keys
// move the selection by a day or a week, Page Up and Page Down by a month,
// Home and End to the month's first and last day; a click selects the day
// under the mouse. The selection is got and set as a SYSTEMTIME (its time
// of day is ignored).

inline constexpr UINT MCM_FIRST = 0x1000;
inline constexpr UINT MCM_GETCURSEL = MCM_FIRST + 1; // lParam: SYSTEMTIME*; answers TRUE
inline constexpr UINT MCM_SETCURSEL = MCM_FIRST + 2; // lParam: SYSTEMTIME*; FALSE when refused

inline constexpr UINT MCN_FIRST = static_cast<UINT>(-746);
// Sent in WM_NOTIFY whenever the user changed the selected day.
inline constexpr UINT MCN_SELCHANGE = MCN_FIRST - 3;
// Sent in WM_NOTIFY when the user chose a day: a click, or Enter.
inline constexpr UINT MCN_SELECT = MCN_FIRST;

struct NMSELCHANGE {
    NMHDR nmhdr;
    SYSTEMTIME stSelStart;
    SYSTEMTIME stSelEnd;
};
using NMSELECT = NMSELCHANGE;
