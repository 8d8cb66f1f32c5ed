#pragma once
// Small picture files for tests, seeds and checks. GIF89a files of solid
// rectangles: a
// global table of four colours (0 black, 1 red, 2 green, 3 blue), one
// graphic control extension and image per frame. The codes are written
// with a clear code after every second pixel, so they stay three bits
// wide and the writer needs no string table.

#include <cstdint>
#include <string>
#include <vector>

namespace gifwriter {

struct Frame {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    int delay = 0; // hundredths of a second
    int colour = 1;
};

inline void Put16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline std::string Pixels(int count, int colour) {
    std::vector<int> codes;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0)
            codes.push_back(4); // clear
        codes.push_back(colour);
    }
    codes.push_back(5); // end
    std::string bytes;
    uint32_t bits = 0;
    int filled = 0;
    for (const int code : codes) {
        bits |= static_cast<uint32_t>(code) << filled;
        filled += 3;
        while (filled >= 8) {
            bytes += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            filled -= 8;
        }
    }
    if (filled > 0)
        bytes += static_cast<char>(bits & 0xFF);
    std::string out;
    out += static_cast<char>(2); // minimum code size
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
        const std::string block = bytes.substr(at, 255);
        out += static_cast<char>(block.size());
        out += block;
    }
    out += '\0';
    return out;
}

inline std::string MakeGif(int screenWidth, int screenHeight, const std::vector<Frame>& frames) {
    std::string out = "GIF89a";
    Put16(out, screenWidth);
    Put16(out, screenHeight);
    out += static_cast<char>(0x81); // global table of 4 colours
    out += '\0';                    // background colour
    out += '\0';                    // aspect
    out += std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
    for (const Frame& f : frames) {
        out += std::string("\x21\xF9\x04\x00", 4);
        Put16(out, f.delay);
        out += std::string("\x00\x00", 2);
        out += static_cast<char>(0x2C);
        Put16(out, f.left);
        Put16(out, f.top);
        Put16(out, f.width);
        Put16(out, f.height);
        out += '\0';
        out += Pixels(f.width * f.height, f.colour);
    }
    out += ';';
    return out;
}

inline void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An icon file of one opaque 32-bit image of the colour (0xRRGGBB).
inline std::string MakeIcon(int w, int h, uint32_t rgb) {
    const int maskRow = (w + 31) / 32 * 4;
    const uint32_t bytes = 40 + static_cast<uint32_t>(w * h * 4 + maskRow * h);
    std::string out;
    PutLe(out, 0, 2);
    PutLe(out, 1, 2); // icon
    PutLe(out, 1, 2); // one image
    PutLe(out, static_cast<uint32_t>(w), 1);
    PutLe(out, static_cast<uint32_t>(h), 1);
    PutLe(out, 0, 2);
    PutLe(out, 1, 2);
    PutLe(out, 32, 2);
    PutLe(out, bytes, 4);
    PutLe(out, 22, 4);
    PutLe(out, 40, 4); // the image's bitmap header, twice as tall with the mask
    PutLe(out, static_cast<uint32_t>(w), 4);
    PutLe(out, static_cast<uint32_t>(2 * h), 4);
    PutLe(out, 1, 2);
    PutLe(out, 32, 2);
    for (int i = 0; i < 6; ++i)
        PutLe(out, 0, 4);
    for (int i = 0; i < w * h; ++i)
        PutLe(out, 0xFF000000u | rgb, 4);
    out += std::string(static_cast<size_t>(maskRow * h), '\0');
    return out;
}

} // namespace gifwriter
