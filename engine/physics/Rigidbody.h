#pragma once

// A rigid body on its object. It takes every collider of its object and of the
// objects below it (down to the next body) as one compound shape. It joins the
// physics world while enabled on an active object and leaves it when that
// stops, so adding, destroying, disabling or deactivating it at run time all
// work; the colliders it held go back to being static (or to a body above).
//
// Field changes are picked up at the next physics step. velocity and
// angularVelocity (radians per second) read and write the live body.

#include <glm/vec3.hpp>

#include "engine/core/Component.h"

class btRigidBody;

namespace rr {

class PhysicsWorld;
class Rigidbody;
namespace bullet {
class BodyListener;
void addBodyListener(Rigidbody& body, BodyListener* listener);
void removeBodyListener(Rigidbody& body, BodyListener* listener);
}  // namespace bullet

enum class ForceMode {
    Force,           // newtons, over the step
    Impulse,         // newton seconds, at once
    Acceleration,    // m/s^2 whatever the mass, over the step
    VelocityChange,  // m/s whatever the mass, at once
};

class Rigidbody : public Component {
public:
    float mass = 1.0f;          // kg, kept above 0.001
    float drag = 0.0f;          // linear: v *= 1 / (1 + drag * dt) each step
    float angularDrag = 0.05f;  // the same for the spin
    bool useGravity = true;
    bool isKinematic = false;     // moved by code (its object's pose), pushes dynamic bodies
    bool canSleep = true;         // false: never sleeps (the player's car)
    float sleepThreshold = 0.1f;  // m/s: slower than this for 2 s, it sleeps
    bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;
    bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;
    glm::vec3 centerOfMass{0.0f};  // in the object's local space

    ~Rigidbody() override;
    void onEnable() override;
    void onDisable() override;

    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;
    void setAngularVelocity(const glm::vec3& w);
    // The world velocity of the body at a world point (spin included).
    glm::vec3 pointVelocity(const glm::vec3& worldPoint) const;

    // Ignored while the body is not in a physics world or is kinematic.
    void addForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint,
                            ForceMode mode = ForceMode::Force);
    void addTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

    void wakeUp();
    void sleep();
    bool isSleeping() const;

    void freezeAll();         // every position and rotation axis
    void clearConstraints();  // no axis frozen

    // In a physics world now (enabled, active, and a world exists).
    bool inWorld() const { return physics_ != nullptr; }
    // The Bullet body while in a world, else null; it lives until the body leaves.
    btRigidBody* bulletBody() const;

    static void describe(TypeBuilder<Rigidbody>& t);

private:
    friend class PhysicsWorld;
    friend void bullet::addBodyListener(Rigidbody&, bullet::BodyListener*);
    friend void bullet::removeBodyListener(Rigidbody&, bullet::BodyListener*);
    glm::vec3 freeLinear(glm::vec3 v) const;
    glm::vec3 freeAngular(glm::vec3 w) const;
    PhysicsWorld* physics_ = nullptr;
    void* state_ = nullptr;  // the world's record of this body
    glm::vec3 pendingVelocity_{0.0f};
    glm::vec3 pendingAngularVelocity_{0.0f};
};

}  // namespace rr
