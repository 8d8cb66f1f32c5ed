// Enhanced metafiles: a recording context's calls kept as records that an
// outside reader understands, and played back onto a bitmap pixel for pixel
// as the calls draw there directly.

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Windows.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kW = 160;
constexpr int kH = 120;

// Pens, brushes, a font, modes, lines, shapes, fills, text, a bitmap
// transfer, clipping, a saved state and an origin; with `mapped`, drawing
// under the metric and scalable map modes.
void Scene(HDC dc, bool mapped = true) {
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 120, 255));
    HFONT font = CreateFontA(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldFont = SelectObject(dc, font);
    Rectangle(dc, 5, 5, 60, 40);
    Ellipse(dc, 70, 5, 130, 45);
    MoveToEx(dc, 0, 60, nullptr);
    LineTo(dc, 150, 70);
    const POINT tri[3] = {POINT(10, 100), POINT(40, 70), POINT(70, 110)};
    Polygon(dc, tri, 3);
    RECT fill(100, 80, 150, 115);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    FillRect(dc, &fill, green);
    FrameRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteObject(green);
    SetTextColor(dc, RGB(0, 0, 128));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 8, 44, "Hello 42", 8);
    SaveDC(dc);
    IntersectClipRect(dc, 80, 50, 120, 100);
    SetViewportOrgEx(dc, 5, 3, nullptr);
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(90, 0, 90));
    SelectObject(dc, hatch);
    Rectangle(dc, 60, 40, 140, 110);
    RestoreDC(dc, -1);
    DeleteObject(hatch);
    // A small bitmap copied and stretched.
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    SetPixelV(mem, 0, 0, RGB(255, 0, 0));
    SetPixelV(mem, 3, 3, RGB(0, 0, 255));
    StretchBlt(dc, 140, 2, 16, 16, mem, 0, 0, 4, 4, SRCCOPY);
    // A mapped part: tenths of a millimetre (y up), then a scaled window,
    // with text and a pen whose width the mapping scales.
    if (mapped) {
        SaveDC(dc);
        SetMapMode(dc, MM_LOMETRIC);
        SetViewportOrgEx(dc, 0, kH, nullptr);
        HPEN thin = CreatePen(PS_SOLID, 5, RGB(0, 90, 0));
        HGDIOBJ before = SelectObject(dc, thin);
        MoveToEx(dc, 20, 20, nullptr);
        LineTo(dc, 300, 120);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 100, 100, nullptr);
        SetViewportExtEx(dc, 200, 150, nullptr);
        SetWindowOrgEx(dc, 10, 10, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        Rectangle(dc, 60, 70, 75, 78);
        SetTextColor(dc, RGB(200, 0, 200));
        TextOutA(dc, 12, 62, "map", 3);
        SelectObject(dc, before);
        DeleteObject(thin);
        RestoreDC(dc, -1);
    }
    SelectObject(mem, oldBmp);
    DeleteDC(mem);
    DeleteObject(bmp);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(font);
}

struct Page : MemoryPage {
    Page() : MemoryPage(kW, kH) {}
};

// The scene recorded with a frame of exactly kW x kH screen pixels.
HENHMETAFILE RecordScene(bool mapped = true) {
    const RECT frame(0, 0, kW * 2540 / 96, kH * 2540 / 96);
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, "scene");
    EXPECT_NE(rec, nullptr);
    Scene(rec, mapped);
    return CloseEnhMetaFile(rec);
}

std::vector<BYTE> Bits(HENHMETAFILE mf) {
    std::vector<BYTE> bytes(GetEnhMetaFileBits(mf, 0, nullptr));
    GetEnhMetaFileBits(mf, static_cast<UINT>(bytes.size()), bytes.data());
    return bytes;
}

std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/qv_metafile_" + std::to_string(getpid()) +
           "_" + name;
}

TEST(Metafile, Play) {
    Page direct;
    Scene(direct.dc);
    HENHMETAFILE mf = RecordScene();
    ASSERT_NE(mf, nullptr);
    Page played;
    const RECT all(0, 0, kW, kH);
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, mf, &all));
    int differ = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (direct.At(x, y) != played.At(x, y)) {
                if (differ < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " direct " << std::hex
                                  << direct.At(x, y) << " played " << played.At(x, y);
                }
                ++differ;
            }
        }
    }
    EXPECT_EQ(differ, 0);

    // Played at half size into a corner: the picture lands there, nothing
    // outside it, and the context's own state is back afterwards.
    Page half;
    SetTextColor(half.dc, RGB(1, 2, 3));
    const RECT corner(kW / 2, kH / 2, kW, kH);
    ASSERT_TRUE(PlayEnhMetaFile(half.dc, mf, &corner));
    EXPECT_EQ(GetTextColor(half.dc), RGB(1, 2, 3));
    EXPECT_EQ(GetMapMode(half.dc), MM_TEXT);
    int outside = 0, inside = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const bool in = x >= kW / 2 - 1 && y >= kH / 2 - 1;
            if (half.At(x, y) != RGB(255, 255, 255)) {
                (in ? inside : outside)++;
            }
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 500);
    EXPECT_EQ(half.At(kW / 2 + 30 / 2 + 2, kH / 2 + 20 / 2), RGB(0, 120, 255));
    DeleteEnhMetaFile(mf);
}

TEST(Metafile, Bytes) {
    HENHMETAFILE mf = RecordScene();
    ASSERT_NE(mf, nullptr);
    const std::vector<BYTE> bytes = Bits(mf);
    ENHMETAHEADER h{};
    ASSERT_EQ(GetEnhMetaFileHeader(mf, sizeof h, &h), sizeof h);
    EXPECT_EQ(h.dSignature, ENHMETA_SIGNATURE);
    EXPECT_EQ(h.nBytes, bytes.size());
    EXPECT_EQ(h.rclFrame.Right, kW * 2540 / 96);
    EXPECT_EQ(h.rclBounds.Left, 0);
    EXPECT_EQ(h.rclBounds.Right, 155);
    // The records, walked: sizes add up, the count matches, EOF last.
    size_t at = 0;
    DWORD count = 0, last = 0;
    while (at < bytes.size()) {
        DWORD size;
        std::memcpy(&last, &bytes[at], 4);
        std::memcpy(&size, &bytes[at + 4], 4);
        ASSERT_GE(size, 8u);
        at += size;
        ++count;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(count, h.nRecords);
    EXPECT_EQ(last, 14u);

    // A copy made from the bytes plays; cut or damaged bytes are refused.
    HENHMETAFILE copy = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Bits(copy), bytes);
    struct Bad {
        const char* name;
        size_t cut;
        size_t patchAt;
        DWORD value;
    };
    // The first record after the header: its size field.
    const size_t first = h.nSize + 4;
    const Bad bad[] = {
        {"cut before the end record", bytes.size() - 20, 0, 0},
        {"header only", h.nSize, 0, 0},
        {"no signature", bytes.size(), 40, 0},
        {"record size past the end", bytes.size(), first, 0x7FFFFFF0},
        {"record size not a multiple of 4", bytes.size(), first, 13},
        {"record size below 8", bytes.size(), first, 4},
    };
    for (const Bad& b : bad) {
        std::vector<BYTE> v(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(b.cut));
        if (b.patchAt != 0) {
            std::memcpy(&v[b.patchAt], &b.value, 4);
        }
        EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(v.size()), v.data()), nullptr) << b.name;
    }
    EXPECT_FALSE(DeleteObject(copy));
    EXPECT_TRUE(DeleteEnhMetaFile(copy));
    EXPECT_FALSE(DeleteEnhMetaFile(copy));
    EXPECT_TRUE(DeleteEnhMetaFile(mf));
}

// Pixels of two pages that differ.
int Differ(const Page& a, const Page& b) {
    int n = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            n += a.At(x, y) != b.At(x, y) ? 1 : 0;
        }
    }
    return n;
}

// The Windows records are in the picture's device pixels: drawing done
// under a mapping arrives with its pens and fonts rounded there, so the
// exact comparison takes the unmapped scene.
TEST(Metafile, WindowsRecords) {
    HENHMETAFILE mf = RecordScene(false);
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(GetWinMetaFileBits(mf, 0, nullptr, MM_TEXT, nullptr), 0u);
    std::vector<BYTE> wmf(GetWinMetaFileBits(mf, 0, nullptr, MM_ANISOTROPIC, nullptr));
    ASSERT_GT(wmf.size(), 18u);
    ASSERT_EQ(
        GetWinMetaFileBits(mf, static_cast<UINT>(wmf.size()), wmf.data(), MM_ANISOTROPIC, nullptr),
        wmf.size());
    // The header's size in words is the file's.
    DWORD words;
    std::memcpy(&words, &wmf[6], 4);
    EXPECT_EQ(words * 2, wmf.size());

    // Back to an enhanced metafile of the same frame: it draws the scene as
    // the calls did.
    const RECT frame(0, 0, kW * 2540 / 96, kH * 2540 / 96);
    HENHMETAFILE back =
        SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, &frame);
    ASSERT_NE(back, nullptr);
    Page direct, played;
    Scene(direct.dc, false);
    const RECT all(0, 0, kW, kH);
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, back, &all));
    EXPECT_EQ(Differ(direct, played), 0);

    // Cut records and a foreign first word are refused.
    struct Bad {
        const char* name;
        size_t cut;
    };
    for (const Bad& b :
         {Bad{"cut in a record", wmf.size() - 9}, Bad{"header only", 18}, Bad{"too short", 10}}) {
        EXPECT_EQ(SetWinMetaFileBits(static_cast<UINT>(b.cut), wmf.data(), nullptr, &frame),
                  nullptr)
            << b.name;
    }
    std::vector<BYTE> foreign = wmf;
    foreign[0] = 7;
    EXPECT_EQ(
        SetWinMetaFileBits(static_cast<UINT>(foreign.size()), foreign.data(), nullptr, &frame),
        nullptr);
    DeleteEnhMetaFile(back);
    DeleteEnhMetaFile(mf);
}

TEST(Metafile, Record) {
    if (std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "emf2svg-conv (package emf2svg) is not installed";
    }
    HENHMETAFILE mf = RecordScene();
    ASSERT_NE(mf, nullptr);
    const std::vector<BYTE> bytes = Bits(mf);
    DeleteEnhMetaFile(mf);
    const std::string in = TempPath("r.emf"), out = TempPath("r.svg");
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_EQ(std::system(("emf2svg-conv -i " + in + " -o " + out + " >/dev/null 2>&1").c_str()),
              0);
    std::ifstream f(out);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string svg = ss.str();
    std::remove(in.c_str());
    std::remove(out.c_str());
    EXPECT_NE(svg.find("Hello 42"), std::string::npos) << svg.substr(0, 2000);
    EXPECT_NE(svg.find("<ellipse"), std::string::npos);
    EXPECT_NE(svg.find("<image"), std::string::npos);
    // The pen's and brush's colours.
    EXPECT_NE(svg.find("#C80000"), std::string::npos);
    EXPECT_NE(svg.find("#0078FF"), std::string::npos);
}

} // namespace
