#pragma once

#include <string>

#include "engine/core/Component.h"

namespace rr {

// What a level scene's ad call site needs from the scene's level controller
// (the driving one, or the parking one for parking and steering): the ways out
// of a level, the extra coins of a rewarded ad and the notification panel.
// The controllers implement it, so the ad call site builds without them.
class AdLevelHost {
public:
    virtual ~AdLevelHost() = default;
    virtual void adNext(int a) = 0;
    virtual void adRestart() = 0;
    virtual void adGoToMainMenu() = 0;
    virtual void adGiveHundredExtraCoins() = 0;
    // Restarts the notification panel and writes the message into it.
    virtual void adNotify(const std::string& message) = 0;
};

inline AdLevelHost* adHostOf(const Ref<Component>& ref) {
    return dynamic_cast<AdLevelHost*>(ref.get());
}

}  // namespace rr
