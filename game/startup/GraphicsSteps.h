#pragma once

// The graphics steps of the settings ("GraphicQuality" 1 to 5) and the engine
// quality level each selects: steps 1 and 2 share the lowest preset; level 2
// is only the start-up scene's own first choice on mid-sized devices.

#include <array>
#include <cstddef>
#include <cstdint>

namespace rr {

inline constexpr std::array<int, 5> kEngineLevelOfStep = {0, 0, 1, 3, 4};

// The level of a stored step, or -1 for a value that is not a step (0: not chosen yet).
inline constexpr int engineLevelOfStep(int32_t step) {
    return step >= 1 && step <= static_cast<int32_t>(kEngineLevelOfStep.size())
               ? kEngineLevelOfStep[static_cast<size_t>(step - 1)]
               : -1;
}

}  // namespace rr
