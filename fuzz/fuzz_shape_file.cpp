// The device-shape file reader on arbitrary text, then the inset paint of
// what it read under a turned view.
#include "GraphFuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GraphFuzz::Headless();
    static const std::string path = "/tmp/qv_fuzz_shape_" + std::to_string(getpid()) + ".txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    T3DSurface s;
    s.LoadSurface(path.c_str());
    s.ApplyRotation(30, -20, 10);
    const float view[9] = {0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 0, 0, 1};
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(64, 64);
    s.Paint(bmp.GetCanvas(), TRect(0, 0, 64, 64), view, 5, 100);
    s.Paint(bmp.GetCanvas(), 32, 32, view, 2, 1e6);
    return 0;
}
