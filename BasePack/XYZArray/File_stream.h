#pragma once
// The binary file stream of the data files: raw bytes between memory and one
// C library file, always in binary mode. Failures never raise: each operation
// answers its own result and records its code in a sticky last error, so a
// chain of transfers can be checked once at its end.
//
// Beside the class, the namespace holds the value transfers: scalars as their
// little-endian bytes, strings as a 32-bit length followed by the bytes. The
// operators return the stream for chaining; the read_value/write_value and
// read_string/write_string functions under them answer whether their own
// transfers succeeded, for callers that must not rely on the sticky error
// (a zero-length transfer records BAD_ARGUMENT even where it is harmless).

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/rtl/AnsiString.h"

namespace _QRB {

class _FILE_STREAM {
public:
    // The open mode: both the argument of open() and what status() reports.
    enum _STATUS : uint8_t {
        CLOSED = 0,
        WRITE = 1,         // "wb"
        APPEND = 2,        // "ab"
        READ = 3,          // "rb"
        WRITE_UPDATE = 4,  // "wb+"
        APPEND_UPDATE = 5, // "ab+"
        READ_UPDATE = 6    // "rb+"
    };

    // Failure codes; the numbers are stored by callers and never change.
    enum _ERRORS : uint8_t {
        NONE = 0,
        BAD_ARGUMENT = 2,
        OPEN_FAILED = 3,
        NOT_OPEN = 4,
        NOT_WRITABLE = 5,
        NOT_READABLE = 6,
        NOTHING_READ = 7,
        WRITE_FAILED = 9,
        SHORT_READ = 10,
        BAD_VERSION = 11, // recorded by readers of versioned records, never by the stream
        SEEK_FAILED = 12
    };

    _FILE_STREAM() = default;
    virtual ~_FILE_STREAM();

    // A stream owns its file handle; nothing copies one.
    _FILE_STREAM(const _FILE_STREAM&) = delete;
    _FILE_STREAM& operator=(const _FILE_STREAM&) = delete;

    virtual _STATUS status() const { return status_; }
    virtual _ERRORS last_error() const { return last_error_; }
    virtual void last_error(_ERRORS error) { last_error_ = error; }
    virtual void clear_last_error() { last_error_ = NONE; }
    // The name given to the successful open(), null while closed.
    virtual const char* file_name() const { return name_ ? name_.get() : nullptr; }
    virtual long file_mark() const { return mark_; }

    // The version word: major in the most significant byte, build in the least.
    virtual unsigned char major_version() const { return version_byte(24); }
    virtual void major_version(unsigned char value) { set_version_byte(24, value); }
    virtual unsigned char minor_version() const { return version_byte(16); }
    virtual void minor_version(unsigned char value) { set_version_byte(16, value); }
    virtual unsigned char bug_version() const { return version_byte(8); }
    virtual void bug_version(unsigned char value) { set_version_byte(8, value); }
    virtual unsigned char build_version() const { return version_byte(0); }
    virtual void build_version(unsigned char value) { set_version_byte(0, value); }
    virtual void set_version(unsigned char major, unsigned char minor, unsigned char bug,
                             unsigned char build) {
        version_ = make_version_hash(major, minor, bug, build);
    }
    virtual uint32_t version_hash() const { return version_; }
    // Only the low 32 bits are kept: the word is 32 bits wide on the file.
    virtual void version_hash(unsigned long hash) { version_ = static_cast<uint32_t>(hash); }

    virtual bool is_writable() const { return writable_; }
    virtual bool is_readable() const { return readable_; }
    // True while no failure is recorded.
    virtual explicit operator bool() const { return last_error_ == NONE; }
    // True while a failure is recorded, the negation of operator bool.
    virtual bool operator!() const { return last_error_ != NONE; }

    // Closes any open file first, even when the new open fails. The name's
    // bytes reach the C library unchanged.
    virtual bool open(const char* name, _STATUS mode);
    // A name with an embedded NUL would open another file than the one meant,
    // so it is refused as BAD_ARGUMENT.
    bool open(const AnsiString& name, _STATUS mode);
    // Takes over a file that is already open (a file in memory, for one) as
    // open() would in `mode`, which must match how the file was opened; the
    // stream closes it. The stream has no file name then.
    bool attach(std::FILE* file, _STATUS mode);
    virtual bool write_version();
    virtual bool read_version();
    // The only operations that move bytes. True only when all n bytes moved;
    // the bytes of a short read are in the buffer.
    virtual bool write(const void* data, unsigned long n);
    virtual bool read(void* data, unsigned long n);
    // read() that leaves the position where it was.
    virtual bool peek(void* data, unsigned long n);
    // The bytes the C library has already taken from the file past the
    // position, for a reader that takes them in place: `available` of them
    // (null and 0 when there are none), valid until the next operation.
    // skip_read_ahead(n) takes n <= available of them as read() would. Only
    // a stream of this very class answers any; a derived stream may change
    // what read() delivers, so it answers none unless it says otherwise.
    virtual const unsigned char* read_ahead(std::size_t& available);
    virtual void skip_read_ahead(std::size_t n);
    // One place of a scattered read.
    struct read_part {
        void* data;
        std::size_t size;
    };
    // Reads the parts' bytes one after the other, as read() of each part in
    // turn would: true only when all of them arrived. What the C library
    // holds is taken first; on a file opened READ the rest goes from the
    // system straight into the parts, in as few calls as it allows, instead
    // of through the C library's buffer. A part that falls short records
    // what read() would have recorded for it, and the position is then
    // wherever the file ended: the caller repositions.
    virtual bool read_scattered(const read_part* parts, std::size_t count);
    // Whether read_scattered takes the bytes past the C library's buffer
    // from the system straight into the parts: only on a file of this very
    // class, opened READ, that the system reads (not one in memory).
    bool reads_scattered_directly() const;
    virtual void close();

    // Positions and sizes are byte offsets from the start of the file. On a
    // file opened READ, a position among the bytes the C library holds is
    // reached without reading them again.
    virtual long file_position();
    virtual bool file_position(long pos);
    virtual bool change_position(long delta);
    virtual bool set_mark();
    virtual bool goto_mark();
    virtual bool goto_start();
    virtual bool goto_end();
    // Seeks to the end and back, unless the file is a regular one opened for
    // reading, whose size the system tells: callers that track their position
    // take it once, not per transfer (a seek drops the C library's read buffer).
    virtual long file_size();

    virtual uint32_t make_version_hash(unsigned char major, unsigned char minor, unsigned char bug,
                                       unsigned char build) const;
    virtual void extract_version_hash(unsigned long hash, unsigned char& major,
                                      unsigned char& minor, unsigned char& bug,
                                      unsigned char& build) const;
    // The length field of the string at the current position, without moving.
    virtual uint32_t peek_string_length();

private:
    enum class Direction : uint8_t { NONE, READING, WRITING };

    unsigned char version_byte(int shift) const {
        return static_cast<unsigned char>(version_ >> shift);
    }
    void set_version_byte(int shift, unsigned char value) {
        version_ = (version_ & ~(uint32_t{0xFF} << shift)) | (uint32_t{value} << shift);
    }
    // An update stream must be repositioned between reading and writing.
    void turn_to(Direction direction);
    // Moves to `pos` within the bytes the C library holds, when it can.
    bool move_in_read_buffer(long pos);
    bool fail(_ERRORS error) {
        last_error_ = error;
        return false;
    }

    // The C library's buffer for files that open() opens. Records are read
    // field by field, a few bytes at a time: with the default buffer of one
    // disk block, the system calls, not the copying, would set the pace.
    static constexpr std::size_t kBufferSize = std::size_t{1} << 18;
    std::unique_ptr<char[]> buffer_;
    std::FILE* file_ = nullptr;
    _STATUS status_ = CLOSED;
    _ERRORS last_error_ = NONE;
    std::unique_ptr<char[]> name_;
    long mark_ = 0;
    uint32_t version_ = 0;
    bool writable_ = false;
    bool readable_ = false;
    Direction direction_ = Direction::NONE;
};

// Scalar transfers, one write or read each, little-endian on the file:
// bool and the chars 1 byte, shorts 2, int, unsigned int, long and unsigned
// long 4 (a long is a 32-bit field on the file), float 4, double 8, long
// double 10 (the 80-bit extended format, coded through double precision). A
// long outside the 32-bit field is refused as BAD_ARGUMENT and nothing is
// written. The target of a read changes only when all its bytes arrived.
template <typename T>
concept FileScalar = std::same_as<T, bool> || std::same_as<T, char> ||
    std::same_as<T, signed char> || std::same_as<T, unsigned char> || std::same_as<T, short> ||
    std::same_as<T, unsigned short> || std::same_as<T, int> || std::same_as<T, unsigned int> ||
    std::same_as<T, long> || std::same_as<T, unsigned long> || std::same_as<T, float> ||
    std::same_as<T, double> || std::same_as<T, long double>;

namespace file_scalar {
// The word a scalar travels as: the unsigned integer of its width on the
// file. Integers keep their own width but long, which is a 32-bit field.
template <typename T> struct Wire { using type = std::make_unsigned_t<T>; };
template <> struct Wire<bool> { using type = uint8_t; };
template <> struct Wire<long> { using type = uint32_t; };
template <> struct Wire<unsigned long> { using type = uint32_t; };
template <> struct Wire<float> { using type = uint32_t; };
template <> struct Wire<double> { using type = uint64_t; };
template <typename T> using WireType = typename Wire<T>::type;

// One transfer of the `bytes` low bytes of a word, least significant first.
bool write_word(_FILE_STREAM& stream, uint64_t word, std::size_t bytes);
bool read_word(_FILE_STREAM& stream, uint64_t& word, std::size_t bytes);
// The 10 bytes of the extended format.
bool write_extended(_FILE_STREAM& stream, double value);
bool read_extended(_FILE_STREAM& stream, double& value);
void refuse(_FILE_STREAM& stream);
} // namespace file_scalar

template <FileScalar T> bool write_value(_FILE_STREAM& stream, T value) {
    using namespace file_scalar;
    if constexpr (std::is_same_v<T, long double>) {
        // The extended codec works through double, which every reader of
        // these files uses.
        return write_extended(stream, static_cast<double>(value));
    } else {
        using W = WireType<T>;
        W word;
        if constexpr (std::is_same_v<T, bool>) {
            word = value ? 1 : 0;
        } else if constexpr (std::is_floating_point_v<T>) {
            word = std::bit_cast<W>(value);
        } else {
            if constexpr (sizeof(W) < sizeof(T)) {
                // A long that its 32-bit field cannot hold.
                bool fits;
                if constexpr (std::is_signed_v<T>)
                    fits = value >= std::numeric_limits<std::make_signed_t<W>>::min() &&
                           value <= std::numeric_limits<std::make_signed_t<W>>::max();
                else
                    fits = value <= std::numeric_limits<W>::max();
                if (!fits) {
                    refuse(stream);
                    return false;
                }
            }
            word = static_cast<W>(value);
        }
        return write_word(stream, word, sizeof(W));
    }
}

template <FileScalar T> bool read_value(_FILE_STREAM& stream, T& value) {
    using namespace file_scalar;
    if constexpr (std::is_same_v<T, long double>) {
        double d = 0;
        if (!read_extended(stream, d))
            return false;
        value = d;
        return true;
    } else {
        using W = WireType<T>;
        uint64_t word = 0;
        if (!read_word(stream, word, sizeof(W)))
            return false;
        const W bits = static_cast<W>(word);
        if constexpr (std::is_same_v<T, bool>)
            value = bits != 0;
        else if constexpr (std::is_floating_point_v<T>)
            value = std::bit_cast<T>(bits);
        else if constexpr (std::is_signed_v<T>)
            value = static_cast<T>(static_cast<std::make_signed_t<W>>(bits));
        else
            value = static_cast<T>(bits);
        return true;
    }
}

// A string: its length as 4 bytes, then its bytes, no terminating NUL. An
// empty string is its length alone; the zero-byte write after it records
// BAD_ARGUMENT but the transfer still succeeds. A null text is empty.
bool write_string(_FILE_STREAM& stream, const char* text, std::size_t length);
bool write_string(_FILE_STREAM& stream, const char* text);
bool write_string(_FILE_STREAM& stream, const std::string& text);
bool write_string(_FILE_STREAM& stream, const AnsiString& text);

// Reads a string into `target`, which ends at the string's first NUL byte. A
// stored length of 0 leaves the target's former text (readers rely on it to
// keep defaults). A length above `max_length` is refused as SHORT_READ
// without reading its bytes; a string cut short by the end of the file fails
// (NOTHING_READ or SHORT_READ). On failure the target is unchanged. The bytes
// are read as they arrive, so a stored length never allocates more than the
// file holds. `stored_length`, when given, receives the length field (0 when
// it could not be read).
bool read_string(_FILE_STREAM& stream, std::string& target, unsigned long max_length = ~0UL,
                 uint32_t* stored_length = nullptr);
bool read_string(_FILE_STREAM& stream, AnsiString& target, unsigned long max_length = ~0UL,
                 uint32_t* stored_length = nullptr);
// Reads a string into a buffer of `size` bytes: at most size - 1 bytes and a
// NUL are stored; a longer string is cut, the rest of it skipped, and
// SHORT_READ recorded. A length of 0 stores a lone NUL. A null buffer skips
// the string. When the file ends inside the string, an empty text is stored.
bool read_string(_FILE_STREAM& stream, char* buffer, unsigned long size);

// A caller's buffer and its size for operator>>.
struct CharBuffer {
    char* data;
    unsigned long size;
};
inline CharBuffer char_buffer(char* data, unsigned long size) {
    return {data, size};
}

// Operators: each calls the transfer above and returns the stream; the outcome
// is seen through the stream's last error.
template <FileScalar T> _FILE_STREAM& operator<<(_FILE_STREAM& stream, T value) {
    write_value(stream, value);
    return stream;
}
template <FileScalar T> _FILE_STREAM& operator>>(_FILE_STREAM& stream, T& value) {
    read_value(stream, value);
    return stream;
}

_FILE_STREAM& operator<<(_FILE_STREAM& stream, const char* text);
_FILE_STREAM& operator<<(_FILE_STREAM& stream, const std::string& text);
_FILE_STREAM& operator<<(_FILE_STREAM& stream, const AnsiString& text);
_FILE_STREAM& operator>>(_FILE_STREAM& stream, std::string& text);
_FILE_STREAM& operator>>(_FILE_STREAM& stream, AnsiString& text);
_FILE_STREAM& operator>>(_FILE_STREAM& stream, CharBuffer buffer);
template <std::size_t N> _FILE_STREAM& operator>>(_FILE_STREAM& stream, char (&buffer)[N]) {
    read_string(stream, buffer, N);
    return stream;
}
// A bare char* carries no size and has no operator: pass
// char_buffer(pointer, size), or char_buffer(nullptr, 0) to skip a string.

} // namespace _QRB
