#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class MeshRenderer;

// A lift between two stops. Called by a car standing fully on its platform,
// it freezes the car, carries it to the other stop and lets it go, then
// takes no call for waitingTime seconds. Its warning stripes scroll while it
// is idle and turn red while it carries a car.
class ElevatorController : public Component {
public:
    Ref<SceneObject> originalPoint;
    Ref<SceneObject> finalPoint;
    std::vector<Ref<MeshRenderer>> stripes;
    float movingSpeed = 1.0f;
    float rotationSpeed = 30.0f;
    bool called = false;
    bool start_ = false;  // "start": the lift is moving
    bool final = false;
    Color orgClr = Color::white();
    int32_t waitingTime = 0;

    void start() override;
    void update() override;
    void SetPlatform(SceneObject& car);
    void Complete();

    SceneObject* carried() const { return Player_.get(); }

    static void describe(TypeBuilder<ElevatorController>& t);

private:
    Sequence WaitingTime();
    void setStripes(const Color& color, bool scrolling);

    Ref<SceneObject> Player_;
};

// On a lift's warning stripe: scrolls its material's main texture with game
// time, every physics step while `scroll` is on.
class textureMoving : public Component {
public:
    float horizontalScrollSpeed = 0.25f;
    float verticalScrollSpeed = 0.25f;

    void fixedUpdate() override;
    void DoActivateTrigger() { scroll_ = !scroll_; }
    bool scrolling() const { return scroll_; }

    static void describe(TypeBuilder<textureMoving>& t);

private:
    bool scroll_ = true;
};

}  // namespace rr
