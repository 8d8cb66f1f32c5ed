#pragma once
// The program's toolbar pictures as image lists, filled from the bitmap
// strips compiled into the program: 16 x 16 images on the mask colour
// 0xFF00FF. UI thread only.
//
// Image indexes of the combined list (resources/make_artwork.py draws the
// strips and holds the same table):
//   "MAINBUTTONS"   0 File New        1 Graph page      2 Table page
//                   3 Open            4 Save            5 Print
//                   6 Zoom Window     7 Cascade         8 Tile
//                   9 Help
//   "GRAPHBUTTONS" 10 Cartesian      11 Polar          12 Cartesian 3D
//                  13 Spherical      14 Zoom           15 Pan
//                  16 Cursor Readout 17 Rotate/Zoom    18 Grid
//                  19 Legend         20 XZ Cut         21 YZ Cut
//                  22 XY Cut         23 Zoom Out       24 Markers
//                  25 Colours        26 Text Label     27 Zoom Extents
//                  28 Contour        29 Colour Map     30 Save Picture
//                  31 Link Graph     32 Panes/Tabs
//   "EDITBUTTONS"  33 Cut            34 Copy           35 Paste
//                  36 Undo           37 Redo           38 Delete
//                  39 Find           40 Select All
// The graph toolbar's list holds "GRAPHBUTTONS" alone: its index i is the
// combined index 10 + i.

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
    // Empties the list and adds the three strips again.
    void Refill();
};

// The graph control's hot-corner glyph ("KZGRAPHGLYPHS"), transparent, its
// transparent colour the one at its pixel (1, 1); false when the strip is
// missing.
class TBitmap;
bool LoadGraphGlyph(TBitmap* glyph);

// Starts decoding the three strips and the glyph on threads of their own
// (see DecodeBitmapAhead): the first list and the first graph made take the
// pictures decoded. For a start that is about to open a file's window.
void PrepareToolbarPicturesAhead();
