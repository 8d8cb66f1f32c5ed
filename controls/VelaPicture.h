#pragma once
// The pictures formatted text refers to: TVelaPicture keeps the loaded file
// bytes and decodes them through the platform's picture loader, with frame
// selection and timing for animated GIF files; TVelaPictureContainer holds
// named pictures, TVelaPictureCache pictures requested by address, and
// TVelaImage shows one picture in a control.
//
// Limits: more bytes than the machine's load ceiling (LoadMemoryCeiling)
// fail with "Could not allocate memory for image"; a decoded image over
// 32,767 pixels a side or 67,108,864 pixels, or of a kind other than GIF,
// BMP, ICO and JPEG, with "Could not load image. Invalid format". A GIF
// frame counts when its graphic control
// extension (0x21 0xF9 0x04, the image separator 0x2C eight bytes on) has
// the 17 bytes through its image descriptor, in a file of at least the
// 13-byte header; a frame shows at its own descriptor rectangle. GIF
// frames whose descriptors claim more than 4,096 pixels per byte of the file
// in all are refused with "Could not load image. Invalid format" and that
// cause before the picture changes. Showing a frame decodes that frame's bytes alone.

#include "controls/HtmlPictures.h"

#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Resources.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <memory>
#include <vector>

class IPicture;

class TVelaPicture : public TGraphic, public THtmlPicture {
public:
    TVelaPicture();
    ~TVelaPicture() override;

    // Forgets the decoded picture, the frame count and the animation time
    // and selects frame 1; a TVelaPicture source has its bytes copied and
    // decoded (with the change event), no source empties the bytes.
    void Assign(const TPersistent* source) override;

    void Draw(TCanvas* canvas, const TRect& rect) override;
    bool GetEmpty() const override { return empty_; }
    // The decoded frame's size in pixels at the picture's pixels per inch;
    // 0 without a decoded picture.
    int GetWidth() const override;
    int GetHeight() const override;
    // Do nothing: the size is the picture's.
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    // The GIF logical screen when it is not 0, else the frame's size.
    int GetMaxWidth() const override;
    int GetMaxHeight() const override;

    // Copies the whole stream, decodes and fires the change event; the
    // decoder's errors are raised as Exception with the texts above.
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    // Copies and decodes without event.
    void ReadData(TStream* stream);
    void WriteData(TStream* stream);
    // A regular file only; any failure leaves the picture empty, raises
    // nothing and keeps its message in GetLoadError.
    void LoadFromFile(const AnsiString& fileName);
    // Why the last LoadFromFile left the picture empty: "Picture ", the
    // file's name, ": " and the cause; empty after one that loaded.
    const AnsiString& GetLoadError() const { return loadError_; }
    // Loads the module's raw-data resource of that name when there is one.
    void LoadFromResourceName(HINSTANCE module, const AnsiString& name);
    // The resource of that number (named by its digits); EResNotFound when
    // there is none.
    void LoadFromResourceID(HINSTANCE module, int id);
    // "RES://name" (any case) loads the program's raw-data resource name,
    // "FILE://path" the file; the identifier becomes the whole address and
    // a failed load leaves the picture empty. Other addresses load nothing:
    // without asynchronous loading the address becomes the requested
    // address and the identifier; with it the address is stored and marked
    // as downloading, once.
    void LoadFromURL(const AnsiString& address) override;
    void LoadFromClipboardFormat(uint16_t, uintptr_t, uintptr_t) {}
    void SaveToClipboardFormat(uint16_t&, uintptr_t&, uintptr_t&) {}

    // Frames count from 1; -1 frames for a picture that is no GIF.
    int GetFrameCount() override;
    int GetFrame() const { return frame_; }
    // Stores the number and, with bytes loaded, decodes again and fires
    // OnFrameChange.
    void SetFrame(int frame);
    void FrameNext();
    void FramePrev();
    // The delay of frame n in hundredths of a second, -1 without it.
    int GetFrameTime(int frame);
    // One animation step of 100 ms; true when the frame changed.
    bool Step();
    bool IsGIFFile() const;
    int GetFrameLeft() const override { return frameLeft_; }
    int GetFrameTop() const override { return frameTop_; }
    int GetFrameWidth() const { return frameWidth_; }
    int GetFrameHeight() const { return frameHeight_; }

    bool GetStretch() const { return stretch_; }
    void SetStretch(bool stretch) override { stretch_ = stretch; }
    bool GetAsynchronous() const { return asynchronous_; }
    void SetAsynchronous(bool asynchronous) override { asynchronous_ = asynchronous; }
    bool GetDownloading() const { return downloading_; }
    const AnsiString& GetURL() const { return url_; }
    const AnsiString& GetID() const { return id_; }
    void SetID(const AnsiString& id) { id_ = id; }
    int GetPixelsPerInchX() const { return ppiX_; }
    int GetPixelsPerInchY() const { return ppiY_; }
    void SetPixelsPerInch(int x, int y);

    TNotifyEvent OnFrameChange;
    // Never fired: remote addresses are not fetched.
    TNotifyEvent OnDownLoadError;
    TNotifyEvent OnDownLoadComplete;
    TNotifyEvent OnDownLoadCancel;
    TNotifyEvent OnDownLoadProgress;

private:
    void CopyBytes(TStream* stream);
    void Decode();
    void Release();
    void IndexFrames();

    std::unique_ptr<TMemoryStream> bytes_;
    // The load's memory ceiling, taken as the bytes came: each frame shown
    // later is decoded within it, without reading the machine again.
    int64_t ceiling_ = 0;
    AnsiString loadError_;
    bool empty_ = true;
    IPicture* picture_ = nullptr;
    int ppiX_ = 96;
    int ppiY_ = 96;
    AnsiString url_;
    AnsiString id_;
    bool asynchronous_ = true;
    bool downloading_ = false;
    bool stretch_ = false;
    int frame_ = 1;
    bool framesIndexed_ = false;
    // Where each frame's graphic control extension begins.
    std::vector<size_t> frames_;
    uint16_t frameLeft_ = 0;
    uint16_t frameTop_ = 0;
    uint16_t frameWidth_ = 0;
    uint16_t frameHeight_ = 0;
    uint16_t screenWidth_ = 0;
    uint16_t screenHeight_ = 0;
    int time_ = -1;
    int steps_ = -1;
};

class TPictureCollection;

class TPictureItem {
public:
    explicit TPictureItem(TPictureCollection* collection);
    ~TPictureItem();

    TVelaPicture* GetPicture() const { return picture_.get(); }
    // Copies the picture.
    void SetPicture(TVelaPicture* picture);
    AnsiString Name;
    int32_t Tag = 0;
    int GetIndex() const;
    TPictureCollection* GetCollection() const { return collection_; }
    // Copies name, tag and picture.
    void Assign(const TPictureItem* source);

private:
    TPictureCollection* collection_;
    std::unique_ptr<TVelaPicture> picture_;
};

class TPictureCollection {
public:
    explicit TPictureCollection(TPersistent* owner) : owner_(owner) {}

    TPersistent* GetOwner() const { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TPictureItem* Add();
    // Appends a new item whatever the index.
    TPictureItem* Insert(int index);
    // EListError "List index out of bounds (%d)" outside.
    TPictureItem* GetItem(int index) const;
    void SetItem(int index, const TPictureItem* item);
    void Delete(int index);
    void Clear() { items_.clear(); }
    void Assign(const TPictureCollection* source);
    int IndexOf(const TPictureItem* item) const;
    // Steps every item's picture; true when any changed frame.
    bool Animate();

private:
    TPersistent* owner_;
    std::vector<std::unique_ptr<TPictureItem>> items_;
};

class TVelaPictureContainer : public TComponent, public THtmlPictureContainer {
public:
    explicit TVelaPictureContainer(TComponent* owner);
    ~TVelaPictureContainer() override;

    TPictureCollection* GetItems() const { return items_.get(); }
    void SetItems(const TPictureCollection* items) { items_->Assign(items); }
    // The picture of the first item of that name, ignoring case.
    TVelaPicture* FindPicture(const AnsiString& name) override;

private:
    std::unique_ptr<TPictureCollection> items_;
};

class TVelaPictureCache : public THtmlPictureCache {
public:
    TVelaPictureCache();
    ~TVelaPictureCache() override;

    TVelaPicture* AddPicture() override;
    // The first picture of exactly that identifier.
    TVelaPicture* FindPicture(const AnsiString& identifier) override;
    int Count() const { return static_cast<int>(pictures_.size()); }
    TVelaPicture* GetPicture(int index) const;
    // Copies the picture into the entry.
    void SetPicture(int index, TVelaPicture* picture);
    // Frees every picture and empties the list.
    void ClearPictures();
    // Steps every picture; true when any changed frame.
    bool Animate();

private:
    std::vector<std::unique_ptr<TVelaPicture>> pictures_;
};

enum TPicturePosition {
    bpTopLeft,
    bpTopRight,
    bpBottomLeft,
    bpBottomRight,
    bpCenter,
    bpTiled,
    bpStretched
};

class TVelaImage : public TGraphicControl {
public:
    explicit TVelaImage(TComponent* owner);
    ~TVelaImage() override;

    TVelaPicture* GetVelaPicture() const { return picture_.get(); }
    // Copies the picture and repaints.
    void SetVelaPicture(TVelaPicture* picture);
    TPicturePosition GetPicturePosition() const { return position_; }
    void SetPicturePosition(TPicturePosition position);

    TNotifyEvent OnDownLoadError;
    TNotifyEvent OnDownLoadComplete;
    TNotifyEvent OnDownLoadCancel;
    TNotifyEvent OnDownLoadProgress;

protected:
    void Paint() override;

private:
    std::unique_ptr<TVelaPicture> picture_;
    TPicturePosition position_ = bpTopLeft;
};
