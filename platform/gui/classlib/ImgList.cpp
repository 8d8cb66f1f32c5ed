#include "ImgList.h"

#include "Gdi_p.h"
#include "Resources.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

struct ImageListRecord {
    int cx = 16;
    int cy = 16;
    bool masked = true;
    COLORREF bk = CLR_NONE;
    struct Image {
        std::vector<COLORREF> pixels; // cx * cy, rows top first
        std::vector<uint8_t> clear;   // 1 where transparent
    };
    std::vector<Image> images;
};

namespace {

using namespace gdi;

constexpr int kMaxSide = 4096;

// Lists alive, so that a destroyed or made-up handle fails cleanly.
struct Registry {
    std::mutex mutex;
    std::unordered_set<ImageListRecord*> lists;
};

Registry& Lists() {
    static Registry* registry = new Registry; // kept for the whole run
    return *registry;
}

ImageListRecord* Resolve(HIMAGELIST list) {
    Registry& r = Lists();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.lists.count(list) != 0 ? list : nullptr;
}

// Reads a bitmap's pixels as colours; false for a bad handle.
bool ReadPixels(HBITMAP handle, int& w, int& h, std::vector<COLORREF>& out) {
    BitmapObj* bmp = LookupBitmap(handle);
    if (bmp == nullptr) {
        return false;
    }
    w = bmp->width;
    h = bmp->height;
    out.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    if (w == 0 || h == 0) {
        return true;
    }
    const Surface s = SurfaceOf(*bmp);
    if (s.bits == nullptr) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out[static_cast<size_t>(y) * w + x] = FromDevice(s.bpp, s.Get(x, y)) & 0xFFFFFF;
        }
    }
    return true;
}

// Cuts pixels (w x h) into images; isClear(x, y) says which are transparent.
template <class F>
int AddImages(ImageListRecord& list, int w, int h, const std::vector<COLORREF>& pixels,
              F isClear) {
    if (w <= 0 || h <= 0) {
        return -1;
    }
    const int first = static_cast<int>(list.images.size());
    const int count = std::max(1, w / list.cx);
    for (int n = 0; n < count; ++n) {
        ImageListRecord::Image image;
        image.pixels.assign(static_cast<size_t>(list.cx) * list.cy, 0);
        image.clear.assign(static_cast<size_t>(list.cx) * list.cy, list.masked ? 1 : 0);
        for (int y = 0; y < std::min(h, list.cy); ++y) {
            for (int x = 0; x < list.cx; ++x) {
                const int sx = n * list.cx + x;
                if (sx >= w) {
                    break;
                }
                const size_t at = static_cast<size_t>(y) * list.cx + x;
                const bool clear = list.masked && isClear(sx, y);
                image.clear[at] = clear ? 1 : 0;
                image.pixels[at] = pixels[static_cast<size_t>(y) * w + sx];
            }
        }
        list.images.push_back(std::move(image));
    }
    return first;
}

// Calls put(x, y, colour) for the device pixels of image index placed at
// logical (x, y), within dx x dy, that the context may draw; colourOf(i)
// answers whether pixel i of the image is drawn and in which colour.
template <class C>
bool Paint(HIMAGELIST handle, int index, HDC dcH, int x, int y, int dx, int dy, C colourOf) {
    ImageListRecord* list = Resolve(handle);
    Target t;
    if (list == nullptr || index < 0 || index >= static_cast<int>(list->images.size()) ||
        !Open(dcH, t)) {
        return FALSE;
    }
    const ImageListRecord::Image& image = list->images[static_cast<size_t>(index)];
    const int w = dx > 0 ? std::min(dx, list->cx) : list->cx;
    const int h = dy > 0 ? std::min(dy, list->cy) : list->cy;
    int64_t ox = x;
    int64_t oy = y;
    ToDevicePoint(*t.dc, ox, oy);
    if (!InRange(ox) || !InRange(oy)) {
        return FALSE;
    }
    const ClipArea& area = *t.area;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            COLORREF colour;
            if (!colourOf(image, static_cast<size_t>(j) * list->cx + i, colour)) {
                continue;
            }
            if (area.Visible(ox + i, oy + j)) {
                t.s.Put(ox + i, oy + j, ToDevice(t.s.bpp, colour));
            }
        }
    }
    return TRUE;
}

// The embossed look of a disabled image: its visible pixels that are not
// white, in the highlight colour one pixel right and down, then in the
// shadow colour in place.
void DrawDisabled(HIMAGELIST handle, int index, HDC dc, int x, int y) {
    const COLORREF highlight = ColorToRGB(clBtnHighlight);
    const COLORREF shadow = ColorToRGB(clBtnShadow);
    for (const auto& pass : {std::make_pair(1, highlight), std::make_pair(0, shadow)}) {
        Paint(handle, index, dc, x + pass.first, y + pass.first, 0, 0,
              [&](const ImageListRecord::Image& image, size_t i, COLORREF& colour) {
                  if (image.clear[i] || image.pixels[i] == 0xFFFFFF) {
                      return false;
                  }
                  colour = pass.second;
                  return true;
              });
    }
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) {
        return nullptr;
    }
    auto* list = new ImageListRecord;
    list->cx = cx;
    list->cy = cy;
    list->masked = (flags & ILC_MASK) != 0;
    Registry& r = Lists();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.lists.insert(list);
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST handle) {
    Registry& r = Lists();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (r.lists.erase(handle) == 0) {
        return FALSE;
    }
    lock.unlock();
    delete handle;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
    ImageListRecord* list = Resolve(handle);
    return list != nullptr ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) {
    ImageListRecord* list = Resolve(handle);
    if (list == nullptr || cx == nullptr || cy == nullptr) {
        return FALSE;
    }
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST handle, int cx, int cy) {
    ImageListRecord* list = Resolve(handle);
    if (list == nullptr || cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) {
        return FALSE;
    }
    list->cx = cx;
    list->cy = cy;
    list->images.clear();
    return TRUE;
}

int ImageList_Add(HIMAGELIST handle, HBITMAP image, HBITMAP mask) {
    ImageListRecord* list = Resolve(handle);
    int w = 0;
    int h = 0;
    std::vector<COLORREF> pixels;
    if (list == nullptr || !ReadPixels(image, w, h, pixels)) {
        return -1;
    }
    int mw = 0;
    int mh = 0;
    std::vector<COLORREF> maskPixels;
    const bool hasMask = mask != nullptr && ReadPixels(mask, mw, mh, maskPixels);
    return AddImages(*list, w, h, pixels, [&](int x, int y) {
        return hasMask && x < mw && y < mh &&
               maskPixels[static_cast<size_t>(y) * mw + x] == 0xFFFFFF;
    });
}

int ImageList_AddMasked(HIMAGELIST handle, HBITMAP image, COLORREF mask) {
    ImageListRecord* list = Resolve(handle);
    int w = 0;
    int h = 0;
    std::vector<COLORREF> pixels;
    if (list == nullptr || !ReadPixels(image, w, h, pixels) || pixels.empty()) {
        return -1;
    }
    const COLORREF key = mask == CLR_DEFAULT ? pixels.front() : (mask & 0xFFFFFF);
    const int first = AddImages(*list, w, h, pixels, [&](int x, int y) {
        return pixels[static_cast<size_t>(y) * w + x] == key;
    });
    if (first >= 0 && list->masked) {
        for (size_t n = static_cast<size_t>(first); n < list->images.size(); ++n) {
            auto& img = list->images[n];
            for (size_t i = 0; i < img.pixels.size(); ++i) {
                if (img.clear[i]) {
                    img.pixels[i] = 0;
                }
            }
        }
    }
    return first;
}

BOOL ImageList_Remove(HIMAGELIST handle, int index) {
    ImageListRecord* list = Resolve(handle);
    if (list == nullptr) {
        return FALSE;
    }
    if (index == -1) {
        list->images.clear();
        return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(list->images.size())) {
        return FALSE;
    }
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST handle, COLORREF color) {
    ImageListRecord* list = Resolve(handle);
    if (list == nullptr) {
        return CLR_NONE;
    }
    const COLORREF old = list->bk;
    list->bk = color == CLR_NONE ? CLR_NONE : (color & 0xFFFFFF);
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST handle) {
    ImageListRecord* list = Resolve(handle);
    return list != nullptr ? list->bk : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
    return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL ImageList_DrawEx(HIMAGELIST handle, int index, HDC dc, int x, int y, int dx, int dy,
                      COLORREF bk, COLORREF, UINT style) {
    ImageListRecord* list = Resolve(handle);
    if (list == nullptr) {
        return FALSE;
    }
    if (bk == CLR_DEFAULT) {
        bk = list->bk;
    }
    if (style & ILD_MASK) {
        return Paint(handle, index, dc, x, y, dx, dy,
                     [](const ImageListRecord::Image& image, size_t i, COLORREF& colour) {
                         colour = image.clear[i] ? 0xFFFFFF : 0x000000;
                         return true;
                     });
    }
    const bool transparent = (style & ILD_TRANSPARENT) != 0 || bk == CLR_NONE;
    return Paint(handle, index, dc, x, y, dx, dy,
                 [&](const ImageListRecord::Image& image, size_t i, COLORREF& colour) {
                     if (image.clear[i]) {
                         if (transparent) {
                             return false;
                         }
                         colour = bk & 0xFFFFFF;
                         return true;
                     }
                     colour = image.pixels[i];
                     return true;
                 });
}

// ===========================================================================
// The class library's list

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
    : TComponent(owner), width_(std::clamp(width, 1, kMaxSide)),
      height_(std::clamp(height, 1, kMaxSide)) {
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
    width = std::clamp(width, 1, kMaxSide);
    if (width != width_) {
        width_ = width;
        ImageList_SetIconSize(handle_, width_, height_);
        Change();
    }
}

void TCustomImageList::SetHeight(int height) {
    height = std::clamp(height, 1, kMaxSide);
    if (height != height_) {
        height_ = height;
        ImageList_SetIconSize(handle_, width_, height_);
        Change();
    }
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
        DrawDisabled(handle_, index, dc, x, y);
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
    image->SetSize(width_, height_);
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
