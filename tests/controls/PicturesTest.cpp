// Pictures as the formatted text and the image control get them: decoding
// of each file kind with its limits and texts, GIF frames and their timing,
// where pictures come from (container, cache, program resources, files) and
// the image control's placement, on pixels.

#include "controls/VelaPicture.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Jpeg.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/MemoryCeiling.h"
#include "tests/support/PixelTools.h"
#include "tools/gif/GifWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using gifwriter::MakeGif;

// Three frames that each show at their own offsets within a larger screen:
// screen 40 x 30, a red full frame, a green 10 x 10 at (5, 5), a blue 8 x 6
// at (20, 10), with delays of 20, 30 and 10 hundredths.
std::string ThreeFrames() {
    // Each frame gives left, top, width, height, delay and colour; colour 1 comes out red, 2 lime
    // and 3 blue.
    return MakeGif(40, 30, {{0, 0, 40, 30, 20, 1}, {5, 5, 10, 10, 30, 2}, {20, 10, 8, 6, 10, 3}});
}

// Builds the bytes of a BMP file by filling a bitmap with one colour and saving it to a memory
// stream. The returned string is a copy, so it outlives the stream.
std::string BmpOf(int w, int h, TColor colour) {
    TBitmap bmp;
    MakeBitmap(bmp, w, h);
    bmp.GetCanvas()->GetBrush()->SetColor(colour);
    bmp.GetCanvas()->FillRect(TRect(0, 0, w, h));
    TMemoryStream s;
    bmp.SaveToStream(&s);
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// Works like BmpOf, but through the JPEG encoder. The compression is lossy, so colours read back
// from it are compared with Near and not for equality.
std::string JpegOf(int w, int h, TColor colour) {
    TBitmap bmp;
    MakeBitmap(bmp, w, h);
    bmp.GetCanvas()->GetBrush()->SetColor(colour);
    bmp.GetCanvas()->FillRect(TRect(0, 0, w, h));
    TJPEGImage jpeg;
    jpeg.Assign(&bmp);
    TMemoryStream s;
    jpeg.SaveToStream(&s);
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

void Load(TVelaPicture& picture, const std::string& bytes) {
    TMemoryStream s;
    if (!bytes.empty())
        s.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position at the end; without going back to 0 the picture would find
    // nothing to read. With empty bytes nothing is written and the stream stays empty.
    s.SetPosition(0);
    picture.LoadFromStream(&s);
}

// The message a load raises, "" when it loads.
std::string LoadError(const std::string& bytes) {
    // Each call loads into a fresh picture, so one bad file cannot influence the next.
    TVelaPicture picture;
    try {
        Load(picture, bytes);
    } catch (const Exception& e) {
        return e.Message.std_str();
    }
    return "";
}

// A stream that claims more bytes than it holds.
class HugeStream : public TStream {
public:
    int Read(void*, int) override { return 0; }
    int Write(const void*, int) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    // One byte more than 64 MiB. As Read delivers nothing, a loader has only this size to go by
    // when it refuses the stream.
    int64_t GetSize() override { return (int64_t{64} << 20) + 1; }
};

// Gives each test the drawing layer and a bitmap of 60 x 40. Show paints a picture on it, and the
// tests then look at the pixels through InkArea, InkBox or GetPixel.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        MakeBitmap(bmp_, 60, 40);
    }
    void TearDown() override { LayerTest::Reset(); }

    // The picture drawn at its natural size on a white bitmap at (x, y).
    void Show(TVelaPicture& picture, int x = 0, int y = 0) {
        // The white background wipes out the picture shown before, and it is also the colour
        // InkArea treats as empty. The brush stays white afterwards.
        bmp_.GetCanvas()->GetBrush()->SetColor(clWhite);
        bmp_.GetCanvas()->FillRect(TRect(0, 0, 60, 40));
        picture.Draw(bmp_.GetCanvas(), TRect(x, y, 60, 40));
    }

    // The smallest rectangle of the pixels that are not white.
    TRect InkArea() {
        TRect box(0, 0, 0, 0);
        bool any = false;
        for (int y = 0; y < bmp_.GetHeight(); ++y) {
            for (int x = 0; x < bmp_.GetWidth(); ++x) {
                if (bmp_.GetCanvas()->GetPixel(x, y) == clWhite)
                    continue;
                // Right and bottom are exclusive: a single pixel at (3, 2) gives (3, 2, 4, 3). A
                // bitmap that is white throughout returns the zero rectangle.
                box = any ? TRect(std::min<int>(box.Left, x), std::min<int>(box.Top, y),
                                  std::max<int>(box.Right, x + 1), std::max<int>(box.Bottom, y + 1))
                          : TRect(x, y, x + 1, y + 1);
                any = true;
            }
        }
        return box;
    }

    TBitmap bmp_;
};

// A TColor has red in its lowest byte, while want is written 0xRRGGBB, so the two are taken apart
// with opposite shifts. Each channel may differ by up to 11, which leaves room for JPEG loss.
bool Near(TColor got, uint32_t want) {
    const TColor c = ColorToRGB(got);
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    const int wr = (want >> 16) & 0xFF, wg = (want >> 8) & 0xFF, wb = want & 0xFF;
    return std::abs(r - wr) < 12 && std::abs(g - wg) < 12 && std::abs(b - wb) < 12;
}

TEST_F(Pictures, Decode) {
    struct Kind {
        const char* name;
        std::string bytes;
        int width, height;
        uint32_t rgb; // 0xRRGGBB
    };
    const Kind kinds[] = {
        {"GIF", MakeGif(7, 5, {{0, 0, 7, 5, 0, 3}}), 7, 5, 0x0000FF},
        {"BMP", BmpOf(9, 4, clRed), 9, 4, 0xFF0000},
        {"ICO", gifwriter::MakeIcon(16, 16, 0x00FF00), 16, 16, 0x00FF00},
        {"JPEG", JpegOf(11, 6, clBlue), 11, 6, 0x0000FF},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        TVelaPicture picture;
        int changes = 0;
        // Counts the notifications: one load must report one change, however many steps the
        // decoding takes.
        picture.OnChange = [&](TPersistent*) { ++changes; };
        Load(picture, k.bytes);
        EXPECT_FALSE(picture.GetEmpty());
        EXPECT_EQ(1, changes);
        EXPECT_EQ(k.width, picture.GetWidth());
        EXPECT_EQ(k.height, picture.GetHeight());
        EXPECT_EQ(k.width, picture.GetMaxWidth());
        Show(picture, 3, 2);
        // Drawn at (3, 2), a 7 x 5 picture must cover exactly (3, 2, 10, 7). The checks after it
        // look at the first and last pixel inside and at the nearest ones diagonally outside.
        EXPECT_EQ(TRect(3, 2, 3 + k.width, 2 + k.height), InkArea());
        EXPECT_TRUE(Near(bmp_.GetCanvas()->GetPixel(3, 2), k.rgb));
        EXPECT_TRUE(Near(bmp_.GetCanvas()->GetPixel(2 + k.width, 1 + k.height), k.rgb));
        EXPECT_EQ(clWhite, bmp_.GetCanvas()->GetPixel(3 + k.width, 2 + k.height));
        EXPECT_EQ(clWhite, bmp_.GetCanvas()->GetPixel(2, 1));
        // Stretched into a rectangle; twice the pixels per inch doubles the
        // size it reports.
        picture.SetStretch(true);
        // The brush is still white from Show. Without this fill the unstretched picture would
        // remain under the stretched one.
        bmp_.GetCanvas()->FillRect(TRect(0, 0, 60, 40));
        picture.Draw(bmp_.GetCanvas(), TRect(10, 10, 50, 30));
        EXPECT_TRUE(Near(bmp_.GetCanvas()->GetPixel(49, 29), k.rgb));
        EXPECT_TRUE(Near(bmp_.GetCanvas()->GetPixel(10, 10), k.rgb));
        picture.SetPixelsPerInch(192, 192);
        EXPECT_EQ(2 * k.width, picture.GetWidth());
        // The bytes are kept as loaded.
        TMemoryStream saved;
        picture.SaveToStream(&saved);
        // Saving returns the original file byte for byte, not a newly encoded one.
        EXPECT_EQ(k.bytes, std::string(reinterpret_cast<const char*>(saved.Memory()),
                                       static_cast<size_t>(saved.GetSize())));
    }

    // Bad and huge input fail with the loader's texts.
    std::string wideBmp = BmpOf(4, 4, clRed);
    // A BMP header holds the width from byte 18, low byte first: 40 9C is 0x9C40, or 40,000.
    wideBmp[18] = static_cast<char>(0x40); // width 40,000
    wideBmp[19] = static_cast<char>(0x9C);
    std::string tallJpeg = JpegOf(8, 8, clRed);
    // FF C0 opens the JPEG's frame header. Two bytes of length and one of precision follow, so the
    // height lies at +5 and +6 and the width at +7 and +8, high byte first.
    const size_t sof = tallJpeg.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, sof);
    tallJpeg[sof + 5] = static_cast<char>(0x9C); // height 40,000
    tallJpeg[sof + 6] = static_cast<char>(0x40);
    std::string bigJpeg = JpegOf(8, 8, clRed);
    // The offset found in tallJpeg fits here as well, since both start from the same 8 x 8 red
    // image. 0x2710 is 10,000, so each side is within 32,767 and it is the product that is too
    // large.
    bigJpeg[sof + 5] = static_cast<char>(0x27); // 10,000 x 10,000: too many pixels
    bigJpeg[sof + 6] = static_cast<char>(0x10);
    bigJpeg[sof + 7] = static_cast<char>(0x27);
    bigJpeg[sof + 8] = static_cast<char>(0x10);
    std::string wideGif = MakeGif(40000, 2, {{0, 0, 40000, 2, 0, 1}});
    const std::string invalid = "Could not load image. Invalid format";
    struct Bad {
        const char* name;
        std::string bytes;
    };
    // The PNG and metafile rows give their length explicitly, because a string built from a plain
    // literal would end at the first zero byte.
    const Bad bad[] = {
        {"text", "just some words\n"},
        {"PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"placeable metafile", std::string("\xD7\xCD\xC6\x9A\0\0", 6)},
        {"GIF header only", "GIF89a\x01\x00\x01\x00\x00\x00\x00"},
        {"cut GIF", ThreeFrames().substr(0, 40)},
        {"cut BMP", BmpOf(20, 20, clRed).substr(0, 60)},
        {"cut JPEG", JpegOf(20, 20, clRed).substr(0, 100)},
        {"cut ICO", gifwriter::MakeIcon(16, 16, 0xFF).substr(0, 30)},
        {"BMP over 32,767 pixels wide", wideBmp},
        {"JPEG over 32,767 pixels tall", tallJpeg},
        {"JPEG of 100,000,000 pixels", bigJpeg},
        {"GIF over 32,767 pixels wide", wideGif},
        {"no bytes", ""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // LoadError returns "" when nothing is raised, so a bad file that loads without complaint
        // fails this check too.
        EXPECT_EQ(invalid, LoadError(b.bytes));
    }
    // More bytes than the machine's ceiling, here 64 MiB.
    TLoadCeilingScope ceiling(int64_t{64} << 20);
    TVelaPicture huge;
    HugeStream stream;
    try {
        huge.LoadFromStream(&stream);
        // Reached only if no exception came; without this line a load that succeeds would pass
        // unnoticed.
        ADD_FAILURE() << "more than the ceiling loaded";
    } catch (const Exception& e) {
        EXPECT_EQ("Could not allocate memory for image", e.Message.std_str());
    }
    EXPECT_TRUE(huge.GetEmpty());
}

TEST_F(Pictures, GifFrames) {
    TVelaPicture picture;
    int frameChanges = 0;
    picture.OnFrameChange = [&](TPersistent*) { ++frameChanges; };
    // -1 says the picture is no GIF. It differs from 0, which the cut files below give for a GIF
    // without a complete frame.
    EXPECT_EQ(-1, picture.GetFrameCount());
    Load(picture, ThreeFrames());
    EXPECT_TRUE(picture.IsGIFFile());
    EXPECT_EQ(3, picture.GetFrameCount());
    EXPECT_EQ(40, picture.GetMaxWidth());
    EXPECT_EQ(30, picture.GetMaxHeight());
    EXPECT_EQ(40, picture.GetWidth());
    EXPECT_EQ(30, picture.GetHeight());
    // Frames count from 1, so 0 and 4 lie outside and give -1. The times are the delays from the
    // file, in hundredths of a second.
    EXPECT_EQ(
        (std::vector<int>{-1, 20, 30, 10, -1}),
        (std::vector<int>{picture.GetFrameTime(0), picture.GetFrameTime(1), picture.GetFrameTime(2),
                          picture.GetFrameTime(3), picture.GetFrameTime(4)}));
    Show(picture);
    EXPECT_EQ(TRect(0, 0, 40, 30), InkBox(bmp_, clRed));

    // The second frame at its own rectangle, drawn once where its offsets
    // place it.
    picture.SetFrame(2);
    EXPECT_EQ(1, frameChanges);
    EXPECT_EQ(5, picture.GetFrameLeft());
    EXPECT_EQ(5, picture.GetFrameTop());
    EXPECT_EQ(10, picture.GetFrameWidth());
    EXPECT_EQ(10, picture.GetFrameHeight());
    EXPECT_EQ(10, picture.GetWidth());
    EXPECT_EQ(10, picture.GetHeight());
    EXPECT_EQ(40, picture.GetMaxWidth());
    Show(picture, picture.GetFrameLeft(), picture.GetFrameTop());
    EXPECT_EQ(TRect(5, 5, 15, 15), InkBox(bmp_, clLime));
    // The selected frame is drawn alone: no red from the first frame lies beneath it.
    EXPECT_EQ(0, CountOf(bmp_, clRed));
    picture.FrameNext();
    EXPECT_EQ(3, picture.GetFrame());
    EXPECT_EQ(8, picture.GetWidth());
    EXPECT_EQ(20, picture.GetFrameLeft());
    // Stepping past the last frame wraps to the first, and FramePrev wraps the other way.
    picture.FrameNext();
    EXPECT_EQ(1, picture.GetFrame());
    picture.FramePrev();
    EXPECT_EQ(3, picture.GetFrame());
    // One SetFrame, two FrameNext and one FramePrev make four notifications.
    EXPECT_EQ(4, frameChanges);

    // Not a GIF: no frames, decoded whole.
    TVelaPicture bmp;
    Load(bmp, BmpOf(6, 6, clRed));
    EXPECT_EQ(-1, bmp.GetFrameCount());
    EXPECT_FALSE(bmp.IsGIFFile());
    EXPECT_FALSE(bmp.Step());

    // A frame counts with the 17 bytes through its image descriptor.
    const std::string three = ThreeFrames();
    // The 17 bytes are the 8 of the graphic control extension that starts here and 9 of the
    // descriptor: its 2C and two bytes each for left, top, width and height. Keeping 17 gives
    // three frames, 16 gives two.
    const size_t last = three.rfind(std::string("\x21\xF9\x04", 3));
    struct Count {
        const char* name;
        std::string bytes;
        int frames;
    };
    const Count counts[] = {
        {"last frame's descriptor whole", three.substr(0, last + 17), 3},
        {"last frame's descriptor cut", three.substr(0, last + 16), 2},
        {"under the 13-byte header", std::string("GIF89a\x28\0\x1e\0\0\0", 12), 0},
        {"GIF8 and nothing more", "GIF8", -1},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.name);
        TVelaPicture cut;
        try {
            // A cut file may be refused while decoding. The exception is dropped because the frame
            // count is what matters here, and it must be right even after a failed load.
            Load(cut, c.bytes);
        } catch (const Exception&) {
        }
        EXPECT_EQ(c.frames, cut.GetFrameCount());
    }

    // Stepping from the start: delays 20 and 30 change frame at the 4th, 7th
    // and 9th steps; the three frames of delays 20, 30 and 10 at 4, 7, 8
    // and 10.
    struct Steps {
        const char* name;
        std::string bytes;
        std::vector<int> changes;
    };
    // The expected steps fit one step per 10 hundredths, with two more before the first change: 20
    // / 10 + 2 = 4, then 4 + 3 = 7 and 7 + 2 = 9. With three frames it goes 4, 7, 7 + 1 = 8 and 8
    // + 2 = 10. A single frame has nothing to change to.
    const Steps steps[] = {
        {"two frames", MakeGif(4, 4, {{0, 0, 4, 4, 20, 1}, {0, 0, 4, 4, 30, 2}}), {4, 7, 9}},
        {"three frames", three, {4, 7, 8, 10}},
        {"one frame", MakeGif(4, 4, {{0, 0, 4, 4, 20, 1}}), {}},
    };
    for (const Steps& s : steps) {
        SCOPED_TRACE(s.name);
        TVelaPicture animated;
        EXPECT_FALSE(animated.Step()) << "empty";
        Load(animated, s.bytes);
        std::vector<int> changed;
        for (int step = 1; step <= 10; ++step) {
            if (animated.Step())
                changed.push_back(step);
        }
        EXPECT_EQ(s.changes, changed);
    }

    // Assign copies the bytes and starts again at frame 1.
    TVelaPicture copy;
    // The source stands at its second frame, so a copy that took over the selection would show up
    // as frame 2 with width 10.
    picture.SetFrame(2);
    copy.Assign(&picture);
    EXPECT_EQ(1, copy.GetFrame());
    EXPECT_EQ(40, copy.GetWidth());
    // Assigning null empties the picture, and the frame count returns to -1.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.GetEmpty());
    EXPECT_EQ(-1, copy.GetFrameCount());
}

// A picture takes the load's memory ceiling once, as its bytes load: showing
// each of its frames after that reads no more of the machine.
TEST_F(Pictures, GifFramesReadTheCeilingOnce) {
    const std::string many = MakeGif(1, 1, std::vector<gifwriter::Frame>(200, gifwriter::Frame{}));
    // Runs once with the machine's own ceiling and once with one set by the test, since both ways
    // must read it equally seldom.
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set ? "a ceiling a test set" : "the machine's ceiling");
        // Held by a pointer so that the scope made inside the if lasts to the end of this pass.
        std::unique_ptr<TLoadCeilingScope> ceiling;
        if (set)
            ceiling = std::make_unique<TLoadCeilingScope>(int64_t{64} << 20);
        // The counter runs on through the whole program, so only the difference from this value
        // means anything.
        const uint64_t before = LoadMemoryCeilingReads();
        TVelaPicture picture;
        Load(picture, many);
        ASSERT_EQ(200, picture.GetFrameCount());
        for (int k = 1; k <= 200; ++k)
            picture.SetFrame(k);
        for (int step = 0; step < 50; ++step)
            picture.Step();
        EXPECT_EQ(1, picture.GetWidth());
        EXPECT_EQ(1u, LoadMemoryCeilingReads() - before);
        // A copy is a load of its own.
        TVelaPicture copy;
        copy.Assign(&picture);
        copy.SetFrame(200);
        // Still measured from the first load: one read for the original and one for the copy.
        EXPECT_EQ(2u, LoadMemoryCeilingReads() - before);
    }
    // The frames keep the ceiling their load started with.
    TVelaPicture picture;
    Load(picture, many);
    // The ceiling is now one byte below the file's size, so a check against it would refuse these
    // bytes. Selecting a frame still works, as the picture goes by the value from its own load.
    TLoadCeilingScope smaller(static_cast<int64_t>(many.size()) - 1);
    picture.SetFrame(2);
    EXPECT_EQ(2, picture.GetFrame());
    EXPECT_EQ(1, picture.GetWidth());
}

// A frame is decoded from the header and its own bytes: an image without a
// graphic control extension before the first frame, or broken frames after
// the selected one, change nothing; frames claiming more pixels than the
// file could encode are refused before the picture changes.
TEST_F(Pictures, GifFramesAlone) {
    // A plain blue 40 x 30 image before the three frames.
    std::string three = ThreeFrames();
    const size_t first = three.find(std::string("\x21\xF9\x04", 3));
    const std::string plain = MakeGif(40, 30, {{0, 0, 40, 30, 0, 3}});
    // The search for the 2C that opens an image starts behind the 13-byte header and the 12 bytes
    // after it, so that an equal byte in there is not mistaken for it.
    const size_t plainImage = plain.find('\x2C', 13 + 12);
    // The last byte is the GIF's end mark. It is left out, as it would end the file before the
    // three frames that follow the inserted image.
    const std::string image = plain.substr(plainImage, plain.size() - 1 - plainImage);
    std::string led = three;
    led.insert(first, image);
    TVelaPicture picture;
    Load(picture, led);
    // The inserted image has no graphic control extension and is not counted. Frame 1 is therefore
    // still the red one, and no blue shows.
    EXPECT_EQ(3, picture.GetFrameCount());
    Show(picture);
    EXPECT_EQ(TRect(0, 0, 40, 30), InkBox(bmp_, clRed));
    EXPECT_EQ(0, CountOf(bmp_, clBlue));

    // Everything after the third frame's descriptor broken: the second
    // frame still shows.
    std::string broken = three;
    const size_t third = broken.rfind(std::string("\x21\xF9\x04", 3));
    // The extension and descriptor take 8 + 10 = 18 bytes and stay whole, so the third frame still
    // counts; its image data and the end mark are overwritten.
    for (size_t i = third + 18; i < broken.size(); ++i)
        broken[i] = '\x7F';
    TVelaPicture cut;
    Load(cut, broken);
    cut.SetFrame(2);
    Show(cut, cut.GetFrameLeft(), cut.GetFrameTop());
    EXPECT_EQ(TRect(5, 5, 15, 15), InkBox(bmp_, clLime));

    // Eight one-pixel frames claiming 32,767 x 2,048 pixels each.
    std::string claims = MakeGif(1, 1, std::vector<gifwriter::Frame>(8, gifwriter::Frame{}));
    for (size_t at = claims.find(std::string("\x21\xF9\x04", 3)); at != std::string::npos;
         at = claims.find(std::string("\x21\xF9\x04", 3), at + 1)) {
        // The frame's size lies 8 + 1 + 4 = 13 bytes after the start of its extension, low byte
        // first: FF 7F is 32,767 and 00 08 is 2,048. That claims 67,106,816 pixels a frame. Four
        // bytes replace four, so later positions do not move.
        claims.replace(at + 13, 4, std::string("\xFF\x7F\x00\x08", 4));
    }
    Load(picture, ThreeFrames());
    // Frame 2 is selected so that a refused load which reset or replaced the picture would be
    // noticed below.
    picture.SetFrame(2);
    EXPECT_EQ("Could not load image. Invalid format: its GIF frames claim more pixels than the "
              "file's data can hold",
              [&] {
                  try {
                      Load(picture, claims);
                  } catch (const Exception& e) {
                      return e.Message.std_str();
                  }
                  // Returned when the load raises nothing; it differs from the expected text, so
                  // the check fails.
                  return std::string();
              }());
    EXPECT_EQ(3, picture.GetFrameCount());
    EXPECT_EQ(2, picture.GetFrame());
    EXPECT_EQ(10, picture.GetWidth());
}

TEST_F(Pictures, Sources) {
    // The container finds names ignoring case, the first of two.
    TVelaPictureContainer container(nullptr);
    TPictureItem* logo = container.GetItems()->Add();
    logo->Name = "Logo";
    Load(*logo->GetPicture(), BmpOf(3, 3, clRed));
    // Inserted at 0, yet found at index 1: the item that had the name first stays in front, and it
    // is the one FindPicture returns.
    TPictureItem* second = container.GetItems()->Insert(0);
    second->Name = "LOGO";
    EXPECT_EQ(1, second->GetIndex());
    EXPECT_EQ(logo->GetPicture(), container.FindPicture("LOGO"));
    // The whole name must agree; the beginning of one is not enough.
    EXPECT_EQ(nullptr, container.FindPicture("Log"));
    TVelaPictureContainer other(nullptr);
    other.SetItems(container.GetItems());
    ASSERT_EQ(2, other.GetItems()->Count());
    EXPECT_EQ(3, other.FindPicture("logo")->GetWidth());
    try {
        // The two items have the indexes 0 and 1, so 2 is the first one out of range.
        container.GetItems()->GetItem(2);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ("List index out of bounds (2)", e.Message.std_str());
    }

    // The program's raw-data resources, a number naming by its digits.
    ASSERT_NE(nullptr, FindResourceA(HInstance, "BANNER", RT_RCDATA));
    // A name counts only together with its type: under type 2 in place of RT_RCDATA nothing is
    // found.
    EXPECT_EQ(nullptr, FindResourceA(HInstance, "banner", MAKEINTRESOURCEA(2)));
    const HRSRC numbered = FindResourceA(HInstance, MAKEINTRESOURCEA(4711), RT_RCDATA);
    ASSERT_NE(nullptr, numbered);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(HInstance, numbered)));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ("GIF89a", std::string(bytes, 6));
    // Building the same GIF again gives the expected size, so the resource must have been embedded
    // whole.
    EXPECT_EQ(MakeGif(6, 4, {{0, 0, 6, 4, 5, 3}}).size(), SizeofResource(HInstance, numbered));
    EXPECT_NE(nullptr, FindResourceA(HInstance, "busy", RT_RCDATA)) << "the program's own";
    try {
        TResourceStream missing(HInstance, "nothere", RT_RCDATA);
        ADD_FAILURE();
    } catch (const EResNotFound& e) {
        EXPECT_EQ("Resource nothere not found", e.Message.std_str());
    }
    TResourceImage hand;
    ASSERT_TRUE(
        GetResourceCursorImage(LoadResourceCursor(HInstance, MAKEINTRESOURCEA(8019)), hand));
    EXPECT_EQ(32, hand.width);

    // Addresses: "RES://" and "FILE://" in any case load; the identifier
    // is the whole address.
    TVelaPictureCache cache;
    TVelaPicture* res = cache.AddPicture();
    res->LoadFromURL("res://banner");
    EXPECT_FALSE(res->GetEmpty());
    EXPECT_EQ("res://banner", res->GetID().std_str());
    EXPECT_EQ(2, res->GetFrameCount());
    // The cache returns the very object it handed out, not a copy.
    EXPECT_EQ(res, cache.FindPicture("res://banner"));
    EXPECT_EQ(nullptr, cache.FindPicture("RES://banner")) << "the cache compares exactly";
    TVelaPicture byNumber;
    byNumber.LoadFromResourceID(HInstance, 4711);
    EXPECT_EQ(6, byNumber.GetWidth());

    // mkstemp writes the name it chose over the X's, so this has to be an array that can be
    // changed and not a pointer to a literal.
    char path[] = "/tmp/qv_pictureXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string gif = ThreeFrames();
    ASSERT_EQ(static_cast<ssize_t>(gif.size()), write(fd, gif.data(), gif.size()));
    close(fd);
    // Eight one-pixel frames claiming 32,767 x 2,048 pixels each.
    std::string claims = MakeGif(1, 1, std::vector<gifwriter::Frame>(8, gifwriter::Frame{}));
    for (size_t at = claims.find(std::string("\x21\xF9\x04", 3)); at != std::string::npos;
         at = claims.find(std::string("\x21\xF9\x04", 3), at + 1)) {
        claims.replace(at + 13, 4, std::string("\xFF\x7F\x00\x08", 4));
    }
    char bombPath[] = "/tmp/qv_pictureXXXXXX";
    const int bombFd = mkstemp(bombPath);
    ASSERT_GE(bombFd, 0);
    ASSERT_EQ(static_cast<ssize_t>(claims.size()), write(bombFd, claims.data(), claims.size()));
    close(bombFd);
    // A file that is refused leaves the picture empty and says which file
    // and why.
    struct Address {
        const char* name;
        std::string address;
        bool loads;
        std::string error;
    };
    const std::string invalid = "Could not load image. Invalid format";
    // Files that fail leave a text with their path in it, while a missing or unnamed resource
    // leaves the error empty. The path begins with its own slash, so these addresses have three in
    // a row.
    const Address addresses[] = {
        {"a regular file", std::string("FILE://") + path, true, ""},
        {"lower case", std::string("file://") + path, true, ""},
        {"a resource", "RES://banner", true, ""},
        {"a missing resource", "RES://nothere", false, ""},
        {"no resource name", "RES://", false, ""},
        {"a device file", "FILE:///dev/zero", false, "Picture /dev/zero: Not a file"},
        {"a folder", "FILE:///tmp", false, "Picture /tmp: Not a file"},
        {"a missing file", "FILE:///tmp/qv_no_such_picture.gif", false,
         "Picture /tmp/qv_no_such_picture.gif: Not a file"},
        {"not a picture", "FILE:///etc/hostname", false, "Picture /etc/hostname: " + invalid},
        {"GIF frames claiming more than the file holds", std::string("FILE://") + bombPath, false,
         std::string("Picture ") + bombPath + ": " + invalid +
             ": its GIF frames claim more pixels than the file's data can hold"},
    };
    for (const Address& a : addresses) {
        SCOPED_TRACE(a.name);
        TVelaPicture picture;
        // Not wrapped in a try: a refused file must not raise here but leave its reason in
        // GetLoadError.
        picture.LoadFromURL(a.address);
        EXPECT_EQ(a.loads, !picture.GetEmpty());
        // The identifier is set even when nothing could be loaded.
        EXPECT_EQ(a.address, picture.GetID().std_str());
        EXPECT_EQ(a.error, picture.GetLoadError().std_str());
    }
    unlink(bombPath);
    unlink(path);

    // Remote addresses fetch nothing: stored and marked once with
    // background loading, taken as address and identifier without.
    TVelaPicture remote;
    remote.LoadFromURL("http://x.org/a.gif");
    EXPECT_TRUE(remote.GetDownloading());
    EXPECT_EQ("http://x.org/a.gif", remote.GetURL().std_str());
    EXPECT_EQ("", remote.GetID().std_str());
    // The first address is still marked as downloading, so the second is ignored and does not
    // replace it.
    remote.LoadFromURL("http://x.org/b.gif");
    EXPECT_EQ("http://x.org/a.gif", remote.GetURL().std_str());
    EXPECT_TRUE(remote.GetEmpty());
    TVelaPicture direct;
    direct.SetAsynchronous(false);
    direct.LoadFromURL("http://x.org/c.gif");
    EXPECT_FALSE(direct.GetDownloading());
    EXPECT_EQ("http://x.org/c.gif", direct.GetURL().std_str());
    EXPECT_EQ("http://x.org/c.gif", direct.GetID().std_str());
    EXPECT_TRUE(direct.GetEmpty());
    TVelaPicture device;
    device.LoadFromFile("/dev/zero");
    EXPECT_TRUE(device.GetEmpty());

    // The cache animates its pictures and clears them all.
    cache.AddPicture()->LoadFromURL("RES://4711");
    ASSERT_EQ(2, cache.Count());
    int changedAt = 0;
    // Stops at the first step that changes a frame; if none of the four does, changedAt stays 0
    // and the check fails.
    for (int step = 1; step <= 4 && changedAt == 0; ++step)
        changedAt = cache.Animate() ? step : 0;
    EXPECT_EQ(3, changedAt) << "banner's delay of 10 passes at the third step";
    // After this the pointer res is not used again, as the cache has given up its pictures.
    cache.ClearPictures();
    EXPECT_EQ(0, cache.Count());
    EXPECT_EQ(nullptr, cache.FindPicture("res://banner"));
}

TEST_F(Pictures, ImageControl) {
    const std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    // Without a border the form's drawing area starts at its corner, so the image's coordinates
    // are also those of the captured picture.
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 120, 120);
    form->SetColor(clWhite);
    form->Show();
    // The form is passed as owner, so it frees the control when it is destroyed itself; there is
    // no delete here.
    auto* image = new TVelaImage(form.get());
    image->SetParent(form.get());
    EXPECT_EQ(100, image->GetWidth());
    EXPECT_EQ(100, image->GetHeight());
    TVelaPicture red;
    Load(red, BmpOf(10, 8, clRed));
    image->SetVelaPicture(&red);

    struct Place {
        const char* name;
        TPicturePosition position;
        TRect redBox;
        int redPixels;
    };
    // The image is 100 x 100 and the picture 10 x 8. The right edge gives 100 - 10 = 90, the
    // bottom 100 - 8 = 92, and the centre (90 / 2, 92 / 2) = (45, 46). Twelve and a half tiles fit
    // in height, so the last row must be cut off at 100.
    const Place places[] = {
        {"top left", bpTopLeft, TRect(0, 0, 10, 8), 80},
        {"top right", bpTopRight, TRect(90, 0, 100, 8), 80},
        {"bottom left", bpBottomLeft, TRect(0, 92, 10, 100), 80},
        {"bottom right", bpBottomRight, TRect(90, 92, 100, 100), 80},
        {"centre", bpCenter, TRect(45, 46, 55, 54), 80},
        {"tiled", bpTiled, TRect(0, 0, 100, 100), 100 * 100},
        {"stretched", bpStretched, TRect(0, 0, 100, 100), 100 * 100},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        image->SetPicturePosition(p.position);
        // Lets the pending repaint happen; a capture taken before it could still show the previous
        // position.
        LayerTest::Pump();
        // Captures the whole form of 120 x 120, so red painted outside the image control would
        // widen the box.
        const CapturedImage shot = LayerTest::Capture(form->GetHandle());
        TRect box(0, 0, 0, 0);
        int count = 0;
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                if (shot.At(x, y) != ColorToRGB(clRed))
                    continue;
                box = count++ == 0 ? TRect(x, y, x + 1, y + 1)
                                   : TRect(std::min<int>(box.Left, x), std::min<int>(box.Top, y),
                                           std::max<int>(box.Right, x + 1),
                                           std::max<int>(box.Bottom, y + 1));
            }
        }
        EXPECT_EQ(p.redBox, box);
        // The box alone would not reveal gaps between tiles or missing pixels; the count does.
        EXPECT_EQ(p.redPixels, count);
    }

    // An empty picture paints nothing.
    TVelaPicture empty;
    image->SetVelaPicture(&empty);
    LayerTest::Pump();
    const CapturedImage blank = LayerTest::Capture(form->GetHandle());
    // The picture before this one was stretched over the whole control, so white in the middle
    // shows that the old red has gone as well.
    EXPECT_EQ(ColorToRGB(clWhite), blank.At(50, 50));
}

} // namespace
