#pragma once

// Timed sequences: C++20 coroutines that wait in game time. A component starts
// one with startSequence(MySequence()); the body suspends with
//   co_await waitSeconds(1.5f);       // scaled game time, held while timeScale is 0
//   co_await waitSecondsRealtime(1);  // unscaled time
//   co_await nextFrame();
//   co_await waitUntil(isReady);        // a named condition: see waitUntil
//   co_await OtherSequence();         // runs a nested sequence to its end
// Coroutine parameters are copied into the frame; reference parameters dangle
// unless their owner outlives the sequence, so take values.
//
// A sequence that is stopped while it waits is unwound, not just freed: its
// wait throws SequenceStopped, so its locals go out of scope the ordinary way
// (GCC 12 destroys the temporaries of a suspended co_await twice when the
// frame is freed there, which breaks lambdas that capture by value). Do not
// swallow SequenceStopped with catch (...); if you do, the next wait throws it
// again.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace rr {

// Thrown out of a wait when the sequence is being stopped.
struct SequenceStopped {};

class Sequence {
public:
    enum class Wait { None, Frame, Scaled, Unscaled, Until, Child };

    struct promise_type {
        Wait wait = Wait::None;
        double until = 0.0;    // target time for Scaled / Unscaled
        float seconds = 0.0f;  // requested duration, resolved by the scheduler
        int64_t frame = 0;     // resume at or after this frame (Frame)
        std::function<bool()> predicate;
        std::coroutine_handle<promise_type> child;   // nested sequence being awaited
        std::coroutine_handle<promise_type> parent;  // who awaits this one
        std::exception_ptr error;
        bool stopping = false;  // being unwound: every wait throws SequenceStopped

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {
            try {
                throw;
            } catch (const SequenceStopped&) {
                // the ordinary end of a stopped sequence
            } catch (...) {
                error = std::current_exception();
            }
        }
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
        Handle parent;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(Handle p) noexcept {
            parent = p;
            if (p.promise().stopping || !child) {
                if (child) child.destroy();  // never started: nothing to unwind
                child = {};
                return false;
            }
            p.promise().wait = Wait::Child;
            p.promise().child = child;
            child.promise().parent = p;
            return true;
        }
        void await_resume() const {
            if (parent && parent.promise().stopping) throw SequenceStopped{};
        }
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{release(), {}}; }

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
    Sequence::Handle self;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Sequence::Handle h) noexcept {
        self = h;
        auto& p = h.promise();
        if (p.stopping) return false;  // a swallowed stop: go on to throw again
        p.wait = kind;
        p.seconds = seconds;
        p.until = -1.0;  // the scheduler resolves the target against its clock
        p.frame = -1;
        p.predicate = std::move(predicate);
        return true;
    }
    void await_resume() const {
        if (self && self.promise().stopping) throw SequenceStopped{};
    }
};
}  // namespace detail

inline detail::WaitAwaiter waitSeconds(float seconds) {
    return {Sequence::Wait::Scaled, seconds, {}, {}};
}
inline detail::WaitAwaiter waitSecondsRealtime(float seconds) {
    return {Sequence::Wait::Unscaled, seconds, {}, {}};
}
inline detail::WaitAwaiter nextFrame() {
    return {Sequence::Wait::Frame, 0.0f, {}, {}};
}
// Resumes in the first frame the condition holds (checked once a frame).
// Name the condition first and pass the name:
//   auto ready = [op] { return op->done(); };
//   co_await waitUntil(ready);
// GCC 12 destroys a lambda written inside the co_await expression twice when
// it captures by value, so such a call does not compile.
template <class F>
detail::WaitAwaiter waitUntil(F&& condition) {
    static_assert(
        std::is_lvalue_reference_v<F&&> || std::is_same_v<std::decay_t<F>, std::function<bool()>>,
        "waitUntil: name the condition in a variable and pass the variable");
    return {Sequence::Wait::Until, 0.0f, std::function<bool()>(std::forward<F>(condition)), {}};
}

}  // namespace rr
