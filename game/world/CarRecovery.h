#pragma once

#include <glm/vec3.hpp>

#include <string>

#include "engine/core/SceneObject.h"

namespace rr {

class AutopilotRoute;
class CarController;
class GameplayManager;
class RoadBlockDetector;
class Text;

// On the player's car, next to its RoadBlockDetector: helps a car that is
// stuck. Standing still against something with the gas held for hintAfter
// seconds shows a hint naming the way to reverse (the gear control with the
// semi-automatic gearbox, the brake with the automatic one). A car that stays
// stuck for stuckAfter seconds, lies on its side, or has been off the level's
// route for offRouteAfter seconds, with no road end near, gets the road
// ends' countdown and is put back at rest on the last point of the route it
// had passed, facing along it.
class CarRecovery : public Component {
public:
    float hintAfter = 2.0f;         // s standing with the gas held
    float hintSeconds = 4.0f;       // how long the hint shows
    float stuckAfter = 6.0f;        // s standing with the gas held before the put-back
    float offRouteAfter = 5.0f;     // s
    float offRouteDistance = 14.0f;  // m from the route's line
    float roadEndDistance = 30.0f;  // m: a road end this near does the recovery itself
    Ref<SceneObject> hint;          // the hint panel, switched on and off
    Ref<Text> hintText;
    std::string gearHint = "Stuck? Press G or tap the gear button to reverse";
    std::string brakeHint = "Stuck? Let go of the gas and hold the brake to reverse";

    void update() override;

    float stuckTime() const { return stuck_; }
    float offRouteTime() const { return offRoute_; }
    bool hintShown() const { return hintShown_; }

    // The last route point behind `position` and the bearing along the route
    // from it (false with no route of two points or more).
    static bool lastRoutePoint(const AutopilotRoute& route, const glm::vec3& position,
                               glm::vec3& point, float& yawDegrees, float* distance = nullptr);

    static void describe(TypeBuilder<CarRecovery>& t);

private:
    bool roadEndNear() const;
    void showHint(const CarController& car);
    void recover();

    Ref<CarController> car_;
    Ref<RoadBlockDetector> detector_;
    Ref<GameplayManager> gm_;
    Ref<AutopilotRoute> route_;
    bool looked_ = false;
    float routeLook_ = 0.0f;
    float stuck_ = 0.0f;
    float offRoute_ = 0.0f;
    float tipped_ = 0.0f;
    float hintLeft_ = 0.0f;
    bool hintShown_ = false;  // once per time the car gets stuck
};

}  // namespace rr
