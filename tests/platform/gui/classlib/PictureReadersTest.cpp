// The picture readers: icons (the entry chosen, drawing through the mask,
// the bytes written back), JPEG decoding of the library's own files, and
// the size bound every reader checks before it allocates.

#include "platform/gui/Jpeg.h"
#include "platform/rtl/MemoryCeiling.h"
#include "tests/support/CommonTest.h"
#include "tests/support/PictureFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using qvpictures::IconImage;
using qvpictures::JpegKind;
using qvpictures::MakeIcon;
using qvpictures::MakeJpeg;
using qvpictures::MakePng;

namespace {

// The readers a picture may be read through.
enum Reader { Bitmap, Jpeg, Icon };

// Reads the bytes into a picture through that reader: the refusal's text,
// empty (with a failure) when they read. A refused read leaves no picture.
std::string Refusal(Reader kind, const std::string& bytes) {
    std::unique_ptr<TGraphic> graphic;
    switch (kind) {
    case Bitmap:
        graphic = std::make_unique<TBitmap>();
        break;
    case Jpeg:
        graphic = std::make_unique<TJPEGImage>();
        break;
    case Icon:
        graphic = std::make_unique<TIcon>();
        break;
    }
    TPicture picture;
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    stream.SetPosition(0);
    try {
        picture.LoadFromStream(&stream, std::move(graphic));
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(picture.GetGraphic(), nullptr);
        return e.Message.std_str();
    }
    ADD_FAILURE() << "loaded";
    return std::string();
}

// A canvas colour that shows a mask, an inversion and a blend apart.
constexpr TColor kBackground = 0x804020; // red 0x20, green 0x40, blue 0x80

void Fill(TBitmap& bmp, int width, int height, TColor colour) {
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(width, height);
    bmp.GetCanvas()->GetBrush()->SetColor(colour);
    bmp.GetCanvas()->FillRect(TRect(0, 0, width, height));
}

void Load(TGraphic& graphic, const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    stream.SetPosition(0);
    graphic.LoadFromStream(&stream);
}

std::string Saved(TGraphic& graphic) {
    TMemoryStream stream;
    graphic.SaveToStream(&stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.GetSize()));
}

// 0x00RRGGBB of a TColor, and back.
uint32_t Rgb(TColor c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

int Channel(TColor c, int shift) {
    return (c >> shift) & 0xFF;
}

// The icon every depth draws: 7 x 6 (rows padded at every depth), the
// left three columns masked out in black, the others `top` in the upper
// three rows and `bottom` below, and the bottom-left pixel masked in white,
// which inverts the canvas.
IconImage Pattern(int bits, TColor top, TColor bottom) {
    IconImage image;
    image.width = 7;
    image.height = 6;
    image.bits = bits;
    image.pixel = [=](int x, int y) -> uint32_t {
        if (x == 0 && y == 5) {
            return 0xFFFFFFFFu;
        }
        if (x < 3) {
            return 0xFF000000u;
        }
        return 0xFF000000u | Rgb(y < 3 ? top : bottom);
    };
    image.masked = [](int x, int) { return x < 3; };
    image.palette = {0x000000, 0xFFFFFF};
    for (const TColor c : {top, bottom}) {
        if (Rgb(c) != 0 && Rgb(c) != 0xFFFFFF) {
            image.palette.push_back(Rgb(c));
        }
    }
    if (bits == 32) {
        // No alpha at all: the mask decides.
        auto opaque = image.pixel;
        image.pixel = [opaque](int x, int y) { return opaque(x, y) & 0xFFFFFF; };
    }
    return image;
}

// One colour all over, for choosing among entries.
IconImage Plain(int size, int bits, TColor colour) {
    IconImage image;
    image.width = image.height = size;
    image.bits = bits;
    image.pixel = [colour](int, int) { return 0xFF000000u | Rgb(colour); };
    image.masked = [](int, int) { return false; };
    image.palette = {0x000000, Rgb(colour)};
    return image;
}

// The blend of `colour` at alpha over the background, channel by channel.
bool NearBlend(TColor seen, TColor colour, int alpha) {
    for (const int shift : {0, 8, 16}) {
        const double want =
            (Channel(colour, shift) * alpha + Channel(kBackground, shift) * (255 - alpha)) / 255.0;
        if (std::abs(Channel(seen, shift) - want) > 1.0) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(Pictures, Icon) {
    // Every depth draws the same picture through its mask.
    const TColor inverted = kBackground ^ 0xFFFFFF;
    struct Depth {
        const char* name;
        int bits;
        TColor top;
        TColor bottom;
    };
    const Depth depths[] = {{"1 bit", 1, clWhite, clBlack},
                            {"4 bits, a colour count of 4", 4, clRed, clBlue},
                            {"8 bits, 256 colours", 8, clLime, clFuchsia},
                            {"24 bits", 24, 0x123456, 0x654321},
                            {"32 bits without alpha", 32, 0x0A0B0C, clYellow}};
    for (const Depth& d : depths) {
        TIcon icon;
        Load(icon, MakeIcon({Pattern(d.bits, d.top, d.bottom)}));
        EXPECT_EQ(icon.GetWidth(), 7) << d.name;
        EXPECT_EQ(icon.GetHeight(), 6) << d.name;
        EXPECT_EQ(icon.GetBitsPerPixel(), d.bits) << d.name;
        TBitmap canvas;
        Fill(canvas, 12, 10, kBackground);
        canvas.GetCanvas()->Draw(2, 3, &icon);
        TCanvas* c = canvas.GetCanvas();
        EXPECT_EQ(c->GetPixel(2, 3), kBackground) << d.name << ": masked";
        EXPECT_EQ(c->GetPixel(4, 7), kBackground) << d.name << ": masked";
        EXPECT_EQ(c->GetPixel(2, 8), inverted) << d.name << ": masked white inverts";
        EXPECT_EQ(c->GetPixel(5, 3), d.top) << d.name;
        EXPECT_EQ(c->GetPixel(8, 5), d.top) << d.name;
        EXPECT_EQ(c->GetPixel(5, 6), d.bottom) << d.name;
        EXPECT_EQ(c->GetPixel(8, 8), d.bottom) << d.name;
        EXPECT_EQ(c->GetPixel(9, 3), kBackground) << d.name << ": right of the icon";
        EXPECT_EQ(c->GetPixel(5, 9), kBackground) << d.name << ": below the icon";
    }

    // Stretched, each icon pixel covers two by two.
    {
        TIcon icon;
        Load(icon, MakeIcon({Pattern(24, clRed, clBlue)}));
        TBitmap canvas;
        Fill(canvas, 16, 14, kBackground);
        canvas.GetCanvas()->StretchDraw(TRect(1, 1, 15, 13), &icon);
        TCanvas* c = canvas.GetCanvas();
        EXPECT_EQ(c->GetPixel(6, 2), kBackground); // icon x 2
        EXPECT_EQ(c->GetPixel(7, 1), clRed);       // icon x 3
        EXPECT_EQ(c->GetPixel(7, 6), clRed);       // icon y 2
        EXPECT_EQ(c->GetPixel(7, 7), clBlue);      // icon y 3
        EXPECT_EQ(c->GetPixel(2, 12), inverted);   // icon (0, 5)
        EXPECT_EQ(c->GetPixel(15, 13), kBackground);
    }

    // Alpha: a 32-bit entry with an alpha channel and a PNG entry blend by
    // it, whatever the mask says.
    auto alphaAt = [](int x, int) { return x == 0 ? 0 : (x == 1 ? 255 : (x == 2 ? 128 : 64)); };
    IconImage alpha32;
    alpha32.width = 4;
    alpha32.height = 2;
    alpha32.bits = 32;
    alpha32.pixel = [&](int x, int y) {
        return (static_cast<uint32_t>(alphaAt(x, y)) << 24) | Rgb(clRed);
    };
    alpha32.masked = [](int x, int) { return x == 1; };
    IconImage png;
    png.width = 4;
    png.height = 2;
    png.bits = 32;
    png.png = MakePng(4, 2, alpha32.pixel);
    for (const IconImage* image : {&alpha32, &png}) {
        const char* name = image->png.empty() ? "32-bit alpha" : "PNG";
        TIcon icon;
        Load(icon, MakeIcon({*image}));
        ASSERT_EQ(icon.GetWidth(), 4) << name;
        TBitmap canvas;
        Fill(canvas, 4, 2, kBackground);
        canvas.GetCanvas()->Draw(0, 0, &icon);
        for (int x = 0; x < 4; ++x) {
            EXPECT_TRUE(NearBlend(canvas.GetCanvas()->GetPixel(x, 1), clRed, alphaAt(x, 1)))
                << name << " x " << x << ": " << std::hex << canvas.GetCanvas()->GetPixel(x, 1);
        }
    }

    // The largest entry, the deepest of equals, the first of the same; an
    // entry of a kind not read is passed over.
    IconImage sixteenBits = Plain(64, 16, clWhite);
    sixteenBits.bits = 16;
    IconImage pngLarge;
    pngLarge.width = pngLarge.height = 48;
    pngLarge.png = MakePng(48, 48, [](int, int) { return 0xFF000000u | Rgb(clTeal); });
    struct Choice {
        const char* name;
        std::vector<IconImage> images;
        int size;
        int bits;
        TColor colour;
    };
    const Choice choices[] = {
        {"largest wins over deeper",
         {Plain(16, 32, clRed), Plain(32, 4, clLime), Plain(24, 24, clBlue)},
         32,
         4,
         clLime},
        {"deepest of the largest",
         {Plain(32, 8, clRed), Plain(32, 24, clLime), Plain(32, 1, clBlue), Plain(16, 32, clAqua)},
         32,
         24,
         clLime},
        {"first of equals", {Plain(32, 24, clRed), Plain(32, 24, clBlue)}, 32, 24, clRed},
        {"a 16-bit entry is passed over", {sixteenBits, Plain(16, 8, clNavy)}, 16, 8, clNavy},
        {"a PNG entry", {Plain(32, 32, clRed), pngLarge, Plain(16, 8, clBlue)}, 48, 32, clTeal},
    };
    for (const Choice& choice : choices) {
        TIcon icon;
        Load(icon, MakeIcon(choice.images));
        EXPECT_EQ(icon.GetWidth(), choice.size) << choice.name;
        EXPECT_EQ(icon.GetHeight(), choice.size) << choice.name;
        EXPECT_EQ(icon.GetBitsPerPixel(), choice.bits) << choice.name;
        TBitmap canvas;
        Fill(canvas, choice.size, choice.size, kBackground);
        canvas.GetCanvas()->Draw(0, 0, &icon);
        EXPECT_EQ(canvas.GetCanvas()->GetPixel(choice.size / 2, choice.size / 2), choice.colour)
            << choice.name;
    }

    // The bytes read are the bytes written, through a picture and its file
    // too.
    const std::string file = MakeIcon({Plain(16, 8, clRed), Plain(32, 32, clBlue)});
    TIcon icon;
    EXPECT_TRUE(icon.GetEmpty());
    TMemoryStream none;
    EXPECT_THROW(icon.SaveToStream(&none), EInvalidGraphicOperation);
    Load(icon, file);
    EXPECT_EQ(Saved(icon), file);
    const std::string path = testing::TempDir() + "pictures_test.ico";
    ASSERT_TRUE(qvtest::WriteFile(path, file));
    TPicture picture;
    picture.LoadFromFile(path.c_str());
    ASSERT_NE(dynamic_cast<TIcon*>(picture.GetGraphic()), nullptr);
    EXPECT_EQ(picture.GetWidth(), 32);
    std::remove(path.c_str());
    TPicture copy;
    copy.SetGraphic(picture.GetGraphic());
    ASSERT_NE(dynamic_cast<TIcon*>(copy.GetGraphic()), nullptr);
    EXPECT_EQ(Saved(*copy.GetGraphic()), file);
    EXPECT_THROW(icon.SetWidth(3), EInvalidGraphicOperation);

    // Refused, leaving the icon as it was.
    std::string wrongType = file;
    wrongType[2] = 2;
    std::string reserved = file;
    reserved[0] = 1;
    std::string noEntries = file;
    noEntries[4] = 0;
    IconImage noMask = Plain(16, 24, clRed);
    std::string maskCut = MakeIcon({noMask});
    const uint32_t maskBytes = 16 * 4;
    maskCut[14] = static_cast<char>(static_cast<uint8_t>(maskCut[14]) - maskBytes);
    maskCut.resize(maskCut.size() - maskBytes);
    IconImage brokenPng = pngLarge;
    brokenPng.png.resize(brokenPng.png.size() - 20);
    struct Bad {
        const char* name;
        std::string bytes;
    };
    const Bad bads[] = {
        {"no bytes", ""},
        {"text", "not an icon at all"},
        {"a cursor's type", wrongType},
        {"reserved bytes set", reserved},
        {"no entries", noEntries},
        {"directory cut", file.substr(0, 6 + 20)},
        {"image cut", file.substr(0, file.size() - 1)},
        {"image without its mask", maskCut},
        {"only a kind not read", MakeIcon({sixteenBits})},
        {"a PNG that does not decode", MakeIcon({brokenPng})},
    };
    for (const Bad& bad : bads) {
        try {
            Load(icon, bad.bytes);
            ADD_FAILURE() << bad.name << ": loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message, AnsiString("Icon image is not valid")) << bad.name;
        }
        EXPECT_EQ(icon.GetWidth(), 32) << bad.name;
        EXPECT_EQ(Saved(icon), file) << bad.name;
    }
}

TEST(Pictures, Jpeg) {
    // Four flat quarters of 16 x 16, so that every block and chroma block
    // is one colour; the centres come back within the coding's error.
    const TColor colours[] = {clRed, 0x20C040, clBlue, clWhite};
    const int greys[] = {0x20, 0x60, 0xA0, 0xE0};
    auto quarter = [](int x, int y) { return (y / 16) * 2 + x / 16; };
    struct Case {
        const char* name;
        JpegKind kind;
    };
    const Case cases[] = {
        {"baseline colour", {JCS_RGB, false}},
        {"progressive colour", {JCS_RGB, true}},
        {"baseline grey", {JCS_GRAYSCALE, false}},
        {"progressive grey", {JCS_GRAYSCALE, true}},
        {"CMYK", {JCS_CMYK, false}},
    };
    for (const Case& c : cases) {
        const std::string file = MakeJpeg(32, 32, c.kind, [&](int x, int y, uint8_t* out) {
            const TColor colour = colours[quarter(x, y)];
            if (c.kind.space == JCS_GRAYSCALE) {
                out[0] = static_cast<uint8_t>(greys[quarter(x, y)]);
            } else if (c.kind.space == JCS_CMYK) {
                // Inverted, as Adobe's writers store inks.
                out[0] = static_cast<uint8_t>(Channel(colour, 0));
                out[1] = static_cast<uint8_t>(Channel(colour, 8));
                out[2] = static_cast<uint8_t>(Channel(colour, 16));
                out[3] = 255;
            } else {
                out[0] = static_cast<uint8_t>(Channel(colour, 0));
                out[1] = static_cast<uint8_t>(Channel(colour, 8));
                out[2] = static_cast<uint8_t>(Channel(colour, 16));
            }
        });
        ASSERT_FALSE(file.empty()) << c.name;
        const bool progressive = file.find("\xFF\xC2", 0) != std::string::npos;
        EXPECT_EQ(progressive, c.kind.progressive) << c.name;
        TJPEGImage jpeg;
        Load(jpeg, file);
        ASSERT_EQ(jpeg.GetWidth(), 32) << c.name;
        ASSERT_EQ(jpeg.GetHeight(), 32) << c.name;
        TBitmap canvas;
        Fill(canvas, 34, 34, clBlack);
        canvas.GetCanvas()->Draw(1, 1, &jpeg);
        EXPECT_EQ(canvas.GetCanvas()->GetPixel(0, 0), clBlack) << c.name;
        for (int q = 0; q < 4; ++q) {
            const int x = (q % 2) * 16 + 8;
            const int y = (q / 2) * 16 + 8;
            const TColor seen = canvas.GetCanvas()->GetPixel(1 + x, 1 + y);
            for (const int shift : {0, 8, 16}) {
                const int want =
                    c.kind.space == JCS_GRAYSCALE ? greys[q] : Channel(colours[q], shift);
                EXPECT_NEAR(Channel(seen, shift), want, 6)
                    << c.name << " quarter " << q << " channel " << shift / 8;
            }
        }
        // The file read is the file written.
        EXPECT_EQ(Saved(jpeg), file) << c.name;
    }

    // Transparent is stored and given back, through a load and a copy; a
    // copy keeps the file, a new quality encodes again.
    const std::string file = MakeJpeg(16, 8, JpegKind{}, [](int x, int, uint8_t* out) {
        out[0] = out[1] = out[2] = static_cast<uint8_t>(x * 16);
    });
    TJPEGImage jpeg;
    jpeg.SetTransparent(true);
    Load(jpeg, file);
    EXPECT_TRUE(jpeg.GetTransparent());
    TPicture picture;
    picture.SetGraphic(&jpeg);
    auto* held = dynamic_cast<TJPEGImage*>(picture.GetGraphic());
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->GetTransparent());
    EXPECT_EQ(Saved(*held), file);
    held->SetCompressionQuality(30);
    const std::string again = Saved(*held);
    EXPECT_NE(again, file);
    EXPECT_EQ(again.substr(0, 2), "\xFF\xD8");

    // A picture reads ".jpg" and ".jpeg" as JPEG, and takes a known kind
    // from a stream.
    for (const char* name : {"pictures_test.jpg", "pictures_test.JPEG"}) {
        const std::string path = testing::TempDir() + name;
        ASSERT_TRUE(qvtest::WriteFile(path, file));
        TPicture fromFile;
        fromFile.LoadFromFile(path.c_str());
        EXPECT_NE(dynamic_cast<TJPEGImage*>(fromFile.GetGraphic()), nullptr) << name;
        EXPECT_EQ(fromFile.GetWidth(), 16) << name;
        std::remove(path.c_str());
    }
    TPicture known;
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), static_cast<int>(file.size()));
    stream.SetPosition(0);
    known.LoadFromStream(&stream, std::make_unique<TJPEGImage>());
    EXPECT_EQ(known.GetHeight(), 8);
    stream.SetPosition(0);
    EXPECT_THROW(known.LoadFromStream(&stream, std::make_unique<TIcon>()), EInvalidGraphic);
    EXPECT_NE(dynamic_cast<TJPEGImage*>(known.GetGraphic()), nullptr) << "kept after a failure";
    EXPECT_THROW(known.LoadFromStream(&stream, nullptr), EInvalidGraphicOperation);

    // A progressive file is read up to 100 scans; more would let a small
    // file make passes over every block without end.
    auto grey = [](int x, int y, uint8_t* out) { out[0] = static_cast<uint8_t>(x * 8 + y); };
    JpegKind scans64{JCS_GRAYSCALE, true};
    scans64.scanPerCoefficient = true;
    JpegKind scans128 = scans64;
    scans128.refine = true;
    TJPEGImage scanned;
    EXPECT_NO_THROW(Load(scanned, MakeJpeg(16, 16, scans64, grey)));
    EXPECT_EQ(scanned.GetWidth(), 16);
    try {
        Load(scanned, MakeJpeg(24, 16, scans128, grey));
        ADD_FAILURE() << "128 scans read";
    } catch (const EInvalidGraphic& e) {
        EXPECT_NE(e.Message.Pos("more than 100 scans"), 0) << e.Message.c_str();
    }
    EXPECT_EQ(scanned.GetWidth(), 16);

    // Cut and garbage files fail as graphics errors and change nothing.
    const std::string progressive =
        MakeJpeg(48, 40, JpegKind{JCS_RGB, true}, [](int x, int y, uint8_t* out) {
            out[0] = static_cast<uint8_t>(x * 5);
            out[1] = static_cast<uint8_t>(y * 6);
            out[2] = static_cast<uint8_t>((x * y) & 0xFF);
        });
    std::string noise;
    uint32_t seed = 12345;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 24);
    }
    const size_t scan = file.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    struct Bad {
        const char* name;
        std::string bytes;
    };
    const Bad bads[] = {
        {"no bytes", ""},
        {"the start marker alone", file.substr(0, 2)},
        {"cut in the tables", file.substr(0, 40)},
        {"baseline cut in the scan", file.substr(0, (scan + file.size()) / 2)},
        {"baseline without its end marker", file.substr(0, file.size() - 2)},
        {"progressive cut in a later scan", progressive.substr(0, progressive.size() * 3 / 4)},
        {"noise", noise},
        {"the start marker and noise", "\xFF\xD8" + noise},
        {"the header and noise for the scan", file.substr(0, scan) + noise},
    };
    for (const Bad& bad : bads) {
        EXPECT_THROW(Load(jpeg, bad.bytes), EInvalidGraphic) << bad.name;
        EXPECT_EQ(jpeg.GetWidth(), 16) << bad.name;
        EXPECT_TRUE(jpeg.GetTransparent()) << bad.name;
        EXPECT_EQ(Saved(jpeg), file) << bad.name;
    }
}

TEST(Pictures, Limits) {
    // The bound: what a load may take, here 256 MiB, at 4 bytes a pixel, in
    // 64 bits.
    const TLoadCeilingScope ceiling(int64_t{256} << 20);
    struct Size {
        const char* name;
        int64_t width;
        int64_t height;
        bool refused;
    };
    const Size sizes[] = {
        {"nothing", 0, 0, false},
        {"8192 square, the bound", 8192, 8192, false},
        {"one row more", 8192, 8193, true},
        {"one line of the bound", 1, 67108864, false},
        {"one line longer", 67108865, 1, true},
        {"sides whose 32-bit product wraps to 0", 65536, 65536, true},
        {"the largest 32-bit sides", 4294967295LL, 4294967295LL, true},
        {"a negative side counts by its size", -8193, 8192, true},
    };
    for (const Size& s : sizes) {
        if (s.refused) {
            EXPECT_THROW(CheckPictureSize(s.width, s.height), EInvalidGraphic) << s.name;
        } else {
            EXPECT_NO_THROW(CheckPictureSize(s.width, s.height)) << s.name;
        }
    }

    // Each reader meets a file of a few bytes whose header claims 20000 x
    // 20000: the refusal is the size's, not the missing pixels', so it
    // came before anything was made for them.
    std::string bmpInfo = "BM";
    qvpictures::PutLe32(bmpInfo, 54);
    qvpictures::PutLe32(bmpInfo, 0);
    qvpictures::PutLe32(bmpInfo, 54);
    qvpictures::PutLe32(bmpInfo, 40);
    qvpictures::PutLe32(bmpInfo, 20000);
    qvpictures::PutLe32(bmpInfo, 20000);
    qvpictures::PutLe16(bmpInfo, 1);
    qvpictures::PutLe16(bmpInfo, 24);
    bmpInfo += std::string(24, '\0');
    std::string bmpTopDown = bmpInfo;
    bmpTopDown.replace(22, 4, std::string("\xE0\xB1\xFF\xFF", 4)); // -20000
    std::string bmpCore = "BM";
    qvpictures::PutLe32(bmpCore, 26);
    qvpictures::PutLe32(bmpCore, 0);
    qvpictures::PutLe32(bmpCore, 26);
    qvpictures::PutLe32(bmpCore, 12);
    qvpictures::PutLe16(bmpCore, 20000);
    qvpictures::PutLe16(bmpCore, 20000);
    qvpictures::PutLe16(bmpCore, 1);
    qvpictures::PutLe16(bmpCore, 24);
    const std::string pngHead = qvpictures::PngSignature() + qvpictures::PngHeader(20000, 20000);
    auto smallJpeg = [](bool progressive) {
        return MakeJpeg(16, 16, JpegKind{JCS_RGB, progressive},
                        [](int, int, uint8_t* out) { out[0] = out[1] = out[2] = 128; });
    };
    // An icon entry of a bitmap header alone, and one of a PNG header.
    auto iconOf = [](const std::string& entry) {
        std::string file;
        qvpictures::PutLe16(file, 0);
        qvpictures::PutLe16(file, 1);
        qvpictures::PutLe16(file, 1);
        file += std::string(8, '\0');
        qvpictures::PutLe32(file, static_cast<uint32_t>(entry.size()));
        qvpictures::PutLe32(file, 22);
        return file + entry;
    };
    auto dibHeader = [](uint32_t width, uint32_t height) {
        std::string d;
        qvpictures::PutLe32(d, 40);
        qvpictures::PutLe32(d, width);
        qvpictures::PutLe32(d, height * 2);
        qvpictures::PutLe16(d, 1);
        qvpictures::PutLe16(d, 32);
        return d + std::string(24, '\0');
    };
    struct Claim {
        const char* name;
        Reader kind;
        std::string bytes;
        bool tooLarge;
    };
    const Claim claims[] = {
        {"BMP", Bitmap, bmpInfo, true},
        {"BMP from the top", Bitmap, bmpTopDown, true},
        {"BMP of the old header", Bitmap, bmpCore, true},
        {"PNG", Bitmap, pngHead, true},
        {"JPEG", Jpeg, qvpictures::WithJpegFrameSize(smallJpeg(false), 20000, 20000), true},
        {"progressive JPEG", Jpeg, qvpictures::WithJpegFrameSize(smallJpeg(true), 20000, 20000),
         true},
        {"icon of a bitmap", Icon, iconOf(dibHeader(20000, 20000)), true},
        {"icon of a PNG", Icon, iconOf(pngHead), true},
        {"icon at the bound: no bytes for its pixels", Icon, iconOf(dibHeader(8192, 8192)), false},
        {"icon one row beyond", Icon, iconOf(dibHeader(8192, 8193)), true},
    };
    for (const Claim& claim : claims) {
        SCOPED_TRACE(claim.name);
        EXPECT_LT(claim.bytes.size(), 700u);
        const std::string refusal = Refusal(claim.kind, claim.bytes);
        EXPECT_EQ(refusal.rfind("Picture too large", 0) == 0, claim.tooLarge) << refusal;
    }
}

TEST(Pictures, TheSizeBoundIsTheLoadCeiling) {
    // The same sides are refused under a small ceiling and taken under a
    // larger one; the refusal names the sides, the memory and the ceiling.
    struct Case {
        const char* name;
        int64_t ceiling;
        int64_t width;
        int64_t height;
        const char* refusal;
    };
    const Case cases[] = {
        {"16384 square under 1 GiB", int64_t{1} << 30, 16384, 16384, nullptr},
        {"16384 square under 1 GB", 1000000000, 16384, 16384,
         "Picture too large (16384 x 16384 pixels): it would take 1.1 GB of memory, more than "
         "the 1 GB a picture may take"},
        {"a side the toolkit cannot hold, under any ceiling", int64_t{1} << 40, 536870912, 1,
         "Picture too large (536870912 x 1 pixels): a side may have at most 536870911 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLoadCeilingScope ceiling(c.ceiling);
        if (c.refusal == nullptr) {
            EXPECT_NO_THROW(CheckPictureSize(c.width, c.height));
            continue;
        }
        try {
            CheckPictureSize(c.width, c.height);
            ADD_FAILURE() << "taken";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(c.refusal, e.Message.c_str());
        }
    }

    // A picture over the toolkit's own default allocation limit (256 MiB)
    // and under the ceiling is read, not refused without a word.
    const TLoadCeilingScope ceiling(int64_t{1} << 30);
    const std::string large = qvpictures::MakeBlankPng(8200, 8200);
    ASSERT_LT(large.size(), 2u << 20);
    TBitmap bitmap;
    ASSERT_NO_THROW(Load(bitmap, large));
    EXPECT_EQ(bitmap.GetWidth(), 8200);
    EXPECT_EQ(bitmap.GetHeight(), 8200);
}

TEST(Pictures, DeclaredSizesAreLimits) {
    // Under a ceiling that would take them, files of a few bytes declaring
    // 20000 x 20000 pixels are refused for what their data lacks: the
    // picture is made only as far as the data gives it.
    const TLoadCeilingScope ceiling(int64_t{8} << 30);
    const std::string pngHead = qvpictures::PngSignature() + qvpictures::PngHeader(20000, 20000);
    std::string pngEmptyData = qvpictures::MakeBlankPng(16, 16);
    pngEmptyData.replace(8, 25, qvpictures::PngHeader(20000, 20000));
    auto smallJpeg = [](bool progressive) {
        return MakeJpeg(16, 16, JpegKind{JCS_RGB, progressive},
                        [](int, int, uint8_t* out) { out[0] = out[1] = out[2] = 128; });
    };
    auto iconOfPng = [](const std::string& png) {
        return MakeIcon({IconImage{0, 0, 32, nullptr, nullptr, {}, png}});
    };
    struct Claim {
        const char* name;
        Reader kind;
        std::string bytes;
        const char* cause;
    };
    const char* const fewerPixels = "its data holds fewer pixels than its header declares";
    const Claim claims[] = {
        {"PNG of a header alone", Bitmap, pngHead, fewerPixels},
        {"PNG of a blank 16 x 16 picture's data", Bitmap, pngEmptyData, fewerPixels},
        {"icon of that PNG", Icon, iconOfPng(pngEmptyData), "Icon image is not valid"},
        {"JPEG", Jpeg, qvpictures::WithJpegFrameSize(smallJpeg(false), 20000, 20000), "JPEG error"},
        {"progressive JPEG", Jpeg, qvpictures::WithJpegFrameSize(smallJpeg(true), 20000, 20000),
         "more blocks than its data can code"},
    };
    for (const Claim& claim : claims) {
        SCOPED_TRACE(claim.name);
        const std::string refusal = Refusal(claim.kind, claim.bytes);
        EXPECT_NE(refusal.find(claim.cause), std::string::npos) << refusal;
    }

    // Real files well within what their data can hold still read.
    TBitmap blank;
    ASSERT_NO_THROW(Load(blank, qvpictures::MakeBlankPng(300, 200)));
    EXPECT_EQ(blank.GetWidth(), 300);
    TJPEGImage progressive;
    ASSERT_NO_THROW(Load(progressive,
                         MakeJpeg(64, 48, JpegKind{JCS_RGB, true},
                                  [](int, int, uint8_t* out) { out[0] = out[1] = out[2] = 200; })));
    EXPECT_EQ(progressive.GetHeight(), 48);
}

TEST(Pictures, BitmapsHoldThePixelsTheyClaim) {
    // A 24-bit BMP of the given sides whose pixel rows hold `rowBytes` bytes
    // in all (a row of 3 pixels takes 12 bytes with its padding).
    auto bmp = [](int32_t width, int32_t height, std::size_t rowBytes) {
        std::string file = "BM";
        qvpictures::PutLe32(file, static_cast<uint32_t>(54 + rowBytes));
        qvpictures::PutLe32(file, 0);
        qvpictures::PutLe32(file, 54);
        qvpictures::PutLe32(file, 40);
        qvpictures::PutLe32(file, static_cast<uint32_t>(width));
        qvpictures::PutLe32(file, static_cast<uint32_t>(height));
        qvpictures::PutLe16(file, 1);
        qvpictures::PutLe16(file, 24);
        file += std::string(24, '\0');
        return file + std::string(rowBytes, '\x7F');
    };
    // An 8-bit BMP of the given sides, grey palette, pixels as RLE8 runs.
    auto rle8 = [](int32_t width, int32_t height, const std::string& runs) {
        std::string file = "BM";
        qvpictures::PutLe32(file, static_cast<uint32_t>(54 + 1024 + runs.size()));
        qvpictures::PutLe32(file, 0);
        qvpictures::PutLe32(file, 54 + 1024);
        qvpictures::PutLe32(file, 40);
        qvpictures::PutLe32(file, static_cast<uint32_t>(width));
        qvpictures::PutLe32(file, static_cast<uint32_t>(height));
        qvpictures::PutLe16(file, 1);
        qvpictures::PutLe16(file, 8);
        qvpictures::PutLe32(file, 1);
        qvpictures::PutLe32(file, static_cast<uint32_t>(runs.size()));
        file += std::string(16, '\0');
        for (int i = 0; i < 256; ++i) {
            file += std::string(3, static_cast<char>(i)) + '\0';
        }
        return file + runs;
    };
    // Two pixels of index 5, the line's end, two more, the bitmap's end.
    const std::string twoLines("\x02\x05\x00\x00\x02\x05\x00\x01", 8);
    struct Case {
        const char* name;
        std::string bytes;
        int width; // 0: refused
    };
    const Case cases[] = {
        {"RLE8 2 x 2 of its runs", rle8(2, 2, twoLines), 2},
        {"RLE8 8192 x 8192 of the same runs", rle8(8192, 8192, twoLines), 0},
        {"3 x 2, both rows", bmp(3, 2, 24), 3},
        {"3 x 2 from the top, both rows", bmp(3, -2, 24), 3},
        {"3 x 2, a byte short", bmp(3, 2, 23), 0},
        {"9 x 2,097,159 of a few bytes", bmp(9, 2097159, 200), 0},
    };
    for (const Case& c : cases) {
        TMemoryStream stream;
        stream.WriteBuffer(c.bytes.data(), static_cast<int>(c.bytes.size()));
        stream.SetPosition(0);
        TBitmap bitmap;
        if (c.width > 0) {
            EXPECT_NO_THROW(bitmap.LoadFromStream(&stream)) << c.name;
            EXPECT_EQ(bitmap.GetWidth(), c.width) << c.name;
            EXPECT_EQ(bitmap.GetHeight(), 2) << c.name;
        } else {
            try {
                bitmap.LoadFromStream(&stream);
                ADD_FAILURE() << c.name << ": loaded";
            } catch (const EInvalidGraphic& e) {
                EXPECT_STREQ(e.Message.c_str(), "Bitmap image is not valid") << c.name;
            }
            EXPECT_TRUE(bitmap.GetEmpty()) << c.name;
        }
    }
}
