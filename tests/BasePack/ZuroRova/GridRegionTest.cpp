// Rectangle lists and selection regions over cell numbers, checked against a
// plain cell-by-cell model of the same sets.

#include "BasePack/ZuroRova/ZuroRovaConsistency.h"
#include "BasePack/ZuroRova/ZuroRovaRects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

void PrintTo(const TRect& r, std::ostream* os) {
    *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

using Cells = std::set<std::pair<int, int>>;

Cells CellsOf(const TRect& r) {
    Cells cells;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            cells.insert({x, y});
        }
    }
    return cells;
}

// The cells of the rectangles, failing the test when two of them share one.
Cells DisjointCells(const std::vector<TRect>& rects) {
    Cells cells;
    for (const TRect& r : rects) {
        for (const auto& c : CellsOf(r)) {
            EXPECT_TRUE(cells.insert(c).second)
                << "cell " << c.first << "," << c.second << " covered twice";
        }
    }
    return cells;
}

Cells Minus(const Cells& a, const Cells& b) {
    Cells out;
    for (const auto& c : a) {
        if (b.count(c) == 0) {
            out.insert(c);
        }
    }
    return out;
}

Cells Xor(const Cells& a, const Cells& b) {
    Cells out = Minus(a, b);
    for (const auto& c : Minus(b, a)) {
        out.insert(c);
    }
    return out;
}

TZuroRovaRects ListOf(const std::vector<TRect>& rects) {
    TZuroRovaRects list;
    for (const TRect& r : rects) {
        list.Add(r);
    }
    return list;
}

// Every cell of the small board that the region holds, through its point test.
Cells RegionCells(const TZuroRovaRegion& region, int size) {
    Cells cells;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (region.PointInRegion(x, y)) {
                cells.insert({x, y});
            }
        }
    }
    return cells;
}

// The region's rectangles, count, bounds and states agree with each other.
void ExpectWhole(const TZuroRovaRegion& region) {
    std::string fault;
    EXPECT_TRUE(ZuroRovaRegionConsistent(region, fault)) << fault;
}

TEST(GridRegion, XorRects) {
    struct Row {
        const char* name;
        TRect a, b;
        TXorRects expected;
    };
    const Row rows[] = {
        {"overlapping corners",
         TRect(0, 0, 10, 10),
         TRect(5, 5, 15, 15),
         {TRect(0, 0, 5, 10), TRect(5, 0, 10, 5), TRect(10, 5, 15, 15), TRect(5, 10, 10, 15)}},
        {"crossing bars",
         TRect(0, 5, 20, 10),
         TRect(5, 0, 10, 20),
         {TRect(0, 5, 5, 10), TRect(5, 0, 10, 5), TRect(10, 5, 20, 10), TRect(5, 10, 10, 20)}},
        {"touching along an edge",
         TRect(0, 0, 5, 10),
         TRect(5, 0, 10, 10),
         {TRect(0, 0, 5, 10), TRect(5, 0, 10, 10), TRect(), TRect()}},
        {"apart",
         TRect(0, 0, 2, 2),
         TRect(7, 8, 9, 9),
         {TRect(0, 0, 2, 2), TRect(7, 8, 9, 9), TRect(), TRect()}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXorRects out;
        MakeXorRects(row.a, row.b, out);
        EXPECT_EQ(out, row.expected);
    }

    TXorRects same;
    MakeXorRects(TRect(2, 3, 7, 9), TRect(2, 3, 7, 9), same);
    for (const TRect& r : same) {
        EXPECT_TRUE(r.IsEmpty());
    }

    // Every pair of rectangles on a small board: the strips cover exactly the
    // symmetric difference, none twice.
    std::vector<TRect> all;
    for (int l = 0; l < 6; l += 2) {
        for (int r = l + 1; r <= 7; r += 2) {
            for (int t = 0; t < 6; t += 2) {
                for (int b = t + 1; b <= 7; b += 2) {
                    all.emplace_back(l, t, r, b);
                }
            }
        }
    }
    for (const TRect& a : all) {
        for (const TRect& b : all) {
            TXorRects out;
            MakeXorRects(a, b, out);
            std::vector<TRect> strips;
            for (const TRect& s : out) {
                if (!s.IsEmpty()) {
                    strips.push_back(s);
                }
            }
            ASSERT_EQ(DisjointCells(strips), Xor(CellsOf(a), CellsOf(b)))
                << testing::PrintToString(a) << " and " << testing::PrintToString(b);
        }
    }

    EXPECT_TRUE(PtInRectInclusive(10, 10, TRect(0, 0, 10, 10)));
    EXPECT_TRUE(PtInRectInclusive(0, 0, TRect(0, 0, 10, 10)));
    EXPECT_FALSE(PtInRectInclusive(11, 5, TRect(0, 0, 10, 10)));
    EXPECT_FALSE(PtInRectInclusive(5, -1, TRect(0, 0, 10, 10)));
}

TEST(GridRegion, Cases) {
    {
        SCOPED_TRACE("Normalize joins exact neighbours only");
        TZuroRovaRects joined = ListOf({TRect(0, 0, 5, 10), TRect(5, 0, 10, 10)});
        joined.Normalize();
        EXPECT_EQ(joined.Items(), std::vector<TRect>{TRect(0, 0, 10, 10)});

        TZuroRovaRects overlapping = ListOf({TRect(0, 0, 6, 10), TRect(5, 0, 10, 10)});
        overlapping.Normalize();
        EXPECT_EQ(overlapping.Items(),
                  (std::vector<TRect>{TRect(0, 0, 6, 10), TRect(5, 0, 10, 10)}));

        // Empty and duplicate entries go; a chain of three joins into one.
        TZuroRovaRects chain = ListOf({TRect(0, 0, 2, 3), TRect(4, 4, 4, 9), TRect(0, 0, 2, 3),
                                       TRect(4, 0, 6, 3), TRect(2, 0, 4, 3), TRect(1, 5, 0, 6)});
        chain.Normalize();
        EXPECT_EQ(chain.Items(), std::vector<TRect>{TRect(0, 0, 6, 3)});

        // A duplicate met only after its twin grew is not equal any more and
        // stays, inside the joined rectangle: overlaps are allowed.
        TZuroRovaRects late = ListOf({TRect(0, 0, 2, 3), TRect(2, 0, 4, 3), TRect(0, 0, 2, 3)});
        late.Normalize();
        EXPECT_EQ(late.Items(), (std::vector<TRect>{TRect(0, 0, 4, 3), TRect(0, 0, 2, 3)}));
    }
    {
        SCOPED_TRACE("UnionWith over an entry it contains");
        TZuroRovaRects list =
            ListOf({TRect(1, 1, 2, 2), TRect(10, 10, 12, 12), TRect(12, 10, 14, 12)});
        list.UnionWith(TRect(0, 0, 3, 3));
        // The entry is replaced and the neighbours stay apart: no normalising.
        EXPECT_EQ(list.Items(), (std::vector<TRect>{TRect(0, 0, 3, 3), TRect(10, 10, 12, 12),
                                                    TRect(12, 10, 14, 12)}));
    }
    {
        SCOPED_TRACE("UnionWith over a partial overlap covers both");
        TZuroRovaRects list = ListOf({TRect(0, 0, 10, 10)});
        list.UnionWith(TRect(5, 5, 15, 15));
        Cells expected = CellsOf(TRect(0, 0, 10, 10));
        for (const auto& c : CellsOf(TRect(5, 5, 15, 15))) {
            expected.insert(c);
        }
        EXPECT_EQ(DisjointCells(list.Items()), expected);
    }
    {
        SCOPED_TRACE("Exclude");
        TZuroRovaRects equal = ListOf({TRect(0, 0, 5, 5), TRect(2, 2, 7, 7)});
        equal.Exclude(TRect(0, 0, 5, 5));
        EXPECT_EQ(equal.Items(), std::vector<TRect>{TRect(2, 2, 7, 7)});

        TZuroRovaRects split = ListOf({TRect(0, 0, 10, 10), TRect(20, 20, 22, 22)});
        split.Exclude(TRect(5, 5, 15, 15));
        EXPECT_EQ(split.Get(0), TRect(20, 20, 22, 22));
        Cells expected = Minus(CellsOf(TRect(0, 0, 10, 10)), CellsOf(TRect(5, 5, 15, 15)));
        for (const auto& c : CellsOf(TRect(20, 20, 22, 22))) {
            expected.insert(c);
        }
        EXPECT_EQ(DisjointCells(split.Items()), expected);
    }
    {
        SCOPED_TRACE("XorGridRects");
        TZuroRovaRects a = ListOf({TRect(0, 0, 10, 10), TRect(20, 0, 25, 5)});
        TZuroRovaRects b = ListOf({TRect(5, 5, 15, 15), TRect(20, 0, 25, 5)});
        TZuroRovaRects c;
        XorGridRects(a, b, c);
        EXPECT_EQ(DisjointCells(c.Items()),
                  Xor(CellsOf(TRect(0, 0, 10, 10)), CellsOf(TRect(5, 5, 15, 15))));
        for (const TRect& r : c.Items()) {
            EXPECT_FALSE(r.IsEmpty());
        }
    }
    {
        SCOPED_TRACE("Restrict, SetLeftRight, Sort");
        TZuroRovaRects list = ListOf({TRect(0, 4, 10, 6), TRect(0, 0, 10, 4), TRect(20, 0, 30, 2)});
        list.Restrict(TRect(2, 0, 8, 10));
        EXPECT_EQ(list.Items(), std::vector<TRect>{TRect(2, 0, 8, 6)});

        TZuroRovaRects bands = ListOf({TRect(3, 8, 4, 9), TRect(1, 2, 2, 3), TRect(5, 2, 9, 3)});
        bands.Sort();
        EXPECT_EQ(bands.Items(),
                  (std::vector<TRect>{TRect(1, 2, 2, 3), TRect(5, 2, 9, 3), TRect(3, 8, 4, 9)}));
        bands.SetLeftRight(0, 4);
        EXPECT_EQ(bands.Items(), (std::vector<TRect>{TRect(0, 2, 4, 3), TRect(0, 8, 4, 9)}));
    }
    {
        SCOPED_TRACE("inserting a row and taking it out again");
        TZuroRovaRegion region(1, 1, 4, 6);
        region.AddRectRgn(TRect(6, 3, 8, 4));
        region.Backup();
        const Cells before = RegionCells(region, 12);
        region.MoveDown(3);
        for (int x = 0; x < 12; ++x) {
            EXPECT_FALSE(region.PointInRegion(x, 3)) << x;
        }
        Cells shifted;
        for (const auto& [x, y] : before) {
            shifted.insert({x, y >= 3 ? y + 1 : y});
        }
        EXPECT_EQ(RegionCells(region, 12), shifted);

        region.RemoveRect(TRect(0, 3, 100, 4));
        ExpectWhole(region);
        region.MoveUp(4);
        TZuroRovaRects changes;
        changes.Add(TRect(0, 0, 1, 1));
        region.CollectChanges(changes);
        EXPECT_EQ(changes.Count(), 0);
        EXPECT_EQ(RegionCells(region, 12), before);
        ExpectWhole(region);
    }
    {
        SCOPED_TRACE("columns move the same way");
        TZuroRovaRegion region(2, 0, 5, 2);
        region.MoveRight(3);
        EXPECT_EQ(RegionCells(region, 8),
                  Minus(CellsOf(TRect(2, 0, 6, 2)), CellsOf(TRect(3, 0, 4, 2))));
        ExpectWhole(region);
        region.MoveLeft(4);
        EXPECT_EQ(RegionCells(region, 8), CellsOf(TRect(2, 0, 5, 2)));
        ExpectWhole(region);
    }
    {
        SCOPED_TRACE("empty states");
        TZuroRovaRegion region(5, 5, 5, 9);
        EXPECT_TRUE(region.IsEmpty());
        EXPECT_EQ(region.GetCount(), 0);
        EXPECT_EQ(region.GetRect(), TRect());
        region.SetRectRegion(4, 4, 2, 8);
        EXPECT_TRUE(region.IsEmpty());
        ExpectWhole(region);
        region.Invert(TRect(0, 0, 3, 2));
        EXPECT_EQ(region.GetCount(), 6);
        ExpectWhole(region);
        region.Clear();
        EXPECT_TRUE(region.IsEmpty());
        ExpectWhole(region);
    }
    {
        SCOPED_TRACE("tests against the current and the backed-up state");
        TZuroRovaRegion region(0, 0, 4, 4);
        region.Backup();
        region.SetRectRegion(10, 10, 12, 12);
        EXPECT_TRUE(region.WasEntireRectInRegion(TRect(1, 1, 4, 4)));
        EXPECT_FALSE(region.IsEntireRectInRegion(TRect(1, 1, 4, 4)));
        EXPECT_FALSE(region.WasEntireRectInRegion(TRect(1, 1, 5, 4)));
        EXPECT_TRUE(region.WasPartOfRectInRegion(TRect(3, 3, 9, 9)));
        EXPECT_FALSE(region.IsPartOfRectInRegion(TRect(3, 3, 9, 9)));
        EXPECT_TRUE(region.IsPartOfRectInRegion(TRect(11, 11, 20, 20)));
        EXPECT_FALSE(region.IsPartOfRectInRegion(TRect(12, 0, 20, 20)));
        EXPECT_FALSE(region.IsPartOfRectInRegion(TRect(11, 11, 10, 12)));
        EXPECT_TRUE(region.IsSimple());
        ExpectWhole(region);

        TZuroRovaRects changes;
        region.CollectChanges(changes);
        EXPECT_EQ(DisjointCells(changes.Items()),
                  Xor(CellsOf(TRect(0, 0, 4, 4)), CellsOf(TRect(10, 10, 12, 12))));
    }
}

// A run of operations on a small board, each checked cell by cell against the
// same operation on a plain set of cells.
TEST(GridRegion, FollowsCellModel) {
    constexpr int kBoard = 16;
    TZuroRovaRegion region(2, 2, 6, 5);
    Cells model = CellsOf(TRect(2, 2, 6, 5));
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        ExpectWhole(region);
        ASSERT_EQ(RegionCells(region, kBoard), model);
        EXPECT_EQ(region.GetCount(), static_cast<int64_t>(model.size()));
        EXPECT_EQ(region.IsEmpty(), model.empty());
        TRect box;
        if (!model.empty()) {
            box = TRect(kBoard, kBoard, 0, 0);
            for (const auto& [x, y] : model) {
                box = TRect(std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                            std::max(box.Bottom, y + 1));
            }
        }
        EXPECT_EQ(region.GetRect(), box);
        TZuroRovaRects rects;
        rects.AssignFromGDI(region.Handle());
        EXPECT_EQ(DisjointCells(rects.Items()), model);
        EXPECT_EQ(region.IsSimple(), rects.Count() == 1);
    };
    check("start");

    region.AddRectRgn(TRect(8, 0, 10, 12));
    for (const auto& c : CellsOf(TRect(8, 0, 10, 12))) {
        model.insert(c);
    }
    check("add");

    region.RemoveRect(TRect(3, 3, 9, 4));
    model = Minus(model, CellsOf(TRect(3, 3, 9, 4)));
    check("remove");

    region.ExpandLeftRight(1, 5);
    Cells expanded = model;
    for (int y = 0; y < kBoard; ++y) {
        bool held = false;
        for (const auto& c : model) {
            held = held || c.second == y;
        }
        for (int x = 1; held && x < 5; ++x) {
            expanded.insert({x, y});
        }
    }
    model = expanded;
    check("expand");

    region.Invert(TRect(0, 1, 12, 14));
    model = Minus(CellsOf(TRect(0, 1, 12, 14)), model);
    check("invert");

    region.Restrict(TRect(1, 2, 11, 13));
    Cells restricted;
    for (const auto& c : CellsOf(TRect(1, 2, 11, 13))) {
        if (model.count(c) != 0) {
            restricted.insert(c);
        }
    }
    model = restricted;
    check("restrict");
}

TEST(GridRegion, ReadsBandsInOrder) {
    TZuroRovaRegion region(6, 0, 8, 4);
    region.AddRectRgn(TRect(0, 0, 4, 2));
    region.AddRectRgn(TRect(0, 5, 8, 6));
    region.AddRectRgn(TRect(0, 6, 3, 7));
    region.AddRectRgn(TRect(5, 6, 8, 7));
    ExpectWhole(region);
    TZuroRovaRects rects;
    rects.AssignFromGDI(region.Handle());
    EXPECT_EQ(rects.Items(),
              (std::vector<TRect>{TRect(0, 0, 4, 2), TRect(6, 0, 8, 2), TRect(6, 2, 8, 4),
                                  TRect(0, 5, 8, 6), TRect(0, 6, 3, 7), TRect(5, 6, 8, 7)}));

    // A region the layer does not know leaves the list as it was.
    TZuroRovaRects kept;
    kept.AssignRect(TRect(1, 1, 2, 2));
    kept.AssignFromGDI(nullptr);
    EXPECT_EQ(kept.Items(), std::vector<TRect>{TRect(1, 1, 2, 2)});
}

TEST(GridRegion, WholeColumnsOfTheLargestGrid) {
    constexpr int kRows = 134217725;
    constexpr int64_t kBody = kRows - 1; // every row below the fixed one
    TZuroRovaRegion region(3, 1, 4, kRows);
    region.AddRectRgn(TRect(10, 1, 31, kRows));
    EXPECT_EQ(region.GetCount(), 22 * kBody);
    EXPECT_TRUE(region.IsEntireRectInRegion(TRect(10, 1, 31, kRows)));
    EXPECT_FALSE(region.IsEntireRectInRegion(TRect(10, 0, 31, kRows)));
    EXPECT_TRUE(region.PointInRegion(30, kRows - 1));
    EXPECT_FALSE(region.PointInRegion(30, kRows));

    // Counts pass 2^31 cells.
    region.ExpandLeftRight(1, 50);
    EXPECT_EQ(region.GetCount(), 49 * kBody);
    EXPECT_TRUE(region.IsSimple());
    EXPECT_EQ(region.GetRect(), TRect(1, 1, 50, kRows));

    region.MoveDown(100);
    EXPECT_FALSE(region.PointInRegion(20, 100));
    EXPECT_TRUE(region.PointInRegion(20, kRows));
    EXPECT_EQ(region.Bottom(), kRows + 1);
    region.MoveUp(101);
    EXPECT_EQ(region.GetRect(), TRect(1, 1, 50, kRows));
    EXPECT_EQ(region.GetCount(), 49 * kBody);
    ExpectWhole(region);

    region.Backup();
    region.RemoveRect(TRect(7, kRows - 1, 8, kRows));
    region.AddRectRgn(TRect(60, 0, 61, kRows));
    ExpectWhole(region);
    TZuroRovaRects changes;
    region.CollectChanges(changes);
    EXPECT_EQ(changes.Items(),
              (std::vector<TRect>{TRect(60, 0, 61, kRows - 1), TRect(7, kRows - 1, 8, kRows),
                                  TRect(60, kRows - 1, 61, kRows)}));
}

} // namespace
