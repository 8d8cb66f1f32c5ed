/*
 * Carries text, bitmaps, metafiles, components and registered formats between the program and a
 * clipboard backend as bytes under MIME types. Changes are gathered in a pending data object
 * between the outermost Open and Close, and that Close hands the object to the backend in one
 * write. Reads take the pending object once the session has changed something, and the backend's
 * contents before that. Format numbers are turned into MIME types through a process-wide table of
 * registered names. Blocks handed out stay owned by the clipboard object until it writes new
 * contents or is destroyed.
 */
#include "Clipbrd.h"

#include "Controls.h"
#include "Graphics.h"
#include "GuiToolkit.h"

#include "platform/rtl/Filer.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Our own bytes of CF_TEXT, beside text/plain.
const char kAnsiText[] = "application/x-quarvelviewer-ansi-text";
const char kPlainText[] = "text/plain";
const char kBitmap[] = "image/bmp";
// Metafiles as other programs take them: the enhanced bytes, and a
// placeable Windows metafile.
const char kEmf[] = "image/emf";
const char kWmf[] = "image/wmf";
const char kHtml[] = "text/html";
// Written in lower case because it is compared with the table's lower-cased names.
const char kHtmlFormatName[] = "html format";

std::string LowerAscii(const std::string& text) {
    return AnsiString(text).LowerCase().std_str();
}

// Entries are not removed, so a number once given out keeps its name for the whole run and the
// table's size can serve as the next number.
struct Registered {
    std::mutex mutex;
    // Lower-cased name -> number.
    std::map<std::string, UINT> byName;
};

Registered& TheRegistered() {
    static Registered registered;
    return registered;
}

// The MIME type of a format other than the text formats.
std::string MimeOf(UINT format) {
    if (format == CF_BITMAP)
        return kBitmap;
    if (format == CF_ENHMETAFILE)
        return kEmf;
    if (format == CF_METAFILEPICT)
        return kWmf;
    // The map is keyed by name, so finding a number means walking it. The lock is held throughout,
    // as a registration may add a name meanwhile.
    if (format >= 0xC000) {
        Registered& r = TheRegistered();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const auto& [name, number] : r.byName) {
            if (number == format && name == kHtmlFormatName)
                return kHtml;
            if (number == format) {
                // Any byte of the name may appear; keep the type a token.
                std::string mime = "application/x-quarvelviewer-format-";
                static const char hex[] = "0123456789ABCDEF";
                for (const char ch : name) {
                    const auto c = static_cast<unsigned char>(ch);
                    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                        c == '_') {
                        mime += ch;
                    } else {
                        mime += '%';
                        // Each other byte becomes "%" and two hex digits, so "my format" ends as
                        // "my%20format". "%" itself is escaped too, which keeps two different
                        // names from meeting in one type.
                        mime += hex[c >> 4];
                        mime += hex[c & 15];
                    }
                }
                return mime;
            }
        }
        // A number in the registered range that was not given out has no type; callers take the
        // empty string as "format unknown".
        return std::string();
    }
    return "application/x-quarvelviewer-cf-" + std::to_string(format);
}

std::string FromHandle(HGLOBAL value) {
    const std::size_t size = GlobalSize(value);
    std::string bytes;
    if (size == 0)
        return bytes;
    if (const void* p = GlobalLock(value)) {
        bytes.assign(static_cast<const char*>(p), size);
        GlobalUnlock(value);
    }
    return bytes;
}

// The result is null when the allocation fails. The caller owns the block.
HGLOBAL ToHandle(const std::string& bytes) {
    const HGLOBAL handle = GlobalAlloc(GHND, bytes.size());
    if (handle != nullptr && !bytes.empty()) {
        std::memcpy(GlobalLock(handle), bytes.data(), bytes.size());
        GlobalUnlock(handle);
    }
    return handle;
}

// Nothing but Write changes this clipboard, so counting writes counts every replacement.
class MemoryClipboard : public ClipboardBackend {
public:
    TClipboardData Read() override { return data_; }
    void Write(const TClipboardData& data) override {
        data_ = data;
        ++changes_;
    }
    int Changes() override { return changes_; }

private:
    TClipboardData data_;
    int changes_ = 0;
};

class ToolkitClipboard : public ClipboardBackend {
public:
    ToolkitClipboard() {
        EnsureGuiToolkit();
        // The signal also fires for changes made by other programs, which Write could not count.
        // With counter_ as the context object the connection ends when the backend is destroyed,
        // so the lambda does not run on a dead object.
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &counter_,
                         [this] { ++changes_; });
    }

    TClipboardData Read() override {
        TClipboardData data;
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (mime == nullptr)
            return data;
        // Only the types this program writes are copied; fetching every type another program
        // offers could be slow and nothing here would read them.
        for (const QString& format : mime->formats()) {
            const std::string name = format.toStdString();
            if (name == kPlainText) {
                // Going through text() gives UTF-8 whatever encoding the toolkit received.
                data.Set(name, mime->text().toUtf8().toStdString());
            } else if (name.rfind("application/x-quarvelviewer-", 0) == 0 || name == kBitmap ||
                       name == kEmf || name == kWmf || name == kHtml) {
                data.Set(name, mime->data(format).toStdString());
            }
        }
        // The toolkit can report text without a text/plain entry, for instance for a list of URLs.
        if (data.Find(kPlainText) == nullptr && mime->hasText())
            data.Set(kPlainText, mime->text().toUtf8().toStdString());
        // Another program's picture, as the bitmap format.
        if (data.Find(kBitmap) == nullptr && mime->hasImage()) {
            const QImage image = qvariant_cast<QImage>(mime->imageData());
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // A picture that cannot be decoded or saved leaves the bitmap format absent, not
            // present and empty.
            if (!image.isNull() && image.save(&buffer, "BMP"))
                data.Set(kBitmap, bytes.toStdString());
        }
        return data;
    }

    void Write(const TClipboardData& data) override {
        auto* mime = new QMimeData;
        for (const auto& [name, bytes] : data.formats) {
            const QByteArray qbytes(bytes.data(), static_cast<qsizetype>(bytes.size()));
            if (name == kPlainText) {
                mime->setText(QString::fromUtf8(qbytes));
            } else {
                mime->setData(QString::fromStdString(name), qbytes);
                if (name == kBitmap) {
                    // The decoded image lets the toolkit offer its other image types. Bytes it
                    // cannot decode are still offered as they are under image/bmp.
                    const QImage image = QImage::fromData(qbytes, "BMP");
                    if (!image.isNull())
                        mime->setImageData(image);
                }
            }
        }
        // The clipboard takes the data object over.
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    int Changes() override { return changes_; }

private:
    QObject counter_;
    int changes_ = 0;
};

// The pointer is shared, so a caller still using a backend keeps it alive after another one is
// installed.
struct Backend {
    std::mutex mutex;
    std::shared_ptr<ClipboardBackend> installed;
};

Backend& TheBackend() {
    static Backend backend;
    return backend;
}

} // namespace

UINT RegisterClipboardFormatA(const char* name) {
    if (name == nullptr || *name == '\0')
        return 0;
    Registered& r = TheRegistered();
    std::lock_guard<std::mutex> lock(r.mutex);
    // An existing name keeps its number, because emplace does not overwrite. For a new name the
    // size already counts the entry, hence the - 1: the first name gets 0xC000, the second 0xC001.
    const auto [it, added] = r.byName.emplace(LowerAscii(name), 0);
    if (added)
        it->second = static_cast<UINT>(0xC000 + r.byName.size() - 1);
    return it->second;
}

// The pointer points into formats and is good only until the data is changed or destroyed.
const std::string* TClipboardData::Find(const std::string& mime) const {
    for (const auto& [name, bytes] : formats) {
        if (name == mime)
            return &bytes;
    }
    return nullptr;
}

void TClipboardData::Set(const std::string& mime, std::string bytes) {
    // A type already present is overwritten in its old place, so there is one entry per type and
    // the order stays that of the first put.
    for (auto& [name, stored] : formats) {
        if (name == mime) {
            stored = std::move(bytes);
            return;
        }
    }
    formats.emplace_back(mime, std::move(bytes));
}

std::shared_ptr<ClipboardBackend> MakeToolkitClipboard() {
    return std::make_shared<ToolkitClipboard>();
}

std::shared_ptr<ClipboardBackend> MakeMemoryClipboard() {
    return std::make_shared<MemoryClipboard>();
}

std::shared_ptr<ClipboardBackend> GetClipboardBackend() {
    Backend& b = TheBackend();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The toolkit's clipboard is made only when no backend is installed at first use, so a test
    // that installs its own beforehand does not start the toolkit here.
    if (!b.installed)
        b.installed = MakeToolkitClipboard();
    return b.installed;
}

std::shared_ptr<ClipboardBackend> SetClipboardBackend(std::shared_ptr<ClipboardBackend> backend) {
    Backend& b = TheBackend();
    std::lock_guard<std::mutex> lock(b.mutex);
    std::shared_ptr<ClipboardBackend> previous = std::move(b.installed);
    // A null backend leaves the slot empty, and the next GetClipboardBackend fills it with a new
    // toolkit clipboard.
    b.installed = std::move(backend);
    return previous;
}

// ---------------------------------------------------------------------------

TClipboard::TClipboard() = default;

TClipboard::~TClipboard() {
    FreeHandles();
}

TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}

void TClipboard::FreeHandles() {
    for (HGLOBAL handle : handed_)
        GlobalFree(handle);
    handed_.clear();
}

void TClipboard::Open() {
    // Only the outermost Open resets the session; a nested one must keep what has already been
    // put.
    if (opened_++ == 0) {
        emptied_ = false;
        unicodeSet_ = false;
        pending_ = TClipboardData();
    }
}

void TClipboard::Close() {
    // A Close without an Open is ignored, so the count cannot go below zero. Inner Closes only
    // count down.
    if (opened_ == 0 || --opened_ != 0)
        return;
    // A session that only read has emptied_ false; it writes nothing and leaves the clipboard's
    // contents and the handed out blocks alone.
    if (emptied_) {
        // Handles given out describe the old contents.
        FreeHandles();
        GetClipboardBackend()->Write(pending_);
    }
    // With the flag down, Contents reads the backend again instead of the pending data.
    emptied_ = false;
    pending_ = TClipboardData();
}

void TClipboard::Clear() {
    Open();
    // Setting the flag makes the last Close write even if nothing is put afterwards, which is what
    // empties the backend. Inside a longer session this drops what was put so far.
    emptied_ = true;
    unicodeSet_ = false;
    pending_ = TClipboardData();
    Close();
}

TClipboardData TClipboard::Contents() const {
    // Within a session that has changed something, the reader sees its own puts, which the backend
    // does not have yet.
    return emptied_ ? pending_ : GetClipboardBackend()->Read();
}

void TClipboard::Put(const std::string& mime, std::string bytes) {
    // The inner pair makes a lone Put a session of its own, written at once; inside an outer pair
    // it only adds to the pending data.
    Open();
    if (!emptied_) {
        // The first change of a session empties the clipboard.
        emptied_ = true;
        unicodeSet_ = false;
        pending_ = TClipboardData();
    }
    pending_.Set(mime, std::move(bytes));
    Close();
}

bool TClipboard::HasFormat(UINT format) {
    const TClipboardData data = Contents();
    // Either text type is enough, since each text format can be produced from the other.
    if (format == CF_TEXT || format == CF_UNICODETEXT)
        return data.Find(kAnsiText) != nullptr || data.Find(kPlainText) != nullptr;
    // Each metafile kind is offered as the other.
    if (format == CF_ENHMETAFILE || format == CF_METAFILEPICT)
        return data.Find(kEmf) != nullptr || data.Find(kWmf) != nullptr;
    const std::string mime = MimeOf(format);
    return !mime.empty() && data.Find(mime) != nullptr;
}

AnsiString TClipboard::GetAsText() {
    const TClipboardData data = Contents();
    if (const std::string* bytes = data.Find(kAnsiText))
        return AnsiString(*bytes);
    if (const std::string* utf8 = data.Find(kPlainText))
        return AnsiString(*utf8);
    return AnsiString();
}

void TClipboard::SetAsText(const AnsiString& text) {
    // Both puts must share one session. Without this pair the second Put would start a new session
    // and replace the private bytes with text/plain alone.
    Open();
    Put(kAnsiText, text.std_str());
    // A UTF-16 text put in the same session is the better text/plain.
    if (!unicodeSet_)
        Put(kPlainText, text.ToDisplayUtf8());
    Close();
}

int TClipboard::GetTextBuf(char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    const AnsiString text = GetAsText();
    // One byte is kept for the NUL: with "Hello" and a size of 4, "Hel" and the NUL are written
    // and 3 is returned. A size of 1 writes just the NUL.
    const int count = std::min(text.Length(), size - 1);
    if (count > 0)
        std::memcpy(buffer, text.data(), static_cast<std::size_t>(count));
    buffer[count] = '\0';
    return count;
}

void TClipboard::SetTextBuf(const char* buffer) {
    SetAsText(AnsiString(buffer));
}

HGLOBAL TClipboard::GetAsHandle(UINT format) {
    // The pointers that Find returns below point into this local copy, so it must outlive them.
    const TClipboardData data = Contents();
    std::string bytes;
    if (format == CF_TEXT) {
        // GetAsText answers "" both for empty text and for none, so presence is tested first.
        // Empty text gives a block holding only the NUL.
        if (!HasFormat(CF_TEXT))
            return nullptr;
        bytes = GetAsText().std_str();
        bytes += '\0';
    } else if (format == CF_UNICODETEXT) {
        const std::string* utf8 = data.Find(kPlainText);
        const std::string* ansi = data.Find(kAnsiText);
        if (utf8 == nullptr && ansi == nullptr)
            return nullptr;
        const WideString wide =
            Utf8DecodeWide(AnsiString(utf8 != nullptr ? *utf8 : AnsiString(*ansi).ToDisplayUtf8()));
        // The size is counted in bytes: "ab" takes 4, and the two NUL bytes appended next make 6.
        bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
        bytes.append(sizeof(char16_t), '\0');
    } else if (format == CF_BITMAP) {
        return nullptr;
    } else if (format == CF_ENHMETAFILE || format == CF_METAFILEPICT) {
        const bool enhanced = format == CF_ENHMETAFILE;
        // Stored bytes of the wanted kind go out unchanged; only when that kind is absent is the
        // other one loaded and converted.
        if (const std::string* own = data.Find(enhanced ? kEmf : kWmf)) {
            bytes = *own;
        } else if (const std::string* other = data.Find(enhanced ? kWmf : kEmf)) {
            TMetafile metafile;
            if (!metafile.LoadFromBytes(*other))
                return nullptr;
            bytes = enhanced ? metafile.EnhancedBytes() : metafile.PlaceableBytes();
        } else {
            return nullptr;
        }
    } else {
        const std::string mime = MimeOf(format);
        const std::string* stored = mime.empty() ? nullptr : data.Find(mime);
        if (stored == nullptr)
            return nullptr;
        bytes = *stored;
    }
    const HGLOBAL handle = ToHandle(bytes);
    // Each call makes a new block and records it here, so FreeHandles can release it later. The
    // caller must not free it.
    if (handle != nullptr)
        handed_.push_back(handle);
    return handle;
}

void TClipboard::SetAsHandle(UINT format, HGLOBAL value) {
    // The bytes are copied out before the block is freed, so the block is released on every path
    // below, also when the format is refused.
    std::string bytes = FromHandle(value);
    GlobalFree(value);
    if (format == CF_TEXT) {
        // Without a NUL, find answers npos and substr keeps all the bytes.
        SetAsText(AnsiString(bytes.substr(0, bytes.find('\0'))));
    } else if (format == CF_UNICODETEXT) {
        // An odd last byte is dropped: 7 bytes give 3 units.
        std::u16string wide(bytes.size() / 2, u'\0');
        if (!wide.empty())
            std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(char16_t));
        wide = wide.substr(0, wide.find(u'\0'));
        Open();
        Put(kPlainText, Utf8EncodeWide(WideString(wide)).std_str());
        // The flag is set after Put, because the first Put of a session clears it. It keeps a
        // later SetAsText in this session from overwriting the UTF-16 text.
        unicodeSet_ = true;
        Close();
    } else if (format == CF_ENHMETAFILE || format == CF_METAFILEPICT) {
        TMetafile metafile;
        // A metafile that loads goes through Assign and is offered in both kinds; bytes that do
        // not load are kept under the one type they were given for.
        if (metafile.LoadFromBytes(bytes)) {
            Assign(&metafile);
        } else {
            Put(MimeOf(format), std::move(bytes));
        }
    } else {
        const std::string mime = MimeOf(format);
        if (mime.empty() || format == CF_BITMAP)
            return;
        Put(mime, std::move(bytes));
    }
}

UINT ComponentClipboardFormat() {
    // Registered once, on first use; later calls return the same number.
    static const UINT format = RegisterClipboardFormatA("Quarvel Component");
    return format;
}

void TClipboard::SetComponent(TComponent* component) {
    TMemoryStream stream;
    TWriter writer(&stream);
    writer.WriteComponent(component);
    const auto* bytes = reinterpret_cast<const char*>(stream.Memory());
    Put(MimeOf(ComponentClipboardFormat()),
        std::string(bytes, static_cast<std::size_t>(stream.GetSize())));
}

TComponent* TClipboard::GetComponent(TComponent* owner, TComponent* parent) {
    const TClipboardData data = Contents();
    const std::string* bytes = data.Find(MimeOf(ComponentClipboardFormat()));
    if (bytes == nullptr)
        return nullptr;
    TMemoryStream stream;
    stream.WriteBuffer(bytes->data(), static_cast<int>(bytes->size()));
    // Writing left the position at the end, and the reader must start at the first byte.
    stream.SetPosition(0);
    TReader reader(&stream);
    // Held here so that the component is destroyed if setting its parent throws; release then
    // passes it to the caller.
    std::unique_ptr<TComponent> read(reader.ReadComponent(owner));
    auto* control = dynamic_cast<TControl*>(read.get());
    auto* windowed = dynamic_cast<TWinControl*>(parent);
    if (control != nullptr && windowed != nullptr)
        control->SetParent(windowed);
    return read.release();
}

void TClipboard::Assign(const TPersistent* source) {
    if (const auto* metafile = dynamic_cast<const TMetafile*>(source)) {
        // Checked before Open, so the exception neither leaves a session open nor empties the
        // clipboard.
        if (metafile->GetEmpty())
            throw EConvertError("Cannot put an empty metafile on the clipboard");
        // Both kinds, the enhanced one first.
        Open();
        Put(kEmf, metafile->EnhancedBytes());
        Put(kWmf, metafile->PlaceableBytes());
        Close();
        return;
    }
    auto* bitmap = dynamic_cast<const TBitmap*>(source);
    if (bitmap == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    TMemoryStream stream;
    // Saving does not change the picture, whatever the signature says.
    const_cast<TBitmap*>(bitmap)->SaveToStream(&stream);
    Put(kBitmap, std::string(reinterpret_cast<const char*>(stream.Memory()),
                             static_cast<std::size_t>(stream.GetSize())));
}

void TClipboard::AssignTo(TPersistent* dest) const {
    if (auto* metafile = dynamic_cast<TMetafile*>(dest)) {
        const TClipboardData data = Contents();
        const std::string* emf = data.Find(kEmf);
        const std::string* wmf = data.Find(kWmf);
        // The enhanced bytes are tried first. The Windows metafile is used when they are absent or
        // do not load, and the exception comes only when both fail.
        if ((emf == nullptr || !metafile->LoadFromBytes(*emf)) &&
            (wmf == nullptr || !metafile->LoadFromBytes(*wmf)))
            throw EConvertError("The clipboard holds no metafile");
        return;
    }
    auto* bitmap = dynamic_cast<TBitmap*>(dest);
    if (bitmap == nullptr) {
        TPersistent::AssignTo(dest);
        return;
    }
    const TClipboardData data = Contents();
    const std::string* bytes = data.Find(kBitmap);
    if (bytes == nullptr)
        throw EConvertError("The clipboard holds no picture");
    TMemoryStream stream;
    stream.Write(bytes->data(), static_cast<int>(bytes->size()));
    stream.SetPosition(0);
    bitmap->LoadFromStream(&stream);
}
