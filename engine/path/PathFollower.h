#pragma once

// PathFollower: moves its object along a SplinePath at `speed` world units per
// second of scaled time, facing the way it goes. On an open path it stops at
// the end and calls its `onEnd` operations once; on a closed path it goes
// round and calls `onLap` each time it passes the start going forwards.
// Disabled, it stops where it is; enabled again, it goes on from there.
//
//   {"type": "PathFollower", "enabled": false,
//    "fields": {"path": "Paths/Fly-over#SplinePath", "speed": 8,
//               "onEnd": [{"target": "LevelScript", "component": "ParkingLevelScript",
//                          "op": "CallSplineEnd"}]}}

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/path/SplinePath.h"

namespace rr {

// An operation bound in content, written as button handlers are: the first
// component of type `component` on `target` and its operation `op`. `arg`
// goes to operations that take an int; others must leave it 0.
struct PathEvent {
    static constexpr const char* kRecordName = "PathEvent";
    Ref<SceneObject> target;
    std::string component;
    std::string op;
    int32_t arg = 0;
    static void describe(TypeBuilder<PathEvent>& t) {
        t.field("target", &PathEvent::target)
            .field("component", &PathEvent::component)
            .field("op", &PathEvent::op)
            .field("arg", &PathEvent::arg);
    }
};

class PathFollower : public Component {
public:
    Ref<SplinePath> path;
    float speed = 5.0f;     // world units per second; negative goes back
    float distance = 0.0f;  // how far along the path the object is
    bool faceAlong = true;  // turn the object's forward (+z) along the path
    std::vector<PathEvent> onEnd;
    std::vector<PathEvent> onLap;

    // The open path's end was reached (and onEnd called) since the last restart.
    bool ended() const { return ended_; }
    int laps() const { return laps_; }

    // From the start again, placed there now; onEnd may fire again.
    void restart();
    // Back to the start, placed there, and disabled until enabled again.
    void reset();
    // Puts the object at `distance` along the path now.
    void place();

    void awake() override;
    void update() override;

    static void describe(TypeBuilder<PathFollower>& t) {
        t.field("path", &PathFollower::path)
            .field("speed", &PathFollower::speed)
            .field("distance", &PathFollower::distance)
            .field("faceAlong", &PathFollower::faceAlong)
            .field("onEnd", &PathFollower::onEnd)
            .field("onLap", &PathFollower::onLap);
        t.op("restart", &PathFollower::restart).op("reset", &PathFollower::reset);
    }

private:
    // Empty when the binding can be called; otherwise what is wrong with it.
    static std::string problem(const PathEvent& event);
    void fire(const std::vector<PathEvent>& events, const char* list);

    bool ended_ = false;
    int laps_ = 0;
    bool warnedNoPath_ = false;
};

}  // namespace rr
