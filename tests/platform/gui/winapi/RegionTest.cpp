// Regions: combining, testing points, boxes, and refusal of bad input.

#include "platform/gui/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Owns one region handle and deletes it on scope exit, so a test that leaves early still releases
// it. Copying is disabled because two owners would delete the same handle twice.
struct Rgn {
    explicit Rgn(HRGN h) : handle(h) {}
    ~Rgn() { DeleteObject(handle); }
    Rgn(const Rgn&) = delete;
    Rgn& operator=(const Rgn&) = delete;
    HRGN handle;
};

} // namespace

TEST(Region, RectangleLeavesOutRightAndBottomEdges) {
    Rgn r(CreateRectRgn(4, 3, 1, 1)); // corners in any order
    EXPECT_TRUE(PtInRegion(r.handle, 1, 1));
    // The corners sort to x 1..4 and y 1..3. With right and bottom left out, (3, 2) is the last
    // pixel inside.
    EXPECT_TRUE(PtInRegion(r.handle, 3, 2));
    EXPECT_FALSE(PtInRegion(r.handle, 4, 2));
    EXPECT_FALSE(PtInRegion(r.handle, 3, 3));
    RECT box;
    EXPECT_EQ(GetRgnBox(r.handle, &box), SIMPLEREGION);
    EXPECT_EQ(box, TRect(1, 1, 4, 3));
    // Equal left and right give no width, so the region is empty whatever its height. It is still
    // a valid handle, hence NULLREGION and not ERROR.
    Rgn empty(CreateRectRgn(2, 2, 2, 9));
    EXPECT_EQ(GetRgnBox(empty.handle, &box), NULLREGION);
}

TEST(Region, CombineModes) {
    Rgn a(CreateRectRgn(0, 0, 4, 4));
    Rgn b(CreateRectRgn(2, 2, 6, 6));
    // CombineRgn replaces the contents of an existing region, so the destination must be created
    // first; each case below overwrites it.
    Rgn d(CreateRectRgn(0, 0, 0, 0));
    const struct {
        int mode;
        int type;
        // The points lie in a only, in both, in b only, and in neither although within the box
        // round the two.
        std::vector<bool> at; // (1,1), (3,3), (5,5), (1,5)
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {false, true, false, false}},
        {RGN_OR, COMPLEXREGION, {true, true, true, false}},
        {RGN_XOR, COMPLEXREGION, {true, false, true, false}},
        {RGN_DIFF, COMPLEXREGION, {true, false, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CombineRgn(d.handle, a.handle, b.handle, c.mode), c.type) << "mode " << c.mode;
        EXPECT_EQ(PtInRegion(d.handle, 1, 1) != FALSE, c.at[0]) << "mode " << c.mode;
        EXPECT_EQ(PtInRegion(d.handle, 3, 3) != FALSE, c.at[1]) << "mode " << c.mode;
        EXPECT_EQ(PtInRegion(d.handle, 5, 5) != FALSE, c.at[2]) << "mode " << c.mode;
        EXPECT_EQ(PtInRegion(d.handle, 1, 5) != FALSE, c.at[3]) << "mode " << c.mode;
    }
    // RGN_COPY reads only the first source, so the second may be null.
    EXPECT_EQ(CombineRgn(d.handle, a.handle, nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(d.handle, a.handle));
    Rgn far(CreateRectRgn(10, 10, 12, 12));
    // An empty intersection is a successful result, told apart from the ERROR that the unknown
    // mode 99 gives below.
    EXPECT_EQ(CombineRgn(d.handle, a.handle, far.handle, RGN_AND), NULLREGION);
    EXPECT_EQ(CombineRgn(d.handle, a.handle, b.handle, 99), ERROR);
}

TEST(Region, EqualityIsByArea) {
    // The same area built two ways.
    Rgn top(CreateRectRgn(0, 0, 4, 2));
    Rgn bottom(CreateRectRgn(0, 2, 4, 4));
    Rgn joined(CreateRectRgn(0, 0, 0, 0));
    CombineRgn(joined.handle, top.handle, bottom.handle, RGN_OR);
    Rgn whole(CreateRectRgn(0, 0, 4, 4));
    EXPECT_TRUE(EqualRgn(joined.handle, whole.handle));
    // Moved one to the right, the region covers x 1..5: the size is the same but the area is not,
    // so equality must now fail.
    EXPECT_EQ(OffsetRgn(whole.handle, 1, 0), SIMPLEREGION);
    EXPECT_FALSE(EqualRgn(joined.handle, whole.handle));
    RECT probe(3, 3, 9, 9);
    // Overlap is enough: the probe reaches past the region and shares only x 3..5, y 3..4 with it.
    EXPECT_TRUE(RectInRegion(whole.handle, &probe));
}

TEST(Region, EllipseIsSymmetricAndTouchesItsBox) {
    Rgn e(CreateEllipticRgn(0, 0, 9, 6));
    RECT box;
    EXPECT_EQ(GetRgnBox(e.handle, &box), COMPLEXREGION);
    EXPECT_EQ(box, TRect(0, 0, 9, 6));
    EXPECT_TRUE(PtInRegion(e.handle, 4, 0));
    EXPECT_FALSE(PtInRegion(e.handle, 0, 0));
    // Right and bottom are left out, so the columns are 0..8 and the rows 0..5. The mirror of x is
    // therefore 8 - x and that of y is 5 - y.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(PtInRegion(e.handle, x, y), PtInRegion(e.handle, 8 - x, y));
            EXPECT_EQ(PtInRegion(e.handle, x, y), PtInRegion(e.handle, x, 5 - y));
        }
    }
}

TEST(Region, PolygonFollowsItsFillMode) {
    // A pentagram: its middle is inside with WINDING, outside with ALTERNATE.
    const POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    Rgn winding(CreatePolygonRgn(star, 5, WINDING));
    Rgn alternate(CreatePolygonRgn(star, 5, ALTERNATE));
    // The outline goes round (10, 10) twice: not zero, so inside by WINDING, but even, so outside
    // by ALTERNATE. The top arm at (10, 3) is circled once and is inside even by ALTERNATE.
    EXPECT_TRUE(PtInRegion(winding.handle, 10, 10));
    EXPECT_FALSE(PtInRegion(alternate.handle, 10, 10));
    EXPECT_TRUE(PtInRegion(alternate.handle, 10, 3));
    EXPECT_EQ(CreatePolygonRgn(star, 5, 7), nullptr);
}

TEST(Region, BadInputFailsCleanly) {
    // Elliptic regions are built row by row: absurd heights are refused.
    EXPECT_EQ(CreateEllipticRgn(0, -10000000, 10, 10000000), nullptr);
    // A bare handle, because the test deletes it itself and an Rgn would delete it again.
    HRGN gone = CreateRectRgn(0, 0, 2, 2);
    ASSERT_TRUE(DeleteObject(gone));
    EXPECT_FALSE(PtInRegion(gone, 1, 1));
    RECT box;
    EXPECT_EQ(GetRgnBox(gone, &box), ERROR);
    Rgn r(CreateRectRgn(0, 0, 1, 1));
    // One deleted source is enough to fail the call, even though the destination and the other
    // source are valid.
    EXPECT_EQ(CombineRgn(r.handle, gone, r.handle, RGN_OR), ERROR);
    EXPECT_FALSE(DeleteObject(gone));
}

namespace {

// The rectangles GetRegionData gives, after checking its header.
std::vector<RECT> RegionRects(HRGN region, RECT* bound = nullptr) {
    // With a null buffer the call only answers the bytes needed; the second call then fills a
    // buffer of exactly that size.
    const DWORD needed = GetRegionData(region, 0, nullptr);
    EXPECT_GE(needed, sizeof(RGNDATAHEADER));
    std::vector<unsigned char> bytes(needed);
    auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
    EXPECT_EQ(GetRegionData(region, needed, data), needed);
    // Four 4-byte fields and a 16-byte bounding rectangle make 32; the rectangles follow directly
    // after.
    EXPECT_EQ(data->rdh.dwSize, 32u);
    EXPECT_EQ(data->rdh.iType, RDH_RECTANGLES);
    EXPECT_EQ(data->rdh.nRgnSize, data->rdh.nCount * sizeof(RECT));
    EXPECT_EQ(needed, 32u + data->rdh.nRgnSize);
    if (bound != nullptr) {
        *bound = data->rdh.rcBound;
    }
    std::vector<RECT> rects(data->rdh.nCount);
    // An empty region has a header and no rectangles, and an empty vector's data pointer may be
    // null, which memcpy does not allow.
    if (!rects.empty()) {
        std::memcpy(rects.data(), bytes.data() + 32, data->rdh.nRgnSize);
    }
    return rects;
}

} // namespace

TEST(Region, DataListsBandsTopToBottomAndLeftToRight) {
    // Two overlapping squares: three bands.
    Rgn a(CreateRectRgn(0, 0, 10, 10));
    Rgn b(CreateRectRgn(5, 5, 15, 15));
    ASSERT_EQ(CombineRgn(a.handle, a.handle, b.handle, RGN_OR), COMPLEXREGION);
    RECT bound{};
    // Rows 0..5 hold only the first square and rows 10..15 only the second. In rows 5..10 the
    // spans 0..10 and 5..15 merge into 0..15.
    EXPECT_EQ(RegionRects(a.handle, &bound),
              (std::vector<RECT>{{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}));
    EXPECT_EQ(bound, RECT(0, 0, 15, 15));

    // Added right to left and bottom to top, listed the other way round;
    // two pieces side by side share a band.
    Rgn c(CreateRectRgn(20, 30, 25, 35));
    Rgn d(CreateRectRgn(8, 0, 10, 4));
    Rgn e(CreateRectRgn(0, 0, 3, 4));
    CombineRgn(c.handle, c.handle, d.handle, RGN_OR);
    CombineRgn(c.handle, c.handle, e.handle, RGN_OR);
    EXPECT_EQ(RegionRects(c.handle),
              (std::vector<RECT>{{0, 0, 3, 4}, {8, 0, 10, 4}, {20, 30, 25, 35}}));

    // Whole columns of a grid of 134,217,725 rows of one pixel stay exact.
    Rgn tall(CreateRectRgn(0, 0, 64, 134217725));
    Rgn next(CreateRectRgn(128, 0, 192, 134217725));
    CombineRgn(tall.handle, tall.handle, next.handle, RGN_OR);
    // Both columns span the same rows, so they form one band, and the gap from x 64 to 128 keeps
    // them two rectangles.
    EXPECT_EQ(RegionRects(tall.handle),
              (std::vector<RECT>{{0, 0, 64, 134217725}, {128, 0, 192, 134217725}}));
}

TEST(Region, DataAnswersTheSizeNeededWithoutWritingIntoTooSmallABuffer) {
    Rgn empty(CreateRectRgn(0, 0, 0, 0));
    RECT bound{1, 1, 1, 1};
    EXPECT_TRUE(RegionRects(empty.handle, &bound).empty());
    EXPECT_EQ(bound, RECT());

    Rgn two(CreateRectRgn(0, 0, 4, 4));
    Rgn other(CreateRectRgn(0, 8, 4, 12));
    CombineRgn(two.handle, two.handle, other.handle, RGN_OR);
    // The gap between rows 4 and 8 keeps two rectangles, so 32 + 2 * 16 = 64 bytes are needed and
    // the call below offers 63.
    const DWORD needed = 32 + 2 * sizeof(RECT);
    // The fill pattern makes a write of any other byte value show up.
    std::vector<unsigned char> bytes(needed, 0xAB);
    EXPECT_EQ(GetRegionData(two.handle, needed - 1, reinterpret_cast<RGNDATA*>(bytes.data())),
              needed);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c == 0xAB; }));

    HRGN gone = CreateRectRgn(0, 0, 1, 1);
    DeleteObject(gone);
    // A deleted region answers 0, whereas an empty one still needs its header's 32 bytes.
    EXPECT_EQ(GetRegionData(gone, 0, nullptr), 0u);
}
