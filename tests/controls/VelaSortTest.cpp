// The list view's sorting: the comparison styles on named rows of cells,
// header clicks with their events and reversal, lists that sort with their
// own directions, and the header's filter bar.

#include "VelaListViewFixture.h"

#include "platform/rtl/SysUtils.h"

#include <string>
#include <vector>

namespace {

// Holds what the sorting tests share: a copy of the global format settings, a log of events, and
// helpers that fill rows, read their order back and click the header. A test compares the order of
// captions or the whole log with what it expects.
class VelaSort : public VelaListViewFixture {
protected:
    // Styles overwrites the separators in the global FormatSettings, so they are put back here for
    // the tests that follow. TearDown also runs after a failed ASSERT has left the test body
    // early.
    void TearDown() override {
        FormatSettings = saved_;
        VelaListViewFixture::TearDown();
    }

    // The captions from the top.
    static std::vector<std::string> Order(TVelaListView* view) {
        // Reads the list's items, not the painted rows. The captions must differ from one another
        // if the result is to show where each row went.
        std::vector<std::string> out;
        for (int i = 0; i < view->GetItems()->GetCount(); ++i) {
            out.push_back(view->GetItems()->GetItem(i)->GetCaption().std_str());
        }
        return out;
    }
    // Rows "r0", "r1", ... with the cells of column 1.
    void Rows(const std::vector<std::string>& cells) {
        // The number in a caption is the row's place at filling and travels with the row through a
        // sort. Cells {"10", "9", ""} sorted as numbers give r2, r1, r0, which names the rows for
        // 0, 9 and 10.
        list->GetItems()->Clear();
        for (size_t i = 0; i < cells.size(); ++i) {
            AddRow({"r" + std::to_string(i), cells[i]});
        }
    }

    HWND Header() { return list->HeaderHandle(); }
    // The middle of a header item's title, in the list's client coordinates.
    POINT HeaderPoint(int column) {
        RECT r{};
        EXPECT_TRUE(SendMessageA(Header(), HDM_GETITEMRECT, static_cast<WPARAM>(column),
                                 reinterpret_cast<LPARAM>(&r)));
        // Halfway across the item but only four pixels below its top edge, so the point keeps
        // clear of the dividers at both sides.
        POINT p{(r.Left + r.Right) / 2, r.Top + 4};
        // The item's rectangle is in the header's coordinates while Click is given the list's, so
        // the one point has to be converted.
        MapWindowPoints(Header(), list->GetHandle(), &p, 1);
        return p;
    }
    // A click on the header item, then a pause so that the next click is
    // no double click.
    void ClickHeader(int column) {
        const POINT p = HeaderPoint(column);
        Click(p.x, p.y);
        LayerTest::Advance(1000);
        LayerTest::Pump();
    }

    // Handlers append here in the order they run. Comparing the whole vector catches a missing, an
    // extra or a misplaced event, so the log has to be cleared before each new step.
    std::vector<std::string> events;

private:
    // Copied while the fixture is constructed, which is before a test body can change a separator.
    TFormatSettings saved_ = FormatSettings;
};

// Each style on its own cells: the order of the rows after an ascending or
// descending sort of column 1; equal cells keep their order.
TEST_F(VelaSort, Styles) {
    AddColumn("Row", 50);
    AddColumn("Cell", 100);
    Show();
    // One sort of column 1. The separators go into the global FormatSettings; style, prefix and
    // suffix reach the list through OnGetFormat.
    struct Case {
        const char* name;
        TSortStyle style;
        // Taken off before the number is read: "$40", "$5", "$5.5" become 40, 5 and 5.5, hence r1,
        // r2, r0.
        const char* prefix;
        const char* suffix;
        // With ',' as decimal and '.' as thousands separator, "1.000,5 EUR" is 1000.5, "999,75
        // EUR" is 999.75 and "1.000,25 EUR" is 1000.25, hence r1, r2, r0.
        char decimal;
        // Only the financial style accepts it. For "$1,000.5", "$999", "$2,000", "$12", "$1,500"
        // the numeric style knows just 12 and 999 and leaves the other three behind them as they
        // were entered: r3, r1, r0, r2, r4. The financial style reads all five: r3, r1, r0, r4,
        // r2.
        char thousands;
        // Descending turns the comparison round, not the finished list, so equal rows are not
        // swapped. With "x", "10", "y", "9", "-2.5" both non-numbers come first as r0, r2; a
        // reversed ascending result would give r2, r0.
        TSortDirection direction;
        // Cell i belongs to the row with the caption "r" and i.
        std::vector<std::string> cells;
        // Worked for the European dates: "01-01-26" is 1926 and comes first, then 31 December
        // 1998, 5 March 1999, 1 April 1999, 5 March 2010 and, for "01-01-25", 2025. That is r4,
        // r3, r0, r1, r2, r5. Read the American way, "31.12.98" has month 31, counts as 0 and
        // moves to the front.
        std::vector<std::string> order;
    };
    // The byte "\xE9" has to come after the plain letters, so bytes are compared as unsigned
    // values; as a signed char it would be negative and sort before "A". Cases with ties, such as
    // "a" and "A" without case, also check that the sort is stable.
    const Case cases[] = {
        {"numeric: the empty text counts as 0",
         ssNumeric,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"10", "9", ""},
         {"r2", "r1", "r0"}},
        {"numeric: texts that are no numbers come last, among themselves in order",
         ssNumeric,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"x", "10", "y", "9", "-2.5"},
         {"r4", "r3", "r1", "r0", "r2"}},
        {"numeric descending: texts that are no numbers come first",
         ssNumeric,
         "",
         "",
         '.',
         ',',
         sdDescending,
         {"x", "10", "y", "9", "-2.5"},
         {"r0", "r2", "r1", "r3", "r4"}},
        {"numeric: the prefix $ taken off",
         ssNumeric,
         "$",
         "",
         '.',
         ',',
         sdAscending,
         {"$40", "$5", "$5.5"},
         {"r1", "r2", "r0"}},
        {"numeric: a suffix taken off",
         ssNumeric,
         "",
         " kg",
         '.',
         ',',
         sdAscending,
         {"40 kg", "5 kg"},
         {"r1", "r0"}},
        {"numeric: thousands separators are no number",
         ssNumeric,
         "$",
         "",
         '.',
         ',',
         sdAscending,
         {"$1,000.5", "$999", "$2,000", "$12", "$1,500"},
         {"r3", "r1", "r0", "r2", "r4"}},
        {"financial: thousands separators taken off",
         ssFinancial,
         "$",
         "",
         '.',
         ',',
         sdAscending,
         {"$1,000.5", "$999", "$2,000", "$12", "$1,500"},
         {"r3", "r1", "r0", "r4", "r2"}},
        {"financial with the separators of the locale",
         ssFinancial,
         "",
         " EUR",
         ',',
         '.',
         sdAscending,
         {"1.000,5 EUR", "999,75 EUR", "1.000,25 EUR"},
         {"r1", "r2", "r0"}},
        {"short dates eu: day, month, year; years up to 25 in 2000",
         ssShortDateEU,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"05-03-99", "01-04-99", "05/03/10", "31.12.98", "01-01-26", "01-01-25"},
         {"r4", "r3", "r0", "r1", "r2", "r5"}},
        {"short dates us: month, day, year; an impossible date counts as 0",
         ssShortDateUS,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"05-03-99", "01-04-99", "05/03/10", "31.12.98", "01-01-26", "01-01-25"},
         {"r3", "r4", "r1", "r0", "r2", "r5"}},
        {"short dates: without two separators 0",
         ssShortDateEU,
         "",
         "",
         '.',
         ',',
         sdDescending,
         {"05-03", "01-01-00", "x-y-z"},
         {"r1", "r0", "r2"}},
        {"dates of the locale, with times; a text that is no date counts as 0",
         ssDate,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"1/2/1999 10:00", "12/31/1998", "1/2/1999 9:00", "garbage", "1/2/1999 9:00 PM"},
         {"r3", "r1", "r2", "r0", "r4"}},
        {"alphabetic: ordinal bytes, capitals first",
         ssAlphabetic,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"b", "B", "a", "A", "\xE9"},
         {"r3", "r1", "r2", "r0", "r4"}},
        {"alphabetic with case: the same",
         ssAlphaCase,
         "",
         "",
         '.',
         ',',
         sdDescending,
         {"b", "B", "a", "A"},
         {"r0", "r2", "r1", "r3"}},
        {"alphabetic: a key that begins another comes before it",
         ssAlphabetic,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"ab", "abc", "a"},
         {"r2", "r0", "r1"}},
        {"alphabetic descending: a key that begins another comes after it",
         ssAlphabetic,
         "",
         "",
         '.',
         ',',
         sdDescending,
         {"ab", "abc", "a"},
         {"r1", "r0", "r2"}},
        {"alphabetic with case: a key that begins another comes before it",
         ssAlphaCase,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"ab", "abc", "a"},
         {"r2", "r0", "r1"}},
        {"alphabetic with case descending: a key that begins another comes after it",
         ssAlphaCase,
         "",
         "",
         '.',
         ',',
         sdDescending,
         {"ab", "abc", "a"},
         {"r1", "r0", "r2"}},
        {"alphabetic without case: a key that begins another comes before it",
         ssAlphaNoCase,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"Ab", "abc", "A"},
         {"r2", "r0", "r1"}},
        {"alphabetic without case descending: a key that begins another comes after it",
         ssAlphaNoCase,
         "",
         "",
         '.',
         ',',
         sdDescending,
         {"Ab", "abc", "A"},
         {"r1", "r0", "r2"}},
        {"alphabetic without case: b after A, a and A equal",
         ssAlphaNoCase,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"b", "a", "A", "B"},
         {"r1", "r2", "r0", "r3"}},
        {"automatic: the order stays",
         ssAutomatic,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"b", "c", "a"},
         {"r0", "r1", "r2"}},
        {"automatic descending: the order stays",
         ssAutomatic,
         "",
         "",
         '.',
         ',',
         sdDescending,
         {"b", "c", "a"},
         {"r0", "r1", "r2"}},
        {"custom without a handler: the order stays",
         ssCustom,
         "",
         "",
         '.',
         ',',
         sdAscending,
         {"b", "c", "a"},
         {"r0", "r1", "r2"}},
        {"raw without a handler: the order stays",
         ssRaw,
         "",
         "",
         '.',
         ',',
         sdDescending,
         {"b", "c", "a"},
         {"r0", "r1", "r2"}},
    };
    // The cases share one list, so each one sets separators, handler, rows and direction again
    // before it sorts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be in place before the sort, because the cells are turned into numbers and dates
        // with the separators in force at that moment.
        FormatSettings.DecimalSeparator = c.decimal;
        FormatSettings.ThousandSeparator = c.thousands;
        std::vector<int> asked;
        // The handler refers to this round's asked and c, which die with the round. It is replaced
        // before the next rows are filled, and reset to nullptr after the loop, so it must not be
        // left in place for a later sort.
        list->OnGetFormat = [&](TObject* sender, int col, TSortStyle& style, AnsiString& prefix,
                                AnsiString& suffix) {
            EXPECT_EQ(sender, list);
            asked.push_back(col);
            style = c.style;
            prefix = c.prefix;
            suffix = c.suffix;
        };
        Rows(c.cells);
        // The direction comes first because setting the column is what brings the rows into order.
        // Column 1 is set again in every case and must sort the new rows although the number has
        // not changed.
        list->SetSortDirection(c.direction);
        list->SetSortColumn(1);
        EXPECT_EQ(Order(list), c.order);
        // The format is asked for the sort key: sub-item 0.
        ASSERT_FALSE(asked.empty());
        // Column 1 is sub-item 0, so the key is the column less one. The check for an empty vector
        // comes first because front() on one is undefined.
        EXPECT_EQ(asked.front(), 0);
        // The window's rows follow.
        EXPECT_EQ(list->GetTextAtColRow(0, 0).std_str(), c.order.front());
    }

    // Without OnGetFormat the style is alphabetic; the caption sorts as
    // column 0 and asks for key -1.
    list->OnGetFormat = nullptr;
    Rows({"b", "a", "B"});
    list->SetSortDirection(sdAscending);
    list->SetSortColumn(1);
    // By byte value "B" is 66, "a" 97 and "b" 98, hence r2, r1, r0.
    EXPECT_EQ(Order(list), (std::vector<std::string>{"r2", "r1", "r0"}));
    std::vector<int> asked;
    // Leaves the style alone, so the alphabetic default applies to the captions as well.
    list->OnGetFormat = [&](TObject*, int col, TSortStyle&, AnsiString&, AnsiString&) {
        asked.push_back(col);
    };
    list->SetSortDirection(sdDescending);
    list->SetSortColumn(0);
    EXPECT_EQ(Order(list), (std::vector<std::string>{"r2", "r1", "r0"}));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), -1);

    // Handlers: custom compares the texts, raw the rows' indexes, both with
    // the sort key; the direction applies to their answers.
    list->OnGetFormat = [](TObject*, int, TSortStyle& style, AnsiString&, AnsiString&) {
        style = ssCustom;
    };
    list->OnCustomCompare = [&](TObject*, int col, const AnsiString& a, const AnsiString& b,
                                int& res) {
        EXPECT_EQ(col, 0);
        // The result arrives preset to 1, and the handler overwrites it.
        EXPECT_EQ(res, 1);
        // A negative answer puts the first text before the second. The lengths 3, 1 and 2 of
        // "ccc", "a" and "bb" give r1, r2, r0.
        res = a.Length() - b.Length();
    };
    Rows({"ccc", "a", "bb"});
    list->SetSortDirection(sdAscending);
    list->SetSortColumn(1);
    EXPECT_EQ(Order(list), (std::vector<std::string>{"r1", "r2", "r0"}));
    list->OnGetFormat = [](TObject*, int, TSortStyle& style, AnsiString&, AnsiString&) {
        style = ssRaw;
    };
    list->OnRawCompare = [&](TObject*, int col, int row1, int row2, int& res) {
        EXPECT_EQ(col, 0);
        EXPECT_EQ(res, 1);
        // The rows are not filled again, so the indexes are the places left by the custom sort: r1
        // is 0, r2 is 1, r0 is 2. Descending turns exactly that round to r0, r2, r1; the numbers
        // in the captions would have given r2, r1, r0.
        res = row1 - row2;
    };
    list->SetSortDirection(sdDescending);
    list->SetSortColumn(1);
    EXPECT_EQ(Order(list), (std::vector<std::string>{"r0", "r2", "r1"}));
}

// With SortShow a header click sorts: OnSortStart may refuse, OnSortDone
// follows a sort; a second click on the sorted column reverses the order;
// another column keeps the direction. The base class's OnColumnClick comes
// in every case. Without SortShow a click sorts nothing.
TEST_F(VelaSort, HeaderClicks) {
    list->SetShowColumnHeaders(true);
    AddColumn("Name", 100);
    AddColumn("Value", 80);
    // In column 1 the empty cell counts as 0 and "x" is no number, so ascending gives gamma,
    // Alpha, beta, delta. In column 0 the capital makes Alpha the smallest caption.
    AddRow({"beta", "10"});
    AddRow({"Alpha", "9"});
    AddRow({"gamma", ""});
    AddRow({"delta", "x"});
    list->OnGetFormat = [](TObject*, int col, TSortStyle& style, AnsiString&, AnsiString&) {
        // Key 0 is column 1, the values; the captions ask with -1 and fall to the alphabetic
        // style.
        style = col == 0 ? ssNumeric : ssAlphabetic;
    };
    bool allow = true;
    list->OnSortStart = [&](TObject*, int column, bool& enable) {
        // The flag comes in as true, so a handler that leaves it alone permits the sort.
        EXPECT_TRUE(enable);
        enable = allow;
        events.push_back("start " + std::to_string(column));
    };
    list->OnSortDone = [&](TObject*, int column) {
        // Reads the direction while the event runs, which shows that a reversal has already taken
        // effect by the time OnSortDone is called.
        events.push_back("done " + std::to_string(column) + " " +
                         (list->GetSortDirection() == sdAscending ? "asc" : "desc"));
    };
    list->OnColumnClick = [&](TObject*, TListColumn* column) {
        events.push_back("columnclick " + std::to_string(column->GetIndex()));
    };
    Show();
    const std::vector<std::string> original = Order(list);

    ClickHeader(1);
    EXPECT_EQ(events, (std::vector<std::string>{"columnclick 1"}));
    EXPECT_EQ(Order(list), original);

    list->SetSortShow(true);
    // The steps are one sequence on one list: each expects the sorted column and direction the
    // step before it left, so they cannot be reordered or run singly.
    struct Step {
        const char* name;
        int column;
        bool allow;
        // OnColumnClick comes last, after the sort is done, and also when the start was refused.
        std::vector<std::string> events;
        std::vector<std::string> order;
    };
    // The refused click on column 1 must not count as a sort of it. Column 0 stays the sorted one,
    // so the next permitted click on column 1 keeps descending; had the refusal been remembered as
    // a sort, that click would already reverse to ascending.
    const Step steps[] = {
        {"first click: ascending",
         1,
         true,
         {"start 1", "done 1 asc", "columnclick 1"},
         {"gamma", "Alpha", "beta", "delta"}},
        {"second click on the sorted column: reversed",
         1,
         true,
         {"start 1", "done 1 desc", "columnclick 1"},
         {"delta", "beta", "Alpha", "gamma"}},
        {"another column keeps the direction",
         0,
         true,
         {"start 0", "done 0 desc", "columnclick 0"},
         {"gamma", "delta", "beta", "Alpha"}},
        {"a refused start leaves the order",
         1,
         false,
         {"start 1", "columnclick 1"},
         {"gamma", "delta", "beta", "Alpha"}},
        {"once allowed again it sorts",
         1,
         true,
         {"start 1", "done 1 desc", "columnclick 1"},
         {"delta", "beta", "Alpha", "gamma"}},
        {"and reverses",
         1,
         true,
         {"start 1", "done 1 asc", "columnclick 1"},
         {"gamma", "Alpha", "beta", "delta"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        events.clear();
        // The OnSortStart handler reads this variable by reference, so it has to be set before the
        // click.
        allow = s.allow;
        ClickHeader(s.column);
        EXPECT_EQ(events, s.events);
        EXPECT_EQ(Order(list), s.order);
    }
}

// Two lists sort one after the other, each in its own direction, whatever
// the other one set last.
TEST_F(VelaSort, ListsKeepTheirDirections) {
    AddColumn("Name", 100);
    for (const char* name : {"b", "c", "a"}) {
        AddRow({name});
    }
    // The form is passed as the owner and frees the list, so the test does not delete it.
    auto* other = new TVelaListView(form.get());
    other->SetViewStyle(vsReport);
    other->SetOwnerDraw(true);
    other->SetBounds(0, 100, 400, 100);
    other->SetParent(form.get());
    other->GetColumns()->Add()->SetWidth(100);
    for (const char* name : {"b", "c", "a"}) {
        other->GetItems()->Add()->SetCaption(name);
    }
    Show();
    // Both directions are set before either list sorts. If they shared one place, the first list
    // would pick up the second's descending and come out as c, b, a.
    list->SetSortDirection(sdAscending);
    other->SetSortDirection(sdDescending);
    list->SetSortColumn(0);
    other->SetSortColumn(0);
    EXPECT_EQ(Order(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Order(other), (std::vector<std::string>{"c", "b", "a"}));

    // One list sorting inside the other's comparison keeps both apart.
    bool nested = false;
    list->OnGetFormat = [&](TObject*, int, TSortStyle&, AnsiString&, AnsiString&) {
        // A sort may ask for the format more than once; the flag is set before the inner sort
        // starts, so that sort runs a single time.
        if (!nested) {
            nested = true;
            other->SetSortColumn(0);
        }
    };
    // Both directions are the opposite of the first round, so neither list can pass by just
    // keeping its old order.
    list->SetSortDirection(sdDescending);
    other->SetSortDirection(sdAscending);
    list->SetSortColumn(0);
    // Without this the orders below could be right although no sort ever ran inside the other.
    EXPECT_TRUE(nested);
    EXPECT_EQ(Order(list), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(Order(other), (std::vector<std::string>{"a", "b", "c"}));
}

// The filter bar: the header grows and the rows move below it; typing in a
// field is told through OnFilterChange after the header's time-out; a
// button click through OnFilterBtnClick; filters read and written as text
// or numbers.
TEST_F(VelaSort, FilterBar) {
    list->SetShowColumnHeaders(true);
    AddColumn("Name", 100);
    AddColumn("Value", 120);
    AddRow({"beta", "10"});
    list->OnFilterChange = [&](TObject* sender, int column) {
        EXPECT_EQ(sender, list);
        // The filter is read inside the event, so the log shows the text the program would find at
        // that moment.
        events.push_back("change " + std::to_string(column) + " " +
                         list->GetFilter(column, false).std_str());
    };
    list->OnFilterBtnClick = [&](TObject*, int column) {
        events.push_back("button " + std::to_string(column));
    };
    Show();
    EXPECT_EQ(list->GetFilterTimeOut(), 500);
    // Measured before the bar exists; it serves both for the growth and for the way back at the
    // end.
    const int rowTop = ItemRect(0).Top;
    // Only the left and right edges are used later. The bar adds height below the titles, so these
    // positions across still hold once it is on.
    RECT title{};
    SendMessageA(Header(), HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&title));

    list->SetFilterBar(true);
    LayerTest::Pump();
    EXPECT_TRUE(list->GetFilterBar());
    EXPECT_NE(GetWindowLongA(Header(), GWL_STYLE) & HDS_FILTERBAR, 0);
    EXPECT_GT(ItemRect(0).Top, rowTop);

    // A click into column 1's field, typing, the header's time-out.
    RECT header{};
    // Read after the bar is on, because the fields lie at the bottom of the grown header.
    GetClientRect(Header(), &header);
    POINT field{title.Left + 10, header.Bottom - 5};
    MapWindowPoints(Header(), list->GetHandle(), &field, 1);
    Click(field.x, field.y);
    for (const char* c : {">", "5"}) {
        // The digit has a key code equal to its character; '>' is sent with code 0 and only its
        // text.
        LayerTest::QtKey(form->GetHandle(), true, c[0] == '5' ? '5' : 0, c);
        LayerTest::QtKey(form->GetHandle(), false, c[0] == '5' ? '5' : 0, "");
        LayerTest::Pump();
    }
    // No time passes between the two keys, so they end in one event with the whole text. It must
    // come later than 900 and no later than 1100 after the typing, so the header keeps its own
    // time-out here and not the 500 the property reports.
    LayerTest::Advance(900);
    EXPECT_TRUE(events.empty());
    LayerTest::Advance(200);
    EXPECT_EQ(events, (std::vector<std::string>{"change 1 >5"}));

    // A shorter time-out passed to the header; the property keeps its value.
    events.clear();
    list->SetFilterTimeOut(100);
    EXPECT_EQ(list->GetFilterTimeOut(), 500);
    LayerTest::QtKey(form->GetHandle(), true, '0', "0");
    LayerTest::QtKey(form->GetHandle(), false, '0', "");
    LayerTest::Pump();
    // 150 is enough for the new time-out of 100 but far too short for the earlier one. The "0"
    // goes on the end of ">5" because the field is still being edited.
    LayerTest::Advance(150);
    EXPECT_EQ(events, (std::vector<std::string>{"change 1 >50"}));

    // The filter button at the right end of the field.
    events.clear();
    POINT button{title.Right - 10, header.Bottom - 5};
    HDHITTESTINFO hit{};
    // The hit test wants header coordinates, so it takes its copy of the point before the mapping
    // below changes it. If the point misses the button the test stops here, as the click would
    // prove nothing.
    hit.pt = button;
    SendMessageA(Header(), HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    ASSERT_NE(hit.flags & HHT_ONFILTERBUTTON, 0u);
    MapWindowPoints(Header(), list->GetHandle(), &button, 1);
    Click(button.x, button.y);
    ASSERT_FALSE(events.empty());
    // Only the first event is compared; others may follow the click.
    EXPECT_EQ(events.front(), "button 1");

    // Filters written and read by the program.
    list->SetFilter(0, 0, 0, "dip*");
    EXPECT_EQ(list->GetFilter(0, false).std_str(), "dip*");
    // With 1 as the second argument the number is stored and the text is not used; with 0 it is
    // the other way round. Reading with true returns the number as text.
    list->SetFilter(0, 1, 42, "ignored");
    EXPECT_EQ(list->GetFilter(0, true).std_str(), "42");
    // A filter text holds 255 characters, and the rest of the 300 is cut off.
    list->SetFilter(1, 0, 0, std::string(300, 'x').c_str());
    EXPECT_EQ(list->GetFilter(1, false).std_str(), std::string(255, 'x'));

    // Off again: the header loses its fields and the rows move back.
    list->SetFilterBar(false);
    LayerTest::Pump();
    EXPECT_EQ(GetWindowLongA(Header(), GWL_STYLE) & HDS_FILTERBAR, 0);
    EXPECT_EQ(ItemRect(0).Top, rowTop);

    // A filter bar switched on before the window exists comes with it.
    auto* other = new TVelaListView(form.get());
    other->SetViewStyle(vsReport);
    // Set before the list has a parent, so the wish has to be kept and applied when the header is
    // created.
    other->SetFilterBar(true);
    other->SetBounds(0, 100, 400, 100);
    other->SetParent(form.get());
    LayerTest::Pump();
    ASSERT_NE(other->HeaderHandle(), nullptr);
    EXPECT_NE(GetWindowLongA(other->HeaderHandle(), GWL_STYLE) & HDS_FILTERBAR, 0);
}

} // namespace
