#pragma once
// Events that can be compared: a closure of an object and one of its
// methods. An action's client tells whether its own click handler is the
// action's OnExecute by comparing the two closures, so handlers meant to be
// recognised are bound with Closure(object, &Class::Method):
//
//     FileOpen1->OnExecute = Closure(this, &TMainForm::FileOpen1Execute);

#include <array>
#include <cstring>
#include <functional>

template <class... Args> class TClosure {
public:
    TClosure() = default;
    template <class C, class M>
    TClosure(C* object, void (M::*method)(Args...)) : object_(static_cast<M*>(object)) {
        using Method = void (M::*)(Args...);
        static_assert(sizeof(Method) <= sizeof(Key), "method pointer too large");
        std::memcpy(key_.data(), &method, sizeof(Method));
        invoke_ = [](void* obj, const Key& key, Args... args) {
            Method fn;
            std::memcpy(&fn, key.data(), sizeof(Method));
            (static_cast<M*>(obj)->*fn)(std::forward<Args>(args)...);
        };
    }

    void operator()(Args... args) const {
        if (invoke_ != nullptr) {
            invoke_(object_, key_, std::forward<Args>(args)...);
        }
    }
    friend bool operator==(const TClosure& a, const TClosure& b) {
        return a.object_ == b.object_ && a.invoke_ == b.invoke_ && a.key_ == b.key_;
    }

private:
    using Key = std::array<unsigned char, 2 * sizeof(void*)>;
    void* object_ = nullptr;
    Key key_{};
    void (*invoke_)(void*, const Key&, Args...) = nullptr;
};

template <class C, class M, class... Args>
TClosure<Args...> Closure(C* object, void (M::*method)(Args...)) {
    return TClosure<Args...>(object, method);
}

// Whether two events run the same handler: both empty, the same closure of
// an object's method, or the same plain function. Any other callable is
// only ever the same as itself (the very same event object).
template <class... Args>
bool SameEvent(const std::function<void(Args...)>& a, const std::function<void(Args...)>& b) {
    if (&a == &b || (!a && !b)) {
        return true;
    }
    if (!a || !b || a.target_type() != b.target_type()) {
        return false;
    }
    if (const auto* ca = a.template target<TClosure<Args...>>()) {
        return *ca == *b.template target<TClosure<Args...>>();
    }
    using Plain = void (*)(Args...);
    if (const auto* pa = a.template target<Plain>()) {
        return *pa == *b.template target<Plain>();
    }
    return false;
}
