// Metafiles keep what formatted text, monochrome pattern brushes, bitmaps
// of every common depth and a clip that is taken away draw: a recording
// played back, and its Windows-record copy played back, match the calls
// drawn directly, pixel for pixel.

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Windows.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kW = 120;
constexpr int kH = 80;
const RECT kFrame(0, 0, kW * 2540 / 96, kH * 2540 / 96);

struct Page : MemoryPage {
    Page() : MemoryPage(kW, kH) {}
};

// Pixels that differ, the first few reported.
int Differ(const Page& want, const Page& got, const std::string& what) {
    int n = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (want.At(x, y) != got.At(x, y)) {
                if (n < 3) {
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " want " << std::hex
                                  << want.At(x, y) << " got " << got.At(x, y);
                }
                ++n;
            }
        }
    }
    return n;
}

int Inked(const Page& page, COLORREF colour) {
    int n = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            n += page.At(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

std::vector<BYTE> WindowsBits(HENHMETAFILE mf) {
    std::vector<BYTE> wmf(GetWinMetaFileBits(mf, 0, nullptr, MM_ANISOTROPIC, nullptr));
    GetWinMetaFileBits(mf, static_cast<UINT>(wmf.size()), wmf.data(), MM_ANISOTROPIC, nullptr);
    return wmf;
}

// The metafile played onto a fresh page, and its Windows-record copy made
// enhanced again and played onto another; both must match `direct`.
void ExpectPlaysAs(const Page& direct, HENHMETAFILE mf, const std::string& name) {
    ASSERT_NE(mf, nullptr) << name;
    const RECT all(0, 0, kW, kH);
    Page played;
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, mf, &all)) << name;
    EXPECT_EQ(Differ(direct, played, name + " (enhanced)"), 0);

    const std::vector<BYTE> wmf = WindowsBits(mf);
    ASSERT_GT(wmf.size(), 18u) << name;
    HENHMETAFILE back =
        SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, &kFrame);
    ASSERT_NE(back, nullptr) << name;
    Page copied;
    ASSERT_TRUE(PlayEnhMetaFile(copied.dc, back, &all)) << name;
    EXPECT_EQ(Differ(direct, copied, name + " (Windows records)"), 0);
    DeleteEnhMetaFile(back);
}

// An 8 x 8 (or other) monochrome bitmap of a checker and a stripe, as
// rows of words.
HBITMAP MonoBitmap(int w, int h) {
    const int rowBytes = ((w + 15) / 16) * 2;
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes * h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if ((x + y) % 3 == 0 || y == 1) {
                bits[static_cast<size_t>(y * rowBytes + x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return CreateBitmap(w, h, 1, 1, bits.data());
}

void PatternScene(HDC dc, int w, int h) {
    HBITMAP bmp = MonoBitmap(w, h);
    HBRUSH brush = CreatePatternBrush(bmp);
    DeleteObject(bmp);
    SetTextColor(dc, RGB(200, 0, 0));
    SetBkColor(dc, RGB(0, 0, 160));
    const RECT a(4, 4, 50, 40);
    FillRect(dc, &a, brush);
    // Selected, at another brush origin and in other colours.
    SetBrushOrgEx(dc, 3, 2, nullptr);
    SetTextColor(dc, RGB(0, 150, 0));
    SetBkColor(dc, RGB(250, 250, 0));
    HGDIOBJ old = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 60, 10, 110, 70);
    SelectObject(dc, oldPen);
    SelectObject(dc, old);
    DeleteObject(brush);
}

struct Scene {
    const char* name;
    std::function<void(HDC)> draw;
    // A colour the scene must ink somewhere, so that a scene drawing
    // nothing cannot pass.
    COLORREF ink;
};

const Scene kScenes[] = {
    {"prefix underlines",
     [](HDC dc) {
         HFONT font = CreateFontA(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
         HGDIOBJ old = SelectObject(dc, font);
         SetTextColor(dc, RGB(0, 0, 200));
         SetBkMode(dc, TRANSPARENT);
         RECT r(5, 5, 115, 30);
         DrawTextA(dc, "&File and &Edit", -1, &r, DT_LEFT | DT_SINGLELINE);
         // Cut by its rectangle: the underline is cut with the text.
         RECT cut(5, 40, 14, 60);
         DrawTextA(dc, "E&xit", -1, &cut, DT_LEFT | DT_SINGLELINE);
         SelectObject(dc, old);
         DeleteObject(font);
     },
     RGB(0, 0, 200)},
    {"8 x 8 monochrome pattern", [](HDC dc) { PatternScene(dc, 8, 8); }, RGB(200, 0, 0)},
    {"5 x 3 monochrome pattern", [](HDC dc) { PatternScene(dc, 5, 3); }, RGB(250, 250, 0)},
    {"clip taken away",
     [](HDC dc) {
         HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
         HBRUSH green = CreateSolidBrush(RGB(0, 180, 0));
         const RECT all(0, 0, kW, kH);
         IntersectClipRect(dc, 10, 10, 40, 30);
         FillRect(dc, &all, red);
         SelectClipRgn(dc, nullptr);
         const RECT band(0, 50, kW, 60);
         FillRect(dc, &band, green);
         // A region copied in after no clip is that region alone.
         HRGN rgn = CreateRectRgn(60, 5, 100, 25);
         SelectClipRgn(dc, rgn);
         DeleteObject(rgn);
         FillRect(dc, &all, green);
         SelectClipRgn(dc, nullptr);
         DeleteObject(red);
         DeleteObject(green);
     },
     RGB(0, 180, 0)},
};

TEST(MetafileKinds, PlaysAsDrawn) {
    for (const Scene& s : kScenes) {
        Page direct;
        s.draw(direct.dc);
        EXPECT_GT(Inked(direct, s.ink), 0) << s.name;
        HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &kFrame, nullptr);
        ASSERT_NE(rec, nullptr);
        s.draw(rec);
        HENHMETAFILE mf = CloseEnhMetaFile(rec);
        ExpectPlaysAs(direct, mf, s.name);
        DeleteEnhMetaFile(mf);
    }
}

// The scene's underlines are ink of their own: the same text with its
// prefixes hidden draws less, and a recording without them would fail above.
TEST(MetafileKinds, UnderlinesAreInk) {
    auto draw = [](HDC dc, UINT extra) {
        SetBkMode(dc, TRANSPARENT);
        RECT r(5, 5, 115, 30);
        DrawTextA(dc, "&Open", -1, &r, DT_LEFT | DT_SINGLELINE | extra);
    };
    Page with, without;
    draw(with.dc, 0);
    draw(without.dc, DT_HIDEPREFIX);
    EXPECT_GT(Inked(with, RGB(0, 0, 0)), Inked(without, RGB(0, 0, 0)));
}

// ---------------------------------------------------------------------------
// Bitmaps of 1, 4, 8 and 16 bits in records written elsewhere.

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// An enhanced metafile of one record, framed as kW x kH pixels of a
// 96-dpi screen.
std::vector<uint8_t> OneRecord(const std::vector<uint8_t>& record) {
    std::vector<uint8_t> b;
    Put32(b, 1);
    Put32(b, 108);
    for (int v : {0, 0, kW - 1, kH - 1}) {
        Put32(b, static_cast<uint32_t>(v));
    }
    for (LONG v : {kFrame.Left, kFrame.Top, kFrame.Right, kFrame.Bottom}) {
        Put32(b, static_cast<uint32_t>(v));
    }
    Put32(b, 0x464D4520); // " EMF"
    Put32(b, 0x10000);
    Put32(b, 0); // bytes, patched
    Put32(b, 3);
    Put16(b, 1);
    Put16(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 1024);
    Put32(b, 768);
    Put32(b, 271);
    Put32(b, 203);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 1024 * 25400 / 96);
    Put32(b, 768 * 25400 / 96);
    b.insert(b.end(), record.begin(), record.end());
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) {
        Put32(b, v);
    }
    Set32(b, 48, static_cast<uint32_t>(b.size()));
    return b;
}

// A StretchDIBits record of a bitmap (header and table in bmi, rows in
// bits) stretched to x, y, w, h.
std::vector<uint8_t> StretchRecord(const std::vector<uint8_t>& bmi,
                                   const std::vector<uint8_t>& bits, int x, int y, int w, int h,
                                   int srcW, int srcH) {
    std::vector<uint8_t> r;
    Put32(r, 81);
    Put32(r, 0); // size, patched
    for (int v : {x, y, x + w - 1, y + h - 1}) {
        Put32(r, static_cast<uint32_t>(v));
    }
    for (int v : {x, y, 0, 0, srcW, srcH}) {
        Put32(r, static_cast<uint32_t>(v));
    }
    Put32(r, 80);
    Put32(r, static_cast<uint32_t>(bmi.size()));
    Put32(r, static_cast<uint32_t>(80 + bmi.size()));
    Put32(r, static_cast<uint32_t>(bits.size()));
    Put32(r, 0);
    Put32(r, 0x00CC0020); // SRCCOPY
    Put32(r, static_cast<uint32_t>(w));
    Put32(r, static_cast<uint32_t>(h));
    r.insert(r.end(), bmi.begin(), bmi.end());
    r.insert(r.end(), bits.begin(), bits.end());
    while (r.size() % 4 != 0) {
        r.push_back(0);
    }
    Set32(r, 4, static_cast<uint32_t>(r.size()));
    return r;
}

constexpr int kBw = 6;
constexpr int kBh = 4;
// The picture every depth stores: colours each depth can hold exactly.
const COLORREF kColours[] = {RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(0, 255, 0),
                             RGB(0, 0, 255),   RGB(255, 255, 0), RGB(255, 255, 255),
                             RGB(0, 255, 255), RGB(255, 0, 255)};
int ColourAt(int x, int y, int colours) {
    return (x + 2 * y) % colours;
}

struct Depth {
    const char* name;
    int bpp;
    uint32_t compression;
    int colours;   // of the picture
    int tableUsed; // biClrUsed
    bool topDown;
};

// The bitmap of a depth: header, masks or colour table, and its rows.
void MakeDib(const Depth& d, std::vector<uint8_t>& bmi, std::vector<uint8_t>& bits) {
    const int stride = ((kBw * d.bpp + 31) / 32) * 4;
    Put32(bmi, 40);
    Put32(bmi, kBw);
    Put32(bmi, static_cast<uint32_t>(d.topDown ? -kBh : kBh));
    Put16(bmi, 1);
    Put16(bmi, static_cast<uint16_t>(d.bpp));
    Put32(bmi, d.compression);
    Put32(bmi, static_cast<uint32_t>(stride * kBh));
    Put32(bmi, 0);
    Put32(bmi, 0);
    Put32(bmi, static_cast<uint32_t>(d.tableUsed));
    Put32(bmi, 0);
    const bool is565 = d.compression == 3;
    if (is565) {
        Put32(bmi, 0xF800);
        Put32(bmi, 0x07E0);
        Put32(bmi, 0x001F);
    }
    if (d.bpp <= 8) {
        // The table in reverse, so that an index is never its colour.
        const int entries = d.tableUsed != 0 ? d.tableUsed : 1 << d.bpp;
        for (int i = 0; i < entries; ++i) {
            const COLORREF c = kColours[(d.colours - 1 - i % d.colours + 8) % 8];
            Put32(bmi,
                  static_cast<uint32_t>(GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16)));
        }
    }
    bits.assign(static_cast<size_t>(stride * kBh), 0);
    for (int y = 0; y < kBh; ++y) {
        uint8_t* row = bits.data() + stride * (d.topDown ? y : kBh - 1 - y);
        for (int x = 0; x < kBw; ++x) {
            const int c = ColourAt(x, y, d.colours);
            const int index = (d.colours - 1 - c + 8) % 8;
            const COLORREF rgb = kColours[c];
            switch (d.bpp) {
            case 1:
                row[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8));
                break;
            case 4:
                row[x / 2] |= static_cast<uint8_t>(index << (x % 2 == 0 ? 4 : 0));
                break;
            case 8:
                row[x] = static_cast<uint8_t>(index);
                break;
            default: {
                const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
                const uint16_t v =
                    is565 ? static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                          : static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                row[2 * x] = static_cast<uint8_t>(v);
                row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            }
        }
    }
}

// The same picture drawn straight from a 32-bit bitmap.
void DrawDirect(HDC dc, int colours, int x, int y, int w, int h) {
    HBITMAP bmp = CreateBitmap(kBw, kBh, 1, 32, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    for (int yy = 0; yy < kBh; ++yy) {
        for (int xx = 0; xx < kBw; ++xx) {
            SetPixelV(mem, xx, yy, kColours[ColourAt(xx, yy, colours)]);
        }
    }
    StretchBlt(dc, x, y, w, h, mem, 0, 0, kBw, kBh, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
}

const Depth kDepths[] = {
    {"1 bit", 1, 0, 2, 0, false},
    {"4 bits, 5 colours in the table", 4, 0, 5, 5, false},
    {"4 bits, top row first", 4, 0, 8, 0, true},
    {"8 bits", 8, 0, 8, 0, false},
    {"16 bits 5-5-5", 16, 0, 8, 0, false},
    {"16 bits 5-6-5 by masks", 16, 3, 8, 0, true},
};

TEST(MetafileKinds, BitmapDepths) {
    for (const Depth& d : kDepths) {
        std::vector<uint8_t> bmi, bits;
        MakeDib(d, bmi, bits);
        const std::vector<uint8_t> bytes =
            OneRecord(StretchRecord(bmi, bits, 10, 8, kBw * 4, kBh * 4, kBw, kBh));
        HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        Page direct;
        DrawDirect(direct.dc, d.colours, 10, 8, kBw * 4, kBh * 4);
        ExpectPlaysAs(direct, mf, d.name);
        DeleteEnhMetaFile(mf);
    }
}

// A bitmap whose table or rows the record does not hold draws nothing and
// stops nothing.
TEST(MetafileKinds, BitmapsShortOfBytes) {
    struct Cut {
        const char* name;
        size_t bmiKeep;
        size_t bitsKeep;
    };
    const Depth eight{"8 bits", 8, 0, 8, 0, false};
    std::vector<uint8_t> bmi, bits;
    MakeDib(eight, bmi, bits);
    for (const Cut& c : {Cut{"table cut", 40 + 4 * 100, bits.size()},
                         Cut{"rows cut", bmi.size(), bits.size() - 1}}) {
        const std::vector<uint8_t> b(bmi.begin(), bmi.begin() + static_cast<long>(c.bmiKeep));
        const std::vector<uint8_t> r(bits.begin(), bits.begin() + static_cast<long>(c.bitsKeep));
        const std::vector<uint8_t> bytes = OneRecord(StretchRecord(b, r, 10, 8, 24, 16, kBw, kBh));
        HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        ASSERT_NE(mf, nullptr) << c.name;
        Page blank, played;
        const RECT all(0, 0, kW, kH);
        EXPECT_TRUE(PlayEnhMetaFile(played.dc, mf, &all)) << c.name;
        EXPECT_EQ(Differ(blank, played, c.name), 0);
        DeleteEnhMetaFile(mf);
    }
}

} // namespace

namespace {

// A record of the given type and 32-bit fields after its type and size.
std::vector<uint8_t> Fields(uint32_t type, std::initializer_list<uint32_t> fields) {
    std::vector<uint8_t> r;
    Put32(r, type);
    Put32(r, static_cast<uint32_t>(8 + 4 * fields.size()));
    for (uint32_t v : fields) {
        Put32(r, v);
    }
    return r;
}

// Records whose fields or counts run past their length are refused, by the
// player and the Windows-record writer alike; what came before is drawn.
TEST(MetafileKinds, RecordsShortOfTheirFields) {
    struct Bad {
        const char* name;
        std::vector<uint8_t> record;
    };
    const Bad bad[] = {
        {"colour without its value", Fields(24, {})},
        {"polygon of more points than it holds", Fields(3, {0, 0, 9, 9, 1000, 1, 1})},
        {"lines whose counts exceed the points", Fields(7, {0, 0, 9, 9, 1, 1, 3, 1, 1})},
        {"lines whose counts fall short", Fields(7, {0, 0, 9, 9, 2, 3, 1, 1, 1, 1, 2, 2, 3, 3})},
        {"clip region of more rectangles than it holds",
         Fields(75, {48, RGN_COPY, 32, 1, 5, 80, 0, 0, 9, 9, 0, 0, 9, 9})},
        {"text whose characters run past it",
         Fields(84, {0, 0, 9, 9, 1, 0, 0, 5, 5, 400, 76, 0, 0, 0, 0, 0, 0})},
        {"font without its face", Fields(82, {1, 12, 0, 0, 0, 400})},
    };
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    for (const Bad& b : bad) {
        // A red fill first, recorded and then followed by the bad record.
        HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &kFrame, nullptr);
        const RECT box(2, 2, 12, 12);
        FillRect(rec, &box, red);
        HENHMETAFILE good = CloseEnhMetaFile(rec);
        std::vector<uint8_t> bytes(GetEnhMetaFileBits(good, 0, nullptr));
        GetEnhMetaFileBits(good, static_cast<UINT>(bytes.size()), bytes.data());
        DeleteEnhMetaFile(good);
        const size_t eof = bytes.size() - 20;
        bytes.insert(bytes.begin() + static_cast<long>(eof), b.record.begin(), b.record.end());
        Set32(bytes, 48, static_cast<uint32_t>(bytes.size()));
        HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        ASSERT_NE(mf, nullptr) << b.name;
        Page played;
        const RECT all(0, 0, kW, kH);
        EXPECT_FALSE(PlayEnhMetaFile(played.dc, mf, &all)) << b.name;
        EXPECT_EQ(played.At(5, 5), RGB(255, 0, 0)) << b.name;
        EXPECT_EQ(GetWinMetaFileBits(mf, 0, nullptr, MM_ANISOTROPIC, nullptr), 0u) << b.name;
        DeleteEnhMetaFile(mf);
    }
    DeleteObject(red);
}

} // namespace
