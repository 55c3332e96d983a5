#pragma once

#include "engine/core/TypeRegistry.h"

namespace rr {

// Rigidbody, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider and
// ContactCounter, under those names.
void registerPhysicsTypes(TypeRegistry& registry);

}  // namespace rr
