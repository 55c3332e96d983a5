/*
 * Passes velocity, force, torque and sleep calls on to the Bullet body behind a component.
 * Enabling registers the component with its world's physics; disabling or destroying it takes it
 * out again. Velocities set from code are filtered by the freeze flags and kept in pending fields,
 * so they can be set and read without a Bullet body; once one exists, reads come from Bullet.
 * Forces and torques have no such store: without a dynamic body they are dropped.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/BulletBridge.h"
#include "engine/physics/PhysicsWorld.h"

namespace rr {

using bullet::toBt;
using bullet::toGlm;

// A component destroyed while still registered must leave the physics world here, or the world
// would hold on to a dead body.
Rigidbody::~Rigidbody() {
    if (physics_) physics_->removeBody(*this);
}

void Rigidbody::onEnable() {
    // With no physics world yet, nothing is registered; the PhysicsWorld constructor takes in live
    // bodies later.
    if (PhysicsWorld* p = PhysicsWorld::of(world())) p->addBody(*this);
}

void Rigidbody::onDisable() {
    if (physics_) physics_->removeBody(*this);
}

glm::vec3 Rigidbody::velocity() const {
    // Bullet's value comes first because stepping changes it, while the pending one holds only
    // what code last set.
    if (btRigidBody* b = bulletBody()) return toGlm(b->getLinearVelocity());
    return pendingVelocity_;
}

// Frozen axes take no velocity, however it is set.
glm::vec3 Rigidbody::freeLinear(glm::vec3 v) const {
    if (freezePositionX) v.x = 0.0f;
    if (freezePositionY) v.y = 0.0f;
    if (freezePositionZ) v.z = 0.0f;
    return v;
}

// Works on world axes, as Bullet's angular velocity does: with freezeRotationY set, (1, 2, 3)
// becomes (1, 0, 3).
glm::vec3 Rigidbody::freeAngular(glm::vec3 w) const {
    if (freezeRotationX) w.x = 0.0f;
    if (freezeRotationY) w.y = 0.0f;
    if (freezeRotationZ) w.z = 0.0f;
    return w;
}

void Rigidbody::setVelocity(const glm::vec3& v) {
    pendingVelocity_ = freeLinear(v);
    if (btRigidBody* b = bulletBody(); b && !isKinematic) {
        b->setLinearVelocity(toBt(pendingVelocity_));
        // Bullet does not move a sleeping body, so a non-zero velocity has to wake it. Setting
        // zero lets a sleeper lie.
        if (v != glm::vec3(0.0f)) b->activate(true);
    }
}

glm::vec3 Rigidbody::angularVelocity() const {
    if (btRigidBody* b = bulletBody()) return toGlm(b->getAngularVelocity());
    return pendingAngularVelocity_;
}

void Rigidbody::setAngularVelocity(const glm::vec3& w) {
    pendingAngularVelocity_ = freeAngular(w);
    if (btRigidBody* b = bulletBody(); b && !isKinematic) {
        b->setAngularVelocity(toBt(pendingAngularVelocity_));
        if (w != glm::vec3(0.0f)) b->activate(true);
    }
}

glm::vec3 Rigidbody::pointVelocity(const glm::vec3& worldPoint) const {
    btRigidBody* b = bulletBody();
    if (!b) return pendingVelocity_;
    // Bullet adds spin cross offset to the linear velocity. The offset is taken from the center of
    // mass but stays in world axes: velocity (1, 0, 0), spin (0, 0, 2) and offset (0, 1, 0) give
    // (-1, 0, 0).
    return toGlm(b->getVelocityInLocalPoint(toBt(worldPoint) - b->getCenterOfMassPosition()));
}

namespace {

// The Bullet body when forces can act on it.
bool dynamicBody(const Rigidbody& r, btRigidBody*& out) {
    out = r.bulletBody();
    // Bullet gives immovable bodies an inverse mass of 0, so this test also protects the callers'
    // division by it.
    return out && !r.isKinematic && out->getInvMass() > 0;
}

}  // namespace

void Rigidbody::addForce(const glm::vec3& force, ForceMode mode) {
    btRigidBody* b = nullptr;
    if (!dynamicBody(*this, b)) return;
    const btVector3 f = toBt(force);
    const btScalar m = 1 / b->getInvMass();
    // Forces gather until the next step and act over its 0.02 s; impulses change the velocity at
    // once. On mass 2, Force 10 adds 0.1 in one step, Impulse 10 adds 5. The other two modes
    // multiply by mass to cancel Bullet's division.
    switch (mode) {
        case ForceMode::Force:
            b->applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            b->applyCentralForce(f * m);
            break;
        case ForceMode::Impulse:
            b->applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            b->applyCentralImpulse(f * m);
            break;
    }
    // Applying a force does not wake a body in Bullet, so it is done here.
    b->activate(true);
}

void Rigidbody::addForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint,
                                   ForceMode mode) {
    btRigidBody* b = nullptr;
    if (!dynamicBody(*this, b)) return;
    // Lever arm from the center of mass, in world axes; a force whose line passes through that
    // center causes no spin.
    const btVector3 rel = toBt(worldPoint) - b->getCenterOfMassPosition();
    const btScalar m = 1 / b->getInvMass();
    const btVector3 f = toBt(force);
    switch (mode) {
        case ForceMode::Force:
            b->applyForce(f, rel);
            break;
        case ForceMode::Acceleration:
            b->applyForce(f * m, rel);
            break;
        case ForceMode::Impulse:
            b->applyImpulse(f, rel);
            break;
        case ForceMode::VelocityChange:
            b->applyImpulse(f * m, rel);
            break;
    }
    b->activate(true);
}

void Rigidbody::addTorque(const glm::vec3& torque, ForceMode mode) {
    btRigidBody* b = nullptr;
    if (!dynamicBody(*this, b)) return;
    const btVector3 t = toBt(torque);
    switch (mode) {
        case ForceMode::Force:
            b->applyTorque(t);
            break;
        case ForceMode::Impulse:
            b->applyTorqueImpulse(t);
            break;
        // Whatever the inertia: scale by it.
        case ForceMode::Acceleration:
            // The world-space inertia cancels Bullet's own division: with inertia 4 about y, an
            // acceleration of 3 becomes a torque of 12.
            b->applyTorque(b->getInvInertiaTensorWorld().inverse() * t);
            break;
        case ForceMode::VelocityChange:
            b->applyTorqueImpulse(b->getInvInertiaTensorWorld().inverse() * t);
            break;
    }
    b->activate(true);
}

void Rigidbody::wakeUp() {
    if (btRigidBody* b = bulletBody(); b && !isKinematic) b->activate(true);
}

void Rigidbody::sleep() {
    btRigidBody* b = bulletBody();
    if (!b || isKinematic || !canSleep) return;
    // Motion is cleared first so that a later wake-up starts from rest instead of resuming the old
    // velocity.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
}

bool Rigidbody::isSleeping() const {
    btRigidBody* b = bulletBody();
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

// Sets flags only; a velocity the Bullet body already has is not touched here.
void Rigidbody::freezeAll() {
    freezePositionX = freezePositionY = freezePositionZ = true;
    freezeRotationX = freezeRotationY = freezeRotationZ = true;
}

void Rigidbody::clearConstraints() {
    freezePositionX = freezePositionY = freezePositionZ = false;
    freezeRotationX = freezeRotationY = freezeRotationZ = false;
}

void Rigidbody::describe(TypeBuilder<Rigidbody>& t) {
    t.field("mass", &Rigidbody::mass)
        .range(0.001, 1e6)
        .field("drag", &Rigidbody::drag)
        .range(0, 1e4)
        .field("angularDrag", &Rigidbody::angularDrag)
        .range(0, 1e4)
        .field("useGravity", &Rigidbody::useGravity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("canSleep", &Rigidbody::canSleep)
        .field("sleepThreshold", &Rigidbody::sleepThreshold)
        .range(0, 1e3)
        .field("freezePositionX", &Rigidbody::freezePositionX)
        .field("freezePositionY", &Rigidbody::freezePositionY)
        .field("freezePositionZ", &Rigidbody::freezePositionZ)
        .field("freezeRotationX", &Rigidbody::freezeRotationX)
        .field("freezeRotationY", &Rigidbody::freezeRotationY)
        .field("freezeRotationZ", &Rigidbody::freezeRotationZ)
        .field("centerOfMass", &Rigidbody::centerOfMass)
        .range(-1e3, 1e3);
    // Velocities are properties, not plain fields, so that edits pass through the setters: freezes
    // apply and a live body gets the value at once.
    t.property<glm::vec3>(
         "velocity", [](const Rigidbody& r) { return r.velocity(); },
         [](Rigidbody& r, glm::vec3 v) { r.setVelocity(v); })
        .range(-1e4, 1e4);
    t.property<glm::vec3>(
         "angularVelocity", [](const Rigidbody& r) { return r.angularVelocity(); },
         [](Rigidbody& r, glm::vec3 w) { r.setAngularVelocity(w); })
        .range(-1e4, 1e4);
    t.op("WakeUp", &Rigidbody::wakeUp)
        .op("Sleep", &Rigidbody::sleep)
        .op("FreezeAll", &Rigidbody::freezeAll)
        .op("ClearConstraints", &Rigidbody::clearConstraints);
}

}  // namespace rr
