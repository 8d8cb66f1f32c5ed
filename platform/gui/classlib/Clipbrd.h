#pragma once
// The clipboard of the class library, over a replaceable backend: the
// toolkit's clipboard (shared with the native edit widgets and, on a
// desktop, with other programs) or one in memory for tests.
//
// Formats are the platform's numbers; each travels under a MIME type:
//   CF_TEXT         the bytes themselves under a private type, and beside
//                   them the same text as text/plain for other programs
//                   (shown as the display edge shows AnsiStrings). Reading
//                   prefers the private bytes, so text copied inside the
//                   program keeps every byte (a Windows-1252 degree sign
//                   stays 0xB0); text from other programs reads as UTF-8.
//   CF_UNICODETEXT  text/plain, UTF-16 on this side.
//   CF_BITMAP       image/bmp (other programs also get the toolkit's image
//                   types); only through Assign.
//   CF_ENHMETAFILE  image/emf, the enhanced-metafile bytes, and
//   CF_METAFILEPICT image/wmf, a placeable Windows metafile: a metafile put
//                   either way is offered as both; handles hold the bytes.
//   registered      a private MIME type per name (RegisterClipboardFormat);
//                   "HTML Format" travels as text/html.
//   components      a component stream (Filer.h) under the registered
//                   format "Quarvel Component" (ComponentClipboardFormat).
//
// Open/Close nest; the first change within the outermost pair empties the
// clipboard and every change goes into one data object, handed to the
// backend at the last Close. Outside Open/Close each change is a session of
// its own. UI thread only.

#include "Windows.h"

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/GlobalMemory.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The number of a format of the program's own, the same for every name
// that differs only in ASCII case, counting from 0xC000; 0 for an empty
// name.
UINT RegisterClipboardFormatA(const char* name);
inline UINT RegisterClipboardFormat(const char* name) {
    return RegisterClipboardFormatA(name);
}

// What a clipboard holds: bytes per MIME type, in the order they were put.
struct TClipboardData {
    std::vector<std::pair<std::string, std::string>> formats;

    const std::string* Find(const std::string& mime) const;
    void Set(const std::string& mime, std::string bytes);
};

// The registered format under which SetComponent puts components.
UINT ComponentClipboardFormat();

class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    virtual TClipboardData Read() = 0;
    // Replaces the contents with one data object.
    virtual void Write(const TClipboardData& data) = 0;
    // How often the contents were replaced, by anyone, since the backend
    // was made.
    virtual int Changes() = 0;
};

// The toolkit's clipboard (started on first use).
std::shared_ptr<ClipboardBackend> MakeToolkitClipboard();
// A clipboard that lives in this process only.
std::shared_ptr<ClipboardBackend> MakeMemoryClipboard();
std::shared_ptr<ClipboardBackend> GetClipboardBackend();
// Installs a backend and answers the previous one; null restores the
// toolkit's. See ServiceScope for a scoped override.
std::shared_ptr<ClipboardBackend> SetClipboardBackend(std::shared_ptr<ClipboardBackend> backend);

class TBitmap;

class TClipboard : public TPersistent {
public:
    TClipboard();
    ~TClipboard() override;

    void Open();
    void Close();
    void Clear();
    bool HasFormat(UINT format);

    // CF_TEXT; "" when the clipboard holds no text.
    AnsiString GetAsText();
    void SetAsText(const AnsiString& text);
    // Copies the text, cut to size - 1 bytes, with a NUL; answers the bytes
    // copied before the NUL.
    int GetTextBuf(char* buffer, int size);
    void SetTextBuf(const char* buffer);

    // A block with the format's bytes (text formats end in a NUL); null when
    // the clipboard does not hold the format, and for CF_BITMAP. The block
    // belongs to the clipboard and lives until its contents next change.
    HGLOBAL GetAsHandle(UINT format);
    // Takes over the block (it is freed here) and puts its bytes under the
    // format; text formats end at their first NUL.
    void SetAsHandle(UINT format, HGLOBAL value);

    // Puts the component and its children as a component stream, in the
    // session like any other format (so a copy puts it beside its texts).
    void SetComponent(TComponent* component);
    // Reads the component the clipboard holds, made with `owner` (which may
    // be null: the caller then owns it); a control among what is read gets
    // `parent` as its parent when that is a windowed control. Null when the
    // clipboard holds no component; a stream that cannot be read raises
    // the reader's EFilerError and leaves nothing behind.
    TComponent* GetComponent(TComponent* owner, TComponent* parent);

    // Puts a TBitmap, or a TMetafile (as both metafile formats), on the
    // clipboard; anything else raises EConvertError.
    void Assign(const TPersistent* source) override;

protected:
    // Into a TBitmap: the clipboard's picture; into a TMetafile: its
    // metafile. EConvertError when it holds none or the destination is
    // neither.
    void AssignTo(TPersistent* dest) const override;

private:
    TClipboardData Contents() const;
    void Put(const std::string& mime, std::string bytes);
    void FreeHandles();

    int opened_ = 0;
    bool emptied_ = false;
    bool unicodeSet_ = false;
    TClipboardData pending_;
    std::vector<HGLOBAL> handed_;
};

TClipboard* Clipboard();
