#include "Jpeg.h"

#include "platform/rtl/MemoryCeiling.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace {

// The library's default error handler ends the process; this one jumps back
// to the encoding call with the library's message.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void JumpBack(j_common_ptr info) {
    auto* error = reinterpret_cast<ErrorJump*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->back, 1);
}

void Quiet(j_common_ptr, int) {}

// Encodes rows of red, green, blue bytes. Nothing with a destructor lives
// inside the stretch a jump may leave. Answers false with the library's
// message in `message`.
bool Encode(const std::vector<unsigned char>& rgb, int width, int height, int quality,
            std::vector<unsigned char>& out, char* message) {
    jpeg_compress_struct info;
    ErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    error.manager.emit_message = Quiet;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        std::strcpy(message, error.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.write_JFIF_header = TRUE;
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + info.next_scanline * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

// A file image cut short, or a scan that meets a marker before its blocks
// are all coded, reads as an error, not as a picture padded with grey: the
// rows the data lacks are never made. The library's other warnings
// (extraneous bytes and the like) leave a picture that shows.
void WarnOrJump(j_common_ptr info, int level) {
    if (level == -1 &&
        (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
        auto* error = reinterpret_cast<ErrorJump*>(info->err);
        (*info->err->format_message)(info, error->message);
        std::longjmp(error->back, 1);
    }
}

// A progressive file may hold any number of scans, each a pass over every
// block of the picture; real files have a dozen at most.
constexpr int kMaxScans = 100;

struct ScanGuard {
    jpeg_progress_mgr manager;
};

void CountScans(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans) {
        auto* error = reinterpret_cast<ErrorJump*>(info->err);
        std::snprintf(error->message, sizeof error->message,
                      "Progressive JPEG image has more than %d scans", kMaxScans);
        std::longjmp(error->back, 1);
    }
}

enum class Decoded { Ok, Failed, TooLarge };

// Decodes a JPEG file image into rows of red, green, blue bytes. As with
// Encode, nothing with a destructor is made inside the stretch a jump may
// leave: `rgb` and `cmyk` live with the caller. Sizes over the limits fail
// before any pixel is decoded, with the header's width and height. Grey
// pictures come out as grey RGB, CMYK and YCCK ones converted.
Decoded Decode(const unsigned char* data, unsigned long size, const JpegLimits& limits,
               std::vector<unsigned char>& rgb, std::vector<unsigned char>& cmyk, int& width,
               int& height, char* message) {
    jpeg_decompress_struct info;
    ErrorJump error;
    ScanGuard scans;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    error.manager.emit_message = WarnOrJump;
    error.message[0] = '\0';
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        std::strcpy(message, error.message);
        return Decoded::Failed;
    }
    jpeg_create_decompress(&info);
    scans.manager.progress_monitor = CountScans;
    info.progress = &scans.manager;
    // The coefficients of a progressive picture within the size bound fit;
    // beyond this the library fails instead of allocating.
    info.mem->max_memory_to_use = static_cast<long>(
        std::min<long long>(2 * limits.maxPixels * 4, std::numeric_limits<long>::max()));
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 ||
        info.image_width > static_cast<JDIMENSION>(limits.maxSide) ||
        info.image_height > static_cast<JDIMENSION>(limits.maxSide) ||
        static_cast<long long>(info.image_width) * info.image_height > limits.maxPixels) {
        width = static_cast<int>(info.image_width);
        height = static_cast<int>(info.image_height);
        jpeg_destroy_decompress(&info);
        std::strcpy(message, "Image too large");
        return Decoded::TooLarge;
    }
    // A picture of several scans keeps every block's coefficients from the
    // start; each block of the fullest component costs at least one bit of
    // a scan, so a header declaring more than the data could code is
    // refused before they are made. A single scan is decoded row by row and
    // its rows are made only as its data gives them.
    if (jpeg_has_multiple_scans(&info)) {
        const long long blocks = ((info.image_width + 7LL) / 8) * ((info.image_height + 7LL) / 8);
        if (blocks > 8LL * static_cast<long long>(size)) {
            width = static_cast<int>(info.image_width);
            height = static_cast<int>(info.image_height);
            jpeg_destroy_decompress(&info);
            std::strcpy(message, "Image has more blocks than its data can code");
            return Decoded::Failed;
        }
    }
    const bool fourInks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Adobe's writers store the inks inverted.
    const bool inverted = info.saw_Adobe_marker;
    info.out_color_space = fourInks ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    const size_t stride = static_cast<size_t>(width) * 3;
    rgb.clear();
    if (fourInks) {
        cmyk.assign(static_cast<size_t>(width) * 4, 0);
    }
    while (info.output_scanline < info.output_height) {
        // The declared height is a limit: rows are made as they decode, so
        // a file cut short fails before the rest of its picture is made.
        const size_t end = (static_cast<size_t>(info.output_scanline) + 1) * stride;
        if (end > rgb.size()) {
            rgb.resize(std::min(std::max(end, 2 * rgb.size()), stride * height));
        }
        unsigned char* out = rgb.data() + static_cast<size_t>(info.output_scanline) * stride;
        JSAMPROW row = fourInks ? cmyk.data() : out;
        jpeg_read_scanlines(&info, &row, 1);
        if (fourInks) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* ink = cmyk.data() + 4 * x;
                const unsigned k = inverted ? ink[3] : 255u - ink[3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = inverted ? ink[c] : 255u - ink[c];
                    out[3 * x + c] = static_cast<unsigned char>((v * k + 127) / 255);
                }
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return Decoded::Ok;
}

} // namespace

bool DecodeJpeg(const unsigned char* data, size_t size, const JpegLimits& limits,
                std::vector<unsigned char>& rgb, int& width, int& height, AnsiString& message) {
    char text[JMSG_LENGTH_MAX] = {};
    width = height = 0;
    if (data == nullptr || size == 0) {
        message = "Empty JPEG data";
        return false;
    }
    std::vector<unsigned char> cmyk;
    if (Decode(data, static_cast<unsigned long>(size), limits, rgb, cmyk, width, height, text) !=
        Decoded::Ok) {
        rgb.clear();
        width = height = 0;
        message = text;
        return false;
    }
    return true;
}

TJPEGImage::TJPEGImage() : bitmap_(std::make_unique<TBitmap>()) {}

TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::GetWidth() const {
    return bitmap_->GetWidth();
}

int TJPEGImage::GetHeight() const {
    return bitmap_->GetHeight();
}

void TJPEGImage::SetWidth(int) {
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::SetHeight(int) {
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

bool TJPEGImage::GetEmpty() const {
    return bitmap_->GetEmpty();
}

void TJPEGImage::SetCompressionQuality(int quality) {
    quality = std::clamp(quality, 1, 100);
    if (quality != quality_) {
        // The next save encodes at the new quality.
        file_.clear();
    }
    quality_ = quality;
}

void TJPEGImage::Assign(const TPersistent* source) {
    if (source == this) {
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        bitmap_->Assign(bitmap);
        // The file image holds colours alone; a transparent bitmap's
        // leaving out of a colour does not carry over.
        bitmap_->SetTransparent(false);
        file_.clear();
        Changed();
        return;
    }
    if (const auto* other = dynamic_cast<const TJPEGImage*>(source)) {
        bitmap_->Assign(other->bitmap_.get());
        quality_ = other->quality_;
        file_ = other->file_;
        SetTransparent(other->GetTransparent());
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent* dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        bitmap->Assign(bitmap_.get());
        return;
    }
    TGraphic::AssignTo(dest);
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& rect) {
    bitmap_->Draw(canvas, rect);
}

void TJPEGImage::SaveToStream(TStream* stream) {
    if (GetEmpty()) {
        throw EInvalidGraphicOperation("Cannot save an empty JPEG image");
    }
    if (!file_.empty()) {
        stream->WriteBuffer(file_.data(), static_cast<int>(file_.size()));
        return;
    }
    // Read the pixels through a 32-bit copy, whatever the bitmap's format.
    TBitmap pixels;
    pixels.Assign(bitmap_.get());
    pixels.SetPixelFormat(pf32bit);
    const int width = pixels.GetWidth();
    const int height = pixels.GetHeight();
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const auto* bgrx = static_cast<const unsigned char*>(pixels.GetScanLine(y));
        unsigned char* out = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            out[3 * x] = bgrx[4 * x + 2];
            out[3 * x + 1] = bgrx[4 * x + 1];
            out[3 * x + 2] = bgrx[4 * x];
        }
    }
    std::vector<unsigned char> file;
    char message[JMSG_LENGTH_MAX] = {};
    if (!Encode(rgb, width, height, quality_, file, message)) {
        throw EInvalidGraphic(AnsiString("JPEG error: ") + message);
    }
    stream->WriteBuffer(file.data(), static_cast<int>(file.size()));
}

void TJPEGImage::LoadFromStream(TStream* stream) {
    const int64_t left = stream->GetSize() - stream->GetPosition();
    if (left <= 0 || left > (int64_t{1} << 30)) {
        throw EInvalidGraphic("JPEG error: no file image to read");
    }
    std::vector<unsigned char> file(static_cast<size_t>(left));
    stream->ReadBuffer(file.data(), static_cast<int>(left));
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> cmyk;
    int width = 0;
    int height = 0;
    char message[JMSG_LENGTH_MAX] = {};
    // What a load may take, at 4 bytes a pixel; a JPEG side is 16 bits.
    const JpegLimits limits{65535, LoadMemoryCeiling() / 4};
    switch (Decode(file.data(), static_cast<unsigned long>(file.size()), limits, rgb, cmyk, width,
                   height, message)) {
    case Decoded::Ok:
        break;
    case Decoded::TooLarge:
        CheckPictureSize(width, height);
        [[fallthrough]];
    case Decoded::Failed:
        throw EInvalidGraphic(AnsiString("JPEG error: ") + message);
    }
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        auto* bgrx = static_cast<unsigned char*>(bitmap->GetScanLine(y));
        const unsigned char* in = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            bgrx[4 * x] = in[3 * x + 2];
            bgrx[4 * x + 1] = in[3 * x + 1];
            bgrx[4 * x + 2] = in[3 * x];
            bgrx[4 * x + 3] = 0xFF;
        }
    }
    bitmap_ = std::move(bitmap);
    file_ = std::move(file);
    Changed();
}
