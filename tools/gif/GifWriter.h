#pragma once
// Small GIF89a files of solid rectangles for tests, seeds and checks: a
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

} // namespace gifwriter
