#pragma once
// Conversions of a computed or typed double into a narrower field: a value
// takes the nearest end of the target's range, and a value that is not
// finite becomes 0, so that no conversion leaves the range of its type.

#include <cmath>
#include <limits>
#include <type_traits>

// Integer targets truncate toward zero inside their range; float targets
// round to the nearest float inside theirs.
template <class T> T ClampToRange(double value) {
    static_assert(std::is_arithmetic_v<T>);
    if (!std::isfinite(value)) {
        return T(0);
    }
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= lo) {
        return std::numeric_limits<T>::lowest();
    }
    if (value >= hi) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(value);
}

// The same within [lo, hi] of an int range (a track bar's, a list's).
inline int ClampToInt(double value, int lo, int hi) {
    const int v = ClampToRange<int>(value);
    return v < lo ? lo : (v > hi ? hi : v);
}
