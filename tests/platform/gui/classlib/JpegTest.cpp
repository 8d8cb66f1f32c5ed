// JPEG pictures: the file image's markers, frame size, quality and colours
// (read back with the library the encoder uses), and its errors.

#include "platform/gui/Jpeg.h"
#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Four quarters of pure colours, so that a swap of channels or a shift of
// the picture shows.
void DrawQuarters(TBitmap& bmp, int width, int height) {
    bmp.SetSize(width, height);
    TCanvas* canvas = bmp.GetCanvas();
    const TColor colours[] = {clRed, clLime, clBlue, clWhite};
    for (int q = 0; q < 4; ++q) {
        const int x = (q % 2) * width / 2;
        const int y = (q / 2) * height / 2;
        canvas->GetBrush()->SetColor(colours[q]);
        canvas->FillRect(TRect(x, y, x + width / 2, y + height / 2));
    }
}

std::vector<uint8_t> Encode(TBitmap& bmp, int quality) {
    TJPEGImage jpeg;
    jpeg.Assign(&bmp);
    jpeg.SetCompressionQuality(quality);
    TMemoryStream stream;
    jpeg.SaveToStream(&stream);
    return qvtest::StreamBytes(stream);
}

// The segments before the scan: marker and body (without the length).
struct Segment {
    uint8_t marker;
    std::vector<uint8_t> body;
};

std::vector<Segment> HeaderSegments(const std::vector<uint8_t>& file) {
    std::vector<Segment> segments;
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const uint8_t marker = file[at + 1];
        const size_t length = (file[at + 2] << 8) | file[at + 3];
        if (length < 2 || at + 2 + length > file.size())
            break;
        segments.push_back({marker, {file.begin() + at + 4, file.begin() + at + 2 + length}});
        if (marker == 0xDA) // the scan follows
            break;
        at += 2 + length;
    }
    return segments;
}

const Segment* Find(const std::vector<Segment>& segments, uint8_t marker) {
    for (const Segment& s : segments)
        if (s.marker == marker)
            return &s;
    return nullptr;
}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Plain decoding with the library's defaults; its errors end the test
// program, which is enough for files this encoder made.
Decoded Decode(const std::vector<uint8_t>& file) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Decoded out;
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

} // namespace

TEST(Jpeg, Encode) {
    TBitmap bmp;
    DrawQuarters(bmp, 50, 30);
    const std::vector<uint8_t> file = Encode(bmp, 90);

    // Start and end of image, a JFIF header first, a baseline frame of the
    // bitmap's size with three components.
    ASSERT_GT(file.size(), 100u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file.back(), 0xD9);
    const std::vector<Segment> segments = HeaderSegments(file);
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].marker, 0xE0);
    EXPECT_EQ(std::string(segments[0].body.begin(), segments[0].body.begin() + 5),
              std::string("JFIF\0", 5));
    EXPECT_EQ(Find(segments, 0xC2), nullptr) << "progressive frame";
    const Segment* frame = Find(segments, 0xC0);
    ASSERT_NE(frame, nullptr);
    ASSERT_GE(frame->body.size(), 6u);
    EXPECT_EQ(frame->body[0], 8);                          // bits per sample
    EXPECT_EQ((frame->body[1] << 8) | frame->body[2], 30); // height
    EXPECT_EQ((frame->body[3] << 8) | frame->body[4], 50); // width
    EXPECT_EQ(frame->body[5], 3);                          // components
    ASSERT_NE(Find(segments, 0xDA), nullptr);

    // The colours come back where they were drawn.
    const Decoded picture = Decode(file);
    ASSERT_EQ(picture.width, 50);
    ASSERT_EQ(picture.height, 30);
    struct Probe {
        const char* name;
        int x, y;
        int r, g, b;
    };
    const Probe probes[] = {{"red top left", 12, 7, 255, 0, 0},
                            {"green top right", 37, 7, 0, 255, 0},
                            {"blue bottom left", 12, 22, 0, 0, 255},
                            {"white bottom right", 37, 22, 255, 255, 255}};
    for (const Probe& p : probes) {
        const uint8_t* px = &picture.rgb[(static_cast<size_t>(p.y) * 50 + p.x) * 3];
        EXPECT_NEAR(px[0], p.r, 12) << p.name;
        EXPECT_NEAR(px[1], p.g, 12) << p.name;
        EXPECT_NEAR(px[2], p.b, 12) << p.name;
    }

    // Quality: 100 quantizes every coefficient by 1; 50 keeps the standard
    // luminance table (16 for the first coefficient); lower gives a smaller
    // file.
    struct QualityCase {
        const char* name;
        int set;
        int reads;
        int firstLuminanceStep;
    };
    const QualityCase qualities[] = {{"best", 100, 100, 1},
                                     {"standard", 50, 50, 16},
                                     {"above the range", 250, 100, 1},
                                     {"below the range", -3, 1, 255}};
    for (const QualityCase& q : qualities) {
        TJPEGImage jpeg;
        EXPECT_EQ(jpeg.GetCompressionQuality(), 90) << q.name;
        jpeg.SetCompressionQuality(q.set);
        EXPECT_EQ(jpeg.GetCompressionQuality(), q.reads) << q.name;
        const std::vector<Segment> segs = HeaderSegments(Encode(bmp, q.set));
        const Segment* tables = Find(segs, 0xDB);
        ASSERT_NE(tables, nullptr) << q.name;
        ASSERT_GE(tables->body.size(), 2u) << q.name;
        EXPECT_EQ(tables->body[0], 0) << q.name << ": 8-bit table 0";
        EXPECT_EQ(tables->body[1], q.firstLuminanceStep) << q.name;
    }
    TBitmap noise;
    noise.SetSize(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.GetCanvas()->SetPixel(x, y,
                                        static_cast<TColor>((x * 7919 + y * 104729) & 0xFFFFFF));
    EXPECT_LT(Encode(noise, 20).size(), Encode(noise, 95).size());
}

TEST(Jpeg, FileMatchesTheStreamAndCopiesKeepQuality) {
    TBitmap bmp;
    DrawQuarters(bmp, 16, 16);
    TJPEGImage jpeg;
    jpeg.Assign(&bmp);
    jpeg.SetCompressionQuality(40);
    TJPEGImage copy;
    copy.Assign(&jpeg);
    EXPECT_EQ(copy.GetCompressionQuality(), 40);
    EXPECT_EQ(copy.GetWidth(), 16);
    EXPECT_EQ(copy.GetHeight(), 16);

    const std::string path = testing::TempDir() + "jpeg_test.jpg";
    copy.SaveToFile(path.c_str());
    TMemoryStream stream;
    jpeg.SaveToStream(&stream);
    EXPECT_EQ(qvtest::ReadBytes(path), qvtest::StreamBytes(stream));
    std::remove(path.c_str());

    // The pixels go back into a bitmap unchanged.
    TBitmap back;
    back.Assign(&jpeg);
    EXPECT_EQ(back.GetWidth(), 16);
    EXPECT_EQ(back.GetCanvas()->GetPixel(12, 12), clWhite);
    EXPECT_EQ(back.GetCanvas()->GetPixel(3, 3), clRed);
}

TEST(Jpeg, ErrorsLeaveNothingHalfDone) {
    TJPEGImage jpeg;
    TMemoryStream stream;
    EXPECT_TRUE(jpeg.GetEmpty());
    EXPECT_THROW(jpeg.SaveToStream(&stream), EInvalidGraphicOperation);
    EXPECT_EQ(stream.GetSize(), 0);

    TBitmap bmp;
    DrawQuarters(bmp, 8, 8);
    jpeg.Assign(&bmp);
    EXPECT_THROW(jpeg.SetWidth(20), EInvalidGraphicOperation);
    EXPECT_THROW(jpeg.SetHeight(20), EInvalidGraphicOperation);
    EXPECT_EQ(jpeg.GetWidth(), 8);

    jpeg.SaveToStream(&stream);
    // A file image that does not decode leaves the picture as it was; the
    // encoder's own file reads back at its size.
    TMemoryStream cut;
    cut.WriteBuffer(stream.Memory(), 20);
    cut.SetPosition(0);
    TJPEGImage read;
    read.Assign(&bmp);
    EXPECT_THROW(read.LoadFromStream(&cut), EInvalidGraphic);
    EXPECT_EQ(read.GetWidth(), 8);
    TBitmap wide;
    DrawQuarters(wide, 12, 6);
    TJPEGImage other;
    other.Assign(&wide);
    TMemoryStream wideFile;
    other.SaveToStream(&wideFile);
    wideFile.SetPosition(0);
    read.LoadFromStream(&wideFile);
    EXPECT_EQ(read.GetWidth(), 12);
    EXPECT_EQ(read.GetHeight(), 6);
}
