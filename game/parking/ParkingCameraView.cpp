/*
 * Switches the follow camera between two poses and remembers the choice in the saved game. awake
 * records the authored pose, start loads the choice, and apply sets the pose and the icons
 * together.
 */
#include "game/parking/ParkingCameraView.h"

#include "engine/camera/FollowCamera.h"
#include "engine/platform/Store.h"
#include "game/startup/SavedGame.h"

namespace rr {

void ParkingCameraView::awake() {
    // Must happen before apply first writes to the camera, or overhead values could be kept as the
    // chase pose.
    if (const FollowCamera* cam = camScript.get()) {
        followHeight_ = cam->height;
        followDistance_ = cam->distance;
        followLookAtHeight_ = cam->lookAtHeight;
    }
}

void ParkingCameraView::start() {
    overhead_ = savedGame(*this).getInt(kStoreKey) == 1;
    apply();
}

void ParkingCameraView::ToggleOverhead() {
    overhead_ = !overhead_;
    savedGame(*this).setInt(kStoreKey, overhead_ ? 1 : 0);
    apply();
}

void ParkingCameraView::apply() {
    if (FollowCamera* cam = camScript.get()) {
        cam->height = overhead_ ? overheadHeight : followHeight_;
        cam->distance = overhead_ ? overheadDistance : followDistance_;
        cam->lookAtHeight = overhead_ ? overheadLookAtHeight : followLookAtHeight_;
    }
    if (SceneObject* o = overheadIcon.get()) o->setActive(overhead_);
    if (SceneObject* o = followIcon.get()) o->setActive(!overhead_);
}

}  // namespace rr
