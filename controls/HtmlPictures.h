#pragma once
// What formatted text asks of the pictures it names. An image tag's source
// without ":" is looked up by name in a picture container, one holding "://"
// by address in a picture cache; the picture container and cache of the
// controls hand their pictures out through these interfaces, so that the
// renderer depends on nothing else of them. Without a container or a cache
// such images take no room and draw nothing.

#include "platform/gui/Graphics.h"
#include "platform/rtl/AnsiString.h"

class THtmlPicture {
public:
    virtual ~THtmlPicture() = default;

    // True until a picture has been loaded.
    virtual bool GetEmpty() const = 0;
    // The area every frame of the picture fits in, in pixels at 96 per inch.
    virtual int GetMaxWidth() const = 0;
    virtual int GetMaxHeight() const = 0;
    // The number of frames of an animation, -1 for a picture of another kind.
    virtual int GetFrameCount() = 0;
    // Where the selected frame lies within that area.
    virtual int GetFrameLeft() const = 0;
    virtual int GetFrameTop() const = 0;
    // On: Draw stretches the picture into the whole rectangle; off: draws it
    // at its natural size from the rectangle's top-left corner.
    virtual void SetStretch(bool stretch) = 0;
    virtual void Draw(TCanvas* canvas, const TRect& rect) = 0;
    // Off: an address is loaded at once or not at all, never in the
    // background.
    virtual void SetAsynchronous(bool asynchronous) = 0;
    // "RES://name" loads a resource of the program, "FILE://path" a file;
    // any other address leaves the picture empty.
    virtual void LoadFromURL(const AnsiString& address) = 0;
};

// Pictures by name (ignoring case); null when there is none of that name.
class THtmlPictureContainer {
public:
    virtual ~THtmlPictureContainer() = default;
    virtual THtmlPicture* FindPicture(const AnsiString& name) = 0;
};

// Pictures by the identifier they were loaded under (exactly); the renderer
// adds a picture for an address it has not met and loads it there.
class THtmlPictureCache {
public:
    virtual ~THtmlPictureCache() = default;
    virtual THtmlPicture* FindPicture(const AnsiString& identifier) = 0;
    // A new empty picture, kept by the cache.
    virtual THtmlPicture* AddPicture() = 0;
};
