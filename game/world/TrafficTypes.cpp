#include "engine/core/TypeRegistry.h"
#include "game/world/RigidBodyScript.h"
#include "game/world/WorldTypes.h"

namespace rr {

void registerTrafficTypes(TypeRegistry& registry) {
    registry.add<RigidBodyScript>("RigidBodyScript");
}

}  // namespace rr
