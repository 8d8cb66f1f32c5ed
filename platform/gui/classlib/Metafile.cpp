// Metafile pictures: enhanced-metafile records kept behind a handle, their
// file images (enhanced, placeable and plain Windows metafiles) and the
// canvas that records them.

#include "Graphics.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// Pixels per inch of the screen, which Width and Height count in.
constexpr int kScreenDpi = 96;

uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

std::string BitsOf(HENHMETAFILE handle) {
    std::string bytes(GetEnhMetaFileBits(handle, 0, nullptr), '\0');
    if (!bytes.empty()) {
        GetEnhMetaFileBits(handle, static_cast<UINT>(bytes.size()),
                           reinterpret_cast<BYTE*>(bytes.data()));
    }
    return bytes;
}

// What the bytes hold, read into a new handle: the kind, and the inch of a
// placeable file; nullptr when they are no metafile.
HENHMETAFILE Read(const std::string& bytes, bool& enhanced, int& inch) {
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n > 0xFFFFFFF0u) {
        return nullptr;
    }
    if (n >= 44 && Le32(d) == 1 && Le32(d + 40) == ENHMETA_SIGNATURE) {
        enhanced = true;
        return SetEnhMetaFileBits(static_cast<UINT>(n), d);
    }
    if (n >= 22 && Le32(d) == kPlaceableKey) {
        const int16_t l = static_cast<int16_t>(Le16(d + 6)), t = static_cast<int16_t>(Le16(d + 8));
        const int16_t r = static_cast<int16_t>(Le16(d + 10)),
                      b = static_cast<int16_t>(Le16(d + 12));
        const uint16_t units = Le16(d + 14);
        if (units == 0 || r <= l || b <= t) {
            return nullptr;
        }
        const RECT frame(0, 0, MulDiv(r - l, 2540, units), MulDiv(b - t, 2540, units));
        enhanced = false;
        inch = units;
        return SetWinMetaFileBits(static_cast<UINT>(n - 22), d + 22, nullptr, &frame);
    }
    if (n >= 18 && (Le16(d) == 1 || Le16(d) == 2) && Le16(d + 2) == 9) {
        enhanced = false;
        return SetWinMetaFileBits(static_cast<UINT>(n), d, nullptr, nullptr);
    }
    return nullptr;
}

} // namespace

TMetafile::TMetafile() = default;

TMetafile::~TMetafile() {
    if (handle_ != nullptr) {
        DeleteEnhMetaFile(handle_);
    }
}

int TMetafile::GetWidth() const {
    return MulDiv(mmWidth_, kScreenDpi, 2540);
}

int TMetafile::GetHeight() const {
    return MulDiv(mmHeight_, kScreenDpi, 2540);
}

void TMetafile::SetWidth(int width) {
    SetMMWidth(MulDiv(std::max(0, width), 2540, kScreenDpi));
}

void TMetafile::SetHeight(int height) {
    SetMMHeight(MulDiv(std::max(0, height), 2540, kScreenDpi));
}

void TMetafile::SetMMWidth(int width) {
    if (width != mmWidth_) {
        mmWidth_ = std::max(0, width);
        Changed();
    }
}

void TMetafile::SetMMHeight(int height) {
    if (height != mmHeight_) {
        mmHeight_ = std::max(0, height);
        Changed();
    }
}

void TMetafile::SetInch(int inch) {
    if (inch > 0 && inch <= 0xFFFF && inch != inch_) {
        inch_ = inch;
        Changed();
    }
}

void TMetafile::SetEnhanced(bool enhanced) {
    if (enhanced != enhanced_) {
        enhanced_ = enhanced;
        Changed();
    }
}

void TMetafile::SetHandle(HENHMETAFILE handle) {
    if (handle == handle_) {
        return;
    }
    if (handle_ != nullptr) {
        DeleteEnhMetaFile(handle_);
    }
    handle_ = handle;
    ENHMETAHEADER h{};
    if (handle_ != nullptr && GetEnhMetaFileHeader(handle_, sizeof h, &h) >= 88) {
        // A frame from outside may be any four numbers.
        auto extent = [](int a, int b) {
            return static_cast<int>(std::clamp<int64_t>(int64_t(b) - a, 0, INT32_MAX));
        };
        mmWidth_ = extent(h.rclFrame.Left, h.rclFrame.Right);
        mmHeight_ = extent(h.rclFrame.Top, h.rclFrame.Bottom);
    } else {
        mmWidth_ = mmHeight_ = 0;
    }
    Changed();
}

void TMetafile::Assign(const TPersistent* source) {
    if (source == this) {
        return;
    }
    if (const auto* other = dynamic_cast<const TMetafile*>(source)) {
        HENHMETAFILE copy = nullptr;
        if (other->handle_ != nullptr) {
            const std::string bytes = BitsOf(other->handle_);
            copy = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()),
                                      reinterpret_cast<const BYTE*>(bytes.data()));
        }
        if (handle_ != nullptr) {
            DeleteEnhMetaFile(handle_);
        }
        handle_ = copy;
        mmWidth_ = other->mmWidth_;
        mmHeight_ = other->mmHeight_;
        inch_ = other->inch_;
        enhanced_ = other->enhanced_;
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TMetafile::Draw(TCanvas* canvas, const TRect& rect) {
    if (canvas == nullptr || handle_ == nullptr) {
        return;
    }
    PlayEnhMetaFile(canvas->GetHandle(), handle_, &rect);
}

std::string TMetafile::EnhancedBytes() const {
    return handle_ != nullptr ? BitsOf(handle_) : std::string();
}

std::string TMetafile::PlaceableBytes() const {
    if (handle_ == nullptr) {
        return {};
    }
    std::string records(GetWinMetaFileBits(handle_, 0, nullptr, MM_ANISOTROPIC, nullptr), '\0');
    if (records.empty() ||
        GetWinMetaFileBits(handle_, static_cast<UINT>(records.size()),
                           reinterpret_cast<BYTE*>(records.data()), MM_ANISOTROPIC, nullptr) == 0) {
        return {};
    }
    // The records' window is the frame; the box gives its size in Inch
    // units per inch.
    std::string out;
    Put16(out, static_cast<uint16_t>(kPlaceableKey & 0xFFFF));
    Put16(out, static_cast<uint16_t>(kPlaceableKey >> 16));
    Put16(out, 0);
    const int w = std::clamp(MulDiv(mmWidth_, inch_, 2540), 1, 32767);
    const int h = std::clamp(MulDiv(mmHeight_, inch_, 2540), 1, 32767);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(w));
    Put16(out, static_cast<uint16_t>(h));
    Put16(out, static_cast<uint16_t>(inch_));
    Put16(out, 0);
    Put16(out, 0);
    uint16_t sum = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        sum ^= Le16(reinterpret_cast<const unsigned char*>(out.data() + i));
    }
    Put16(out, sum);
    return out + records;
}

bool TMetafile::LoadFromBytes(const std::string& bytes) {
    bool enhanced = true;
    int inch = 96;
    HENHMETAFILE handle = Read(bytes, enhanced, inch);
    if (handle == nullptr) {
        return false;
    }
    if (handle_ != nullptr) {
        DeleteEnhMetaFile(handle_);
    }
    handle_ = nullptr;
    enhanced_ = enhanced;
    inch_ = inch;
    SetHandle(handle);
    return true;
}

void TMetafile::SaveToStream(TStream* stream) {
    if (handle_ == nullptr) {
        throw EInvalidGraphicOperation("Cannot save an empty metafile");
    }
    const std::string bytes = enhanced_ ? EnhancedBytes() : PlaceableBytes();
    if (bytes.empty()) {
        throw EInvalidGraphicOperation("Cannot save an empty metafile");
    }
    stream->WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
}

void TMetafile::LoadFromStream(TStream* stream) {
    const int64_t left = stream->GetSize() - stream->GetPosition();
    if (left <= 0 || left > 0x7FFFFFFF) {
        throw EInvalidGraphic("Metafile is not valid");
    }
    std::string bytes(static_cast<size_t>(left), '\0');
    stream->ReadBuffer(bytes.data(), static_cast<int>(left));
    if (!LoadFromBytes(bytes)) {
        throw EInvalidGraphic("Metafile is not valid");
    }
}

// ---------------------------------------------------------------------------
// The recording canvas

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice) : metafile_(metafile) {
    const int mmW = metafile != nullptr ? metafile->GetMMWidth() : 0;
    const int mmH = metafile != nullptr ? metafile->GetMMHeight() : 0;
    const RECT frame(0, 0, mmW, mmH);
    dc_ = CreateEnhMetaFileA(referenceDevice, nullptr, mmW > 0 && mmH > 0 ? &frame : nullptr,
                             nullptr);
    if (dc_ == nullptr) {
        throw EInvalidGraphicOperation("Canvas does not allow drawing");
    }
    // What the metafile held comes first.
    if (metafile != nullptr && metafile->GetHandle() != nullptr && mmW > 0 && mmH > 0) {
        const int dpi = GetDeviceCaps(dc_, LOGPIXELSX);
        const RECT all(0, 0, MulDiv(mmW, dpi, 2540), MulDiv(mmH, dpi, 2540));
        PlayEnhMetaFile(dc_, metafile->GetHandle(), &all);
    }
    SetHandle(dc_);
}

TMetafileCanvas::~TMetafileCanvas() {
    SetHandle(nullptr);
    HENHMETAFILE done = CloseEnhMetaFile(dc_);
    if (metafile_ != nullptr && done != nullptr) {
        const int mmW = metafile_->GetMMWidth(), mmH = metafile_->GetMMHeight();
        const bool enhanced = metafile_->GetEnhanced();
        metafile_->SetHandle(done);
        if (mmW > 0 && mmH > 0) {
            metafile_->SetMMWidth(mmW);
            metafile_->SetMMHeight(mmH);
        }
        metafile_->SetEnhanced(enhanced);
    } else if (done != nullptr) {
        DeleteEnhMetaFile(done);
    }
}
