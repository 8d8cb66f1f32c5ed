#include "VelaPicture.h"

#include "platform/gui/OlePicture.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

// A frame's graphic control extension through its image descriptor.
constexpr size_t kFrameBytes = 17;

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int HimetricToPixels(LONG himetric, int ppi) {
    return MulDiv(himetric, ppi, 2540);
}

// The most pixels a byte of GIF data can stand for: twelve-bit codes name
// strings of at most 4,096 pixels. Frames that claim more in all than the
// file could encode are refused, so that showing every frame once costs
// time in proportion to the file.
constexpr uint64_t kPixelsPerByte = 4096;

bool IsGif(const uint8_t* p, size_t size) {
    return size > 4 && std::memcmp(p, "GIF8", 4) == 0;
}

// Where each frame's graphic control extension begins, in one scan; the
// pixels their image descriptors claim, added up.
uint64_t IndexGif(const uint8_t* p, size_t size, std::vector<size_t>& frames) {
    frames.clear();
    uint64_t pixels = 0;
    if (!IsGif(p, size) || size < 13)
        return 0;
    for (size_t i = 0; i + kFrameBytes <= size; ++i) {
        if (p[i] == 0x21 && p[i + 1] == 0xF9 && p[i + 2] == 0x04 && p[i + 8] == 0x2C) {
            frames.push_back(i);
            pixels += uint64_t{Le16(p + i + 13)} * Le16(p + i + 15);
        }
    }
    return pixels;
}

} // namespace

// ---------------------------------------------------------------------------
// TVelaPicture

TVelaPicture::TVelaPicture() : bytes_(std::make_unique<TMemoryStream>()) {}

TVelaPicture::~TVelaPicture() {
    Release();
}

void TVelaPicture::Release() {
    if (picture_ != nullptr) {
        picture_->Release();
        picture_ = nullptr;
    }
}

void TVelaPicture::SetPixelsPerInch(int x, int y) {
    ppiX_ = x > 0 ? x : 96;
    ppiY_ = y > 0 ? y : 96;
}

void TVelaPicture::Assign(const TPersistent* source) {
    if (source == this)
        return;
    empty_ = true;
    Release();
    framesIndexed_ = false;
    frames_.clear();
    time_ = -1;
    steps_ = -1;
    frame_ = 1;
    if (source == nullptr) {
        bytes_->Clear();
        return;
    }
    if (const auto* other = dynamic_cast<const TVelaPicture*>(source)) {
        bytes_->Clear();
        bytes_->WriteBuffer(other->bytes_->Memory(), static_cast<int>(other->bytes_->GetSize()));
        ceiling_ = LoadMemoryCeiling();
        empty_ = other->empty_;
        if (!empty_) {
            Decode();
            Changed();
        }
        return;
    }
    TGraphic::Assign(source);
}

void TVelaPicture::CopyBytes(TStream* stream) {
    // The bytes are kept while the picture lives, beside what decoding makes.
    const int64_t ceiling = LoadMemoryCeiling();
    if (stream->GetSize() > ceiling)
        throw Exception("Could not allocate memory for image");
    auto bytes = std::make_unique<TMemoryStream>();
    bytes->LoadFromStream(stream);
    const size_t size = static_cast<size_t>(bytes->GetSize());
    std::vector<size_t> frames;
    if (IndexGif(bytes->Memory(), size, frames) > kPixelsPerByte * size)
        throw Exception("Could not load image. Invalid format: its GIF frames claim more "
                        "pixels than the file's data can hold");
    bytes_ = std::move(bytes);
    ceiling_ = ceiling;
    // New bytes: the animation restarts.
    frames_ = std::move(frames);
    framesIndexed_ = true;
    time_ = -1;
    steps_ = -1;
    empty_ = false;
}

void TVelaPicture::LoadFromStream(TStream* stream) {
    CopyBytes(stream);
    Decode();
    Changed();
}

void TVelaPicture::ReadData(TStream* stream) {
    CopyBytes(stream);
    Decode();
}

void TVelaPicture::SaveToStream(TStream* stream) {
    if (bytes_->GetSize() > 0)
        stream->WriteBuffer(bytes_->Memory(), static_cast<int>(bytes_->GetSize()));
}

void TVelaPicture::WriteData(TStream* stream) {
    SaveToStream(stream);
}

void TVelaPicture::LoadFromFile(const AnsiString& fileName) {
    loadError_ = AnsiString();
    AnsiString cause;
    try {
        // A device or pipe could block or never end: regular files only.
        std::error_code error;
        if (!std::filesystem::is_regular_file(fileName.std_str(), error))
            throw Exception("Not a file");
        TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        LoadFromStream(&file);
        return;
    } catch (const Exception& e) {
        cause = e.Message;
    } catch (const std::bad_alloc&) {
        cause = "Could not allocate memory for image";
    } catch (...) {
        cause = "Could not load image";
    }
    empty_ = true;
    Release();
    loadError_ = "Picture " + fileName + ": " + cause;
}

void TVelaPicture::LoadFromResourceName(HINSTANCE module, const AnsiString& name) {
    if (FindResourceA(module, name.c_str(), RT_RCDATA) == nullptr)
        return;
    TResourceStream stream(module, name, RT_RCDATA);
    LoadFromStream(&stream);
}

void TVelaPicture::LoadFromResourceID(HINSTANCE module, int id) {
    TResourceStream stream(module, id, RT_RCDATA);
    LoadFromStream(&stream);
}

void TVelaPicture::LoadFromURL(const AnsiString& address) {
    const AnsiString upper = address.UpperCase();
    const bool resource = upper.Pos("RES://") == 1;
    if (resource || upper.Pos("FILE://") == 1) {
        id_ = address;
        const AnsiString rest = address.SubString(resource ? 7 : 8, address.Length());
        if (rest.IsEmpty())
            return;
        if (!resource) {
            LoadFromFile(rest);
            return;
        }
        // Formatted text loads while it paints: a bad resource leaves the
        // picture empty rather than failing the paint.
        try {
            LoadFromResourceName(HInstance, rest);
        } catch (const Exception&) {
            empty_ = true;
            Release();
        }
        return;
    }
    if (!asynchronous_) {
        url_ = address;
        id_ = address;
        return;
    }
    // Remote pictures are not fetched: the address is kept and marked, so
    // that later requests start nothing either.
    if (!downloading_) {
        url_ = address;
        downloading_ = true;
    }
}

bool TVelaPicture::IsGIFFile() const {
    return IsGif(bytes_->Memory(), static_cast<size_t>(bytes_->GetSize()));
}

void TVelaPicture::IndexFrames() {
    if (framesIndexed_)
        return;
    framesIndexed_ = true;
    IndexGif(bytes_->Memory(), static_cast<size_t>(bytes_->GetSize()), frames_);
}

int TVelaPicture::GetFrameCount() {
    if (!IsGIFFile())
        return -1;
    IndexFrames();
    return static_cast<int>(frames_.size());
}

int TVelaPicture::GetFrameTime(int frame) {
    if (GetFrameCount() < 1 || frame < 1 || frame > static_cast<int>(frames_.size()))
        return -1;
    return Le16(bytes_->Memory() + frames_[static_cast<size_t>(frame) - 1] + 4);
}

void TVelaPicture::SetFrame(int frame) {
    frame_ = frame;
    if (bytes_->GetSize() > 0) {
        Decode();
        if (OnFrameChange)
            OnFrameChange(this);
    }
}

void TVelaPicture::FrameNext() {
    const int count = GetFrameCount();
    SetFrame(frame_ >= count ? 1 : frame_ + 1);
}

void TVelaPicture::FramePrev() {
    const int count = GetFrameCount();
    SetFrame(frame_ <= 1 ? std::max(count, 1) : frame_ - 1);
}

bool TVelaPicture::Step() {
    if (empty_ || GetFrameCount() < 2)
        return false;
    if (time_ < 0)
        time_ = std::max(GetFrameTime(frame_), 0);
    bool changed = false;
    if (int64_t{steps_} * 10 >= time_) {
        FrameNext();
        time_ += std::max(GetFrameTime(frame_), 0);
        changed = true;
    }
    ++steps_;
    return changed;
}

void TVelaPicture::Decode() {
    Release();
    const int64_t size = bytes_->GetSize();
    const uint8_t* in = bytes_->Memory();
    frameLeft_ = frameTop_ = frameWidth_ = frameHeight_ = 0;
    screenWidth_ = screenHeight_ = 0;
    // A GIF gives the loader its header and global colour table, then the
    // selected frame alone, made the whole logical screen: the loader shows
    // the first image it meets, and each frame costs its own bytes and
    // pixels, never those of the frames after it.
    size_t head = static_cast<size_t>(size);
    size_t from = head;
    size_t to = head;
    bool gif = false;
    if (GetFrameCount() > 0) {
        gif = true;
        screenWidth_ = Le16(in + 6);
        screenHeight_ = Le16(in + 8);
        const size_t table = (in[10] & 0x80) != 0 ? size_t{3} << ((in[10] & 7) + 1) : 0;
        head = std::min(frames_.front(), 13 + table);
        const size_t selected =
            std::clamp<size_t>(static_cast<size_t>(std::max(frame_, 1)), 1, frames_.size() + 1);
        if (selected <= frames_.size()) {
            from = frames_[selected - 1];
            to = selected < frames_.size() ? frames_[selected] : static_cast<size_t>(size);
            // A frame too short to hold its descriptor is handed on unread
            // and unchanged.
            if (to >= from + kFrameBytes && to <= static_cast<size_t>(size)) {
                frameLeft_ = Le16(in + from + 9);
                frameTop_ = Le16(in + from + 11);
                frameWidth_ = Le16(in + from + 13);
                frameHeight_ = Le16(in + from + 15);
            }
        }
    }
    const size_t used = head + (to - from) + (gif ? 1 : 0);
    HGLOBAL memory = size > ceiling_ ? nullptr : GlobalAlloc(GMEM_MOVEABLE, used);
    if (memory == nullptr)
        throw Exception("Could not allocate memory for image");
    auto* out = static_cast<uint8_t*>(GlobalLock(memory));
    if (head > 0)
        std::memcpy(out, in, head);
    if (to > from)
        std::memcpy(out + head, in + from, to - from);
    if (gif) {
        out[used - 1] = 0x3B;
        if (to >= from + kFrameBytes && frameWidth_ != 0 && frameHeight_ != 0) {
            // The frame fills the screen, from its corner.
            std::memcpy(out + 6, in + from + 13, 4);
            std::memset(out + head + 9, 0, 4);
        }
    }
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(memory, TRUE, &stream) == -1) {
        GlobalFree(memory);
        throw Exception("Could not create image stream");
    }
    if (stream == nullptr) {
        GlobalFree(memory);
        throw Exception("Empty image stream created");
    }
    IPicture* picture = nullptr;
    const HRESULT result = OleLoadPicture(stream, static_cast<LONG>(used), FALSE, IID_IPicture,
                                          reinterpret_cast<void**>(&picture));
    stream->Release();
    if (FAILED(result))
        throw Exception("Could not load image. Invalid format");
    if (picture == nullptr)
        throw Exception("Could not load image");
    picture_ = picture;
}

int TVelaPicture::GetWidth() const {
    LONG w = 0;
    if (picture_ == nullptr || FAILED(picture_->get_Width(&w)))
        return 0;
    return HimetricToPixels(w, ppiX_);
}

int TVelaPicture::GetHeight() const {
    LONG h = 0;
    if (picture_ == nullptr || FAILED(picture_->get_Height(&h)))
        return 0;
    return HimetricToPixels(h, ppiY_);
}

int TVelaPicture::GetMaxWidth() const {
    if (picture_ == nullptr)
        return 0;
    return screenWidth_ != 0 ? screenWidth_ : GetWidth();
}

int TVelaPicture::GetMaxHeight() const {
    if (picture_ == nullptr)
        return 0;
    return screenHeight_ != 0 ? screenHeight_ : GetHeight();
}

void TVelaPicture::Draw(TCanvas* canvas, const TRect& rect) {
    if (empty_ || picture_ == nullptr || canvas == nullptr)
        return;
    LONG w = 0;
    LONG h = 0;
    picture_->get_Width(&w);
    picture_->get_Height(&h);
    const HDC dc = canvas->GetHandle();
    if (stretch_) {
        picture_->Render(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), 0, h, w, -h,
                         nullptr);
        return;
    }
    const int cx = HimetricToPixels(w, GetDeviceCaps(dc, LOGPIXELSX));
    const int cy = HimetricToPixels(h, GetDeviceCaps(dc, LOGPIXELSY));
    picture_->Render(dc, rect.Left, rect.Top, cx, cy, 0, h, w, -h, nullptr);
}

// ---------------------------------------------------------------------------
// The container's items

TPictureItem::TPictureItem(TPictureCollection* collection)
    : collection_(collection), picture_(std::make_unique<TVelaPicture>()) {}

TPictureItem::~TPictureItem() = default;

void TPictureItem::SetPicture(TVelaPicture* picture) {
    picture_->Assign(picture);
}

int TPictureItem::GetIndex() const {
    return collection_ != nullptr ? collection_->IndexOf(this) : -1;
}

void TPictureItem::Assign(const TPictureItem* source) {
    if (source == nullptr || source == this)
        return;
    Name = source->Name;
    Tag = source->Tag;
    picture_->Assign(source->picture_.get());
}

TPictureItem* TPictureCollection::Add() {
    items_.push_back(std::make_unique<TPictureItem>(this));
    return items_.back().get();
}

TPictureItem* TPictureCollection::Insert(int) {
    return Add();
}

TPictureItem* TPictureCollection::GetItem(int index) const {
    if (index < 0 || index >= Count())
        throw Exception(AnsiString::Format("List index out of bounds (%d)", index));
    return items_[static_cast<size_t>(index)].get();
}

void TPictureCollection::SetItem(int index, const TPictureItem* item) {
    GetItem(index)->Assign(item);
}

void TPictureCollection::Delete(int index) {
    GetItem(index);
    items_.erase(items_.begin() + index);
}

void TPictureCollection::Assign(const TPictureCollection* source) {
    if (source == nullptr || source == this)
        return;
    items_.clear();
    for (const auto& item : source->items_)
        Add()->Assign(item.get());
}

int TPictureCollection::IndexOf(const TPictureItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == item)
            return static_cast<int>(i);
    }
    return -1;
}

bool TPictureCollection::Animate() {
    bool changed = false;
    for (const auto& item : items_)
        changed = item->GetPicture()->Step() || changed;
    return changed;
}

TVelaPictureContainer::TVelaPictureContainer(TComponent* owner)
    : TComponent(owner), items_(std::make_unique<TPictureCollection>(this)) {}

TVelaPictureContainer::~TVelaPictureContainer() = default;

TVelaPicture* TVelaPictureContainer::FindPicture(const AnsiString& name) {
    for (int i = 0; i < items_->Count(); ++i) {
        TPictureItem* item = items_->GetItem(i);
        if (item->Name.UpperCase() == name.UpperCase())
            return item->GetPicture();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// TVelaPictureCache

TVelaPictureCache::TVelaPictureCache() = default;

TVelaPictureCache::~TVelaPictureCache() = default;

TVelaPicture* TVelaPictureCache::AddPicture() {
    pictures_.push_back(std::make_unique<TVelaPicture>());
    return pictures_.back().get();
}

TVelaPicture* TVelaPictureCache::FindPicture(const AnsiString& identifier) {
    for (const auto& picture : pictures_) {
        if (picture->GetID() == identifier)
            return picture.get();
    }
    return nullptr;
}

TVelaPicture* TVelaPictureCache::GetPicture(int index) const {
    if (index < 0 || index >= Count())
        throw Exception(AnsiString::Format("List index out of bounds (%d)", index));
    return pictures_[static_cast<size_t>(index)].get();
}

void TVelaPictureCache::SetPicture(int index, TVelaPicture* picture) {
    GetPicture(index)->Assign(picture);
}

void TVelaPictureCache::ClearPictures() {
    pictures_.clear();
}

bool TVelaPictureCache::Animate() {
    bool changed = false;
    for (const auto& picture : pictures_)
        changed = picture->Step() || changed;
    return changed;
}

// ---------------------------------------------------------------------------
// TVelaImage

TVelaImage::TVelaImage(TComponent* owner)
    : TGraphicControl(owner), picture_(std::make_unique<TVelaPicture>()) {
    SetBounds(GetLeft(), GetTop(), 100, 100);
    picture_->OnChange = [this](TPersistent*) { Invalidate(); };
    picture_->OnFrameChange = [this](TPersistent*) { Invalidate(); };
    picture_->OnDownLoadError = [this](TPersistent*) {
        if (OnDownLoadError)
            OnDownLoadError(this);
    };
    picture_->OnDownLoadComplete = [this](TPersistent*) {
        if (OnDownLoadComplete)
            OnDownLoadComplete(this);
    };
    picture_->OnDownLoadCancel = [this](TPersistent*) {
        if (OnDownLoadCancel)
            OnDownLoadCancel(this);
    };
    picture_->OnDownLoadProgress = [this](TPersistent*) {
        if (OnDownLoadProgress)
            OnDownLoadProgress(this);
    };
}

TVelaImage::~TVelaImage() = default;

void TVelaImage::SetVelaPicture(TVelaPicture* picture) {
    picture_->Assign(picture);
    Invalidate();
}

void TVelaImage::SetPicturePosition(TPicturePosition position) {
    if (position != position_) {
        position_ = position;
        Invalidate();
    }
}

void TVelaImage::Paint() {
    if (picture_->GetEmpty())
        return;
    TCanvas* canvas = GetCanvas();
    const HDC dc = canvas->GetHandle();
    picture_->SetPixelsPerInch(GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY));
    const int pw = picture_->GetWidth();
    const int ph = picture_->GetHeight();
    const int dx = std::max(0, GetWidth() - pw);
    const int dy = std::max(0, GetHeight() - ph);
    const bool stretch = picture_->GetStretch();
    picture_->SetStretch(position_ == bpStretched || position_ == bpTiled);
    switch (position_) {
    case bpTopLeft:
        picture_->Draw(canvas, TRect(0, 0, pw, ph));
        break;
    case bpTopRight:
        picture_->Draw(canvas, TRect(dx, 0, dx + pw, ph));
        break;
    case bpBottomLeft:
        picture_->Draw(canvas, TRect(0, dy, pw, dy + ph));
        break;
    case bpBottomRight:
        picture_->Draw(canvas, TRect(dx, dy, dx + pw, dy + ph));
        break;
    case bpCenter:
        picture_->Draw(canvas, TRect(dx / 2, dy / 2, dx / 2 + pw, dy / 2 + ph));
        break;
    case bpTiled:
        // A picture under one pixel would never cover the control.
        if (pw >= 1 && ph >= 1) {
            for (int y = 0; y < GetHeight(); y += ph) {
                for (int x = 0; x < GetWidth(); x += pw)
                    picture_->Draw(canvas, TRect(x, y, x + pw, y + ph));
            }
        }
        break;
    case bpStretched:
        picture_->Draw(canvas, TRect(0, 0, GetWidth(), GetHeight()));
        break;
    }
    picture_->SetStretch(stretch);
}
