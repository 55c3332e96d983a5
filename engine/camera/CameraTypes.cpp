/*
 * Gives the registry the follow camera's factory, fields and callable ops.
 */
#include "engine/camera/CameraTypes.h"

#include "engine/camera/FollowCamera.h"

namespace rr {

void registerCameraTypes(TypeRegistry& registry) {
    registry.add<FollowCamera>("FollowCamera");
}

}  // namespace rr
