// The binary form of an array: one recursive record per node, little-endian,
// no padding, no length prefix. The blocks follow in the order X, Y, Z, C;
// the type word alone says which are present.

#include "File_stream.h"
#include "XYZArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using _QRB::_FILE_STREAM;

// One object serves one call of TXYZArray::read or write. Every transfer is
// judged by its own result: the stream's sticky error cannot tell a failed
// transfer from the harmless BAD_ARGUMENT of an empty string or axis.
//
// The reader takes the file size once and the record's bytes through a buffer
// of its own, so that every count and string length is checked against the
// bytes left without asking the stream, and a field costs no call of it.
//
// A measurement file repeats itself: thousands of curves with one description
// and, under each node, children on the same X values. The reader lets such
// repeats share one body from the start, as AutoReduce and copy-on-write
// would leave them anyway, instead of building a body for each and throwing
// most of them away again.
class TXYZArrayBinaryForm {
public:
    static constexpr int32_t RecordVersion = 2;
    // The least a record takes: its version and its type word.
    static constexpr uint64_t MinRecordBytes = 6;
    // Room made for children before they are read.
    static constexpr uint32_t MaxChildrenReserved = 4096;
    // Distinct type words kept as empty arrays to copy from.
    static constexpr std::size_t MaxEmptyTypes = 16;
    // Distinct descriptions kept to share; the one kept longest goes first.
    static constexpr std::size_t MaxSharedDescriptions = 8;
    // The longest description whose bytes are kept to be recognised again.
    static constexpr std::size_t MaxImageBytes = 256;
    // Blocks are read into their axis in pieces of at most this size.
    static constexpr uint64_t PieceBytes = uint64_t{1} << 20;
    // The reader's own buffer: the least and the most it pulls from the
    // stream at once, its size for the first pieces, and the most one field
    // may take from it in one piece.
    static constexpr uint64_t MinPullBytes = uint64_t{1} << 12;
    static constexpr uint64_t MaxPullBytes = uint64_t{1} << 19;
    static constexpr uint64_t FirstBufferBytes = uint64_t{1} << 16;
    static constexpr std::size_t MaxBufferBytes = std::size_t{1} << 20;

    explicit TXYZArrayBinaryForm(_FILE_STREAM& stream) : stream_(stream) {}

    // ------------------------------------------------------------------
    // Writing

    bool WriteNode(const TXYZArray& node) {
        if (!_QRB::write_value(stream_, static_cast<int>(RecordVersion)) ||
            !_QRB::write_value(stream_, node.GetArrayType()))
            return false;
        if (node.HasXAxis() && !WriteValues(node.X))
            return false;
        if (node.HasYAxis() && !WriteValues(node.Y))
            return false;
        if (node.HasZAxis()) {
            const TXYZAxis<TXYZArray>& children = node.Z;
            if (!WriteDescription(children) || !WriteCount(children.size()))
                return false;
            for (const TXYZArray& child : children)
                if (!WriteNode(child))
                    return false;
        }
        if (node.HasCAxis() && !WriteValues(node.C))
            return false;
        return true;
    }

    bool WriteDescription(const TAxisInfo& info) {
        const TAxisInfo::TAxisInfoValues& values = *info.body_;
        return _QRB::write_value(stream_, static_cast<unsigned short>(values.DataType)) &&
               _QRB::write_value(stream_, static_cast<unsigned short>(values.UnitType)) &&
               _QRB::write_value(stream_, static_cast<unsigned short>(values.UnitMultiplier)) &&
               _QRB::write_value(stream_, static_cast<long>(values.AxisFlags)) &&
               _QRB::write_string(stream_, values.Label) &&
               _QRB::write_string(stream_, values.Units) &&
               _QRB::write_string(stream_, values.Description) &&
               _QRB::write_string(stream_, values.Format);
    }

    // ------------------------------------------------------------------
    // Reading

    bool StartReading() {
        if (!stream_.is_readable()) {
            stream_.last_error(_FILE_STREAM::NOT_READABLE);
            return false;
        }
        const long position = stream_.file_position();
        if (position < 0)
            return false;
        const long size = stream_.file_size();
        if (size < position) {
            // A stream that cannot tell its size: no count could be checked.
            if (stream_.last_error() == _FILE_STREAM::NONE)
                stream_.last_error(_FILE_STREAM::SEEK_FAILED);
            return false;
        }
        start_ = position;
        unread_ = static_cast<uint64_t>(size - position);
        return true;
    }

    // Reads the record at the stream's position into `root`, a new array.
    bool ReadRoot(TXYZArray& root) {
        unsigned short type = 0;
        if (!ReadHeader(type, 1))
            return false;
        root = EmptyNode(type);
        return ReadBlocks(root, 1, nullptr);
    }

    // Leaves the stream right behind the bytes the reader took, the record or
    // its part up to a failure, as if each field had been read on its own.
    // After a failure of the stream itself its position is the stream's.
    void FinishReading() {
        if (streamFailed_ || taken_ == pulled_)
            return;
        stream_.file_position(start_ + static_cast<long>(taken_));
    }

private:
    // Reads the version and type word of a record `depth` levels down.
    bool ReadHeader(unsigned short& type, unsigned int depth) {
        if (depth > TXYZArray::MaxReadDepth)
            return Refuse();
        uint32_t version = 0;
        if (!Read(version))
            return false;
        if (static_cast<int32_t>(version) > RecordVersion) {
            stream_.last_error(_FILE_STREAM::BAD_VERSION);
            return false;
        }
        uint16_t word = 0;
        if (!Read(word))
            return false;
        type = word;
        return true;
    }

    // The first child of the node being read. A later sibling whose X axis
    // AutoReduce would replace by the first one's takes it while it is read.
    struct TFirstChild {
        TXYZNumericAxis<double> X; // shares the first child's bodies
        int hasNaN = -1;           // not looked at yet
    };

    // Reads the blocks of a record into `node`, a new array of the record's
    // type (EmptyNode). It shares bodies only with the empty array it was
    // copied from, the descriptions read before and, for the X axis, `first`
    // (the first of its siblings, null for none); each block it fills has
    // bodies of its own.
    bool ReadBlocks(TXYZArray& node, unsigned int depth, TFirstChild* first) {
        if (node.HasXAxis() && !(first ? ReadXValues(node.X, *first) : ReadValues(node.X)))
            return false;
        if (node.HasYAxis() && !ReadValues(node.Y))
            return false;
        if (node.HasZAxis() && !ReadChildren(node, depth))
            return false;
        if (node.HasCAxis() && !ReadValues(node.C))
            return false;
        CutToShortestAxis(node);
        node.AutoReduce();
        return true;
    }

    // A new array of the type. Copies of one empty array per type share its
    // bodies until a block is read into them, so that an axis a record does
    // not fill costs no memory of its own.
    const TXYZArray& EmptyNode(unsigned short type) {
        for (const TXYZArray& empty : empties_)
            if (empty.GetArrayType() == type)
                return empty;
        if (empties_.size() < MaxEmptyTypes) {
            if (empties_.empty())
                empties_.reserve(MaxEmptyTypes); // what was answered stays where it is
            empties_.emplace_back(type);
            return empties_.back();
        }
        spare_ = TXYZArray(type);
        return spare_;
    }

    // ---- The bytes of the record ----
    // The buffer is filled from the stream in pieces growing with the record.
    // Every field is judged as its own transfer from the stream would have
    // been, by the bytes the file has left, and FinishReading puts the stream
    // where those transfers would have left it.

    // Bytes of the file behind those taken.
    uint64_t Left() const { return (tail_ - head_) + unread_; }

    // A field of n bytes that the file does not hold whole: the stream's code
    // for its transfer (nothing left NOTHING_READ, too little SHORT_READ), and
    // the file counts as read to its end, as it would have been.
    bool Truncated() {
        stream_.last_error(Left() == 0 ? _FILE_STREAM::NOTHING_READ : _FILE_STREAM::SHORT_READ);
        taken_ += Left();
        head_ = tail_;
        unread_ = 0;
        return false;
    }

    // A field the reader will not take although its bytes may all be there.
    bool Refuse() {
        stream_.last_error(_FILE_STREAM::SHORT_READ);
        return false;
    }

    // Makes at least n bytes (n <= MaxBufferBytes) lie in the buffer. The
    // pieces pulled double with the bytes pulled so far: 4 KiB, 4 KiB, 8 KiB
    // and so on up to 512 KiB. A short record costs one short transfer, and
    // once the first 256 KiB are in, every piece is a whole number of 256 KiB,
    // the size of the stream's own buffer: the C library then reads it
    // straight into this buffer instead of passing it through its own.
    bool Fill(std::size_t n) {
        if (Left() < n)
            return Truncated();
        const std::size_t have = tail_ - head_;
        uint64_t piece = pulled_ == 0 ? MinPullBytes : std::min<uint64_t>(pulled_, MaxPullBytes);
        piece = std::min(std::max<uint64_t>(piece, n - have), unread_);
        const std::size_t needed = have + static_cast<std::size_t>(piece);
        if (needed > capacity_) {
            // Two sizes: a small buffer for the first pieces and, once the
            // record proves long, one for the largest. A buffer grown with
            // every piece would leave the heap strewn with the smaller ones.
            const uint64_t size =
                capacity_ == 0 ? FirstBufferBytes : MaxPullBytes + FirstBufferBytes;
            const std::size_t capacity =
                std::max(needed, static_cast<std::size_t>(std::min(size, Left())));
            std::unique_ptr<unsigned char[]> bigger(new unsigned char[capacity]);
            if (have > 0)
                std::memcpy(bigger.get(), buffer_.get() + head_, have);
            buffer_ = std::move(bigger);
            capacity_ = capacity;
        } else if (have > 0 && head_ > 0) {
            std::memmove(buffer_.get(), buffer_.get() + head_, have);
        }
        head_ = 0;
        tail_ = have;
        if (!stream_.read(buffer_.get() + tail_, static_cast<unsigned long>(piece))) {
            // The file changed under the reader.
            streamFailed_ = true;
            return false;
        }
        tail_ += static_cast<std::size_t>(piece);
        unread_ -= piece;
        pulled_ += piece;
        return true;
    }

    // The next n bytes (n <= MaxBufferBytes), taken; null when they are not
    // all there.
    const unsigned char* Borrow(std::size_t n) {
        if (tail_ - head_ < n && !Fill(n))
            return nullptr;
        const unsigned char* bytes = buffer_.get() + head_;
        head_ += n;
        taken_ += n;
        return bytes;
    }

    // The next n bytes, copied to `out`.
    bool Take(void* out, uint64_t n) {
        if (Left() < n)
            return Truncated();
        auto* to = static_cast<unsigned char*>(out);
        const std::size_t have = static_cast<std::size_t>(std::min<uint64_t>(tail_ - head_, n));
        if (have > 0)
            std::memcpy(to, buffer_.get() + head_, have);
        head_ += have;
        taken_ += have;
        const uint64_t rest = n - have;
        if (rest == 0)
            return true;
        if (rest < MaxBufferBytes / 2) {
            const unsigned char* bytes = Borrow(static_cast<std::size_t>(rest));
            if (bytes == nullptr)
                return false;
            std::memcpy(to + have, bytes, static_cast<std::size_t>(rest));
            return true;
        }
        // Large enough to go from the stream straight to its place.
        if (!stream_.read(to + have, static_cast<unsigned long>(rest))) {
            streamFailed_ = true;
            if (have > 0)
                stream_.last_error(_FILE_STREAM::SHORT_READ);
            return false;
        }
        unread_ -= rest;
        pulled_ += rest;
        taken_ += rest;
        return true;
    }

    // Scalars of the form: 2 or 4 bytes, little-endian.
    template <class T> bool Read(T& value) {
        static_assert(std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>);
        const unsigned char* bytes = Borrow(sizeof(T));
        if (bytes == nullptr)
            return false;
        T word = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            word = static_cast<T>(word | static_cast<T>(bytes[i]) << (8 * i));
        value = word;
        return true;
    }

    // A string of a description: its length, then its bytes, cut at the
    // first NUL. A stored length of 0 leaves `text` as it was; a length beyond
    // the bytes left is refused without reading them. The bytes taken are
    // added to the description's image_ while it stays short.
    bool ReadString(std::string& text) {
        const unsigned char* field = Borrow(4);
        if (field == nullptr)
            return false;
        Record(field, 4);
        const uint32_t length =
            static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
            static_cast<uint32_t>(field[2]) << 16 | static_cast<uint32_t>(field[3]) << 24;
        if (length == 0)
            return true;
        if (length > Left())
            return Refuse();
        if (length <= MaxBufferBytes) {
            const unsigned char* bytes = Borrow(length);
            if (bytes == nullptr)
                return false;
            Record(bytes, length);
            const void* nul = std::memchr(bytes, 0, length);
            const std::size_t kept =
                nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes)
                    : length;
            text.assign(reinterpret_cast<const char*>(bytes), kept);
            return true;
        }
        imageTooLong_ = true;
        std::string bytes(length, '\0');
        if (!Take(bytes.data(), length))
            return false;
        bytes.resize(std::strlen(bytes.c_str()));
        text = std::move(bytes);
        return true;
    }

    void Record(const unsigned char* bytes, std::size_t n) {
        if (imageTooLong_ || image_.size() + n > MaxImageBytes) {
            imageTooLong_ = true;
            return;
        }
        image_.append(reinterpret_cast<const char*>(bytes), n);
    }

    // ---- Descriptions, counts and blocks ----

    bool ReadDescription(TAxisInfo& info) {
        // The very bytes of a description read before: its body serves again.
        // Bytes that lie in the buffer whole cannot fail to be read, so this
        // answers what reading them field by field would.
        const std::size_t have = tail_ - head_;
        for (std::size_t i = 0; i < descriptions_.size(); ++i) {
            const TSharedDescription& known =
                descriptions_[(newestDescription_ + descriptions_.size() - i) %
                              descriptions_.size()];
            const std::size_t n = known.image.size();
            if (n > 0 && n <= have &&
                std::memcmp(buffer_.get() + head_, known.image.data(), n) == 0) {
                head_ += n;
                taken_ += n;
                info.body_ = known.body;
                return true;
            }
        }
        image_.clear();
        imageTooLong_ = false;
        // The four numbers: DataType, UnitType and UnitMultiplier (2 bytes
        // each), AxisFlags (4).
        const unsigned char* fixed = Borrow(10);
        if (fixed == nullptr)
            return false;
        Record(fixed, 10);
        auto word = [&](int at) { return static_cast<uint16_t>(fixed[at] | fixed[at + 1] << 8); };
        const auto dataType = static_cast<TKZDataType>(word(0));
        const uint16_t unitType = word(2);
        const uint16_t unitMultiplier = word(4);
        const auto flags = static_cast<int32_t>(uint32_t{word(6)} | uint32_t{word(8)} << 16);
        // A field stored empty keeps the default of a fresh description, never
        // a text of what the array held before.
        label_.clear();
        units_.clear();
        description_.clear();
        format_.assign(_DEFAULT_AXIS_FORMAT);
        if (!ReadString(label_) || !ReadString(units_) || !ReadString(description_) ||
            !ReadString(format_))
            return false;
        auto same = [&](const TAxisInfo::TAxisInfoValues& values) {
            return values.DataType == dataType && values.UnitType == unitType &&
                   values.UnitMultiplier == unitMultiplier && values.AxisFlags == flags &&
                   values.Label.std_str() == label_ && values.Units.std_str() == units_ &&
                   values.Description.std_str() == description_ &&
                   values.Format.std_str() == format_;
        };
        // The same description read before: one body serves both. Every
        // change to either unshares it first.
        for (std::size_t i = 0; i < descriptions_.size(); ++i) {
            const std::size_t at =
                (newestDescription_ + descriptions_.size() - i) % descriptions_.size();
            if (same(*descriptions_[at].body)) {
                info.body_ = descriptions_[at].body;
                return true;
            }
        }
        RCPtr<TAxisInfo::TAxisInfoValues> body(new TAxisInfo::TAxisInfoValues);
        TAxisInfo::TAxisInfoValues& values = *body;
        values.DataType = dataType;
        values.UnitType = unitType;
        values.UnitMultiplier = unitMultiplier;
        values.AxisFlags = flags;
        values.Label = AnsiString(label_);
        values.Units = AnsiString(units_);
        values.Description = AnsiString(description_);
        values.Format = AnsiString(format_);
        info.body_ = body;
        // A description too long to keep the bytes of is still shared by its
        // fields; its image stays empty and matches nothing.
        TSharedDescription known{body, imageTooLong_ ? std::string() : image_};
        if (descriptions_.size() < MaxSharedDescriptions) {
            descriptions_.push_back(std::move(known));
            newestDescription_ = descriptions_.size() - 1;
        } else {
            newestDescription_ = (newestDescription_ + 1) % descriptions_.size();
            descriptions_[newestDescription_] = std::move(known);
        }
        return true;
    }

    // A count may promise no more elements than the bytes left can hold.
    bool ReadCount(uint32_t& count, uint64_t elementSize) {
        if (!Read(count))
            return false;
        if (uint64_t{count} * elementSize > Left())
            return Refuse();
        return true;
    }

    // The `count` values of a block into the empty axis; the form is the
    // in-memory image of the values on a little-endian machine. The axis is
    // made room for a piece at a time, each piece just before its bytes are
    // copied into it. Complex values get bare room (zeroing them costs as
    // much as the copy); numbers are zeroed first, a cheap fill while the
    // piece is in the cache. A block that fails leaves a node nobody reads.
    template <class T> bool ReadBlock(TXYZNumericAxis<T>& axis, uint32_t count) {
        axis.reserve(count);
        constexpr uint32_t piece = static_cast<uint32_t>(PieceBytes / sizeof(T));
        uint32_t done = 0;
        while (done < count) {
            const uint32_t n = std::min(piece, count - done);
            if constexpr (requires { axis.resize_for_overwrite(n); })
                axis.resize_for_overwrite(done + n);
            else
                axis.resize(done + n);
            if (!Take(axis.begin() + done, uint64_t{n} * sizeof(T)))
                return false;
            done += n;
        }
        return true;
    }

    template <class T> bool ReadValues(TXYZNumericAxis<T>& axis) {
        if (!ReadDescription(axis))
            return false;
        uint32_t count = 0;
        if (!ReadCount(count, sizeof(T)))
            return false;
        if (count == 0)
            return true;
        return ReadBlock(axis, count);
    }

    // The X axis of a child after the first: when its values and description
    // are those of the first child's X axis, it becomes that axis, exactly as
    // AutoReduce would make it, without a body of its own in between. Values
    // that are NaN never compare equal, so they are never shared.
    bool ReadXValues(TXYZNumericAxis<double>& axis, TFirstChild& first) {
        if (!ReadDescription(axis))
            return false;
        uint32_t count = 0;
        if (!ReadCount(count, sizeof(double)))
            return false;
        if (count == 0)
            return true;
        const TXYZNumericAxis<double>& firstX = first.X;
        const uint64_t bytes = uint64_t{count} * sizeof(double);
        if (count != firstX.size() || bytes > MaxBufferBytes)
            return ReadBlock(axis, count);
        const unsigned char* values = Borrow(static_cast<std::size_t>(bytes));
        if (values == nullptr)
            return false;
        if (std::memcmp(values, firstX.begin(), bytes) == 0 && SameDescription(axis, firstX)) {
            if (first.hasNaN < 0)
                first.hasNaN = std::any_of(firstX.begin(), firstX.end(),
                                           [](double v) { return std::isnan(v); });
            if (first.hasNaN == 0) {
                // The legend label is each axis's own, as AutoReduce keeps it.
                const AnsiString legend = axis.GetGraphLegendLabel();
                axis = firstX;
                axis.SetGraphLegendLabel(legend);
                return true;
            }
        }
        axis.resize(count);
        std::memcpy(axis.begin(), values, static_cast<std::size_t>(bytes));
        return true;
    }

    // Every field the same, Format included whatever CompareWithDataFormat
    // says: an axis given the other's description must not see a change.
    static bool SameDescription(const TAxisInfo& a, const TAxisInfo& b) {
        if (a.IsSameAs(b))
            return true;
        const TAxisInfo::TAxisInfoValues& x = *a.body_;
        const TAxisInfo::TAxisInfoValues& y = *b.body_;
        return x.DataType == y.DataType && x.UnitType == y.UnitType &&
               x.UnitMultiplier == y.UnitMultiplier && x.AxisFlags == y.AxisFlags &&
               x.Label == y.Label && x.Units == y.Units && x.Description == y.Description &&
               x.Format == y.Format;
    }

    bool ReadChildren(TXYZArray& node, unsigned int depth) {
        if (!ReadDescription(node.Z))
            return false;
        uint32_t count = 0;
        if (!ReadCount(count, MinRecordBytes))
            return false;
        // The axis grows with the children actually read: a count is only a
        // promise, and an empty array costs far more memory than its 6 bytes.
        node.Z.reserve(std::min(count, MaxChildrenReserved));
        TFirstChild first;
        for (uint32_t i = 0; i < count; ++i) {
            unsigned short type = 0;
            if (!ReadHeader(type, depth + 1))
                return false;
            node.Z.push_back(EmptyNode(type));
            TXYZArray& child = node.Z[static_cast<unsigned int>(i)];
            if (!ReadBlocks(child, depth + 1, i > 0 ? &first : nullptr))
                return false;
            if (i == 0)
                first.X = child.X;
        }
        return true;
    }

    // The container's rule: every present axis as long as the others. A file
    // may state different counts; values beyond the shortest axis have no
    // partner, so they are dropped rather than walked past.
    static void CutToShortestAxis(TXYZArray& node) {
        unsigned int shortest = std::numeric_limits<unsigned int>::max();
        if (node.HasXAxis())
            shortest = std::min(shortest, node.X.size());
        if (node.HasYAxis())
            shortest = std::min(shortest, node.Y.size());
        if (node.HasZAxis())
            shortest = std::min(shortest, node.Z.size());
        if (node.HasCAxis())
            shortest = std::min(shortest, node.C.size());
        if (node.HasXAxis() && node.X.size() > shortest)
            node.X.resize(shortest);
        if (node.HasYAxis() && node.Y.size() > shortest)
            node.Y.resize(shortest);
        if (node.HasZAxis() && node.Z.size() > shortest)
            node.Z.resize(shortest);
        if (node.HasCAxis() && node.C.size() > shortest)
            node.C.resize(shortest);
    }

    // ---- Writing ----

    template <class T> bool WriteValues(const TXYZNumericAxis<T>& axis) {
        if (!WriteDescription(axis) || !WriteCount(axis.size()))
            return false;
        const uint64_t bytes = uint64_t{axis.size()} * sizeof(T);
        if (bytes == 0) {
            // Recorded as BAD_ARGUMENT, as every empty transfer is; nothing lost.
            stream_.write(axis.begin(), 0);
            return true;
        }
        return stream_.write(axis.begin(), static_cast<unsigned long>(bytes));
    }

    bool WriteCount(unsigned int count) {
        return _QRB::write_value(stream_, static_cast<uint32_t>(count));
    }

    _FILE_STREAM& stream_;
    std::vector<TXYZArray> empties_;
    TXYZArray spare_; // the empty array of a type beyond MaxEmptyTypes

    // The record's bytes: the file position it starts at, the buffer with
    // the bytes [head_, tail_) not taken yet, what of the file is not in the
    // buffer yet, and the counts of bytes taken and pulled from the stream.
    long start_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    uint64_t unread_ = 0;
    uint64_t taken_ = 0;
    uint64_t pulled_ = 0;
    bool streamFailed_ = false;

    // Descriptions read so far with the bytes they were read from (empty
    // when longer than MaxImageBytes), newest at newestDescription_.
    struct TSharedDescription {
        RCPtr<TAxisInfo::TAxisInfoValues> body;
        std::string image;
    };
    std::vector<TSharedDescription> descriptions_;
    std::size_t newestDescription_ = 0;
    // The bytes and texts of the description being read.
    std::string image_;
    bool imageTooLong_ = false;
    std::string label_;
    std::string units_;
    std::string description_;
    std::string format_;
};

// ---------------------------------------------------------------------------
// Descriptions

bool TAxisInfo::TAxisInfoValues::writeAxisInfo(_FILE_STREAM& stream) const {
    stream << static_cast<unsigned short>(DataType) << static_cast<unsigned short>(UnitType)
           << static_cast<unsigned short>(UnitMultiplier) << static_cast<long>(AxisFlags) << Label
           << Units << Description << Format;
    return static_cast<bool>(stream);
}

bool TAxisInfo::TAxisInfoValues::readAxisInfo(_FILE_STREAM& stream) {
    // A transfer that fails leaves its field as it was.
    unsigned short dataType = DataType;
    int flags = AxisFlags;
    stream >> dataType >> UnitType >> UnitMultiplier >> flags >> Label >> Units >> Description >>
        Format;
    DataType = static_cast<TKZDataType>(dataType);
    AxisFlags = flags;
    return static_cast<bool>(stream);
}

bool TAxisInfo::writeAxisInfo(_FILE_STREAM& stream) const {
    return body_->writeAxisInfo(stream);
}

bool TAxisInfo::readAxisInfo(_FILE_STREAM& stream) {
    // The body may be shared with another array, which must not change.
    MakeUnique();
    return body_->readAxisInfo(stream);
}

// ---------------------------------------------------------------------------
// Arrays

bool TXYZArray::write(_FILE_STREAM& stream) const {
    TXYZArrayBinaryForm form(stream);
    return form.WriteNode(*this);
}

bool TXYZArray::read(_FILE_STREAM& stream) {
    TXYZArrayBinaryForm form(stream);
    if (!form.StartReading())
        return false;
    TXYZArray fresh;
    const bool read = form.ReadRoot(fresh);
    form.FinishReading();
    // A failed read leaves the array as it was.
    if (!read)
        return false;
    // Only the type word and the axes belong to the form: the name and the
    // legend labels stay this array's own.
    const AnsiString legendX = X.GetGraphLegendLabel();
    const AnsiString legendY = Y.GetGraphLegendLabel();
    const AnsiString legendZ = Z.GetGraphLegendLabel();
    const AnsiString legendC = C.GetGraphLegendLabel();
    ArrayType = fresh.ArrayType;
    X = fresh.X;
    Y = fresh.Y;
    Z = fresh.Z;
    C = fresh.C;
    X.SetGraphLegendLabel(legendX);
    Y.SetGraphLegendLabel(legendY);
    Z.SetGraphLegendLabel(legendZ);
    C.SetGraphLegendLabel(legendC);
    return true;
}
