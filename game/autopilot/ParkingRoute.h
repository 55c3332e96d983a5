#pragma once

#include <glm/vec3.hpp>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

// One point of a parking level's route and what to do there. Consecutive
// points with the same `reverse` make a leg; the car stands still at the end
// of each leg before the next (changing gear) and before any action.
struct ParkingWaypoint {
    static constexpr const char* kRecordName = "ParkingWaypoint";
    glm::vec3 position{0.0f};  // world position (only x and z are driven to)
    bool reverse = false;      // the leg to this point is driven backwards
    float speed = 6.0f;        // km/h along the leg to this point
    // At this point, once standing:
    //   "waitOpen": wait until `moving` matches `open` (a boom turned up to its
    //               open marker, a barrier lowered to its), freshly, then go;
    //   "ride":     stand on the lift until it has carried the car and let go;
    //   "turn":     press the turntable's `control` and drag until `moving` (the
    //               platform) has turned `degrees` from `open` (its rest), and
    //               keep it pressed until the car is clear of the platform;
    //   "bay":      the last point: creep on until the car touches the bay's target.
    std::string action;
    Ref<SceneObject> moving;
    Ref<SceneObject> open;
    Ref<SceneObject> control;
    float degrees = 0.0f;
    // "careless": only the careless drive takes this point (its detour into
    // an obstacle); empty: both drives.
    std::string only;

    static void describe(TypeBuilder<ParkingWaypoint>& t) {
        t.field("position", &ParkingWaypoint::position)
            .field("reverse", &ParkingWaypoint::reverse)
            .field("speed", &ParkingWaypoint::speed)
            .field("action", &ParkingWaypoint::action)
            .field("moving", &ParkingWaypoint::moving)
            .field("open", &ParkingWaypoint::open)
            .field("control", &ParkingWaypoint::control)
            .field("degrees", &ParkingWaypoint::degrees)
            .field("only", &ParkingWaypoint::only);
    }
};

// In a parking level scene: the legs the parking autopilot drives from the
// spawn into the bay (cooked from content/parking/levels.json).
class ParkingRoute : public Component {
public:
    std::vector<ParkingWaypoint> waypoints;

    // What is wrong with the route, one line per fault naming the point;
    // empty when it can be driven.
    std::vector<std::string> problems() const;

    static void describe(TypeBuilder<ParkingRoute>& t) {
        t.field("waypoints", &ParkingRoute::waypoints);
    }
};

}  // namespace rr
