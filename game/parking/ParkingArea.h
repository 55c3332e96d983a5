#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

// A bay: each time it is switched on its lines light up one after another,
// 0.1 s apart; switched off, every line is left on, so a bay that comes back
// shows them all at once.
class ParkingArea : public Component {
public:
    static constexpr float kLineSeconds = 0.1f;

    std::vector<Ref<SceneObject>> parkingLines;
    Ref<SceneObject> greenRings;

    void onEnable() override;
    void onDisable() override;

    static void describe(TypeBuilder<ParkingArea>& t);

private:
    Sequence setLines();
};

}  // namespace rr
