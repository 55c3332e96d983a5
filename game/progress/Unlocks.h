#pragma once

// The progress rule both level controllers apply when a level is finished
// or skipped: the next level of the mode opens when the highest unlocked one
// was played, and the parking and steering modes open by the number of
// levels unlocked in all three modes.

#include <string_view>

namespace rr {

class AdsControllerScript;
class Device;
class Store;

namespace unlocks {

inline constexpr int kParkingModeAfter = 11;  // unlocked levels in all, more than this
inline constexpr int kSteeringModeAfter = 21;

// Opens the next level of a mode: when `level` is below `levelCount` and
// equals the stored highest unlocked level under `lockKey`, that key becomes
// level + 1. Returns whether it did.
bool unlockNextLevel(Store& store, std::string_view lockKey, int level, int levelCount);

// Opens at most one mode by the sum of the three lock counters: parking
// ("Mode2") above 11, else steering ("Mode3") above 21.
void unlockMode(Store& store);

// The rating request at a completion, while the player has not agreed to
// rate ("RateUs" 0): the fourth completion of a run ("Mission4Rate" 3) asks
// when the network is there (as the scene's ad call site finds it, or the
// device itself when the scene has none); an earlier one counts itself.
// Offline the counter stays, so the next completion asks again. True when
// the rating panel is to open.
bool askForRating(Store& store, AdsControllerScript* ads, Device* device);

}  // namespace unlocks
}  // namespace rr
