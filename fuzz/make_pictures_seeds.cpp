// make_pictures_seeds DIR: writes the picture readers' fuzz seeds into DIR
// (fuzz/corpus/fuzz_pictures): bitmaps (BMP of 24 and 8 bits, PNG with
// alpha), JPEG files (baseline and progressive colour, grey, CMYK), icons
// (entries of 1, 4, 8, 24 and 32 bits, a PNG entry), each also cut short,
// and headers claiming 20000 x 20000 pixels of each kind.
// Exit status 0 when every seed was written, 1 otherwise.
#include "platform/gui/Graphics.h"
#include "tests/support/PictureFiles.h"

#include <cstdio>
#include <string>

namespace {

// Empty bytes count as a failure like a file that won't open, so a generator that yields nothing
// shows in the exit status.
bool WriteSeed(const std::string& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || bytes.empty()) {
        std::fprintf(stderr, "make_pictures_seeds: cannot write %s\n", path.c_str());
        if (f)
            std::fclose(f);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a short write; it also reports errors that
    // surface only when buffered data is flushed.
    return std::fclose(f) == 0 && ok;
}

// Red with a blue 4 x 3 corner, so that both colours and an edge between them reach the file. The
// odd width matters: 9 pixels of 24 bits are 27 bytes, which a BMP row pads to 28.
std::string Bmp(TPixelFormat format) {
    TBitmap bmp;
    bmp.SetPixelFormat(format);
    bmp.SetSize(9, 7);
    bmp.GetCanvas()->GetBrush()->SetColor(clRed);
    bmp.GetCanvas()->FillRect(TRect(0, 0, 9, 7));
    bmp.GetCanvas()->GetBrush()->SetColor(clBlue);
    bmp.GetCanvas()->FillRect(TRect(0, 0, 4, 3));
    TMemoryStream stream;
    bmp.SaveToStream(&stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.GetSize()));
}

qvpictures::IconImage Entry(int size, int bits) {
    qvpictures::IconImage image;
    image.width = image.height = size;
    image.bits = bits;
    // bits is captured by value because the function object outlives this call.
    image.pixel = [bits](int x, int y) -> uint32_t {
        if (bits == 32) {
            // Alpha grows with x in the top byte: 0, 40 and 80 over the 3 pixels of the 32-bit
            // entry.
            return (static_cast<uint32_t>(x * 40) << 24) | 0x00FF8000u;
        }
        // A checkerboard of two colours, both of which are in the palette below.
        return (x + y) % 2 ? 0xFFFFFFu : 0xFF0000u;
    };
    image.masked = [](int x, int y) { return x == y; };
    image.palette = {0x000000, 0xFFFFFF, 0xFF0000};
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Samples of 1, 3 or 4 components.
    auto samples = [](int components) {
        // components is captured by value, as the outer lambda has returned by the time a sample
        // is read.
        return [components](int x, int y, uint8_t* out) {
            // In a 12 x 10 picture the first two peak at 11 * 20 = 220 and 9 * 25 = 225, so
            // neither wraps in a byte.
            const uint8_t values[4] = {static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 25),
                                       128, static_cast<uint8_t>(255 - x)};
            for (int c = 0; c < components; ++c) {
                out[c] = values[c];
            }
        };
    };
    using qvpictures::JpegKind;
    // Alpha reaches 5 * 50 = 250 in the last of 6 columns; a seventh would give 300 and lose its
    // top bit in the shift.
    const std::string png =
        qvpictures::MakePng(6, 5, [](int x, int y) { return (x * 50u) << 24 | (y * 40u); });
    qvpictures::IconImage pngEntry;
    pngEntry.width = pngEntry.height = 6;
    pngEntry.png = png;
    struct Seed {
        std::string name;
        std::string bytes;
    };
    // The order matters: the huge headers below take bmp24 as seeds[0] and jpeg_baseline as
    // seeds[3].
    std::vector<Seed> seeds = {
        {"bmp24", Bmp(pf24bit)},
        {"bmp8", Bmp(pf8bit)},
        {"png_alpha", png},
        {"jpeg_baseline", qvpictures::MakeJpeg(12, 10, JpegKind{JCS_RGB, false, 80}, samples(3))},
        {"jpeg_progressive", qvpictures::MakeJpeg(12, 10, JpegKind{JCS_RGB, true, 80}, samples(3))},
        {"jpeg_grey", qvpictures::MakeJpeg(12, 10, JpegKind{JCS_GRAYSCALE, false, 80}, samples(1))},
        {"jpeg_cmyk", qvpictures::MakeJpeg(12, 10, JpegKind{JCS_CMYK, false, 80}, samples(4))},
        {"ico_depths",
         qvpictures::MakeIcon({Entry(5, 1), Entry(6, 4), Entry(7, 8), Entry(4, 24), Entry(3, 32)})},
        {"ico_png", qvpictures::MakeIcon({Entry(4, 8), pngEntry})},
    };
    // The count is taken before the loop appends; testing seeds.size() instead would cut the cuts
    // and never end.
    const size_t whole = seeds.size();
    for (size_t i = 0; i < whole; ++i) {
        seeds.push_back(
            {seeds[i].name + "_cut", seeds[i].bytes.substr(0, seeds[i].bytes.size() * 2 / 3)});
    }
    // 54 bytes are the 14-byte file header and the 40-byte info header, without pixels. Width and
    // height stand at offsets 18 and 22 as little-endian 32-bit values, and 0x4E20 is 20000. The
    // explicit length 8 keeps the zero bytes of the literal.
    std::string bmpHuge = seeds[0].bytes.substr(0, 54);
    bmpHuge.replace(18, 8, std::string("\x20\x4E\x00\x00\x20\x4E\x00\x00", 8));
    seeds.push_back({"bmp_huge", bmpHuge});
    seeds.push_back({"png_huge", qvpictures::PngSignature() + qvpictures::PngHeader(20000, 20000)});
    seeds.push_back({"jpeg_huge", qvpictures::WithJpegFrameSize(seeds[3].bytes, 20000, 20000)});
    // The copy keeps its 6 x 6 entry size, so only the PNG header inside claims 20000 x 20000.
    qvpictures::IconImage hugeEntry = pngEntry;
    hugeEntry.png = qvpictures::PngSignature() + qvpictures::PngHeader(20000, 20000);
    seeds.push_back({"ico_huge", qvpictures::MakeIcon({hugeEntry})});
    seeds.push_back({"text", "just some words\n"});
    bool ok = true;
    for (const Seed& s : seeds) {
        // &= doesn't short-circuit, so the remaining seeds are still written after one fails.
        ok &= WriteSeed(dir, s.name, s.bytes);
    }
    return ok ? 0 : 1;
}
