#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

// A list of waypoints kept in older city content; nothing reads it.
class WayPointsForOldVerion : public Component {
public:
    std::vector<Ref<SceneObject>> waypoints;

    static void describe(TypeBuilder<WayPointsForOldVerion>& t) {
        t.field("waypoints", &WayPointsForOldVerion::waypoints);
    }
};

}  // namespace rr
