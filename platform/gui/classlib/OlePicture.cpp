#include "OlePicture.h"

#include "Graphics.h"
#include "Jpeg.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <atomic>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr long kMaxSide = 32767;
constexpr long long kMaxPixels = 67108864;

class HGlobalStream final : public IStream {
public:
    HGlobalStream(HGLOBAL memory, bool owns) : memory_(memory), owns_(owns) {}

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
        const size_t size = GlobalSize(memory_);
        const size_t n = position_ < size ? std::min<size_t>(count, size - position_) : 0;
        if (n > 0) {
            const auto* bytes = static_cast<const unsigned char*>(GlobalLock(memory_));
            std::memcpy(buffer, bytes + position_, n);
            GlobalUnlock(memory_);
            position_ += n;
        }
        if (read != nullptr)
            *read = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT GetHGlobal(HGLOBAL* memory) override {
        if (memory == nullptr)
            return E_POINTER;
        *memory = memory_;
        return S_OK;
    }

private:
    ~HGlobalStream() override {
        if (owns_)
            GlobalFree(memory_);
    }

    HGLOBAL memory_;
    bool owns_;
    size_t position_ = 0;
    std::atomic<ULONG> references_{1};
};

class Picture final : public IPicture {
public:
    Picture(std::unique_ptr<TBitmap> bitmap, bool transparent, COLORREF key)
        : bitmap_(std::move(bitmap)), transparent_(transparent), key_(key) {
        width_ = MulDiv(bitmap_->GetWidth(), 2540, 96);
        height_ = MulDiv(bitmap_->GetHeight(), 2540, 96);
    }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
        if (width == nullptr)
            return E_POINTER;
        *width = width_;
        return S_OK;
    }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
        if (height == nullptr)
            return E_POINTER;
        *height = height_;
        return S_OK;
    }
    HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                   OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                   const RECT*) override {
        if (dc == nullptr || cySrc >= 0 || cxSrc <= 0 || xSrc < 0 || ySrc > height_ ||
            xSrc + static_cast<int64_t>(cxSrc) > width_ || ySrc + static_cast<int64_t>(cySrc) < 0)
            return E_INVALIDARG;
        if (cx == 0 || cy == 0)
            return S_OK;
        const int w = bitmap_->GetWidth();
        const int h = bitmap_->GetHeight();
        const int sx = MulDiv(xSrc, w, width_);
        const int sw = MulDiv(cxSrc, w, width_);
        const int sy = MulDiv(height_ - ySrc, h, height_);
        const int sh = MulDiv(-cySrc, h, height_);
        const HDC source = bitmap_->GetCanvas()->GetHandle();
        if (transparent_)
            TransparentBlt(dc, x, y, cx, cy, source, sx, sy, sw, sh, key_);
        else
            StretchBlt(dc, x, y, cx, cy, source, sx, sy, sw, sh, SRCCOPY);
        return S_OK;
    }

private:
    ~Picture() override = default;

    std::unique_ptr<TBitmap> bitmap_;
    bool transparent_;
    COLORREF key_;
    LONG width_ = 0;
    LONG height_ = 0;
    std::atomic<ULONG> references_{1};
};

bool Fits(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Where the first image descriptor of a GIF file image begins; false when
// the blocks end before one.
bool FirstGifImage(const QByteArray& bytes, size_t& descriptor) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t size = static_cast<size_t>(bytes.size());
    if (size < 13)
        return false;
    size_t at = 13;
    if (p[10] & 0x80)
        at += size_t{3} << ((p[10] & 7) + 1);
    while (at < size) {
        if (p[at] == 0x2C) {
            descriptor = at;
            return at + 9 <= size;
        }
        if (p[at] != 0x21 || at + 2 > size)
            return false;
        at += 2;
        while (at < size && p[at] != 0)
            at += p[at] + size_t{1};
        ++at;
    }
    return false;
}

// The most pixels a byte of GIF data can stand for: twelve-bit codes name
// strings of at most 4,096 pixels.
constexpr long long kGifPixelsPerByte = 4096;

// The first image of GIF, BMP and ICO data through the toolkit's readers.
// A GIF is handed on as its first image alone, made the whole logical
// screen: the image is the descriptor's rectangle, and a screen the file
// only declares is never made. An image larger than the file's data could
// fill is refused.
bool ReadWithToolkit(QByteArray bytes, const char* format, QImage& image) {
    if (std::strcmp(format, "gif") == 0) {
        size_t at = 0;
        if (FirstGifImage(bytes, at)) {
            auto* p = reinterpret_cast<unsigned char*>(bytes.data());
            const long long width = Le16(p + at + 5);
            const long long height = Le16(p + at + 7);
            if (width * height > kGifPixelsPerByte * bytes.size())
                return false;
            if (width > 0 && height > 0) {
                std::memcpy(p + 6, p + at + 5, 4);
                std::memset(p + at + 1, 0, 4);
            }
        }
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid() && !Fits(size.width(), size.height()))
        return false;
    return reader.read(&image) && !image.isNull();
}

bool ReadJpeg(const QByteArray& bytes, QImage& image) {
    std::vector<unsigned char> rgb;
    int width = 0;
    int height = 0;
    AnsiString message;
    JpegLimits limits;
    limits.maxSide = kMaxSide;
    limits.maxPixels = kMaxPixels;
    if (!DecodeJpeg(reinterpret_cast<const unsigned char*>(bytes.constData()),
                    static_cast<size_t>(bytes.size()), limits, rgb, width, height, message))
        return false;
    image = QImage(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const unsigned char* in = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
    }
    return true;
}

IPicture* MakePicture(QImage image) {
    if (!Fits(image.width(), image.height()))
        return nullptr;
    image = image.convertToFormat(QImage::Format_ARGB32);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(image.width(), image.height());
    bool transparent = false;
    std::unordered_set<uint32_t> used;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) < 128)
                transparent = true;
            else
                used.insert(row[x] & 0xFFFFFFu);
        }
    }
    // Transparent pixels take a colour no opaque pixel has.
    uint32_t key = 0xFF00FF;
    while (transparent && used.count(key) != 0)
        key = (key + 0x010101) & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* out = static_cast<uint32_t*>(bitmap->GetScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            out[x] = 0xFF000000u | (qAlpha(row[x]) < 128 ? key : (row[x] & 0xFFFFFFu));
    }
    // The key as a COLORREF: blue in the high byte.
    const COLORREF colour = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
    return new Picture(std::move(bitmap), transparent, colour);
}

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream) {
    if (stream == nullptr)
        return E_INVALIDARG;
    *stream = nullptr;
    if (memory == nullptr) {
        memory = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (memory == nullptr)
            return E_OUTOFMEMORY;
        deleteOnRelease = TRUE;
    }
    *stream = new HGlobalStream(memory, deleteOnRelease != 0);
    return S_OK;
}

HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL, REFIID iid, void** picture) {
    if (picture == nullptr)
        return E_POINTER;
    *picture = nullptr;
    if (stream == nullptr)
        return E_POINTER;
    if (iid.value != IID_IPicture.value)
        return E_NOINTERFACE;
    HGLOBAL memory = nullptr;
    stream->GetHGlobal(&memory);
    const size_t available = GlobalSize(memory);
    const size_t wanted =
        size > 0 ? std::min<size_t>(static_cast<size_t>(size), available) : available;
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(wanted));
    ULONG read = 0;
    if (wanted > 0)
        stream->Read(bytes.data(), static_cast<ULONG>(wanted), &read);
    bytes.resize(static_cast<qsizetype>(read));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t n = static_cast<size_t>(bytes.size());
    QImage image;
    bool ok = false;
    if (n >= 6 && std::memcmp(p, "GIF8", 4) == 0)
        ok = ReadWithToolkit(bytes, "gif", image);
    else if (n >= 14 && p[0] == 'B' && p[1] == 'M')
        // A file shorter than its header says is cut, whatever the reader
        // would make of the rest.
        ok = (p[2] | (p[3] << 8) | (p[4] << 16) | (static_cast<uint32_t>(p[5]) << 24)) <= n &&
             ReadWithToolkit(bytes, "bmp", image);
    else if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0)
        ok = ReadWithToolkit(bytes, "ico", image);
    else if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        ok = ReadJpeg(bytes, image);
    if (!ok)
        return CTL_E_INVALIDPICTURE;
    IPicture* made = MakePicture(std::move(image));
    if (made == nullptr)
        return CTL_E_INVALIDPICTURE;
    *picture = made;
    return S_OK;
}
