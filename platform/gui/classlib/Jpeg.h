#pragma once
// A JPEG picture: made from a bitmap and written as a baseline JFIF file
// image of the bitmap's size, or read from a JPEG file image.

#include "Graphics.h"

#include <cstddef>
#include <memory>
#include <vector>

// The largest image DecodeJpeg decodes; larger ones fail before any pixel
// is decoded.
struct JpegLimits {
    long maxSide = 32767;
    long long maxPixels = 67108864;
};

// Decodes a JPEG file image into rows of red, green, blue bytes from the
// top. False with the decoder's message on a bad or too large image; the
// decoder's errors return here, they never unwind through the caller.
bool DecodeJpeg(const unsigned char* data, size_t size, const JpegLimits& limits,
                std::vector<unsigned char>& rgb, int& width, int& height, AnsiString& message);

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;

    int GetWidth() const override;
    int GetHeight() const override;
    // The size is the pixels': EInvalidGraphicOperation "Cannot change the
    // size of a JPEG image".
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    bool GetEmpty() const override;

    // 1 (smallest file) to 100 (best picture); values outside are brought
    // to the nearer end. 90 on a new image.
    int GetCompressionQuality() const { return quality_; }
    void SetCompressionQuality(int quality);

    // Takes a copy of a TBitmap's pixels, or of another TJPEGImage (its
    // pixels, quality, Transparent and file image read); other sources as
    // TPersistent does.
    void Assign(const TPersistent* source) override;
    // Gives a TBitmap the image's pixels.
    void AssignTo(TPersistent* dest) const override;
    std::unique_ptr<TGraphic> NewEmpty() const override { return std::make_unique<TJPEGImage>(); }

    void Draw(TCanvas* canvas, const TRect& rect) override;
    // The file image read, unchanged, while the image holds what it read
    // (a copy of a read image too); otherwise a baseline JFIF file image
    // at the compression quality. EInvalidGraphicOperation "Cannot save an
    // empty JPEG image" while empty, EInvalidGraphic when the encoder fails.
    void SaveToStream(TStream* stream) override;
    // Reads the rest of the stream as a JPEG file image: baseline or
    // progressive, grey, colour or CMYK. EInvalidGraphic "JPEG error: ..."
    // when it does not decode or is cut short, CheckPictureSize's refusal,
    // before any pixel is made, for a size beyond the bound; the image is
    // unchanged on failure. Transparent stays as set.
    void LoadFromStream(TStream* stream) override;

private:
    std::unique_ptr<TBitmap> bitmap_;
    int quality_ = 90;
    // The file image read; cleared when the pixels or the quality change.
    std::vector<unsigned char> file_;
};
