#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// A loose prop (tagged "MoveAbleObject") the player's car can knock over: a
// hit in the driving mode gives it a rigid body for five seconds, after which
// it freezes where it came to rest and can be knocked again.
class RigidBodyScript : public Component {
public:
    static constexpr float kLooseSeconds = 5.0f;

    Ref<SceneObject> shadow;  // a fake shadow under the object, off once it moves
    int32_t mass = 1;
    int32_t drag = 0;
    float angularDrag = 0.05f;

    void AddRigidBody();
    void RemoveRigidBody();

    static void describe(TypeBuilder<RigidBodyScript>& t) {
        t.field("shadow", &RigidBodyScript::shadow)
            .field("mass", &RigidBodyScript::mass)
            .field("drag", &RigidBodyScript::drag)
            .field("angularDrag", &RigidBodyScript::angularDrag);
        t.op("AddRigidBody", &RigidBodyScript::AddRigidBody)
            .op("RemoveRigidBody", &RigidBodyScript::RemoveRigidBody);
    }
};

}  // namespace rr
