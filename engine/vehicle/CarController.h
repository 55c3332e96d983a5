#pragma once

// The car: a Rigidbody on the same object driven as a btRaycastVehicle on
// four Wheel components. It only reads its press-state controls (gas, brake,
// hand brake, steering); whoever drives writes them, and the bindings can be
// re-pointed at run time (the steering wheel as the gas: |value| is the
// throttle while the control is pressed).
//
// Gearbox: forward or reverse. Semi-automatic: the driver picks the
// direction with GearForward / GearReverse / ToggleGear, gas drives that way
// and brake brakes. Otherwise: brake held at a standstill engages reverse and
// then drives backwards, gas held at a standstill in reverse goes forward
// again. Either way, a pedal that drives against the way the car rolls
// brakes it until it stands.
//
// The controls are read in fixedUpdate; the wheel meshes follow in lateUpdate.

#include <glm/vec2.hpp>

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/input/PressControl.h"
#include "engine/vehicle/Wheel.h"

namespace rr {

class Rigidbody;

enum class MobileControlType { Buttons = 0, SteeringWheel = 1 };
enum class DriveType { Rear = 0, Front = 1, All = 2 };

class CarController : public Component {
public:
    static constexpr float kStandstillKmh = 1.0f;
    // The least sleep threshold (m/s) the car gives its body.
    static constexpr float kSleepSpeed = 0.3f;

    // ---- tuning (content sets these per car) ----
    float motorForce = 6000.0f;     // N at the wheels at the top of the curve
    float topSpeed = 120.0f;        // km/h forward
    float reverseTopSpeed = 30.0f;  // km/h
    // x: speed / top speed, y: share of motorForce; linear in between, none past the end.
    std::vector<glm::vec2> torqueCurve{{0.0f, 1.0f}, {0.8f, 0.85f}, {1.0f, 0.0f}};
    float brakeForce = 12000.0f;        // N over all wheels
    float handBrakeForce = 9000.0f;     // N over the rear wheels; it also cuts the drive
    float rollingResistance = 250.0f;   // N while coasting
    float maxSteerAngle = 35.0f;        // degrees, at low speed
    float cornering = 0.9f;             // g at full lock, which sets the lock at speed
    float highSpeedSteerAngle = 3.0f;   // degrees: the least lock, however fast
    float steerSpeed = 160.0f;          // degrees per second the front wheels turn
    // The left and right controls held by code with a value (the autopilot,
    // scripts): the steering builds up over steerRampTime (centre to full
    // lock) and comes back over steerReturnTime once let go. A steering wheel
    // control is followed as it is turned.
    float steerRampTime = 0.45f;    // s
    float steerReturnTime = 0.25f;  // s
    // Keys and on-screen buttons are all or nothing (PressControl::byHand):
    // their steering builds up over keySteerRampTime and comes back over
    // keySteerReturnTime, with the lock of keyCornering g at full lock, so a
    // held key turns the car in as a hand on a wheel would and a tap nudges it.
    float keySteerRampTime = 0.25f;    // s
    float keySteerReturnTime = 0.12f;  // s
    float keyCornering = 0.75f;        // g
    // Their pedals build up too: the drive from none to full over
    // keyGasRampTime, the brake to keyBrakeShare of brakeForce over
    // keyBrakeRampTime. Letting go cuts either at once.
    float keyGasRampTime = 0.5f;     // s
    float keyBrakeRampTime = 0.25f;  // s
    float keyBrakeShare = 0.45f;     // of brakeForce
    float grip = 2.0f;                  // tyre friction against the suspension load
    float suspensionStiffness = 30.0f;  // per kg of car
    float suspensionDamping = 2.3f;     // rebound
    float suspensionCompression = 4.4f;
    float rollInfluence = 0.1f;  // 0 keeps the car flat in turns, 1 is fully physical
    int32_t driveType = static_cast<int32_t>(DriveType::Rear);
    int32_t groundLayers = -1;  // layer mask the wheels stand on

    // ---- gearbox and controls ----
    bool semiAutomatic = false;
    bool alwaysAwake = false;  // the player's car never sleeps
    bool playerCar = false;    // counts for activePlayer()
    int32_t mobileControlType = static_cast<int32_t>(MobileControlType::Buttons);
    Ref<PressControl> gasInput;
    Ref<PressControl> brakeInput;
    Ref<PressControl> handBrakeInput;
    Ref<PressControl> steerLeftInput;   // buttons
    Ref<PressControl> steerRightInput;  // buttons
    Ref<PressControl> steeringWheelInput;
    Ref<Wheel> frontLeftWheel, frontRightWheel, rearLeftWheel, rearRightWheel;

    CarController();
    ~CarController() override;
    void onDisable() override;
    void fixedUpdate() override;
    void lateUpdate() override;

    // km/h along the car's forward axis: negative when rolling backwards.
    float speedKmh() const;
    int gear() const { return gear_; }  // 1 forward, -1 reverse
    void setGear(int gear);
    float steerAngle() const { return steer_; }   // degrees, positive to the right
    // The steering asked for after the keys' ramp, -1 .. 1 (right positive).
    float steerInput() const { return steerInput_; }
    // The most the front wheels turn at this speed (km/h): the full lock
    // below walking pace, less the faster the car goes so that full lock
    // asks the tyres for about `cornering` g (keyCornering for keys and buttons).
    float lockAt(float speedKmh) const { return lockAt(speedKmh, cornering); }
    float lockAt(float speedKmh, float g) const;
    // Whether the steering and the pedals follow keys and buttons (eased) or
    // a value held by code, as of the last step.
    bool steeringByHand() const { return steerByHand_; }
    // Front to rear axle, m (0 until the car is in the physics world).
    float wheelbase() const;
    float throttle() const { return throttle_; }  // last step's drive, -1 .. 1
    float braking() const { return braking_; }    // last step's brake, 0 .. 1 (1 on the hand brake)

    void GearForward() { setGear(1); }
    void GearReverse() { setGear(-1); }
    void ToggleGear() { setGear(-gear_); }
    // Wakes the body so changed settings take effect at once.
    void WakeUp();
    // Moves every wheel mesh to its wheel's pose, front-left to rear-right.
    void realignWheels();

    // 0 front-left, 1 front-right, 2 rear-left, 3 rear-right; null if unset.
    Wheel* wheel(int index) const;
    Rigidbody* body() const;
    bool hasVehicle() const { return vehicle_ != nullptr; }

    // The player car: the newest live car with playerCar set, or null.
    static CarController* activePlayer(const World& world);
    // The same, remembered in `cache` while that car stays a live, enabled
    // player car, so per-frame readers do not search the scene every frame.
    static CarController* activePlayer(const World& world, Ref<CarController>& cache);

    static void describe(TypeBuilder<CarController>& t);

private:
    friend class Wheel;
    struct Vehicle;
    void ensureVehicle();
    void dropVehicle();
    void applyWheelSettings();
    void alignWheel(int index, bool full);
    float pressedValue(const Ref<PressControl>& control) const;
    float rampSteering(float from, float to, float dt, bool byHand) const;
    // The pedal this step: up by dt / rampTime toward `to`, down to it at once.
    static float easePedal(float from, float to, float rampTime, float dt);

    std::unique_ptr<Vehicle> vehicle_;
    int gear_ = 1;
    float steer_ = 0.0f;
    float steerInput_ = 0.0f;
    float throttle_ = 0.0f;
    float braking_ = 0.0f;
    bool steerByHand_ = false;
    float gasEased_ = 0.0f;    // the drive keys and buttons have built up, 0 .. 1
    float brakeEased_ = 0.0f;  // the same for the brake, 0 .. keyBrakeShare
    bool appliedAwake_ = false;
    bool reportedNoBody_ = false;
};

}  // namespace rr
