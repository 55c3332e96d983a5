/*
 * Draws the replay's status line and, for a view from above, borrows the scene's main camera for
 * the length of the render phase. render() saves the camera's pose, moves it and hides the zone
 * labels; frameEnd() undoes both. The two must alternate: a second render() without a frameEnd()
 * between would save the overhead pose as the one to give back. moved_ carries the word from one
 * to the other that there is something to undo.
 */
#include "game/replay/ReplayView.h"

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "game/replay/RunPlayer.h"
#include "game/world/JudgeView.h"

namespace rr {

const char* ReplayView::nameOf(Camera camera) {
    switch (camera) {
        case Camera::Follow:
            return "follow";
        case Camera::Above:
            return "from above";
        case Camera::Zones:
            return "rule zones";
    }
    return "";
}

ReplayView::ReplayView(World& world, RunPlayer& player) : world_(world), player_(player) {
    // The world is handed a plain pointer to this view, so the destructor must take it out again,
    // and the world must outlive the view.
    world_.addSystem(this);
}

ReplayView::~ReplayView() { world_.removeSystem(this); }

void ReplayView::setCamera(Camera camera) {
    camera_ = camera;
    // The zones show from above too: a rule moment is watched that way.
    JudgeView::of(world_).setOn(camera != Camera::Follow);
}

void ReplayView::nextCamera() {
    setCamera(camera_ == Camera::Follow  ? Camera::Above
              : camera_ == Camera::Above ? Camera::Zones
                                         : Camera::Follow);
}

// Builds the line's objects when line_ is empty and afterwards only rewrites the text. The bar's
// anchors span the full width at the top edge, so its sizeDelta adds no width and gives a height
// of 64.
void ReplayView::hud() {
    if (!line_) {
        SceneObject& canvasObject = world_.createObject("ReplayLine");
        canvasObject.addComponent<Canvas>().sortOrder = 100;
        canvasObject.addComponent<RectTransform>().stretch();
        SceneObject& bar = world_.createObject("Bar", &canvasObject);
        auto& rect = bar.addComponent<RectTransform>();
        rect.anchorMin = {0.0f, 1.0f};
        rect.anchorMax = {1.0f, 1.0f};
        rect.pivot = {0.5f, 1.0f};
        rect.sizeDelta = {0.0f, 64.0f};
        auto& backing = bar.addComponent<Image>();
        backing.color = {0.0f, 0.0f, 0.0f, 0.6f};
        backing.raycastTarget = false;
        SceneObject& textObject = world_.createObject("Text", &bar);
        textObject.addComponent<RectTransform>().stretch();
        auto& text = textObject.addComponent<Text>();
        text.fontSize = 30;
        text.raycastTarget = false;
        line_ = Ref<Text>(&text);
    }
    const CarController* car = CarController::activePlayer(world_);
    const std::string speed =
        playSpeed_ <= 0.0f ? std::string("paused") : fmt::format("{:g}x", playSpeed_);
    // Reads for example "REPLAY 0.5x   12.3 s   car 48 km/h   camera: follow". The speed loses its
    // sign, so reversing shows a positive number.
    line_->text = fmt::format("REPLAY {}   {:.1f} s   car {:.0f} km/h   camera: {}{}{}", speed,
                              player_.seconds(), car ? std::abs(car->speedKmh()) : 0.0f,
                              nameOf(camera_), caption_.empty() ? "" : "   ", caption_);
}

void ReplayView::render(World&) {
    hud();
    moved_ = false;
    if (camera_ == Camera::Follow) return;
    // Inside this class plain Camera is the enum of views, so the engine's camera component needs
    // its namespace.
    rr::Camera* cam = rr::Camera::main(world_);
    const CarController* car = CarController::activePlayer(world_);
    if (!cam || !car) return;
    SceneObject& o = cam->object();
    cameraObject_ = Ref<SceneObject>(&o);
    savedPosition_ = o.position();
    savedRotation_ = o.rotation();
    glm::vec3 ahead = car->object().forward();
    ahead.y = 0.0f;
    // A car pointing straight up or down leaves nothing once y is dropped, and normalizing that
    // would give no usable direction. Otherwise a forward of (0.6, 0.8, 0) becomes (1, 0, 0).
    if (glm::length(ahead) < 1e-3f) ahead = {0.0f, 0.0f, 1.0f};
    ahead = glm::normalize(ahead);
    // A held view keeps the way the car first faced, so it does not turn.
    if (held_ && !heldAheadSet_) {
        heldAhead_ = ahead;
        heldAheadSet_ = true;
    }
    const glm::vec3 centre = held_ ? heldPoint_ : car->object().position();
    // The view looks straight down, so world up cannot serve as the up vector; the level heading
    // does, which puts the car's way ahead at the top of the picture. A centre of (10, 0, 5) with
    // the height at 32 puts the camera at (10, 32, 5).
    o.setPositionAndRotation(centre + glm::vec3(0.0f, heightAbove, 0.0f),
                             glm::quatLookAtLH(glm::vec3(0.0f, -1.0f, 0.0f),
                                               held_ ? heldAhead_ : ahead));
    moved_ = true;
    // The zones' name labels were placed for the follow camera: hidden here.
    JudgeView& judge = JudgeView::of(world_);
    // Only labels that were showing are noted, so frameEnd() does not switch on ones that
    // something else had hidden.
    if (SceneObject* labels = judge.object().find("Labels"); labels && labels->activeSelf()) {
        labels->setActive(false);
        hiddenLabels_ = Ref<SceneObject>(labels);
    }
}

void ReplayView::frameEnd(World&) {
    if (!moved_) return;
    if (SceneObject* o = cameraObject_.get()) o->setPositionAndRotation(savedPosition_, savedRotation_);
    if (SceneObject* labels = hiddenLabels_.get()) labels->setActive(true);
    hiddenLabels_ = Ref<SceneObject>();
    moved_ = false;
}

}  // namespace rr
