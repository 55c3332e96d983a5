#pragma once

#include <glm/vec3.hpp>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

// One point of an authored autopilot route and what to do there.
struct AutopilotWaypoint {
    static constexpr const char* kRecordName = "AutopilotWaypoint";
    Ref<SceneObject> point;    // where the point is; `position` when unset
    glm::vec3 position{0.0f};  // world position, used without `point`
    float speed = 0.0f;        // km/h to arrive with and keep from here on; 0 keeps the last
    float stop = -1.0f;        // seconds to stand still at the point; negative drives through
    // "left" or "right": the point is a turn, indicated from `indicateBefore`
    // metres ahead of it (and cancelled if still on a while after it); empty: none.
    std::string indicate;
    float indicateBefore = 25;
    // A signal zone: wait at the point until it is green. A path from a top
    // object of any loaded scene ("City/CityPartA/Junction_A1/Head2/PlayerZones/
    // signal_rule_decision"), or a plain name: the zone so named nearest the point.
    std::string waitForGreen;
    bool fastenBelt = false;  // fasten the seat belt before moving off from here

    static void describe(TypeBuilder<AutopilotWaypoint>& t) {
        t.field("point", &AutopilotWaypoint::point)
            .field("position", &AutopilotWaypoint::position)
            .field("speed", &AutopilotWaypoint::speed)
            .field("stop", &AutopilotWaypoint::stop)
            .field("indicate", &AutopilotWaypoint::indicate)
            .field("indicateBefore", &AutopilotWaypoint::indicateBefore)
            .field("waitForGreen", &AutopilotWaypoint::waitForGreen)
            .field("fastenBelt", &AutopilotWaypoint::fastenBelt);
    }
};

// In a level scene: the route the autopilot drives, in order, from wherever
// the car starts. Speeds are the designer's: slow enough for the turns and
// under the zone limits the route crosses.
class AutopilotRoute : public Component {
public:
    std::vector<AutopilotWaypoint> waypoints;
    float lookAhead = 7.0f;  // metres: the least distance of the steering target
    float reach = 3.0f;      // metres: a point this near counts as passed

    glm::vec3 pointOf(size_t index) const;
    // The signal zone (an object with a SignalGreenRed or CurrentSignalScript,
    // active or not) that waypoint `index` waits for; null when it names none.
    SceneObject* signalZone(size_t index) const;
    // What is wrong with the route, one line per fault naming the waypoint;
    // empty when it can be driven.
    std::vector<std::string> problems() const;

    static void describe(TypeBuilder<AutopilotRoute>& t) {
        t.field("waypoints", &AutopilotRoute::waypoints)
            .field("lookAhead", &AutopilotRoute::lookAhead)
            .field("reach", &AutopilotRoute::reach);
    }
};

}  // namespace rr
