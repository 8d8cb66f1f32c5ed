#pragma once
// A JPEG picture: made from a bitmap and written as a baseline JFIF file
// image of the bitmap's size. Reading JPEG files is not offered yet.

#include "Graphics.h"

#include <memory>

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

    // Takes a copy of a TBitmap's pixels or of another TJPEGImage; other
    // sources as TPersistent does.
    void Assign(const TPersistent* source) override;
    // Gives a TBitmap the image's pixels.
    void AssignTo(TPersistent* dest) const override;
    std::unique_ptr<TGraphic> NewEmpty() const override { return std::make_unique<TJPEGImage>(); }

    void Draw(TCanvas* canvas, const TRect& rect) override;
    // A baseline JFIF file image at the compression quality;
    // EInvalidGraphicOperation "Cannot save an empty JPEG image" while
    // empty, EInvalidGraphic when the encoder fails.
    void SaveToStream(TStream* stream) override;
    // EInvalidGraphic "JPEG images cannot be read": decoding is not offered.
    void LoadFromStream(TStream* stream) override;

private:
    std::unique_ptr<TBitmap> bitmap_;
    int quality_ = 90;
};
