// Pictures decoded ahead on a thread of their own: the decode of the same
// bytes takes the very bitmap a plain decode makes, once; other bytes, and
// bytes that are no picture, decode as they always do. A decode of either
// kind holds the colours the picture was written with.

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Shape {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<BYTE> bits; // row after row, as many bytes as a row holds
    bool operator==(const Shape&) const = default;
};

// What a decode of the bytes gives; bitsPerPixel 0 when it gives nothing.
Shape Decoded(const std::string& bytes) {
    Shape s;
    HBITMAP bmp = DecodeBitmap(bytes.data(), bytes.size());
    if (bmp == nullptr) {
        return s;
    }
    BITMAP bm{};
    GetObjectA(bmp, sizeof bm, &bm);
    s.width = bm.bmWidth;
    s.height = bm.bmHeight;
    s.bitsPerPixel = bm.bmBitsPixel;
    const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * s.bitsPerPixel + 7) / 8;
    for (int y = 0; y < s.height; ++y) {
        const BYTE* row = GetBitmapRow(bmp, y);
        s.bits.insert(s.bits.end(), row, row + rowBytes);
    }
    DeleteObject(bmp);
    return s;
}

// The colour of each pixel of the small pictures: every channel differs
// from pixel to pixel and from the other two.
COLORREF Written(int x, int y) {
    return RGB(x * 19, y * 36, (x * y) % 256);
}

// A small picture of several colours in the file format asked for, 13
// pixels wide: rows moved several pixels at a time end with odd ones.
std::string Encoded(const char* format, UINT bitsPerPixel) {
    HBITMAP bmp = CreateBitmap(13, 7, 1, bitsPerPixel, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 13; ++x) {
            SetPixel(dc, x, y, Written(x, y));
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    std::string bytes;
    EXPECT_TRUE(EncodeBitmap(bmp, format, bytes));
    DeleteObject(bmp);
    return bytes;
}

} // namespace

TEST(PicturesAhead, TheDecodeOfTheSameBytesTakesThePictureAPlainDecodeMakes) {
    std::string splash;
    ASSERT_TRUE(LoadResourceBitmapPng("SPLASH", splash));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"the splash's PNG", splash},         {"a 24-bit PNG", Encoded("PNG", 24)},
        {"a 32-bit PNG", Encoded("PNG", 32)}, {"a 24-bit BMP", Encoded("BMP", 24)},
        {"an 8-bit BMP", Encoded("BMP", 8)},  {"bytes that are no picture", "not a picture at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes of the same length that differ in one pixel of a BMP (and in
        // a checksum of a PNG) must not take the picture.
        std::string other = c.bytes;
        other[other.size() - 2] = static_cast<char>(other[other.size() - 2] ^ 0x55);
        const Shape plain = Decoded(c.bytes);
        const Shape plainOther = Decoded(other);
        DecodeBitmapAhead(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(Decoded(other) == plainOther);
        EXPECT_TRUE(Decoded(c.bytes) == plain);
        // Taken once: the next decode of the bytes is a plain one.
        EXPECT_TRUE(Decoded(c.bytes) == plain);
    }
    EXPECT_GT(Decoded(splash).width, 100);
}

TEST(PicturesAhead, ADecodedPictureHoldsTheColoursItWasWrittenWith) {
    const struct {
        const char* format;
        UINT bits;
    } cases[] = {{"PNG", 24}, {"PNG", 32}, {"BMP", 24}, {"BMP", 32}};
    bool seen24 = false;
    bool seen32 = false;
    for (const auto& c : cases) {
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(std::string(c.format) + " of " + std::to_string(c.bits) + " bits" +
                         (ahead ? ", decoded ahead" : ""));
            const std::string bytes = Encoded(c.format, c.bits);
            if (ahead) {
                DecodeBitmapAhead(bytes.data(), bytes.size());
            }
            HBITMAP bmp = DecodeBitmap(bytes.data(), bytes.size());
            ASSERT_NE(bmp, nullptr);
            BITMAP bm{};
            GetObjectA(bmp, sizeof bm, &bm);
            seen24 = seen24 || bm.bmBitsPixel == 24;
            seen32 = seen32 || bm.bmBitsPixel == 32;
            ASSERT_EQ(bm.bmWidth, 13);
            ASSERT_EQ(bm.bmHeight, 7);
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, bmp);
            int wrong = 0;
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 13; ++x) {
                    const COLORREF got = GetPixel(dc, x, y);
                    if (got != Written(x, y) && wrong++ == 0) {
                        ADD_FAILURE() << "first wrong pixel " << x << "," << y << ": " << std::hex
                                      << got << " not " << Written(x, y);
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
            SelectObject(dc, old);
            DeleteDC(dc);
            DeleteObject(bmp);
        }
    }
    // Both depths a decode gives were read back.
    EXPECT_TRUE(seen24);
    EXPECT_TRUE(seen32);
}

TEST(PicturesAhead, APictureNeverAskedForIsDroppedWhenTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string splash;
            if (!LoadResourceBitmapPng("SPLASH", splash)) {
                std::exit(2);
            }
            DecodeBitmapAhead(splash.data(), splash.size());
            DecodeBitmapAhead(splash.data(), splash.size());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
