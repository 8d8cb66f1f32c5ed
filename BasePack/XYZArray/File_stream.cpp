#include "File_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <typeinfo>
#include <vector>

#include <cerrno>
#include <climits>

#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include "platform/rtl/Extended.h"

namespace _QRB {

namespace {

const char* ModeString(_FILE_STREAM::_STATUS mode) {
    switch (mode) {
    case _FILE_STREAM::WRITE:
        return "wb";
    case _FILE_STREAM::APPEND:
        return "ab";
    case _FILE_STREAM::READ:
        return "rb";
    case _FILE_STREAM::WRITE_UPDATE:
        return "wb+";
    case _FILE_STREAM::APPEND_UPDATE:
        return "ab+";
    case _FILE_STREAM::READ_UPDATE:
        return "rb+";
    default:
        return nullptr;
    }
}

template <typename U> void EncodeLE(U value, unsigned char* bytes) {
    for (std::size_t i = 0; i < sizeof(U); ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

template <typename U> U DecodeLE(const unsigned char* bytes) {
    U value = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i)
        value |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    return value;
}

// One write of the value's little-endian bytes, as unsigned U.
template <typename U> bool WriteLE(_FILE_STREAM& stream, U value) {
    unsigned char bytes[sizeof(U)];
    EncodeLE(value, bytes);
    return stream.write(bytes, sizeof(U));
}

// One read of sizeof(U) bytes; `value` is set only when all of them arrived.
template <typename U> bool ReadLE(_FILE_STREAM& stream, U& value) {
    unsigned char bytes[sizeof(U)] = {};
    if (!stream.read(bytes, sizeof(U)))
        return false;
    value = DecodeLE<U>(bytes);
    return true;
}

// Reads n bytes in pieces, so that a length field that promises more than the
// file holds costs no more memory than the file delivers. A failure after
// some bytes arrived is a short read, whatever the last piece recorded.
bool ReadBytes(_FILE_STREAM& stream, uint32_t n, std::string& bytes) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    bytes.clear();
    while (bytes.size() < n) {
        const std::size_t piece = std::min<std::size_t>(kPiece, n - bytes.size());
        const std::size_t done = bytes.size();
        bytes.resize(done + piece);
        if (!stream.read(bytes.data() + done, piece)) {
            if (done > 0)
                stream.last_error(_FILE_STREAM::SHORT_READ);
            return false;
        }
    }
    return true;
}

// Drops n bytes by reading them: no seek, so the read buffer survives.
bool SkipBytes(_FILE_STREAM& stream, uint32_t n, bool some_read) {
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    std::vector<char> scratch(std::min<std::size_t>(kPiece, n));
    uint32_t left = n;
    while (left > 0) {
        const std::size_t piece = std::min<std::size_t>(scratch.size(), left);
        if (!stream.read(scratch.data(), piece)) {
            if (some_read || left < n)
                stream.last_error(_FILE_STREAM::SHORT_READ);
            return false;
        }
        left -= static_cast<uint32_t>(piece);
    }
    return true;
}

bool ReadLength(_FILE_STREAM& stream, uint32_t& length) {
    length = 0;
    return ReadLE(stream, length);
}

} // namespace

// ---------------------------------------------------------------------------
// _FILE_STREAM

_FILE_STREAM::~_FILE_STREAM() {
    close();
}

bool _FILE_STREAM::open(const char* name, _STATUS mode) {
    close();
    const char* mode_string = ModeString(mode);
    if (mode_string == nullptr || name == nullptr)
        return fail(BAD_ARGUMENT);
    std::FILE* file = std::fopen(name, mode_string);
    if (file == nullptr)
        return fail(OPEN_FAILED);
    // Set before the first transfer, as the C library requires. Without the
    // memory the file keeps its default buffer.
    buffer_.reset(new (std::nothrow) char[kBufferSize]);
    if (buffer_ && std::setvbuf(file, buffer_.get(), _IOFBF, kBufferSize) != 0)
        buffer_.reset();
    // A stream belongs to one thread at a time: the C library need not lock
    // the file for every transfer.
    __fsetlocking(file, FSETLOCKING_BYCALLER);
    // The C library knows the position of a file only after a seek: until
    // then every ftell is a call into the system. A file opened for reading
    // stands at its start anyway; on one that cannot seek, nothing changes.
    if (mode == READ)
        std::fseek(file, 0, SEEK_SET);
    const std::size_t length = std::strlen(name);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), name, length + 1);
    file_ = file;
    status_ = mode;
    name_ = std::move(copy);
    readable_ = mode == READ || mode >= WRITE_UPDATE;
    writable_ = mode != READ;
    mark_ = 0;
    last_error_ = NONE;
    direction_ = Direction::NONE;
    return true;
}

bool _FILE_STREAM::open(const AnsiString& name, _STATUS mode) {
    if (name.view().find('\0') != std::string_view::npos) {
        close();
        return fail(BAD_ARGUMENT);
    }
    return open(name.c_str(), mode);
}

bool _FILE_STREAM::attach(std::FILE* file, _STATUS mode) {
    close();
    if (file == nullptr || ModeString(mode) == nullptr)
        return fail(BAD_ARGUMENT);
    file_ = file;
    status_ = mode;
    readable_ = mode == READ || mode >= WRITE_UPDATE;
    writable_ = mode != READ;
    mark_ = 0;
    last_error_ = NONE;
    direction_ = Direction::NONE;
    return true;
}

void _FILE_STREAM::close() {
    if (file_ == nullptr)
        return;
    std::fclose(file_);
    file_ = nullptr;
    buffer_.reset(); // only once the file no longer uses it
    status_ = CLOSED;
    name_.reset();
    readable_ = false;
    writable_ = false;
    direction_ = Direction::NONE;
}

void _FILE_STREAM::turn_to(Direction direction) {
    if (direction_ != Direction::NONE && direction_ != direction)
        std::fseek(file_, 0, SEEK_CUR);
    direction_ = direction;
}

bool _FILE_STREAM::write(const void* data, unsigned long n) {
    if (data == nullptr || n == 0)
        return fail(BAD_ARGUMENT);
    if (!writable_)
        return fail(NOT_WRITABLE);
    turn_to(Direction::WRITING);
    if (std::fwrite(data, 1, n, file_) < n)
        return fail(WRITE_FAILED);
    return true;
}

bool _FILE_STREAM::read(void* data, unsigned long n) {
    if (data == nullptr || n == 0)
        return fail(BAD_ARGUMENT);
    if (!readable_)
        return fail(NOT_READABLE);
    turn_to(Direction::READING);
    const std::size_t got = std::fread(data, 1, n, file_);
    if (got == 0)
        return fail(NOTHING_READ);
    if (got < n)
        return fail(SHORT_READ);
    return true;
}

bool _FILE_STREAM::peek(void* data, unsigned long n) {
    const long position = file_position();
    const bool result = read(data, n);
    file_position(position);
    return result;
}

const unsigned char* _FILE_STREAM::read_ahead(std::size_t& available) {
    available = 0;
    if (typeid(*this) != typeid(_FILE_STREAM) || file_ == nullptr || !readable_ ||
        direction_ == Direction::WRITING || !__freading(file_))
        return nullptr;
    // The C library's own read position and end, as its getc_unlocked uses them.
    const char* next = file_->_IO_read_ptr;
    const char* end = file_->_IO_read_end;
    if (next == nullptr || end <= next)
        return nullptr;
    available = static_cast<std::size_t>(end - next);
    return reinterpret_cast<const unsigned char*>(next);
}

bool _FILE_STREAM::move_in_read_buffer(long pos) {
    // The C library reads the buffer again after every seek, even to a byte
    // it holds: a reader that looks at a length field and goes back would
    // read the start of the file twice. A file only read from, not at its
    // end and without pushed-back bytes, moves within what it holds instead.
    if (status_ != READ || direction_ != Direction::READING || !__freading(file_) ||
        feof_unlocked(file_) || file_->_IO_save_base != nullptr)
        return false;
    const char* base = file_->_IO_read_base;
    const char* next = file_->_IO_read_ptr;
    const char* end = file_->_IO_read_end;
    if (base == nullptr || next == nullptr || end == nullptr || next < base || end < next)
        return false;
    const long here = std::ftell(file_);
    if (here < 0 || pos < here - (next - base) || pos > here + (end - next))
        return false;
    file_->_IO_read_ptr += pos - here;
    return true;
}

void _FILE_STREAM::skip_read_ahead(std::size_t n) {
    std::size_t available = 0;
    if (read_ahead(available) == nullptr || n > available)
        return;
    direction_ = Direction::READING;
    file_->_IO_read_ptr += n;
}

bool _FILE_STREAM::reads_scattered_directly() const {
    // Only this very class, as for read_ahead: a derived stream may change
    // what read() delivers.
    return typeid(*this) == typeid(_FILE_STREAM) && file_ != nullptr && status_ == READ &&
           fileno(file_) >= 0;
}

bool _FILE_STREAM::read_scattered(const read_part* parts, std::size_t count) {
    std::size_t part = 0;
    std::size_t done = 0; // bytes of parts[part] already there
    auto next = [&] {
        while (part < count && done == parts[part].size) {
            ++part;
            done = 0;
        }
        return part < count;
    };
    std::size_t available = 0;
    if (const unsigned char* ahead = read_ahead(available)) {
        std::size_t used = 0;
        while (used < available && next()) {
            const std::size_t n = std::min(parts[part].size - done, available - used);
            std::memcpy(static_cast<unsigned char*>(parts[part].data) + done, ahead + used, n);
            done += n;
            used += n;
        }
        skip_read_ahead(used);
    }
    if (!next())
        return true;
    // A file at its end keeps answering nothing to fread, and bytes pushed
    // back live outside the buffer: those go the way of read().
    const bool direct = reads_scattered_directly() && direction_ != Direction::WRITING &&
                        __freading(file_) && !feof_unlocked(file_) &&
                        file_->_IO_save_base == nullptr &&
                        file_->_IO_read_ptr == file_->_IO_read_end;
    if (!direct) {
        for (; next(); done = parts[part].size)
            if (!read(static_cast<unsigned char*>(parts[part].data) + done,
                      static_cast<unsigned long>(parts[part].size - done)))
                return done > 0 ? fail(SHORT_READ) : false;
        return true;
    }
    direction_ = Direction::READING;
    // The buffer is empty from here on: nothing may take what it held for
    // bytes behind the position that moves below.
    file_->_IO_read_base = file_->_IO_buf_base;
    file_->_IO_read_ptr = file_->_IO_buf_base;
    file_->_IO_read_end = file_->_IO_buf_base;
    const int descriptor = fileno(file_);
    iovec batch[IOV_MAX];
    while (next()) {
        int n = 0;
        for (std::size_t i = part; i < count && n < IOV_MAX; ++i) {
            const std::size_t skip = i == part ? done : 0;
            if (parts[i].size > skip)
                batch[n++] = {static_cast<unsigned char*>(parts[i].data) + skip,
                              parts[i].size - skip};
        }
        const ssize_t got = readv(descriptor, batch, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return fail(done > 0 ? SHORT_READ : NOTHING_READ);
        // The C library counts the bytes it has seen of the file; those read
        // here move its position as they move the system's.
        if (file_->_offset >= 0)
            file_->_offset += got;
        for (std::size_t left = static_cast<std::size_t>(got); left > 0;) {
            next();
            const std::size_t n = std::min(parts[part].size - done, left);
            done += n;
            left -= n;
        }
    }
    return true;
}

bool _FILE_STREAM::write_version() {
    if (!writable_)
        return fail(NOT_WRITABLE);
    return WriteLE(*this, version_);
}

bool _FILE_STREAM::read_version() {
    if (!readable_)
        return fail(NOT_READABLE);
    // Bytes that arrive replace the word's bytes from the least significant
    // up; the others keep their value.
    unsigned char bytes[4];
    EncodeLE(version_, bytes);
    const bool result = read(bytes, 4);
    version_ = DecodeLE<uint32_t>(bytes);
    return result;
}

long _FILE_STREAM::file_position() {
    if (file_ == nullptr) {
        fail(NOT_OPEN);
        return 0;
    }
    const long position = std::ftell(file_);
    if (position < 0)
        fail(SEEK_FAILED);
    return position;
}

bool _FILE_STREAM::file_position(long pos) {
    if (file_ == nullptr)
        return fail(NOT_OPEN);
    if (move_in_read_buffer(pos))
        return true;
    direction_ = Direction::NONE;
    std::fseek(file_, pos, SEEK_SET);
    if (std::ftell(file_) != pos)
        return fail(BAD_ARGUMENT);
    return true;
}

bool _FILE_STREAM::change_position(long delta) {
    if (file_ == nullptr)
        return fail(NOT_OPEN);
    const long old = file_position();
    long wanted = 0;
    if (old < 0 || __builtin_add_overflow(old, delta, &wanted))
        return fail(BAD_ARGUMENT);
    direction_ = Direction::NONE;
    std::fseek(file_, delta, SEEK_CUR);
    if (std::ftell(file_) != wanted)
        return fail(BAD_ARGUMENT);
    return true;
}

bool _FILE_STREAM::set_mark() {
    if (file_ == nullptr)
        return fail(NOT_OPEN);
    mark_ = std::ftell(file_);
    return true;
}

bool _FILE_STREAM::goto_mark() {
    if (file_ == nullptr)
        return fail(NOT_OPEN);
    return file_position(mark_);
}

bool _FILE_STREAM::goto_start() {
    if (file_ == nullptr)
        return fail(NOT_OPEN);
    direction_ = Direction::NONE;
    std::fseek(file_, 0, SEEK_SET);
    if (std::ftell(file_) != 0)
        return fail(SEEK_FAILED);
    return true;
}

bool _FILE_STREAM::goto_end() {
    if (file_ == nullptr)
        return fail(NOT_OPEN);
    direction_ = Direction::NONE;
    std::fseek(file_, 0, SEEK_END);
    return true;
}

long _FILE_STREAM::file_size() {
    if (file_ == nullptr) {
        fail(NOT_OPEN);
        return 0;
    }
    if (status_ == READ) {
        // Nothing of a file only read from waits in the C library's buffer:
        // the system knows its size, and the buffer survives the question.
        struct stat info;
        const int descriptor = fileno(file_);
        static_assert(sizeof(info.st_size) <= sizeof(long));
        if (descriptor >= 0 && fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
            return static_cast<long>(info.st_size);
    }
    const long position = std::ftell(file_);
    direction_ = Direction::NONE;
    long size = -1;
    if (position >= 0 && std::fseek(file_, 0, SEEK_END) == 0)
        size = std::ftell(file_);
    if (position >= 0)
        std::fseek(file_, position, SEEK_SET);
    if (size < 0) {
        // A stream that cannot seek has no size to tell.
        fail(SEEK_FAILED);
        return 0;
    }
    return size;
}

uint32_t _FILE_STREAM::make_version_hash(unsigned char major, unsigned char minor,
                                         unsigned char bug, unsigned char build) const {
    return uint32_t{major} << 24 | uint32_t{minor} << 16 | uint32_t{bug} << 8 | uint32_t{build};
}

void _FILE_STREAM::extract_version_hash(unsigned long hash, unsigned char& major,
                                        unsigned char& minor, unsigned char& bug,
                                        unsigned char& build) const {
    major = static_cast<unsigned char>(hash >> 24);
    minor = static_cast<unsigned char>(hash >> 16);
    bug = static_cast<unsigned char>(hash >> 8);
    build = static_cast<unsigned char>(hash);
}

uint32_t _FILE_STREAM::peek_string_length() {
    if (!readable_) {
        fail(NOT_READABLE);
        return 0;
    }
    unsigned char bytes[4] = {};
    peek(bytes, 4);
    return DecodeLE<uint32_t>(bytes);
}

// ---------------------------------------------------------------------------
// Scalars

bool file_scalar::write_word(_FILE_STREAM& stream, uint64_t word, std::size_t bytes) {
    unsigned char encoded[8];
    EncodeLE(word, encoded);
    return stream.write(encoded, static_cast<unsigned long>(bytes));
}

bool file_scalar::read_word(_FILE_STREAM& stream, uint64_t& word, std::size_t bytes) {
    unsigned char encoded[8] = {};
    if (!stream.read(encoded, static_cast<unsigned long>(bytes)))
        return false;
    word = DecodeLE<uint64_t>(encoded);
    return true;
}

bool file_scalar::write_extended(_FILE_STREAM& stream, double value) {
    const TExtendedBytes bytes = DoubleToExtended(value);
    return stream.write(bytes.data(), bytes.size());
}

bool file_scalar::read_extended(_FILE_STREAM& stream, double& value) {
    TExtendedBytes bytes{};
    if (!stream.read(bytes.data(), bytes.size()))
        return false;
    value = ExtendedToDouble(bytes);
    return true;
}

void file_scalar::refuse(_FILE_STREAM& stream) {
    stream.last_error(_FILE_STREAM::BAD_ARGUMENT);
}

// ---------------------------------------------------------------------------
// Strings

bool write_string(_FILE_STREAM& stream, const char* text, std::size_t length) {
    if (text == nullptr)
        length = 0;
    if (length > std::numeric_limits<uint32_t>::max()) {
        stream.last_error(_FILE_STREAM::BAD_ARGUMENT);
        return false;
    }
    if (!WriteLE(stream, static_cast<uint32_t>(length)))
        return false;
    const bool bytes_written = stream.write(text, length);
    return bytes_written || length == 0;
}

bool write_string(_FILE_STREAM& stream, const char* text) {
    return write_string(stream, text, text ? std::strlen(text) : 0);
}

bool write_string(_FILE_STREAM& stream, const std::string& text) {
    return write_string(stream, text.data(), text.size());
}

bool write_string(_FILE_STREAM& stream, const AnsiString& text) {
    return write_string(stream, text.data(), text.size());
}

namespace {

// The length field, then the bytes, cut at their first NUL. `length` is 0
// when the field could not be read.
bool ReadText(_FILE_STREAM& stream, unsigned long max_length, uint32_t& length, std::string& text) {
    if (!ReadLength(stream, length))
        return false;
    if (length == 0)
        return true;
    if (length > max_length) {
        stream.last_error(_FILE_STREAM::SHORT_READ);
        return false;
    }
    if (!ReadBytes(stream, length, text))
        return false;
    text.resize(std::strlen(text.c_str()));
    return true;
}

} // namespace

namespace {

// A stored length of 0 keeps the former text.
template <class Text>
bool ReadStringInto(_FILE_STREAM& stream, Text& target, unsigned long max_length,
                    uint32_t* stored_length) {
    uint32_t length = 0;
    std::string text;
    const bool result = ReadText(stream, max_length, length, text);
    if (stored_length != nullptr)
        *stored_length = length;
    if (result && length > 0)
        target = Text(std::move(text));
    return result;
}

} // namespace

bool read_string(_FILE_STREAM& stream, std::string& target, unsigned long max_length,
                 uint32_t* stored_length) {
    return ReadStringInto(stream, target, max_length, stored_length);
}

bool read_string(_FILE_STREAM& stream, AnsiString& target, unsigned long max_length,
                 uint32_t* stored_length) {
    return ReadStringInto(stream, target, max_length, stored_length);
}

bool read_string(_FILE_STREAM& stream, char* buffer, unsigned long size) {
    uint32_t length = 0;
    if (!ReadLength(stream, length))
        return false;
    if (length == 0) {
        // The zero-byte read records BAD_ARGUMENT, as every empty transfer does.
        stream.read(buffer, 0);
        if (buffer != nullptr && size > 0)
            buffer[0] = '\0';
        return true;
    }
    if (buffer == nullptr)
        return SkipBytes(stream, length, false);
    const unsigned long stored = size > 0 ? std::min<unsigned long>(length, size - 1) : 0;
    if (stored > 0 && !stream.read(buffer, stored)) {
        buffer[0] = '\0';
        return false;
    }
    if (size > 0)
        buffer[stored] = '\0';
    if (stored == length)
        return true;
    if (!SkipBytes(stream, length - static_cast<uint32_t>(stored), stored > 0)) {
        if (size > 0)
            buffer[0] = '\0';
        return false;
    }
    // The string did not fit.
    stream.last_error(_FILE_STREAM::SHORT_READ);
    return false;
}

// ---------------------------------------------------------------------------
// Operators

_FILE_STREAM& operator<<(_FILE_STREAM& stream, const char* text) {
    write_string(stream, text);
    return stream;
}
_FILE_STREAM& operator<<(_FILE_STREAM& stream, const std::string& text) {
    write_string(stream, text);
    return stream;
}
_FILE_STREAM& operator<<(_FILE_STREAM& stream, const AnsiString& text) {
    write_string(stream, text);
    return stream;
}
_FILE_STREAM& operator>>(_FILE_STREAM& stream, std::string& text) {
    read_string(stream, text);
    return stream;
}
_FILE_STREAM& operator>>(_FILE_STREAM& stream, AnsiString& text) {
    read_string(stream, text);
    return stream;
}
_FILE_STREAM& operator>>(_FILE_STREAM& stream, CharBuffer buffer) {
    read_string(stream, buffer.data, buffer.size);
    return stream;
}

} // namespace _QRB
