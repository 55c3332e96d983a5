#pragma once

// The Bullet side of the physics world, for engine modules that work on
// Bullet directly (the car on btRaycastVehicle). Game code never needs it.

#include <btBulletDynamicsCommon.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/physics/PhysicsWorld.h"

namespace rr::bullet {

inline btVector3 toBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat toGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}

btDiscreteDynamicsWorld& dynamicsWorld(PhysicsWorld& physics);

struct RayFilter {
    uint32_t layerMask = kAllLayers;
    bool hitTriggers = true;
    const btCollisionObject* ignore = nullptr;  // e.g. the caster's own body
};

struct RayResult {
    const btCollisionObject* object = nullptr;
    Collider* collider = nullptr;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 1, 0};
    btScalar fraction = 1;
};

// The closest hit from `from` to `to` that passes the filter, using Bullet's
// GJK convex cast for convex shapes.
bool rayTest(PhysicsWorld& physics, const btVector3& from, const btVector3& to,
             const RayFilter& filter, RayResult& out);

// Told when a body's Bullet object is about to go (the body left the world),
// so whatever refers to it can let go first.
class BodyListener {
public:
    virtual ~BodyListener() = default;
    virtual void bulletBodyGone(Rigidbody& body) = 0;
};
// Only while the body is in a world; a listener is dropped once it was told.
void addBodyListener(Rigidbody& body, BodyListener* listener);
void removeBodyListener(Rigidbody& body, BodyListener* listener);

}  // namespace rr::bullet
