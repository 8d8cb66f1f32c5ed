// The zip archive around an .xlsx or .ods: its central directory read from
// the archive's own bytes and held to each entry's local records, and each
// entry inflated piece by piece, never whole.

#include "office/WorkbookRead_p.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Last, after the libraries' headers: the calls to them below go to the
// libraries once loaded.
#include "office/OfficeLibraries.h"

namespace office::reading {

namespace {

[[noreturn]] void Disagree() {
    Bad("the zip archive's directory and entries disagree");
}

// What the central directory says of one entry, read from the archive's own
// bytes: the zip library neither reads data descriptors nor tells where an
// entry's local header is, so the three records are held to each other here.
struct TDirectoryEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t packed = 0;
    std::uint64_t size = 0;
    std::uint64_t local = 0;
};

// Reads exactly n bytes at offset of the archive, or refuses it.
class TArchiveBytes {
public:
    explicit TArchiveBytes(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
        if (!file_ || std::fseek(file_, 0, SEEK_END) != 0)
            Bad("not a zip archive");
        const long size = std::ftell(file_);
        if (size < 0)
            Bad("not a zip archive");
        size_ = static_cast<std::uint64_t>(size);
    }
    ~TArchiveBytes() {
        if (file_)
            std::fclose(file_);
    }
    TArchiveBytes(const TArchiveBytes&) = delete;
    TArchiveBytes& operator=(const TArchiveBytes&) = delete;

    std::uint64_t Size() const { return size_; }
    std::string At(std::uint64_t offset, std::uint64_t n) {
        if (offset > size_ || n > size_ - offset ||
            std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
            Disagree();
        std::string bytes(static_cast<std::size_t>(n), '\0');
        if (n != 0 && std::fread(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            Disagree();
        return bytes;
    }

private:
    std::FILE* file_;
    std::uint64_t size_ = 0;
};

std::uint64_t Le(std::string_view bytes, std::size_t at, int width) {
    if (at + static_cast<std::size_t>(width) > bytes.size())
        Disagree();
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// The zip64 extra field's values in their fixed order, each present only
// where its 32-bit field is saturated.
void ReadZip64(std::string_view extra, std::initializer_list<std::uint64_t*> fields) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const auto id = Le(extra, at, 2);
        const auto length = static_cast<std::size_t>(Le(extra, at + 2, 2));
        if (at + 4 + length > extra.size())
            Disagree();
        if (id == 1) {
            std::size_t k = at + 4;
            for (std::uint64_t* field : fields) {
                if (*field != 0xFFFFFFFFu)
                    continue;
                if (k + 8 > at + 4 + length)
                    Disagree();
                *field = Le(extra, k, 8);
                k += 8;
            }
            return;
        }
        at += 4 + length;
    }
    for (const std::uint64_t* field : fields) {
        if (*field == 0xFFFFFFFFu)
            Disagree();
    }
}

// The central directory as the archive's last end record gives it.
std::vector<TDirectoryEntry> ReadDirectory(TArchiveBytes& archive, TBudget& budget) {
    const std::uint64_t size = archive.Size();
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
    const std::string end = archive.At(size - tail, tail);
    // The end record whose comment reaches the end of the file.
    std::size_t at = std::string::npos;
    for (std::size_t i = end.size() >= 22 ? end.size() - 22 + 1 : 0; i-- > 0;) {
        if (end.compare(i, 4, "PK\x05\x06") == 0 && i + 22 + Le(end, i + 20, 2) == end.size()) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos)
        Disagree();
    std::uint64_t count = Le(end, at + 10, 2);
    std::uint64_t length = Le(end, at + 12, 4);
    std::uint64_t offset = Le(end, at + 16, 4);
    if (count == 0xFFFF || length == 0xFFFFFFFFu || offset == 0xFFFFFFFFu) {
        const std::uint64_t record = size - tail + at;
        if (record < 20)
            Disagree();
        const std::string locator = archive.At(record - 20, 20);
        if (locator.compare(0, 4, "PK\x06\x07") != 0)
            Disagree();
        const std::string end64 = archive.At(Le(locator, 8, 8), 56);
        if (end64.compare(0, 4, "PK\x06\x06") != 0)
            Disagree();
        count = Le(end64, 32, 8);
        length = Le(end64, 40, 8);
        offset = Le(end64, 48, 8);
    }
    // A directory entry takes 46 bytes at least.
    if (length > size || count > length / 46)
        Disagree();
    budget.ChargeMany(count, sizeof(TDirectoryEntry));
    const std::string directory = archive.At(offset, length);
    std::vector<TDirectoryEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    std::size_t p = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (directory.compare(p, 4, "PK\x01\x02") != 0)
            Disagree();
        TDirectoryEntry e;
        e.flags = static_cast<std::uint16_t>(Le(directory, p + 8, 2));
        e.method = static_cast<std::uint16_t>(Le(directory, p + 10, 2));
        e.crc = static_cast<std::uint32_t>(Le(directory, p + 16, 4));
        e.packed = Le(directory, p + 20, 4);
        e.size = Le(directory, p + 24, 4);
        const auto nameLength = static_cast<std::size_t>(Le(directory, p + 28, 2));
        const auto extraLength = static_cast<std::size_t>(Le(directory, p + 30, 2));
        const auto commentLength = static_cast<std::size_t>(Le(directory, p + 32, 2));
        e.local = Le(directory, p + 42, 4);
        const std::size_t next = p + 46 + nameLength + extraLength + commentLength;
        if (next > directory.size())
            Disagree();
        e.name = directory.substr(p + 46, nameLength);
        ReadZip64(std::string_view(directory).substr(p + 46 + nameLength, extraLength),
                  {&e.size, &e.packed, &e.local});
        entries.push_back(std::move(e));
        p = next;
    }
    return entries;
}

// Holds an entry's local header, and its data descriptor when it has one, to
// what the central directory says of it.
void CheckLocalRecords(TArchiveBytes& archive, const TDirectoryEntry& e) {
    const std::string header = archive.At(e.local, 30);
    if (header.compare(0, 4, "PK\x03\x04") != 0)
        Disagree();
    const auto flags = Le(header, 6, 2);
    const bool described = (e.flags & 8) != 0;
    if (((flags ^ e.flags) & 9) != 0 || Le(header, 8, 2) != e.method)
        Disagree();
    const auto nameLength = Le(header, 26, 2);
    const auto extraLength = Le(header, 28, 2);
    const std::string rest = archive.At(e.local + 30, nameLength + extraLength);
    if (rest.compare(0, static_cast<std::size_t>(nameLength), e.name) != 0)
        Disagree();
    const auto crc = Le(header, 14, 4);
    std::uint64_t packed = Le(header, 18, 4);
    std::uint64_t size = Le(header, 22, 4);
    const std::string_view extra = std::string_view(rest).substr(nameLength);
    const bool wide = packed == 0xFFFFFFFFu || size == 0xFFFFFFFFu;
    if (wide)
        ReadZip64(extra, {&size, &packed});
    // Behind a descriptor the local header may leave the values zero.
    const bool zero = described && crc == 0 && packed == 0 && size == 0;
    if (!zero && (crc != e.crc || packed != e.packed || size != e.size))
        Disagree();
    if (!described)
        return;
    const std::uint64_t data = e.local + 30 + nameLength + extraLength;
    if (data > archive.Size() || e.packed > archive.Size() - data)
        Disagree();
    const int width = wide ? 8 : 4;
    const std::uint64_t available = archive.Size() - data - e.packed;
    std::string descriptor =
        archive.At(data + e.packed, std::min<std::uint64_t>(available, 4 + 4 + 2 * 8));
    // The descriptor's signature is optional.
    std::size_t p = descriptor.compare(0, 4, "PK\x07\x08") == 0 ? 4 : 0;
    if (p == 4 && Le(descriptor, 4, 4) != e.crc && Le(descriptor, 0, 4) == e.crc)
        p = 0; // a checksum that happens to read as the signature
    if (Le(descriptor, p, 4) != e.crc || Le(descriptor, p + 4, width) != e.packed ||
        Le(descriptor, p + 4 + static_cast<std::size_t>(width), width) != e.size)
        Disagree();
}

} // namespace

struct TZip::TArchive {
    explicit TArchive(const std::string& path) : bytes(path) {}
    zip_t* zip = nullptr;
    TArchiveBytes bytes;
    std::vector<TDirectoryEntry> directory;
};

TZip::TZip(const std::string& path, TBudget& budget)
    : budget_(budget), archive_(std::make_unique<TArchive>(path)) {
    int error = 0;
    // The consistency check holds each local header to its entry in the
    // central directory before anything is read.
    archive_->zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_->zip) {
        Bad(error == ZIP_ER_INCONS  ? "the zip archive's directory and entries disagree"
            : error == ZIP_ER_NOZIP ? "it is not a zip archive, or one cut short"
            : error == ZIP_ER_READ || error == ZIP_ER_OPEN
                ? "its zip archive cannot be read from the disk"
                : "its zip archive cannot be opened");
    }
    try {
        archive_->directory = ReadDirectory(archive_->bytes, budget_);
        if (zip_get_num_entries(archive_->zip, 0) !=
            static_cast<zip_int64_t>(archive_->directory.size()))
            Disagree();
        const std::uint64_t size = archive_->bytes.Size();
        allowance_ = size > kInflateFloor / kInflateFactor ? size * kInflateFactor : kInflateFloor;
        for (const TDirectoryEntry& e : archive_->directory)
            declared_ += std::min<std::uint64_t>(e.size, allowance_);
    } catch (...) {
        zip_discard(archive_->zip);
        archive_->zip = nullptr;
        throw;
    }
}

TZip::~TZip() {
    if (archive_->zip)
        zip_discard(archive_->zip);
}

std::uint64_t TZip::Size() const {
    return archive_->bytes.Size();
}

bool TZip::Has(const std::string& name) {
    return zip_name_locate(archive_->zip, name.c_str(), 0) >= 0;
}

bool TZip::Stream(const std::string& name, std::uint64_t limit, const TSink& sink) {
    zip_t* const handle = archive_->zip;
    const zip_int64_t index = zip_name_locate(handle, name.c_str(), 0);
    if (index < 0)
        return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(handle, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE)) {
        Bad("its entry " + name + " cannot be read");
    }
    // Every reading of an entry counts, so that a part that many others
    // name is read at the cost of the file's own size too.
    if (stat.size > allowance_ - std::min(inflated_, allowance_))
        Bad("its entry " + name + " unpacks to more than a file of its size may");
    if (stat.size > limit)
        Bad("its entry " + name + " is larger than such a part may be");
    const TDirectoryEntry& entry = archive_->directory[static_cast<std::size_t>(index)];
    const char* raw = zip_get_name(handle, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    if (!raw || entry.name != raw || entry.size != stat.size)
        Disagree();
    CheckLocalRecords(archive_->bytes, entry);
    zip_file_t* file = zip_fopen_index(handle, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        Bad("its entry " + name + " cannot be opened");
    struct TClose {
        zip_file_t* f;
        ~TClose() { zip_fclose(f); }
    } closer{file};
    std::vector<char> buffer(65536);
    std::uint64_t total = 0;
    while (true) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file));
            Bad("its entry " + name + " is damaged" +
                (code == ZIP_ER_CRC ? ": its bytes do not match their checksum"
                 : code == ZIP_ER_EOF || code == ZIP_ER_READ ? ": it is cut short"
                 : code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA
                     ? ": its compressed bytes cannot be unpacked"
                     : ""));
        }
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        inflated_ += static_cast<std::uint64_t>(n);
        // The size the archive states may lie; the bytes count.
        if (total > stat.size)
            Bad("its entry " + name + " is damaged: it unpacks to more than its directory says");
        if (inflated_ > allowance_)
            Bad("its entry " + name + " unpacks to more than a file of its size may");
        budget_.Progress(inflated_, declared_);
        sink(buffer.data(), static_cast<std::size_t>(n));
    }
    if (total != stat.size)
        Bad("its entry " + name + " is damaged: it unpacks to less than its directory says");
    return true;
}

bool TZip::Read(const std::string& name, std::string& bytes, std::uint64_t limit) {
    bytes.clear();
    return Stream(name, limit, [&](const char* p, std::size_t n) {
        budget_.Charge(n);
        bytes.append(p, n);
    });
}

} // namespace office::reading
