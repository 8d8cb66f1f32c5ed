#include "IniFiles.h"

#include "FileUtils.h"
#include "IniStore.h"
#include "SysUtils.h"

#include <charconv>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace {

bool ParseHex(std::string_view digits, int& value) {
    if (digits.empty()) {
        return false;
    }
    uint64_t parsed = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, 16);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size() || parsed > 0xFFFFFFFFu) {
        return false;
    }
    // Colours and masks are stored as 32-bit patterns: 0xFFFFFFFF is -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(parsed));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// TCustomIniFile

int TCustomIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int def) const {
    const AnsiString text = ReadString(section, ident, AnsiString());
    const std::string_view s = inistore::StripBlanks(text.view());
    int value = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        return ParseHex(s.substr(2), value) ? value : def;
    }
    return TryStrToInt(AnsiString(s), value) ? value : def;
}

void TCustomIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool def) const {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident,
                                 double def) const {
    const AnsiString text = ReadString(section, ident, AnsiString());
    double value = 0;
    return TryStrToFloat(text, value) ? value : def;
}

bool TCustomIniFile::SectionExists(const AnsiString& section) const {
    TStringList keys;
    ReadSection(section, &keys);
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
    TStringList keys;
    ReadSection(section, &keys);
    return keys.IndexOf(ident) >= 0;
}

// ---------------------------------------------------------------------------
// Reading the file

namespace {

// What tells one state of a file from another without reading it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileStamp StampOf(const struct stat& info) {
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The file's bytes as a string list's LoadFromFile reads them; false, with no
// bytes, for a file that is missing or cannot be read (an empty ini). The
// stamp is taken after the bytes were read.
bool LoadBytes(const AnsiString& fileName, std::string& bytes, std::optional<FileStamp>* stamp) {
    bytes.clear();
    try {
        TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        const int64_t size = file.GetSize() - file.GetPosition();
        if (size < 0 || size > std::numeric_limits<int>::max()) {
            throw EReadError("Stream read error");
        }
        bytes.resize(static_cast<std::size_t>(size));
        file.ReadBuffer(bytes.data(), static_cast<int>(size));
        if (stamp) {
            struct stat info {};
            *stamp = ::fstat(file.Handle(), &info) == 0 ? std::optional<FileStamp>(StampOf(info))
                                                        : std::nullopt;
        }
        return true;
    } catch (const EStreamError&) {
        bytes.clear();
        if (stamp) {
            stamp->reset();
        }
        return false;
    }
}

timespec RealTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// Whether a later change to a file can no longer carry the same timestamps:
// the bytes were read starting at `readStart`, longer after the file's last
// change than any file system rounds its times (two seconds on the coarsest).
// The file system stamps with the real clock, not the layer's replaceable
// one.
bool SettledBefore(const FileStamp& stamp, const timespec& readStart) {
    constexpr int64_t kGranularityNs = 2'000'000'000;
    const int64_t changed =
        static_cast<int64_t>(stamp.changed.tv_sec) * 1'000'000'000 + stamp.changed.tv_nsec;
    const int64_t start =
        static_cast<int64_t>(readStart.tv_sec) * 1'000'000'000 + readStart.tv_nsec;
    return start - changed > kGranularityNs;
}

} // namespace

// ---------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const AnsiString& fileName)
    : TCustomIniFile(fileName), store_(std::make_unique<inistore::Store>()) {
    std::string bytes;
    // A missing or unreadable file is an empty one; UpdateFile creates it.
    if (LoadBytes(fileName, bytes, nullptr)) {
        *store_ = inistore::Store(std::move(bytes));
    }
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::Clear() {
    *store_ = inistore::Store();
}

void TMemIniFile::SetStrings(const TStrings* strings) {
    Clear();
    std::size_t bytes = 0;
    for (int i = 0; i < strings->Count(); ++i) {
        bytes += strings->Get(i).size();
    }
    store_->Reserve(bytes);
    for (int i = 0; i < strings->Count(); ++i) {
        store_->AddLine(strings->Get(i).view());
    }
}

void TMemIniFile::GetStrings(TStrings* strings) const {
    strings->Clear();
    store_->ForEachLine([&](std::string_view line) { strings->Add(AnsiString(line)); });
}

void TMemIniFile::UpdateFile() {
    // Written beside the old file and renamed over it: the program writes its
    // settings while it closes, and a full disk then must not cost the user
    // the settings they had.
    ReplaceFileContents(FileName(), store_->Serialize());
}

AnsiString TMemIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                   const AnsiString& def) const {
    const auto value = store_->Find(section.view(), ident.view());
    return value ? AnsiString(*value) : def;
}

void TMemIniFile::WriteString(const AnsiString& section, const AnsiString& ident,
                              const AnsiString& value) {
    store_->Set(section.view(), ident.view(), value.view());
}

// The same text as the base class writes, without the strings between.
void TMemIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
    char digits[16];
    const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    store_->Set(section.view(), ident.view(),
                std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TMemIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
    store_->Set(section.view(), ident.view(), value ? "1" : "0");
}

void TMemIniFile::ReadSection(const AnsiString& section, TStrings* strings) const {
    strings->Clear();
    store_->ForEachKey(section.view(),
                       [&](std::string_view key) { strings->Add(AnsiString(key)); });
}

void TMemIniFile::ReadSections(TStrings* strings) const {
    strings->Clear();
    store_->ForEachSection([&](std::string_view name) { strings->Add(AnsiString(name)); });
}

bool TMemIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
    return store_->Find(section.view(), ident.view()).has_value();
}

void TMemIniFile::EraseSection(const AnsiString& section) {
    store_->EraseSection(section.view());
}

void TMemIniFile::EraseSectionsStartingWith(const AnsiString& prefix) {
    store_->EraseSectionsStartingWith(prefix.view());
}

void TMemIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    store_->DeleteKey(section.view(), ident.view());
}

// ---------------------------------------------------------------------------
// TIniFile

struct TIniFile::Cache {
    inistore::Store store;
    // Null when the file could not be read: such a parse is empty, and
    // looking again costs no read.
    std::optional<FileStamp> stamp;
    // The file was seen unchanged long enough after its last change that its
    // stamp alone tells a later change.
    bool settled = false;
};

TIniFile::TIniFile(const AnsiString& fileName) : TCustomIniFile(fileName) {}

TIniFile::~TIniFile() = default;

inistore::Store& TIniFile::Current() const {
    if (cache_ && cache_->stamp) {
        struct stat info {};
        if (::stat(FileName().c_str(), &info) == 0 && StampOf(info) == *cache_->stamp) {
            if (cache_->settled) {
                return cache_->store;
            }
            // The same stamp may still hide a change: compare the bytes.
            const timespec start = RealTimeNow();
            std::string bytes;
            std::optional<FileStamp> stamp;
            if (LoadBytes(FileName(), bytes, &stamp) && stamp && *stamp == *cache_->stamp &&
                bytes == cache_->store.Text()) {
                cache_->settled = SettledBefore(*stamp, start);
                return cache_->store;
            }
            cache_ = std::make_unique<Cache>(Cache{inistore::Store(std::move(bytes)), stamp,
                                                   stamp && SettledBefore(*stamp, start)});
            return cache_->store;
        }
    }
    const timespec start = RealTimeNow();
    std::string bytes;
    std::optional<FileStamp> stamp;
    LoadBytes(FileName(), bytes, &stamp);
    cache_.reset();
    const bool settled = stamp && SettledBefore(*stamp, start);
    cache_ = std::make_unique<Cache>(Cache{inistore::Store(std::move(bytes)), stamp, settled});
    return cache_->store;
}

void TIniFile::Commit(inistore::Store& changed) {
    std::string text = changed.Serialize();
    // Whatever happens next, the changed parse is no longer the file's.
    cache_.reset();
    ReplaceFileContents(FileName(), text);
    struct stat info {};
    std::optional<FileStamp> stamp;
    if (::stat(FileName().c_str(), &info) == 0) {
        stamp = StampOf(info);
    }
    // Another writer may have replaced the file between the write and the
    // stamp: the parse is not trusted until its bytes were compared.
    cache_ = std::make_unique<Cache>(Cache{inistore::Store(std::move(text)), stamp, false});
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                const AnsiString& def) const {
    std::lock_guard lock(mutex_);
    const auto value = Current().Find(section.view(), ident.view());
    return value ? AnsiString(*value) : def;
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident,
                           const AnsiString& value) {
    std::lock_guard lock(mutex_);
    inistore::Store& store = Current();
    store.Set(section.view(), ident.view(), value.view());
    Commit(store);
}

void TIniFile::ReadSection(const AnsiString& section, TStrings* strings) const {
    std::lock_guard lock(mutex_);
    strings->Clear();
    Current().ForEachKey(section.view(),
                         [&](std::string_view key) { strings->Add(AnsiString(key)); });
}

void TIniFile::ReadSections(TStrings* strings) const {
    std::lock_guard lock(mutex_);
    strings->Clear();
    Current().ForEachSection([&](std::string_view name) { strings->Add(AnsiString(name)); });
}

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
    std::lock_guard lock(mutex_);
    return Current().Find(section.view(), ident.view()).has_value();
}

void TIniFile::EraseSection(const AnsiString& section) {
    std::lock_guard lock(mutex_);
    inistore::Store& store = Current();
    if (store.EraseSection(section.view())) {
        Commit(store);
    }
}

void TIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    std::lock_guard lock(mutex_);
    inistore::Store& store = Current();
    if (store.DeleteKey(section.view(), ident.view())) {
        Commit(store);
    }
}
