// Appends of one position from a tagged value, and arrays kept as bounded
// queues of such positions. The variant is converted axis by axis, just
// before each axis takes its value.

#include "XYZArray.h"
#include "Xyzvariant.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The queue label: caption and entries as text, then, once something was
// dropped, a NUL and the count of dropped positions (32-bit little-endian).
std::size_t TextLength(const std::string& label) {
    const std::size_t nul = label.find('\0');
    return nul == std::string::npos ? label.size() : nul;
}

// The counter stored after the label's first NUL; none without four bytes there.
bool StoredCounter(const std::string& label, uint32_t& counter) {
    const std::size_t nul = label.find('\0');
    if (nul == std::string::npos || label.size() - nul - 1 < 4)
        return false;
    counter = 0;
    for (std::size_t i = 0; i < 4; ++i)
        counter |= uint32_t{static_cast<unsigned char>(label[nul + 1 + i])} << (8 * i);
    return true;
}

void AppendCounter(std::string& label, uint32_t counter) {
    label.push_back('\0');
    for (std::size_t i = 0; i < 4; ++i)
        label.push_back(static_cast<char>((counter >> (8 * i)) & 0xFF));
}

// Removes the first `count` positions of an axis; an axis shorter than that
// is emptied.
template <class Axis> void DropFront(Axis& axis, unsigned int count) {
    const unsigned int n = std::min(count, axis.size());
    if (n > 0)
        axis.erase(axis.begin(), axis.begin() + n);
}

// Gives each present axis one value, in the order X, Y, Z, C: x to X, and to
// the others the variant converted just before the axis takes it. `put`
// appends or inserts the value.
template <class Put> void PutPosition(TXYZArray& a, double x, const TXYZVariant& v, Put put) {
    if (a.HasXAxis())
        put(a.X, x);
    if (a.HasYAxis())
        put(a.Y, static_cast<double>(v));
    if (a.HasZAxis())
        put(a.Z, static_cast<TXYZArray>(v));
    if (a.HasCAxis())
        put(a.C, static_cast<std::complex<double>>(v));
}

struct PushBack {
    template <class Axis, class Value> void operator()(Axis& axis, const Value& value) const {
        axis.push_back(value);
    }
};

} // namespace

void TXYZArray::push_back(double x, const TXYZVariant& v) {
    if (size() == 0)
        ArrayType = v.IsArrayType() ? (XYZ_X_AXIS | XYZ_Z_AXIS) : (XYZ_X_AXIS | XYZ_Y_AXIS);
    PutPosition(*this, x, v, PushBack());
}

void TXYZArray::insert(unsigned int p, double x, const TXYZVariant& v) {
    if (size() == 0)
        ArrayType = v.IsArrayType() ? (XYZ_X_AXIS | XYZ_Z_AXIS) : (XYZ_X_AXIS | XYZ_Y_AXIS);
    PutPosition(*this, x, v,
                [p](auto& axis, const auto& value) { axis.insert(axis.begin() + p, value); });
}

void TXYZArray::FIFO(unsigned int maximum, double x, const TXYZVariant& v) {
    // A queue of no positions would have to drop what it is given.
    const unsigned int limit = std::max(maximum, 1u);
    const unsigned int n = size();
    if (n == 0)
        ArrayType = v.IsArrayType() ? (XYZ_X_AXIS | XYZ_Z_AXIS) : (XYZ_X_AXIS | XYZ_Y_AXIS);
    if (n >= limit)
        erase(0, n - limit + 1);
    PutPosition(*this, x, v, PushBack());
}

void TXYZArray::FIFO(unsigned int maximum, AnsiString label, const TXYZVariant& v) {
    const unsigned int limit = std::max(maximum, 1u);
    const unsigned int n = size();
    if (n == 0)
        ArrayType = v.IsArrayType() ? (XYZ_X_AXIS | XYZ_Z_AXIS) : (XYZ_X_AXIS | XYZ_Y_AXIS);

    if (n < limit) {
        PutPosition(*this, static_cast<double>(n), v, PushBack());
        // The new entry goes before the tail, which stays as it is.
        std::string text = X.GetLabelSetting().std_str();
        text.insert(TextLength(text), "|" + label.std_str());
        X.SetLabel(AnsiString(std::move(text)));
        return;
    }

    // Rolling: X keeps numbering 0 to limit - 1 and is never appended.
    if (X.size() > limit)
        X.resize(limit);
    const unsigned int dropped = n - limit + 1;
    if (HasYAxis()) {
        DropFront(Y, dropped);
        const double y = v;
        Y.push_back(y);
    }
    if (HasZAxis()) {
        DropFront(Z, dropped);
        const TXYZArray z = v;
        Z.push_back(z);
    }
    if (HasCAxis()) {
        DropFront(C, dropped);
        const std::complex<double> c = v;
        C.push_back(c);
    }

    const std::string& old = X.GetLabelSetting().std_str();
    uint32_t counter = 0;
    StoredCounter(old, counter);
    // The count wraps as the 32-bit field it is stored in.
    counter += dropped;
    const std::string text = old.substr(0, TextLength(old));
    std::string rebuilt;
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) {
        rebuilt = text + std::string(limit - 1, '|');
    } else {
        rebuilt = text.substr(0, bar);
        std::vector<std::string> entries;
        std::size_t from = bar + 1;
        for (;;) {
            const std::size_t next = text.find('|', from);
            entries.push_back(
                text.substr(from, next == std::string::npos ? std::string::npos : next - from));
            if (next == std::string::npos)
                break;
            from = next + 1;
        }
        for (std::size_t i = std::min<std::size_t>(dropped, entries.size()); i < entries.size();
             ++i)
            rebuilt += "|" + entries[i];
    }
    rebuilt += "|" + label.std_str();
    AppendCounter(rebuilt, counter);
    X.SetLabel(AnsiString(std::move(rebuilt)));
}

int TXYZArray::GetFIFOCounter() const {
    if (X.GetDataType() != DT_UserLabel)
        return 0;
    uint32_t counter = 0;
    if (!StoredCounter(X.GetLabelSetting().std_str(), counter))
        return 0;
    return static_cast<int32_t>(counter);
}
