#pragma once

// Weak handles. Scene objects and components carry a life token; a Ref holds
// the pointer and a weak view of the token, so a destroyed target reads as
// null instead of dangling. Refs are cheap to copy and compare.

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace rr {

class NullRefError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Lifetime {
public:
    Lifetime() : token_(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) : token_(std::make_shared<char>(0)) {}  // a copy is a new life
    Lifetime& operator=(const Lifetime&) { return *this; }
    std::weak_ptr<char> token() const { return token_; }
    // Ends the life early (the memory may live on a little longer).
    void end() { token_.reset(); }
    bool alive() const { return bool(token_); }

private:
    std::shared_ptr<char> token_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) life_ = p->lifetime().token();
    }
    Ref(T& p) : Ref(&p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.get()) {
        if (ptr_) life_ = o.lifeToken();
    }

    T* get() const { return (ptr_ && !life_.expired()) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &deref(); }
    T& operator*() const { return deref(); }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }
    const std::weak_ptr<char>& lifeToken() const { return life_; }

    // Dynamic cast to another handle type; null when the target is not a U.
    template <class U>
    Ref<U> as() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    T& deref() const {
        T* p = get();
        if (!p) throw NullRefError("use of a missing or destroyed reference");
        return *p;
    }
    T* ptr_ = nullptr;
    std::weak_ptr<char> life_;
};

}  // namespace rr
