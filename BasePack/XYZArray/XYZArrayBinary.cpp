// The binary form of an array: one recursive record per node, little-endian,
// no padding, no length prefix. The blocks follow in the order X, Y, Z, C;
// the type word alone says which are present.

#include "File_stream.h"
#include "XYZArray.h"
#include "XYZArrayForms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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
// The reader takes the file size once and reads each field, or a few fields
// that follow each other, with one transfer straight into its place: values
// go from the stream into the axis storage, nothing passes through a buffer
// of the reader's own, and no transfer reaches past the field it is for, so
// the stream stands where field-by-field reads would leave it. Every count and
// string length is checked against the bytes the file has left before
// anything is made room for, and a transfer that the file cannot fill whole
// is not made: the reader records what the stream would have recorded for the
// field that falls short.
//
// A measurement file repeats itself: thousands of curves with one description
// and, under each node, children on the same X values. The reader lets such
// repeats share one body from the start, as AutoReduce and copy-on-write
// would leave them anyway, instead of building a body for each and throwing
// most of them away again. Children that repeat the layout of the one before
// are read in runs: their values go from the system straight into the axes
// and the rest of their records into a scratch area of the reader's, which is
// checked against what reading them field by field would accept; whatever
// differs is read field by field, so the two roads leave the same arrays,
// errors and positions.
class TXYZArrayBinaryForm {
public:
    static constexpr int32_t RecordVersion = 2;
    // The least a record takes: its version and its type word.
    static constexpr uint64_t MinRecordBytes = 6;
    // Room made for children before they are read.
    static constexpr uint32_t MaxChildrenReserved = 4096;
    // Distinct descriptions kept to share; the one kept longest goes first.
    static constexpr std::size_t MaxSharedDescriptions = 8;
    // The longest description whose bytes are kept to be recognised again.
    static constexpr std::size_t MaxImageBytes = 256;
    // A node costs far more memory than the 6 bytes an empty record takes:
    // the nodes of one record may take at most MemoryPerFileByte times the
    // bytes of the file from the record on, plus MemoryAllowance, counted
    // with room for the children's axis growing by doubling. Files of data
    // come nowhere near it; a file of mostly empty records is refused.
    static constexpr uint64_t MemoryPerFileByte = 12;
    static constexpr uint64_t MemoryAllowance = uint64_t{16} << 20;
    static constexpr uint64_t MemoryPerNode = 3 * sizeof(TXYZArray);

    explicit TXYZArrayBinaryForm(_FILE_STREAM& stream) : stream_(stream) {}
    // Whatever ends the reading, the stream has taken the bytes the reader did.
    ~TXYZArrayBinaryForm() { Sync(); }
    TXYZArrayBinaryForm(const TXYZArrayBinaryForm&) = delete;
    TXYZArrayBinaryForm& operator=(const TXYZArrayBinaryForm&) = delete;

    // ------------------------------------------------------------------
    // Writing

    bool WriteNode(const TXYZArray& node) {
        // The whole type word, bits without an axis included: a writer may
        // have set them, and the record keeps them for whoever reads it.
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
        left_ = static_cast<uint64_t>(size - position);
        nodesLeft_ = (MemoryPerFileByte * left_ + MemoryAllowance) / MemoryPerNode;
        XYZValueBlocks::NoteFileSize(static_cast<uint64_t>(size));
        return true;
    }

    // Reads the record at the stream's position into `root`, a new array.
    bool ReadRoot(TXYZArray& root) {
        unsigned short type = 0;
        if (!ReadHeader(type, 1))
            return false;
        root = TXYZArray(type);
        return ReadBlocks(root, 1, nullptr);
    }

    // Leaves the stream right behind the fields the reader took, the record
    // or its part up to a failure, as if each field had been read on its own.
    // After a failure of the stream itself its position is the stream's.
    void FinishReading() {
        Sync();
        if (streamFailed_ || taken_ == pulled_)
            return;
        stream_.file_position(start_ + static_cast<long>(taken_));
    }

private:
    struct TSharedDescription;

    // Reads the version and type word of a record `depth` levels down.
    bool ReadHeader(unsigned short& type, unsigned int depth) {
        if (depth > TXYZArray::MaxReadDepth)
            return Refuse();
        unsigned char bytes[6];
        if (!Take(bytes, {4, 2}))
            return false;
        if (static_cast<int32_t>(Word32(bytes)) > RecordVersion) {
            // Nothing after the version counts as read.
            Untake(2);
            stream_.last_error(_FILE_STREAM::BAD_VERSION);
            return false;
        }
        // Bits without an axis are kept as they are; only the axis bits
        // say which blocks follow.
        type = Word16(bytes + 4);
        return true;
    }

    // The first child of the node being read. A later sibling whose X axis
    // AutoReduce would replace by the first one's takes it while it is read.
    struct TFirstChild {
        TXYZNumericAxis<double> X; // shares the first child's bodies
        int hasNaN = -1;           // not looked at yet
        // Where the X values of a later sibling are read to be compared: a
        // block equal to the first one's leaves it here for the next sibling.
        TXYZNumericAxis<double> spare;
    };

    // Reads the blocks of a record into `node`, a new array of the record's
    // type, whose axes hold the empty bodies every new array holds, so that
    // an axis a record does not fill costs no memory of its own. It shares
    // bodies only with those, the descriptions read before and, for the X
    // axis, `first` (the first of its siblings, null for none); each block it
    // fills has bodies of its own.
    bool ReadBlocks(TXYZArray& node, unsigned int depth, TFirstChild* first) {
        if (node.HasXAxis() && !(first ? ReadXValues(node.X, *first) : ReadValues(node.X)))
            return false;
        if (node.HasYAxis() && !ReadValues(node.Y))
            return false;
        if (node.HasZAxis() && !ReadChildren(node, depth))
            return false;
        if (node.HasCAxis() && !ReadValues(node.C))
            return false;
        CompleteNode(node);
        return true;
    }

    // What every node read whole goes through.
    static void CompleteNode(TXYZArray& node) {
        XYZArrayForms::CutToShortestAxis(node);
        node.AutoReduce();
    }

    // ---- The bytes of the record ----

    static uint16_t Word16(const unsigned char* bytes) {
        return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }
    static uint32_t Word32(const unsigned char* bytes) {
        return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }

    // The fields of `sizes`, which follow each other on the file, in one
    // transfer into `out`. When the file does not hold them all, nothing is
    // read: the stream's code for the first field that falls short (nothing
    // left NOTHING_READ, too little SHORT_READ) is recorded, and the file
    // counts as read to its end, as field-by-field reads would have left it.
    bool Take(void* out, std::initializer_list<uint64_t> sizes) {
        uint64_t total = 0;
        for (uint64_t size : sizes) {
            if (left_ - total < size) {
                stream_.last_error(left_ == total ? _FILE_STREAM::NOTHING_READ
                                                  : _FILE_STREAM::SHORT_READ);
                taken_ += left_;
                left_ = 0;
                return false;
            }
            total += size;
        }
        if (total == 0)
            return true;
        // Bytes the stream holds already are taken from its buffer without a
        // call into the C library; that is where fread would copy them from.
        if (const unsigned char* ahead = Window(total)) {
            std::memcpy(out, ahead, static_cast<std::size_t>(total));
            Advance(total);
        } else {
            Sync();
            if (!stream_.read(out, static_cast<unsigned long>(total))) {
                // The file changed under the reader.
                streamFailed_ = true;
                return false;
            }
        }
        left_ -= total;
        taken_ += total;
        pulled_ += total;
        return true;
    }

    // The stream's buffer, seen through the window [window_, window_ +
    // windowBytes_): bytes it holds past those the reader took, of which the
    // stream has not yet been told `unsynced_`. Nothing but Sync calls into
    // the stream while the window is open, so it stays valid.
    const unsigned char* Window(uint64_t n) {
        if (n <= windowBytes_)
            return window_;
        Sync();
        std::size_t available = 0;
        const unsigned char* ahead = stream_.read_ahead(available);
        if (ahead == nullptr)
            return nullptr;
        window_ = ahead;
        windowBytes_ = available;
        return n <= windowBytes_ ? window_ : nullptr;
    }
    void Advance(uint64_t n) {
        window_ += n;
        windowBytes_ -= n;
        unsynced_ += n;
    }
    // Tells the stream what the reader took from the window and closes it.
    void Sync() noexcept {
        if (unsynced_ > 0)
            stream_.skip_read_ahead(static_cast<std::size_t>(unsynced_));
        unsynced_ = 0;
        window_ = nullptr;
        windowBytes_ = 0;
    }

    // Gives back the last n bytes taken; FinishReading puts the stream there.
    void Untake(uint64_t n) {
        taken_ -= n;
        left_ += n;
    }

    // A field the reader will not take although its bytes may all be there.
    bool Refuse() {
        stream_.last_error(_FILE_STREAM::SHORT_READ);
        return false;
    }

    // ---- Descriptions, counts and blocks ----

    // The bytes the stream holds already, when there are at least n of
    // them and the file has them to give: to be looked at in place.
    const unsigned char* Ahead(uint64_t n) {
        if (n > left_)
            return nullptr;
        return Window(n);
    }
    // Takes n bytes that Ahead(n) showed.
    void Skip(uint64_t n) {
        Advance(n);
        left_ -= n;
        taken_ += n;
        pulled_ += n;
    }

    // A description and the count that follows it on the file. Its bytes are
    // read into image_ a string at a time, each string with the length field
    // after it; a length beyond the bytes left is refused without reading.
    bool ReadDescription(TAxisInfo& info, uint32_t& count) {
        // The very bytes of a description read before, seen where the stream
        // holds them: its body serves again. Bytes all there cannot fail to be
        // read, so this answers what reading them field by field would.
        for (std::size_t i = 0; i < descriptions_.size(); ++i) {
            const TSharedDescription& known =
                descriptions_[(newestDescription_ + descriptions_.size() - i) %
                              descriptions_.size()];
            const std::size_t n = known.image.size();
            const unsigned char* ahead = n > 0 ? Ahead(n + 4) : nullptr;
            if (ahead != nullptr && std::memcmp(ahead, known.image.data(), n) == 0) {
                count = Word32(ahead + n);
                Skip(n + 4);
                info.body_ = known.body;
                return true;
            }
        }
        // The four numbers: DataType, UnitType and UnitMultiplier (2 bytes
        // each), AxisFlags (4); then the Label's length.
        constexpr std::size_t fixed = 10;
        image_.resize(fixed + 4);
        if (!Take(image_.data(), {2, 2, 2, 4, 4}))
            return false;
        std::size_t at = fixed; // where the length field of the next string starts
        uint32_t lengths[4] = {};
        for (int i = 0; i < 4; ++i) {
            const uint32_t length = Word32(reinterpret_cast<const unsigned char*>(&image_[at]));
            lengths[i] = length;
            if (length > left_)
                return Refuse();
            const std::size_t bytesAt = at + 4;
            image_.resize(bytesAt + length + 4);
            // The string, then the next string's length or, after the Format,
            // the count.
            if (!Take(&image_[bytesAt], {length, 4}))
                return false;
            at = bytesAt + length;
        }
        count = Word32(reinterpret_cast<const unsigned char*>(&image_[at]));
        image_.resize(at); // the description's own bytes

        // The very bytes of a description read before: its body serves again.
        const bool keepImage = image_.size() <= MaxImageBytes;
        if (keepImage)
            for (std::size_t i = 0; i < descriptions_.size(); ++i) {
                const TSharedDescription& known =
                    descriptions_[(newestDescription_ + descriptions_.size() - i) %
                                  descriptions_.size()];
                if (known.image == image_) {
                    info.body_ = known.body;
                    return true;
                }
            }

        const auto* bytes = reinterpret_cast<const unsigned char*>(image_.data());
        const auto dataType = static_cast<TKZDataType>(Word16(bytes));
        const uint16_t unitType = Word16(bytes + 2);
        const uint16_t unitMultiplier = Word16(bytes + 4);
        const auto flags = static_cast<int32_t>(Word32(bytes + 6));
        // A field stored empty keeps the default of a fresh description, never
        // a text of what the array held before; a text ends at its first NUL.
        std::string* texts[4] = {&label_, &units_, &description_, &format_};
        label_.clear();
        units_.clear();
        description_.clear();
        format_.assign(_DEFAULT_AXIS_FORMAT);
        at = fixed;
        for (int i = 0; i < 4; ++i) {
            const char* text = image_.data() + at + 4;
            if (lengths[i] > 0)
                texts[i]->assign(text, strnlen(text, lengths[i]));
            at += 4 + lengths[i];
        }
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
            const std::size_t index =
                (newestDescription_ + descriptions_.size() - i) % descriptions_.size();
            if (same(*descriptions_[index].body)) {
                info.body_ = descriptions_[index].body;
                return true;
            }
        }
        // The description of a new axis: the one body every such axis holds.
        RCPtr<TAxisInfo::TAxisInfoValues> body = defaults_.body_;
        if (!same(*body)) {
            body = new TAxisInfo::TAxisInfoValues;
            TAxisInfo::TAxisInfoValues& values = *body;
            values.DataType = dataType;
            values.UnitType = unitType;
            values.UnitMultiplier = unitMultiplier;
            values.AxisFlags = flags;
            values.Label = AnsiString(label_);
            values.Units = AnsiString(units_);
            values.Description = AnsiString(description_);
            values.Format = AnsiString(format_);
        }
        info.body_ = body;
        // A description too long to keep the bytes of is still shared by its
        // fields; its image stays empty and matches nothing.
        TSharedDescription known{body, keepImage ? image_ : std::string()};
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
    bool CheckCount(uint32_t count, uint64_t elementSize) {
        if (uint64_t{count} * elementSize > left_)
            return Refuse();
        return true;
    }

    // The `count` values of a block, read from the stream straight into the
    // empty axis; the form is the in-memory image of the values on a
    // little-endian machine. The count was checked against the bytes left, so
    // the room made is room the file fills. A block that fails leaves a node
    // nobody reads.
    template <class T> bool ReadBlock(TXYZNumericAxis<T>& axis, uint32_t count) {
        axis.resize_for_overwrite(count);
        return Take(axis.begin(), {uint64_t{count} * sizeof(T)});
    }

    template <class T> bool ReadValues(TXYZNumericAxis<T>& axis) {
        uint32_t count = 0;
        if (!ReadDescription(axis, count) || !CheckCount(count, sizeof(T)))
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
        uint32_t count = 0;
        if (!ReadDescription(axis, count) || !CheckCount(count, sizeof(double)))
            return false;
        if (count == 0)
            return true;
        const TXYZNumericAxis<double>& firstX = first.X;
        if (count != firstX.size() || !SameDescription(axis, firstX))
            return ReadBlock(axis, count);
        const uint64_t bytes = uint64_t{count} * sizeof(double);
        const unsigned char* ahead = Ahead(bytes);
        bool equal;
        if (ahead != nullptr) {
            // Compared where the stream holds the block: an equal one is
            // never copied at all.
            equal = std::memcmp(ahead, firstX.begin(), bytes) == 0;
            if (!equal)
                return ReadBlock(axis, count);
        } else {
            // Read where a block equal to the first one's costs nothing more:
            // the spare keeps its room for the next sibling.
            if (!ReadBlock(first.spare, count))
                return false;
            equal = std::memcmp(first.spare.begin(), firstX.begin(), bytes) == 0;
        }
        if (equal) {
            if (first.hasNaN < 0)
                first.hasNaN = std::any_of(firstX.begin(), firstX.end(),
                                           [](double v) { return std::isnan(v); });
            if (first.hasNaN == 0) {
                if (ahead != nullptr)
                    Skip(bytes);
                // The legend label is each axis's own, as AutoReduce keeps it.
                axis.ShareBodies(firstX);
                return true;
            }
            if (ahead != nullptr)
                return ReadBlock(axis, count);
        }
        // Other values: the block becomes the axis's own.
        const TAxisInfo description = axis;
        axis = first.spare;
        static_cast<TAxisInfo&>(axis) = description;
        first.spare.clear();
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
        uint32_t count = 0;
        if (!ReadDescription(node.Z, count) || !CheckCount(count, MinRecordBytes))
            return false;
        // The axis grows with the children actually read: a count is only a
        // promise, and an empty array costs far more memory than its 6 bytes.
        node.Z.reserve(std::min(count, MaxChildrenReserved));
        TFirstChild first;
        TRun run;
        // Through a stream that cannot scatter directly, a run would only
        // read field by field with more bookkeeping.
        if (!stream_.reads_scattered_directly())
            run.children = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (i > 0 && run.children > 0) {
                uint32_t repeated = 0;
                if (!ReadRun(node, first, count - i, run, repeated))
                    return false;
                if (repeated > 0) {
                    i += repeated - 1;
                    continue;
                }
            }
            unsigned short type = 0;
            if (!ReadHeader(type, depth + 1))
                return false;
            if (nodesLeft_ == 0)
                return Refuse();
            --nodesLeft_;
            TXYZArray& child = node.Z.emplace_back(type);
            if (!ReadBlocks(child, depth + 1, i > 0 ? &first : nullptr))
                return false;
            if (i == 0)
                first.X = child.X;
        }
        return true;
    }

    // ---- Runs of children laid out alike ----

    // Read field by field, every value is copied twice: by the system into
    // the stream's buffer and by the reader from there into its axis. Where
    // children repeat the layout of the one before (the same type word with
    // an X and a C axis only, the same description bytes and counts, the X
    // values of the first child), a batch of them is read with the C values
    // going from the system straight into their axes, everything else of
    // each record into scratch_. The scratch is then held against what the
    // field-by-field reading would have accepted; from the first child that
    // differs on, and at the end of the file's bytes, the children are read
    // field by field again from where that child starts, so that nothing a
    // reader sees tells the roads apart.
    struct TRun {
        uint32_t children = 4; // in the next batch; 0: field by field only
    };
    // The scratch of one batch takes no more room than the stream's buffer.
    static constexpr std::size_t MaxRunScratchBytes = std::size_t{1} << 18;
    static constexpr uint32_t MaxRunChildren = 512;

    // The described layout of the child before, as the file would repeat it.
    struct TLayout {
        unsigned short type = 0;
        const TSharedDescription* x = nullptr;
        const TSharedDescription* c = nullptr;
        uint32_t xCount = 0;
        uint32_t cCount = 0;
        std::size_t xAt = 0;     // where the X values start in a record's scratch
        std::size_t scratch = 0; // a record's bytes but its C values
        uint64_t cBytes = 0;
    };

    // The description whose bytes, read again, make the field-by-field
    // reading give an axis `body`: the one kept with those very bytes.
    const TSharedDescription* KnownBytes(const RCPtr<TAxisInfo::TAxisInfoValues>& body) const {
        for (const TSharedDescription& known : descriptions_)
            if (&*known.body == &*body && !known.image.empty())
                return &known;
        return nullptr;
    }

    bool PredictLayout(const TXYZArray& previous, TFirstChild& first, TLayout& layout) {
        if (!previous.HasXAxis() || !previous.HasCAxis() || previous.HasYAxis() ||
            previous.HasZAxis())
            return false;
        const TXYZNumericAxis<double>& firstX = first.X;
        // The child before took the first child's values, as one of the run
        // will.
        if (previous.X.size() == 0 || previous.X.size() != firstX.size() ||
            previous.X.begin() != firstX.begin() || previous.C.size() == 0)
            return false;
        if (first.hasNaN < 0)
            first.hasNaN =
                std::any_of(firstX.begin(), firstX.end(), [](double v) { return std::isnan(v); });
        if (first.hasNaN != 0)
            return false;
        layout.x = KnownBytes(firstX.body_);
        layout.c = KnownBytes(previous.C.body_);
        if (layout.x == nullptr || layout.c == nullptr)
            return false;
        TAxisInfo description;
        description.body_ = layout.x->body;
        if (!SameDescription(description, firstX))
            return false;
        layout.type = previous.GetArrayType();
        layout.xCount = firstX.size();
        layout.cCount = previous.C.size();
        layout.xAt = 6 + layout.x->image.size() + 4;
        layout.scratch =
            layout.xAt + uint64_t{layout.xCount} * sizeof(double) + layout.c->image.size() + 4;
        layout.cBytes = uint64_t{layout.cCount} * sizeof(std::complex<double>);
        return true;
    }

    // Whether a record's scratch holds what the layout foretells.
    static bool Repeats(const unsigned char* bytes, const TLayout& layout,
                        const TXYZNumericAxis<double>& firstX) {
        if (static_cast<int32_t>(Word32(bytes)) > RecordVersion || Word16(bytes + 4) != layout.type)
            return false;
        const std::size_t xImage = layout.x->image.size();
        if (std::memcmp(bytes + 6, layout.x->image.data(), xImage) != 0 ||
            Word32(bytes + 6 + xImage) != layout.xCount)
            return false;
        const uint64_t xBytes = uint64_t{layout.xCount} * sizeof(double);
        if (std::memcmp(bytes + layout.xAt, firstX.begin(), xBytes) != 0)
            return false;
        const unsigned char* c = bytes + layout.xAt + xBytes;
        const std::size_t cImage = layout.c->image.size();
        return std::memcmp(c, layout.c->image.data(), cImage) == 0 &&
               Word32(c + cImage) == layout.cCount;
    }

    // Reads up to `remaining` children of `node` that repeat the layout of
    // the one before, counting them in `done`; false only when reading
    // failed. A batch that does not come whole ends runs for the node.
    bool ReadRun(TXYZArray& node, TFirstChild& first, uint32_t remaining, TRun& run,
                 uint32_t& done) {
        done = 0;
        TLayout layout;
        if (!PredictLayout(node.Z[node.Z.size() - 1], first, layout))
            return true;
        const uint64_t recordBytes = layout.scratch + layout.cBytes;
        uint64_t batch =
            std::min<uint64_t>({run.children, remaining, nodesLeft_, left_ / recordBytes,
                                MaxRunScratchBytes / layout.scratch});
        if (batch == 0) {
            run.children = 0;
            return true;
        }
        const auto children = static_cast<uint32_t>(batch);
        Sync();
        const _FILE_STREAM::_ERRORS error = stream_.last_error();
        const std::size_t scratchBytes = children * layout.scratch;
        if (scratchBytes > scratchBytes_) {
            // Written whole by every batch before it is looked at.
            scratch_ = std::make_unique_for_overwrite<unsigned char[]>(scratchBytes);
            scratchBytes_ = scratchBytes;
        }
        parts_.clear();
        for (uint32_t i = 0; i < children; ++i) {
            TXYZArray& child = node.Z.emplace_back(layout.type);
            child.C.resize_for_overwrite(layout.cCount);
            parts_.push_back({scratch_.get() + i * layout.scratch, layout.scratch});
            parts_.push_back({child.C.begin(), static_cast<std::size_t>(layout.cBytes)});
        }
        const bool arrived = stream_.read_scattered(parts_.data(), parts_.size());
        const TXYZNumericAxis<double>& firstX = first.X;
        while (arrived && done < children &&
               Repeats(scratch_.get() + done * layout.scratch, layout, firstX)) {
            TXYZArray& child = node.Z[node.Z.size() - children + done];
            child.X.body_ = layout.x->body;
            child.X.ShareBodies(firstX);
            child.C.body_ = layout.c->body;
            CompleteNode(child);
            --nodesLeft_;
            left_ -= recordBytes;
            taken_ += recordBytes;
            pulled_ += recordBytes;
            ++done;
        }
        if (done == children) {
            run.children = std::min(2 * run.children, MaxRunChildren);
            return true;
        }
        // The rest is read field by field from the child that differs.
        for (uint32_t i = done; i < children; ++i)
            node.Z.pop_back();
        run.children = 0;
        stream_.last_error(error);
        if (!stream_.file_position(start_ + static_cast<long>(taken_))) {
            streamFailed_ = true;
            return false;
        }
        return true;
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

    // Where the record starts, the bytes of the file behind those taken, and
    // the counts of bytes taken and pulled from the stream (they differ only
    // where the reader gave bytes back or met the end of the file).
    long start_ = 0;
    uint64_t left_ = 0;
    uint64_t taken_ = 0;
    uint64_t pulled_ = 0;
    bool streamFailed_ = false;
    const unsigned char* window_ = nullptr;
    uint64_t windowBytes_ = 0;
    uint64_t unsynced_ = 0;
    // Children the record may still hold (MemoryPerFileByte).
    uint64_t nodesLeft_ = 0;

    // Descriptions read so far with the bytes they were read from (empty
    // when longer than MaxImageBytes), newest at newestDescription_.
    struct TSharedDescription {
        RCPtr<TAxisInfo::TAxisInfoValues> body;
        std::string image;
    };
    std::vector<TSharedDescription> descriptions_;
    // The records of a batch of children but their C values, and where each
    // part of the batch goes.
    std::unique_ptr<unsigned char[]> scratch_;
    std::size_t scratchBytes_ = 0;
    std::vector<_FILE_STREAM::read_part> parts_;
    const TAxisInfo defaults_;
    std::size_t newestDescription_ = 0;
    // The bytes and texts of the description being read.
    std::string image_;
    std::string label_;
    std::string units_;
    std::string description_;
    std::string format_;
};

// ---------------------------------------------------------------------------
// The readers' size rule

void XYZArrayForms::CutToShortestAxis(TXYZArray& node) {
    unsigned int shortest = std::numeric_limits<unsigned int>::max();
    node.ForEachPresentAxis([&](const auto& axis) { shortest = std::min(shortest, axis.size()); });
    node.ForEachPresentAxis([&](auto& axis) {
        if (axis.size() > shortest)
            axis.resize(shortest);
    });
}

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
    // The blocks of a file live and die together: small ones share slabs.
    const XYZValueBlocks::TSlabScope slabs;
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
