/*
 * Queues closures under a mutex and runs them in order on the thread that calls drain(), catching
 * what each one throws so the rest still run.
 */
#include "engine/core/Executor.h"

#include "engine/core/Log.h"

namespace rr {

void MainThreadExecutor::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

size_t MainThreadExecutor::drain() {
    std::vector<std::function<void()>> batch;
    {
        // Held only for the swap, so work can call post() without deadlocking.
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (auto& work : batch) {
        try {
            work();
        } catch (const std::exception& e) {
            logError("main-thread work threw: {}", e.what());
        } catch (...) {
            logError("main-thread work threw an unknown exception");
        }
    }
    return batch.size();
}

size_t MainThreadExecutor::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace rr
