// The calendar and the one-month date navigator: dates and selection, the
// mouse selection, the layout from the font, painting, month stepping with
// the arrow repeat, the month list and the Today and Clear buttons.

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/Qbbarextitems_p.h"

#include "platform/gui/WinControls.h"
#include "platform/rtl/SysFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// The two ids serve both as window timer ids and as the value of FArrowTimer, where 0 means that
// no arrow is held, so neither may be 0. Timer() also reads the stepping direction from them.
constexpr UINT_PTR kLeftArrowTimer = 1;
constexpr UINT_PTR kRightArrowTimer = 2;
// Milliseconds between repeats. MouseDown makes the first step itself, so the second comes 170 ms
// after the press.
constexpr UINT kArrowRepeat = 170;
// A COLORREF holds red in its lowest byte, so this is a dark red, not a blue.
constexpr COLORREF kTodayFrameColor = 0x000080;

// An exact comparison with the one marker value. "No selection" and "no date at this point" are
// both passed around as qbNullDate, so test for it before doing arithmetic or ordering on a date.
bool IsNull(TDateTime date) {
    return date == qbNullDate;
}

// The upper bound is exclusive, so a time of day on the last day still counts as inside. A NaN
// fails both comparisons and is out of range.
bool InDateRange(TDateTime date) {
    // 1 January 1 and 31 December 9999 as days since 30 December 1899.
    return date >= -693593.0 && date < 2958466.0;
}

// One month back or forward on a (year, month) pair.
void AddMonths(int& year, int& month, int n) {
    // Division and remainder both truncate toward zero, so a negative n gives a negative
    // remainder. From a month in 1..12 the sum lies in -10..23, and one correction by 12 is
    // enough. January 2024 with n = -3 gives month -2, which becomes October 2023.
    year += n / 12;
    month += n % 12;
    if (month > 12) {
        month -= 12;
        ++year;
    } else if (month < 1) {
        month += 12;
        --year;
    }
}

// The same day n months away, cut to that month's length; the date itself
// when the result leaves the calendar.
TDateTime ShiftMonths(TDateTime date, int n) {
    date = qbDateOf(date);
    if (!InDateRange(date)) {
        return date;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    AddMonths(year, month, n);
    if (year < 1 || year > 9999) {
        return date;
    }
    // Without the cut, 31 January plus one month would ask for 31 February; in 2024 it gives 29
    // February. The shift therefore can't always be undone: one month back from there is 29
    // January.
    day = std::clamp(day, 1, DaysInMonth(year, month));
    return EncodeDate(year, month, day);
}

// The first day of the date's month.
TDateTime MonthStart(TDateTime date) {
    date = qbDateOf(date);
    // The day part is -1 for a date outside the calendar, and such a date comes back unchanged
    // apart from its time. Otherwise the 17th becomes date - 17 + 1, the 1st.
    const int day = qbGetDatePart(date, 3);
    return day < 1 ? date : date - day + 1;
}

// These brushes belong to the system: callers use them without deleting them, unlike the brushes
// made by CreateSolidBrush.
HBRUSH SysBrush(int index) {
    return GetSysColorBrush(index);
}

void FillWith(HDC dc, const TRect& r, HBRUSH brush) {
    RECT rect = r;
    FillRect(dc, &rect, brush);
}

void FillColor(HDC dc, const TRect& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillWith(dc, r, brush);
    DeleteObject(brush);
}

// x2 is exclusive, because FillRect leaves out the right and bottom edges. The same holds for y2
// in VLine, and the button edges in DrawButton are laid out to match.
void HLine(HDC dc, int x1, int x2, int y, COLORREF color) {
    FillColor(dc, TRect(x1, y, x2, y + 1), color);
}

void VLine(HDC dc, int x, int y1, int y2, COLORREF color) {
    FillColor(dc, TRect(x, y1, x + 1, y2), color);
}

// Text right-aligned `inset` pixels from the rectangle's right edge,
// vertically centred, over an opaque rectangle.
void RightText(HDC dc, const TRect& r, const AnsiString& text, int inset) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.Length()), &size);
    RECT rect = r;
    ExtTextOutA(dc, r.Right - inset - size.cx, r.Top + (r.Height() - size.cy) / 2,
                ETO_OPAQUE | ETO_CLIPPED, &rect, text.c_str(), static_cast<UINT>(text.Length()),
                nullptr);
}

void CentredText(HDC dc, const TRect& r, const AnsiString& text, int dx, int dy) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.Length()), &size);
    RECT rect = r;
    ExtTextOutA(dc, r.Left + (r.Width() - size.cx) / 2 + dx,
                r.Top + (r.Height() - size.cy) / 2 + dy, ETO_OPAQUE | ETO_CLIPPED, &rect,
                text.c_str(), static_cast<UINT>(text.Length()), nullptr);
}

// Takes a rectangle out of the region. CombineRgn copies the result into `region`, so the
// temporary part can be deleted at once.
void Subtract(HRGN region, const TRect& r) {
    HRGN part = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
    CombineRgn(region, region, part, RGN_DIFF);
    DeleteObject(part);
}

AnsiString MonthCaption(TDateTime date) {
    const int year = qbGetDatePart(date, 1);
    const int month = qbGetDatePart(date, 2);
    // The date parts are -1 outside the calendar. Returning an empty caption here keeps month - 1
    // from indexing before the start of the name table.
    if (year < 1 || month < 1) {
        return AnsiString();
    }
    return FormatSettings.LongMonthNames[month - 1] + " " + IntToStr(year);
}

// Left and top belong to the rectangle, right and bottom do not. The all-zero rectangle returned
// for a hidden button therefore contains no point.
bool ContainsPoint(const TRect& r, int x, int y) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

} // namespace

// ---------------------------------------------------------------------------
// Date routines

TDateTime qbDateOf(TDateTime Date) {
    // The small addition lifts a value that rounding left just short of a whole day onto that day.
    // Truncation, unlike floor, takes the day part of a negative date-time correctly: -1.25 is day
    // -1 with a time of a quarter day, not day -2.
    return std::trunc(Date + 1e-11);
}

// Part is 1 for the year, 2 for the month and 3 for the day. A result of -1 means that the date or
// the part is out of range, and callers rely on it: MonthStart returns the date as it is, and
// Paint leaves the cell blank.
int qbGetDatePart(TDateTime Date, int Part) {
    if (!std::isfinite(Date) || !InDateRange(qbDateOf(Date)) || Part < 1 || Part > 3) {
        return -1;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(qbDateOf(Date), year, month, day);
    return Part == 1 ? year : Part == 2 ? month : day;
}

// ---------------------------------------------------------------------------
// The calendar

TqbBarCustomCalendar::TqbBarCustomCalendar(TComponent* AOwner) : TCustomControl(AOwner) {
    // Paired with qbLifeEnd in the destructor. The TqbLifeToken objects in the mouse handlers use
    // this to tell whether the control was destroyed during a call they made.
    qbLifeBegin(this);
    ControlStyle << csDoubleClicks;
    const TDateTime today = Date();
    FFirstDate = today;
    FSelStart = today;
    FSelFinish = today;
}

TqbBarCustomCalendar::~TqbBarCustomCalendar() {
    qbLifeEnd(this);
}

void TqbBarCustomCalendar::SetStyle(TqbBarCalendarStyle Value) {
    if (Value == FStyle) {
        return;
    }
    FStyle = Value;
    // The style takes part in choosing the window styles in CreateParams, so an existing window
    // has to be made again. Without a window the stored value is enough.
    if (HandleAllocated()) {
        RecreateWnd();
    }
}

TDateTime TqbBarCustomCalendar::GetSelStart() const {
    // SetSelStart passes through a state with a start and a null finish. The null marker must not
    // enter the min below, where it would compare as an ordinary date.
    if (IsNull(FSelFinish)) {
        return FSelStart;
    }
    return std::min(FSelStart, FSelFinish);
}

TDateTime TqbBarCustomCalendar::GetSelFinish() const {
    return std::max(FSelStart, FSelFinish);
}

void TqbBarCustomCalendar::SetFirstDate(TDateTime Value) {
    FFirstDate = Value;
}

void TqbBarCustomCalendar::SetSelStart(TDateTime Value) {
    FSelStart = Value;
    // Setting the finish to null first makes SetSelFinish see a change even when the new date
    // equals the old finish; otherwise it would return early and neither scroll nor repaint.
    FSelFinish = qbNullDate;
    SetSelFinish(Value);
    // Clearing leaves the finish as it was, so SetSelFinish drew nothing.
    if (IsNull(Value)) {
        Repaint();
    }
}

void TqbBarCustomCalendar::SetSelFinish(TDateTime Value) {
    if (Value == FSelFinish) {
        return;
    }
    // Checked on both sides of the store because GetSelStart depends on FSelFinish: the first call
    // still sees the old finish, the second sees the completed selection. The repaint comes last
    // so that it shows the month the second check settled on.
    CheckFirstDate();
    FSelFinish = Value;
    CheckFirstDate();
    Repaint();
}

// Called for each mouse move of a drag. Skipping the date that already is the finish avoids
// repainting while the pointer moves within one cell.
void TqbBarCustomCalendar::DoInternalSelectPeriod(TDateTime Date) {
    if (IsNull(Date) || Date == GetSelFinish()) {
        return;
    }
    SetSelFinish(Date);
    Repaint();
}

void TqbBarCustomCalendar::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.Style |= WS_CLIPCHILDREN;
}

// The layout metrics come from the font, so they exist before the first
// paint.
void TqbBarCustomCalendar::CreateWnd() {
    TCustomControl::CreateWnd();
    // Sent rather than posted, so the navigator has measured its font and set its size before
    // CreateWnd returns.
    SendMessageA(GetHandle(), CM_FONTCHANGED, 0, 0);
}

void TqbBarCustomCalendar::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_ERASEBKGND:
        // Reports the background as erased without doing it. Paint covers the whole client area
        // itself, and an erase before it would show as flicker.
        Message.Result = 1;
        return;
    case WM_CANCELMODE:
        TCustomControl::Dispatch(Message);
        CancelAll();
        return;
    case WM_CAPTURECHANGED: {
        TCustomControl::Dispatch(Message);
        // Only a capture taken by another window ends the tracking; the
        // capture a release lets go of does not.
        const auto to = reinterpret_cast<HWND>(Message.LParam);
        if (to != nullptr && HandleAllocated() && to != GetHandle()) {
            CancelAll();
        }
        return;
    }
    default:
        TCustomControl::Dispatch(Message);
        return;
    }
}

// Ends tracking by sending the control a button release at (-1, -1). That point lies outside the
// client area, so the navigator's MouseUp treats an unfinished day drag as abandoned and goes back
// to FAnchorDate.
void TqbBarCustomCalendar::CancelAll() {
    if (HandleAllocated()) {
        SendMessageA(GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(-1, -1));
    }
}

void TqbBarCustomCalendar::DoDateTimeChanged() {
    if (OnDateTimeChanged) {
        // The copy keeps the handler object in existence while it runs, even if it replaces
        // OnDateTimeChanged or destroys this control.
        TNotifyEvent handler = OnDateTimeChanged;
        handler(this);
    }
}

void TqbBarCustomCalendar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The second press of a double click. Handling it would overwrite FAnchorDate with the date
    // that the first press has just selected.
    if (Shift.Contains(ssDouble)) {
        return;
    }
    // The inherited call may end in the destruction of this control, so no member may be touched
    // after it until the token reports that the object is still alive.
    const TqbLifeToken self(this);
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (!self.Alive() || Button != mbLeft) {
        return;
    }
    // Remembered before the press changes the selection. MouseMove returns to it when the pointer
    // leaves the window, and the navigator's MouseUp when the release chooses nothing.
    FAnchorDate = GetSelStart();
    const TDateTime date = PosToDateTime(TPoint(X, Y));
    if (!IsNull(date)) {
        SetSelStart(date);
    }
}

void TqbBarCustomCalendar::MouseMove(TShiftState Shift, int X, int Y) {
    const TqbLifeToken self(this);
    TCustomControl::MouseMove(Shift, X, Y);
    if (!self.Alive() || !HandleAllocated()) {
        return;
    }
    // Follows the pointer only with the left button down and the capture held here, so a button
    // pressed in another window and dragged over the calendar selects nothing.
    if (Shift.Contains(ssLeft) && GetCapture() == GetHandle()) {
        if (GetClientRect().Contains(TPoint(X, Y))) {
            const TDateTime date = PosToDateTime(TPoint(X, Y));
            if (!IsNull(date)) {
                DoInternalSelectPeriod(date);
            }
        } else {
            // Outside the client area the old selection is shown again; moving back in resumes the
            // drag. Inside, a point without a date, such as the header, leaves the selection as it
            // is.
            SetSelStart(FAnchorDate);
        }
        ::UpdateWindow(GetHandle());
    }
}

// ---------------------------------------------------------------------------
// The date navigator

TqbBarDateNavigator::TqbBarDateNavigator(TComponent* AOwner) : TqbBarCustomCalendar(AOwner) {
    SetVisible(false);
    // FFirstDate always holds the first day of the month shown. The grid arithmetic depends on
    // that, and SetFirstDate keeps it up by reducing whatever date it gets.
    FFirstDate = MonthStart(FFirstDate);
    // A provisional size. Once the window exists, FontChanged measures the font and SetSize puts
    // the real size in place.
    SetWidth(20);
    SetHeight(20);
    FShowTodayButton = true;
}

TqbBarDateNavigator::~TqbBarDateNavigator() {
    // The list keeps a plain pointer to this navigator, so it has to go first, while the navigator
    // is still whole.
    FMonthList.reset();
    StopArrowTimer();
}

void TqbBarDateNavigator::SetShowTodayButton(bool Value) {
    if (Value != FShowTodayButton) {
        FShowTodayButton = Value;
        if (HandleAllocated()) {
            // The buttons can add a strip to the popup's height. When the size stays the same
            // SetSize does nothing, so the Invalidate is still needed to redraw the strip.
            SetSize();
            Invalidate();
        }
    }
}

void TqbBarDateNavigator::SetShowClearButton(bool Value) {
    if (Value != FShowClearButton) {
        FShowClearButton = Value;
        if (HandleAllocated()) {
            SetSize();
            Invalidate();
        }
    }
}

// The effective style: csFlat becomes csUltraFlat when the combo itself is flat. Drawing and
// layout must ask here, as the stored style alone would miss this.
TqbBarCalendarStyle TqbBarDateNavigator::GetStyle() const {
    const TqbBarCalendarStyle style = GetStoredStyle();
    if (style == csFlat && FCombo != nullptr && FCombo->GetFlat()) {
        return csUltraFlat;
    }
    return style;
}

// DayOfWeek counts from 1 for Sunday. With a first day of 1 (Monday), a Monday gives 2 - 1 - 1 =
// 0, and a Sunday gives -1, which wraps to 6, the last column.
int TqbBarDateNavigator::ColOfDate(TDateTime Date) const {
    int col = DayOfWeek(qbDateOf(Date)) - qbBarFirstDayOfWeek() - 1;
    if (col < 0) {
        col += 7;
    }
    return col;
}

// The date in the top left cell. When the 1st falls in the first column the grid starts a whole
// week earlier, so at least one day of the previous month is always in view to click on.
TDateTime TqbBarDateNavigator::GetRealFirstDate() {
    const int col = ColOfDate(FFirstDate);
    return FFirstDate - (col == 0 ? 7 : col);
}

// The date in the bottom right cell, 41 days after GetRealFirstDate. For April 2024 with weeks
// starting on Monday, the 1st is in column 0: 30 April + 42 - 30 - 0 - 7 is 5 May, and the grid
// begins on 25 March.
TDateTime TqbBarDateNavigator::GetRealLastDate() {
    const TDateTime last = GetLastDate();
    const int days = qbGetDatePart(last, 3);
    const int col = ColOfDate(FFirstDate);
    return last + 42 - days - col - (col == 0 ? 7 : 0);
}

TDateTime TqbBarDateNavigator::GetLastDate() {
    const int year = qbGetDatePart(FFirstDate, 1);
    const int month = qbGetDatePart(FFirstDate, 2);
    if (year < 1) {
        return FFirstDate;
    }
    return EncodeDate(year, month, DaysInMonth(year, month));
}

// Any date of the wanted month will do, as it is reduced to the 1st. A date outside the calendar
// is ignored and the month shown stays.
void TqbBarDateNavigator::SetFirstDate(TDateTime Value) {
    if (!InDateRange(qbDateOf(Value))) {
        return;
    }
    TqbBarCustomCalendar::SetFirstDate(MonthStart(Value));
}

void TqbBarDateNavigator::SetSelFinish(TDateTime Value) {
    if (Value == FSelFinish) {
        return;
    }
    // Start and finish move together here, so the navigator's selection is a single day, and a
    // drag moves that day instead of stretching a period.
    FSelStart = Value;
    TqbBarCustomCalendar::SetSelFinish(Value);
}

// The null selection keeps the month shown: it lies in no month.
void TqbBarDateNavigator::CheckFirstDate() {
    const TDateTime sel = GetSelStart();
    if (IsNull(sel) || !InDateRange(qbDateOf(sel))) {
        return;
    }
    // Compares with the whole visible grid, so selecting a grey day of a neighbouring month
    // doesn't scroll. For an earlier date the month before it is tried first, and the next check
    // moves on if that grid ends too soon. With Monday first, February 2024 shows up to 10 March:
    // going back to 10 March shows February, while 20 March shows March.
    if (GetRealFirstDate() > sel) {
        SetFirstDate(ShiftMonths(sel, -1));
    }
    if (GetRealLastDate() < sel) {
        SetFirstDate(sel);
    }
}

TRect TqbBarDateNavigator::GetHeaderRect() {
    return TRect(0, 0, GetClientWidth(), FHeaderHeight);
}

TRect TqbBarDateNavigator::GetLeftArrowRect() {
    return TRect(1, 1, FColWidth - 1, FHeaderHeight - 1);
}

TRect TqbBarDateNavigator::GetRightArrowRect() {
    // Leaves out the extra pixel at the header's right end, where Paint draws a dark line if the
    // header isn't flat.
    const int n = GetStyle() == cs3D ? 1 : 0;
    const int w = GetClientWidth();
    return TRect(w - FColWidth, 1, w - 1 - n, FHeaderHeight - 1);
}

TRect TqbBarDateNavigator::GetMonthNameRect() {
    const int n = GetStyle() == cs3D ? 1 : 0;
    return TRect(FColWidth, 1, GetClientWidth() - FColWidth - n, FHeaderHeight - 1);
}

// PosToDateTime and Paint both take the grid from here, so the cell that is hit is the cell that
// is drawn. A change to the vertical layout must also be made in GetNavHeight and in Paint's
// innerTop and innerBottom.
TRect TqbBarDateNavigator::GetDaysRect() {
    const int n = GetStyle() == cs3D ? 1 : 0;
    const int top = FHeaderHeight + n + FDaysOfWeekHeight;
    return TRect(FSideWidth, top, FSideWidth + 7 * FColWidth, top + 6 * FRowHeight);
}

TRect TqbBarDateNavigator::GetTodayButtonRect() {
    if (!FPopupMode || !FShowTodayButton) {
        return TRect(0, 0, 0, 0);
    }
    const int w = GetClientWidth();
    const int top = GetClientHeight() - FButtonsRegionHeight + FButtonsOffset;
    // With both buttons the spare width is split into three equal gaps. In a client 180 wide with
    // two buttons of 60, the gap is 20: Today spans 20 to 80 and Clear 100 to 160. Clear is placed
    // from the right edge, so any pixels lost in the division end up between the buttons.
    const int gap = FShowClearButton ? (w - FTodayButtonWidth - FClearButtonWidth) / 3
                                     : (w - FTodayButtonWidth) / 2;
    return TRect(gap, top, gap + FTodayButtonWidth, top + FButtonsHeight);
}

TRect TqbBarDateNavigator::GetClearButtonRect() {
    if (!FPopupMode || !FShowClearButton) {
        return TRect(0, 0, 0, 0);
    }
    const int w = GetClientWidth();
    const int top = GetClientHeight() - FButtonsRegionHeight + FButtonsOffset;
    const int gap = FShowTodayButton ? (w - FTodayButtonWidth - FClearButtonWidth) / 3
                                     : (w - FClearButtonWidth) / 2;
    const int left = w - FClearButtonWidth - gap;
    return TRect(left, top, left + FClearButtonWidth, top + FButtonsHeight);
}

TDateTime TqbBarDateNavigator::PosToDateTime(TPoint P) {
    if (!HandleAllocated() || !GetClientRect().Contains(P)) {
        return qbNullDate;
    }
    const TRect days = GetDaysRect();
    // The cell sizes may still be zero before the font has been measured; the test keeps the
    // divisions below from dividing by zero.
    if (!days.Contains(P) || FColWidth <= 0 || FRowHeight <= 0) {
        return qbNullDate;
    }
    const int col = (P.x - days.Left) / FColWidth;
    const int row = (P.y - days.Top) / FRowHeight;
    const int first = ColOfDate(FFirstDate);
    // The same origin as GetRealFirstDate, plus seven days per row and one per column: row 1,
    // column 2 is nine days after the top left cell. Days of the neighbouring months are returned
    // too and can be selected.
    const TDateTime date = FFirstDate - first + 7 * row + col - (first == 0 ? 7 : 0);
    // The blank cells beyond the calendar's ends hold no date.
    return InDateRange(date) ? date : qbNullDate;
}

// Moves the view and leaves the selection alone, which may then lie outside the grid. In January
// of year 1 ShiftMonths returns the same date, so the step changes nothing.
void TqbBarDateNavigator::StepToPast() {
    SetFirstDate(ShiftMonths(FFirstDate, -1));
    Repaint();
}

void TqbBarDateNavigator::StepToFuture() {
    SetFirstDate(ShiftMonths(FFirstDate, 1));
    Repaint();
}

// FArrowTimer is nonzero exactly while a repeat is running, so calling this again does nothing. It
// is cleared even when the window is gone, as MouseMove and MouseUp take a nonzero value to mean
// that an arrow is held.
void TqbBarDateNavigator::StopArrowTimer() {
    if (FArrowTimer != 0) {
        if (HandleAllocated()) {
            KillTimer(GetHandle(), FArrowTimer);
        }
        FArrowTimer = 0;
    }
}

void TqbBarDateNavigator::DeactivateAll() {
    StopArrowTimer();
    FMonthList.reset();
    // Read before the flags are cleared: a redraw is needed only if a button is drawn pressed at
    // this moment.
    const bool repaint = FTodayPressed || FClearPressed;
    FTodayTracking = false;
    FTodayPressed = false;
    FClearTracking = false;
    FClearPressed = false;
    if (repaint && HandleAllocated()) {
        Invalidate();
    }
}

int TqbBarDateNavigator::GetNavWidth() {
    int nonClient = 0;
    if (HandleAllocated()) {
        RECT w{};
        ::GetWindowRect(GetHandle(), &w);
        RECT c{};
        ::GetClientRect(GetHandle(), &c);
        // The border's width is measured from the live window, because it depends on the window
        // styles and on what NCCalcSize took. Without a window it counts as 0.
        nonClient = (w.Right - w.Left) - (c.Right - c.Left);
    }
    return nonClient + 2 * FSideWidth + 7 * FColWidth;
}

int TqbBarDateNavigator::GetNavHeight() {
    int nonClient = 0;
    if (HandleAllocated()) {
        RECT w{};
        ::GetWindowRect(GetHandle(), &w);
        RECT c{};
        ::GetClientRect(GetHandle(), &c);
        nonClient = (w.Bottom - w.Top) - (c.Bottom - c.Top);
    }
    // Adds up the same rows that Paint draws: header, the extra line when not flat, weekday row,
    // six weeks and one closing pixel.
    int height =
        nonClient + FHeaderHeight + (IsFlat() ? 0 : 1) + FDaysOfWeekHeight + 6 * FRowHeight + 1;
    if (FPopupMode && GetShowButtonsArea()) {
        height += FButtonsRegionHeight;
    }
    return height;
}

void TqbBarDateNavigator::SetSize() {
    const int width = GetNavWidth();
    const int height = GetNavHeight();
    // This test ends a recursion: SetBounds brings a WM_SIZE, whose handler calls SetSize again,
    // and the second pass finds nothing to change. It also means that a size set from outside is
    // turned back into the one the font asks for.
    if (width != GetWidth() || height != GetHeight()) {
        SetBounds(GetLeft(), GetTop(), width, height);
    }
}

void TqbBarDateNavigator::FontChanged() {
    // Measured on the window's canvas: a font set before the window exists
    // is measured once CreateWnd has made it.
    if (!HandleAllocated()) {
        return;
    }
    TCanvas* canvas = GetCanvas();
    // The canvas measures with its own font, so the control's font has to be copied into it first.
    canvas->GetFont()->Assign(GetFont());
    const TSize zero = canvas->TextExtent("0");
    // A column is three digits wide, which leaves room around a two-digit day. If "0" measures 7
    // by 13, columns are 21 wide, the sides 14, rows 15 high, the header 17 (18 when flat) and the
    // weekday row 16, for a client width of 2 * 14 + 7 * 21 = 175.
    FColWidth = 3 * zero.cx;
    FSideWidth = 2 * zero.cx;
    FRowHeight = zero.cy + 2;
    FHeaderHeight = FRowHeight + 2 + (IsFlat() ? 1 : 0);
    FDaysOfWeekHeight = FRowHeight + 1;
    FTodayButtonWidth = canvas->TextWidth(qbBarTodayCaption()) + FColWidth;
    FClearButtonWidth = canvas->TextWidth(qbBarClearCaption()) + FColWidth;
    const int size = GetFont()->GetSize();
    // For a font of size 8 the offset is 4, the buttons are 20 high and the strip is 6 + 4 + 20 =
    // 30.
    FButtonsOffset = size / 2;
    FButtonsHeight = MulDiv(size, 5, 2);
    FButtonsRegionHeight = size * 3 / 4 + FButtonsOffset + FButtonsHeight;
    // Takes the WM_SIZE path to SetSize, so the new metrics reach the window's size straight away.
    SendMessageA(GetHandle(), WM_SIZE, 0, 0);
}

void TqbBarDateNavigator::CreateParams(TCreateParams& Params) {
    TqbBarCustomCalendar::CreateParams(Params);
    if (FPopupMode) {
        // Assigned, not added: the inherited styles are dropped for the popup, including the
        // WS_CLIPCHILDREN set by the base class. The client edge below must come after the ExStyle
        // assignment or it would be lost.
        Params.Style = WS_CHILD;
        if (!IsUltraFlat()) {
            Params.Style |= WS_DLGFRAME;
        }
        Params.ExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
        // Lets the system save the screen under the popup, so closing it needn't make the windows
        // beneath repaint.
        Params.WindowClass.style |= CS_SAVEBITS;
    }
    if (!IsFlat()) {
        Params.ExStyle |= WS_EX_CLIENTEDGE;
    }
}

void TqbBarDateNavigator::CreateWnd() {
    // The font has to be in place before the inherited CreateWnd, which sends the message that
    // measures it. A navigator without a combo, a current link or a bar keeps its own font and
    // takes over only the colour.
    TqbBarItemLink* link = FCombo != nullptr ? FCombo->GetCurItemLink() : nullptr;
    TCustomqbBarControl* bar = link != nullptr ? link->GetBarControl() : nullptr;
    if (bar != nullptr) {
        GetFont()->SetHandle(CloneFont(bar->GetEditFontHandle()));
    }
    GetFont()->SetColor(clWindowText);
    TqbBarCustomCalendar::CreateWnd();
    if (FPopupMode) {
        // A loose child: never activated, and drawing as focused.
        ::SetParent(GetHandle(), nullptr);
        TMessage focus{WM_SETFOCUS, 0, 0, 0};
        DefWndProc(focus);
    }
}

void TqbBarDateNavigator::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_DESTROY:
        // The timer must be killed while the handle still exists. The window can also be destroyed
        // and made again without the control being destroyed, as SetStyle does.
        StopArrowTimer();
        TqbBarCustomCalendar::Dispatch(Message);
        return;
    case WM_NCCALCSIZE:
        TqbBarCustomCalendar::Dispatch(Message);
        NCCalcSize(Message);
        return;
    case WM_NCPAINT:
        TqbBarCustomCalendar::Dispatch(Message);
        NCPaint();
        return;
    case WM_SIZE:
        TqbBarCustomCalendar::Dispatch(Message);
        SetSize();
        return;
    case CM_FONTCHANGED:
        TqbBarCustomCalendar::Dispatch(Message);
        FontChanged();
        return;
    case WM_TIMER:
        Timer(static_cast<UINT_PTR>(Message.WParam));
        return;
    default:
        TqbBarCustomCalendar::Dispatch(Message);
        return;
    }
}

void TqbBarDateNavigator::NCCalcSize(TMessage& Message) {
    if (!IsFlat()) {
        return;
    }
    // The message carries one of two structures: a parameter block whose first rectangle is the
    // proposed window when WParam is nonzero, otherwise a bare rectangle. Either way the rectangle
    // becomes the client area on return.
    RECT* r = Message.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0]
                                  : reinterpret_cast<RECT*>(Message.LParam);
    if (r != nullptr) {
        // Gives up one pixel on each side of the client area, which makes room for the frame drawn
        // by NCPaint.
        r->Left += 1;
        r->Top += 1;
        r->Right -= 1;
        r->Bottom -= 1;
    }
}

void TqbBarDateNavigator::NCPaint() {
    if (!HandleAllocated() || !IsFlat()) {
        return;
    }
    RECT w{};
    ::GetWindowRect(GetHandle(), &w);
    RECT c{};
    ::GetClientRect(GetHandle(), &c);
    // A window DC has its origin at the window's top left corner, so the rectangle starts at 0, 0
    // and not at screen coordinates.
    RECT r{0, 0, w.Right - w.Left, w.Bottom - w.Top};
    HDC dc = GetWindowDC(GetHandle());
    if (IsUltraFlat()) {
        FrameRect(dc, &r, SysBrush(COLOR_BTNSHADOW));
    } else {
        // Puts the sunken line in the innermost border pixel, right next to the client area. With
        // 8 non-client pixels across, each side has 4, and the inset is 3; with 2 in all it is 0.
        const int inset = ((r.Right - r.Left) - (c.Right - c.Left)) / 2 - 1;
        RECT edge{r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset};
        DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    }
    ReleaseDC(GetHandle(), dc);
}

// The ultra-flat look ignores Pressed. In the other styles a pressed button gets a pushed frame
// and its caption moves one pixel right and down. The raised edge is built from single lines whose
// ends overlap, so their order decides the corner pixels.
void TqbBarDateNavigator::DrawButton(HDC DC, TRect R, const AnsiString& Caption, bool Pressed) {
    int shift = 0;
    if (IsUltraFlat()) {
        RECT outer = R;
        FrameRect(DC, &outer, SysBrush(COLOR_BTNSHADOW));
        RECT inner{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
        FrameRect(DC, &inner, SysBrush(COLOR_BTNFACE));
    } else if (Pressed) {
        RECT rect = R;
        DrawFrameControl(DC, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
        shift = 1;
    } else {
        const COLORREF text = GetSysColor(COLOR_BTNTEXT);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        HLine(DC, R.Left, R.Right, R.Bottom - 1, text);
        VLine(DC, R.Right - 1, R.Top, R.Bottom, text);
        HLine(DC, R.Left, R.Right - 1, R.Top, face);
        VLine(DC, R.Left, R.Top, R.Bottom - 1, face);
        HLine(DC, R.Left + 1, R.Right - 1, R.Bottom - 2, shadow);
        VLine(DC, R.Right - 2, R.Top + 1, R.Bottom - 1, shadow);
        VLine(DC, R.Left + 1, R.Top + 1, R.Bottom - 2, light);
        HLine(DC, R.Left + 1, R.Right - 2, R.Top + 1, light);
        FillColor(DC, TRect(R.Right - 2, R.Top + 1, R.Right - 1, R.Top + 2), face);
    }
    SetTextColor(DC, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(DC, GetSysColor(COLOR_BTNFACE));
    // The caption's opaque fill also paints the button's face; keeping it 2 pixels inside leaves
    // the edges just drawn untouched.
    CentredText(DC, TRect(R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2), Caption, shift, shift);
}

void TqbBarDateNavigator::Paint() {
    HDC dc = GetCanvas()->GetHandle();
    if (dc == nullptr) {
        return;
    }
    GetCanvas()->GetFont()->Assign(GetFont());
    SelectObject(dc, GetCanvas()->GetFont()->GetHandle());
    const int w = GetClientWidth();
    const int h = GetClientHeight();
    const bool flat = IsFlat();
    const bool ultraFlat = IsUltraFlat();
    const TqbBarCalendarStyle style = GetStyle();
    const int n = style == cs3D ? 1 : 0;
    // Starts as the whole client area. Each part painted below is taken out of it, and what
    // remains is filled at the end, so pixels are mostly painted once.
    HRGN region = CreateRectRgn(0, 0, w, h);
    const int innerTop = FHeaderHeight + n;
    const int innerBottom = innerTop + FDaysOfWeekHeight + 6 * FRowHeight + 1;
    // 1. The day grid and the weekday row.
    Subtract(region, TRect(FSideWidth, innerTop, w - FSideWidth, innerBottom - 1));

    // 2. The header.
    TRect header = GetHeaderRect();
    Subtract(region, TRect(header.Left, header.Top, header.Right, header.Bottom + (flat ? 0 : 1)));
    // An odd height gives the triangle a single middle row for its tip. A header of 17 gives 8,
    // raised to 9, and the tip sits 4 rows below the top.
    int arrow = FHeaderHeight / 2;
    if (arrow % 2 == 0) {
        arrow += 1;
    }
    const COLORREF btnText = GetSysColor(COLOR_BTNTEXT);
    if (!flat) {
        HLine(dc, header.Left, header.Right, header.Bottom, btnText);
        VLine(dc, header.Right - 1, header.Top, header.Bottom, btnText);
        header.Right -= 1;
    }
    // Each branch shrinks the header by the edge it has drawn, because the caption later fills the
    // remaining rectangle opaquely.
    if (ultraFlat) {
        FillWith(dc, TRect(header.Left, header.Bottom - 1, header.Right, header.Bottom),
                 SysBrush(COLOR_BTNSHADOW));
        header.Bottom -= 1;
    } else {
        RECT edge = header;
        DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
        header = TRect(header.Left + 1, header.Top + 1, header.Right - 1, header.Bottom - 1);
    }

    // 3. The arrows, kept out of the caption's opaque fill.
    const int saved = SaveDC(dc);
    HPEN pen = CreatePen(PS_SOLID, 1, btnText);
    HBRUSH brush = CreateSolidBrush(btnText);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    const int top = (header.Top + header.Bottom - arrow) / 2;
    const int mid = top + arrow / 2;
    const int leftSide = header.Left + FSideWidth - 2;
    const POINT leftArrow[3] = {
        {leftSide, top}, {leftSide, top + arrow - 1}, {leftSide - arrow / 2, mid}};
    Polygon(dc, leftArrow, 3);
    const int rightSide = header.Right - FSideWidth + 1;
    const POINT rightArrow[3] = {
        {rightSide, top}, {rightSide, top + arrow - 1}, {rightSide + arrow / 2, mid}};
    Polygon(dc, rightArrow, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    // A polygon region leaves out its right and bottom edges, whereas Polygon draws its outline
    // with the pen. The clip triangles are therefore slightly larger than the arrows; with equal
    // corners the caption's fill would eat into the outline.
    const POINT leftClip[3] = {
        {leftSide + 1, top - 1}, {leftSide + 1, top + arrow}, {leftSide - arrow / 2, mid}};
    const POINT rightClip[3] = {
        {rightSide, top - 1}, {rightSide, top + arrow}, {rightSide + arrow / 2 + 1, mid}};
    for (const POINT* clip : {leftClip, rightClip}) {
        HRGN part = CreatePolygonRgn(clip, 3, WINDING);
        ExtSelectClipRgn(dc, part, RGN_DIFF);
        DeleteObject(part);
    }

    // 4. The month caption.
    SetTextColor(dc, btnText);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    CentredText(dc, header, MonthCaption(FFirstDate), 0, 0);
    RestoreDC(dc, saved);
    SelectObject(dc, GetCanvas()->GetFont()->GetHandle());

    // 5. The weekday row.
    const int rowBottom = innerTop + FDaysOfWeekHeight - 2;
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    FillColor(dc, TRect(FSideWidth - 8, innerTop, FSideWidth, rowBottom + 2), window);
    FillColor(dc, TRect(w - FSideWidth, innerTop, w - FSideWidth + 8, rowBottom + 2), window);
    HLine(dc, FSideWidth, w - FSideWidth, rowBottom, GetSysColor(COLOR_BTNSHADOW));
    HLine(dc, FSideWidth, w - FSideWidth, rowBottom + 1, window);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, window);
    for (int col = 0; col < 7; ++col) {
        // The modulo wraps the names round the week: with a first day of 1, column 6 takes entry
        // 0. SubString counts from 1, so this is the first character.
        const AnsiString name =
            FormatSettings.ShortDayNames[(qbBarFirstDayOfWeek() + col) % 7].SubString(1, 1);
        const int left = FSideWidth + col * FColWidth;
        RightText(dc, TRect(left, innerTop, left + FColWidth, rowBottom), name, 3);
    }

    // 6. The day cells.
    const TRect days = GetDaysRect();
    const TDateTime first = GetRealFirstDate();
    const TDateTime selStart = GetSelStart();
    const TDateTime selFinish = GetSelFinish();
    const TDateTime today = Date();
    const int month = qbGetDatePart(FFirstDate, 2);
    TqbBarManager* manager = FCombo != nullptr ? FCombo->GetBarManager() : nullptr;
    for (int col = 0; col < 7; ++col) {
        for (int row = 0; row < 6; ++row) {
            const TDateTime date = first + 7 * row + col;
            TRect cell(days.Left + col * FColWidth, days.Top + row * FRowHeight,
                       days.Left + (col + 1) * FColWidth, days.Top + (row + 1) * FRowHeight);
            // The null test comes first because a null start would otherwise compare like an
            // ordinary date. Both ends are included.
            const bool selected = !IsNull(selStart) && selStart <= date && date <= selFinish;
            if (date == today) {
                HBRUSH frame = CreateSolidBrush(kTodayFrameColor);
                RECT r = cell;
                FrameRect(dc, &r, frame);
                DeleteObject(frame);
                // The cell shrinks by one pixel on each side, so that the opaque fill of the day's
                // text doesn't cover the frame.
                cell = TRect(cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1);
            }
            COLORREF back = window;
            if (selected && ultraFlat) {
                back = manager != nullptr ? manager->GetFlatToolbarsSelColor()
                                          : GetSysColor(COLOR_BTNFACE);
            } else if (selected) {
                back = GetSysColor(style == cs3D ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
            }
            COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
            // Grey applies to unselected days of other months only; a selected one gets the
            // selection's text colour, to stay legible on the selection's background.
            if (!selected && qbGetDatePart(date, 2) != month) {
                text = GetSysColor(COLOR_GRAYTEXT);
            } else if (selected && style == cs3D) {
                text = GetSysColor(COLOR_HIGHLIGHTTEXT);
            } else if (selected && !ultraFlat) {
                // The button face is nearly white: its own text colour
                // keeps the selected day readable.
                text = GetSysColor(COLOR_BTNTEXT);
            }
            SetTextColor(dc, text);
            SetBkColor(dc, back);
            // Days beyond the calendar's ends (around 1 January 1 and
            // 31 December 9999) stay blank.
            const int day = qbGetDatePart(date, 3);
            RightText(dc, cell, day > 0 ? IntToStr(day) : AnsiString(), 3);
        }
    }

    // 7. and 8. The button area.
    if (FPopupMode && GetShowButtonsArea()) {
        const int y = h - FButtonsRegionHeight - 1;
        HLine(dc, FSideWidth, w - FSideWidth, y, GetSysColor(COLOR_BTNSHADOW));
        Subtract(region, TRect(FSideWidth, y, w - FSideWidth, y + 1));
        if (FShowTodayButton) {
            const TRect r = GetTodayButtonRect();
            Subtract(region, r);
            DrawButton(dc, r, qbBarTodayCaption(), FTodayPressed);
        }
        if (FShowClearButton) {
            const TRect r = GetClearButtonRect();
            Subtract(region, r);
            DrawButton(dc, r, qbBarClearCaption(), FClearPressed);
        }
    }
    // Fills whatever no step has painted. The background is never erased, so old pixels would stay
    // there otherwise.
    FillRgn(dc, region, SysBrush(COLOR_WINDOW));
    DeleteObject(region);
}

// Paints at once instead of waiting for the next paint message, so the pressed look keeps up with
// the mouse. Just the button's rectangle is invalidated.
void TqbBarDateNavigator::RepaintButton(const TRect& R) {
    if (HandleAllocated()) {
        RECT r = R;
        InvalidateRect(GetHandle(), &r, FALSE);
        ::UpdateWindow(GetHandle());
    }
}

void TqbBarDateNavigator::CancelAll() {
    // The inherited call sends a release that passes through MouseUp, which ends whichever
    // tracking it finds first. DeactivateAll then clears whatever that left over.
    TqbBarCustomCalendar::CancelAll();
    DeactivateAll();
}

void TqbBarDateNavigator::DblClick() {
    TqbBarCustomCalendar::DblClick();
    if (FPopupMode || !HandleAllocated()) {
        return;
    }
    POINT p{};
    // DblClick has no coordinates, so the cursor position is used. A double click on the header or
    // the blank sides must not close the dialog.
    GetCursorPos(&p);
    ::ScreenToClient(GetHandle(), &p);
    if (IsNull(PosToDateTime(TPoint(p.x, p.y)))) {
        return;
    }
    if (FCombo != nullptr && FCombo->GetDialogForm() != nullptr) {
        FCombo->GetDialogForm()->SetModalResult(mrOk);
    }
}

void TqbBarDateNavigator::KeyDown(WORD& Key, TShiftState Shift) {
    TqbBarCustomCalendar::KeyDown(Key, Shift);
    if (!FPopupMode) {
        return;
    }
    if (Key == VK_RETURN) {
        // With the month list open, Return does not report a date.
        if (FMonthList == nullptr) {
            DoDateTimeChanged();
        }
        return;
    }
    TDateTime sel = GetSelStart();
    // With nothing selected, the keys move from today.
    if (IsNull(sel)) {
        sel = Date();
    }
    sel = qbDateOf(sel);
    // True for Ctrl alone; Ctrl with Shift takes the plain Home and End path, which moves within
    // the week.
    const bool ctrlOnly = Shift == TShiftState{ssCtrl};
    TDateTime target = qbNullDate;
    switch (Key) {
    case VK_PRIOR:
        target = ShiftMonths(sel, -1);
        break;
    case VK_NEXT:
        target = ShiftMonths(sel, 1);
        break;
    case VK_LEFT:
        target = sel - 1;
        break;
    case VK_RIGHT:
        target = sel + 1;
        break;
    case VK_UP:
        target = sel - 7;
        break;
    case VK_DOWN:
        target = sel + 7;
        break;
    case VK_HOME:
        target = ctrlOnly ? MonthStart(sel) : sel - ColOfDate(sel);
        break;
    case VK_END:
        if (ctrlOnly) {
            const TDateTime start = MonthStart(sel);
            // The 1st plus the month's length less one: 1 February 2024 + 29 - 1 is the 29th.
            target = start + DaysInMonth(qbGetDatePart(start, 1), qbGetDatePart(start, 2)) - 1;
        } else {
            target = sel + 6 - ColOfDate(sel);
        }
        break;
    default:
        return;
    }
    // A move past either end of the calendar is ignored, as with Left on 1 January of year 1.
    // SetSelStart scrolls the month if the new day isn't in view.
    if (InDateRange(target)) {
        SetSelStart(target);
    }
}

void TqbBarDateNavigator::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Kept until the release, so that MouseUp can tell the second release of a double click from
    // the first and not report the date twice.
    FDoublePress = Shift.Contains(ssDouble);
    if (Button == mbLeft && FPopupMode && HandleAllocated()) {
        if (FShowTodayButton && ContainsPoint(GetTodayButtonRect(), X, Y)) {
            // Tracking says that the press began on this button and lasts until the release;
            // Pressed says whether the pointer is over it now. The return keeps the press from
            // reaching the day selection.
            FTodayTracking = true;
            FTodayPressed = true;
            RepaintButton(GetTodayButtonRect());
            return;
        }
        if (FShowClearButton && ContainsPoint(GetClearButtonRect(), X, Y)) {
            FClearTracking = true;
            FClearPressed = true;
            RepaintButton(GetClearButtonRect());
            return;
        }
        if (GetShowButtonsArea() && Y >= GetClientHeight() - FButtonsRegionHeight) {
            return;
        }
    }
    const TqbLifeToken self(this);
    TqbBarCustomCalendar::MouseDown(Button, Shift, X, Y);
    if (!self.Alive() || Button != mbLeft || !HandleAllocated()) {
        return;
    }
    if (ContainsPoint(GetMonthNameRect(), X, Y)) {
        // The list lives only as long as the button is down. This window keeps receiving the
        // mouse: MouseMove passes positions on to the list, and MouseUp reads the row and destroys
        // it.
        FMonthList = std::make_unique<TAMonthListBox>(this);
        TAMonthListBox* list = FMonthList.get();
        list->SetParent(this);
        list->SetFont(GetFont());
        list->HandleNeeded();
        // Makes the list work out its row height and bounds now, since its width and height are
        // read below to centre it.
        SendMessageA(list->GetHandle(), CM_FONTCHANGED, 0, 0);
        // Three months back puts the month shown in the fourth of the seven rows, in the middle.
        // As the list is centred on the caption, that row opens over the month's name.
        list->SetTopDate(ShiftMonths(FFirstDate, -3));
        const TRect name = GetMonthNameRect();
        POINT centre{(name.Left + name.Right) / 2, (name.Top + name.Bottom) / 2};
        ::ClientToScreen(GetHandle(), &centre);
        const int lw = list->GetWidth();
        const int lh = list->GetHeight();
        // Placed and shown without activation, so the focus stays where it was.
        SetWindowPos(list->GetHandle(), HWND_TOPMOST, centre.x - lw / 2, centre.y - lh / 2, lw, lh,
                     SWP_NOACTIVATE);
        ShowWindow(list->GetHandle(), SW_SHOWNOACTIVATE);
        list->SetVisibleFlag(true);
        return;
    }
    const bool left = ContainsPoint(GetLeftArrowRect(), X, Y);
    const bool right = ContainsPoint(GetRightArrowRect(), X, Y);
    if (left) {
        StepToPast();
    } else if (right) {
        StepToFuture();
    }
    // The step above is the immediate one; the timer adds the repeats. Stepping repaints, hence
    // the check that the control still exists.
    if ((left || right) && FArrowTimer == 0 && self.Alive()) {
        const UINT_PTR id = left ? kLeftArrowTimer : kRightArrowTimer;
        if (SetTimer(GetHandle(), id, kArrowRepeat, nullptr) != 0) {
            // Stored only if the timer was really made. Otherwise MouseMove and MouseUp would act
            // as if a repeat were running.
            FArrowTimer = id;
        }
    }
}

void TqbBarDateNavigator::Timer(UINT_PTR Id) {
    // KillTimer doesn't remove a tick that is already queued. Such a late tick finds FArrowTimer
    // at 0 and is dropped.
    if (Id != FArrowTimer || FArrowTimer == 0 || !HandleAllocated()) {
        return;
    }
    POINT p{};
    GetCursorPos(&p);
    ::ScreenToClient(GetHandle(), &p);
    const TRect arrow = Id == kLeftArrowTimer ? GetLeftArrowRect() : GetRightArrowRect();
    // With the pointer off the arrow the timer keeps running but doesn't step, so moving back on
    // resumes the repeat.
    if (!ContainsPoint(arrow, p.x, p.y)) {
        return;
    }
    if (Id == kLeftArrowTimer) {
        StepToPast();
    } else {
        StepToFuture();
    }
}

void TqbBarDateNavigator::MouseMove(TShiftState Shift, int X, int Y) {
    // One press starts one kind of tracking, and the tests run in order: arrow, month list,
    // button, then the day drag of the base class. The first three return, so they can't change
    // the selected day.
    if (FArrowTimer != 0) {
        return;
    }
    if (FMonthList != nullptr) {
        if (FMonthList->HandleAllocated() && HandleAllocated()) {
            // The position is relative to this window and may lie outside it. It goes through
            // screen coordinates to become a point in the list.
            POINT p{X, Y};
            ::ClientToScreen(GetHandle(), &p);
            ::ScreenToClient(FMonthList->GetHandle(), &p);
            FMonthList->TrackMove(p.x, p.y);
        }
        return;
    }
    if (FTodayTracking || FClearTracking) {
        const TRect r = FTodayTracking ? GetTodayButtonRect() : GetClearButtonRect();
        // A reference to the flag of the tracked button, so the assignment below changes the
        // member. The repaint happens only when the pointer crosses the button's edge.
        bool& pressed = FTodayTracking ? FTodayPressed : FClearPressed;
        const bool over = ContainsPoint(r, X, Y);
        if (over != pressed) {
            pressed = over;
            RepaintButton(r);
        }
        return;
    }
    TqbBarCustomCalendar::MouseMove(Shift, X, Y);
}

void TqbBarDateNavigator::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TqbLifeToken self(this);
    // Releasing an arrow ends the repeat and nothing else: no date is chosen and the change event
    // isn't raised.
    if (FArrowTimer != 0) {
        StopArrowTimer();
        return;
    }
    if (FMonthList != nullptr) {
        // Read before the reset, which destroys the list. It is null when no row was highlighted
        // at the release, and then the month shown stays.
        const TDateTime month = FMonthList->GetDate();
        FMonthList.reset();
        if (!IsNull(month)) {
            SetFirstDate(month);
            Repaint();
        }
        return;
    }
    bool onButton = false;
    if (FTodayTracking || FClearTracking) {
        const bool today = FTodayTracking;
        const bool pressed = today ? FTodayPressed : FClearPressed;
        // The flags are cleared before the repaint, so that the button is drawn raised again.
        FTodayTracking = false;
        FClearTracking = false;
        FTodayPressed = false;
        FClearPressed = false;
        // Sliding off the button before letting go cancels the click, leaving the selection as it
        // was.
        if (!pressed) {
            return;
        }
        RepaintButton(today ? GetTodayButtonRect() : GetClearButtonRect());
        // Clear passes the null date, which empties the selection but keeps the month in view;
        // Today also brings its month into view if needed.
        SetSelStart(today ? Date() : qbNullDate);
        onButton = true;
        if (!self.Alive()) {
            return;
        }
    }
    TqbBarCustomCalendar::MouseUp(Button, Shift, X, Y);
    if (!self.Alive() || Button != mbLeft) {
        return;
    }
    if (FDoublePress) {
        // The second release of a double click: the first one chose.
        FDoublePress = false;
        return;
    }
    const TPoint p(X, Y);
    const bool inside = HandleAllocated() && GetClientRect().Contains(p);
    // A button holds no date of its own, so onButton lets its click count as a choice. Any other
    // release must land on a day, or the selection from before the press comes back.
    if (inside && (onButton || !IsNull(PosToDateTime(p)))) {
        DoDateTimeChanged();
    } else {
        SetSelStart(FAnchorDate);
    }
}

// ---------------------------------------------------------------------------
// The month list

TAMonthListBox::TAMonthListBox(TqbBarDateNavigator* Navigator)
    : TCustomControl(nullptr), FNavigator(Navigator) {
    SetVisible(false);
}

TAMonthListBox::~TAMonthListBox() {
    StopTimer();
}

void TAMonthListBox::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    // Replaces the inherited style to make a bordered popup, which can extend beyond the
    // navigator's own area.
    Params.Style = WS_POPUP | WS_BORDER;
    Params.ExStyle = WS_EX_TOPMOST;
    Params.WindowClass.style |= CS_SAVEBITS;
}

void TAMonthListBox::SetTopDate(TDateTime Value) {
    FTopDate = Value;
    if (HandleAllocated()) {
        Invalidate();
    }
}

void TAMonthListBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_ERASEBKGND:
        Message.Result = 1;
        return;
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(Message);
        // Matches the height of the navigator's month name area, which leaves one pixel free above
        // and below. The border is part of the window's size, so its width is added on both sides
        // to leave exactly seven rows inside: a header of 17 gives rows of 15 and a client height
        // of 105.
        FItemHeight = FNavigator->GetHeaderHeight() - 2;
        SetBounds(GetLeft(), GetTop(),
                  2 * GetSystemMetrics(SM_CXBORDER) + 6 * FNavigator->GetCellWidth(),
                  2 * GetSystemMetrics(SM_CYBORDER) + 7 * FItemHeight);
        return;
    case WM_TIMER:
        if (static_cast<UINT_PTR>(Message.WParam) == FTimerId && FTimerId != 0) {
            // The timer id carries the direction: 1 to 4 scroll to earlier months, 6 to 9 to later
            // ones.
            FTopDate = ShiftMonths(FTopDate, FTimerId < 6 ? -1 : 1);
            Repaint();
        }
        return;
    case WM_DESTROY:
        // Stops the scrolling while the window handle is still there to kill the timer with.
        StopTimer();
        TCustomControl::Dispatch(Message);
        return;
    default:
        TCustomControl::Dispatch(Message);
        return;
    }
}

void TAMonthListBox::StopTimer() {
    if (FTimerId != 0) {
        if (HandleAllocated()) {
            KillTimer(GetHandle(), FTimer);
        }
        FTimer = 0;
        FTimerId = 0;
    }
}

// A negative row means "none" and is accepted, so TrackMove can pass the old selection without
// testing it.
void TAMonthListBox::InvalidateRow(int Row) {
    if (Row < 0 || !HandleAllocated()) {
        return;
    }
    RECT r{0, Row * FItemHeight, GetClientWidth(), (Row + 1) * FItemHeight};
    InvalidateRect(GetHandle(), &r, FALSE);
}

// The month of the highlighted row, counted from FTopDate and reduced to its 1st. Null if no row
// is highlighted, which MouseUp takes as no choice.
TDateTime TAMonthListBox::GetDate() const {
    if (FSelectedRow < 0 || IsNull(FTopDate)) {
        return qbNullDate;
    }
    return MonthStart(ShiftMonths(FTopDate, FSelectedRow));
}

// Takes a position in the list's client coordinates, inside or out. Inside it highlights a row;
// above or below it drops the highlight and scrolls, faster the further away the pointer is.
void TAMonthListBox::TrackMove(int X, int Y) {
    if (!HandleAllocated() || FItemHeight <= 0) {
        return;
    }
    const int h = GetClientHeight();
    if (GetClientRect().Contains(TPoint(X, Y))) {
        StopTimer();
        const int row = std::clamp(Y / FItemHeight, 0, 6);
        if (row != FSelectedRow) {
            InvalidateRow(FSelectedRow);
            FSelectedRow = row;
            InvalidateRow(row);
        }
        return;
    }
    if (FSelectedRow >= 0) {
        InvalidateRow(FSelectedRow);
        FSelectedRow = -1;
    }
    // The first pixel beyond either edge is 1 away.
    const int d = Y < 0 ? Y : Y >= h ? Y - h + 1 : 0;
    // One step of speed for leaving the list and another for each full 12 pixels, up to 4. With d
    // = 1 the speed is 1, with d = 30 it is 2 + 1 = 3, and with d = -13 it is -2. Beside the list
    // d is 0, so scrolling stops.
    int speed = d / 12 + (d > 0 ? 1 : d < 0 ? -1 : 0);
    speed = std::clamp(speed, -4, 4);
    if (speed == 0) {
        StopTimer();
        return;
    }
    // Shifted by 5 to make a positive id: -4 to -1 become 1 to 4, and 1 to 4 become 6 to 9.
    // WM_TIMER reads the direction back by comparing with 6, so the two must change together.
    const auto id = static_cast<UINT_PTR>(speed + 5);
    // At an unchanged speed the timer runs on. Restarting it on every mouse move would keep
    // putting off the next tick.
    if (id == FTimerId) {
        return;
    }
    StopTimer();
    // Milliseconds per month for speeds 1 to 4. The speed is nonzero and clamped here, so the
    // index stays within 0 to 3.
    static const UINT intervals[4] = {500, 250, 100, 50};
    FTimer = SetTimer(GetHandle(), id, intervals[std::abs(speed) - 1], nullptr);
    // If no timer could be made the id stays 0, so the next move tries again instead of assuming
    // that one is running.
    FTimerId = FTimer != 0 ? id : 0;
}

void TAMonthListBox::Paint() {
    HDC dc = GetCanvas()->GetHandle();
    if (dc == nullptr) {
        return;
    }
    GetCanvas()->GetFont()->Assign(GetFont());
    SelectObject(dc, GetCanvas()->GetFont()->GetHandle());
    const int w = GetClientWidth();
    SetBkMode(dc, TRANSPARENT);
    for (int row = 0; row < 7; ++row) {
        // The highlighted row swaps the window's text and background colours.
        const bool hot = row == FSelectedRow;
        RECT r{0, row * FItemHeight, w, (row + 1) * FItemHeight};
        FillRect(dc, &r, SysBrush(hot ? COLOR_WINDOWTEXT : COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(hot ? COLOR_WINDOW : COLOR_WINDOWTEXT));
        const AnsiString text = MonthCaption(ShiftMonths(FTopDate, row));
        DrawTextA(dc, text.c_str(), static_cast<int>(text.Length()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    RECT rest{0, 7 * FItemHeight, w, GetClientHeight()};
    // Covers any strip below the seventh row, since the background isn't erased. At the size set
    // for the font there is normally none.
    if (rest.Bottom > rest.Top) {
        FillRect(dc, &rest, SysBrush(COLOR_WINDOW));
    }
}
