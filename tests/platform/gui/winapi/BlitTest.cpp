// Block transfers: every raster operation between monochrome, 24- and
// 32-bit bitmaps, copied, stretched, shrunk and clipped, and transfers that
// leave a colour out, against the pixel rules worked out pixel by pixel; and
// the solid fills of 24-bit rows.

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

// Every case fills its bitmaps itself, runs one drawing call and then checks the pixels that
// should have changed together with those that should not. For the transfers, a Surface holds each
// bitmap, Scatter gives it random pixels, and the destination is read back beforehand so that
// untouched pixels have a known value. The expected colour is then worked out from the source
// pixel under each destination pixel, for raster operations by way of Value, Combine and Colour.
// The fill test reads the row bytes directly instead.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A bitmap of the given depth in a memory context.
struct Surface {
    // The bitmap is created without initial bits, so its pixels count as undefined until Scatter
    // or a fill has written all of them.
    Surface(int w, int h, int depth) : width(w), height(h), bits(depth) {
        bmp = CreateBitmap(w, h, 1, static_cast<UINT>(depth), nullptr);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bmp);
    }
    // The context goes first, because a bitmap must not be deleted while it is still selected into
    // one.
    ~Surface() {
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    // A copy would hold the same two handles, and both destructors would delete them.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int width;
    int height;
    int bits;
    HBITMAP bmp;
    HDC dc;
};

// A pixel value of a depth: a monochrome pixel is 1 where white, a colour
// pixel 0xRRGGBB.
uint32_t Value(COLORREF c, int depth) {
    // Anything but pure white becomes 0 at this depth, so callers pass only black or white here or
    // decide the bit themselves.
    if (depth == 1) {
        return c == kWhite ? 1u : 0u;
    }
    // COLORREF keeps red in its lowest byte, so the channels are swapped round: RGB(200, 30, 90)
    // is 0x5A1EC8 as a COLORREF and 0xC81E5A as a value.
    return (static_cast<uint32_t>(GetRValue(c)) << 16) |
           (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// The inverse of Value for black and white at depth 1 and for every RGB colour at the other
// depths.
COLORREF Colour(uint32_t v, int depth) {
    if (depth == 1) {
        return (v & 1) != 0 ? kWhite : kBlack;
    }
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Raster operation `table` bit by bit: the result bit is the table's bit at
// pattern * 4 + source * 2 + destination.
uint32_t Combine(uint32_t table, uint32_t p, uint32_t s, uint32_t d, int depth) {
    // At 32 bits too only the 24 colour bits are combined; the top byte of the result stays 0, so
    // it compares equal to a plain RGB colour.
    const int width = depth == 1 ? 1 : 24;
    uint32_t r = 0;
    for (int bit = 0; bit < width; ++bit) {
        // With table 0xCC, a source bit of 1 gives index 2, 3, 6 or 7, where the table has ones,
        // and a source bit of 0 gives 0, 1, 4 or 5, where it has zeros: the result is the source.
        const uint32_t index = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
        r |= ((table >> index) & 1) << bit;
    }
    return r;
}

std::string Name(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c));
}

struct Geometry {
    const char* name;
    int x, y, w, h;     // destination
    int sx, sy, sw, sh; // source
    bool clipped;
};

// The rectangles are meant for a 12 by 8 source and a 13 by 9 destination. Each lies inside the
// destination and leaves some of it uncovered, so stray writes show. Only the shrunk one leaves
// the source: its columns run from 3 to 13, while the last one there is 11.
const Geometry kGeometries[] = {
    {"copied", 2, 1, 9, 5, 1, 2, 9, 5, false},
    {"stretched", 1, 0, 11, 7, 0, 1, 7, 4, false},
    {"shrunk and reaching past the source", 0, 1, 6, 4, 3, 0, 11, 7, false},
    {"clipped to two boxes", 0, 0, 12, 8, 0, 0, 12, 8, true},
};

// The colours the pixels are drawn from: the source's background colour
// among them, so that colour-to-monochrome transfers see both values.
const COLORREF kInks[] = {kBlack, kWhite, RGB(200, 30, 90), RGB(12, 250, 133), RGB(90, 90, 90)};
// Must stay equal to one of kInks, or a colour source would never yield a 1 in a monochrome
// destination.
constexpr COLORREF kSourceBk = RGB(200, 30, 90);

void Scatter(Surface& s, std::mt19937& random) {
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            // The 5 is the number of kInks and has to change with it. The draw is made for
            // monochrome surfaces too, which therefore use two numbers a pixel.
            COLORREF c = kInks[random() % 5];
            if (s.bits == 1) {
                c = random() % 2 != 0 ? kWhite : kBlack;
            }
            SetPixelV(s.dc, x, y, c);
        }
    }
}

TEST(Blit, EveryRasterOperationFollowsThePixelRules) {
    // The seed is fixed, but one generator runs through all the cases, so the pixels of a case
    // depend on the cases before it; adding or reordering cases changes them.
    std::mt19937 random(7);
    const int depths[] = {1, 24, 32};
    for (int sourceDepth : depths) {
        for (int destDepth : depths) {
            for (const Geometry& g : kGeometries) {
                for (uint32_t table = 0; table < 256; ++table) {
                    SCOPED_TRACE(std::to_string(sourceDepth) + " to " + std::to_string(destDepth) +
                                 " bits, " + g.name + ", operation " + std::to_string(table));
                    Surface source(12, 8, sourceDepth);
                    Surface dest(13, 9, destDepth);
                    Scatter(source, random);
                    Scatter(dest, random);
                    COLORREF before[9][13];
                    for (int y = 0; y < 9; ++y) {
                        for (int x = 0; x < 13; ++x) {
                            before[y][x] = GetPixel(dest.dc, x, y);
                        }
                    }
                    const COLORREF text = destDepth == 1 ? kBlack : RGB(10, 20, 30);
                    const COLORREF back = destDepth == 1 ? kWhite : RGB(240, 230, 220);
                    // For a monochrome destination the brush is itself black or white, by the
                    // parity of the operation, so that Value gives its pattern bit exactly.
                    const COLORREF ink =
                        destDepth == 1 ? (table % 2 != 0 ? kWhite : kBlack) : RGB(77, 160, 5);
                    SetTextColor(dest.dc, text);
                    SetBkColor(dest.dc, back);
                    SetBkColor(source.dc, kSourceBk);
                    HBRUSH brush = CreateSolidBrush(ink);
                    HGDIOBJ old = SelectObject(dest.dc, brush);
                    HRGN clip = nullptr;
                    if (g.clipped) {
                        // The boxes overlap, and their union is not a rectangle: pixel (7, 2) is
                        // within its bounds but in neither box, so clipping to the bounds alone
                        // would be caught.
                        clip = CreateRectRgn(1, 1, 5, 4);
                        HRGN second = CreateRectRgn(3, 3, 10, 7);
                        CombineRgn(clip, clip, second, RGN_OR);
                        DeleteObject(second);
                        SelectClipRgn(dest.dc, clip);
                    }
                    // The table index goes in bits 16 to 23, where a Win32 raster operation code
                    // carries it. The low word is the same for all 256, so 0xCC is passed as
                    // 0x00CC0046 and not as SRCCOPY, 0x00CC0020.
                    StretchBlt(dest.dc, g.x, g.y, g.w, g.h, source.dc, g.sx, g.sy, g.sw, g.sh,
                               (table << 16) | 0x0046);
                    if (clip != nullptr) {
                        // Read back the whole bitmap, not only the clip.
                        SelectClipRgn(dest.dc, nullptr);
                    }
                    int wrong = 0;
                    std::string first;
                    for (int y = 0; y < 9; ++y) {
                        for (int x = 0; x < 13; ++x) {
                            // This stands for pixels outside the rectangle or the clip, and for
                            // those whose operation needs a source pixel that does not exist.
                            COLORREF expected = before[y][x];
                            const bool inside = x >= g.x && x < g.x + g.w && y >= g.y &&
                                                y < g.y + g.h &&
                                                (clip == nullptr || PtInRegion(clip, x, y));
                            // The source pixel is the one under the centre of the destination
                            // pixel, rounded down. In the stretched case x = 3 gives 0 + 5 * 7 /
                            // 22 = 1; at equal sizes the formula reduces to a plain offset. In the
                            // shrunk case x = 5 gives 3 + 121 / 12 = 13, which is past the source.
                            const int col = g.sx + ((2 * (x - g.x) + 1) * g.sw) / (2 * g.w);
                            const int row = g.sy + ((2 * (y - g.y) + 1) * g.sh) / (2 * g.h);
                            // An operation without the source paints where
                            // the source has no pixel too.
                            const bool usesSource = ((table >> 2) ^ table) & 0x33;
                            // The source counts when table entries two apart differ, and 0x33
                            // picks the lower entry of each such pair. For 0x5A, 0x16 ^ 0x5A is
                            // 0x4C, which has no bit in 0x33, so that operation ignores the
                            // source.
                            if (inside && (!usesSource || (col < 12 && row < 8))) {
                                // Past the source this reads no real colour, but then the
                                // operation ignores the source and s cannot alter the result.
                                const COLORREF from = GetPixel(source.dc, col, row);
                                uint32_t s;
                                // A monochrome source takes its colours from the destination
                                // context: 1 becomes the background colour and 0 the text colour.
                                if (sourceDepth == 1 && destDepth != 1) {
                                    s = Value(from == kWhite ? back : text, destDepth);
                                } else if (sourceDepth != 1 && destDepth == 1) {
                                    // Only the source context's background colour becomes 1; a
                                    // white source pixel becomes 0 here like any other colour.
                                    s = from == kSourceBk ? 1u : 0u;
                                } else {
                                    s = Value(from, destDepth);
                                }
                                expected =
                                    Colour(Combine(table, Value(ink, destDepth), s,
                                                   Value(before[y][x], destDepth), destDepth),
                                           destDepth);
                            }
                            const COLORREF got = GetPixel(dest.dc, x, y);
                            // The counter moves only on a mismatch, so the text describes the
                            // first wrong pixel in row order while the rest are still counted.
                            if (got != expected && wrong++ == 0) {
                                first = std::to_string(x) + "," + std::to_string(y) + ": " +
                                        Name(got) + " not " + Name(expected);
                            }
                        }
                    }
                    EXPECT_EQ(wrong, 0) << "first at " << first;
                    // The brush has to leave the context before it is deleted. The clip region is
                    // kept until here because PtInRegion needs it for the expected pixels.
                    SelectObject(dest.dc, old);
                    DeleteObject(brush);
                    if (clip != nullptr) {
                        DeleteObject(clip);
                    }
                }
            }
        }
    }
}

TEST(Blit, TransparentTransferLeavesItsColourOut) {
    std::mt19937 random(11);
    for (int sourceDepth : {24, 32}) {
        for (int destDepth : {24, 32}) {
            for (const Geometry& g : kGeometries) {
                SCOPED_TRACE(std::to_string(sourceDepth) + " to " + std::to_string(destDepth) +
                             " bits, " + g.name);
                Surface source(12, 8, sourceDepth);
                Surface dest(13, 9, destDepth);
                Scatter(source, random);
                Scatter(dest, random);
                COLORREF before[9][13];
                for (int y = 0; y < 9; ++y) {
                    for (int x = 0; x < 13; ++x) {
                        before[y][x] = GetPixel(dest.dc, x, y);
                    }
                }
                // One of kInks, so about a fifth of the source pixels should be left out.
                const COLORREF key = RGB(12, 250, 133);
                TransparentBlt(dest.dc, g.x, g.y, g.w, g.h, source.dc, g.sx, g.sy, g.sw, g.sh, key);
                int wrong = 0;
                for (int y = 0; y < 9; ++y) {
                    for (int x = 0; x < 13; ++x) {
                        COLORREF expected = before[y][x];
                        const int col = g.sx + ((2 * (x - g.x) + 1) * g.sw) / (2 * g.w);
                        const int row = g.sy + ((2 * (y - g.y) + 1) * g.sh) / (2 * g.h);
                        // The colour is tested on the sampled source pixel, and the bounds are
                        // checked before that pixel is read. A destination pixel keeps its old
                        // colour if its sample is the key or lies past the source.
                        if (x >= g.x && x < g.x + g.w && y >= g.y && y < g.y + g.h && col < 12 &&
                            row < 8 && GetPixel(source.dc, col, row) != key) {
                            expected = GetPixel(source.dc, col, row);
                        }
                        wrong += GetPixel(dest.dc, x, y) != expected ? 1 : 0;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

// A solid fill of a 24-bit row writes its pixels and no byte beside them,
// from every start within four pixels and at every length: long runs go
// sixteen pixels a step.
TEST(Blit, SolidFillsOfTwentyFourBitsWriteTheirPixelsOnly) {
    // Wide enough for nine steps of sixteen pixels and a remainder of six.
    constexpr int kWidth = 150;
    Surface s(kWidth, 2, 24);
    // The two colours differ in all three channels, so a single misplaced byte shows.
    HBRUSH ink = CreateSolidBrush(RGB(200, 30, 90));
    HBRUSH ground = CreateSolidBrush(RGB(12, 250, 133));
    const RECT all(0, 0, kWidth, 2);
    for (int from = 0; from < 4; ++from) {
        for (int length = 1; from + length <= kWidth; ++length) {
            // Both rows are reset before each run, so nothing left by the previous, shorter run
            // can pass for a pixel of this one.
            FillRect(s.dc, &all, ground);
            const RECT run(from, 0, from + length, 1);
            FillRect(s.dc, &run, ink);
            for (int y = 0; y < 2; ++y) {
                const BYTE* row = GetBitmapRow(s.bmp, y);
                ASSERT_NE(row, nullptr);
                for (int x = 0; x < kWidth; ++x) {
                    // The right edge of a RECT is exclusive. Row 1 must stay ground throughout,
                    // which catches a fill that runs on into the next row.
                    const bool inside = y == 0 && x >= from && x < from + length;
                    // Blue, green and red.
                    const BYTE expected[3] = {static_cast<BYTE>(inside ? 90 : 133),
                                              static_cast<BYTE>(inside ? 30 : 250),
                                              static_cast<BYTE>(inside ? 200 : 12)};
                    ASSERT_TRUE(row[3 * x] == expected[0] && row[3 * x + 1] == expected[1] &&
                                row[3 * x + 2] == expected[2])
                        << "run of " << length << " from " << from << ", pixel (" << x << ", " << y
                        << ")";
                }
            }
        }
    }
    DeleteObject(ink);
    DeleteObject(ground);
}

} // namespace
