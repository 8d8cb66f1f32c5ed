#include "Resources.h"

#include "platform/rtl/Classes.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The resources compiled into the layer's library, registered before the
// first look-up (a static library would otherwise drop their initialisers).
static void RegisterProgramResources() {
    Q_INIT_RESOURCE(bitmaps);
    Q_INIT_RESOURCE(cursors);
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(strings);
    Q_INIT_RESOURCE(rcdata);
}

namespace {

int moduleMarker = 0;

std::string Lower(const std::string& text) {
    return AnsiString(text).LowerCase().std_str();
}

// A cursor or icon. The program asks for all of its cursors as it starts
// and shows few of them, mostly later: an XPM file whose header agrees with
// its strings is decoded when its picture is first asked for.
struct Picture {
    TResourceImage image;
    QByteArray pending; // the XPM file's bytes until then
    QString path;
};

struct Index {
    std::mutex mutex;
    bool registered = false;
    // Kind folder -> lower-cased base name -> resource path, for the kinds
    // looked up so far.
    std::map<std::string, std::map<std::string, QString>> files;
    // Lower-cased text name -> text, from every strings/ file.
    std::map<std::string, std::string> texts;
    // Loaded cursors and icons by lower-cased name; the handles are their
    // addresses.
    std::map<std::string, std::unique_ptr<Picture>> cursors;
    std::map<std::string, std::unique_ptr<Picture>> icons;
    std::set<const void*> cursorHandles;
    std::set<const void*> iconHandles;
    // Raw-data resources read so far by lower-cased name; the handles are
    // their addresses.
    std::map<std::string, std::unique_ptr<std::string>> raw;
    std::set<const void*> rawHandles;
};

QByteArray ReadResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ReadTexts(Index& index, const QByteArray& bytes) {
    const std::string text = bytes.toStdString();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == ';' || equals == std::string::npos || equals == 0)
            continue;
        index.texts.emplace(Lower(line.substr(0, equals)), line.substr(equals + 1));
    }
}

Index& TheIndex() {
    static Index index;
    std::lock_guard<std::mutex> lock(index.mutex);
    if (!index.registered) {
        RegisterProgramResources();
        index.registered = true;
    }
    return index;
}

// The files of one kind, listed when the kind is first looked up (the
// index's mutex held): a program that shows a form with its icon reads the
// icons' folder only, not the bitmaps' and the texts' as well.
const std::map<std::string, QString>& FilesOf(Index& index, const char* kind) {
    if (const auto it = index.files.find(kind); it != index.files.end())
        return it->second;
    auto& files = index.files[kind];
    QDirIterator it(QString(":/") + kind, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::string base = Lower(QFileInfo(path).completeBaseName().toStdString());
        // The first of two files that differ in case or extension counts.
        files.emplace(base, path);
        if (std::string(kind) == "strings")
            ReadTexts(index, ReadResource(path));
    }
    return files;
}

const QString* Find(Index& index, const char* kind, const std::string& name) {
    const auto& files = FilesOf(index, kind);
    const auto it = files.find(Lower(name));
    return it == files.end() ? nullptr : &it->second;
}

// The hot spot of an XPM header: "w h colours chars x y".
POINT XpmHotspot(const QByteArray& bytes) {
    const int brace = bytes.indexOf('{');
    const int open = bytes.indexOf('"', brace < 0 ? 0 : brace);
    const int close = open < 0 ? -1 : bytes.indexOf('"', open + 1);
    if (open < 0 || close < 0)
        return POINT{0, 0};
    const std::string header = bytes.mid(open + 1, close - open - 1).toStdString();
    int w = 0, h = 0, colours = 0, chars = 0, x = 0, y = 0;
    if (std::sscanf(header.c_str(), "%d %d %d %d %d %d", &w, &h, &colours, &chars, &x, &y) == 6 &&
        x >= 0 && y >= 0 && x < w && y < h)
        return POINT{x, y};
    return POINT{0, 0};
}

// The strings of an XPM file as the toolkit's reader of XPM files takes
// them: after the first line (at most 199 bytes of it, as much as the reader
// reads of it), the text between each pair of double quotes in turn, with no
// regard to C's escapes or comments. None when the file does not start with
// the XPM mark.
std::vector<QByteArray> XpmStrings(const QByteArray& bytes) {
    std::vector<QByteArray> strings;
    if (!bytes.startsWith("/* XPM"))
        return strings;
    const qsizetype newline = bytes.indexOf('\n');
    qsizetype at = std::min<qsizetype>(newline < 0 ? bytes.size() : newline + 1, 199);
    while (true) {
        const qsizetype open = bytes.indexOf('"', at);
        const qsizetype close = open < 0 ? -1 : bytes.indexOf('"', open + 1);
        if (close < 0)
            return strings;
        strings.push_back(bytes.mid(open + 1, close - open - 1));
        at = close + 1;
    }
}

// Whether the strings are as many as the header (the first of them)
// announces: the array decoder reads as many as it is told to.
bool XpmHeaderAgrees(const std::vector<QByteArray>& strings) {
    int w = 0, h = 0, colours = 0, chars = 0;
    return !strings.empty() &&
           std::sscanf(strings[0].constData(), "%d %d %d %d", &w, &h, &colours, &chars) == 4 &&
           w > 0 && h > 0 && colours > 0 && chars > 0 &&
           strings.size() >= 1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(h);
}

// Decodes an XPM file through the toolkit's decoder of XPM arrays, the one
// its reader of XPM files uses as well. Any reader, even one told its
// format, first lists the image plugins the toolkit has (it reads their
// folder and maps each plugin's file to read its keys), which cost a
// window's first icon more than its decode. False, for the reader to try,
// when the strings are fewer than the header announces: the array decoder
// reads as many as it is told to.
bool DecodeXpm(const QByteArray& bytes, QImage& image) {
    std::vector<QByteArray> strings = XpmStrings(bytes);
    if (!XpmHeaderAgrees(strings))
        return false;
    std::vector<const char*> array;
    array.reserve(strings.size() + 1);
    for (const QByteArray& s : strings)
        array.push_back(s.constData());
    array.push_back(nullptr);
    image = QImage(array.data());
    return !image.isNull();
}

// Decodes a resource by the format its extension names, with the toolkit's
// built-in decoder. A reader left to detect formats first loads every image
// plugin the toolkit has, to ask each whether it knows the bytes, which
// costs a start of the program more than the picture itself; only bytes the
// named decoder refuses are left to that search.
bool DecodeResource(const QByteArray& bytes, const QString& path, QImage& image) {
    if (path.endsWith(".xpm", Qt::CaseInsensitive) && DecodeXpm(bytes, image))
        return true;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read(&image) || image.loadFromData(bytes);
}

// Decodes the bytes into the picture; false when they are no picture.
bool DecodeInto(Picture& picture, const QByteArray& bytes, const QString& path) {
    QImage image;
    if (!DecodeResource(bytes, path, image))
        return false;
    image = image.convertToFormat(QImage::Format_ARGB32);
    picture.image.width = image.width();
    picture.image.height = image.height();
    picture.image.pixels.reserve(static_cast<std::size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        picture.image.pixels.insert(picture.image.pixels.end(), row, row + image.width());
    }
    if (path.endsWith(".xpm", Qt::CaseInsensitive))
        picture.image.hotspot = XpmHotspot(bytes);
    return true;
}

// A picture whose decoding may wait (the XPM files whose header agrees with
// their strings, as the program's own do); any other is decoded now, so that
// bytes no decoder takes give no handle.
std::unique_ptr<Picture> LoadPicture(const QString& path) {
    QByteArray bytes = ReadResource(path);
    auto picture = std::make_unique<Picture>();
    picture->path = path;
    if (path.endsWith(".xpm", Qt::CaseInsensitive) && XpmHeaderAgrees(XpmStrings(bytes))) {
        picture->pending = std::move(bytes);
        return picture;
    }
    if (!DecodeInto(*picture, bytes, path))
        return nullptr;
    return picture;
}

// The picture, decoded now if it waited (the index's mutex held); null when
// the decoders refused strings whose header agreed with them.
const TResourceImage* DecodedImage(Picture& picture) {
    if (!picture.pending.isNull()) {
        const QByteArray bytes = std::move(picture.pending);
        picture.pending = QByteArray();
        if (!DecodeInto(picture, bytes, picture.path))
            picture.image = TResourceImage();
    }
    return picture.image.pixels.empty() ? nullptr : &picture.image;
}

// Loads once per name; null when there is no such picture.
const Picture* Loaded(Index& index, const char* kind,
                      std::map<std::string, std::unique_ptr<Picture>>& cache,
                      std::set<const void*>& handles, const char* name) {
    std::lock_guard<std::mutex> lock(index.mutex);
    const std::string key = Lower(name);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second.get();
    const QString* path = Find(index, kind, key);
    if (path == nullptr)
        return nullptr;
    std::unique_ptr<Picture> picture = LoadPicture(*path);
    if (!picture)
        return nullptr;
    const Picture* handle = picture.get();
    handles.insert(handle);
    cache.emplace(key, std::move(picture));
    return handle;
}

// A resource number stands for the name made of its digits.
std::string NameOf(const char* name) {
    const auto number = reinterpret_cast<uintptr_t>(name);
    return number <= 0xFFFF ? std::to_string(number) : std::string(name);
}

bool IsNamed(const char* name) {
    // Small numbers stand for resources by number, which the program has
    // none of apart from the system's cursors.
    return name != nullptr && reinterpret_cast<uintptr_t>(name) > 0xFFFF;
}

bool ImageOf(Index& index, const std::set<const void*>& handles, const void* handle,
             TResourceImage& image) {
    std::lock_guard<std::mutex> lock(index.mutex);
    if (handles.count(handle) == 0)
        return false;
    // The handles are the index's own pictures.
    const TResourceImage* decoded = DecodedImage(*static_cast<Picture*>(const_cast<void*>(handle)));
    if (decoded == nullptr)
        return false;
    image = *decoded;
    return true;
}

} // namespace

HINSTANCE HInstance = reinterpret_cast<HINSTANCE>(&moduleMarker);

bool LoadResourceBitmapPng(const AnsiString& name, std::string& png) {
    Index& index = TheIndex();
    QByteArray bytes;
    {
        std::lock_guard<std::mutex> lock(index.mutex);
        const QString* path = Find(index, "bitmaps", name.std_str());
        if (path == nullptr)
            return false;
        const QByteArray stored = ReadResource(*path);
        // A stored PNG is handed on as it is: decoding it only to encode the
        // same pixels again cost the program's start more than all else its
        // splash does. Its header is read to make sure it is one.
        if (stored.startsWith("\x89PNG\r\n\x1a\n")) {
            QBuffer header;
            header.setData(stored);
            header.open(QIODevice::ReadOnly);
            QImageReader reader(&header, "png");
            reader.setAutoDetectImageFormat(false);
            if (reader.size().isEmpty())
                return false;
            png.assign(stored.constData(), static_cast<size_t>(stored.size()));
            return true;
        }
        QImage image;
        if (!DecodeResource(stored, *path, image))
            return false;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
    }
    png.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

HCURSOR LoadResourceCursor(HINSTANCE instance, const char* name) {
    if (name == nullptr)
        return nullptr;
    if (!IsNamed(name)) {
        if (const HCURSOR system = LoadCursorA(instance, name))
            return system;
    }
    Index& index = TheIndex();
    const std::string named = NameOf(name);
    const Picture* picture =
        Loaded(index, "cursors", index.cursors, index.cursorHandles, named.c_str());
    return picture == nullptr ? nullptr : reinterpret_cast<HCURSOR>(const_cast<Picture*>(picture));
}

HICON LoadIconA(HINSTANCE, const char* name) {
    if (!IsNamed(name))
        return nullptr;
    Index& index = TheIndex();
    const Picture* picture = Loaded(index, "icons", index.icons, index.iconHandles, name);
    return picture == nullptr ? nullptr : reinterpret_cast<HICON>(const_cast<Picture*>(picture));
}

bool GetResourceCursorImage(HCURSOR cursor, TResourceImage& image) {
    Index& index = TheIndex();
    return ImageOf(index, index.cursorHandles, cursor, image);
}

bool GetResourceIconImage(HICON icon, TResourceImage& image) {
    Index& index = TheIndex();
    return ImageOf(index, index.iconHandles, icon, image);
}

AnsiString LoadResourceString(const AnsiString& name) {
    Index& index = TheIndex();
    std::lock_guard<std::mutex> lock(index.mutex);
    FilesOf(index, "strings");
    const auto it = index.texts.find(Lower(name.std_str()));
    return it == index.texts.end() ? AnsiString() : AnsiString(it->second);
}

HRSRC FindResourceA(HMODULE, const char* name, const char* type) {
    if (name == nullptr || type != RT_RCDATA)
        return nullptr;
    Index& index = TheIndex();
    std::lock_guard<std::mutex> lock(index.mutex);
    const std::string key = Lower(NameOf(name));
    if (const auto it = index.raw.find(key); it != index.raw.end())
        return reinterpret_cast<HRSRC>(it->second.get());
    const QString* path = Find(index, "rcdata", key);
    if (path == nullptr)
        return nullptr;
    const QByteArray bytes = ReadResource(*path);
    auto data = std::make_unique<std::string>(bytes.constData(), static_cast<size_t>(bytes.size()));
    const HRSRC handle = reinterpret_cast<HRSRC>(data.get());
    index.rawHandles.insert(data.get());
    index.raw.emplace(key, std::move(data));
    return handle;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    Index& index = TheIndex();
    std::lock_guard<std::mutex> lock(index.mutex);
    return index.rawHandles.count(resource) != 0 ? reinterpret_cast<HGLOBAL>(resource) : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    Index& index = TheIndex();
    std::lock_guard<std::mutex> lock(index.mutex);
    if (index.rawHandles.count(resource) == 0)
        return 0;
    return static_cast<DWORD>(reinterpret_cast<const std::string*>(resource)->size());
}

const void* LockResource(HGLOBAL resource) {
    Index& index = TheIndex();
    std::lock_guard<std::mutex> lock(index.mutex);
    if (index.rawHandles.count(resource) == 0)
        return nullptr;
    return reinterpret_cast<const std::string*>(resource)->data();
}

TResourceStream::TResourceStream(HINSTANCE instance, const AnsiString& name, const char* type) {
    Load(instance, name.c_str(), type);
}

TResourceStream::TResourceStream(HINSTANCE instance, int id, const char* type) {
    const std::string digits = std::to_string(id);
    Load(instance, digits.c_str(), type);
}

void TResourceStream::Load(HINSTANCE instance, const char* name, const char* type) {
    const HRSRC resource = FindResourceA(instance, name, type);
    if (resource == nullptr)
        throw EResNotFound(AnsiString("Resource ") + AnsiString(NameOf(name)) + " not found");
    const void* bytes = LockResource(LoadResource(instance, resource));
    const DWORD size = SizeofResource(instance, resource);
    if (size > 0)
        WriteBuffer(bytes, static_cast<int>(size));
    SetPosition(0);
}
