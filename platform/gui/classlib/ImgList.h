#pragma once
// Image lists: equal-sized images, each with the mask of its transparent
// pixels, drawn by index. The handle functions are the drawing layer's; the
// class library's list wraps them and tells its change links of changes.

#include "CommCtrl.h"
#include "Graphics.h"
#include "Windows.h"
#include "platform/rtl/Classes.h"

#include <vector>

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

    // The size set is the images' own, at 96 pixels per inch; changing it
    // removes every image. The size read is the one the images take where
    // they are drawn on the screen: the size set times the screen's scale.
    int GetWidth() const;
    void SetWidth(int width);
    int GetHeight() const;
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
    // Makes image Width x Height (as drawn on the screen) and draws image
    // index into it.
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
