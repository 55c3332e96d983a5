#pragma once

#include <glm/vec3.hpp>

#include "engine/core/SceneObject.h"

namespace rr {

// Turns its object about one of its own axes and/or drifts it along one,
// at a steady rate.
class Rotate : public Component {
public:
    // The object's own right, up and forward axes.
    enum class Axis { x = 0, y = 1, z = 2 };
    enum class Direction { x = 0, y = 1, z = 2 };

    Axis rotationAxis = Axis::x;
    Direction direction = Direction::x;
    float RotationSpeed = 5.0f;    // degrees per second
    float directionSpeeed = 5.0f;  // world units per second
    bool Translate = false;
    bool rotate = false;
    bool usePingpong = false;  // not read
    float finalvalue = 0.0f;   // not read

    void start() override;
    void update() override;

    const glm::vec3& startingPosition() const { return startingPosition_; }
    const glm::vec3& startingRotation() const { return startingrotation_; }

    static void describe(TypeBuilder<Rotate>& t);

private:
    glm::vec3 startingPosition_{0.0f};
    glm::vec3 startingrotation_{0.0f};
};

}  // namespace rr
