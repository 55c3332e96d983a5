#pragma once

// The result of a service call that completes later: the simulated services
// work on a thread of their own and hand the result to the main thread
// through the world's executor, so game code only ever sees it there.
// A sequence waits for it with  co_await waitFor(op);  and then takes it with
// get(), which rethrows the service's failure.

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/time/Sequence.h"

namespace rr {

template <class T>
class AsyncOp {
public:
    bool done() const { return done_; }
    bool failed() const { return bool(error_); }
    // The value, or the failure rethrown. Throws std::logic_error before done().
    const T& get() const {
        if (!done_) throw std::logic_error("asked for a service result before it arrived");
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }
    // Main thread only (the services post these through the executor).
    void complete(T value) {
        value_ = std::move(value);
        done_ = true;
    }
    void fail(std::exception_ptr error) {
        error_ = std::move(error);
        done_ = true;
    }

private:
    bool done_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
};

struct Unit {};

// Waits until the operation's result has arrived.
template <class T>
detail::WaitAwaiter waitFor(const std::shared_ptr<AsyncOp<T>>& op) {
    std::function<bool()> arrived = [op] { return op->done(); };
    return waitUntil(std::move(arrived));
}

}  // namespace rr
