#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// A turntable: while the player presses its turn control the platform turns
// with the pointer's horizontal movement; on release it swings back to the
// rest orientation of `target` at 25 degrees a second.
class RotatePlatform : public Component {
public:
    static constexpr float kReturnDegreesPerSecond = 25.0f;

    float xSpeed = 45.0f;
    float yspeed = 5.0f;
    Ref<SceneObject> platform;
    Ref<SceneObject> target;

    void start() override;
    void update() override;
    void lateUpdate() override;
    void Click1() { clicked_ = true; }
    void click2() {
        clicked_ = false;
        rotateBack_ = true;
    }

    bool swingingBack() const { return rotateBack_; }
    float lastTurn() const { return xAxis_; }

    static void describe(TypeBuilder<RotatePlatform>& t);

private:
    bool clicked_ = false;
    bool rotateBack_ = false;
    float xAxis_ = 0.0f;
};

}  // namespace rr
