// The toolbar image lists and the graph control's glyph, from the program's
// bitmap resources.

#include "KZImageList.h"

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Resources.h"

#include <initializer_list>
#include <string>

namespace {

// Red and blue full, green 0: the same value in either byte order.
constexpr TColor kMaskColour = static_cast<TColor>(0xFF00FF);

void FillFrom(TImageList& list, std::initializer_list<const char*> strips) {
    list.Clear();
    for (const char* name : strips) {
        list.ResourceLoad(rtBitmap, name, kMaskColour);
    }
}

// The strips' and the glyph's resource names.
constexpr const char* kMainButtons = "MAINBUTTONS";
constexpr const char* kGraphButtons = "GRAPHBUTTONS";
constexpr const char* kEditButtons = "EDITBUTTONS";
constexpr const char* kGraphGlyphs = "KZGRAPHGLYPHS";

} // namespace

TKZGImageList::TKZGImageList(TComponent* owner) : TImageList(owner) {
    Refill();
}

void TKZGImageList::Refill() {
    FillFrom(*this, {kGraphButtons});
}

TKZImageList::TKZImageList(TComponent* owner) : TImageList(owner) {
    Refill();
}

void TKZImageList::Refill() {
    FillFrom(*this, {kMainButtons, kGraphButtons, kEditButtons});
}

bool LoadGraphGlyph(TBitmap* glyph) {
    if (glyph == nullptr || !LoadResourceBitmap(kGraphGlyphs, glyph) || glyph->GetEmpty()) {
        return false;
    }
    glyph->SetTransparent(true);
    glyph->SetTransparentColor(glyph->GetCanvas()->GetPixel(1, 1));
    return true;
}

void PrepareToolbarPicturesAhead() {
    for (const char* name : {kMainButtons, kGraphButtons, kEditButtons, kGraphGlyphs}) {
        std::string png;
        if (LoadResourceBitmapPng(name, png)) {
            DecodeBitmapAhead(png.data(), png.size());
        }
    }
}
