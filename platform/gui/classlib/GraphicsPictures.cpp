// Bitmaps and pictures of any kind, with the pictures' streaming as object
// properties.

#include "Graphics_p.h"

#include "Jpeg.h"
#include "Resources.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Filer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// ===========================================================================
// Pictures

void TGraphic::SetTransparent(bool transparent) {
    if (transparent != transparent_) {
        transparent_ = transparent;
        Changed();
    }
}

void TGraphic::SaveToFile(const AnsiString& fileName) {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

void TGraphic::LoadFromFile(const AnsiString& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

// The bitmap's own canvas: a memory context holding the bitmap.
class TBitmap::TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* owner) : owner_(owner) {}
    ~TBitmapCanvas() override {
        SetHandle(nullptr);
        if (dc_ != nullptr) {
            DeleteDC(dc_);
        }
    }
    HDC GetHandleRaw() { return dc_; }

protected:
    void CreateHandle() override {
        if (dc_ == nullptr) {
            dc_ = CreateCompatibleDC(nullptr);
            if (dc_ == nullptr) {
                return;
            }
            SelectObject(dc_, owner_->bitmap_);
        }
        SetHandle(dc_);
    }

private:
    TBitmap* owner_;
    HDC dc_ = nullptr;
};

namespace {

UINT BitsOf(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
        return 15;
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

TPixelFormat FormatOf(int bits) {
    switch (bits) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 15:
        return pf15bit;
    case 16:
        return pf16bit;
    case 24:
        return pf24bit;
    default:
        return pf32bit;
    }
}

} // namespace

TBitmap::TBitmap() {
    bitmap_ = CreateBitmap(0, 0, 1, BitsOf(format_), nullptr);
    canvas_ = std::make_unique<TBitmapCanvas>(this);
    canvas_->OnChange = [this](TPersistent*) { Changed(); };
}

TBitmap::~TBitmap() {
    canvas_.reset();
    if (bitmap_ != nullptr) {
        DeleteObject(bitmap_);
    }
}

TCanvas* TBitmap::GetCanvas() {
    return canvas_.get();
}

void TBitmap::Replace(HBITMAP bitmap, int width, int height, TPixelFormat format) {
    if (bitmap == nullptr) {
        throw EInvalidGraphicOperation("Out of system resources");
    }
    const HDC dc = canvas_->GetHandleRaw();
    if (dc != nullptr) {
        SelectObject(dc, bitmap);
    }
    if (bitmap_ != nullptr) {
        DeleteObject(bitmap_);
    }
    bitmap_ = bitmap;
    width_ = width;
    height_ = height;
    format_ = format;
    Changed();
}

void TBitmap::SetSize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == width_ && height == height_) {
        return;
    }
    Replace(CopyBitmapAs(bitmap_, width, height, BitsOf(format_)), width, height, format_);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == format_ || format == pfCustom) {
        return;
    }
    if (BitsOf(format) == BitsOf(format_)) {
        format_ = format;
        Changed();
        return;
    }
    Replace(CopyBitmapAs(bitmap_, width_, height_, BitsOf(format)), width_, height_, format);
}

void TBitmap::SetMonochrome(bool monochrome) {
    if (monochrome) {
        SetPixelFormat(pf1bit);
    } else if (format_ == pf1bit) {
        SetPixelFormat(pfDevice);
    }
}

void TBitmap::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TBitmap*>(source);
    if (other == nullptr) {
        TGraphic::Assign(source);
        return;
    }
    if (other == this) {
        return;
    }
    SetTransparent(other->GetTransparent());
    transparentMode_ = other->transparentMode_;
    transparentColor_ = other->transparentColor_;
    Replace(CopyBitmapAs(other->bitmap_, other->width_, other->height_, BitsOf(other->format_)),
            other->width_, other->height_, other->format_);
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
    if (canvas == nullptr || GetEmpty()) {
        return;
    }
    const HDC source = canvas_->GetHandle();
    const HDC dest = canvas->GetHandle();
    COLORREF text = 0;
    COLORREF back = 0;
    if (GetMonochrome()) {
        // A monochrome bitmap keeps its black and white on a colour canvas.
        text = SetTextColor(dest, 0x000000);
        back = SetBkColor(dest, 0xFFFFFF);
    }
    if (GetTransparent()) {
        TransparentBlt(dest, rect.Left, rect.Top, rect.Width(), rect.Height(), source, 0, 0, width_,
                       height_, ColorToRGB(GetTransparentColor()) & 0xFFFFFF);
    } else {
        StretchBlt(dest, rect.Left, rect.Top, rect.Width(), rect.Height(), source, 0, 0, width_,
                   height_, static_cast<DWORD>(canvas->GetCopyMode()));
    }
    if (GetMonochrome()) {
        SetTextColor(dest, text);
        SetBkColor(dest, back);
    }
}

void* TBitmap::GetScanLine(int row) {
    BYTE* line = GetBitmapRow(bitmap_, row);
    if (line == nullptr) {
        throw EInvalidGraphicOperation("Scan line index out of range");
    }
    return line;
}

TColor TBitmap::GetTransparentColor() {
    if (transparentMode_ == tmFixed) {
        return transparentColor_;
    }
    if (GetEmpty()) {
        return clDefault;
    }
    return canvas_->GetPixel(0, height_ - 1);
}

void TBitmap::SetTransparentColor(TColor color) {
    transparentColor_ = color;
    transparentMode_ = color == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == transparentMode_) {
        return;
    }
    // Fixing the mode keeps the colour a draw would use now.
    if (mode == tmFixed && transparentColor_ == clDefault) {
        transparentColor_ = GetTransparentColor();
    }
    transparentMode_ = mode;
    Changed();
}

void TBitmap::Encode(const char* format, TStream* stream) {
    if (GetEmpty()) {
        throw EInvalidGraphicOperation("Cannot save an empty bitmap");
    }
    std::string bytes;
    if (!EncodeBitmap(bitmap_, format, bytes) || bytes.size() > 0x7FFFFFFF) {
        throw EInvalidGraphicOperation("Cannot encode the bitmap");
    }
    stream->WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
}

void TBitmap::SaveToStream(TStream* stream) {
    Encode("BMP", stream);
}

void TBitmap::SavePNG(const AnsiString& fileName) {
    // Encoded before the file is made, so that a failure leaves no file.
    if (GetEmpty()) {
        throw EInvalidGraphicOperation("Cannot save an empty bitmap");
    }
    TMemoryStream memory;
    Encode("PNG", &memory);
    TFileStream file(fileName, fmCreate);
    file.WriteBuffer(memory.Memory(), static_cast<int>(memory.GetSize()));
}

namespace {

uint32_t LittleEndian32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t BigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The size a BMP or PNG header gives, checked before the decoder makes any
// pixel; other bytes are left to the decoder.
void CheckBitmapHeaderSize(const std::vector<unsigned char>& bytes) {
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const unsigned char* d = bytes.data();
    if (bytes.size() >= 26 && d[0] == 'B' && d[1] == 'M') {
        const uint32_t header = LittleEndian32(d + 14);
        int64_t width = 0;
        int64_t height = 0;
        int64_t bitsPerPixel = 0;
        uint32_t compression = 0;
        if (header == 12) {
            width = d[18] | (d[19] << 8);
            height = d[20] | (d[21] << 8);
            bitsPerPixel = d[24] | (d[25] << 8);
        } else {
            width = static_cast<int32_t>(LittleEndian32(d + 18));
            height = static_cast<int32_t>(LittleEndian32(d + 22));
            if (bytes.size() >= 34) {
                bitsPerPixel = d[28] | (d[29] << 8);
                compression = LittleEndian32(d + 30);
            }
        }
        CheckPictureSize(width, height);
        // Rows stored as they are must all be in the file: a few bytes
        // claiming millions of rows would otherwise make every missing row
        // at the cost of a real one.
        constexpr uint32_t kRgb = 0;
        constexpr uint32_t kBitFields = 3;
        if ((compression == kRgb || compression == kBitFields) && bitsPerPixel > 0 &&
            bitsPerPixel <= 32) {
            const int64_t stride = (std::abs(width) * bitsPerPixel + 31) / 32 * 4;
            const int64_t offset = LittleEndian32(d + 10);
            if (offset + stride * std::abs(height) > static_cast<int64_t>(bytes.size())) {
                throw EInvalidGraphic("Bitmap image is not valid");
            }
        }
        // A run of RLE8 or RLE4 gives at most 255 pixels for its two bytes;
        // a picture far larger than its runs can give is made mostly of
        // pixels the file never names, and is refused the same way.
        constexpr uint32_t kRle8 = 1;
        constexpr uint32_t kRle4 = 2;
        constexpr int64_t kPixelsPerRunByte = 128;
        constexpr int64_t kRleFloorPixels = int64_t{1} << 20;
        if (compression == kRle8 || compression == kRle4) {
            const int64_t offset = LittleEndian32(d + 10);
            const int64_t runBytes = static_cast<int64_t>(bytes.size()) - offset;
            const int64_t pixels = std::abs(width) * std::abs(height);
            if (pixels > std::max(runBytes * kPixelsPerRunByte, kRleFloorPixels)) {
                throw EInvalidGraphic("Bitmap image is not valid");
            }
        }
    } else if (bytes.size() >= 24 && std::memcmp(d, png, 8) == 0 &&
               std::memcmp(d + 12, "IHDR", 4) == 0) {
        CheckPictureSize(BigEndian32(d + 16), BigEndian32(d + 20));
        if (!PngDataHoldsItsPixels(d, bytes.size())) {
            throw EInvalidGraphic(
                "Bitmap image is not valid: its data holds fewer pixels than its header declares");
        }
    }
}

} // namespace

bool PngDataHoldsItsPixels(const unsigned char* d, size_t size) {
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 33 || std::memcmp(d, png, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) {
        return true;
    }
    static const int channelsOfColourType[7] = {1, 0, 3, 1, 2, 0, 4};
    const int colourType = d[25];
    const int channels = colourType < 7 ? channelsOfColourType[colourType] : 0;
    const int64_t width = BigEndian32(d + 16);
    const int64_t height = BigEndian32(d + 20);
    if (channels == 0 || width == 0 || height == 0) {
        return true;
    }
    // Rows without interlacing, each with its filter byte: the fewest bytes
    // the inflated data must have.
    const int64_t rowBytes = 1 + (width * d[24] * channels + 7) / 8;
    int64_t compressed = 0;
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = BigEndian32(d + at);
        if (length > size - at - 12) {
            compressed += std::memcmp(d + at + 4, "IDAT", 4) == 0 ? size - at - 12 : 0;
            break;
        }
        if (std::memcmp(d + at + 4, "IDAT", 4) == 0) {
            compressed += length;
        } else if (std::memcmp(d + at + 4, "IEND", 4) == 0) {
            break;
        }
        at += 12 + size_t{length};
    }
    // Deflate codes at most 258 bytes in a match of two or more bits.
    constexpr int64_t kInflatedPerByte = 1032;
    return height <= kInflatedPerByte * (compressed + 1) / rowBytes;
}

void TBitmap::LoadFromStream(TStream* stream) {
    const int64_t left = stream->GetSize() - stream->GetPosition();
    if (left <= 0 || left > 0x7FFFFFFF) {
        throw EInvalidGraphic("Bitmap image is not valid");
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(left));
    stream->ReadBuffer(bytes.data(), static_cast<int>(left));
    CheckBitmapHeaderSize(bytes);
    const HBITMAP decoded = DecodeBitmap(bytes.data(), bytes.size());
    BITMAP bm{};
    if (decoded == nullptr || GetObjectA(decoded, sizeof(bm), &bm) != sizeof(bm)) {
        if (decoded != nullptr) {
            DeleteObject(decoded);
        }
        throw EInvalidGraphic("Bitmap image is not valid");
    }
    Replace(decoded, bm.bmWidth, bm.bmHeight, FormatOf(bm.bmBitsPixel));
}

// ===========================================================================
// Pictures of any kind

namespace {

struct FileFormat {
    AnsiString extension; // lower case, without the dot
    AnsiString description;
    TPicture::TGraphicFactory factory;
};

std::mutex& FormatsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<FileFormat>& Formats() {
    static std::vector<FileFormat> formats = [] {
        std::vector<FileFormat> list;
        const TPicture::TGraphicFactory bitmap = [] { return std::make_unique<TBitmap>(); };
        list.push_back({"bmp", "Bitmaps", bitmap});
        // The bitmap reader takes PNG too; PNG is what the layer writes.
        list.push_back({"png", "Portable network graphics", bitmap});
        list.push_back({"ico", "Icons", [] { return std::make_unique<TIcon>(); }});
        const TPicture::TGraphicFactory jpeg = [] { return std::make_unique<TJPEGImage>(); };
        list.push_back({"jpg", "JPEG images", jpeg});
        list.push_back({"jpeg", "JPEG images", jpeg});
        const TPicture::TGraphicFactory metafile = [] { return std::make_unique<TMetafile>(); };
        list.push_back({"emf", "Enhanced metafiles", metafile});
        list.push_back({"wmf", "Metafiles", metafile});
        return list;
    }();
    return formats;
}

AnsiString ExtensionKey(AnsiString extension) {
    if (!extension.IsEmpty() && extension[1] == '.') {
        extension = extension.SubString(2, extension.Length() - 1);
    }
    return extension.LowerCase();
}

} // namespace

void TPicture::RegisterFileFormat(const AnsiString& extension, const AnsiString& description,
                                  TGraphicFactory factory) {
    if (!factory) {
        return;
    }
    const AnsiString key = ExtensionKey(extension);
    std::lock_guard<std::mutex> lock(FormatsMutex());
    auto& formats = Formats();
    for (auto& f : formats) {
        if (f.extension == key) {
            f = {key, description, std::move(factory)};
            return;
        }
    }
    formats.push_back({key, description, std::move(factory)});
}

TPicture::TPicture() = default;

TPicture::~TPicture() {
    // No change event while going away.
    OnChange = nullptr;
    if (graphic_) {
        graphic_->OnChange = nullptr;
    }
}

void TPicture::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}

void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
    if (graphic) {
        graphic->OnChange = [this](TPersistent*) { Changed(); };
    }
    if (graphic_) {
        graphic_->OnChange = nullptr;
    }
    graphic_ = std::move(graphic);
    Changed();
}

void TPicture::SetGraphic(const TGraphic* graphic) {
    if (graphic == graphic_.get() && graphic != nullptr) {
        return;
    }
    if (graphic == nullptr) {
        Take(nullptr);
        return;
    }
    std::unique_ptr<TGraphic> copy = graphic->NewEmpty();
    if (!copy) {
        throw EInvalidGraphicOperation("Cannot copy this kind of picture");
    }
    copy->Assign(graphic);
    copy->SetTransparent(graphic->GetTransparent());
    Take(std::move(copy));
}

TBitmap* TPicture::GetBitmap() {
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) {
        return bitmap;
    }
    auto bitmap = std::make_unique<TBitmap>();
    TBitmap* result = bitmap.get();
    Take(std::move(bitmap));
    return result;
}

void TPicture::LoadFromFile(const AnsiString& fileName) {
    const AnsiString ext = ExtensionKey(ExtractFileExt(fileName));
    TGraphicFactory factory;
    {
        std::lock_guard<std::mutex> lock(FormatsMutex());
        for (const auto& f : Formats()) {
            if (f.extension == ext) {
                factory = f.factory;
            }
        }
    }
    if (!factory) {
        throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
    }
    std::unique_ptr<TGraphic> loaded = factory();
    loaded->LoadFromFile(fileName);
    Take(std::move(loaded));
}

void TPicture::LoadFromStream(TStream* stream, std::unique_ptr<TGraphic> graphic) {
    if (!graphic) {
        throw EInvalidGraphicOperation("No picture to load into");
    }
    graphic->LoadFromStream(stream);
    Take(std::move(graphic));
}

void TPicture::SaveToFile(const AnsiString& fileName) {
    if (!graphic_) {
        throw EInvalidGraphicOperation("Cannot save an empty picture");
    }
    graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* source) {
    if (source == nullptr) {
        SetGraphic(nullptr);
    } else if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
        if (picture != this) {
            SetGraphic(picture->GetGraphic());
        }
    } else if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        SetGraphic(graphic);
    } else {
        TPersistent::Assign(source);
    }
}

bool LoadResourceBitmap(const AnsiString& name, TBitmap* bitmap) {
    std::string png;
    if (bitmap == nullptr || !LoadResourceBitmapPng(name, png)) {
        return false;
    }
    TMemoryStream stream;
    stream.Write(png.data(), static_cast<int>(png.size()));
    stream.SetPosition(0);
    bitmap->LoadFromStream(&stream);
    return true;
}

// ---------------------------------------------------------------------------
// Streaming of pictures as object properties

namespace {

const char kPictureBitmap[] = "TBitmap";

} // namespace

void TPicture::DefineProperties(TFiler* filer) {
    TPersistent::DefineProperties(filer);
    auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get());
    filer->DefineProperty(
        "Data",
        [this](TReader* r) {
            const AnsiString data = r->ReadString();
            const std::string& bytes = data.std_str();
            const std::size_t nameLength = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
            if (bytes.size() < 1 + nameLength ||
                bytes.compare(1, nameLength, kPictureBitmap) != 0 ||
                nameLength != sizeof(kPictureBitmap) - 1) {
                throw EReadError("Invalid property value");
            }
            TMemoryStream stream;
            stream.WriteBuffer(bytes.data() + 1 + nameLength,
                               static_cast<int>(bytes.size() - 1 - nameLength));
            stream.SetPosition(0);
            auto read = std::make_unique<TBitmap>();
            try {
                read->LoadFromStream(&stream);
            } catch (const EReadError&) {
                throw;
            } catch (...) {
                // Bytes that are no bitmap are a bad value of the property.
                throw EReadError("Invalid property value");
            }
            Take(std::move(read));
        },
        [bitmap](TWriter* w) {
            TMemoryStream stream;
            bitmap->SaveToStream(&stream);
            std::string bytes(1, static_cast<char>(sizeof(kPictureBitmap) - 1));
            bytes += kPictureBitmap;
            bytes.append(reinterpret_cast<const char*>(stream.Memory()),
                         static_cast<std::size_t>(stream.GetSize()));
            w->WriteString(AnsiString(bytes));
        },
        bitmap != nullptr && !bitmap->GetEmpty());
}
