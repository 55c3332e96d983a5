#include "game/world/RigidBodyScript.h"

#include "engine/core/World.h"
#include "engine/physics/Rigidbody.h"

namespace rr {

void RigidBodyScript::AddRigidBody() {
    // A second hit while the prop is still loose keeps the body it has and
    // the removal already scheduled.
    Rigidbody* body = object().getComponent<Rigidbody>();
    if (!body) {
        body = &object().addComponent<Rigidbody>();
        body->mass = static_cast<float>(mass);
        body->drag = static_cast<float>(drag);
        body->angularDrag = angularDrag;
    }
    if (shadow) shadow->setActive(false);
    if (!isInvoking(&RigidBodyScript::RemoveRigidBody))
        invoke(&RigidBodyScript::RemoveRigidBody, kLooseSeconds);
}

void RigidBodyScript::RemoveRigidBody() {
    if (Rigidbody* body = object().getComponent<Rigidbody>()) world().destroy(body);
}

}  // namespace rr
