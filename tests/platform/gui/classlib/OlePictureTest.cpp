// The picture service: streams over memory blocks and the loader's
// reference-counted pictures, their size in hundredths of a millimetre and
// their rendering; the brush's clNone.

#include "platform/gui/OlePicture.h"
#include "platform/gui/Graphics.h"
#include "tests/support/PixelTools.h"
#include "tools/gif/GifWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A stream over a copy of the bytes, freed with the stream.
IStream* StreamOf(const std::string& bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty()) {
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
    }
    IStream* stream = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(memory, TRUE, &stream));
    return stream;
}

HRESULT LoadPicture(const std::string& bytes, IPicture** picture, const IID& iid = IID_IPicture) {
    IStream* stream = StreamOf(bytes);
    const HRESULT result = OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, iid,
                                          reinterpret_cast<void**>(picture));
    stream->Release();
    return result;
}

TEST(OlePicture, LoadsRendersAndCountsReferences) {
    // Frames of 10 x 8 and 4 x 4: the first image is the one shown.
    const std::string gif = gifwriter::MakeGif(10, 8, {{0, 0, 10, 8, 0, 1}, {2, 2, 4, 4, 0, 3}});
    IPicture* picture = nullptr;
    ASSERT_EQ(S_OK, LoadPicture(gif, &picture));
    ASSERT_NE(nullptr, picture);
    LONG w = 0, h = 0;
    EXPECT_EQ(S_OK, picture->get_Width(&w));
    EXPECT_EQ(S_OK, picture->get_Height(&h));
    EXPECT_EQ(MulDiv(10, 2540, 96), w);
    EXPECT_EQ(MulDiv(8, 2540, 96), h);

    TBitmap bmp;
    MakeBitmap(bmp, 30, 20);
    const HDC dc = bmp.GetCanvas()->GetHandle();
    EXPECT_EQ(S_OK, picture->Render(dc, 2, 3, 10, 8, 0, h, w, -h, nullptr));
    EXPECT_EQ(TRect(2, 3, 12, 11), InkBox(bmp, clRed));
    // The left half of the source, stretched to 20 x 16.
    bmp.GetCanvas()->FillRect(TRect(0, 0, 30, 20));
    EXPECT_EQ(S_OK, picture->Render(dc, 0, 0, 20, 16, 0, h, w / 2, -h, nullptr));
    EXPECT_EQ(TRect(0, 0, 20, 16), InkBox(bmp, clRed));
    EXPECT_EQ(E_INVALIDARG, picture->Render(dc, 0, 0, 10, 8, 0, 0, w, h, nullptr)) << "upside down";
    EXPECT_EQ(E_INVALIDARG, picture->Render(dc, 0, 0, 10, 8, 0, h, 2 * w, -h, nullptr));

    EXPECT_EQ(2u, picture->AddRef());
    EXPECT_EQ(1u, picture->Release());
    EXPECT_EQ(0u, picture->Release());
}

TEST(OlePicture, Refusals) {
    IPicture* picture = nullptr;
    const std::string gif = gifwriter::MakeGif(2, 2, {{0, 0, 2, 2, 0, 1}});
    EXPECT_EQ(E_NOINTERFACE, LoadPicture(gif, &picture, IID_IStream));
    EXPECT_EQ(nullptr, picture);
    EXPECT_EQ(CTL_E_INVALIDPICTURE, LoadPicture("GIF89a but no more", &picture));
    EXPECT_EQ(CTL_E_INVALIDPICTURE, LoadPicture(std::string("\x89PNG\r\n\x1a\n", 8), &picture));
    EXPECT_EQ(nullptr, picture);
    // A stream of its own block holds no bytes.
    IStream* empty = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &empty));
    EXPECT_EQ(CTL_E_INVALIDPICTURE,
              OleLoadPicture(empty, 0, FALSE, IID_IPicture, reinterpret_cast<void**>(&picture)));
    ULONG read = 7;
    char byte = 0;
    EXPECT_EQ(S_OK, empty->Read(&byte, 1, &read));
    EXPECT_EQ(0u, read);
    empty->Release();
}

// A GIF's logical screen is what the file declares, never what is made:
// the first image shows at its own size whatever screen surrounds it. An
// image larger than the file's data could fill is refused.
TEST(OlePicture, GifScreenIsALimitAndImagesMatchTheirData) {
    struct Case {
        const char* name;
        std::string bytes;
        LONG width; // 0: refused
        LONG height;
    };
    // A 4 x 4 image whose descriptor is made to claim 30,000 x 2,000.
    std::string claims = gifwriter::MakeGif(4, 4, {{0, 0, 4, 4, 0, 1}});
    const std::string descriptor("\x2C\0\0\0\0\x04\0\x04\0", 9);
    const std::size_t at = claims.find(descriptor);
    EXPECT_NE(std::string::npos, at);
    claims.replace(at + 5, 4, std::string("\x30\x75\xD0\x07", 4));
    const Case cases[] = {
        {"a 2 x 2 image on a 32,767 square screen",
         gifwriter::MakeGif(32767, 32767, {{0, 0, 2, 2, 0, 1}}), 2, 2},
        {"a 3 x 2 image at an offset of a 40 x 30 screen",
         gifwriter::MakeGif(40, 30, {{5, 6, 3, 2, 0, 1}}), 3, 2},
        {"an image claiming 30,000 x 2,000 pixels of 4 x 4 data", claims, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IPicture* picture = nullptr;
        const HRESULT result = LoadPicture(c.bytes, &picture);
        if (c.width == 0) {
            EXPECT_EQ(CTL_E_INVALIDPICTURE, result);
            EXPECT_EQ(nullptr, picture);
            continue;
        }
        ASSERT_EQ(S_OK, result);
        LONG w = 0, h = 0;
        picture->get_Width(&w);
        picture->get_Height(&h);
        EXPECT_EQ(MulDiv(c.width, 2540, 96), w);
        EXPECT_EQ(MulDiv(c.height, 2540, 96), h);
        TBitmap bmp;
        MakeBitmap(bmp, 10, 10);
        EXPECT_EQ(S_OK, picture->Render(bmp.GetCanvas()->GetHandle(), 1, 1, c.width, c.height, 0, h,
                                        w, -h, nullptr));
        EXPECT_EQ(TRect(1, 1, 1 + c.width, 1 + c.height), InkBox(bmp, clRed));
        picture->Release();
    }
}

TEST(Brush, NoneMakesItClearAndAColourSolid) {
    TBrush brush;
    brush.SetColor(clNone);
    EXPECT_EQ(bsClear, brush.GetStyle());
    brush.SetColor(clRed);
    EXPECT_EQ(bsSolid, brush.GetStyle());
    brush.SetStyle(bsCross);
    brush.SetColor(clBlue);
    EXPECT_EQ(bsCross, brush.GetStyle()) << "a pattern stays";
    // On a canvas: clNone fills nothing, a colour fills again.
    TBitmap bmp;
    MakeBitmap(bmp, 6, 6);
    TCanvas* canvas = bmp.GetCanvas();
    canvas->GetBrush()->SetColor(clNone);
    canvas->FillRect(TRect(0, 0, 6, 6));
    EXPECT_EQ(clWhite, canvas->GetPixel(3, 3));
    canvas->GetBrush()->SetColor(clGreen);
    canvas->FillRect(TRect(0, 0, 6, 6));
    EXPECT_EQ(clGreen, canvas->GetPixel(3, 3));
}

} // namespace
