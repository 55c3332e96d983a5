/*
 * Each frame the chosen axis is multiplied by its rate and the frame's time, so the pace does not
 * depend on the frame rate. The turn and the drift have separate switches and can run together.
 */
#include "game/world/Rotate.h"

namespace rr {

namespace {

// A number outside 0 to 2 gives the zero vector, so the object stays put and v is not indexed out
// of range.
glm::vec3 unit(int axis) {
    glm::vec3 v(0.0f);
    if (axis >= 0 && axis < 3) v[axis] = 1.0f;
    return v;
}

}  // namespace

void Rotate::start() {
    startingPosition_ = object().position();
    startingrotation_ = object().eulerAngles();
}

void Rotate::update() {
    const float dt = time().deltaTime;
    if (rotate) object().rotate(unit(static_cast<int>(rotationAxis)) * (RotationSpeed * dt));
    if (Translate) object().translate(unit(static_cast<int>(direction)) * (directionSpeeed * dt));
}

void Rotate::describe(TypeBuilder<Rotate>& t) {
    t.field("rotationAxis", &Rotate::rotationAxis)
        .field("direction", &Rotate::direction)
        .field("RotationSpeed", &Rotate::RotationSpeed)
        .field("directionSpeeed", &Rotate::directionSpeeed)
        .field("Translate", &Rotate::Translate)
        .field("rotate", &Rotate::rotate)
        .field("usePingpong", &Rotate::usePingpong)
        .field("finalvalue", &Rotate::finalvalue);
}

}  // namespace rr
