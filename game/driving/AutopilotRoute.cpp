/*
 * Turns an authored list of waypoints into world positions and signal zones, and checks that list
 * for mistakes. The signal search starts from the waypoint's own position, and the check runs that
 * same search, so both need the scenes holding the zones to be loaded. Nothing is cached: each
 * call reads the scene as it stands.
 */
#include "game/driving/AutopilotRoute.h"

#include <fmt/format.h>

#include "engine/core/World.h"
#include "game/world/CurrentSignalScript.h"
#include "game/world/SignalGreenRed.h"

namespace rr {

glm::vec3 AutopilotRoute::pointOf(size_t index) const {
    // at() throws std::out_of_range for an index past the end, so callers must stay below
    // waypoints.size().
    const AutopilotWaypoint& w = waypoints.at(index);
    if (const SceneObject* o = w.point.get()) return o->position();
    return w.position;
}

namespace {

bool hasSignal(const SceneObject& o) {
    return o.getComponent<SignalGreenRed>() || o.getComponent<CurrentSignalScript>();
}

}  // namespace

SceneObject* AutopilotRoute::signalZone(size_t index) const {
    const std::string& zone = waypoints.at(index).waitForGreen;
    if (zone.empty()) return nullptr;
    // A slash marks a path. If it leads nowhere, or to an object without a signal, the result is
    // null; there is no second try by plain name.
    if (zone.find('/') != std::string::npos) {
        SceneObject* o = world().find(zone, true);
        return o && hasSignal(*o) ? o : nullptr;
    }
    const glm::vec3 at = pointOf(index);
    SceneObject* nearest = nullptr;
    float best = 0.0f;
    world().forEachObject([&](SceneObject& o) {
        if (o.name() != zone || !hasSignal(o)) return;
        const glm::vec3 d = o.position() - at;
        // Height is ignored and the distance stays squared, which orders the same: offsets (3, 4)
        // and (6, 0) give 25 and 36, so the first wins. On a tie the zone visited first is kept.
        const float d2 = d.x * d.x + d.z * d.z;
        if (!nearest || d2 < best) {
            nearest = &o;
            best = d2;
        }
    });
    return nearest;
}

std::vector<std::string> AutopilotRoute::problems() const {
    std::vector<std::string> out;
    const std::string where = object().path();
    if (waypoints.empty()) out.push_back(fmt::format("route '{}' has no waypoints", where));
    // Written as !(x > 0) so that NaN is reported too; x <= 0 would let it through.
    if (!(lookAhead > 0.0f) || !(reach > 0.0f))
        out.push_back(fmt::format("route '{}': lookAhead and reach must be above 0", where));
    for (size_t i = 0; i < waypoints.size(); ++i) {
        const AutopilotWaypoint& w = waypoints[i];
        // One waypoint can add several lines: a speed of 250 together with indicate "Left" gives
        // two.
        auto fault = [&](const std::string& what) {
            out.push_back(fmt::format("route '{}' waypoint {}: {}", where, i, what));
        };
        if (!(w.speed >= 0.0f) || w.speed > 200.0f)
            fault(fmt::format("speed must be 0 to 200 km/h, not {}", w.speed));
        if (w.indicate != "" && w.indicate != "left" && w.indicate != "right")
            fault(fmt::format("indicate must be \"left\", \"right\" or empty, not \"{}\"",
                              w.indicate));
        if (!(w.indicateBefore >= 0.0f))
            fault(fmt::format("indicateBefore must be 0 or more metres, not {}", w.indicateBefore));
        if (!w.waitForGreen.empty() && !signalZone(i))
            fault(fmt::format("waitForGreen: no zone named \"{}\" with a signal", w.waitForGreen));
    }
    return out;
}

}  // namespace rr
