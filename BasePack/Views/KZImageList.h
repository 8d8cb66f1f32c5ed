#pragma once
// The program's toolbar pictures as image lists, filled from the bitmap
// strips compiled into the program: 16 x 16 images on the mask colour
// 0xFF00FF. UI thread only.

#include "platform/gui/ImgList.h"

// The graph toolbar: the strip "GRAPHBUTTONS".
class TKZGImageList : public TImageList {
public:
    explicit TKZGImageList(TComponent* owner);
    // Empties the list and adds the strip again.
    void Refill();
};

// Every toolbar picture: "MAINBUTTONS", then "GRAPHBUTTONS", then
// "EDITBUTTONS"; image indexes follow in that order.
class TKZImageList : public TImageList {
public:
    explicit TKZImageList(TComponent* owner);
    void Refill();
};

// The graph control's hot-corner glyph ("KZGRAPHGLYPHS"), transparent, its
// transparent colour the one at its pixel (1, 1); false when the strip is
// missing.
class TBitmap;
bool LoadGraphGlyph(TBitmap* glyph);
