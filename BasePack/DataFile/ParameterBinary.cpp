// The binary stored form of a parameter set: one self-sized block with the
// set's identifiers and plain values, followed by the stored forms of its
// nested sets, of its parameter-array elements and of its datasets. All
// numbers are little-endian without padding.

#include <climits>
#include <cstring>

#include "Parameter.h"

namespace {

// The smallest block that holds its sections (size, version and the seven
// counts of a version-2 block), and the smallest array record (its version
// and type word): what any stored set or dataset takes on the file at least.
constexpr long long kSmallestStoredSet = 8 + 7 * 4;
constexpr long long kSmallestStoredArray = 4 + 2;

const char* const kDefectiveBlock = "Defective parameter block.";

[[noreturn]] void ThrowDefective() {
    throw TKZExceptions(AnsiString(kDefectiveBlock));
}

// Writes little-endian values into a block whose size was computed first.
class TBlockWriter {
public:
    // No write checks for room, so the buffer must hold every byte that StorageSize() counted.
    explicit TBlockWriter(char* buffer) : p_(buffer) {}
    void Int32(int32_t value) { Put(static_cast<uint32_t>(value), 4); }
    void Int16(int16_t value) { Put(static_cast<uint16_t>(value), 2); }
    void Byte(uint8_t value) { *p_++ = static_cast<char>(value); }
    void Double(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        Put(bits, 8);
    }
    void Bytes(const void* data, std::size_t n) {
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (n != 0)
            std::memcpy(p_, data, n);
        p_ += n;
    }
    // Leaves the skipped bytes as they are; an empty section becomes a zero count only because
    // DataToBIN clears the buffer first.
    void Skip(std::size_t n) { p_ += n; }

private:
    // Emits the low byte first by shifting, so the result does not depend on the byte order of the
    // machine: 0x1234 in two bytes becomes 34 12.
    void Put(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            *p_++ = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    char* p_;
};

// Reads little-endian values from a block; every read past the block's end
// makes the block defective.
class TBlockReader {
public:
    TBlockReader(const char* block, std::size_t size) : p_(block), left_(size) {}
    std::size_t Left() const { return left_; }
    void Need(std::size_t n) const {
        if (n > left_)
            ThrowDefective();
    }
    int32_t Int32() { return static_cast<int32_t>(static_cast<uint32_t>(Get(4))); }
    int16_t Int16() { return static_cast<int16_t>(static_cast<uint16_t>(Get(2))); }
    uint8_t Byte() { return static_cast<uint8_t>(Get(1)); }
    double Double() {
        const uint64_t bits = Get(8);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    // A count or length: never negative, and its items must fit in what is
    // left of the block.
    std::size_t Count(std::size_t itemSize) {
        // The count itself is consumed before the check, so only the bytes after it are weighed.
        // With 10 bytes left and items of 2 bytes, a count of 5 passes and 6 is defective.
        const int32_t n = Int32();
        return Checked(n, itemSize);
    }
    // Reads a 32-bit length when wide and a signed 16-bit one otherwise; a negative result of
    // either form is rejected by Checked.
    std::size_t Length(bool wide) {
        const int32_t n = wide ? Int32() : Int16();
        return Checked(n, 1);
    }
    const char* Take(std::size_t n) {
        // The check comes before the pointer moves, so a failed read leaves the reader where it
        // was.
        Need(n);
        const char* at = p_;
        p_ += n;
        left_ -= n;
        return at;
    }

private:
    std::size_t Checked(int32_t n, std::size_t itemSize) {
        // The sign is tested first because the cast would turn a negative count into a huge one.
        // Dividing what is left, instead of multiplying the count, cannot overflow; itemSize must
        // not be zero.
        if (n < 0 || static_cast<std::size_t>(n) > left_ / itemSize)
            ThrowDefective();
        return static_cast<std::size_t>(n);
    }
    uint64_t Get(int bytes) {
        // The bytes are taken as unsigned, since a char of 0x80 or more could otherwise be
        // sign-extended and spoil the higher bytes of the value.
        const auto* at =
            reinterpret_cast<const unsigned char*>(Take(static_cast<std::size_t>(bytes)));
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint64_t>(at[i]) << (8 * i);
        return value;
    }
    const char* p_;
    std::size_t left_;
};

// The identifiers of a section, turned back into absolute numbers.
std::vector<TDataAwareTypes> ReadIds(TBlockReader& in, int base) {
    // Count(2) bounds the number of identifiers by the bytes really present, so the vector below
    // is never larger than the block can justify.
    const std::size_t n = in.Count(2);
    std::vector<TDataAwareTypes> ids(n);
    for (std::size_t i = 0; i < n; ++i)
        ids[i] = static_cast<TDataAwareTypes>(in.Int16() + base);
    return ids;
}

// Writes the count and then each identifier as a 16-bit offset from its base, the exact
// counterpart of ReadIds; both must be given the same base for a section.
void WriteIds(TBlockWriter& out, const std::vector<TDataAwareTypes>& ids, int base) {
    out.Int32(static_cast<int32_t>(ids.size()));
    for (TDataAwareTypes id : ids)
        out.Int16(static_cast<int16_t>(id - base));
}

} // namespace

int TParameter::StorageSize() {
    // The 8 bytes are the size and version, the 32 are the eight section counts. A set holding
    // just the text "abc" takes 40 + 2 for its identifier + 4 for the length + 3 = 49 bytes.
    // Nested sets and datasets add only their identifiers here, because their contents are stored
    // after the block.
    long long size = 8 + 32;
    size +=
        2LL * static_cast<long long>(SzIds.size() + IntIds.size() + DblIds.size() + BoolIds.size() +
                                     ParmIds.size() + PAIds.size() + XYZIds.size() + VPIds.size());
    for (const std::string& text : SzValues)
        size += 4 + static_cast<long long>(text.size());
    size += 4LL * static_cast<long long>(IntValues.size());
    size += 8LL * static_cast<long long>(DblValues.size());
    size += static_cast<long long>(BoolValues.size());
    size += 4LL * static_cast<long long>(PAValues.size());
    for (const std::vector<uint8_t>& blob : VPValues)
        size += 4 + static_cast<long long>(blob.size());
    // The sum is kept in 64 bits so that this test sees the true size before it is narrowed to the
    // 32-bit size field.
    if (size > INT32_MAX)
        throw TKZExceptions(AnsiString("Parameter block too large."));
    BlockSize = static_cast<int32_t>(size);
    return BlockSize;
}

// The buffer must hold StorageSize() bytes. The version is only stamped into the header: lengths
// are written in 32 bits and the blob section is written whatever it says, so it must be at least
// 4 for ReadBlock to take the block back.
void TParameter::DataToBIN(char* buffer, int version) {
    const int size = StorageSize();
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    TBlockWriter out(buffer);
    out.Int32(size);
    out.Int32(version);

    // The sections must follow in the order in which ReadBlock takes them, as nothing in the block
    // marks where one begins. An empty section still needs its zero count.
    if (SzIds.empty()) {
        out.Skip(4);
    } else {
        WriteIds(out, SzIds, 0);
        for (const std::string& text : SzValues) {
            out.Int32(static_cast<int32_t>(text.size()));
            out.Bytes(text.data(), text.size());
        }
    }
    if (IntIds.empty()) {
        out.Skip(4);
    } else {
        WriteIds(out, IntIds, kIntBase);
        for (int32_t value : IntValues)
            out.Int32(value);
    }
    if (DblIds.empty()) {
        out.Skip(4);
    } else {
        WriteIds(out, DblIds, kDblBase);
        for (double value : DblValues)
            out.Double(value);
    }
    if (BoolIds.empty()) {
        out.Skip(4);
    } else {
        WriteIds(out, BoolIds, kBoolBase);
        for (bool value : BoolValues)
            out.Byte(value ? 1 : 0);
    }
    if (ParmIds.empty())
        out.Skip(4);
    else
        WriteIds(out, ParmIds, kParmBase);
    if (PAIds.empty()) {
        out.Skip(4);
    } else {
        WriteIds(out, PAIds, kPABase);
        // Only the number of elements of each array goes into the block; save() writes the
        // elements themselves afterwards, and LoadStored relies on these counts to know how many
        // to read.
        for (const std::vector<TParameter>& array : PAValues)
            out.Int32(static_cast<int32_t>(array.size()));
    }
    if (XYZIds.empty())
        out.Skip(4);
    else
        WriteIds(out, XYZIds, kXYZBase);
    if (VPIds.empty()) {
        out.Skip(4);
    } else {
        WriteIds(out, VPIds, kVPBase);
        for (const std::vector<uint8_t>& blob : VPValues) {
            out.Int32(static_cast<int32_t>(blob.size()));
            out.Bytes(blob.data(), blob.size());
        }
    }
}

// Takes the length from the block's own first four bytes, so the caller must make sure that many
// bytes are there. Nested sets, array elements and datasets are created but stay empty, as their
// contents are not in the block; LLONG_MAX stands for having no file size to hold them against.
int TParameter::BINToData(char* block) {
    TBlockReader head(block, 4);
    const int32_t size = head.Int32();
    // The size and version fields alone take 8 bytes. This also stops a negative size before it is
    // cast to an unsigned one.
    if (size < 8)
        ThrowDefective();
    int32_t version = 0;
    ReadBlock(block, static_cast<std::size_t>(size), LLONG_MAX, version);
    return version;
}

// `following` is what the file holds after the block: every nested set,
// array element and dataset the block announces must be able to fit in it,
// so a damaged count is found before anything is allocated for it.
void TParameter::ReadBlock(const char* block, std::size_t size, long long following,
                           int32_t& version) {
    TBlockReader in(block, size);
    BlockSize = in.Int32();
    version = in.Int32();
    if (version > BlockVersion)
        throw TKZExceptions(TKZExceptions::ecNewerParameterVersion);
    // No writer ever wrote a negative version: the block is damaged.
    if (version < 0)
        ThrowDefective();
    // From version 4 on, texts and blobs have 32-bit lengths, before that 16-bit ones.
    const bool wide = version >= 4;
    // Running total of the least space the nested items need, carried across three sections. One
    // nested set, two array elements and one dataset need at least 36 + 72 + 6 = 114 bytes after
    // the block.
    long long announced = 0;

    {
        // Each text goes into local lists that are moved in together once the section is complete,
        // so a defect halfway cannot leave identifiers without their values. Sections read earlier
        // have already been replaced by then.
        std::vector<TDataAwareTypes> ids = ReadIds(in, 0);
        std::vector<std::string> values;
        values.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::size_t length = in.Length(wide);
            const char* bytes = in.Take(length);
            values.emplace_back(bytes, length);
        }
        SzIds = std::move(ids);
        SzValues = std::move(values);
    }
    {
        std::vector<TDataAwareTypes> ids = ReadIds(in, kIntBase);
        // ReadIds only vouched for 2 bytes per identifier; the values need 4 more each, which is
        // checked before they are allocated.
        in.Need(ids.size() * 4);
        std::vector<int32_t> values(ids.size());
        for (int32_t& value : values)
            value = in.Int32();
        IntIds = std::move(ids);
        IntValues = std::move(values);
    }
    {
        std::vector<TDataAwareTypes> ids = ReadIds(in, kDblBase);
        in.Need(ids.size() * 8);
        std::vector<double> values(ids.size());
        for (double& value : values)
            value = in.Double();
        DblIds = std::move(ids);
        DblValues = std::move(values);
    }
    {
        std::vector<TDataAwareTypes> ids = ReadIds(in, kBoolBase);
        in.Need(ids.size());
        std::vector<bool> values(ids.size());
        // Indexed because a vector<bool> hands out no bool references. Every nonzero byte reads as
        // true, though the writer only stores 1.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = in.Byte() != 0;
        BoolIds = std::move(ids);
        BoolValues = std::move(values);
    }
    {
        std::vector<TDataAwareTypes> ids = ReadIds(in, kParmBase);
        announced += static_cast<long long>(ids.size()) * kSmallestStoredSet;
        if (announced > following)
            ThrowDefective();
        ParmValues.assign(ids.size(), TParameter());
        ParmIds = std::move(ids);
    }
    {
        std::vector<TDataAwareTypes> ids = ReadIds(in, kPABase);
        in.Need(ids.size() * 4);
        std::vector<std::size_t> counts(ids.size());
        for (std::size_t& count : counts) {
            // The total is tested after each count, so one oversized array ends the reading before
            // any array is created.
            const int32_t n = in.Int32();
            if (n < 0)
                ThrowDefective();
            announced += static_cast<long long>(n) * kSmallestStoredSet;
            if (announced > following)
                ThrowDefective();
            count = static_cast<std::size_t>(n);
        }
        PAValues.clear();
        PAValues.reserve(ids.size());
        // Creates the array with that many default sets, which LoadStored later fills in place. An
        // array of count 0 is kept too, so that PAValues stays parallel to PAIds.
        for (std::size_t count : counts)
            PAValues.emplace_back(count);
        PAIds = std::move(ids);
    }
    {
        std::vector<TDataAwareTypes> ids = ReadIds(in, kXYZBase);
        announced += static_cast<long long>(ids.size()) * kSmallestStoredArray;
        if (announced > following)
            ThrowDefective();
        XYZValues.assign(ids.size(), TDataset());
        XYZIds = std::move(ids);
    }
    // Cleared before the early return, because a block older than version 3 ends here without a
    // blob section and the set must not keep blobs it held before.
    VPIds.clear();
    VPValues.clear();
    if (version < 3)
        return;
    {
        std::vector<TDataAwareTypes> ids = ReadIds(in, kVPBase);
        std::vector<std::vector<uint8_t>> values;
        values.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::size_t length = in.Length(wide);
            const auto* bytes = reinterpret_cast<const uint8_t*>(in.Take(length));
            values.emplace_back(bytes, bytes + length);
        }
        VPIds = std::move(ids);
        VPValues = std::move(values);
    }
}

// Writes depth first: a nested set is followed by everything it contains before its next sibling
// begins. The order of nested sets, array elements and datasets must match LoadStored. On failure
// the bytes already written stay in the stream.
bool TParameter::save(_QRB::_FILE_STREAM& stream) {
    const int size = StorageSize();
    std::vector<char> block(static_cast<std::size_t>(size));
    DataToBIN(block.data(), BlockVersion);
    if (!stream.write(block.data(), static_cast<unsigned long>(size)))
        return false;
    for (TParameter& nested : ParmValues)
        if (!nested.save(stream))
            return false;
    for (std::vector<TParameter>& array : PAValues)
        for (TParameter& element : array)
            if (!element.save(stream))
                return false;
    for (const TDataset& dataset : XYZValues)
        if (!dataset.Get().write(stream))
            return false;
    return true;
}

bool TParameter::load(_QRB::_FILE_STREAM& stream) {
    return LoadStored(stream, 0, stream.file_size());
}

bool TParameter::LoadStored(_QRB::_FILE_STREAM& stream, int depth, long fileEnd) {
    try {
        // Bounds the recursion, so that a damaged file cannot nest sets until the stack runs out.
        // The outermost set has depth 0.
        if (depth > MaxNesting)
            ThrowDefective();
        const long start = stream.file_position();
        unsigned char sizeBytes[4];
        // The size is only peeked at; going back to the mark lets the block be read whole, with
        // the size field that ReadBlock expects at its start.
        if (!stream.set_mark() || !stream.read(sizeBytes, 4) || !stream.goto_mark())
            ThrowDefective();
        const int32_t size = static_cast<int32_t>(
            static_cast<uint32_t>(sizeBytes[0]) | static_cast<uint32_t>(sizeBytes[1]) << 8 |
            static_cast<uint32_t>(sizeBytes[2]) << 16 | static_cast<uint32_t>(sizeBytes[3]) << 24);
        // Rejects a size beyond the end of the file before memory is allocated for it: with the
        // block starting at 100 in a file of 150 bytes, 50 passes and 51 does not.
        if (size < 8 || start < 0 || static_cast<long long>(size) > fileEnd - start)
            ThrowDefective();
        std::vector<char> block(static_cast<std::size_t>(size));
        if (!stream.read(block.data(), static_cast<unsigned long>(size)))
            ThrowDefective();

        // Comes only after the block was read, so a failure up to here leaves the earlier values
        // alone. A later one leaves the set partly loaded.
        ClearLists();
        int32_t version = 0;
        ReadBlock(block.data(), block.size(), fileEnd - start - size, version);
        // Frees the memory before the recursion, which clear() would not do; otherwise every open
        // level would hold its block at the same time.
        block = std::vector<char>();

        for (TParameter& nested : ParmValues)
            if (!nested.LoadStored(stream, depth + 1, fileEnd))
                return false;
        for (std::vector<TParameter>& array : PAValues)
            for (TParameter& element : array)
                if (!element.LoadStored(stream, depth + 1, fileEnd))
                    return false;
        for (TDataset& dataset : XYZValues) {
            TXYZArray array;
            if (!array.read(stream))
                return false;
            dataset = TDataset(std::move(array));
        }
        return true;
    } catch (TKZExceptions& e) {
        // Each level catches its own defect and answers false, so the levels above just pass the
        // false on and the user sees one dialog, not one per level.
        TKZExceptions shown(e, AnsiString("in TParameter::load()."));
        ShowExceptionDialog(shown, false);
        return false;
    }
}
