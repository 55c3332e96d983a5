#pragma once

// The app going to the background and coming back: the window losing or
// regaining focus, being minimised or restored, a full-screen ad covering the
// game, or a script step. Listeners hear of real changes only, on the main
// thread.

#include <functional>

#include "engine/platform/Device.h"

namespace rr {

class AppLifecycle {
public:
    bool paused() const { return paused_; }
    // Main thread. Pausing a paused app (or resuming a running one) does nothing.
    void pause() { change(true); }
    void resume() { change(false); }
    int pauses() const { return pauses_; }
    int resumes() const { return resumes_; }

    // Told with true when the app is paused, false when it resumes.
    [[nodiscard]] Subscription onChange(std::function<void(bool)> listener) {
        return changed_.add(std::move(listener));
    }

private:
    void change(bool paused) {
        if (paused == paused_) return;
        paused_ = paused;
        ++(paused ? pauses_ : resumes_);
        changed_.notify("app pause", paused);
    }

    bool paused_ = false;
    int pauses_ = 0;
    int resumes_ = 0;
    Listeners<bool> changed_;
};

}  // namespace rr
