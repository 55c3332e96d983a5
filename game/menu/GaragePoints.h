#pragma once

// The garage camera's places in the menu scene: the pivot the menu camera
// follows (spinning while the menu shows), the menu view, the garage view and
// the close-ups of the six customisation tabs, with the travel and turning
// speeds by target number (0 rest, 1 garage, 2 paint, 3 window, 4 rim,
// 5 spoiler, 6 camber, 7 suspension).

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class GaragePoints : public Component {
public:
    Ref<SceneObject> camRotationTarget;
    Ref<SceneObject> mmCamPoint;
    Ref<SceneObject> garageCamPoint;
    Ref<SceneObject> paintCamPoint, windowCamPoint, rimCamPoint, spoilerCamPoint, camberCamPoint,
        suspensionCamPoint;
    std::vector<float> camMoveSpeed;      // units per second, by target number
    std::vector<float> camRotationSpeed;  // degrees per second, by target number

    // The place of target number 1 to 7, or null.
    SceneObject* point(int target) const;
    // The speed lists' entry, or 0 (the camera stays) past their end.
    float moveSpeed(int target) const;
    float rotationSpeed(int target) const;

    static void describe(TypeBuilder<GaragePoints>& t);
};

}  // namespace rr
