// Page arithmetic of the scroll bars: the walk over the lines' sizes, and
// the same answers in closed form while every line has the default size, so
// that an axis of 134,217,725 rows is paged at once.

#include "ZuroRovaPages.h"

#include <algorithm>

namespace {

int SizeOf(const TZuroRovaPageAxis& axis, int32_t line) {
    return axis.SizeOf ? axis.SizeOf(line) : axis.DefaultSize;
}

// The page extent: the client less the fixed lines.
int64_t PageExtent(const TZuroRovaPageAxis& axis) {
    int64_t fixed = 0;
    if (axis.SizeOf) {
        for (int32_t i = 0; i < axis.Fixed; ++i) {
            fixed += axis.SizeOf(i);
        }
    } else {
        fixed = int64_t(axis.Fixed) * axis.DefaultSize;
    }
    return axis.ClientExtent - fixed;
}

// Lines after `line` whose sizes, added to `sum`, still fit into w.
int32_t FollowingThatFit(const TZuroRovaPageAxis& axis, int32_t line, int64_t sum, int64_t w) {
    int32_t n = 0;
    for (int32_t c = line + 1; c < axis.Count; ++c) {
        sum += SizeOf(axis, c);
        if (sum > w) {
            break;
        }
        ++n;
    }
    return n;
}

} // namespace

TZuroRovaPage WalkPageOfLine(const TZuroRovaPageAxis& axis, int32_t line) {
    const int64_t w = PageExtent(axis);
    TZuroRovaPage p{0, -1, 0, axis.Fixed};
    int64_t sum = 0;
    for (int32_t c = axis.Fixed; c <= line; ++c) {
        const int size = SizeOf(axis, c);
        sum += size;
        if (sum <= w) {
            ++p.PosInPage;
            ++p.CountInPage;
            continue;
        }
        ++p.Page;
        if (size < w) {
            p.PosInPage = 1;
            p.CountInPage = 2;
            p.First = c - 1;
            sum = int64_t(size) + SizeOf(axis, c - 1);
            continue;
        }
        p.PosInPage = 0;
        p.CountInPage = 1;
        p.First = c;
        if (c == line) {
            return p;
        }
        ++p.Page;
        p.PosInPage = -1;
        p.CountInPage = 0;
        sum = 0;
        p.First = c + 1;
    }
    p.CountInPage += FollowingThatFit(axis, line, sum, w);
    if (line == axis.Count - 1 || sum + SizeOf(axis, line + 1) <= w) {
        return p;
    }
    // The page's last line opens the next page.
    return TZuroRovaPage{p.Page + 1, 0, 1 + FollowingThatFit(axis, line, SizeOf(axis, line), w),
                         line};
}

TZuroRovaPage CanonicalPageOfLine(const TZuroRovaPageAxis& axis, int32_t line) {
    const int64_t d = axis.DefaultSize;
    const int64_t w = PageExtent(axis);
    if (axis.SizeOf || line < axis.Fixed || d < 0) {
        return WalkPageOfLine(axis, line);
    }
    const int64_t o = line - axis.Fixed;
    const int64_t after = int64_t(axis.Count) - 1 - line;
    if (d == 0 && w >= 0) {
        return TZuroRovaPage{0, static_cast<int32_t>(o), axis.Count - axis.Fixed, axis.Fixed};
    }
    if (d > w) {
        // Every line fills a page of its own, each followed by an empty one.
        return TZuroRovaPage{2 * o + 1, 0, 1, line};
    }
    if (d == w) {
        // Lines fit alone: even ones start a page through the walk, odd ones
        // fill one of their own.
        if (o % 2 == 1 || after == 0) {
            return TZuroRovaPage{o, 0, 1, line};
        }
        return TZuroRovaPage{o + 1, 0, 1, line};
    }
    const int64_t k = w / d; // lines per page
    if (k == 1) {
        // Two lines never fit: the walk puts each line after the first
        // beside its predecessor, and the next page begins with the line.
        if (after == 0) {
            return o == 0 ? TZuroRovaPage{0, 0, 1, line}
                          : TZuroRovaPage{o, 1, 2, static_cast<int32_t>(line - 1)};
        }
        return TZuroRovaPage{o + 1, 0, 1, line};
    }
    const int64_t page = o == 0 ? 0 : (o - 1) / (k - 1);
    const int64_t pos = o - page * (k - 1);
    const int64_t first = axis.Fixed + page * (k - 1);
    if (after == 0 || pos < k - 1) {
        const int64_t count = pos + 1 + std::min(k - pos - 1, after);
        return TZuroRovaPage{page, static_cast<int32_t>(pos), static_cast<int32_t>(count),
                             static_cast<int32_t>(first)};
    }
    return TZuroRovaPage{page + 1, 0, static_cast<int32_t>(1 + std::min(k - 1, after)), line};
}

double PagesOfAxis(const TZuroRovaPageAxis& axis) {
    const int64_t w = PageExtent(axis);
    if (w <= 0) {
        return 1.7e308;
    }
    const TZuroRovaPage last = CanonicalPageOfLine(axis, axis.Count - 1);
    int64_t sum = 0;
    if (axis.SizeOf) {
        for (int32_t c = last.First; c < axis.Count; ++c) {
            sum += axis.SizeOf(c);
        }
    } else {
        sum = (int64_t(axis.Count) - last.First) * axis.DefaultSize;
    }
    return double(last.Page) + double(sum) / double(w);
}

bool IsLastPage(int32_t visibleCount, int32_t firstShown, int32_t count) {
    return int64_t(visibleCount) + firstShown >= count;
}
