#pragma once

// How a replay is watched: the level's own follow camera, a camera high
// above the car looking down, or the follow camera with the judge view's
// rule zones drawn; and a line at the top of the screen with the speed of
// play, the run time, the car's speed and what is being shown.
//
// The camera from above is put in place for the render phase only and the
// camera object gets its pose back at the frame's end, so nothing the
// level's logic reads (camera positions included) differs from the run.

#include <string>

#include "engine/core/World.h"

namespace rr {

class RunPlayer;
class Text;

class ReplayView : public System {
public:
    enum class Camera { Follow, Above, Zones };
    static const char* nameOf(Camera camera);

    ReplayView(World& world, RunPlayer& player);
    ~ReplayView() override;
    ReplayView(const ReplayView&) = delete;
    ReplayView& operator=(const ReplayView&) = delete;

    Camera camera() const { return camera_; }
    void setCamera(Camera camera);
    void nextCamera();
    float heightAbove = 32.0f;  // m
    // From above, looking down on this point and not after the car (a rule
    // moment: the car drives through the place it was judged).
    void holdAbove(const glm::vec3& point) {
        held_ = true;
        heldPoint_ = point;
    }

    // What the line at the top says besides the speeds (a rule moment's text).
    void setCaption(std::string caption) { caption_ = std::move(caption); }
    // The speed of play shown (1 = as recorded); 0 shows "paused".
    void setPlaySpeed(float speed) { playSpeed_ = speed; }

    void render(World&) override;
    void frameEnd(World&) override;

private:
    void hud();

    World& world_;
    RunPlayer& player_;
    Camera camera_ = Camera::Follow;
    std::string caption_;
    float playSpeed_ = 1.0f;
    bool moved_ = false;
    bool held_ = false;
    glm::vec3 heldPoint_{0.0f};
    glm::vec3 heldAhead_{0.0f, 0.0f, 1.0f};
    bool heldAheadSet_ = false;
    Ref<SceneObject> hiddenLabels_;
    Ref<SceneObject> cameraObject_;
    glm::vec3 savedPosition_{0.0f};
    glm::quat savedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Ref<Text> line_;
};

}  // namespace rr
