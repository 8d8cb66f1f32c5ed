// Picture files from arbitrary bytes: read as a bitmap (BMP, PNG), a JPEG
// image and an icon into a picture that knows the kind. A read fails only
// as a graphics error and leaves the picture empty; a picture read keeps
// within the load ceiling, draws, stretched and plain, on a small bitmap,
// and saves: JPEG images and icons the very bytes read, bitmaps a file
// that reads again at the same size.
#include "FuzzSupport.h"

#include "platform/gui/Graphics.h"
#include "platform/gui/Jpeg.h"
#include "platform/rtl/MemoryCeiling.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

// The ceiling of a load is the one a small machine would draw, so that no
// result depends on the machine the fuzzer runs on.
constexpr int64_t kCeiling = int64_t{256} << 20;

void Headless() {
    static const bool set = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        SetLoadMemoryCeiling(kCeiling);
        return true;
    }();
    (void)set;
}

std::string Bytes(TMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.GetSize()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Headless();
    static TBitmap* canvas = [] {
        auto* b = new TBitmap;
        b->SetPixelFormat(pf24bit);
        b->SetSize(40, 30);
        return b;
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);
    enum Kind { Bitmap, Jpeg, Icon };
    for (const Kind kind : {Bitmap, Jpeg, Icon}) {
        std::unique_ptr<TGraphic> graphic;
        if (kind == Bitmap) {
            graphic = std::make_unique<TBitmap>();
        } else if (kind == Jpeg) {
            graphic = std::make_unique<TJPEGImage>();
        } else {
            graphic = std::make_unique<TIcon>();
        }
        TMemoryStream stream;
        if (size > 0) {
            stream.WriteBuffer(data, static_cast<int>(size));
        }
        stream.SetPosition(0);
        TPicture picture;
        try {
            picture.LoadFromStream(&stream, std::move(graphic));
        } catch (const EInvalidGraphic&) {
            qvfuzz::Check(picture.GetGraphic() == nullptr, "a failed read leaves no picture");
            continue;
        }
        TGraphic* read = picture.GetGraphic();
        qvfuzz::Check(read != nullptr && !read->GetEmpty(), "a read picture has pixels");
        const int64_t w = read->GetWidth();
        const int64_t h = read->GetHeight();
        qvfuzz::Check(w > 0 && h > 0 && w * h * 4 <= kCeiling,
                      "a read picture keeps within the size bound");
        canvas->GetCanvas()->Draw(static_cast<int>(size % 17) - 8, 3, read);
        canvas->GetCanvas()->StretchDraw(TRect(2, 2, 2 + static_cast<int>(size % 45), 27), read);
        TMemoryStream saved;
        read->SaveToStream(&saved);
        if (kind == Bitmap) {
            saved.SetPosition(0);
            TBitmap again;
            again.LoadFromStream(&saved);
            qvfuzz::Check(again.GetWidth() == w && again.GetHeight() == h,
                          "a saved bitmap reads again at its size");
        } else {
            qvfuzz::Check(Bytes(saved) == input, "a JPEG image or icon saves the bytes read");
        }
    }
    return 0;
}
