// The binary form of an array: one recursive record per node, little-endian,
// no padding, no length prefix. The blocks follow in the order X, Y, Z, C;
// the type word alone says which are present.

#include "File_stream.h"
#include "XYZArray.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

using _QRB::_FILE_STREAM;

// One object serves one call of TXYZArray::read or write. Every transfer is
// judged by its own result: the stream's sticky error cannot tell a failed
// transfer from the harmless BAD_ARGUMENT of an empty string or axis.
//
// The reader takes the file size once and follows its position by the bytes
// it reads, so that every count and string length is checked against the
// bytes left without a seek (a seek drops the C library's read buffer).
class TXYZArrayBinaryForm {
public:
    static constexpr int32_t RecordVersion = 2;
    // The least a record takes: its version and its type word.
    static constexpr uint64_t MinRecordBytes = 6;
    // Room made for children before they are read.
    static constexpr uint32_t MaxChildrenReserved = 4096;
    // Distinct type words kept as empty arrays to copy from.
    static constexpr std::size_t MaxEmptyTypes = 16;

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
        left_ = static_cast<uint64_t>(size - position);
        return true;
    }

    // Reads the version and type word of a record `depth` levels down.
    bool ReadHeader(unsigned short& type, unsigned int depth) {
        if (depth > TXYZArray::MaxReadDepth)
            return Refuse();
        int32_t version = 0;
        if (!Read(version))
            return false;
        if (version > RecordVersion) {
            stream_.last_error(_FILE_STREAM::BAD_VERSION);
            return false;
        }
        return Read(type);
    }

    // Reads the blocks of a record into `node`, a new array of the record's
    // type (EmptyNode). It shares bodies only with the empty array it was
    // copied from, and each block unshares the axis it fills.
    bool ReadBlocks(TXYZArray& node, unsigned int depth) {
        if (node.HasXAxis() && !ReadValues(node.X))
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
    TXYZArray EmptyNode(unsigned short type) {
        for (const TXYZArray& empty : empties_)
            if (empty.GetArrayType() == type)
                return empty;
        if (empties_.size() < MaxEmptyTypes) {
            empties_.emplace_back(type);
            return empties_.back();
        }
        return TXYZArray(type);
    }

private:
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

    // A record the reader will not take although its bytes may all be there.
    bool Refuse() {
        stream_.last_error(_FILE_STREAM::SHORT_READ);
        return false;
    }

    void Consumed(uint64_t n) { left_ -= std::min(left_, n); }

    // Scalars of the form: 2 or 4 bytes, the width of the type read.
    template <class T> bool Read(T& value) {
        static_assert(sizeof(T) == 2 || sizeof(T) == 4);
        if (!_QRB::read_value(stream_, value))
            return false;
        Consumed(sizeof(T));
        return true;
    }

    bool ReadString(AnsiString& text) {
        const uint64_t bound = left_ >= 4 ? left_ - 4 : 0;
        uint32_t length = 0;
        if (!_QRB::read_string(stream_, text, static_cast<unsigned long>(bound), &length))
            return false;
        Consumed(uint64_t{4} + length);
        return true;
    }

    bool ReadDescription(TAxisInfo& info) {
        // The body is a fresh one: a field stored empty keeps its default,
        // never a text of what the array held before.
        info.MakeUnique();
        TAxisInfo::TAxisInfoValues& values = *info.body_;
        // The four numbers in one transfer: DataType, UnitType and
        // UnitMultiplier (2 bytes each), AxisFlags (4).
        unsigned char fixed[10];
        if (!stream_.read(fixed, sizeof fixed))
            return false;
        Consumed(sizeof fixed);
        auto word = [&](int at) { return static_cast<uint16_t>(fixed[at] | fixed[at + 1] << 8); };
        values.DataType = static_cast<TKZDataType>(word(0));
        values.UnitType = word(2);
        values.UnitMultiplier = word(4);
        values.AxisFlags = static_cast<int32_t>(uint32_t{word(6)} | uint32_t{word(8)} << 16);
        return ReadString(values.Label) && ReadString(values.Units) &&
               ReadString(values.Description) && ReadString(values.Format);
    }

    // A count may promise no more elements than the bytes left can hold.
    bool ReadCount(uint32_t& count, uint64_t elementSize) {
        if (!Read(count))
            return false;
        if (uint64_t{count} * elementSize > left_)
            return Refuse();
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
        axis.resize(count);
        // One transfer straight into the axis storage: the form is the
        // in-memory image of the values on a little-endian machine.
        const uint64_t bytes = uint64_t{count} * sizeof(T);
        if (!stream_.read(axis.begin(), static_cast<unsigned long>(bytes)))
            return false;
        Consumed(bytes);
        return true;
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
        for (uint32_t i = 0; i < count; ++i) {
            unsigned short type = 0;
            if (!ReadHeader(type, depth + 1))
                return false;
            node.Z.push_back(EmptyNode(type));
            if (!ReadBlocks(node.Z[static_cast<unsigned int>(i)], depth + 1))
                return false;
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

    _FILE_STREAM& stream_;
    uint64_t left_ = 0;
    std::vector<TXYZArray> empties_;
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
    unsigned short type = 0;
    // A failed read leaves the array as it was.
    if (!form.StartReading() || !form.ReadHeader(type, 1))
        return false;
    TXYZArray fresh = form.EmptyNode(type);
    if (!form.ReadBlocks(fresh, 1))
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
