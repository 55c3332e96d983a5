#pragma once

#include <glm/vec2.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class AutopilotRoute;
class Button;
class CarController;
class GameplayManager;
class PlayerScript;
class PressControl;

// Drives the player's car along the level's AutopilotRoute as a player
// would: it holds the on-screen pedals and steering of the driving screen
// (never the car itself) and taps the seat belt and indicator buttons.
// Steering is pure pursuit of a point ahead on the route; the speed keeps to
// the route's speeds, plans its braking for the points ahead, comes to rest
// at stops and waits for green where the route says so. A careless
// autopilot breaks the rules named in `breaks`; the horn is never used.
class Autopilot : public Component {
public:
    bool on = false;
    bool careless = false;
    // What a careless autopilot does wrong: "belt" (never fastens it),
    // "stop" (drives through stops), "indicator" (turns without it),
    // "speed" (keeps carelessSpeed inside speed zones).
    std::vector<std::string> breaks{"belt", "stop", "indicator", "speed"};
    float carelessSpeed = 45.0f;    // km/h
    float deceleration = 2.5f;      // m/s², planned braking ahead of slow points
    float speedZoneMargin = 4.0f;   // km/h kept under a zone's limit
    Ref<GameplayManager> gameplay;  // found in the loaded scenes when unset
    Ref<AutopilotRoute> route;      // likewise

    // ---- what happened (read by scripts and tests) ----
    int32_t waypoint = 0;              // the point driven to next
    std::string state = "off";         // off, waiting, driving, stopped, done, error
    std::vector<std::string> results;  // every rule result shown while driving
    float driveSeconds = -1.0f;        // game time from moving off to the finish; -1 before

    void fixedUpdate() override;
    void onDisable() override;  // lets go of the controls
    // Whether this run breaks `rule` (one of `breaks`).
    bool breaksRule(std::string_view rule) const;

    static void describe(TypeBuilder<Autopilot>& t);

private:
    struct Controls {
        Ref<PressControl> gas, brake, handBrake, left, right, wheel;
    };
    bool bind();
    void drive(float dt);
    float targetSpeed(const glm::vec2& pos, float speedKmh) const;
    float steering(const glm::vec2& pos, const glm::vec2& forward, float speedKmh) const;
    void pedals(float target, float speed, bool holdStill);
    void steer(float value);
    void press(const Ref<PressControl>& control, float value);
    void letGo(const Ref<PressControl>& control);
    void letGoAll();
    void watchResults();
    void finish(const char* why);
    bool isGreen(const std::string& zone) const;
    // Whether waypoint i asks the car to stand at it now.
    bool haltsAt(size_t i) const;
    float speedOf(size_t i) const;  // the route speed from point i on
    glm::vec2 point(size_t i) const;
    glm::vec2 segmentStart(size_t i) const;
    static bool tap(Button* button);

    // Weak: the scene may take any of them away first.
    Ref<CarController> car_;
    Ref<PlayerScript> player_;
    Controls controls_;
    std::vector<Ref<PressControl>> held_;
    glm::vec2 start_{0.0f};
    bool bound_ = false;
    bool beltDone_ = false;
    size_t indicated_ = static_cast<size_t>(-1);  // the waypoint whose indicator is on
    double indicatedPassed_ = -1.0;               // when the car passed that waypoint
    bool rested_ = false;                         // the car has stood at the current point
    float stoodFor_ = 0.0f;
    double startTime_ = -1.0;
    std::string lastResult_;
    int32_t lastScore_ = 0;
};

}  // namespace rr
