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
// Steering is pure pursuit of a point ahead on a curve through the route's
// points, with the curve's own bend fed forward; the speed keeps to
// the route's speeds, plans its braking for the points ahead, comes to rest
// at stops and waits for green where the route says so, and keeps a gap to
// whatever stands in the lane ahead. It presses an introduction's Continue or
// skip control when one is shown, waits out the road-end countdown, and
// starts the route again when the game puts the car back at a spawn point.
// A careless autopilot breaks the rules named in `breaks`; the horn is never
// used.
class Autopilot : public Component {
public:
    bool on = false;
    bool careless = false;
    // After the finish, press the complete panel's Next once it has shown for
    // playOnSeconds, as a player going on would (the demo plays level after level).
    bool playOn = false;
    float playOnSeconds = 4.0f;
    // What a careless autopilot does wrong: "belt" (never fastens it),
    // "stop" (drives through stops), "indicator" (turns without it),
    // "speed" (keeps carelessSpeed inside speed zones).
    std::vector<std::string> breaks{"belt", "stop", "indicator", "speed"};
    float carelessSpeed = 45.0f;    // km/h
    float deceleration = 2.5f;      // m/s², planned braking ahead of slow points
    float speedZoneMargin = 4.0f;   // km/h kept under a zone's limit
    float followGap = 3.5f;         // m from the front bumper to something standing ahead
    float followTime = 1.0f;        // s of gap added for each m/s of speed
    float deadlockWait = 3.0f;      // s standing face to face with a waiting traffic car
    Ref<GameplayManager> gameplay;  // found in the loaded scenes when unset
    Ref<AutopilotRoute> route;      // likewise

    // ---- what happened (read by scripts and tests) ----
    int32_t waypoint = 0;              // the point driven to next
    std::string state = "off";         // off, waiting, driving, stopped, done, error
    std::vector<std::string> results;  // every rule result shown while driving
    float driveSeconds = -1.0f;        // game time from moving off to the finish; -1 before
    int32_t respawns = 0;              // times the game put the car back and the route began again
    std::string blockedBy;             // the object it slows or waits for ahead; empty when clear

    void fixedUpdate() override;
    void onDisable() override;  // lets go of the controls
    // Whether this run breaks `rule` (one of `breaks`).
    bool breaksRule(std::string_view rule) const;

    static void describe(TypeBuilder<Autopilot>& t);

private:
    struct Controls {
        Ref<PressControl> gas, brake, handBrake, left, right, wheel;
    };
    struct Ahead {
        float distance = 0.0f;  // m from the front bumper
        SceneObject* object = nullptr;
    };
    bool findGameplay();
    void introductions();
    bool bind();
    void drive(float dt);
    bool jumped(const glm::vec2& pos, double now) const;
    void restartRoute(const glm::vec2& pos, const glm::vec2& forward);
    float targetSpeed(const glm::vec2& pos, float speedKmh) const;
    // The curve the car follows: the route's points joined by straights and,
    // where the route turns gently, by curves through them.
    void buildPath();
    struct Along {
        glm::vec2 from{0.0f}, tangent{0.0f, 1.0f};  // the car's place on the curve
        size_t index = 0;                           // of the curve's point there
        float bend = 0.0f;    // the most the curve strays from the chord to the point
        bool corner = false;  // a sharp corner of the route lies on the way
    };
    struct Place {
        size_t index = 0;  // the curve's segment from point index to index + 1
        float t = 0.0f;    // and how far along it
    };
    // Where `pos` is on the curve, near the current waypoint.
    Place placeOf(const glm::vec2& pos) const;
    // The point `distance` metres along that curve from a place on it.
    glm::vec2 alongRoute(const Place& place, float distance, Along* info = nullptr) const;
    glm::vec2 alongRoute(const glm::vec2& pos, float distance, Along* info = nullptr) const;
    // The curve's bend (1/m, positive to the right) `metres` past point `index`.
    float bendAhead(size_t index, float metres) const;
    float steering(const glm::vec2& pos, const glm::vec2& forward, float speedKmh,
                   float* curvature) const;
    bool lookAhead(const glm::vec2& pos, const glm::vec2& forward, float speedKmh,
                   Ahead& out) const;
    float gapSpeed(float distance) const;  // km/h from which the car stops short of `distance`
    void watchBlocker(const Ahead& ahead, bool blocked, float speedKmh, float dt, double now);
    void pedals(float target, float speed, bool holdStill);
    void steer(float value);
    void press(const Ref<PressControl>& control, float value);
    void letGo(const Ref<PressControl>& control);
    void letGoAll();
    void watchResults();
    void finish(const char* why);
    void goOnToTheNextLevel();
    bool isGreen(size_t waypointIndex) const;
    // Whether waypoint i asks the car to stand at it now.
    bool haltsAt(size_t i) const;
    void watchSignals();
    bool greenLeftToCross(size_t i) const;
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
    std::vector<Ref<SceneObject>> zones_;  // the waitForGreen zone of each waypoint
    // When each waitForGreen zone was seen turning green (game time); -1: its
    // green is of unknown age, or it is not green.
    std::vector<double> greenSince_;
    std::vector<bool> seenNotGreen_;  // the zone was seen other than green
    std::vector<glm::vec2> path_;     // the curve, points kPathStep apart
    std::vector<float> pathBend_;     // its bend at each point, 1/m, positive to the right
    std::vector<bool> pathCorner_;    // a sharp corner of the route at that point
    std::vector<size_t> pathStart_;   // where segment i (to waypoint i) begins in path_
    float front_ = 2.2f;              // m from the car's origin to its bumper
    glm::vec2 lastPos_{0.0f};
    double lastPosTime_ = -1.0;
    float lastSpeed_ = 0.0f;    // km/h
    Ref<SceneObject> blocker_;  // what stands ahead of a standing car
    float blockedFor_ = 0.0f;
    Ref<SceneObject> passing_;  // a waiting traffic car the autopilot goes past
    double passingSince_ = -1.0;
    bool bound_ = false;
    float nextShownFor_ = 0.0f;    // seconds the complete panel's Next has been shown
    float promptShownFor_ = 0.0f;  // seconds the rating prompt has been up
    static constexpr float kPromptSeconds = 1.0f;  // a player reads it first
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
