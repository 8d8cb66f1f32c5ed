// The toolbar image lists and the graph control's glyph, from the program's
// bitmap resources.

#include "KZImageList.h"

#include "platform/gui/Graphics.h"

#include <initializer_list>

namespace {

// Red and blue full, green 0: the same value in either byte order.
constexpr TColor kMaskColour = static_cast<TColor>(0xFF00FF);

void FillFrom(TImageList& list, std::initializer_list<const char*> strips) {
    list.Clear();
    for (const char* name : strips) {
        list.ResourceLoad(rtBitmap, name, kMaskColour);
    }
}

} // namespace

TKZGImageList::TKZGImageList(TComponent* owner) : TImageList(owner) {
    Refill();
}

void TKZGImageList::Refill() {
    FillFrom(*this, {"GRAPHBUTTONS"});
}

TKZImageList::TKZImageList(TComponent* owner) : TImageList(owner) {
    Refill();
}

void TKZImageList::Refill() {
    FillFrom(*this, {"MAINBUTTONS", "GRAPHBUTTONS", "EDITBUTTONS"});
}

bool LoadGraphGlyph(TBitmap* glyph) {
    if (glyph == nullptr || !LoadResourceBitmap("KZGRAPHGLYPHS", glyph) || glyph->GetEmpty()) {
        return false;
    }
    glyph->SetTransparent(true);
    glyph->SetTransparentColor(glyph->GetCanvas()->GetPixel(1, 1));
    return true;
}
