// Metafiles from arbitrary bytes, as enhanced and as Windows metafiles:
// loaded (a failure only with the reader's text, the picture unchanged),
// drawn onto a small bitmap scaled and at a corner, saved as both kinds and
// loaded again to the same size.
#include "FuzzSupport.h"

#include "platform/gui/Graphics.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Headless() {
    static const bool set = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return true;
    }();
    (void)set;
}

void RoundTrip(TMetafile& picture, TBitmap* bmp) {
    picture.Draw(bmp->GetCanvas(), TRect(0, 0, 48, 32));
    picture.Draw(bmp->GetCanvas(), TRect(40, 30, 44, 31));
    for (const bool enhanced : {true, false}) {
        picture.SetEnhanced(enhanced);
        TMemoryStream saved;
        try {
            picture.SaveToStream(&saved);
        } catch (const EInvalidGraphicOperation&) {
            // A picture whose records make no Windows records.
            qvfuzz::Check(!enhanced, "enhanced bytes always save");
            continue;
        }
        saved.SetPosition(0);
        TMetafile again;
        again.LoadFromStream(&saved);
        qvfuzz::Check(again.GetEnhanced() == enhanced, "saved bytes read as their kind");
        qvfuzz::Check(!enhanced || (again.GetMMWidth() == picture.GetMMWidth() &&
                                    again.GetMMHeight() == picture.GetMMHeight()),
                      "enhanced bytes keep the size");
        again.Draw(bmp->GetCanvas(), TRect(0, 0, 48, 32));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Headless();
    static TBitmap* bmp = [] {
        auto* b = new TBitmap;
        b->SetPixelFormat(pf32bit);
        b->SetSize(48, 32);
        return b;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TMetafile picture;
    if (picture.LoadFromBytes(bytes)) {
        RoundTrip(picture, bmp);
    } else {
        qvfuzz::Check(picture.GetEmpty(), "a failed load leaves the picture empty");
        TMemoryStream stream;
        if (size > 0)
            stream.WriteBuffer(data, static_cast<int>(size));
        stream.SetPosition(0);
        try {
            picture.LoadFromStream(&stream);
            qvfuzz::Check(false, "the stream reads as the bytes do");
        } catch (const EInvalidGraphic& e) {
            qvfuzz::Check(e.Message.std_str() == "Metafile is not valid", "the reader's text");
        }
    }
    // The same bytes after a header of the other kind: the records read as
    // records of that kind.
    if (size >= 4 && size < (1u << 20)) {
        std::string wmf(18, '\0');
        wmf[0] = 1;
        wmf[2] = 9;
        wmf[5] = 3;
        TMetafile other;
        if (other.LoadFromBytes(wmf + bytes))
            RoundTrip(other, bmp);
    }
    return 0;
}
