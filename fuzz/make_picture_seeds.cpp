// make_picture_seeds DIR: writes the picture fuzz target's seeds into DIR
// (fuzz/corpus/fuzz_picture):
//   gif_frames   a GIF89a of screen 40 x 30 with three frames at offsets
//   gif_one      a GIF of one frame
//   bmp          a 24-bit bitmap file
//   ico          an icon of one 32-bit image
//   jpeg         a baseline JPEG
//   gif_cut      the three frames cut inside the second frame
//   bmp_cut      the bitmap cut inside its pixels
//   jpeg_cut     the JPEG cut inside its scan
//   text         text that is no picture
//   gif_many     2,000 one-pixel frames, each shown once by the target
//   gif_claims   one-pixel frames whose descriptors claim 32,767 x 2,048
// Exit status 0 when every seed was written, 1 otherwise.
#include "platform/gui/Graphics.h"
#include "platform/gui/Jpeg.h"
#include "tools/gif/GifWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteSeed(const std::string& dir, const char* name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || bytes.empty()) {
        std::fprintf(stderr, "make_picture_seeds: cannot write %s\n", path.c_str());
        if (f)
            std::fclose(f);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string Bytes(TMemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_picture_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(12, 8);
    bmp.GetCanvas()->GetBrush()->SetColor(clRed);
    bmp.GetCanvas()->FillRect(TRect(0, 0, 12, 8));
    bmp.GetCanvas()->GetBrush()->SetColor(clBlue);
    bmp.GetCanvas()->FillRect(TRect(0, 0, 6, 4));
    TMemoryStream bmpFile;
    bmp.SaveToStream(&bmpFile);
    TJPEGImage jpeg;
    jpeg.Assign(&bmp);
    TMemoryStream jpegFile;
    jpeg.SaveToStream(&jpegFile);
    const std::string frames = gifwriter::MakeGif(
        40, 30, {{0, 0, 40, 30, 20, 1}, {5, 5, 10, 10, 30, 2}, {20, 10, 8, 6, 10, 3}});
    bool ok = true;
    ok &= WriteSeed(dir, "gif_frames", frames);
    ok &= WriteSeed(dir, "gif_one", gifwriter::MakeGif(5, 3, {{0, 0, 5, 3, 0, 2}}));
    ok &= WriteSeed(dir, "bmp", Bytes(bmpFile));
    ok &= WriteSeed(dir, "ico", gifwriter::MakeIcon(16, 16, 0x00FF00));
    ok &= WriteSeed(dir, "jpeg", Bytes(jpegFile));
    ok &= WriteSeed(dir, "gif_cut", frames.substr(0, frames.size() * 2 / 3));
    ok &= WriteSeed(dir, "bmp_cut", Bytes(bmpFile).substr(0, 100));
    ok &= WriteSeed(dir, "jpeg_cut", Bytes(jpegFile).substr(0, jpegFile.GetSize() / 2));
    ok &= WriteSeed(dir, "text", "just some words\n");
    ok &= WriteSeed(
        dir, "gif_many",
        gifwriter::MakeGif(1, 1, std::vector<gifwriter::Frame>(2000, {0, 0, 1, 1, 1, 1})));
    std::string claims = gifwriter::MakeGif(1, 1, std::vector<gifwriter::Frame>(8));
    for (size_t at = claims.find("\x21\xF9\x04"); at != std::string::npos;
         at = claims.find("\x21\xF9\x04", at + 1))
        claims.replace(at + 13, 4, std::string("\xFF\x7F\x00\x08", 4));
    ok &= WriteSeed(dir, "gif_claims", claims);
    return ok ? 0 : 1;
}
