#pragma once

#include <string_view>

#include "engine/core/SceneObject.h"

namespace rr {

class FollowCamera;

// The view from above that parking players ask for: switches the player's
// follow camera between its authored chase pose and a high, steep one over
// the car, from a button, a key or a controller button (shortcut "camera").
// The choice is kept in the saved game and applies when the scene starts.
class ParkingCameraView : public Component {
public:
    static constexpr std::string_view kStoreKey = "ParkingOverheadCamera";  // 1 from above

    Ref<FollowCamera> camScript;
    float overheadHeight = 16.0f;
    float overheadDistance = 4.0f;
    float overheadLookAtHeight = 0.0f;
    Ref<SceneObject> overheadIcon;  // shown while the view is from above
    Ref<SceneObject> followIcon;    // shown while it is the chase view

    void awake() override;
    void start() override;
    void ToggleOverhead();
    bool overhead() const { return overhead_; }

    static void describe(TypeBuilder<ParkingCameraView>& t);

private:
    void apply();

    bool overhead_ = false;
    float followHeight_ = 0.0f;
    float followDistance_ = 0.0f;
    float followLookAtHeight_ = 0.0f;
};

}  // namespace rr
