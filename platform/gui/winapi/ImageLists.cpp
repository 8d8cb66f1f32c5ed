// The image lists' handle functions (CommCtrl.h): equal-sized images, each
// with the mask of its transparent pixels, drawn by index into a context.

#include "CommCtrl.h"
#include "Gdi_p.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

// Keeps lists of equal-sized images and draws one of them, by index, into a device context. A
// handle is the address of a heap record, looked up in a registry of live lists before it is used;
// the registry's mutex guards that set, not the contents of a record. Adding reads a bitmap into
// colours, then cuts it into cells while a callback decides which pixels are transparent. Drawing
// goes the other way: one shared routine clips, scales and places the pixels, and a callback picks
// each colour or skips the pixel. Images are stored at their design size and enlarged when drawn.
struct ImageListRecord {
    int cx = 16;
    int cy = 16;
    // When false, no pixel is recorded as transparent, whatever mask or key colour an add call
    // brings.
    bool masked = true;
    // CLR_NONE leaves transparent pixels undrawn; any other value is a 24-bit colour that fills
    // them.
    COLORREF bk = CLR_NONE;
    struct Image {
        std::vector<COLORREF> pixels; // cx * cy, rows top first
        std::vector<uint8_t> clear;   // 1 where transparent
    };
    // The position in this vector is the image index callers hold, so removing an image renumbers
    // those behind it.
    std::vector<Image> images;
};

namespace {

using namespace gdi;

// Lists alive, so that a destroyed or made-up handle fails cleanly.
struct Registry {
    std::mutex mutex;
    std::unordered_set<ImageListRecord*> lists;
};

Registry& Lists() {
    // Never deleted, so the mutex and the set still exist for calls made while static objects are
    // being destroyed.
    static Registry* registry = new Registry; // kept for the whole run
    return *registry;
}

// Compares the pointer without following it, so null or a stale address just gives null. The lock
// ends with the return: the record stays valid only as long as no other thread destroys the list.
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
    // An empty bitmap counts as read, with no pixels. AddImages then answers -1 for it;
    // ImageList_AddMasked must check before it takes the first pixel.
    if (w == 0 || h == 0) {
        return true;
    }
    const Surface s = SurfaceOf(*bmp);
    if (s.bits == nullptr) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The top byte is cut off so that plain comparison with a 24-bit key or with white
            // works.
            out[static_cast<size_t>(y) * w + x] = FromDevice(s.bpp, s.Get(x, y)) & 0xFFFFFF;
        }
    }
    return true;
}

// Cuts pixels (w x h) into images; isClear(x, y) says which are transparent.
template <class F>
int AddImages(ImageListRecord& list, int w, int h, const std::vector<COLORREF>& pixels, F isClear) {
    if (w <= 0 || h <= 0) {
        return -1;
    }
    const int first = static_cast<int>(list.images.size());
    // Whole cells only: with cx 16 a bitmap 40 wide gives 2 images and its last 8 columns are
    // dropped. One 10 wide still gives 1 image, padded on the right.
    const int count = std::max(1, w / list.cx);
    for (int n = 0; n < count; ++n) {
        ImageListRecord::Image image;
        image.pixels.assign(static_cast<size_t>(list.cx) * list.cy, 0);
        // Cells the bitmap does not reach keep these values: transparent in a masked list, solid
        // black in an unmasked one.
        image.clear.assign(static_cast<size_t>(list.cx) * list.cy, list.masked ? 1 : 0);
        for (int y = 0; y < std::min(h, list.cy); ++y) {
            for (int x = 0; x < list.cx; ++x) {
                const int sx = n * list.cx + x;
                // Happens just for a bitmap narrower than one image, where the count was raised to
                // 1.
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

// The images are designed at 96 pixels per inch: a context of a higher
// resolution gets each image pixel as a square of whole device pixels, as
// the screen at 2x shows a 16 x 16 image at 32 x 32. A printer gets them
// one to one.
int DrawScale(const DcObj& dc) {
    if (dc.printer || dc.dpi <= 96) {
        return 1;
    }
    // Rounds to the nearest whole factor: 120 dpi gives 168 / 96 = 1, 144 dpi gives 192 / 96 = 2.
    return std::max(1, (dc.dpi + 48) / 96);
}

// The same rounding as DrawScale, so the size ImageList_GetIconSize reports matches what a screen
// context of that resolution is painted with.
int ScreenScale() {
    return std::max(1, (G().screenDpi.load(std::memory_order_relaxed) + 48) / 96);
}

// Puts the device pixels of image index placed at logical (x, y), within
// dx x dy drawn pixels, that the context may draw; colourOf(image, i,
// colour) answers whether pixel i of the image is drawn and in which
// colour.
template <class C>
bool Paint(HIMAGELIST handle, int index, HDC dcH, int x, int y, int dx, int dy, C colourOf) {
    ImageListRecord* list = Resolve(handle);
    Target t;
    if (list == nullptr || index < 0 || index >= static_cast<int>(list->images.size()) ||
        !Open(dcH, t)) {
        return FALSE;
    }
    const ImageListRecord::Image& image = list->images[static_cast<size_t>(index)];
    const int scale = DrawScale(*t.dc);
    // dx and dy count device pixels and can only cut the image, not stretch it; zero or less means
    // the full size. With cx 16 at scale 2, a dx of 20 shows the first ten image columns.
    const int w = dx > 0 ? std::min(dx, list->cx * scale) : list->cx * scale;
    const int h = dy > 0 ? std::min(dy, list->cy * scale) : list->cy * scale;
    // 64 bits wide, so the mapping and the additions of i and j below have room beyond the int
    // range.
    int64_t ox = x;
    int64_t oy = y;
    ToDevicePoint(*t.dc, ox, oy);
    if (!InRange(ox) || !InRange(oy)) {
        return FALSE;
    }
    const ClipArea& area = *t.area;
    for (int j = 0; j < h; ++j) {
        // Integer division repeats each image row: at scale 2, j of 0 and 1 both read row 0, and i
        // does the same for columns.
        const size_t row = static_cast<size_t>(j / scale) * static_cast<size_t>(list->cx);
        for (int i = 0; i < w; ++i) {
            COLORREF colour;
            if (!colourOf(image, row + static_cast<size_t>(i / scale), colour)) {
                continue;
            }
            if (area.Visible(ox + i, oy + j)) {
                t.s.Put(ox + i, oy + j, ToDevice(t.s.bpp, colour));
            }
        }
    }
    return TRUE;
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    // Sizes are bounded here and in ImageList_SetIconSize, the two places that set them, so the
    // cell sizes and divisions elsewhere can rely on cx and cy being positive.
    if (cx <= 0 || cy <= 0 || cx > kImageListMaxSide || cy > kImageListMaxSide) {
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
    // Erasing decides who owns the record: of two calls with the same handle, one gets 1 and
    // deletes, the other gets 0 and fails.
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
    // Sizes go in at design scale and come out at screen scale: a 16 x 16 list on a 192 dpi screen
    // reports 32 x 32.
    const int scale = ScreenScale();
    *cx = list->cx * scale;
    *cy = list->cy * scale;
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST handle, int cx, int cy) {
    ImageListRecord* list = Resolve(handle);
    if (list == nullptr || cx <= 0 || cy <= 0 || cx > kImageListMaxSide || cy > kImageListMaxSide) {
        return FALSE;
    }
    list->cx = cx;
    list->cy = cy;
    // The stored pixels are laid out for the old cx and cy, so they cannot be kept under the new
    // size.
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
    // A mask that cannot be read is treated like no mask, which makes the whole image opaque.
    const bool hasMask = mask != nullptr && ReadPixels(mask, mw, mh, maskPixels);
    // White in the mask means transparent. Pixels beyond the edge of a smaller mask count as
    // opaque.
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
    // CLR_DEFAULT takes the bitmap's top left pixel as the transparent colour.
    const COLORREF key = mask == CLR_DEFAULT ? pixels.front() : (mask & 0xFFFFFF);
    const int first = AddImages(*list, w, h, pixels, [&](int x, int y) {
        return pixels[static_cast<size_t>(y) * w + x] == key;
    });
    // Blackens the stored copies of the key-coloured pixels, starting at the first new image so
    // that earlier ones are left alone.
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
    // Later images move down by one: after removing index 1, the former index 2 answers to 1.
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
    // The list's own colour may be CLR_NONE too, which the transparent test below then honours.
    if (bk == CLR_DEFAULT) {
        bk = list->bk;
    }
    if (style & ILD_MASK) {
        // Draws the mask itself, ignoring background and transparency: white where clear, black
        // elsewhere, so an unmasked list gives a solid black cell.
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

// Embosses the image's shape in two passes: the highlight, shifted down and right, then the shadow
// over it at the true position. White pixels are skipped like transparent ones, so light areas of
// the image do not become part of the shape.
BOOL ImageList_DrawDisabled(HIMAGELIST handle, int index, HDC dc, int x, int y) {
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // The highlight lies one image pixel off, however large those are drawn.
    const DcObj* context = LookupDc(dc);
    const int step = context != nullptr ? DrawScale(*context) : 1;
    BOOL drawn = TRUE;
    for (const auto& pass : {std::make_pair(step, highlight), std::make_pair(0, shadow)}) {
        // Paint stands before the && so that the second pass is still drawn when the first has
        // failed.
        drawn = Paint(handle, index, dc, x + pass.first, y + pass.first, 0, 0,
                      [&](const ImageListRecord::Image& image, size_t i, COLORREF& colour) {
                          if (image.clear[i] || image.pixels[i] == 0xFFFFFF) {
                              return false;
                          }
                          colour = pass.second;
                          return true;
                      }) &&
                drawn;
    }
    return drawn;
}
