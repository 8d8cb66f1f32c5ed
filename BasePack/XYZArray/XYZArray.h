#pragma once
// The measurement data model: typed copy-on-write axes and the N-dimensional
// array TXYZArray built from them. Arrays and axes are values: a copy shares
// the counted bodies of its source, every write unshares the body it changes
// first, and nothing done to one array is ever seen through another.

#include "Axisinfo.h"
#include "Refcount.h"
#include "Tkzexceptions.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Variant.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// How a value between two samples is taken; every value other than
// FT_Logarithmic behaves as FT_Linear.
enum TXYZFillType : int32_t { FT_Linear = 0, FT_Logarithmic = 1 };

// Flags of the array type word: which axes a node has.
enum : unsigned short {
    XYZ_X_AXIS = 0x1,
    XYZ_Y_AXIS = 0x2,
    XYZ_Z_AXIS = 0x4,
    XYZ_C_AXIS = 0x8,
};

class TXYZArray;
struct TXYZElement;
struct TXYZData;        // element access (XYZArrayAccess.cpp)
struct TXYZPathElement; // root-to-leaf paths (XYZArrayPath.cpp)

// ---- Tagged values and the binary form: declared in their own units ----
class TXYZVariant; // Xyzvariant.h
namespace _QRB {
class _FILE_STREAM; // File_stream.h
}

// ---- XML form: the parser's tree, declared in xml/ ----
class TRiVEVDocument;
class TRiVEVElement;

// ---- Value formatting of number axes (XYZArrayFormat.cpp) ----
// The display rules of a description applied to one value; the members of
// TXYZAxis<double> below forward here so that the tables live in one place.
namespace XYZValueFormat {
AnsiString FormatData(const TAxisInfo& info, double value);
AnsiString FormatDataWithUnit(const TAxisInfo& info, double value);
Variant FormattedVariant(const TAxisInfo& info, double value, AnsiString& mask);
AnsiString DataPointValue(int index);
} // namespace XYZValueFormat

// ---- Interpolation, alignment and reductions: shared vocabulary ----
// Result codes of every interpolation, alignment, merge, reduction and
// integration: 0 and 1 are success (1: something was extrapolated), 2 and
// above are failures. The reductions by data type OR XYZIR_Collapsed into
// the code of a node that was cut down to one point.
enum : int {
    XYZIR_Inside = 0,
    XYZIR_Outside = 1,
    XYZIR_PointCountMismatch = 3,
    XYZIR_TooFewPoints = 4,
    XYZIR_AxisTypeMismatch = 5,
    XYZIR_NotInList = 6,
    XYZIR_Collapsed = 0x100,
};

// (data type, X value) pairs, one after the other, at which a tree is cut.
using TPushVector = std::vector<double>;

// ---- Storage of axis values ----
// Large value blocks (LargeBlockBytes and more) live in their own 2 MiB-aligned
// mappings that the kernel may back with huge pages, and a block let go is
// kept in a bounded per-process cache, so that closing a file and opening the
// next reuses its pages instead of returning them and faulting them in again.
// The cache is safe to use from any thread.
namespace XYZValueBlocks {
inline constexpr std::size_t LargeBlockBytes = std::size_t{2} << 20;
// A block of at least `bytes` (LargeBlockBytes or more); throws
// std::bad_alloc when the system has no room.
void* Allocate(std::size_t bytes);
// Takes back a block of Allocate with the same `bytes`.
void Free(void* block, std::size_t bytes) noexcept;
// The cache holds at most the larger of MinCacheBytes and the size of the
// last file a reader noted.
inline constexpr std::size_t MinCacheBytes = std::size_t{256} << 20;
void NoteFileSize(uint64_t bytes) noexcept;
std::size_t CacheBound() noexcept;
std::size_t CachedBytes() noexcept;
// Returns every cached block to the system.
void Release() noexcept;

// Small blocks (below SlabBlockBytes) made on a thread while a TSlabScope
// lives there are cut from 2 MiB-aligned slabs that the kernel may back with
// huge pages, as a large block is: a file of tens of thousands of small
// blocks then costs a few hundred page faults in a fresh process. The blocks
// of one file tend to die together; a slab whose last block is freed goes
// back to the cache above. Outside a scope small blocks come from the heap.
inline constexpr std::size_t SlabBlockBytes = std::size_t{512} << 10;
class TSlabScope {
public:
    TSlabScope() noexcept;
    ~TSlabScope();
    TSlabScope(const TSlabScope&) = delete;
    TSlabScope& operator=(const TSlabScope&) = delete;
};
// A block of `bytes` (below SlabBlockBytes) from a slab, or null outside a
// scope.
void* AllocateSmall(std::size_t bytes);
// Takes back a block of AllocateSmall with the same `bytes`; false (and
// nothing done) when `block` is not a slab's.
bool FreeSmall(void* block, std::size_t bytes) noexcept;
// Slabs holding at least one block.
std::size_t SlabsInUse() noexcept;
} // namespace XYZValueBlocks

// The values of the number axes are kept with this allocator. It builds
// values as the standard one does when given something to build them from; a
// value made without (the vector's default insertion) is only room, left for
// the caller to write whole before anything reads it. TXYZAxis::resize still
// gives zeros; resize_for_overwrite gives the room, so that a block read from
// a file is written into the axis once instead of being zeroed first.
template <class T> class TXYZValueAllocator {
public:
    using value_type = T;
    TXYZValueAllocator() noexcept = default;
    template <class U> TXYZValueAllocator(const TXYZValueAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n >= XYZValueBlocks::LargeBlockBytes / sizeof(T) && n <= SIZE_MAX / sizeof(T))
            return static_cast<T*>(XYZValueBlocks::Allocate(n * sizeof(T)));
        if (n < XYZValueBlocks::SlabBlockBytes / sizeof(T))
            if (void* block = XYZValueBlocks::AllocateSmall(n * sizeof(T)))
                return static_cast<T*>(block);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n >= XYZValueBlocks::LargeBlockBytes / sizeof(T) && n <= SIZE_MAX / sizeof(T))
            XYZValueBlocks::Free(p, n * sizeof(T));
        else if (n >= XYZValueBlocks::SlabBlockBytes / sizeof(T) ||
                 !XYZValueBlocks::FreeSmall(p, n * sizeof(T)))
            std::allocator<T>().deallocate(p, n);
    }
    template <class U> void construct(U*) noexcept {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <class U, class First, class... Rest>
    void construct(U* p, First&& first, Rest&&... rest) {
        std::construct_at(p, std::forward<First>(first), std::forward<Rest>(rest)...);
    }
    template <class U> bool operator==(const TXYZValueAllocator<U>&) const noexcept { return true; }
};
template <class T> struct TXYZValueStorage { using type = std::allocator<T>; };
template <> struct TXYZValueStorage<double> { using type = TXYZValueAllocator<double>; };
template <> struct TXYZValueStorage<std::complex<double>> {
    using type = TXYZValueAllocator<std::complex<double>>;
};

template <class T, class A> class TXYZAxis;
// The value of an axis at x, value i belonging to X value i of xAxis: the
// members TXYZAxis<double>::Interpolate and <complex>::InterpolateCmplx.
namespace XYZInterpolation {
int AxisValue(const TXYZAxis<double, TXYZValueAllocator<double>>& values, double x,
              const TXYZAxis<double, TXYZValueAllocator<double>>& xAxis, double& y,
              TXYZFillType fill);
int AxisValueCmplx(
    const TXYZAxis<std::complex<double>, TXYZValueAllocator<std::complex<double>>>& values,
    double x, const TXYZAxis<double, TXYZValueAllocator<double>>& xAxis, std::complex<double>& c,
    TXYZFillType fill);
} // namespace XYZInterpolation

// One axis: an ordered list of values with the description of what they are.
// The values live in a counted body shared by copies of the axis; readers
// never unshare it, writers always do first.
template <class T, class A = typename TXYZValueStorage<T>::type> class TXYZAxis : public TAxisInfo {
public:
    class TSVValues : public RCObject {
    public:
        TSVValues() = default;
        TSVValues(const TSVValues&) = default;
        TSVValues& operator=(const TSVValues&) = default;
        ~TSVValues() override = default;

        std::vector<T, A> Values;
    };

    TXYZAxis() : values_(EmptyValues()) {}
    TXYZAxis(const TXYZAxis& other) : TAxisInfo(other), values_(other.values_) {}
    TXYZAxis& operator=(const TXYZAxis& other) {
        if (this != &other) {
            // The source may live inside the values this axis is about to let
            // go (an axis assigned from one of its own children): hold it first.
            const TXYZAxis source(other);
            values_ = source.values_;
            TAxisInfo::operator=(source);
        }
        return *this;
    }
    ~TXYZAxis() override = default;

    // Holds the very values and description bodies of `other`, as a copy
    // would; the legend label stays this axis's own.
    void ShareBodies(const TXYZAxis& other) {
        // `other` may live inside the values let go here: they are taken first.
        const RCPtr<TSVValues> values(other.values_);
        ShareDescription(other);
        values_ = values;
    }

    // Unshares the values only; the description has its own MakeUnique.
    void MakeUnique() {
        if (values_->isShared())
            values_ = new TSVValues(*values_);
    }
    // Neither the description nor the values are shared afterwards.
    void Unique() override {
        TAxisInfo::Unique();
        MakeUnique();
    }

    // Readers.
    unsigned int size() const { return static_cast<unsigned int>(values().size()); }
    unsigned int max_size() const {
        return static_cast<unsigned int>(std::min<std::size_t>(values().max_size(), UINT_MAX));
    }
    bool empty() const { return values().empty(); }
    const T& operator[](unsigned int i) const { return values()[i]; }
    const T* begin() const { return values().data(); }
    const T* end() const { return values().data() + values().size(); }

    // Writers.
    T& operator[](unsigned int i) {
        MakeUnique();
        return own()[i];
    }
    T* begin() {
        MakeUnique();
        return own().data();
    }
    T* end() {
        MakeUnique();
        return own().data() + own().size();
    }
    void resize(unsigned int n) {
        MakeUnique();
        if constexpr (std::is_same_v<A, TXYZValueAllocator<T>>)
            own().resize(n, T());
        else
            own().resize(n);
    }
    // Grows or cuts the axis to n values; the new ones are room only, for the
    // caller to write whole before anything reads them.
    void resize_for_overwrite(unsigned int n) requires std::is_same_v<A, TXYZValueAllocator<T>> {
        MakeUnique();
        own().resize(n);
    }
    void resize(unsigned int n, T value) {
        MakeUnique();
        own().resize(n, value);
    }
    void reserve(unsigned int n) {
        MakeUnique();
        own().reserve(n);
    }
    void push_back(const T& value) {
        MakeUnique();
        own().push_back(value);
    }
    // A value built in place at the end from `args`.
    template <class... Args> T& emplace_back(Args&&... args) {
        MakeUnique();
        return own().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() {
        MakeUnique();
        if (!own().empty())
            own().pop_back();
    }
    // Positions are turned into indices before unsharing, so a position taken
    // from this axis stays meaningful even if the body was shared since.
    T* erase(T* position) {
        const std::size_t index = indexOf(position);
        MakeUnique();
        auto& v = own();
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(index));
        return v.data() + index;
    }
    T* erase(T* first, T* last) {
        const std::size_t from = indexOf(first);
        const std::size_t to = indexOf(last);
        MakeUnique();
        auto& v = own();
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(from),
                v.begin() + static_cast<std::ptrdiff_t>(to));
        return v.data() + from;
    }
    T* insert(T* position, const T& value) {
        const std::size_t index = indexOf(position);
        MakeUnique();
        auto& v = own();
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(index), value);
        return v.data() + index;
    }
    void insert(T* position, const T* first, const T* last) {
        const std::size_t index = indexOf(position);
        MakeUnique();
        auto& v = own();
        const auto at = v.begin() + static_cast<std::ptrdiff_t>(index);
        const T* base = v.data();
        const bool inside = first != last && std::less_equal<const T*>()(base, first) &&
                            std::less<const T*>()(first, base + v.size());
        if (inside) {
            // Copies of our own values: take them out before the storage moves.
            const std::vector<T, A> copies(first, last);
            v.insert(at, copies.begin(), copies.end());
        } else {
            v.insert(at, first, last);
        }
    }

    // The empty body; other holders keep the old values, nothing is copied.
    void clear() { values_ = EmptyValues(); }
    void ClearAll() {
        clear();
        ClearAxisInfo();
    }

    // Identity: the same values body and the same description body.
    bool IsSameAs(const TXYZAxis& other) const {
        return values_.IsSameAs(other.values_) && TAxisInfo::IsSameAs(other);
    }
    bool operator==(const TXYZAxis& other) const {
        if (IsSameAs(other))
            return true;
        return sameValues(other) && TAxisInfo::operator==(other);
    }
    bool operator!=(const TXYZAxis& other) const { return !(*this == other); }
    // Equal values (or one body), descriptions ignored.
    bool HasSameDataAs(const TXYZAxis& other) const requires std::is_same_v<T, double> {
        return values_.IsSameAs(other.values_) || sameValues(other);
    }

    void ReverseOrder() {
        if (values().size() < 2)
            return;
        MakeUnique();
        std::reverse(own().begin(), own().end());
    }

    // The smallest and largest value; an empty axis leaves both untouched.
    void MinMax(double& min, double& max) const requires std::is_same_v<T, double> {
        const auto& v = values();
        if (v.empty())
            return;
        min = max = v[0];
        for (std::size_t i = 1; i < v.size(); ++i) {
            if (v[i] > max)
                max = v[i];
            if (v[i] < min)
                min = v[i];
        }
    }
    // The largest value; 0 for an empty axis.
    double Max() const requires std::is_same_v<T, double> {
        const auto& v = values();
        if (v.empty())
            return 0.0;
        double max = v[0];
        for (std::size_t i = 1; i < v.size(); ++i)
            if (v[i] > max)
                max = v[i];
        return max;
    }
    // Converts an angle axis between degrees and radians: 0 when the axis is
    // now in newType, 1 for any other pair of unit types.
    int ChangeUnitType(TKZUnitType newType) requires std::is_same_v<T, double> {
        const TKZUnitType current = GetUnitType();
        double factor;
        if (current == UT_Degree && newType == UT_Radian)
            factor = 0.017453292519943295;
        else if (current == UT_Radian && newType == UT_Degree)
            factor = 57.29577951308232;
        else if ((current == UT_Degree || current == UT_Radian) && newType == current)
            return 0;
        else
            return 1;
        MakeUnique();
        for (double& value : own())
            value *= factor;
        SetUnitType(newType);
        return 0;
    }
    // Only the end values are compared; an empty axis counts as increasing.
    bool IsIncreasing() const requires std::is_same_v<T, double> {
        const auto& v = values();
        return v.empty() || v.front() < v.back();
    }
    // Evenly spaced values from first to last over the existing count.
    void Fill(double first, double last, TXYZFillType type) requires std::is_same_v<T, double> {
        MakeUnique();
        auto& v = own();
        const std::size_t n = v.size();
        if (n == 0)
            return;
        if (n == 1) {
            v[0] = first;
            return;
        }
        if (n == 2) {
            v[1] = last;
            v[0] = first;
            return;
        }
        if (type == FT_Logarithmic) {
            const double lf = std::log10(first);
            const double ll = std::log10(last);
            const double step = (ll - lf) / static_cast<double>(n - 1);
            for (std::size_t i = 0; i < n; ++i)
                v[i] = std::pow(10.0, static_cast<double>(i) * step + lf);
        } else {
            const double step = (last - first) / static_cast<double>(n - 1);
            for (std::size_t i = 0; i < n; ++i)
                v[i] = first + static_cast<double>(i) * step;
        }
    }

    // ---- Value formatting (XYZArrayFormat.cpp) ----
    // Texts of a value as the description says to show it: names for
    // enumerated and special data types, else the Format ("%g" when the Format
    // is not exactly one double conversion). Only the number axes have them.
    // The index forms read without unsharing and do not check the index.
    AnsiString FormatData(double value) const requires std::is_same_v<T, double> {
        return XYZValueFormat::FormatData(*this, value);
    }
    AnsiString FormatDataWithUnit(double value) const requires std::is_same_v<T, double> {
        return XYZValueFormat::FormatDataWithUnit(*this, value);
    }
    AnsiString GetFormattedData(int index) const requires std::is_same_v<T, double> {
        return FormatData(values()[static_cast<std::size_t>(index)]);
    }
    AnsiString GetFormattedDataWithUnit(int index) const requires std::is_same_v<T, double> {
        return FormatDataWithUnit(values()[static_cast<std::size_t>(index)]);
    }
    // The data-point name at index 0 to 119; "" for any other index.
    static AnsiString GetDataPointValue(int index) requires std::is_same_v<T, double> {
        return XYZValueFormat::DataPointValue(index);
    }
    // A table cell: the name as text (empty mask) for enumerated and special
    // data types, else the number with the display mask of the Format.
    Variant GetFormattedVariant(int index, AnsiString& mask) requires std::is_same_v<T, double> {
        return XYZValueFormat::FormattedVariant(*this, values()[static_cast<std::size_t>(index)],
                                                mask);
    }

    // ---- Interpolation (XYZArrayInterpolate.cpp) ----
    // The value of this axis at x, where value i belongs to X value i of
    // xAxis. Returns an XYZIR_ code and writes y (c) only on success.
    int Interpolate(double x, const TXYZAxis<double>& xAxis, double& y,
                    TXYZFillType fill) const requires std::is_same_v<T, double> {
        return XYZInterpolation::AxisValue(*this, x, xAxis, y, fill);
    }
    int InterpolateCmplx(double x, const TXYZAxis<double>& xAxis, std::complex<double>& c,
                         TXYZFillType fill) const requires std::is_same_v<T, std::complex<double>> {
        return XYZInterpolation::AxisValueCmplx(*this, x, xAxis, c, fill);
    }

protected:
    const std::vector<T, A>& values() const { return values_->Values; }
    // Only after MakeUnique().
    std::vector<T, A>& own() { return values_->Values; }

private:
    // One empty body for every axis without values of its own, pinned so
    // that every thread may hold it: an empty axis costs no memory.
    static TSVValues* EmptyValues() {
        static TSVValues* const body = [] {
            auto* values = new TSVValues;
            values->pin();
            return values;
        }();
        return body;
    }
    std::size_t indexOf(const T* position) const {
        return static_cast<std::size_t>(position - values().data());
    }
    bool sameValues(const TXYZAxis& other) const {
        const auto& a = values();
        const auto& b = other.values();
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i]))
                return false;
        return true;
    }

    RCPtr<TSVValues> values_;
};

// An axis of numbers with arithmetic on its values. Every operation unshares
// the values first and leaves the description alone.
template <class T, class A = typename TXYZValueStorage<T>::type>
class TXYZNumericAxis : public TXYZAxis<T, A> {
    using Base = TXYZAxis<T, A>;

public:
    TXYZNumericAxis() = default;
    TXYZNumericAxis(const TXYZNumericAxis&) = default;
    TXYZNumericAxis& operator=(const TXYZNumericAxis&) = default;
    ~TXYZNumericAxis() override = default;

    // Every value becomes s.
    TXYZNumericAxis& operator=(const T& s) {
        const T value = s; // s may be one of our own values
        Base::MakeUnique();
        for (T& v : Base::own())
            v = value;
        return *this;
    }

    TXYZNumericAxis& operator+=(const double& s) requires std::is_same_v<T, double> {
        return applyScalar(s, [](double& v, double k) { v = k + v; });
    }
    TXYZNumericAxis& operator-=(const double& s) requires std::is_same_v<T, double> {
        return applyScalar(s, [](double& v, double k) { v = v - k; });
    }
    TXYZNumericAxis& operator*=(const double& s) requires std::is_same_v<T, double> {
        return applyScalar(s, [](double& v, double k) { v = k * v; });
    }
    TXYZNumericAxis& operator/=(const double& s) requires std::is_same_v<T, double> {
        return applyScalar(s, [](double& v, double k) { v = v / k; });
    }
    TXYZNumericAxis& operator+=(const TXYZNumericAxis& a) requires std::is_same_v<T, double> {
        return applyAxis(a, [](double& v, double k) { v = k + v; });
    }
    TXYZNumericAxis& operator-=(const TXYZNumericAxis& a) requires std::is_same_v<T, double> {
        return applyAxis(a, [](double& v, double k) { v = v - k; });
    }
    TXYZNumericAxis& operator*=(const TXYZNumericAxis& a) requires std::is_same_v<T, double> {
        return applyAxis(a, [](double& v, double k) { v = k * v; });
    }
    TXYZNumericAxis& operator/=(const TXYZNumericAxis& a) requires std::is_same_v<T, double> {
        return applyAxis(a, [](double& v, double k) { v = v / k; });
    }
    void Invert() requires std::is_same_v<T, double> {
        Base::MakeUnique();
        for (double& v : Base::own())
            v = 1 / v;
    }
    void Negate() requires std::is_same_v<T, double> {
        Base::MakeUnique();
        for (double& v : Base::own())
            v = -v;
    }

    TXYZNumericAxis&
    operator*=(const std::complex<double>& s) requires std::is_same_v<T, std::complex<double>> {
        const std::complex<double> k = s; // s may be one of our own values
        Base::MakeUnique();
        for (std::complex<double>& v : Base::own())
            v = std::complex<double>(v.real() * k.real() - v.imag() * k.imag(),
                                     v.real() * k.imag() + v.imag() * k.real());
        return *this;
    }

private:
    template <class Op> TXYZNumericAxis& applyScalar(const double& s, Op op) {
        const double k = s; // s may be one of our own values
        Base::MakeUnique();
        for (double& v : Base::own())
            op(v, k);
        return *this;
    }
    // Works over the shorter of the two axes; a may be this axis or a copy
    // sharing its values (it is read only after this axis is unshared).
    template <class Op> TXYZNumericAxis& applyAxis(const TXYZNumericAxis& a, Op op) {
        const std::size_t m = std::min<std::size_t>(Base::size(), a.size());
        Base::MakeUnique();
        auto& v = Base::own();
        for (std::size_t i = 0; i < m; ++i)
            op(v[i], a[static_cast<unsigned int>(i)]);
        return *this;
    }
};

// One node of the measurement tree: up to four parallel axes, X and Y of
// doubles, C of complex values, and Z, whose values are the node's children.
// The type word says which axes are present; a node without Z is a curve.
class TXYZArray {
public:
    TXYZArray();
    explicit TXYZArray(unsigned short type);
    TXYZArray(const TXYZArray&) = default;
    TXYZArray& operator=(const TXYZArray& other);
    ~TXYZArray() = default;

    unsigned short GetArrayType() const { return ArrayType; }
    bool HasXAxis() const { return (ArrayType & XYZ_X_AXIS) != 0; }
    bool HasYAxis() const { return (ArrayType & XYZ_Y_AXIS) != 0; }
    bool HasZAxis() const { return (ArrayType & XYZ_Z_AXIS) != 0; }
    bool HasCAxis() const { return (ArrayType & XYZ_C_AXIS) != 0; }

    // Calls f with each present axis, in the order X, Y, Z, C.
    template <class F> void ForEachPresentAxis(F&& f) { VisitPresentAxes(*this, f); }
    template <class F> void ForEachPresentAxis(F&& f) const { VisitPresentAxes(*this, f); }

    // The length of the first present axis in the order X, Y, Z, C.
    unsigned int size() const;
    unsigned int max_size() const;
    bool empty() const;
    // Leaf positions below this node.
    unsigned int TotalSize() const;
    // The largest size among the children (one level).
    unsigned int MaxZSize() const;

    // Length changes work on the present axes only.
    void resize(unsigned int n);
    void resize(unsigned int n, const TXYZElement& e);
    void reserve(unsigned int n);
    void pop_back();
    void erase(unsigned int i);
    void erase(unsigned int first, unsigned int last);
    void insert(unsigned int p, const TXYZElement& e);
    bool insert(unsigned int p, const TXYZArray& src, unsigned int first, unsigned int last);
    bool Append(const TXYZArray& src);
    void SetArrayType(unsigned short type);
    void clear();
    void ClearAll();
    void ReverseOrder();

    // The typed forms give an array of size 0 their own type first.
    void push_back(const TXYZElement& e);
    void push_back(double x);
    void push_back(double x, double y);
    void push_back(double x, const TXYZArray& z);
    void push_back(double x, std::complex<double> c);

    bool Assign(const TXYZArray& src);
    bool MatchesDimensionalityOf(const TXYZArray& other) const;
    bool MatchesXAxesOf(const TXYZArray& other) const;
    bool operator==(const TXYZArray& other) const;
    bool operator!=(const TXYZArray& other) const { return !(*this == other); }
    // Child i; unshares the Z axis first.
    TXYZArray& operator[](unsigned int i) { return Z[i]; }

    // ---- Tree walking and sharing (XYZArrayTree.cpp) ----
    // Each applies one flag operation to one axis of every node at `level`
    // below this one and answers the walk's result (false when a branch ends
    // above the level; nodes visited before it keep the change).
    bool SetZLevelXAxisFlags(unsigned int level, long flags);
    bool SetZLevelYAxisFlags(unsigned int level, long flags);
    bool SetZLevelZAxisFlags(unsigned int level, long flags);
    bool SetZLevelXAxisFlag(unsigned int level, long flags);
    bool SetZLevelYAxisFlag(unsigned int level, long flags);
    bool SetZLevelZAxisFlag(unsigned int level, long flags);
    bool ClearZLevelXAxisFlag(unsigned int level, long flags);
    bool ClearZLevelYAxisFlag(unsigned int level, long flags);
    bool ClearZLevelZAxisFlag(unsigned int level, long flags);
    // Children whose X axis equals child 0's share its bodies (storage only).
    void AutoReduce();
    // AutoReduce on this node and every node below it, in pre-order.
    void AutoReduceAll();
    // Every body of the tree held by one axis only: run it before the tree
    // goes to another thread.
    void ZUnique();

    // ---- Appends from tagged values and bounded queues (XYZArrayQueue.cpp) ----
    // The variant goes to each present axis in the order X, Y, Z, C, converted
    // just before that axis; a refused conversion leaves the axes before it
    // changed. An empty array first becomes type 5 (array variant) or 3.
    void push_back(double x, const TXYZVariant& v);
    void insert(unsigned int p, double x, const TXYZVariant& v);
    // A queue of at most `maximum` positions (0 counts as 1), oldest dropped first.
    void FIFO(unsigned int maximum, double x, const TXYZVariant& v);
    // The same with X numbering the positions; the labels and the count of
    // dropped positions live in the X Label: caption, "|label" per position,
    // then a NUL and the count as 32-bit little-endian once something dropped.
    void FIFO(unsigned int maximum, AnsiString label, const TXYZVariant& v);
    // The count of dropped positions of a label queue; 0 when there is none.
    int GetFIFOCounter() const;

    // ---- Binary form (XYZArrayBinary.cpp) ----
    // Appends the record of the tree; false when a transfer failed.
    bool write(_QRB::_FILE_STREAM& stream) const;
    // Replaces the type word and axes with the record at the stream's
    // position. False for an unsupported version (stream error BAD_VERSION), a record
    // cut short, a count larger than the bytes left or nesting deeper than
    // MaxReadDepth levels; then the array is left as it was.
    bool read(_QRB::_FILE_STREAM& stream);
    static constexpr unsigned int MaxReadDepth = 256;

    // ---- XML form (XYZArrayXML.cpp) ----
    // The "XYZ" element of the XML data files. SaveXML builds the element
    // whole before it appends it to parent: a value that is not a finite
    // number, a text that would not read back (a control character, blanks
    // alone, an empty Format) or nesting deeper than MaxReadDepth raise
    // TKZExceptions and leave parent as it was. False for a null document or
    // parent, else true.
    bool SaveXML(TRiVEVDocument* document, TRiVEVElement* parent) const;
    // Appends what the element holds to this array, which it does not clear
    // first. False for a null element; otherwise true, or at the first missing
    // piece a TKZExceptions, EConvertError for a number text, or a plain
    // const char* for a C axis Size without text. Either way every present
    // axis is then cut to the shortest present one.
    bool LoadXML(TRiVEVElement* element);
    friend class TXYZArrayXMLForm;

    // ---- Element access and level moves (XYZArrayAccess.cpp) ----
    // The level machinery under the reshaping members throws plain ints that
    // the two Transpose entry points turn into their result codes (XYZTR_...).
    // X values are compared exactly; a NaN on either side counts as a match.
    // Position i of this node; members of absent axes as in a default element.
    TXYZElement GetElement(unsigned int i) const;
    // Descend depth levels by index[0..depth-1], then read or write position
    // index[depth]. False, with nothing written, when the path leaves the tree.
    bool GetElement(unsigned int* index, unsigned int depth, TXYZElement& element,
                    unsigned short& type);
    // Writes the axes whose bit is set in both mask and the node's type word.
    bool SetElement(unsigned int* index, unsigned int depth, TXYZElement& element,
                    unsigned short mask);
    // Copies every position of source down to depth b into this array (which
    // already has its X axes) with index entries a and b exchanged.
    bool TransposeDataFrom(TXYZArray& source, unsigned int depth, unsigned int* index,
                           unsigned int* counts, unsigned int a, unsigned int b);
    // Inserts the element's x into the ascending X axis unless present and
    // answers its position; -1 for a node with positions but no X axis.
    int InsertUnique(const TXYZElement& element);
    // The nodes of this tree by depth, each depth in depth-first order. The
    // pointers own nothing and hold while the tree keeps its shape.
    void BuildLevelArray(std::vector<std::vector<TXYZArray*>>& levels);
    void BuildLevelArray(std::vector<std::vector<TXYZArray*>>& levels, int& level);
    // Resamples every node of depth `level` onto the union of their X values
    // unless they all carry the X values of the first. Throws XYZTR_MissingLevel
    // for a level the tree does not reach.
    int AlignLevel(int level, TXYZFillType fill);
    // The data stored under the X values x, x[i] belonging to depth order[i]:
    // 0 for a value, -1 otherwise (data may then name the last sub-array
    // reached, Type 4). A coordinate that no X value matches finds nothing.
    // Throws XYZTR_BadOrder when order does not fit x.
    int GetData(std::vector<double>& x, std::vector<unsigned int>& order, TXYZData& data) const;
    // Refills the nodes of target at depth from this tree by their X values;
    // throws XYZTR_NotFound when a combination holds neither value nor sub-array.
    void MoveData(TXYZArray& target, int depth, std::vector<unsigned int>& order);
    void MoveData(TXYZArray& target, int depth, std::vector<unsigned int>& order, int& level,
                  std::vector<double>& x);

    // ---- Root-to-leaf paths (XYZArrayPath.cpp) ----
    // Each leaf value of this tree as the path of steps down to it, inserted
    // into target in the level order `order`. The steps belong to the path:
    // when an insertion throws, the steps on the way stay in it for the
    // caller to free. level and spare are working counters.
    void BuildRootToLeafPaths(std::vector<TXYZPathElement*>& path, int& level, int& spare,
                              std::vector<unsigned int>& order, TXYZArray& target) const;
    // Inserts one path: target depth j takes the X value of step order[j], and
    // the leaves the value of step order[m - 1]. Throws TKZExceptions "Transpose
    // error: A target dimension does not exist." when the order names no X
    // step of this path or the path does not fit the nodes already built.
    void Insert(std::vector<TXYZPathElement*>& path, std::vector<unsigned int>& order);
    // The same with paths of X values ending in the leaf's X and Y value.
    void BuildRootToLeafPaths(std::vector<double>& path, std::vector<unsigned int>& order,
                              TXYZArray& target) const;
    void Insert(std::vector<double>& path, std::vector<unsigned int>& order);
    // The same with index paths into a target that already has its final
    // shape and X values; level starts at -1, depth bounds the descent.
    void BuildRootToLeafPaths(const TXYZArray& source, std::vector<unsigned int>& order,
                              std::vector<unsigned int>& index, TXYZArray& target, int& level,
                              int depth, TXYZPathElement& description) const;
    // The leaf value at an index path: 0, or 1 (nothing written) when the
    // path leaves the tree.
    int GetElement(std::vector<unsigned int> index, TXYZElement& element) const;
    void Insert(std::vector<unsigned int>& index, const TXYZElement& element,
                TXYZPathElement& description);

    // ---- Reshaping (XYZArrayReshape.cpp) ----
    // Reorders the first order.size() levels, entry p naming the level to
    // stand at position p. An order that is too long or names a level beyond
    // its own length answers XYZTR_BadOrder. Works on a copy that replaces
    // this array only on success; any other exception answers -1.
    int Transpose(std::vector<unsigned int> order);
    // The first level move the order asks for, in every subtree at its depth.
    int TransposeAligning(std::vector<unsigned int> order);
    // Moves level `level` to the top, aligning it first.
    int Rotate(unsigned int level);
    // Moves level max(a, b) to position min(a, b). Throws TKZExceptions for an
    // array without X axis or without Z axis; on a failure code this array
    // stays as it was.
    int Transpose(unsigned int a, unsigned int b);
    // Rebuilds this tree into target with position b of the path order put at
    // position a (a < b): every X axis ascending, no interpolation.
    int Transpose(TXYZArray& target, unsigned int a, unsigned int b) const;
    // Exchanges the two levels of an array whose children are leaves, pairing
    // values by index.
    int TransposeFast(TXYZArray& target);
    // Applies an order of ZDepth() + 1 entries with Transpose(order);
    // XYZTR_BadOrder when it has another length or names no level.
    int Reorder(std::vector<unsigned int>& order);
    // Resamples every level below the root onto the union of its X values.
    int MakeRectangular(std::vector<std::vector<TXYZArray*>>& levels);
    // Stable sort of this node's positions by X; children are not sorted.
    void SortOnX();

    // ---- Tree text dumps (XYZArrayDump.cpp) ----
    // Diagnostic listings. The branch listing as lines (no line ends) or
    // written to out, one line and a flush at a time.
    std::vector<AnsiString> Branches() const;
    void PrintBranches(std::ostream& out) const;
    void ListBranch(const TXYZAxis<TXYZArray>& Z, const TXYZNumericAxis<double>& X,
                    std::vector<AnsiString>& lines, AnsiString indent) const;
    // The leaves' data as comma-separated rows under header lines; the last
    // header written is kept in Name, and a header equal to Name is skipped.
    void PrintTaggedBranches(std::ostream& out);
    void ListTaggedBranch(std::ostream& out, const TXYZAxis<TXYZArray>& Z,
                          const TXYZNumericAxis<double>& X, std::pair<AnsiString, AnsiString> tag);

    // ---- Graph support (XYZArrayGraph.cpp) ----
    // Depth: Z levels along the first branch, and the range over all branches.
    unsigned ZDepth() const;
    void ZDepthRange(unsigned& max, unsigned& min) const;
    bool GreaterThan3D() const;
    bool Is3D() const;
    // The shape of the tree as an X|Z array: x the depth of each sub-array.
    TXYZArray ZDepthArray() const;
    int ZDepthArray(TXYZArray& out) const;
    bool IsGraphable() const;
    bool IsPartiallyGraphable() const;
    // Prunes what cannot be drawn; the const form returns a pruned copy.
    TXYZArray& MakeGraphable();
    TXYZArray MakeGraphable() const;
    // Writes the default graph bits into every X description of the tree and
    // returns the number of levels; *kind receives the kind of the leaves below.
    int AutoSetGraphFlags(long* kind);
    long GetPreferredGraphDefault(bool threeD);
    // Legend labels live beside the shared descriptions, so a constant tree
    // (and every tree sharing its sub-arrays) can be labelled.
    void InitGraphLegendLabels(bool overwrite, bool recurse) const;
    bool IsGLLSame(const TXYZArray& other) const;

    // ---- Interpolation (XYZArrayInterpolate.cpp) ----
    // The Interpolate members return an XYZIR_ code and leave their output
    // alone on failure. Y at x of a node with X and Y axes.
    int Interpolate(double x, double& y, TXYZFillType fill) const;
    // The sub-array at x of a node with X and Z axes: a child, or the blend
    // of the two children around x.
    int Interpolate(double x, TXYZArray& result, TXYZFillType fill) const;
    // One value of the tree at a point: x[0] for this node's X, x[1] for the
    // children's, and so on down to the leaves.
    int Interpolate(const double* x, double& y, TXYZFillType fill) const;
    // The fraction of x between X[lo] (0) and X[hi] (1). Raises EInvalidOp for
    // positions outside the axis or a logarithm of a value at or below 0, and
    // EZeroDivide for a pair of equal X values.
    double GetInterpolationSlope(double x, unsigned int hi, unsigned int lo,
                                 TXYZFillType fill) const;
    // Moves every value of this tree the fraction t of the way towards the
    // value at the same place in other; X values blend too.
    void ScaleArray(double t, const TXYZArray& other);

    // ---- Alignment and merging (XYZArrayAlign.cpp) ----
    // Resampling builds the new axes aside and commits them at the end, so a
    // code of 2 or more leaves the node as it was. Aligned X axes share the
    // reference's values body and keep their own description.
    int AlignData(const TXYZArray& ref, TXYZFillType fill);
    int AlignZDataWithX(const TXYZArray& ref, TXYZFillType fill);
    // Level 0 is this node, 1 its children, and so on.
    int AlignLevelWithX(unsigned int level, const TXYZArray& ref, TXYZFillType fill);
    // Resamples onto the ordered union of this node's X values and ref's.
    int MergeXAlignData(const TXYZArray& ref, TXYZFillType fill);
    // X Formats taken from the children of ref with the same X data type.
    void SetAllXAxisFormatByType(const TXYZArray& ref);
    // Every node onto the X values of the reference node of its X data type;
    // the fill type of a node comes from its X axis's logarithmic flag.
    int AlignAllDataByType(const TXYZArray& ref);
    // Cuts every level of the data type at x: a level with children is
    // replaced by its sub-array at x, a curve becomes one point (code with
    // XYZIR_Collapsed), a level whose children all became points a curve.
    int AlignAllDataByType(TKZDataType type, double x);
    int AlignAllDataByType(const TPushVector& pairs);
    // The same cut for trees whose leaves hold complex values.
    int AlignAllDataByTypeCmplx(TKZDataType type, double x);

    // ---- Whole-tree arithmetic, extrema and integration (XYZArrayArith.cpp) ----
    // Each applies one operation to the Y (or C) axis of every node that has
    // it, a node before its children; copies made before keep their values.
    void AddToAllY(double s);
    void SubtractFromAllY(double s);
    void MultiplyAllYBy(double s);
    void DivideAllYBy(double s);
    // By position, over the shorter of a and each node's Y axis.
    void AddToAllY(const TXYZNumericAxis<double>& a);
    void SubtractFromAllY(const TXYZNumericAxis<double>& a);
    void MultiplyAllYBy(const TXYZNumericAxis<double>& a);
    void DivideAllYBy(const TXYZNumericAxis<double>& a);
    // Complex values only.
    void MultiplyAllYBy(std::complex<double> s);
    void SetAllY(double s);
    void SetAllC(std::complex<double> s);
    void InvertAllY();
    void NegateAllY();
    void AbsoluteValueAllY();
    void SetAllYAxisInfo(TKZDataType dataType, TKZUnitType unitType, TKZUnitMultiplier multiplier,
                         long flags, AnsiString format);
    void SetAllYAxisFormat(AnsiString format);
    // Over the children's own X (Y) values; children without values are
    // skipped, and with none left min is +infinity and max -infinity.
    void ZXMinMax(double& min, double& max) const;
    void ZYMinMax(double& min, double& max) const;
    // Trapezoidal integral over X; unless plain, a theta-angle curve weighs
    // each value by |sin| of its angle. Result 0 with a failure code.
    int IntegrateTrapezoidal(double& result, bool plain) const;
    int IntegrateTrapezoidal(std::complex<double>& result, bool plain) const;
    int IntegrateRangeTrapezoidal(double x1, double x2, double& result, bool plain) const;
    // Position of x on the X axis, or -1. Both move the one search cursor
    // that all arrays share; GetNextIndexOf goes on from it.
    int GetIndexOf(double x) const;
    int GetNextIndexOf(double x) const;
    static uint32_t NextSearchIndex;

    // ---- Lookup and reduction by data type (XYZArrayLookup.cpp) ----
    // Pre-order search for a node whose X data type is type; the value forms
    // answer the child at the first matching X value (a leaf of the type
    // answers itself). Null when nothing matches. Integers match the X value
    // truncated toward zero; a value that is not finite or outside the 32-bit
    // range matches nothing.
    const TXYZArray* GetArrayPtrByXType(TKZDataType type) const;
    const TXYZArray* GetArrayPtrByXType(TKZDataType type, int value) const;
    const TXYZArray* GetArrayPtrByXType(TKZDataType type, double value) const;
    const TXYZArray* GetArrayPtrByXType(TKZDataType type, AnsiString text) const;
    // The occurrence-th matching X value (counted from 1).
    const TXYZArray* GetArrayPtrByXType(TKZDataType type, int value, int occurrence) const;
    // At the start node: truncated X value OR value non-zero.
    const TXYZArray* GetArrayPtrByXType_UsingLogicalOR(TKZDataType type, int value) const;
    // Throws TKZExceptions "Target array does not exist." when none matches.
    const TXYZArray& GetArrayRefByXType(TKZDataType type, int value) const;
    // A copy cut at position on every level of the type: a double when it
    // became one point, else the array. Throws the result code's text for a
    // failure.
    TXYZVariant GetReducedArray(TKZDataType type, double position) const;
    TXYZVariant GetReducedArray(const TPushVector& reductions) const;

private:
    template <class Self, class F> static void VisitPresentAxes(Self& node, F& f) {
        if (node.HasXAxis())
            f(node.X);
        if (node.HasYAxis())
            f(node.Y);
        if (node.HasZAxis())
            f(node.Z);
        if (node.HasCAxis())
            f(node.C);
    }
    // Children that can be visited: the invariant says size(), but a node read
    // from a damaged file may hold fewer children than that.
    unsigned int ChildCount() const;

    unsigned short ArrayType = 0;

public:
    TXYZNumericAxis<double> X;
    TXYZNumericAxis<double> Y;
    TXYZNumericAxis<std::complex<double>> C;
    TXYZAxis<TXYZArray> Z;
    AnsiString Name;
};

// One position of an array across its four axes.
struct TXYZElement {
    double x = 0.0;
    double y = 0.0;
    TXYZArray z;
    std::complex<double> c;
};

// ---- Element access, root-to-leaf paths and reshaping: records and codes ----
// What GetData found: Type 0 nothing, 2 a Y value, 4 a sub-array, 8 a C value.
struct TXYZData {
    int32_t Type = 0;
    TXYZElement Element; // y for Type 2, c for Type 8
    const TXYZArray* Source = nullptr;
};

// One step of a root-to-leaf path: the value taken at one node and the
// description of the axis it came from.
struct TXYZPathElement {
    uint16_t Type = 0; // array-type bits of the step's node
    double X = 0.0;
    double Y = 0.0;
    std::complex<double> C;
    TKZUnitMultiplier UnitMultiplier = UM_None;
    TKZDataType DataType = DT_None;
    TKZUnitType UnitType = UT_None;
    long AxisFlags = 0;
    AnsiString Format;
    AnsiString Label; // the stored label, not the caption
    const TXYZArray* Source = nullptr;
};

// Codes thrown as plain ints by the level machinery and answered by the
// Transpose entry points; 0 is success.
enum : int {
    XYZTR_BadOrder = 1,      // order too long, or an entry naming no level
    XYZTR_NoMove = 2,        // an order asking for no move above remaining levels
    XYZTR_RepeatedLevel = 3, // an entry repeating an earlier one
    XYZTR_MissingLevel = 4,  // a branch without the levels the move needs
    XYZTR_NotFound = 5,      // no value or sub-array under a combination of X values
};

// ---- Tree walkers (XYZArrayTree.cpp) ----
// A callback gets the node and the caller's data pointer and answers false to
// stop the walk. The method forms carry an object with them (bind one with a
// lambda or std::bind_front). Leaf walks visit every node without a Z axis;
// level walks visit every node `level` steps below the start, and answer
// false when a branch ends above that level. Both go depth first, children
// in index order. The non-const walkers unshare the Z axis of every inner
// node they pass, so a callback may change the nodes it gets; the const ones
// copy and unshare nothing.
using TXYZArrayConstCallback = bool (*)(const TXYZArray& array, void* data);
using TXYZArrayCallback = bool (*)(TXYZArray& array, void* data);
using TXYZArrayConstMethod = std::function<bool(const TXYZArray& array, void* data)>;
using TXYZArrayMethod = std::function<bool(TXYZArray& array, void* data)>;

bool RecurseXYZArray(const TXYZArray& array, TXYZArrayConstCallback callback, void* data);
bool RecurseXYZArray(TXYZArray& array, TXYZArrayCallback callback, void* data);
bool RecurseXYZArray(const TXYZArray& array, unsigned int level, TXYZArrayConstCallback callback,
                     void* data);
bool RecurseXYZArray(TXYZArray& array, unsigned int level, TXYZArrayCallback callback, void* data);
bool CRecurseXYZArrayC(const TXYZArray& array, const TXYZArrayConstMethod& callback, void* data);
bool CRecurseXYZArray(TXYZArray& array, const TXYZArrayMethod& callback, void* data);
bool CRecurseXYZArrayLC(const TXYZArray& array, unsigned int level,
                        const TXYZArrayConstMethod& callback, void* data);
bool CRecurseXYZArrayL(TXYZArray& array, unsigned int level, const TXYZArrayMethod& callback,
                       void* data);

// ---- Interpolation and merging: free functions (XYZArrayInterpolate.cpp, XYZArrayAlign.cpp) ----
// The fixed text of a result code.
const char* GetXYZIRErrorMessage(int code);
// Interval search: writes the upper position hi of the pair (hi - 1, hi)
// around *x and answers 0 inside the range, 1 outside, 4 when the axis holds
// no pair to use (empty, or every value equal and not *x) and 6 when *x is
// not a value of a list axis (data type 0x8000 or above). On a list axis a
// match gives its own position, which may be 0.
int FindInterpolationIndex(const double* x, const TXYZAxis<double>& xAxis, unsigned int* index);
// The formulas between two samples; the callers make sure that the pair has
// a width (and, on the logarithmic scale, values above 0).
double InterpolateLinear(double xLo, double xHi, const double* yLo, const double* yHi, double x);
double InterpolateLog(double xLo, double xHi, const double* yLo, const double* yHi, double x);
std::complex<double> InterpolateCmplxLog(double xLo, double xHi, const std::complex<double>* cLo,
                                         const std::complex<double>* cHi, double x);
// Magnitude geometric, phase linear in X. Where no power can be formed (a
// complex zero, a value that is not finite) the upper sample is the result.
std::complex<double> InterpolateCmplxGeometric(const double* xLo, const double* xHi,
                                               const std::complex<double>* cLo,
                                               const std::complex<double>* cHi, const double* x);
// Brings both arrays onto the union of their X values.
int MergeXAlign(TXYZArray& a, TXYZArray& b, TXYZFillType fill);
