// qvgif SW SH L,T,W,H,DELAY[,COLOUR]... > FILE.gif: writes a GIF89a of
// that logical screen with one solid frame per argument (colour 1 red, 2
// green, 3 blue; by turns when not given), for checks and seeds.

#include "GifWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qvgif SW SH L,T,W,H,DELAY[,COLOUR]...\n");
        return 2;
    }
    const int sw = std::atoi(argv[1]);
    const int sh = std::atoi(argv[2]);
    std::vector<gifwriter::Frame> frames;
    for (int i = 3; i < argc; ++i) {
        gifwriter::Frame f;
        f.colour = 1 + (i - 3) % 3;
        const int n = std::sscanf(argv[i], "%d,%d,%d,%d,%d,%d", &f.left, &f.top, &f.width,
                                  &f.height, &f.delay, &f.colour);
        if (n < 5 || sw < 0 || sh < 0 || sw > 65535 || sh > 65535 || f.width < 0 || f.height < 0 ||
            f.width > 4096 || f.height > 4096 || f.colour < 0 || f.colour > 3) {
            std::fprintf(stderr, "qvgif: bad frame %s\n", argv[i]);
            return 2;
        }
        frames.push_back(f);
    }
    const std::string gif = gifwriter::MakeGif(sw, sh, frames);
    return std::fwrite(gif.data(), 1, gif.size(), stdout) == gif.size() ? 0 : 1;
}
