#pragma once

// Timed sequences: C++20 coroutines that wait in game time. A component starts
// one with startSequence(MySequence()); the body suspends with
//   co_await waitSeconds(1.5f);       // scaled game time, held while timeScale is 0
//   co_await waitSecondsRealtime(1);  // unscaled time
//   co_await nextFrame();
//   co_await waitUntil([&] { return ready; });
//   co_await OtherSequence();         // runs a nested sequence to its end
// Coroutine parameters are copied into the frame; reference parameters dangle
// unless their owner outlives the sequence, so take values.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace rr {

class Sequence {
public:
    enum class Wait { None, Frame, Scaled, Unscaled, Until, Child };

    struct promise_type {
        Wait wait = Wait::None;
        double until = 0.0;       // target time for Scaled / Unscaled
        float seconds = 0.0f;     // requested duration, resolved by the scheduler
        int64_t frame = 0;        // resume at or after this frame (Frame)
        std::function<bool()> predicate;
        std::coroutine_handle<promise_type> child;   // nested sequence being awaited
        std::coroutine_handle<promise_type> parent;  // who awaits this one
        std::exception_ptr error;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    bool valid() const { return bool(handle_); }
    Handle release() { return std::exchange(handle_, {}); }

    // co_await on a sequence runs it as a child; the parent resumes when it ends.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        void await_suspend(Handle parent) noexcept {
            parent.promise().wait = Wait::Child;
            parent.promise().child = child;
            child.promise().parent = parent;
        }
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{release()}; }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
struct WaitAwaiter {
    Sequence::Wait kind;
    float seconds = 0.0f;
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) noexcept {
        auto& p = h.promise();
        p.wait = kind;
        p.seconds = seconds;
        p.until = -1.0;  // the scheduler resolves the target against its clock
        p.frame = -1;
        p.predicate = std::move(predicate);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

inline detail::WaitAwaiter waitSeconds(float seconds) {
    return {Sequence::Wait::Scaled, seconds, {}};
}
inline detail::WaitAwaiter waitSecondsRealtime(float seconds) {
    return {Sequence::Wait::Unscaled, seconds, {}};
}
inline detail::WaitAwaiter nextFrame() { return {Sequence::Wait::Frame, 0.0f, {}}; }
inline detail::WaitAwaiter waitUntil(std::function<bool()> predicate) {
    return {Sequence::Wait::Until, 0.0f, std::move(predicate)};
}

}  // namespace rr
