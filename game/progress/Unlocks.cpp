/*
 * Keeps level, mode and rating progress as integers in the store. unlockNextLevel should run
 * before unlockMode, so that a level just opened counts towards the sum.
 */
#include "game/progress/Unlocks.h"

#include "engine/platform/Device.h"
#include "engine/platform/Store.h"
#include "game/ads/AdsControllerScript.h"
#include "game/startup/StoreKeys.h"

namespace rr::unlocks {

bool unlockNextLevel(Store& store, std::string_view lockKey, int level, int levelCount) {
    // Replaying an earlier level unlocks nothing.
    if (level >= levelCount || level != store.getInt(lockKey)) return false;
    store.setInt(lockKey, level + 1);
    return true;
}

void unlockMode(Store& store) {
    const int unlocked = store.getInt(keys::kDrivingLockLevels) +
                         store.getInt(keys::kParkingLockLevels) +
                         store.getInt(keys::kSteeringLockLevels);
    // With both modes closed and 22 levels unlocked, this call opens only Mode2 and returns; the
    // next call opens Mode3.
    if (store.getInt(keys::kMode2) == 0 && unlocked > kParkingModeAfter) {
        store.setInt(keys::kMode2, 1);
        return;
    }
    if (store.getInt(keys::kMode3) == 0 && unlocked > kSteeringModeAfter)
        store.setInt(keys::kMode3, 1);
}

bool askForRating(Store& store, AdsControllerScript* ads, Device* device) {
    constexpr int kCompletionsBeforeAsking = 3;
    if (store.getInt(keys::kRateUs) != 0) return false;
    const int counted = store.getInt(keys::kMission4Rate);
    // Equality is enough when counting from 0, since the counter is raised by one and never past
    // 3.
    if (counted == kCompletionsBeforeAsking) {
        if (ads) {
            ads->InternetReachable();
            return ads->internetAvailable;
        }
        return device && device->network().reachable();
    }
    store.setInt(keys::kMission4Rate, counted + 1);
    return false;
}

}  // namespace rr::unlocks
