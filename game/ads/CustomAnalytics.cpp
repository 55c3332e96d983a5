/*
 * Sends named events to the game services, stamped with the world's time and frame count, and
 * keeps failures away from the caller.
 */
#include "game/ads/CustomAnalytics.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/services/GameServices.h"

namespace rr {

void CustomAnalytics::eventMessage(const std::string& eventName) {
    if (World* world = World::current()) eventMessage(*world, eventName);
}

void CustomAnalytics::eventMessage(World& world, const std::string& eventName) {
    try {
        GameServices* services = world.service<GameServices>();
        if (!services) return;
        // Works on a copy, leaving the caller's string as it was: "level 3 done" is sent as
        // "level_3_done".
        std::string name = eventName;
        std::replace(name.begin(), name.end(), ' ', '_');
        services->logEvent(std::move(name), world.time().time, world.time().frameCount);
    } catch (const std::exception& e) {
        logError("Analytics: Error in Analytics: {}", e.what());
    } catch (...) {
        logError("Analytics: Error in Analytics: unknown failure");
    }
}

}  // namespace rr
