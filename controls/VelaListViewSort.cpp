// The list view's sorting by a column with its comparison styles, the
// column-click hook and the header's filter bar.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"

#include "platform/rtl/ClockService.h"
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstring>

using namespace vela_listview;

// ---------------------------------------------------------------------------
// Comparison of two cell texts

namespace {

// The text without the first occurrence of `part` (unchanged when empty).
AnsiString WithoutFirst(const AnsiString& text, const AnsiString& part) {
    if (part.IsEmpty()) {
        return text;
    }
    const int at = text.Pos(part);
    if (at <= 0) {
        return text;
    }
    AnsiString out = text;
    out.Delete(at, part.Length());
    return out;
}

int Sign(double a, double b) {
    return a > b ? 1 : a < b ? -1 : 0;
}

// Ordinal byte comparison: 1 when a is greater, 0 when equal, -1 otherwise.
int CompareBytes(const AnsiString& a, const AnsiString& b) {
    const size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0) {
        return c > 0 ? 1 : -1;
    }
    return a.size() > b.size() ? 1 : a.size() < b.size() ? -1 : 0;
}

// A number of a numeric or financial cell: prefix and suffix taken off,
// with `financial` every thousands separator too, the locale's decimal
// separator read as ".". An empty text is 0; false when the rest is no
// number.
bool CellNumber(AnsiString text, const AnsiString& prefix, const AnsiString& suffix, bool financial,
                double& value) {
    text = WithoutFirst(WithoutFirst(text, prefix), suffix);
    const char thousands = FormatSettings.ThousandSeparator;
    if (financial && thousands != '\0') {
        AnsiString kept;
        for (char c : text.std_str()) {
            if (c != thousands) {
                kept += c;
            }
        }
        text = kept;
    }
    const char decimal = FormatSettings.DecimalSeparator;
    if (decimal != '.') {
        const int at = text.Pos(AnsiString(decimal));
        if (at > 0) {
            text[at] = '.';
        }
    }
    if (text.IsEmpty()) {
        value = 0;
        return true;
    }
    return TryStrToFloat(text, value) && std::isfinite(value);
}

// Reads an unsigned decimal number at s[i]; false when there is none.
bool ReadNumber(const std::string& s, size_t& i, int& value) {
    const size_t start = i;
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = std::min<long long>(v * 10 + (s[i] - '0'), 1000000);
        ++i;
    }
    value = static_cast<int>(v);
    return i > start;
}

void SkipBlanks(const std::string& s, size_t& i) {
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
}

// The class library's date-and-time conversion under FormatSettings: a date
// of two or three numbers between date separators in the order of the short
// date format (the current year when it has two; a two-digit year in
// 1950..2049), then optionally a time h:nn[:ss] with AM or PM; or a time
// alone. Blanks around are allowed.
bool TryStrToDateTime(const AnsiString& text, TDateTime& value) {
    const std::string s(text.data(), text.size());
    size_t i = 0;
    SkipBlanks(s, i);
    int n[3] = {0, 0, 0};
    int count = 0;
    const size_t start = i;
    if (!ReadNumber(s, i, n[0])) {
        return false;
    }
    count = 1;
    const char dateSep = FormatSettings.DateSeparator;
    TDateTime date = 0;
    bool hasDate = false;
    if (i < s.size() && s[i] == dateSep) {
        while (count < 3 && i < s.size() && s[i] == dateSep) {
            ++i;
            if (!ReadNumber(s, i, n[count])) {
                return false;
            }
            ++count;
        }
        if (i < s.size() && s[i] == dateSep) {
            return false;
        }
        // The order of day, month and year from the short date format.
        const AnsiString fmt = FormatSettings.ShortDateFormat.LowerCase();
        const int d = fmt.Pos("d");
        const int m = fmt.Pos("m");
        const int y = fmt.Pos("y");
        int year = 0;
        int month = 0;
        int day = 0;
        if (count == 2) {
            int thisYear = 0;
            int ignored = 0;
            DecodeDate(Now(), thisYear, ignored, ignored);
            year = thisYear;
            month = m < d ? n[0] : n[1];
            day = m < d ? n[1] : n[0];
        } else if (y > 0 && y < m && y < d) {
            year = n[0];
            month = m < d ? n[1] : n[2];
            day = m < d ? n[2] : n[1];
        } else if (d > 0 && d < m) {
            day = n[0];
            month = n[1];
            year = n[2];
        } else {
            month = n[0];
            day = n[1];
            year = n[2];
        }
        if (count == 3 && year < 100) {
            year += year < 50 ? 2000 : 1900;
        }
        if (!TryEncodeDate(year, month, day, date)) {
            return false;
        }
        hasDate = true;
        SkipBlanks(s, i);
        if (i == s.size()) {
            value = date;
            return true;
        }
    } else {
        i = start;
    }
    // The time.
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!ReadNumber(s, i, hour)) {
        return false;
    }
    const char timeSep = FormatSettings.TimeSeparator;
    if (i >= s.size() || s[i] != timeSep) {
        return false;
    }
    ++i;
    if (!ReadNumber(s, i, minute)) {
        return false;
    }
    if (i < s.size() && s[i] == timeSep) {
        ++i;
        if (!ReadNumber(s, i, second)) {
            return false;
        }
    }
    SkipBlanks(s, i);
    const std::string rest = AnsiString(s.substr(i)).UpperCase().std_str();
    if (rest == "AM" || rest == "PM") {
        if (hour < 1 || hour > 12) {
            return false;
        }
        hour = hour % 12 + (rest == "PM" ? 12 : 0);
    } else if (!rest.empty()) {
        return false;
    }
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, 0, time)) {
        return false;
    }
    value = hasDate ? date + time : time;
    return true;
}

// Where the next part of a short date ends: the first "-", else the first
// "/", else the first "."; 0 when none.
int ShortDateSeparator(const AnsiString& text) {
    for (const char* sep : {"-", "/", "."}) {
        const int at = text.Pos(sep);
        if (at > 0) {
            return at;
        }
    }
    return 0;
}

// A short date d-m-y (eu) or m-d-y as a serial; a year of 25 or less is
// 20yy, any other 19yy (four-digit years shift as well, keeping their
// order). 0 for a text without two separators or an impossible date.
TDateTime ShortDate(const AnsiString& text, bool eu) {
    AnsiString rest = text;
    int parts[3] = {0, 0, 0};
    for (int k = 0; k < 2; ++k) {
        const int at = ShortDateSeparator(rest);
        if (at <= 0) {
            return 0;
        }
        if (!TryStrToInt(rest.SubString(1, at - 1), parts[k])) {
            return 0;
        }
        rest = rest.SubString(at + 1, rest.Length() - at);
    }
    if (!TryStrToInt(rest, parts[2])) {
        return 0;
    }
    const int day = eu ? parts[0] : parts[1];
    const int month = eu ? parts[1] : parts[0];
    int year = parts[2];
    if (year < 0 || year > 9999) {
        return 0;
    }
    year += year <= 25 ? 2000 : 1900;
    TDateTime date = 0;
    return TryEncodeDate(year, month, day, date) ? date : 0;
}

TDateTime DateOf(const AnsiString& text) {
    TDateTime value = 0;
    return TryStrToDateTime(text, value) ? value : 0;
}

// What a sort passes to its comparison as the application value: the list
// and, fixed for the sort, its key and direction, so that lists sorting
// one after another (or one inside another's handler) never share them.
struct SortRun {
    TVelaListView* view;
    int key;    // -1 the caption, n >= 0 sub-item n
    int factor; // 1 ascending, -1 descending
};

AnsiString KeyText(TListItem* item, int key) {
    if (key < 0) {
        return item->GetCaption();
    }
    TStrings* subs = item->GetSubItems();
    return key < subs->Count() ? subs->Get(key) : AnsiString();
}

} // namespace

int vela_listview::CompareCells(TVelaListView* view, int key, TListItem* item1, TListItem* item2) {
    if (item1 == nullptr || item2 == nullptr) {
        return 0;
    }
    const AnsiString s1 = KeyText(item1, key);
    const AnsiString s2 = KeyText(item2, key);
    TSortStyle style = ssAlphabetic;
    AnsiString prefix;
    AnsiString suffix;
    view->GetFormat(key, style, prefix, suffix);
    int res = 0;
    switch (style) {
    case ssAlphabetic:
    case ssAlphaCase:
        res = CompareBytes(s1, s2);
        break;
    case ssAlphaNoCase:
        res = CompareBytes(s1.UpperCase(), s2.UpperCase());
        break;
    case ssNumeric:
    case ssFinancial: {
        double a = 0;
        double b = 0;
        const bool na = CellNumber(s1, prefix, suffix, style == ssFinancial, a);
        const bool nb = CellNumber(s2, prefix, suffix, style == ssFinancial, b);
        // A text that is no number comes after every number, equal to
        // other such texts.
        res = na && nb ? Sign(a, b) : na ? -1 : nb ? 1 : 0;
        break;
    }
    case ssDate:
        res = Sign(DateOf(s1), DateOf(s2));
        break;
    case ssShortDateEU:
    case ssShortDateUS: {
        const bool eu = style == ssShortDateEU;
        res = Sign(ShortDate(s1, eu), ShortDate(s2, eu));
        break;
    }
    case ssCustom:
        view->CustCompare(key, s1, s2, res);
        break;
    case ssRaw:
        view->RawCompare(key, item1->GetIndex(), item2->GetIndex(), res);
        break;
    case ssAutomatic:
    default:
        // No comparison of its own: the order stays.
        res = 0;
        break;
    }
    return res;
}

// ---------------------------------------------------------------------------
// Sorting

namespace {

int CompareItems(LPARAM a, LPARAM b, LPARAM data) {
    const auto* run = reinterpret_cast<const SortRun*>(data);
    return run->factor * CompareCells(run->view, run->key, reinterpret_cast<TListItem*>(a),
                                      reinterpret_cast<TListItem*>(b));
}

} // namespace

void TVelaListView::SetSortDirection(TSortDirection value) {
    sortDirection_ = value;
}

void TVelaListView::SetSortColumn(int column) {
    sortKey_ = column;
    sortIndicatorColumn_ = column;
    DoSort(column);
    SetSortImage(column);
}

void TVelaListView::DoSort(int column) {
    if (column != lastSortedColumn_ && lastSortedColumn_ >= 0 && sortShow_ &&
        lastSortedColumn_ < GetColumns()->GetCount()) {
        SetColumnImage(lastSortedColumn_, -1);
        UpdateAlignment(lastSortedColumn_);
    }
    if (column < GetColumns()->GetCount()) {
        UpdateHeaderOD(lastSortedColumn_);
        lastSortedColumn_ = column;
        sortIndicatorColumn_ = column;
        sortKey_ = column - 1;
        Sort();
        SetSortImage(lastSortedColumn_);
    }
    sortIndicatorColumn_ = lastSortedColumn_;
    if (sortShow_) {
        SetSortImage(sortIndicatorColumn_);
    }
}

// The items in the order of the sort key and direction; equal cells keep
// their order (the control's sort is stable).
void TVelaListView::Sort() {
    if (!HandleAllocated()) {
        return;
    }
    SortRun run{this, sortKey_, sortDirection_ == sdDescending ? -1 : 1};
    CustomSort(CompareItems, reinterpret_cast<LPARAM>(&run));
}

void TVelaListView::ColClick(int column) {
    if (!sortShow_) {
        return;
    }
    if (column == lastSortedColumn_) {
        SetSortDirection(sortDirection_ == sdAscending ? sdDescending : sdAscending);
    }
    bool enable = true;
    if (OnSortStart) {
        OnSortStart(this, column, enable);
    }
    if (enable) {
        DoSort(column);
        if (OnSortDone) {
            OnSortDone(this, column);
        }
    }
}

void TVelaListView::GetFormat(int col, TSortStyle& style, AnsiString& prefix, AnsiString& suffix) {
    if (OnGetFormat) {
        OnGetFormat(this, col, style, prefix, suffix);
    }
}

// Without a handler the two compare equal.
void TVelaListView::CustCompare(int col, const AnsiString& str1, const AnsiString& str2, int& res) {
    res = 0;
    if (OnCustomCompare) {
        res = 1;
        OnCustomCompare(this, col, str1, str2, res);
    }
}

void TVelaListView::RawCompare(int col, int row1, int row2, int& res) {
    res = 0;
    if (OnRawCompare) {
        res = 1;
        OnRawCompare(this, col, row1, row2, res);
    }
}

// ---------------------------------------------------------------------------
// Filter bar

void TVelaListView::SetFilterBar(bool value) {
    if (filterBar_ == value) {
        return;
    }
    filterBar_ = value;
    if (!ComponentState.Contains(csLoading)) {
        ShowFilter(value);
    }
}

// The header gets or loses its filter fields; the rows move below the
// header's new height.
void TVelaListView::ShowFilter(bool show) {
    const HWND header = HeaderHandle();
    if (header == nullptr) {
        return;
    }
    const auto style = static_cast<DWORD>(GetWindowLongA(header, GWL_STYLE));
    SetWindowLongA(header, GWL_STYLE,
                   static_cast<LONG>(show ? style | HDS_FILTERBAR : style & ~HDS_FILTERBAR));
    InvalidateRect(header, nullptr, TRUE);
    RECT room{0, 0, GetWidth(), 32};
    WINDOWPOS pos{};
    HDLAYOUT layout{&room, &pos};
    SendMessageA(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    GetItems()->BeginUpdate();
    SetItemHeight(itemHeight_ + 1);
    SetItemHeight(itemHeight_ - 1);
    GetItems()->EndUpdate();
}

void TVelaListView::SetFilterTimeOut(int value) {
    const HWND header = HeaderHandle();
    if (header != nullptr) {
        SendMessageA(header, HDM_SETFILTERCHANGETIMEOUT, 0, value);
    }
}

AnsiString TVelaListView::GetFilter(int column, bool numeric) {
    const HWND header = HeaderHandle();
    if (header == nullptr) {
        return AnsiString();
    }
    HDITEMA item{};
    item.mask = HDI_FILTER;
    if (numeric) {
        int number = 0;
        item.type = HDFT_ISNUMBER;
        item.pvFilter = &number;
        if (!SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column),
                          reinterpret_cast<LPARAM>(&item))) {
            return AnsiString();
        }
        return IntToStr(number);
    }
    char text[kHeaderFilterMaxText + 1] = {};
    HD_TEXTFILTERA filter{text, static_cast<int>(sizeof text)};
    item.type = HDFT_ISSTRING;
    item.pvFilter = &filter;
    if (!SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column),
                      reinterpret_cast<LPARAM>(&item))) {
        return AnsiString();
    }
    return AnsiString(text);
}

void TVelaListView::SetFilter(int column, int type, int number, const AnsiString& text) {
    const HWND header = HeaderHandle();
    if (header == nullptr) {
        return;
    }
    HDITEMA item{};
    item.mask = HDI_FILTER;
    AnsiString kept = text.SubString(1, kHeaderFilterMaxText);
    HD_TEXTFILTERA filter{const_cast<char*>(kept.c_str()), kHeaderFilterMaxText};
    if (type == 1) {
        item.type = HDFT_ISNUMBER;
        item.pvFilter = &number;
    } else {
        item.type = HDFT_ISSTRING;
        item.pvFilter = &filter;
    }
    SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&item));
}

// The header's filter notifications become events with the column.
void TVelaListView::HeaderNotifyFilter(TMessage& message) {
    const auto* nm = reinterpret_cast<const NMHDR*>(message.LParam);
    const HWND header = HeaderHandle();
    if (nm == nullptr || header == nullptr || nm->hwndFrom != header) {
        return;
    }
    if (nm->code == HDN_FILTERCHANGE && OnFilterChange) {
        OnFilterChange(this, reinterpret_cast<const NMHEADERA*>(nm)->iItem);
    } else if (nm->code == HDN_FILTERBTNCLICK && OnFilterBtnClick) {
        OnFilterBtnClick(this, reinterpret_cast<const NMHDFILTERBTNCLICK*>(nm)->iItem);
    }
}

// A filter bar or wallpaper set before the window existed takes effect
// with it.
void TVelaListView::CreateWndSortCells() {
    if (filterBar_) {
        ShowFilter(true);
    }
    WallPaperChanged();
}
