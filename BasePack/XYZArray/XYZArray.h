#pragma once
// The measurement data model: typed copy-on-write axes and the N-dimensional
// array TXYZArray built from them. Arrays and axes are values: a copy shares
// the counted bodies of its source, every write unshares the body it changes
// first, and nothing done to one array is ever seen through another.

#include "Axisinfo.h"
#include "Refcount.h"
#include "Tkzexceptions.h"
#include "platform/rtl/AnsiString.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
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

// One axis: an ordered list of values with the description of what they are.
// The values live in a counted body shared by copies of the axis; readers
// never unshare it, writers always do first.
template <class T, class A = std::allocator<T>> class TXYZAxis : public TAxisInfo {
public:
    class TSVValues : public RCObject {
    public:
        TSVValues() = default;
        TSVValues(const TSVValues&) = default;
        TSVValues& operator=(const TSVValues&) = default;
        ~TSVValues() override = default;

        std::vector<T, A> Values;
    };

    TXYZAxis() : values_(new TSVValues) {}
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

    // A new empty body; other holders keep the old values, nothing is copied.
    void clear() { values_ = new TSVValues; }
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

protected:
    const std::vector<T, A>& values() const { return values_->Values; }
    // Only after MakeUnique().
    std::vector<T, A>& own() { return values_->Values; }

private:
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
template <class T, class A = std::allocator<T>> class TXYZNumericAxis : public TXYZAxis<T, A> {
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

private:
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
