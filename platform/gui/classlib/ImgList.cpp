// The class library's image list over the handle functions of the Windows
// interface (ImageLists.cpp there), and its change links.

#include "ImgList.h"

#include "Resources.h"

#include <algorithm>

TChangeLink::~TChangeLink() {
    if (sender_ != nullptr) {
        sender_->UnRegisterChanges(this);
    }
}

void TChangeLink::Change() {
    if (OnChange) {
        OnChange(sender_);
    }
}

TCustomImageList::TCustomImageList(TComponent* owner) : TCustomImageList(owner, 16, 16) {}

TCustomImageList::TCustomImageList(TComponent* owner, int width, int height)
    : TComponent(owner), width_(std::clamp(width, 1, kImageListMaxSide)),
      height_(std::clamp(height, 1, kImageListMaxSide)) {
    Recreate();
}

TCustomImageList::~TCustomImageList() {
    for (TChangeLink* link : links_) {
        link->SetSender(nullptr);
    }
    ImageList_Destroy(handle_);
}

void TCustomImageList::Recreate() {
    if (handle_ != nullptr) {
        ImageList_Destroy(handle_);
    }
    handle_ = ImageList_Create(width_, height_, (masked_ ? ILC_MASK : 0) | ILC_COLOR32, 4, 4);
    ImageList_SetBkColor(handle_, bkColor_ == clNone ? CLR_NONE : ColorToRGB(bkColor_));
}

void TCustomImageList::SetWidth(int width) {
    width = std::clamp(width, 1, kImageListMaxSide);
    if (width != width_) {
        width_ = width;
        ImageList_SetIconSize(handle_, width_, height_);
        Change();
    }
}

void TCustomImageList::SetHeight(int height) {
    height = std::clamp(height, 1, kImageListMaxSide);
    if (height != height_) {
        height_ = height;
        ImageList_SetIconSize(handle_, width_, height_);
        Change();
    }
}

int TCustomImageList::GetWidth() const {
    int cx = width_;
    int cy = height_;
    ImageList_GetIconSize(handle_, &cx, &cy);
    return cx;
}

int TCustomImageList::GetHeight() const {
    int cx = width_;
    int cy = height_;
    ImageList_GetIconSize(handle_, &cx, &cy);
    return cy;
}

int TCustomImageList::GetCount() const {
    return ImageList_GetImageCount(handle_);
}

void TCustomImageList::SetMasked(bool masked) {
    if (masked != masked_) {
        masked_ = masked;
        Recreate();
        Change();
    }
}

void TCustomImageList::SetBkColor(TColor color) {
    if (color != bkColor_) {
        bkColor_ = color;
        ImageList_SetBkColor(handle_, color == clNone ? CLR_NONE : ColorToRGB(color));
        Change();
    }
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle style) {
    if (style != drawingStyle_) {
        drawingStyle_ = style;
        Change();
    }
}

void TCustomImageList::SetImageType(TImageType type) {
    if (type != imageType_) {
        imageType_ = type;
        Change();
    }
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
    if (image == nullptr) {
        return -1;
    }
    const int index =
        ImageList_Add(handle_, image->GetHandle(), mask != nullptr ? mask->GetHandle() : nullptr);
    if (index >= 0) {
        Change();
    }
    return index;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
    if (image == nullptr) {
        return -1;
    }
    const COLORREF key = maskColor == clDefault ? CLR_DEFAULT : ColorToRGB(maskColor);
    const int index = ImageList_AddMasked(handle_, image->GetHandle(), key);
    if (index >= 0) {
        Change();
    }
    return index;
}

bool TCustomImageList::ResourceLoad(TResType type, const AnsiString& name, TColor maskColor) {
    TBitmap bitmap;
    if (type != rtBitmap || !LoadResourceBitmap(name, &bitmap) || bitmap.GetEmpty()) {
        return false;
    }
    return (maskColor == clNone ? Add(&bitmap, nullptr) : AddMasked(&bitmap, maskColor)) >= 0;
}

void TCustomImageList::Delete(int index) {
    if (index >= 0 && ImageList_Remove(handle_, index)) {
        Change();
    }
}

void TCustomImageList::Clear() {
    ImageList_Remove(handle_, -1);
    Change();
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
    if (canvas == nullptr || index < 0 || index >= GetCount()) {
        return;
    }
    const HDC dc = canvas->GetHandle();
    if (!enabled) {
        ImageList_DrawDisabled(handle_, index, dc, x, y);
        return;
    }
    UINT style = drawingStyle_ == dsTransparent ? ILD_TRANSPARENT : ILD_NORMAL;
    if (imageType_ == itMask) {
        style = ILD_MASK;
    }
    ImageList_DrawEx(handle_, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

void TCustomImageList::GetBitmap(int index, TBitmap* image) {
    if (image == nullptr || index < 0 || index >= GetCount()) {
        return;
    }
    image->SetSize(GetWidth(), GetHeight());
    Draw(image->GetCanvas(), 0, 0, index);
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
    if (link == nullptr || std::find(links_.begin(), links_.end(), link) != links_.end()) {
        return;
    }
    if (link->GetSender() != nullptr && link->GetSender() != this) {
        link->GetSender()->UnRegisterChanges(link);
    }
    link->SetSender(this);
    links_.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
    const auto it = std::find(links_.begin(), links_.end(), link);
    if (it != links_.end()) {
        links_.erase(it);
        link->SetSender(nullptr);
    }
}

void TCustomImageList::Change() {
    // A link may unregister itself while told.
    const std::vector<TChangeLink*> links = links_;
    for (TChangeLink* link : links) {
        if (std::find(links_.begin(), links_.end(), link) != links_.end()) {
            link->Change();
        }
    }
    if (OnChange) {
        OnChange(this);
    }
}
