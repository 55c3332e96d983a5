/*
 * Steps a button through its pictures and turns the garage's car view from pointer or key input.
 * The picture index moves on a press and is then drawn if it lies inside the list. The view turns
 * in lateUpdate, where a drag takes precedence over the keys, and both routes end in one rotation
 * by xAxis degrees.
 */
#include "game/menu/MenuProps.h"

#include <glm/vec3.hpp>

#include <cmath>

#include "engine/camera/FollowCamera.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"
#include "game/menu/MainMenuManager.h"

namespace rr {

// ---- BtnSpriteScript ----

void BtnSpriteScript::show() {
    if (Image* image = getComponent<Image>())
        if (no >= 0 && static_cast<size_t>(no) < sprites.size())
            image->setSprite(sprites[static_cast<size_t>(no)]);
}

void BtnSpriteScript::start() {
    if (!sprites.empty()) show();
}

void BtnSpriteScript::NextImage() {
    if (sprites.empty()) return;
    // With three sprites, 2 wraps to 0; a negative index also restarts at 0.
    no = no + 1 >= static_cast<int32_t>(sprites.size()) || no < 0 ? 0 : no + 1;
    show();
}

// ---- CameraRotate ----

void CameraRotate::start() {
    if (FollowCamera* f = SmoothFollowCamera.get()) minHeightLimit = f->height;
    // Both speeds are set again here, so values loaded into these fields earlier do not last past
    // start.
    xSpeed = 45.0f;
    yspeed = 5.0f;
}

void CameraRotate::lateUpdate() {
    const UiSystem* ui = world().system<UiSystem>();
    const float dt = world().time().deltaTime;
    if (clicked) {
        // The finger has the car; the keys pick up from rest afterwards.
        heldRate_ = 0.0f;
        xAxis = (ui ? ui->axis("Mouse X") : 0.0f) * xSpeed * dt;
    } else {
        const SceneObject* panel = RotatePanel.get();
        if (!ui || !panel || !panel->activeInHierarchy()) {
            // Drops any leftover turn, so the view does not coast when the panel comes back.
            heldRate_ = 0.0f;
            return;
        }
        const float target = ui->axis("Horizontal") * kHeldTurnRate * xSpeed;
        // The exponential step eases equally at any frame rate: toward 90 degrees a second from
        // rest, 0.1 s gives about 57.
        heldRate_ += (target - heldRate_) * (1.0f - std::exp(-dt / kHeldEaseSeconds));
        // The easing only approaches zero, so a small remainder is cut off to let the view come to
        // rest.
        if (target == 0.0f && std::abs(heldRate_) < kRestRate) heldRate_ = 0.0f;
        if (heldRate_ == 0.0f) return;
        xAxis = heldRate_ * dt;
    }
    if (SceneObject* view = CarCamObj.get()) view->rotate(glm::vec3(0.0f, xAxis, 0.0f));
}

void CameraRotate::describe(TypeBuilder<CameraRotate>& t) {
    t.field("clicked", &CameraRotate::clicked)
        .field("xAxis", &CameraRotate::xAxis)
        .field("yAxis", &CameraRotate::yAxis)
        .field("SmoothFollowCamera", &CameraRotate::SmoothFollowCamera)
        .field("RotatePanel", &CameraRotate::RotatePanel)
        .field("CarCamObj", &CameraRotate::CarCamObj)
        .field("xSpeed", &CameraRotate::xSpeed)
        .field("yspeed", &CameraRotate::yspeed)
        .field("minHeightLimit", &CameraRotate::minHeightLimit)
        .field("maxheightlimit", &CameraRotate::maxheightlimit)
        .field("manager", &CameraRotate::manager);
    t.op("Click1", &CameraRotate::Click1).op("click2", &CameraRotate::click2);
}

}  // namespace rr
