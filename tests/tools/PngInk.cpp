// PngInk FILE.png LEFT TOP RIGHT BOTTOM: exit status 0 when the rectangle of
// the picture holds a pixel that is not black, white or a grey, 1 when it
// holds none, 2 when the picture cannot be read. The render tests use it to
// see that a painter drew its data, not only its frame.

#include "platform/gui/Graphics.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: PngInk FILE.png LEFT TOP RIGHT BOTTOM\n");
        return 2;
    }
    int box[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!TryStrToInt(argv[2 + i], box[i])) {
            return 2;
        }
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
