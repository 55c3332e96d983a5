#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace rr {

// Work handed over from other threads (service callbacks) to run on the main
// thread at the start of the next frame, in the order it was queued.
class MainThreadExecutor {
public:
    void post(std::function<void()> work);
    // Runs what was queued before this call; work queued while it runs waits
    // for the next frame. Returns how many ran.
    size_t drain();
    size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace rr
