#pragma once
// A copy-on-write vector: copies share one counted body, and the first change
// made through a copy gives that copy a body of its own. Graphs, dialogs and
// dimension frames pass index lists around freely; sharing the body spares a
// copy on every pass. Counts are plain integers: a vector belongs to one
// thread at a time.

#include "BasePack/XYZArray/Refcount.h"

#include <cstddef>
#include <vector>

template <class T> class TSmartVector {
public:
    // The shared body. A copy starts unheld and shareable (RCObject's copy).
    class TSVValues : public RCObject {
    public:
        TSVValues() = default;
        TSVValues(const TSVValues& other) : RCObject(other), Values(other.Values) {}
        TSVValues& operator=(const TSVValues&) = delete;
        ~TSVValues() override = default;

        std::vector<T> Values;
    };

    using iterator = T*;
    using const_iterator = const T*;

    TSmartVector() : values_(new TSVValues) {}
    TSmartVector(const TSmartVector& other) : values_(other.values_) {}
    TSmartVector& operator=(const TSmartVector& other) {
        values_ = other.values_;
        return *this;
    }

    // Writable element i; the vector is made unique first.
    virtual T& operator[](unsigned int i) {
        MakeUnique();
        return own()[i];
    }
    // Element i of the shared body; nothing is copied.
    virtual const T& operator[](unsigned int i) const { return values()[i]; }

    virtual ~TSmartVector() = default;

    // A shared body is replaced by a private copy; a body held only here is
    // written in place.
    void MakeUnique() {
        if (values_->isShared())
            values_ = new TSVValues(*values_);
    }

    unsigned int size() const { return static_cast<unsigned int>(values().size()); }

    const_iterator begin() const { return values().data(); }
    const_iterator end() const { return values().data() + values().size(); }
    iterator begin() {
        MakeUnique();
        return own().data();
    }
    iterator end() {
        MakeUnique();
        return own().data() + own().size();
    }

    T& front() {
        MakeUnique();
        return own().front();
    }
    T& back() {
        MakeUnique();
        return own().back();
    }

    void push_back(const T& value) {
        const T copy = value; // value may be one of our own elements
        MakeUnique();
        own().push_back(copy);
    }
    void pop_back() {
        MakeUnique();
        if (!own().empty())
            own().pop_back();
    }
    // A shared body is left to its other holders; nothing is copied.
    void clear() {
        if (values_->isShared())
            values_ = new TSVValues;
        else
            own().clear();
    }
    // New elements are value-initialised (0 for numbers).
    void resize(unsigned int n) {
        MakeUnique();
        own().resize(n);
    }

    // Inserts [first, last) before pos. The position is taken as an index
    // before unsharing, so one obtained before a copy was made still points
    // at the same place; the range may come from this vector.
    void insert(iterator pos, const T* first, const T* last) {
        const std::size_t index = indexOf(pos);
        const std::vector<T> copies(first, last);
        MakeUnique();
        auto& v = own();
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(index), copies.begin(), copies.end());
    }
    iterator erase(iterator pos) {
        const std::size_t index = indexOf(pos);
        MakeUnique();
        auto& v = own();
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(index));
        return v.data() + index;
    }

    // Both handles hold the same body.
    bool IsSameAs(const TSmartVector& other) const { return values_.IsSameAs(other.values_); }
    bool operator==(const TSmartVector& other) const {
        return IsSameAs(other) || values() == other.values();
    }
    bool operator!=(const TSmartVector& other) const { return !(*this == other); }

protected:
    const std::vector<T>& values() const { return values_->Values; }
    // Only after MakeUnique().
    std::vector<T>& own() { return values_->Values; }

private:
    std::size_t indexOf(const T* position) const {
        return static_cast<std::size_t>(position - values().data());
    }

    RCPtr<TSVValues> values_;
};
