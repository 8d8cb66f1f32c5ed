#pragma once
// The font a graph writes its captions, scales and legends in. Whatever
// draws or measures text as a graph does (the painters, tests of what they
// draw) makes its fonts here.

#include "platform/gui/Graphics.h"
#include "platform/gui/Windows.h"

#include <memory>

namespace GraphPaint {

// Arial of weight 800 and the height in pixels, turned by the escapement in
// tenths of a degree.
inline std::unique_ptr<TFont> MakeGraphFont(int height, int escapement) {
    auto font = std::make_unique<TFont>();
    font->SetHandle(CreateFontA(height, 0, escapement, escapement, 800, 0, 0, 0, DEFAULT_CHARSET, 6,
                                0, 2, 0x21, "Arial"));
    return font;
}

} // namespace GraphPaint
