// What image and surface painters rely on: rows of a device-independent
// bitmap written byte by byte, transparent drawing, and many small faces
// painted in one call with the pixels of one Polygon call per face.

#include "platform/gui/GdiExtra.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Writes pixels by one route and checks them by another, from single bitmap rows up to whole sets
// of polygons. The row and transparency tests work on TBitmap and its canvas, while the polygon
// tests work on plain device contexts held by Surface. There, a list of Face values is painted
// twice, on two surfaces of the same size and depth, and the results read by Pixels are compared.
// PaintOneByOne makes the reference with Polygon, and PaintBatched turns the same list into one
// PolygonFaces call. Both surfaces need the same fill mode, origin and colours before painting, or
// a difference would say nothing about the painting code.
TEST(ScanLine, TwentyFourBitRowsHoldBlueGreenRedBytes) {
    TBitmap bmp;
    bmp.SetHandleType(bmDIB);
    MakeBitmap(bmp, 4, 3, pf24bit);
    // The type was chosen while the bitmap had no size, so this shows that giving it a size and
    // format keeps it.
    EXPECT_EQ(bmp.GetHandleType(), bmDIB);

    // Written through the row, read back by the canvas.
    auto* row = static_cast<unsigned char*>(bmp.GetScanLine(1));
    // Four pixels of three bytes make 12 bytes, a multiple of four, so the copy fills the whole
    // row with no padding. Blue comes first in memory: 10 20 30 must read back as red 30, green
    // 20, blue 10.
    const unsigned char bgr[4][3] = {{0x10, 0x20, 0x30}, {0xFF, 0, 0}, {0, 0, 0xFF}, {1, 2, 3}};
    std::memcpy(row, bgr, sizeof(bgr));
    TCanvas* canvas = bmp.GetCanvas();
    EXPECT_EQ(canvas->GetPixel(0, 1), static_cast<TColor>(RGB(0x30, 0x20, 0x10)));
    EXPECT_EQ(canvas->GetPixel(1, 1), clBlue);
    EXPECT_EQ(canvas->GetPixel(2, 1), clRed);
    EXPECT_EQ(canvas->GetPixel(3, 1), static_cast<TColor>(RGB(3, 2, 1)));
    EXPECT_EQ(canvas->GetPixel(0, 0), clWhite) << "row 0 is the top row, untouched";
    EXPECT_EQ(canvas->GetPixel(0, 2), clWhite);

    // Drawn by the canvas, read through the row.
    canvas->SetPixel(2, 2, static_cast<TColor>(RGB(0xAA, 0xBB, 0xCC)));
    const auto* bottom = static_cast<const unsigned char*>(bmp.GetScanLine(2));
    // Pixel 2 starts at byte 2 * 3 = 6, so bytes 6 to 8 hold it, again blue first. Pixel 0 of the
    // same row must still be white.
    EXPECT_EQ(std::vector<int>(bottom + 6, bottom + 9), (std::vector<int>{0xCC, 0xBB, 0xAA}));
    EXPECT_EQ(std::vector<int>(bottom, bottom + 3), (std::vector<int>{0xFF, 0xFF, 0xFF}));
}

TEST(ScanLine, RowsOutsideTheBitmapAreRefused) {
    TBitmap bmp;
    MakeBitmap(bmp, 3, 2, pf24bit);
    EXPECT_THROW(bmp.GetScanLine(-1), EInvalidGraphicOperation);
    // Valid rows run from 0 to height - 1, so with a height of 2 this is the first row past the
    // end. A bitmap without a size has no valid row, not even row 0.
    EXPECT_THROW(bmp.GetScanLine(2), EInvalidGraphicOperation);
    TBitmap empty;
    EXPECT_THROW(empty.GetScanLine(0), EInvalidGraphicOperation);
}

TEST(TransparentDraw, LeavesOutTheBottomLeftPixelsColour) {
    // A black-cornered picture: its black pixels let the canvas show.
    TBitmap picture;
    MakeBitmap(picture, 3, 3, pf24bit);
    picture.GetCanvas()->GetBrush()->SetColor(clBlack);
    picture.GetCanvas()->FillRect(TRect(0, 0, 3, 3));
    picture.GetCanvas()->SetPixel(1, 1, clRed);
    picture.GetCanvas()->SetPixel(2, 0, clLime);
    picture.SetTransparent(true);
    // No colour was set by hand, so the mode stays automatic and the colour is taken from pixel
    // (0, 2), the bottom left one, which the fill made black.
    EXPECT_EQ(picture.GetTransparentMode(), tmAuto);
    EXPECT_EQ(picture.GetTransparentColor(), clBlack);

    TBitmap canvasBmp;
    MakeBitmap(canvasBmp, 5, 4, pf32bit);
    canvasBmp.GetCanvas()->GetBrush()->SetColor(clBlue);
    // Only the upper two rows turn blue. The picture then lies across blue and white, which shows
    // that the skipped pixels keep what was under them instead of getting one fixed colour.
    canvasBmp.GetCanvas()->FillRect(TRect(0, 0, 5, 2));
    canvasBmp.GetCanvas()->Draw(1, 1, &picture);
    const std::map<TColor, char> legend = {
        {clRed, 'r'}, {clLime, 'g'}, {clBlue, 'b'}, {clBlack, '#'}, {clWhite, '.'}};
    // Drawing at (1, 1) moves the red pixel from (1, 1) to (2, 2) and the lime one from (2, 0) to
    // (3, 1). The black pixels leave no '#' anywhere.
    EXPECT_EQ(Picture(canvasBmp, legend),
              (std::vector<std::string>{"bbbbb", "bbbgb", "..r..", "....."}));

    // The automatic colour follows the pixel; opaque drawing copies all.
    picture.GetCanvas()->SetPixel(0, 2, clLime);
    // The colour was already read once as black, so this also shows that the earlier answer is not
    // kept after the pixel changes.
    EXPECT_EQ(picture.GetTransparentColor(), clLime);
    picture.SetTransparent(false);
    TBitmap opaque;
    MakeBitmap(opaque, 3, 3, pf32bit);
    opaque.GetCanvas()->Draw(0, 0, &picture);
    EXPECT_EQ(Picture(opaque, legend), (std::vector<std::string>{"##g", "#r#", "g##"}));
}

TEST(TransparentDraw, FixedColourAndStretching) {
    TBitmap picture;
    MakeBitmap(picture, 2, 1, pf24bit);
    picture.GetCanvas()->SetPixel(0, 0, clRed);
    // Setting a colour switches the mode to fixed, and turning transparency on afterwards must not
    // switch it back. The red pixel is also the bottom left one of this one-row picture, so the
    // mode check below is what tells the two modes apart.
    picture.SetTransparentColor(clRed);
    picture.SetTransparent(true);
    EXPECT_EQ(picture.GetTransparentMode(), tmFixed);

    TBitmap target;
    MakeBitmap(target, 4, 2, pf32bit);
    target.GetCanvas()->GetBrush()->SetColor(clBlue);
    target.GetCanvas()->FillRect(TRect(0, 0, 4, 2));
    // Each source pixel covers a block of 2 x 2. The red block is left out, so blue shows on the
    // left, and the white block is painted on the right.
    target.GetCanvas()->StretchDraw(TRect(0, 0, 4, 2), &picture);
    EXPECT_EQ(Picture(target, {{clBlue, 'b'}, {clWhite, '.'}, {clRed, 'r'}}),
              (std::vector<std::string>{"bb..", "bb.."}));
}

namespace {

// One face: its points, brush (filled or not) and pen.
struct Face {
    std::vector<POINT> points;
    // When false, the brush colour is ignored and only the outline is painted.
    bool filled;
    COLORREF brush;
    int penStyle;
    int penWidth;
    COLORREF pen;
};

// A white bitmap (32 bits unless told) selected into a new context.
struct Surface {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp;
    Surface(int w, int h, int bpp = 32) : bmp(CreateBitmap(w, h, 1, bpp, nullptr)) {
        SelectObject(dc, bmp);
    }
    // The context goes first, because a bitmap cannot be deleted while it is selected into a
    // context.
    ~Surface() {
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    // Returns the rows from top to bottom, so pixel (x, y) is at index y * w + x. GetPixel takes
    // logical coordinates and obeys the clip: a moved origin shifts what is read, and a point
    // outside the clip gives CLR_INVALID instead of its colour.
    std::vector<COLORREF> Pixels(int w, int h) const {
        std::vector<COLORREF> p;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                p.push_back(GetPixel(dc, x, y));
            }
        }
        return p;
    }
};

// The reference: one Polygon call per face with its own brush and pen.
void PaintOneByOne(HDC dc, const std::vector<Face>& faces) {
    for (const Face& f : faces) {
        HBRUSH brush = f.filled ? CreateSolidBrush(f.brush) : nullptr;
        HPEN pen = CreatePen(f.penStyle, f.penWidth, f.pen);
        // A hollow face gets the stock null brush. Without it Polygon would fill with whatever
        // brush the context held before.
        HGDIOBJ oldBrush = SelectObject(dc, f.filled ? brush : GetStockObject(NULL_BRUSH));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        Polygon(dc, f.points.data(), static_cast<int>(f.points.size()));
        // The old objects go back in before the deletes, since a pen or brush must not be deleted
        // while selected. The stock brush is not ours to delete, so only a brush created above is.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        if (brush != nullptr) {
            DeleteObject(brush);
        }
    }
}

BOOL PaintBatched(HDC dc, const std::vector<Face>& faces) {
    std::vector<POINT> points;
    std::vector<PolygonFace> list;
    for (const Face& f : faces) {
        PolygonFace pf;
        // Taken before the points are appended, so it is the index of this face's first point in
        // the shared list. Faces of 4 and 3 points get first 0 and 4, with 7 points in all.
        pf.first = static_cast<int>(points.size());
        pf.count = static_cast<int>(f.points.size());
        pf.filled = f.filled;
        pf.brushColor = f.brush;
        pf.penStyle = f.penStyle;
        pf.penWidth = f.penWidth;
        pf.penColor = f.pen;
        points.insert(points.end(), f.points.begin(), f.points.end());
        list.push_back(pf);
    }
    // The pointers are taken only after both lists are complete, because a growing vector may move
    // its elements. The faces keep their order, which decides what covers what where they overlap.
    return PolygonFaces(dc, points.data(), static_cast<int>(points.size()), list.data(),
                        static_cast<int>(list.size()));
}

// Overlapping triangles and quadrilaterals, some of them touching the edge of
// the 24 x 20 surface and one self-intersecting, with the given pen.
std::vector<Face> Mesh(int penStyle, int penWidth) {
    std::vector<Face> faces;
    const COLORREF colours[] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 220), RGB(250, 200, 0)};
    int k = 0;
    // Rows start at -2, 4, 10 and 16 and columns at -3, 4, 11 and 18, which gives 16 faces. They
    // are wider and higher than these steps, so neighbours overlap and a wrong painting order
    // would show.
    for (int y = -2; y < 20; y += 6) {
        for (int x = -3; x < 24; x += 7) {
            Face f;
            f.points = {{x, y}, {x + 9, y + 1}, {x + 8, y + 8}, {x + 1, y + 6}};
            // Faces 1, 4, 7, 10 and 13 are triangles. Faces 9 and 14 cross themselves, so the fill
            // mode matters for them; face 4 meets both conditions and stays a triangle.
            if (k % 3 == 1) {
                f.points = {{x, y + 7}, {x + 5, y}, {x + 10, y + 7}};
            } else if (k % 5 == 4) {
                f.points = {{x, y}, {x + 8, y + 7}, {x + 8, y}, {x, y + 7}};
            }
            f.filled = k % 4 != 3;
            f.brush = colours[k % 4];
            f.penStyle = penStyle;
            f.penWidth = penWidth;
            // The pen takes the next colour with some bits flipped, so outline and fill can be
            // told apart. Face 0 is filled with RGB(200, 0, 0) and outlined with RGB(64, 224, 64).
            f.pen = colours[(k + 1) % 4] ^ 0x404040;
            faces.push_back(f);
            ++k;
        }
    }
    return faces;
}

struct FaceCase {
    const char* name;
    int penStyle;
    int penWidth;
    bool clip;
    bool winding;
};

// GoogleTest finds this by the argument's namespace and prints the name of a failing case instead
// of its raw bytes.
void PrintTo(const FaceCase& c, std::ostream* os) {
    *os << c.name;
}

class PolygonFacesTest : public testing::TestWithParam<FaceCase> {};

} // namespace

TEST_P(PolygonFacesTest, PaintsThePixelsOfOnePolygonCallPerFace) {
    const FaceCase& c = GetParam();
    constexpr int kW = 24;
    constexpr int kH = 20;
    const std::vector<Face> faces = Mesh(c.penStyle, c.penWidth);
    Surface single(kW, kH);
    Surface batch(kW, kH);
    // Both contexts get the same state. The background colour shows in the gaps of the dashed pen,
    // and the moved origin shifts the points by (1, 2) but not the clip, which is in device
    // coordinates.
    for (HDC dc : {single.dc, batch.dc}) {
        SetBkColor(dc, RGB(90, 90, 90));
        SetPolyFillMode(dc, c.winding ? WINDING : ALTERNATE);
        SetViewportOrgEx(dc, 1, 2, nullptr);
        if (c.clip) {
            // An ellipse is not a single rectangle, so the clip has to be followed row by row.
            HRGN clip = CreateEllipticRgn(2, 1, 21, 17);
            SelectClipRgn(dc, clip);
            // SelectClipRgn works with a copy, so the region can be deleted at once.
            DeleteObject(clip);
        }
    }
    HGDIOBJ penBefore = GetCurrentObject(batch.dc, OBJ_PEN);
    HGDIOBJ brushBefore = GetCurrentObject(batch.dc, OBJ_BRUSH);
    PaintOneByOne(single.dc, faces);
    EXPECT_TRUE(PaintBatched(batch.dc, faces));

    const std::vector<COLORREF> expected = single.Pixels(kW, kH);
    EXPECT_EQ(batch.Pixels(kW, kH), expected);
    int white = 0;
    for (COLORREF p : expected) {
        white += p == RGB(255, 255, 255) ? 1 : 0;
    }
    // Two blank surfaces would also be equal. Some white must remain, but fewer than 240 of the
    // 480 pixels read, so the comparison covers real painting.
    EXPECT_GT(white, 0);
    EXPECT_LT(white, kW * kH / 2) << "the mesh covers most of the surface";
    // The batch call may select pens and brushes of its own, but must leave the caller's selected
    // when it returns.
    EXPECT_EQ(GetCurrentObject(batch.dc, OBJ_PEN), penBefore);
    EXPECT_EQ(GetCurrentObject(batch.dc, OBJ_BRUSH), brushBefore);
}

INSTANTIATE_TEST_SUITE_P(Pens, PolygonFacesTest,
                         testing::Values(FaceCase{"Width0", PS_SOLID, 0, false, false},
                                         FaceCase{"Width1", PS_SOLID, 1, false, false},
                                         FaceCase{"Width2", PS_SOLID, 2, false, false},
                                         FaceCase{"ClearPen", PS_NULL, 1, false, false},
                                         FaceCase{"DashedPen", PS_DASH, 1, false, false},
                                         FaceCase{"Width1Clipped", PS_SOLID, 1, true, false},
                                         FaceCase{"Width2ClippedWinding", PS_SOLID, 2, true, true},
                                         FaceCase{"ClearPenClipped", PS_NULL, 0, true, false}),
                         [](const testing::TestParamInfo<FaceCase>& info) {
                             // The name becomes part of the test's name, so it has to be unique
                             // and made of letters and digits.
                             return std::string(info.param.name);
                         });

TEST(PolygonFaces, RefusedFacesPaintNothingAndTheRestArePainted) {
    Surface batch(12, 8);
    Surface single(12, 8);
    const POINT points[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}, {7, 1}, {11, 1}, {11, 6}};
    PolygonFace faces[5];
    faces[0] = {0, 4, true, RGB(255, 0, 0), PS_SOLID, 1, RGB(0, 0, 0)};
    // Points 5 to 8 would be needed, but the list ends at 6. The refused faces stand between two
    // good ones, so stopping at the first refusal would lose the blue triangle.
    faces[1] = {5, 4, true, RGB(0, 255, 0), PS_SOLID, 1, RGB(0, 0, 0)}; // past the list
    faces[2] = {4, 1, true, RGB(0, 255, 0), PS_SOLID, 1, RGB(0, 0, 0)}; // one point
    faces[3] = {4, 3, true, RGB(0, 255, 0), 42, 1, RGB(0, 0, 0)};       // no such pen style
    // First 4 and count 3 end exactly at the 7 points of the list, which is still allowed.
    faces[4] = {4, 3, true, RGB(0, 0, 255), PS_SOLID, 1, RGB(0, 0, 0)};
    // False means that at least one face was refused, not that nothing was painted.
    EXPECT_FALSE(PolygonFaces(batch.dc, points, 7, faces, 5));
    PaintOneByOne(
        single.dc,
        {Face{{points[0], points[1], points[2], points[3]}, true, RGB(255, 0, 0), PS_SOLID, 1, 0},
         Face{{points[4], points[5], points[6]}, true, RGB(0, 0, 255), PS_SOLID, 1, 0}});
    EXPECT_EQ(batch.Pixels(12, 8), single.Pixels(12, 8));
    EXPECT_EQ(GetPixel(batch.dc, 3, 3), RGB(255, 0, 0));

    EXPECT_FALSE(PolygonFaces(nullptr, points, 7, faces, 1));
    EXPECT_FALSE(PolygonFaces(batch.dc, nullptr, 7, faces, 1));
    // An empty list of faces has nothing to refuse and counts as success.
    EXPECT_TRUE(PolygonFaces(batch.dc, points, 7, faces, 0));
}

// Faces under a plain rectangular clip on a 24- or 32-bit surface are filled
// with runs cut to the clip and outlined without a test per pixel when they
// lie inside it. A one-pixel hole in the clip makes it a clip of several
// rectangles, which takes the general path: every pixel but the hole's must
// agree, for faces inside, across and outside the clip, small and large.
TEST(PolygonFaces, PlainClipPaintsThePixelsOfTheGeneralPath) {
    constexpr int kW = 48;
    constexpr int kH = 36;
    // The fixed seed repeats the same faces in each run, so a failure can be reproduced.
    std::mt19937 random(1213);
    std::vector<Face> faces;
    const int pens[][2] = {{PS_SOLID, 0}, {PS_SOLID, 1}, {PS_INSIDEFRAME, 1}, {PS_DOT, 0}};
    for (int k = 0; k < 400; ++k) {
        const int size = k % 3 == 0 ? 40 : 7;
        std::uniform_int_distribution<int> corner(-8, kW + 4);
        std::uniform_int_distribution<int> offset(0, size);
        // The second number is scaled from the width to the height: -8 to 52 becomes -6 to 39.
        // Faces therefore start beyond all four sides as well as inside.
        const int x = corner(random), y = corner(random) * kH / kW;
        Face f;
        f.points = {{x + offset(random), y + offset(random)},
                    {x + offset(random), y + offset(random)},
                    {x + offset(random), y + offset(random)}};
        if (k % 4 != 0) {
            f.points.push_back({x + offset(random), y + offset(random)});
        }
        f.filled = k % 7 != 0;
        f.brush = RGB(random() % 256, random() % 256, random() % 256);
        f.penStyle = pens[k % 4][0];
        f.penWidth = pens[k % 4][1];
        f.pen = RGB(random() % 256, random() % 256, random() % 256);
        faces.push_back(f);
    }
    struct Clip {
        const char* name;
        RECT rect;
    };
    const Clip clips[] = {{"whole surface", {0, 0, kW, kH}}, {"inner rectangle", {5, 4, 41, 31}}};
    for (int bpp : {24, 32}) {
        for (const Clip& clip : clips) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, " << clip.name);
            Surface plain(kW, kH, bpp);
            Surface holed(kW, kH, bpp);
            // The hole lies inside the rectangle, away from its edges, so that removing it splits
            // the region. For the inner rectangle it is pixel (38, 29).
            const POINT hole{clip.rect.Right - 3, clip.rect.Bottom - 2};
            HRGN rect =
                CreateRectRgn(clip.rect.Left, clip.rect.Top, clip.rect.Right, clip.rect.Bottom);
            // This must come before CombineRgn, which changes the region in place. The plain
            // context keeps its copy of the full rectangle.
            SelectClipRgn(plain.dc, rect);
            HRGN pixel = CreateRectRgn(hole.x, hole.y, hole.x + 1, hole.y + 1);
            CombineRgn(rect, rect, pixel, RGN_DIFF);
            SelectClipRgn(holed.dc, rect);
            DeleteObject(pixel);
            DeleteObject(rect);
            EXPECT_TRUE(PaintBatched(plain.dc, faces));
            EXPECT_TRUE(PaintBatched(holed.dc, faces));
            // The clips are removed before reading, or GetPixel would refuse the hole and the
            // pixels outside the rectangle.
            SelectClipRgn(plain.dc, nullptr);
            SelectClipRgn(holed.dc, nullptr);
            std::vector<COLORREF> expected = holed.Pixels(kW, kH);
            std::vector<COLORREF> actual = plain.Pixels(kW, kH);
            const size_t at = static_cast<size_t>(hole.y) * kW + static_cast<size_t>(hole.x);
            // The hole must have stayed white under all the faces. Its value is then replaced by
            // the other surface's, so the comparison leaves out just this pixel.
            EXPECT_EQ(expected[at], RGB(255, 255, 255));
            expected[at] = actual[at];
            EXPECT_EQ(actual, expected);
            int painted = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    // Right and bottom are exclusive, as in the region. Outside the clip, a pixel
                    // that is not white means a run or an outline was not cut.
                    const bool inside = x >= clip.rect.Left && x < clip.rect.Right &&
                                        y >= clip.rect.Top && y < clip.rect.Bottom;
                    const COLORREF p = actual[static_cast<size_t>(y) * kW + static_cast<size_t>(x)];
                    EXPECT_TRUE(inside || p == RGB(255, 255, 255)) << x << "," << y;
                    painted += inside && p != RGB(255, 255, 255) ? 1 : 0;
                }
            }
            EXPECT_GT(painted, 100);
        }
    }
}

// A polygon of up to four points within 8 x 8 pixels inside a plain clip is
// written eight pixels of a row at a time from words of its pixels, its
// neighbours written back as they were. On a surface whose every pixel
// differs, each face must leave the pixels that the general path leaves,
// which a clip with a one-pixel hole (away from the face) makes it take;
// the faces it does not take (too wide, a dashed or wide pen) must too.
TEST(PolygonFaces, SmallFacesPaintThePixelsOfTheGeneralPath) {
    // The defaults describe a filled face with a solid pen of width 1 on a 24-bit surface, so a
    // case names only what differs. Designated initializers must follow the order of these
    // members.
    struct Case {
        const char* name;
        std::vector<POINT> points;
        bool filled = true;
        int penStyle = PS_SOLID;
        int penWidth = 1;
        int bpp = 24;
        bool winding = false;
        int width = 24;
        int height = 20;
    };
    const std::vector<POINT> face = {{10, 5}, {15, 6}, {13, 11}, {9, 9}};
    // The boxes count both end pixels: 5 to 12 is eight wide and just fits, 5 to 13 is nine and
    // does not. The cases at the right side and on the narrow surfaces leave no eight free pixels
    // to the right of the face's left edge.
    const Case cases[] = {
        {.name = "face of a fine surface", .points = {{10, 5}, {14, 6}, {13, 10}, {9, 9}}},
        {.name = "face of a fine surface, 32 bits",
         .points = {{10, 5}, {14, 6}, {13, 10}, {9, 9}},
         .bpp = 32},
        {.name = "triangle, pen of width 0", .points = {{4, 9}, {8, 2}, {11, 9}}, .penWidth = 0},
        {.name = "bow tie, winding",
         .points = {{3, 3}, {10, 10}, {3, 10}, {10, 3}},
         .winding = true},
        {.name = "arrow head", .points = {{3, 3}, {6, 6}, {10, 3}, {6, 10}}},
        {.name = "arrow head, winding, 32 bits",
         .points = {{3, 3}, {6, 6}, {10, 3}, {6, 10}},
         .bpp = 32,
         .winding = true},
        {.name = "two points", .points = {{4, 4}, {9, 7}}},
        {.name = "largest box", .points = {{5, 5}, {12, 5}, {12, 12}, {5, 12}}},
        {.name = "nine wide", .points = {{5, 5}, {13, 6}, {12, 12}, {5, 11}}},
        {.name = "nine high", .points = {{5, 3}, {11, 4}, {12, 11}, {6, 10}}},
        {.name = "at the right side", .points = {{19, 3}, {23, 4}, {22, 8}, {18, 7}}},
        {.name = "at the bottom right corner, 32 bits",
         .points = {{20, 15}, {23, 16}, {23, 19}, {19, 19}},
         .bpp = 32},
        {.name = "at the top left corner", .points = {{0, 0}, {4, 0}, {4, 3}, {0, 3}}},
        {.name = "hollow", .points = face, .filled = false},
        {.name = "clear pen", .points = face, .penStyle = PS_NULL},
        {.name = "clear pen, hollow", .points = face, .filled = false, .penStyle = PS_NULL},
        {.name = "inside frame", .points = face, .penStyle = PS_INSIDEFRAME},
        {.name = "dotted pen", .points = face, .penStyle = PS_DOT},
        {.name = "pen of width 2", .points = face, .penWidth = 2},
        {.name = "partly outside the surface", .points = {{20, 5}, {26, 6}, {25, 9}, {19, 8}}},
        {.name = "surface seven wide",
         .points = {{1, 2}, {4, 3}, {3, 6}, {0, 5}},
         .width = 7,
         .height = 10},
        {.name = "surface eight wide",
         .points = {{3, 1}, {7, 2}, {6, 5}, {2, 4}},
         .width = 8,
         .height = 10},
    };
    // Red depends on the column and green on the row, and neither repeats within these sizes, so a
    // neighbour written back one pixel off shows. Pixel (10, 5) is RGB(114, 9, 45).
    const auto background = [](int x, int y) {
        return RGB(x * 37 % 256, y * 53 % 256, (x * y * 11 + 7) % 256);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface plain(c.width, c.height, c.bpp);
        Surface holed(c.width, c.height, c.bpp);
        for (HDC dc : {plain.dc, holed.dc}) {
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    SetPixel(dc, x, y, background(x, y));
                }
            }
        }
        // The bottom left pixel is clear of the faces in all cases, so unlike in the test above no
        // pixel has to be left out of the comparison.
        const POINT hole{0, c.height - 1};
        HRGN clip = CreateRectRgn(0, 0, c.width, c.height);
        HRGN pixel = CreateRectRgn(hole.x, hole.y, hole.x + 1, hole.y + 1);
        CombineRgn(clip, clip, pixel, RGN_DIFF);
        SelectClipRgn(holed.dc, clip);
        DeleteObject(pixel);
        DeleteObject(clip);
        for (HDC dc : {plain.dc, holed.dc}) {
            SetPolyFillMode(dc, c.winding ? WINDING : ALTERNATE);
            // With a single face this is one plain Polygon call on each surface; PolygonFaces is
            // not involved here.
            PaintOneByOne(dc, {Face{c.points, c.filled, RGB(250, 200, 0), c.penStyle, c.penWidth,
                                    RGB(0, 0, 160)}});
        }
        SelectClipRgn(holed.dc, nullptr);
        const std::vector<COLORREF> expected = holed.Pixels(c.width, c.height);
        const std::vector<COLORREF> actual = plain.Pixels(c.width, c.height);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i], expected[i]) << "pixel " << i % c.width << "," << i / c.width;
        }
        int changed = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const int x = static_cast<int>(i) % c.width, y = static_cast<int>(i) / c.width;
            changed += expected[i] != background(x, y) ? 1 : 0;
        }
        // Only a hollow face with a clear pen may leave the background as it was. In the other
        // cases at least one pixel must change, so that two untouched surfaces do not pass as
        // equal.
        EXPECT_EQ(changed > 0, c.filled || c.penStyle != PS_NULL) << changed << " pixels painted";
    }
}
