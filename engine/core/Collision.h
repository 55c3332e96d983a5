#pragma once

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"

namespace rr {

class SceneObject;
class Collider;  // the physics module's collider component

// What a collision-enter callback learns about the contact.
struct Collision {
    Ref<SceneObject> other;  // the object whose collider was hit
    Ref<Collider> collider;  // that collider
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec3 relativeVelocity{0.0f};
};

}  // namespace rr
