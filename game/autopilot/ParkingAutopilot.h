#pragma once

#include <glm/vec2.hpp>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class CarController;
class ParkingRoute;
class PressControl;
struct ParkingWaypoint;

// Drives the player's car of a parking level along the level's ParkingRoute
// as a player would: through the controls the parking controller gave the
// car (the pedals, or the steering wheel that is also the throttle in the
// steering mode), the gear buttons on the screen and the turntable's turn
// control, never the car itself. Each leg, forward or reverse, is followed by
// pure pursuit from the rear axle; the car comes to rest at the end of a
// leg, waits for a boom gate or a barrier to open afresh, stands on a lift
// until it has been carried and let go, turns the turntable and holds it
// until clear, and creeps into the bay until it touches the target. The
// careless autopilot takes the route's detours into obstacles.
//
// The parking controller is read by its fields' names (`currentVehicle`,
// `controllerBtnsUI`, `gearUpBtn`, `gearDownBtn`, `missionCompleted`,
// `missionFailScript`, `missionCompleteScript`), so the autopilot needs no
// more of it than a player sees.
class ParkingAutopilot : public Component {
public:
    bool on = false;
    bool careless = false;
    bool skipFlyOver = false;  // press the fly-over's skip button once it shows
    // After the bay, press the complete panel's Next once it has shown for
    // playOnSeconds (the demo plays level after level).
    bool playOn = false;
    float playOnSeconds = 4.0f;
    float lookAhead = 2.2f;     // m, the least distance of the steering target
    float deceleration = 0.9f;  // m/s², planned braking into the end of a leg
    float creepSpeed = 2.5f;    // km/h into the bay's target
    float clearOfTurntable = 7.5f;  // m from the platform's centre before the turn control is let go
    float waitLimit = 120.0f;   // s at most waiting at one point
    std::string controllerType = "ParkingManager";  // the scene's level controller, by type name

    // ---- what happened (read by scripts and tests) ----
    std::string state = "off";  // off, waiting, driving, standing, done, failed, error
    int32_t waypoint = 0;       // the point driven to next (index into the route)
    int32_t gearChanges = 0;
    float driveSeconds = -1.0f;  // game time from moving off to the bay; -1 before
    std::string doing;           // what it does at the moment, for the log and scripts

    void fixedUpdate() override;
    void onDisable() override;  // lets go of every control

    static void describe(TypeBuilder<ParkingAutopilot>& t);

private:
    struct Leg {
        bool reverse = false;
        std::vector<glm::vec2> points;  // from where the leg starts
        std::vector<size_t> waypoints;  // the route index of each point after the first
        float speed = 6.0f;             // km/h
        std::string action;             // at its end
        size_t end = 0;                 // route index of its last point
    };
    bool bind();
    void buildLegs(const glm::vec2& start);
    void drive(float dt);
    bool followLeg(const glm::vec2& pos, const glm::vec2& forward, float speed, float dt);
    bool backOff(const glm::vec2& pos, float speed);
    bool act(const Leg& leg, float speed, float dt);
    bool waitOpen(const ParkingWaypoint& w);
    bool ride();
    bool turn(const ParkingWaypoint& w);
    void letGoOfTurntable();
    bool gearFor(bool reverse, float speed);
    void pedals(float target, float speed, bool reverse);
    void standStill(float speed);
    void steer(float value);
    void press(PressControl* control, float value);
    void letGo(PressControl* control);
    void letGoAll();
    void goOnToTheNextLevel(float dt);
    void say(const std::string& what);

    Ref<Component> manager_;
    Ref<CarController> car_;
    Ref<ParkingRoute> route_;
    std::vector<Ref<PressControl>> held_;
    bool wheelIsGas_ = false;   // the steering mode: the wheel held is the throttle
    bool wheelTouched_ = false;  // the controller was told the wheel is touched
    std::vector<Leg> legs_;
    size_t leg_ = 0;
    float progress_ = 0.0f;     // m along the current leg's points
    bool atEnd_ = false;        // the car stands at the end of the current leg
    float stoodFor_ = 0.0f;
    float waitedFor_ = 0.0f;
    bool seenClosed_ = false;
    bool carried_ = false;
    bool bound_ = false;
    double startTime_ = -1.0;
    float wheelbase_ = 2.7f;
    float stuckFor_ = 0.0f;
    // Stopped by something on the way: backing off from here before going on.
    bool backingOff_ = false;
    glm::vec2 stuckAt_{0.0f};
    float nextShownFor_ = 0.0f;
    // The turntable held open: its platform and where the car was when it was.
    Ref<SceneObject> turning_;
    bool pointerDown_ = false;
    glm::vec2 pointer_{0.0f};
    bool turned_ = false;
};

}  // namespace rr
