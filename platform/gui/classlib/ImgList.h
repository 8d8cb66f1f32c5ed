#pragma once
// Image lists: equal-sized images, each with the mask of its transparent
// pixels, drawn by index. The handle functions are the drawing layer's; the
// class library's list wraps them and tells its change links of changes.

#include "Graphics.h"
#include "Windows.h"
#include "platform/rtl/Classes.h"

#include <vector>

struct ImageListRecord;
using HIMAGELIST = ImageListRecord*;

inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;

inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;
inline constexpr UINT ILD_MASK = 0x0010;

// Colours of the image-list calls: no colour (transparent), and the list's
// own background colour.
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// Images of cx x cy pixels (1 to 4096 each); the list masks its images only
// with ILC_MASK. initial and grow are hints. Null on bad sizes.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Removes every image.
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);
// Adds the images of a bitmap cut into pieces of the list's width (a
// narrower bitmap gives one image; parts outside the bitmap are
// transparent); mask, 1 bit per pixel, marks transparent pixels white.
// Answers the index of the first image added, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// The same with the pixels of colour `mask` transparent (CLR_DEFAULT: the
// colour of the bitmap's top-left pixel); those pixels become black.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// index -1 removes every image.
BOOL ImageList_Remove(HIMAGELIST list, int index);
// The background colour that ILD_NORMAL paints under transparent pixels;
// CLR_NONE (the start) leaves them out. Answers the previous colour.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Draws an image at (x, y): ILD_TRANSPARENT leaves the transparent pixels
// out, ILD_NORMAL paints them in the background colour (or leaves them out
// when it is CLR_NONE), ILD_MASK draws the mask itself (black image, white
// transparent pixels).
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// The same within dx x dy pixels of the image (0: all of it), with the
// background colour bk (CLR_DEFAULT: the list's, CLR_NONE: none). fg is not
// used.
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy,
                      COLORREF bk, COLORREF fg, UINT style);

class TCustomImageList;

// Tells its owner of every change of the list it is registered with.
class TChangeLink {
public:
    TChangeLink() = default;
    // Unregisters from its list.
    virtual ~TChangeLink();
    TChangeLink(const TChangeLink&) = delete;
    TChangeLink& operator=(const TChangeLink&) = delete;

    // The list this link is registered with; null when none (or the list
    // was destroyed).
    TCustomImageList* GetSender() const { return sender_; }
    void SetSender(TCustomImageList* sender) { sender_ = sender; }

    // Fires OnChange with the list as sender.
    virtual void Change();
    TNotifyEvent OnChange;

private:
    TCustomImageList* sender_ = nullptr;
};

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TResType { rtBitmap, rtCursor, rtIcon };
enum TImageType { itImage, itMask };

class TCustomImageList : public TComponent {
public:
    // 16 x 16 images, masked, no background colour.
    explicit TCustomImageList(TComponent* owner);
    TCustomImageList(TComponent* owner, int width, int height);
    ~TCustomImageList() override;

    // Changing the size removes every image.
    int GetWidth() const { return width_; }
    void SetWidth(int width);
    int GetHeight() const { return height_; }
    void SetHeight(int height);
    int GetCount() const;
    // Whether images keep their transparent pixels; changing it removes
    // every image.
    bool GetMasked() const { return masked_; }
    void SetMasked(bool masked);
    // Painted under transparent pixels in dsNormal; clNone leaves them out.
    TColor GetBkColor() const { return bkColor_; }
    void SetBkColor(TColor color);
    TDrawingStyle GetDrawingStyle() const { return drawingStyle_; }
    void SetDrawingStyle(TDrawingStyle style);
    TImageType GetImageType() const { return imageType_; }
    void SetImageType(TImageType type);

    HIMAGELIST GetHandle() const { return handle_; }

    // Adds the images of the bitmap (cut into pieces of Width); mask may be
    // null. Answers the first new index, -1 when nothing could be added.
    int Add(TBitmap* image, TBitmap* mask);
    // The same with the pixels of maskColor transparent (clDefault: the
    // top-left pixel's colour).
    int AddMasked(TBitmap* image, TColor maskColor);
    // Adds the program's bitmap resource of that name (Resources.h) as
    // AddMasked does (clNone: without a mask colour). False, the list
    // unchanged, for another kind or a name without a bitmap.
    bool ResourceLoad(TResType type, const AnsiString& name, TColor maskColor);
    // Out-of-range indexes are ignored.
    void Delete(int index);
    void Clear();

    // Draws image index at (x, y) of the canvas; disabled, its visible
    // non-white pixels are drawn embossed: clBtnHighlight one pixel right
    // and down, then clBtnShadow in place. A bad index draws nothing.
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    // Makes image Width x Height and draws image index into it.
    void GetBitmap(int index, TBitmap* image);

    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);

    // Fired after every change, after the change links.
    TNotifyEvent OnChange;

protected:
    virtual void Change();

private:
    void Recreate();

    int width_ = 16;
    int height_ = 16;
    bool masked_ = true;
    TColor bkColor_ = clNone;
    TDrawingStyle drawingStyle_ = dsNormal;
    TImageType imageType_ = itImage;
    HIMAGELIST handle_ = nullptr;
    std::vector<TChangeLink*> links_;
};

class TImageList : public TCustomImageList {
public:
    using TCustomImageList::TCustomImageList;
};
