// Picture files from arbitrary bytes: loaded into a picture, every frame
// selected and drawn on a small bitmap, every frame time read, and 20
// animation steps taken. Loading may fail only with the loader's texts.
#include "FuzzSupport.h"

#include "controls/VelaPicture.h"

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

// One of the loader's texts, alone or followed by ": " and the cause it
// names.
bool KnownText(const AnsiString& message) {
    const std::string m = message.std_str();
    for (const char* known : {"Could not allocate memory for image",
                              "Could not create image stream", "Empty image stream created",
                              "Could not load image. Invalid format", "Could not load image"}) {
        const std::string k = known;
        if (m == k || (m.size() > k.size() + 2 && m.compare(0, k.size(), k) == 0 &&
                       m.compare(k.size(), 2, ": ") == 0))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Headless();
    static TBitmap* bmp = [] {
        auto* b = new TBitmap;
        b->SetPixelFormat(pf24bit);
        b->SetSize(48, 32);
        return b;
    }();
    TMemoryStream stream;
    if (size > 0)
        stream.WriteBuffer(data, static_cast<int>(size));
    stream.SetPosition(0);
    TVelaPicture picture;
    try {
        picture.LoadFromStream(&stream);
    } catch (const Exception& e) {
        qvfuzz::Check(KnownText(e.Message), "a load fails with the loader's texts");
    }
    const int frames = picture.GetFrameCount();
    qvfuzz::Check(frames >= -1, "a frame count or -1");
    qvfuzz::Check(picture.IsGIFFile() == (frames >= 0), "only GIF files count frames");
    for (int k = 1; k <= frames; ++k) {
        const int delay = picture.GetFrameTime(k);
        qvfuzz::Check(delay >= 0 && delay <= 65535, "a frame's delay is 16-bit");
        try {
            picture.SetFrame(k);
        } catch (const Exception& e) {
            qvfuzz::Check(KnownText(e.Message), "a frame fails with the loader's texts");
            continue;
        }
        qvfuzz::Check(picture.GetWidth() >= 0 && picture.GetWidth() <= 32767 &&
                          picture.GetHeight() >= 0 && picture.GetHeight() <= 32767,
                      "a decoded frame keeps within the size limit");
        picture.SetStretch((k & 1) != 0);
        picture.Draw(bmp->GetCanvas(),
                     TRect(picture.GetFrameLeft() % 48, picture.GetFrameTop() % 32, 48, 32));
    }
    qvfuzz::Check(picture.GetFrameTime(frames + 1) == -1, "no time past the last frame");
    TVelaPicture animated;
    try {
        stream.SetPosition(0);
        animated.LoadFromStream(&stream);
    } catch (const Exception&) {
    }
    for (int step = 0; step < 20; ++step) {
        try {
            animated.Step();
        } catch (const Exception& e) {
            qvfuzz::Check(KnownText(e.Message), "a step fails with the loader's texts");
        }
        qvfuzz::Check(animated.GetFrame() >= 1 &&
                          (frames < 1 || animated.GetFrame() <= std::max(frames, 1)),
                      "steps stay among the frames");
    }
    return 0;
}
