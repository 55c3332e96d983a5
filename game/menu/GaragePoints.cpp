/*
 * Maps the target numbers of the garage camera to scene objects and speeds, and registers the
 * fields behind them. A number with no place or no list entry is answered with null or 0 rather
 * than an error, so callers can pass a target without checking it but must test the pointer they
 * get.
 */
#include "game/menu/GaragePoints.h"

namespace rr {

namespace {

float entry(const std::vector<float>& list, int i) {
    // With three entries, 0 to 2 are read from the list, while -1 and 3 both give 0.
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : 0.0f;
}

}  // namespace

// Target 0 falls through to null here although the speed lists can hold an entry for it.
SceneObject* GaragePoints::point(int target) const {
    switch (target) {
        case 1:
            return garageCamPoint.get();
        case 2:
            return paintCamPoint.get();
        case 3:
            return windowCamPoint.get();
        case 4:
            return rimCamPoint.get();
        case 5:
            return spoilerCamPoint.get();
        case 6:
            return camberCamPoint.get();
        case 7:
            return suspensionCamPoint.get();
        default:
            return nullptr;
    }
}

float GaragePoints::moveSpeed(int target) const {
    return entry(camMoveSpeed, target);
}

float GaragePoints::rotationSpeed(int target) const {
    return entry(camRotationSpeed, target);
}

void GaragePoints::describe(TypeBuilder<GaragePoints>& t) {
    t.field("camRotationTarget", &GaragePoints::camRotationTarget)
        .field("mmCamPoint", &GaragePoints::mmCamPoint)
        .field("garageCamPoint", &GaragePoints::garageCamPoint)
        .field("paintCamPoint", &GaragePoints::paintCamPoint)
        .field("windowCamPoint", &GaragePoints::windowCamPoint)
        .field("rimCamPoint", &GaragePoints::rimCamPoint)
        .field("spoilerCamPoint", &GaragePoints::spoilerCamPoint)
        .field("camberCamPoint", &GaragePoints::camberCamPoint)
        .field("suspensionCamPoint", &GaragePoints::suspensionCamPoint)
        .field("camMoveSpeed", &GaragePoints::camMoveSpeed)
        .field("camRotationSpeed", &GaragePoints::camRotationSpeed);
}

}  // namespace rr
