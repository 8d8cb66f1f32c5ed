/*
 * Serves registry keys and values from an in-memory copy of one settings file and writes changes
 * back by replaying them. Work on keys and values reaches that copy through Loaded, which creates
 * it on first use and rereads the file when its identity changed and nothing is pending. A change
 * goes through Record, which applies it to the copy and queues it. Flush later takes the lock,
 * parses the file afresh, replays the queue in order and replaces the file. The open key is just a
 * path string, so no descriptor or lock is held between calls.
 */
#include "Registry.h"

#include "FileUtils.h"
#include "Locations.h"
#include "RegistryStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using registrystore::Value;
using registrystore::ValueType;

namespace {

// A settings file this large was not written by this program; reading it
// whole would cost the memory of a data file.
constexpr off_t kLargestStore = 16 * 1024 * 1024;

// What tells one state of the file from another without reading it. A replacement by rename shows
// up as a new inode, an edit in place as a new size or time. The default size of -1 matches no
// real file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileIdentity IdentityOf(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

enum class ReadResult { Read, Missing, Refused };

// Reads the whole file unless it is missing (an empty store), too large or
// unreadable (a store that must not be replaced).
ReadResult ReadStoreFile(const std::string& path, std::string& text, FileIdentity& identity,
                         std::string& why) {
    // Both outputs are reset first, so a missing file leaves empty text, which parses as an empty
    // store.
    text.clear();
    identity = FileIdentity{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadResult::Missing;
        why = std::strerror(errno);
        return ReadResult::Refused;
    }
    struct stat info {};
    ReadResult result = ReadResult::Read;
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
        result = ReadResult::Refused;
    } else if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
        result = ReadResult::Refused;
    } else if (info.st_size > kLargestStore) {
        why = "larger than 16 MiB";
        result = ReadResult::Refused;
    } else {
        // Taken from the open descriptor before the first read: if the file changes during the
        // read, the kept identity is the older one and the next comparison notices the difference.
        identity = IdentityOf(info);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::strerror(errno);
                result = ReadResult::Refused;
                break;
            }
            if (n == 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
            // It grew while being read.
            if (static_cast<off_t>(text.size()) > kLargestStore) {
                why = "larger than 16 MiB";
                result = ReadResult::Refused;
                break;
            }
        }
    }
    ::close(fd);
    // A read that failed half-way must not leave a partial text behind, since Read parses whatever
    // is returned here.
    if (result == ReadResult::Refused)
        text.clear();
    return result;
}

// Empty when the file cannot be examined. Read keeps the same empty state for a missing file, so a
// store that is still missing compares equal and is not read again.
std::optional<FileIdentity> CurrentIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return IdentityOf(info);
}

// One change made through this object, replayed onto the file as it is
// when the changes are written.
struct Change {
    enum Kind { CreateKey, SetValue, DeleteKey, DeleteValue } kind;
    // Already normalised by the caller; for DeleteValue only the name in value counts, and the two
    // key changes ignore value altogether.
    std::string path;
    Value value;
};

// Holds the lock file's lock while it lives.
class StoreLock {
public:
    // Waits until the lock is free. The lock sits on a separate file because the store file itself
    // is replaced: a lock on the old inode would not stop a program that opens the new one. With
    // flock, two objects in one process exclude each other too, as each opens the file for itself.
    explicit StoreLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                ::close(fd_);
                // Leaves the destructor nothing to unlock or close.
                fd_ = -1;
                return;
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// Used both for the copy in memory and for the freshly read file in Flush, so the two take a
// change in the same way.
void Apply(registrystore::Store& store, const Change& change) {
    switch (change.kind) {
    case Change::CreateKey:
        store.CreateKey(change.path);
        break;
    case Change::SetValue:
        store.SetValue(change.path, change.value);
        break;
    case Change::DeleteKey:
        store.DeleteKey(change.path);
        break;
    case Change::DeleteValue:
        store.DeleteValue(change.path, change.value.name);
        break;
    }
}

// The format must hold exactly one %s, which receives the name.
[[noreturn]] void Raise(const char* format, const std::string& name) {
    throw ERegistryException(AnsiString::Format(format, name.c_str()));
}

} // namespace

// The file's last known state together with the changes not yet written. While pending is not
// empty, keys already shows those changes but the file does not.
struct TRegistry::Store {
    std::string folder;
    std::string file;
    bool known = false; // read at least once
    bool readOnly = false;
    std::string whyReadOnly;
    // Empty when the last read found no file or refused it. A refused file that can still be
    // examined therefore differs from this and is read again at the next access, which lifts
    // readOnly once the file is readable.
    std::optional<FileIdentity> identity;
    registrystore::Store keys;
    std::vector<Change> pending;

    // Replaces keys wholesale, so it must run only while pending is empty; otherwise changes
    // already shown to the caller would vanish from memory. A refused file gives empty text and so
    // an empty, read-only store.
    void Read() {
        std::string text;
        FileIdentity id;
        const ReadResult result = ReadStoreFile(file, text, id, whyReadOnly);
        readOnly = result == ReadResult::Refused;
        identity = result == ReadResult::Read ? std::optional<FileIdentity>(id) : std::nullopt;
        keys = registrystore::Store::Parse(text);
        known = true;
    }

    void Record(Change change) {
        // Applied before it is queued: if the store throws, nothing is left in the queue that
        // memory does not show.
        Apply(keys, change);
        pending.push_back(std::move(change));
    }

    // On failure to lock or to replace the file, pending is kept and a later flush tries again. A
    // file that is refused drops the changes instead.
    void Flush() {
        if (pending.empty())
            return;
        StoreLock lock(file + ".lock");
        if (lock.Error() != 0) {
            throw ERegistryException(AnsiString::Format("Cannot lock the settings store \"%s\": %s",
                                                        file.c_str(), std::strerror(lock.Error())));
        }
        // Read again under the lock, since another program may have written after our last read.
        // If we read x=1, set y=2, and the file meanwhile became x=5, the result holds x=5 and
        // y=2.
        std::string text;
        FileIdentity id;
        std::string why;
        const ReadResult result = ReadStoreFile(file, text, id, why);
        if (result == ReadResult::Refused) {
            readOnly = true;
            whyReadOnly = why;
            pending.clear();
            throw ERegistryException(AnsiString::Format(
                "The settings store \"%s\" is read-only: %s", file.c_str(), why.c_str()));
        }
        // Replayed in the order they were made: a key deleted and then given a value ends up with
        // just that value.
        registrystore::Store merged = registrystore::Store::Parse(text);
        for (const Change& change : pending)
            Apply(merged, change);
        if (result == ReadResult::Missing) {
            // Settings are the user's own business: a new store is private.
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            // A failed open is not reported here; the replacement below decides whether the flush
            // succeeds.
            if (fd >= 0)
                ::close(fd);
        }
        try {
            ReplaceFileContents(AnsiString(file), merged.Serialize());
        } catch (const Exception& e) {
            throw ERegistryException(e.Message);
        }
        // Reached only after the file was replaced, so memory, queue and identity move on
        // together. Taking the identity while the lock is held keeps our own write from looking
        // like someone else's.
        keys = std::move(merged);
        pending.clear();
        identity = CurrentIdentity(file);
    }
};

TRegistry::TRegistry() = default;

// Flushes even when an update was never ended, as updating_ is not looked at. The exception stops
// here because a destructor must not let it out.
TRegistry::~TRegistry() {
    if (!store_)
        return;
    try {
        store_->Flush();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message.c_str());
    }
}

TRegistry::Store& TRegistry::Loaded() {
    if (!store_) {
        store_ = std::make_unique<Store>();
        store_->folder = ConfigDir().std_str();
        // The name is appended as it stands, so the folder has to end in a separator.
        store_->file = store_->folder + "registry";
    }
    Store& s = *store_;
    // Another program may have written since: look again while nothing of
    // ours waits to be written.
    if (!s.known || (s.pending.empty() && CurrentIdentity(s.file) != s.identity))
        s.Read();
    return s;
}

// If closing raises, the root stays as it was, though the key is already closed.
void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    rootKey_ = root;
}

AnsiString TRegistry::GetCurrentPath() const {
    return open_ ? AnsiString(currentPath_) : AnsiString();
}

// With "Soft\App" open, "Win" gives "Soft\App\Win" and "\Win" gives "Win". An empty key gives the
// open key itself, and with none open a relative path starts at the root.
std::string TRegistry::Resolve(const AnsiString& key) const {
    const std::string& text = key.std_str();
    if (!text.empty() && text.front() == '\\')
        return registrystore::Store::Normalize(text);
    if (!open_)
        return registrystore::Store::Normalize(text);
    return registrystore::Store::Normalize(currentPath_ + "\\" + text);
}

// The pointer refers to currentPath_ and changes with it, so it is used at once and not kept
// across OpenKey or CloseKey. Null means a foreign root, while an empty path means the root key.
const std::string* TRegistry::ValuePath() const {
    static const std::string root;
    if (rootKey_ != HKEY_CURRENT_USER)
        return nullptr;
    return open_ ? &currentPath_ : &root;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    // Resolved before CloseKey, which clears the path that a relative key is based on.
    const std::string path = Resolve(key);
    CloseKey();
    if (rootKey_ != HKEY_CURRENT_USER)
        return false;
    Store& s = Loaded();
    if (!s.keys.KeyExists(path)) {
        if (!canCreate || s.readOnly)
            return false;
        // A key that exists only through deeper keys does not come here; it gets a section of its
        // own when a value is set in it.
        s.Record(Change{Change::CreateKey, path, {}});
    }
    open_ = true;
    currentPath_ = path;
    return true;
}

void TRegistry::CloseKey() {
    // The key counts as closed before the flush, so it stays closed even when writing raises.
    open_ = false;
    currentPath_.clear();
    if (store_ && updating_ == 0)
        store_->Flush();
}

void TRegistry::BeginUpdate() {
    ++updating_;
}

void TRegistry::EndUpdate() {
    // An end without a beginning is ignored, which keeps the counter from going negative and
    // blocking later flushes.
    if (updating_ == 0)
        return;
    if (--updating_ == 0 && store_)
        store_->Flush();
}

bool TRegistry::KeyExists(const AnsiString& key) {
    if (rootKey_ != HKEY_CURRENT_USER)
        return false;
    return Loaded().keys.KeyExists(Resolve(key));
}

bool TRegistry::DeleteKey(const AnsiString& key) {
    if (rootKey_ != HKEY_CURRENT_USER)
        return false;
    const std::string path = Resolve(key);
    Store& s = Loaded();
    // An empty path is the root, which cannot be deleted. The open key can be, and it then stays
    // open but takes no values until created again.
    if (s.readOnly || path.empty() || !s.keys.KeyExists(path))
        return false;
    s.Record(Change{Change::DeleteKey, path, {}});
    return true;
}

void TRegistry::GetKeyNames(TStrings* strings) {
    strings->Clear();
    const std::string* path = ValuePath();
    if (path == nullptr)
        return;
    for (const std::string& name : Loaded().keys.SubKeyNames(*path))
        strings->Add(AnsiString(name));
}

namespace {

// A null path, meaning a foreign root, reads as a missing value.
std::optional<Value> FindValue(const registrystore::Store& keys, const std::string* path,
                               const AnsiString& name) {
    return path == nullptr ? std::nullopt : keys.FindValue(*path, name.view());
}

// Gives the value or raises, so the typed readers need no checks of their own for a missing value
// or a wrong type.
Value Typed(std::optional<Value> value, ValueType type, const AnsiString& name) {
    if (!value)
        Raise("Failed to get data for '%s'", name.std_str());
    if (value->type != type)
        Raise("Invalid data type for '%s'", name.std_str());
    return std::move(*value);
}

// The data is least significant byte first, so the loop runs from the last byte down: 01 02 00 00
// gives 0x00000201, which is 513.
int32_t DWordOf(const Value& value) {
    uint32_t v = 0;
    for (std::size_t i = value.data.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(value.data[i]);
    return static_cast<int32_t>(v);
}

// The reverse of DWordOf; taking the bytes by shifts makes the order independent of the machine.
std::string DWordBytes(uint32_t v) {
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
}

} // namespace

bool TRegistry::ValueExists(const AnsiString& name) {
    return FindValue(Loaded().keys, ValuePath(), name).has_value();
}

int TRegistry::GetDataSize(const AnsiString& name) {
    const std::optional<Value> value = FindValue(Loaded().keys, ValuePath(), name);
    if (!value)
        return -1;
    const int size = static_cast<int>(value->data.size());
    // "abc" has three bytes of data and answers 4; the terminating NUL is not part of the stored
    // data.
    return value->type == ValueType::String ? size + 1 : size;
}

TRegDataType TRegistry::GetDataType(const AnsiString& name) {
    const std::optional<Value> value = FindValue(Loaded().keys, ValuePath(), name);
    if (!value)
        return rdUnknown;
    switch (value->type) {
    case ValueType::String:
        return rdString;
    case ValueType::DWord:
        return rdInteger;
    case ValueType::Binary:
        return rdBinary;
    }
    return rdUnknown;
}

void TRegistry::GetValueNames(TStrings* strings) {
    strings->Clear();
    const std::string* path = ValuePath();
    if (path == nullptr)
        return;
    for (const Value& value : Loaded().keys.Values(*path))
        strings->Add(AnsiString(value.name));
}

bool TRegistry::DeleteValue(const AnsiString& name) {
    const std::string* path = ValuePath();
    if (path == nullptr)
        return false;
    Store& s = Loaded();
    if (s.readOnly || !s.keys.FindValue(*path, name.view()))
        return false;
    // Only the name matters for a deletion; the type and data are fillers.
    s.Record(Change{Change::DeleteValue, *path, Value{name.std_str(), ValueType::String, {}}});
    return true;
}

int TRegistry::ReadInteger(const AnsiString& name) {
    return DWordOf(Typed(FindValue(Loaded().keys, ValuePath(), name), ValueType::DWord, name));
}

bool TRegistry::ReadBool(const AnsiString& name) {
    return ReadInteger(name) != 0;
}

AnsiString TRegistry::ReadString(const AnsiString& name) {
    // Looked up first so that a missing value can answer "", while one of another type still
    // raises through Typed.
    std::optional<Value> value = FindValue(Loaded().keys, ValuePath(), name);
    if (!value)
        return AnsiString();
    return AnsiString(Typed(std::move(value), ValueType::String, name).data);
}

int TRegistry::ReadBinaryData(const AnsiString& name, void* buffer, int bufferSize) {
    const Value value = Typed(FindValue(Loaded().keys, ValuePath(), name), ValueType::Binary, name);
    // The sign is checked before the cast, which would turn -1 into a huge size. Nothing is copied
    // unless all of it fits.
    if (bufferSize < 0 || value.data.size() > static_cast<std::size_t>(bufferSize))
        Raise("Failed to get data for '%s'", name.std_str());
    // An empty value does not touch the buffer, which may then be null.
    if (!value.data.empty())
        std::memcpy(buffer, value.data.data(), value.data.size());
    return static_cast<int>(value.data.size());
}

void TRegistry::Put(Value value) {
    const std::string* path = ValuePath();
    // Loaded comes before the check because readOnly and the key's existence are known only after
    // a read. With no key open the path is the root, which always exists.
    Store& s = Loaded();
    // A key deleted while open takes no values, as on the platform.
    if (path == nullptr || s.readOnly || !s.keys.KeyExists(*path))
        Raise("Failed to set data for '%s'", value.name);
    s.Record(Change{Change::SetValue, *path, std::move(value)});
}

void TRegistry::WriteInteger(const AnsiString& name, int value) {
    Put(Value{name.std_str(), ValueType::DWord, DWordBytes(static_cast<uint32_t>(value))});
}

void TRegistry::WriteBool(const AnsiString& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
    Put(Value{name.std_str(), ValueType::String, value.std_str()});
}

void TRegistry::WriteBinaryData(const AnsiString& name, const void* buffer, int bufferSize) {
    // Refused before the size is cast to an unsigned type; a null buffer is accepted for zero
    // bytes only.
    if (bufferSize < 0 || (buffer == nullptr && bufferSize > 0))
        Raise("Failed to set data for '%s'", name.std_str());
    const auto* bytes = static_cast<const char*>(buffer);
    Put(Value{name.std_str(), ValueType::Binary,
              bufferSize == 0 ? std::string()
                              : std::string(bytes, static_cast<std::size_t>(bufferSize))});
}
