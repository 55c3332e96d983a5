#pragma once

#include <cstdint>

namespace rr {

// Clock values of the running world. Scaled values stop when timeScale is 0;
// unscaled ones always advance with the real step.
struct Time {
    static constexpr float kFixedDeltaTime = 0.02f;

    int64_t frameCount = 0;
    float timeScale = 1.0f;
    float deltaTime = 0.0f;          // real step x timeScale
    float unscaledDeltaTime = 0.0f;  // real step
    double time = 0.0;               // scaled game time since start
    double unscaledTime = 0.0;       // real time since start
    double fixedTime = 0.0;          // scaled time of the last physics step
    int64_t fixedStepCount = 0;
    float fixedDeltaTime = kFixedDeltaTime;
};

}  // namespace rr
