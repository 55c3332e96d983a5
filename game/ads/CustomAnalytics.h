#pragma once

#include <string>

namespace rr {

class World;

// The only path to the analytics service: name-only events. Failures are
// logged and swallowed; the caller never waits for or depends on analytics.
class CustomAnalytics {
public:
    // Sends through the current world's analytics platform, with every space
    // of the name replaced by an underscore. Nothing happens without a world
    // or a platform.
    static void eventMessage(const std::string& eventName);
    static void eventMessage(World& world, const std::string& eventName);
};

}  // namespace rr
