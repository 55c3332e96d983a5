#pragma once

// Which level scene a shared result or pause panel sits in, from its two
// controller references, and the few coin helpers the panels share.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/Ref.h"
#include "engine/platform/Store.h"
#include "engine/ui/Text.h"
#include "game/driving/GameplayManager.h"
#include "game/panels/ParkingPanelHost.h"
#include "game/startup/StoreKeys.h"

namespace rr {

struct PanelScene {
    enum Kind { None, Driving, Parking } kind = None;
    int level = 0;       // L: the controller's current level
    int levelCount = 0;  // N: the length of its level list
    GameplayManager* driving = nullptr;
    ParkingPanelHost* parking = nullptr;

    bool known() const { return kind != None; }
    // Level numbers index the list directly (entry 0 unused), so the last
    // playable level is N - 1.
    bool lastLevel() const { return known() && levelCount == level + 1; }
};

// Driving when only gameManager is set, parking when only parkingManager is
// set (and is a parking controller); None with neither or both.
inline PanelScene panelSceneOf(const Ref<GameplayManager>& gameManager,
                               const Ref<Component>& parkingManager) {
    PanelScene s;
    GameplayManager* gm = gameManager.get();
    // A set reference to something that is not a parking controller still
    // counts as present, so "both set" never passes for driving.
    const bool parkingSet = parkingManager.get() != nullptr;
    ParkingPanelHost* pm = parkingHostOf(parkingManager);
    if (gm && !parkingSet) {
        s.kind = PanelScene::Driving;
        s.driving = gm;
        s.level = gm->currentLevel;
        s.levelCount = static_cast<int>(gm->mode1Levels.size());
    } else if (pm && !gm) {
        s.kind = PanelScene::Parking;
        s.parking = pm;
        s.level = pm->panelCurrentLevel();
        s.levelCount = pm->panelLevelCount();
    }
    return s;
}

// Adds coins to the stored balance, held inside the 32-bit range the store keeps.
inline int32_t addToBalance(Store& store, int64_t coins) {
    store.addInt(keys::kTotalPoints, coins);
    return store.getInt(keys::kTotalPoints);
}

inline void showNumber(const Ref<Text>& label, int64_t value) {
    if (Text* t = label.get()) t->text = fmt::format("{}", value);
}

inline void showText(const Ref<Text>& label, const char* text) {
    if (Text* t = label.get()) t->text = text;
}

}  // namespace rr
