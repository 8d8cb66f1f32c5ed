// PngInk FILE.png LEFT TOP RIGHT BOTTOM, or PngInk FILE.png REPORT with the
// rectangle taken from the "plot rectangle" line of qvrender's report: exit
// status 0 when the rectangle of the picture holds a pixel that is not black,
// white or a grey, 1 when it holds none, 2 when the picture or the rectangle
// cannot be read. The render tests use it to see that a painter drew its
// data, not only its frame.

#include "platform/gui/Graphics.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The rectangle of the report's "plot rectangle L T R B" line.
bool ReadPlotRectangle(const char* path, int box[4]) {
    std::ifstream in(path);
    const std::string prefix = "plot rectangle ";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::sscanf(line.c_str() + prefix.size(), "%d %d %d %d", &box[0], &box[1],
                               &box[2], &box[3]) == 4;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    int box[4] = {};
    if (argc == 3) {
        if (!ReadPlotRectangle(argv[2], box)) {
            std::fprintf(stderr, "PngInk: no plot rectangle in %s\n", argv[2]);
            return 2;
        }
    } else if (argc == 6) {
        for (int i = 0; i < 4; ++i) {
            if (!TryStrToInt(argv[2 + i], box[i])) {
                return 2;
            }
        }
    } else {
        std::fprintf(stderr, "usage: PngInk FILE.png (LEFT TOP RIGHT BOTTOM | REPORT)\n");
        return 2;
    }
    TBitmap bmp;
    try {
        bmp.LoadFromFile(argv[1]);
    } catch (Exception&) {
        return 2;
    }
    TCanvas* c = bmp.GetCanvas();
    for (int y = std::max(box[1], 0); y < std::min(box[3], bmp.GetHeight()); ++y) {
        for (int x = std::max(box[0], 0); x < std::min(box[2], bmp.GetWidth()); ++x) {
            const TColor p = c->GetPixel(x, y);
            const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            if (r != g || g != b) {
                return 0;
            }
        }
    }
    return 1;
}
