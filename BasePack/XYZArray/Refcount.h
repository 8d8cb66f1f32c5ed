#pragma once
// Reference-counted bodies and the handles that hold them. Every copy-on-write
// value of the data model keeps its data in an RCObject-derived body reached
// through an RCPtr; copying the value copies only the handle. Counts are plain
// integers: a body is never reachable from two threads at once, except a
// pinned body, whose count never changes.

#include <cstdint>

class RCObject {
public:
    RCObject() = default;
    // A body made as a copy starts unheld and shareable, whatever its source is.
    RCObject(const RCObject&) : refCount(0), shareable(true), pinned(false) {}
    // Assigning the contents of a body never changes who holds it.
    RCObject& operator=(const RCObject&) { return *this; }
    virtual ~RCObject() = default;

    void addReference() {
        if (!pinned)
            ++refCount;
    }
    void removeReference() {
        if (!pinned && refCount > 0)
            --refCount;
    }
    uint32_t count() const { return refCount; }
    // A pinned body always counts as shared, so every writer copies it first.
    bool isShared() const { return pinned || refCount > 1; }
    bool isShareable() const { return shareable; }
    bool isPinned() const { return pinned; }

    // Makes this body one that lives as long as the process and that any
    // number of handles on any thread may hold: its count stays 1, so no
    // handle ever deletes it and no thread ever writes it. Only for a body
    // made once and never changed (the shared empty bodies of the axes).
    void pin() {
        refCount = 1;
        pinned = true;
    }

private:
    uint32_t refCount = 0;
    bool shareable = true;
    bool pinned = false;
};

// Handle of a counted body. T is RCObject or a class derived from it with a
// copy constructor.
template <class T> class RCPtr {
public:
    explicit RCPtr(T* realPtr = nullptr) : pointee(realPtr) { init(); }
    RCPtr(const RCPtr& rhs) : pointee(rhs.pointee) { init(); }
    ~RCPtr() { release(); }

    RCPtr& operator=(const RCPtr& rhs) { return operator=(rhs.pointee); }
    RCPtr& operator=(T* newPointee) {
        if (pointee == newPointee)
            return *this;
        // The new body is taken before the old one is let go: the old body may
        // be what keeps the new one alive (a handle assigned from inside the
        // tree it is about to release).
        T* old = pointee;
        pointee = newPointee;
        init();
        if (old) {
            old->removeReference();
            if (old->count() == 0)
                delete old;
        }
        return *this;
    }

    T* operator->() const { return pointee; }
    T& operator*() const { return *pointee; }

    bool IsSameAs(const RCPtr& other) const { return pointee == other.pointee; }

    void init() {
        if (!pointee)
            return;
        if (!pointee->isShareable())
            pointee = new T(*pointee);
        pointee->addReference();
    }

private:
    void release() {
        if (!pointee)
            return;
        pointee->removeReference();
        if (pointee->count() == 0) {
            delete pointee;
            pointee = nullptr;
        }
    }

    T* pointee;
};

// A counted token without payload: copies share one counter body whose count
// is the number of live copies.
class TRefCounted {
public:
    TRefCounted() : counter(new RCObject) {}
    TRefCounted(const TRefCounted& other) : counter(other.counter) {}
    TRefCounted& operator=(const TRefCounted&) = delete;

private:
    RCPtr<RCObject> counter;
};
