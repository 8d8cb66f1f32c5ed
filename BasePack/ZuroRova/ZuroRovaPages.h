#pragma once
// Screen pages of one grid axis, behind the scroll bars' thumb size and place:
// a page is a run of non-fixed lines that fits into the client extent less
// the fixed lines, and a page that cannot hold the next line starts again
// with its own last line, so pages overlap by one line.

#include <cstdint>
#include <functional>

// One axis: Count lines of which the first Fixed are fixed, the client's
// extent along the axis, and the lines' sizes: DefaultSize for every line
// while SizeOf is empty, else SizeOf(line).
struct TZuroRovaPageAxis {
    int32_t Count = 0;
    int32_t Fixed = 0;
    int ClientExtent = 0;
    int DefaultSize = 0;
    std::function<int(int32_t)> SizeOf;
};

struct TZuroRovaPage {
    int64_t Page = 0;
    // The line's place on its page counted from 0, the lines on the page and
    // the page's first line.
    int32_t PosInPage = 0;
    int32_t CountInPage = 0;
    int32_t First = 0;

    friend bool operator==(const TZuroRovaPage&, const TZuroRovaPage&) = default;
};

// The page of a non-fixed line; the last line of a page that is not the
// axis's last line is reported as the first line of the next page. Computed
// without visiting the lines while every size is the default.
TZuroRovaPage CanonicalPageOfLine(const TZuroRovaPageAxis& axis, int32_t line);
// The same by walking every line's size, whatever the axis holds.
TZuroRovaPage WalkPageOfLine(const TZuroRovaPageAxis& axis, int32_t line);
// Pages of the axis as a fraction; 1.7e308 when the fixed lines fill the
// client.
double PagesOfAxis(const TZuroRovaPageAxis& axis);
// The fully visible non-fixed lines from the first shown one reach the end.
bool IsLastPage(int32_t visibleCount, int32_t firstShown, int32_t count);
