/*
 * Registers the body, the four concrete collider shapes and the contact counter by name; the
 * abstract Collider base is left out because it cannot be created itself.
 */
#include "engine/physics/PhysicsTypes.h"

#include "engine/core/Component.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ContactCounter.h"
#include "engine/physics/Rigidbody.h"

namespace rr {

void registerPhysicsTypes(TypeRegistry& registry) {
    registry.add<Rigidbody>("Rigidbody");
    registry.add<BoxCollider>("BoxCollider");
    registry.add<SphereCollider>("SphereCollider");
    registry.add<CapsuleCollider>("CapsuleCollider");
    registry.add<MeshCollider>("MeshCollider");
    registry.add<ContactCounter>("ContactCounter");
}

}  // namespace rr
