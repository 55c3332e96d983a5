/*
 * Joins colliders to the physics world while they are enabled and describes their fields to
 * content. addCollider sets physics_ and removeCollider clears it, so disabling and then
 * destroying a collider takes it out once. Ranges and the direction check act on described fields;
 * code can still write the members directly.
 */
#include "engine/physics/Collider.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"

namespace rr {

Collider::~Collider() {
    if (physics_) physics_->removeCollider(*this);
}

void Collider::onEnable() {
    // With no physics world yet nothing happens here; the PhysicsWorld constructor later takes in
    // colliders that are already active.
    if (PhysicsWorld* p = PhysicsWorld::of(world())) p->addCollider(*this);
}

void Collider::onDisable() {
    if (physics_) physics_->removeCollider(*this);
}

void Collider::describe(TypeBuilder<Collider>& t) {
    t.field("isTrigger", &Collider::isTrigger)
        .field("center", &Collider::center)
        .range(-1e4, 1e4)
        .field("friction", &Collider::friction)
        .range(0, 100)
        .field("bounciness", &Collider::bounciness)
        .range(0, 1);
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    t.inherit<Collider>();
    t.field("size", &BoxCollider::size).range(0, 1e5);
}

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
    t.inherit<Collider>();
    t.field("radius", &SphereCollider::radius).range(0, 1e5);
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
    t.inherit<Collider>();
    t.field("radius", &CapsuleCollider::radius)
        .range(0, 1e5)
        .field("height", &CapsuleCollider::height)
        .range(0, 1e5);
    t.property<int32_t>(
        "direction", [](const CapsuleCollider& c) { return c.direction; },
        [](CapsuleCollider& c, int32_t axis) {
            // A property, unlike a plain field, lets a wrong axis be refused before it is stored.
            if (axis < 0 || axis > 2)
                throw FieldError("direction must be 0 (x), 1 (y) or 2 (z), not " +
                                 std::to_string(axis));
            c.direction = axis;
        });
}

void MeshCollider::describe(TypeBuilder<MeshCollider>& t) {
    t.inherit<Collider>();
    t.field("mesh", &MeshCollider::mesh).field("convex", &MeshCollider::convex);
}

}  // namespace rr
