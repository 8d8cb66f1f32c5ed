// Icons: the icon file's directory, the choice of one entry, its bitmap or
// PNG image with the mask, and drawing through the mask.

#include "Graphics_p.h"

#include <QImage>

#include <algorithm>
#include <cstring>

namespace {

uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t Be32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

[[noreturn]] void NotAnIcon() {
    throw EInvalidGraphic("Icon image is not valid");
}

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// One entry of the directory, as its image's own header describes it (the
// directory's size and colour fields are often wrong and cannot give sizes
// over 256).
struct Entry {
    size_t offset = 0;
    size_t size = 0;
    bool png = false;
    int64_t width = 0;
    int64_t height = 0;
    int bitsPerPixel = 0;
};

// False for an image of a kind not read (another depth, compression, a
// top-down or empty bitmap); the caller skips it.
bool Probe(const unsigned char* d, size_t size, Entry& entry) {
    if (size >= 8 && std::memcmp(d, kPngSignature, 8) == 0) {
        if (size < 26 || std::memcmp(d + 12, "IHDR", 4) != 0) {
            return false;
        }
        static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
        const int colourType = d[25];
        if (colourType > 6 || channels[colourType] == 0) {
            return false;
        }
        entry.png = true;
        entry.width = Be32(d + 16);
        entry.height = Be32(d + 20);
        entry.bitsPerPixel = std::min(32, d[24] * channels[colourType]);
        return entry.width > 0 && entry.height > 0;
    }
    if (size < 40) {
        return false;
    }
    const uint32_t header = Le32(d);
    const int32_t width = static_cast<int32_t>(Le32(d + 4));
    const int32_t bothHeights = static_cast<int32_t>(Le32(d + 8));
    const int bits = Le16(d + 14);
    const uint32_t compression = Le32(d + 16);
    if (header < 40 || header > size || width <= 0 || bothHeights < 2 || compression != 0) {
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return false;
    }
    entry.png = false;
    entry.width = width;
    // The height counts the colour rows and the mask's.
    entry.height = bothHeights / 2;
    entry.bitsPerPixel = bits;
    return true;
}

int64_t Stride(int64_t width, int bits) {
    return (width * bits + 31) / 32 * 4;
}

} // namespace

TIcon::TIcon() = default;

TIcon::~TIcon() = default;

void TIcon::SetWidth(int) {
    throw EInvalidGraphicOperation("Cannot change the size of an icon");
}

void TIcon::SetHeight(int) {
    throw EInvalidGraphicOperation("Cannot change the size of an icon");
}

void TIcon::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TIcon*>(source);
    if (other == nullptr) {
        TGraphic::Assign(source);
        return;
    }
    if (other == this) {
        return;
    }
    file_ = other->file_;
    width_ = other->width_;
    height_ = other->height_;
    bitsPerPixel_ = other->bitsPerPixel_;
    pixels_ = other->pixels_;
    mask_ = other->mask_;
    alpha_ = other->alpha_;
    Changed();
}

void TIcon::SaveToStream(TStream* stream) {
    if (GetEmpty()) {
        throw EInvalidGraphicOperation("Cannot save an empty icon");
    }
    stream->WriteBuffer(file_.data(), static_cast<int>(file_.size()));
}

void TIcon::LoadFromStream(TStream* stream) {
    const int64_t left = stream->GetSize() - stream->GetPosition();
    if (left < 6 || left > 0x7FFFFFFF) {
        NotAnIcon();
    }
    std::vector<unsigned char> file(static_cast<size_t>(left));
    stream->ReadBuffer(file.data(), static_cast<int>(left));
    const unsigned char* d = file.data();
    const size_t n = file.size();
    const int count = Le16(d + 4);
    if (Le16(d) != 0 || Le16(d + 2) != 1 || count == 0 || 6 + 16 * static_cast<size_t>(count) > n) {
        NotAnIcon();
    }

    // The largest entry, the deepest of those; the first of equals.
    Entry best;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        const unsigned char* e = d + 6 + 16 * i;
        Entry entry;
        entry.size = Le32(e + 8);
        entry.offset = Le32(e + 12);
        // A directory naming bytes past the end is a file cut short.
        if (entry.size == 0 || entry.offset > n || entry.size > n - entry.offset) {
            NotAnIcon();
        }
        if (!Probe(d + entry.offset, entry.size, entry)) {
            continue;
        }
        // Both sides are positive and below 2^32: their product fits unsigned.
        const uint64_t area =
            static_cast<uint64_t>(entry.width) * static_cast<uint64_t>(entry.height);
        const uint64_t bestArea =
            static_cast<uint64_t>(best.width) * static_cast<uint64_t>(best.height);
        if (!found || area > bestArea ||
            (area == bestArea && entry.bitsPerPixel > best.bitsPerPixel)) {
            best = entry;
            found = true;
        }
    }
    if (!found) {
        NotAnIcon();
    }
    CheckPictureSize(best.width, best.height);

    const int width = static_cast<int>(best.width);
    const int height = static_cast<int>(best.height);
    const unsigned char* image = d + best.offset;
    std::vector<uint32_t> pixels;
    std::vector<unsigned char> mask;
    bool alpha = false;
    if (best.png) {
        if (!PngDataHoldsItsPixels(image, best.size)) {
            NotAnIcon();
        }
        gdi::LetImageReaderTakeTheCeiling();
        QImage png = QImage::fromData(image, static_cast<int>(best.size), "PNG");
        if (png.isNull() || png.width() != width || png.height() != height) {
            NotAnIcon();
        }
        png = png.convertToFormat(QImage::Format_ARGB32);
        pixels.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            std::memcpy(pixels.data() + static_cast<size_t>(y) * width, png.constScanLine(y),
                        static_cast<size_t>(width) * 4);
        }
        mask.assign(pixels.size(), 0);
        alpha = true;
    } else {
        const uint32_t header = Le32(image);
        const int bits = best.bitsPerPixel;
        size_t colours = 0;
        if (bits <= 8) {
            const uint32_t used = Le32(image + 32);
            colours = used == 0 || used > (1u << bits) ? (1u << bits) : used;
        }
        const int64_t xorStride = Stride(width, bits);
        const int64_t andStride = Stride(width, 1);
        const int64_t need = static_cast<int64_t>(header) + 4 * static_cast<int64_t>(colours) +
                             (xorStride + andStride) * height;
        if (need > static_cast<int64_t>(best.size)) {
            NotAnIcon();
        }
        const unsigned char* palette = image + header;
        const unsigned char* colourRows = palette + 4 * colours;
        const unsigned char* maskRows = colourRows + xorStride * height;
        pixels.resize(static_cast<size_t>(width) * height);
        mask.resize(pixels.size());
        for (int y = 0; y < height; ++y) {
            // Rows are stored from the bottom.
            const unsigned char* row = colourRows + xorStride * (height - 1 - y);
            const unsigned char* maskRow = maskRows + andStride * (height - 1 - y);
            uint32_t* out = pixels.data() + static_cast<size_t>(y) * width;
            unsigned char* outMask = mask.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                uint32_t argb = 0;
                if (bits <= 8) {
                    const int perByte = 8 / bits;
                    const int shift = 8 - bits * (x % perByte + 1);
                    const size_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
                    if (index < colours) {
                        const unsigned char* c = palette + 4 * index;
                        argb = 0xFF000000u | (c[2] << 16) | (c[1] << 8) | c[0];
                    } else {
                        argb = 0xFF000000u;
                    }
                } else if (bits == 24) {
                    const unsigned char* c = row + 3 * x;
                    argb = 0xFF000000u | (c[2] << 16) | (c[1] << 8) | c[0];
                } else {
                    const unsigned char* c = row + 4 * x;
                    argb = (static_cast<uint32_t>(c[3]) << 24) | (c[2] << 16) | (c[1] << 8) | c[0];
                    alpha = alpha || c[3] != 0;
                }
                out[x] = argb;
                outMask[x] = (maskRow[x / 8] >> (7 - x % 8)) & 1;
            }
        }
    }
    file_ = std::move(file);
    width_ = width;
    height_ = height;
    bitsPerPixel_ = best.bitsPerPixel;
    pixels_ = std::move(pixels);
    mask_ = std::move(mask);
    alpha_ = alpha;
    Changed();
}

void TIcon::Draw(TCanvas* canvas, const TRect& rect) {
    if (canvas == nullptr || GetEmpty()) {
        return;
    }
    const int64_t rw = rect.Width();
    const int64_t rh = rect.Height();
    if (rw <= 0 || rh <= 0) {
        return;
    }
    // Only the part of rect that can show is read from the canvas,
    // composed and written back.
    const TRect clip = canvas->GetClipRect();
    const int left = std::max(rect.Left, clip.Left);
    const int top = std::max(rect.Top, clip.Top);
    const int right = std::min(rect.Right, clip.Right);
    const int bottom = std::min(rect.Bottom, clip.Bottom);
    if (left >= right || top >= bottom) {
        return;
    }
    const int w = right - left;
    const int h = bottom - top;
    TBitmap back;
    back.SetPixelFormat(pf32bit);
    back.SetSize(w, h);
    const HDC dest = canvas->GetHandle();
    const HDC own = back.GetCanvas()->GetHandle();
    BitBlt(own, 0, 0, w, h, dest, left, top, SRCCOPY);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<unsigned char*>(back.GetScanLine(y));
        const int64_t sy = (2 * (top + y - int64_t{rect.Top}) + 1) * height_ / (2 * rh);
        const uint32_t* source = pixels_.data() + sy * width_;
        const unsigned char* sourceMask = mask_.data() + sy * width_;
        for (int x = 0; x < w; ++x) {
            const int64_t sx = (2 * (left + x - int64_t{rect.Left}) + 1) * width_ / (2 * rw);
            const uint32_t argb = source[sx];
            unsigned char* px = row + 4 * x;
            const unsigned char r = static_cast<unsigned char>(argb >> 16);
            const unsigned char g = static_cast<unsigned char>(argb >> 8);
            const unsigned char b = static_cast<unsigned char>(argb);
            if (alpha_) {
                const unsigned a = argb >> 24;
                px[0] = static_cast<unsigned char>((b * a + px[0] * (255 - a) + 127) / 255);
                px[1] = static_cast<unsigned char>((g * a + px[1] * (255 - a) + 127) / 255);
                px[2] = static_cast<unsigned char>((r * a + px[2] * (255 - a) + 127) / 255);
            } else if (sourceMask[sx]) {
                px[0] ^= b;
                px[1] ^= g;
                px[2] ^= r;
            } else {
                px[0] = b;
                px[1] = g;
                px[2] = r;
            }
        }
    }
    BitBlt(dest, left, top, w, h, own, 0, 0, SRCCOPY);
}
