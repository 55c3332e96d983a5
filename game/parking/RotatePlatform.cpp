/*
 * Turns a platform with the pointer while clicked_ is set, and after click2() steps it back each
 * frame until it matches the target's rotation.
 */
#include "game/parking/RotatePlatform.h"

#include "engine/core/World.h"
#include "engine/ui/UiSystem.h"
#include "game/parking/PropMotion.h"

namespace rr {

void RotatePlatform::start() {
    xSpeed = 45.0f;
    yspeed = 5.0f;
}

void RotatePlatform::update() {
    if (!rotateBack_) return;
    SceneObject* p = platform.get();
    SceneObject* rest = target.get();
    if (!p || !rest) {
        rotateBack_ = false;
        return;
    }
    if (props::angleBetween(p->rotation(), rest->rotation()) <= props::kArrivedDegrees) {
        rotateBack_ = false;
        return;
    }
    // At 0.02 s a frame the step is 25 * 0.02 = 0.5 degrees; a smaller remainder lands exactly on
    // the rest rotation.
    p->setRotation(props::rotateTowards(p->rotation(), rest->rotation(),
                                        kReturnDegreesPerSecond * time().deltaTime));
}

void RotatePlatform::lateUpdate() {
    if (!clicked_) return;
    const UiSystem* ui = world().system<UiSystem>();
    xAxis_ = (ui ? ui->axis("Mouse X") : 0.0f) * xSpeed * time().deltaTime;
    if (SceneObject* p = platform.get()) p->rotate({0.0f, -xAxis_, 0.0f});
}

}  // namespace rr
