#pragma once

#include "engine/core/World.h"

namespace rr {

// A sign that always faces the camera (the object tagged "MainCamera").
// Without such a camera it stays as authored.
class lookatcamera : public Component {
public:
    void start() override { target_ = Ref<SceneObject>(world().findWithTag("MainCamera")); }
    void lateUpdate() override {
        if (SceneObject* cam = target_.get()) object().lookAt(cam->position());
    }

private:
    Ref<SceneObject> target_;
};

}  // namespace rr
