/*
 * Drives a car on Bullet's raycast vehicle. On each fixed step fixedUpdate builds or checks the
 * vehicle, reads the controls, settles gear, drive and brake, and writes force, brake and steering
 * to the wheels; Bullet applies them when its world runs the vehicle as an action, and lateUpdate
 * places the visible wheels. The Bullet side is thrown away and rebuilt when the body or a wheel
 * reference changes, so gear, eased pedals and steering angle live in CarController. A body
 * listener drops the vehicle when the Bullet body goes, since the vehicle points at it.
 */
#include "engine/vehicle/CarController.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/BulletBridge.h"
#include "engine/physics/Rigidbody.h"

namespace rr {

using bullet::toBt;
using bullet::toGlm;

namespace {

constexpr float kKmhPerMs = 3.6f;
// Above this speed (km/h) keys and buttons turn the steering in more slowly.
constexpr float kKeyRampKmh = 18.0f;
constexpr int kWheels = 4;

// Indices follow wheel(): front left, front right, rear left, rear right. isFront and isLeft rest
// on that order.
bool isFront(int i) {
    return i < 2;
}
bool isLeft(int i) {
    return i % 2 == 0;
}

// x is speed as a share of top speed, y the share of motorForce. Points need rising x. With (0, 1)
// and (1, 0.2), x = 0.5 gives 1 - 0.8 x 0.5 = 0.6. An empty curve means full force up to top
// speed.
float curveAt(const std::vector<glm::vec2>& curve, float x) {
    if (curve.empty()) return x < 1.0f ? 1.0f : 0.0f;
    if (x <= curve.front().x) return curve.front().y;
    for (size_t i = 1; i < curve.size(); ++i) {
        const glm::vec2 a = curve[i - 1], b = curve[i];
        if (x <= b.x) {
            const float span = b.x - a.x;
            return span > 0.0f ? a.y + (b.y - a.y) * (x - a.x) / span : b.y;
        }
    }
    return 0.0f;  // past the end of the curve
}

// Wheels ask the ground only: no triggers, not the car itself, its layers.
class CarRaycaster : public btVehicleRaycaster {
public:
    PhysicsWorld* physics = nullptr;
    const btCollisionObject* self = nullptr;
    uint32_t layers = kAllLayers;

    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        bullet::RayFilter f;
        f.layerMask = layers;
        f.hitTriggers = false;
        f.ignore = self;
        bullet::RayResult r;
        if (!bullet::rayTest(*physics, from, to, f, r)) return nullptr;
        result.m_hitPointInWorld = r.point;
        result.m_hitNormalInWorld = r.normal;
        result.m_distFraction = r.fraction;
        // A non-null result tells Bullet the wheel has ground; the interface asks for a plain void
        // pointer, hence the cast.
        return const_cast<btCollisionObject*>(r.object);
    }
};

// A sleeping body is not integrated, so the suspension must not keep pushing
// it: its impulses would pile up and throw the car when it wakes.
class CarVehicle : public btRaycastVehicle {
public:
    using btRaycastVehicle::btRaycastVehicle;
    void updateAction(btCollisionWorld*, btScalar step) override {
        if (getRigidBody()->isActive()) updateVehicle(step);
    }
};

}  // namespace

// What belongs to one Bullet body. It stays at one heap address, since Bullet's world and the body
// listener hold pointers into it.
struct CarController::Vehicle : bullet::BodyListener {
    explicit Vehicle(CarController& c) : car(c) {}
    CarController& car;
    PhysicsWorld* physics = nullptr;
    Rigidbody* body = nullptr;
    btRigidBody* rb = nullptr;
    // Declared before vehicle, which points to it, so that it is destroyed after it.
    CarRaycaster caster;
    std::unique_ptr<CarVehicle> vehicle;
    std::array<Ref<Wheel>, kWheels> wheels;         // a wheel may be destroyed under us
    // Bullet numbers the wheels it is given: with no front right wheel the slots read 0, -1, 1, 2.
    std::array<int, kWheels> slot{-1, -1, -1, -1};  // Bullet's wheel index per wheel slot
    float wheelbase = 0.0f;                         // front to rear axle, m

    // This destroys the listener while its own method runs, so nothing may follow the call.
    void bulletBodyGone(Rigidbody&) override { car.dropVehicle(); }
};

// Defined here, where Vehicle is complete, because the unique_ptr to it needs that.
CarController::CarController() = default;

CarController::~CarController() {
    dropVehicle();
}

void CarController::onDisable() {
    dropVehicle();
}

Rigidbody* CarController::body() const {
    return getComponent<Rigidbody>();
}

Wheel* CarController::wheel(int index) const {
    switch (index) {
        case 0:
            return frontLeftWheel.get();
        case 1:
            return frontRightWheel.get();
        case 2:
            return rearLeftWheel.get();
        case 3:
            return rearRightWheel.get();
        default:
            return nullptr;
    }
}

float CarController::speedKmh() const {
    const Rigidbody* b = body();
    if (!b || !b->inWorld()) return 0.0f;
    // Motion along the car's nose is what counts: 10 m/s forward reads 36, rolling back reads
    // negative, a pure sideways slide 0.
    return glm::dot(b->velocity(), object().forward()) * kKmhPerMs;
}

void CarController::setGear(int gear) {
    if (gear != 1 && gear != -1) return;
    gear_ = gear;
}

void CarController::WakeUp() {
    if (Rigidbody* b = body()) b->wakeUp();
}

CarController* CarController::activePlayer(const World& world) {
    CarController* best = nullptr;
    const auto cars = world.objectsOfType<CarController>();
    for (CarController* c : *cars)
        if (c->playerCar && c->isActiveAndEnabled() &&
            (!best || c->creationOrder() > best->creationOrder()))
            best = c;
    return best;
}

CarController* CarController::activePlayer(const World& world, Ref<CarController>& cache) {
    CarController* c = cache.get();
    // The cached car is kept while it still qualifies, even when a newer player car has appeared;
    // the full search runs once it stops qualifying.
    if (c && c->playerCar && c->isActiveAndEnabled()) return c;
    c = activePlayer(world);
    cache = Ref<CarController>(c);
    return c;
}

void CarController::dropVehicle() {
    if (!vehicle_) return;
    // Taken out of the member first, so a nested call finds nothing to drop. The listener and the
    // action are removed while the object still lives, because the physics side keeps bare
    // pointers.
    std::unique_ptr<Vehicle> v = std::move(vehicle_);
    if (v->body) bullet::removeBodyListener(*v->body, v.get());
    if (v->vehicle && v->physics) bullet::dynamicsWorld(*v->physics).removeAction(v->vehicle.get());
    for (const Ref<Wheel>& w : v->wheels)
        if (Wheel* live = w.get()) live->grounded_ = false;
}

void CarController::ensureVehicle() {
    Rigidbody* b = body();
    if (!b || !b->inWorld()) {
        dropVehicle();
        if (!b && !reportedNoBody_) {
            logError("CarController on '{}' needs a Rigidbody on the same object", object().path());
            reportedNoBody_ = true;
        }
        return;
    }
    std::array<Wheel*, kWheels> wheels{};
    // The raw Bullet body is compared, not the component, so a body rebuilt under the same
    // Rigidbody also leads to a new vehicle.
    bool same = vehicle_ && vehicle_->rb == b->bulletBody();
    for (int i = 0; i < kWheels; ++i) {
        wheels[static_cast<size_t>(i)] = wheel(i);
        if (vehicle_ &&
            vehicle_->wheels[static_cast<size_t>(i)].get() != wheels[static_cast<size_t>(i)])
            same = false;
    }
    if (same) return;
    dropVehicle();

    PhysicsWorld* physics = PhysicsWorld::of(world());
    if (!physics) return;
    auto v = std::make_unique<Vehicle>(*this);
    v->physics = physics;
    v->body = b;
    v->rb = b->bulletBody();
    for (int i = 0; i < kWheels; ++i)
        v->wheels[static_cast<size_t>(i)] = wheels[static_cast<size_t>(i)];
    v->caster.physics = physics;
    v->caster.self = v->rb;
    v->caster.layers = static_cast<uint32_t>(groundLayers);
    btRaycastVehicle::btVehicleTuning tuning;
    v->vehicle = std::make_unique<CarVehicle>(tuning, v->rb, &v->caster);
    v->vehicle->setCoordinateSystem(0, 1, 2);  // x right, y up, z forward

    // Mounts in the body's centre-of-mass frame.
    const SceneObject& o = object();
    const btTransform bodyPose(toBt(o.rotation()), toBt(o.transformPoint(b->centerOfMass)));
    // Bullet places the body's origin at the centre of mass: with that 0.3 above the object's
    // origin, a wheel at height 0.5 mounts at y 0.2.
    const btTransform toBody = bodyPose.inverse();
    for (int i = 0; i < kWheels; ++i) {
        Wheel* w = wheels[static_cast<size_t>(i)];
        if (!w) continue;
        const btVector3 mount = toBody * toBt(w->object().position());
        // Bullet gets a wheel's forward from up cross axle. (0, 1, 0) x (-1, 0, 0) = (0, 0, 1), so
        // the axle points to -x to face the wheel along the car's +z.
        v->vehicle->addWheel(mount, btVector3(0, -1, 0), btVector3(-1, 0, 0), w->suspensionDistance,
                             w->radius, tuning, isFront(i));
        v->slot[static_cast<size_t>(i)] = v->vehicle->getNumWheels() - 1;
    }
    // The vehicle is kept even with no wheels, so the check above finds it unchanged and this
    // warns once per build, not per step.
    if (v->vehicle->getNumWheels() == 0)
        logWarning("CarController on '{}' has no wheels set", o.path());
    float frontZ = 0, rearZ = 0;
    int fronts = 0, rears = 0;
    for (int i = 0; i < kWheels; ++i) {
        const int s = v->slot[static_cast<size_t>(i)];
        if (s < 0) continue;
        const float z =
            static_cast<float>(v->vehicle->getWheelInfo(s).m_chassisConnectionPointCS.z());
        (isFront(i) ? frontZ : rearZ) += z;
        ++(isFront(i) ? fronts : rears);
    }
    // Axles sit at the mean z of their wheels: fronts at 1.3 and rears at -1.2 give 2.5. With an
    // axle missing it stays 0 and lockAt allows full lock.
    if (fronts > 0 && rears > 0) v->wheelbase = std::abs(frontZ / fronts - rearZ / rears);
    // The springs push after Bullet integrates, so a car at rest ends each
    // step rising at g x step (0.2 m/s): it could never fall asleep below that.
    b->sleepThreshold = std::max(b->sleepThreshold, kSleepSpeed);
    // applyWheelSettings works through vehicle_, so this move comes before it. The caster keeps
    // its address, as only the pointer moves.
    vehicle_ = std::move(v);
    bullet::dynamicsWorld(*physics).addAction(vehicle_->vehicle.get());
    bullet::addBodyListener(*b, vehicle_.get());
    applyWheelSettings();
}

// Run again on each fixed step, so values changed in play reach Bullet without a rebuild.
void CarController::applyWheelSettings() {
    btRaycastVehicle& veh = *vehicle_->vehicle;
    const btRigidBody& rb = *vehicle_->rb;
    // A body that cannot be moved has inverse mass 0; a mass of 1 is used to avoid dividing by it.
    const float mass = rb.getInvMass() > 0 ? 1.0f / rb.getInvMass() : 1.0f;
    for (int i = 0; i < kWheels; ++i) {
        const int s = vehicle_->slot[static_cast<size_t>(i)];
        Wheel* w = vehicle_->wheels[static_cast<size_t>(i)].get();
        // A wheel can be destroyed while its slot is still filled, so both are checked.
        if (s < 0 || !w) continue;
        btWheelInfo& info = veh.getWheelInfo(s);
        info.m_suspensionRestLength1 = std::max(w->suspensionDistance, 0.0f);
        // Bullet wants this travel in centimetres: 0.3 m becomes 30.
        info.m_maxSuspensionTravelCm = std::max(w->suspensionDistance, 0.0f) * 100.0f;
        info.m_wheelsRadius = std::max(w->radius, 0.01f);
        info.m_suspensionStiffness = suspensionStiffness;
        info.m_wheelsDampingRelaxation = suspensionDamping;
        info.m_wheelsDampingCompression = suspensionCompression;
        info.m_rollInfluence = rollInfluence;
        info.m_maxSuspensionForce = mass * 9.81f * 2.0f;  // twice the car's weight per wheel
        // A tilted tyre has a little less of its tread on the road.
        const float camberLoss = std::min(std::abs(w->camber) * 0.01f, 0.2f);
        // 5 degrees of camber cost 5% of the grip; from 20 degrees on the loss stays at 20%.
        info.m_frictionSlip = grip * (1.0f - camberLoss);
    }
}

// Towards what the keys ask, at most one full lock per steerRampTime while
// turning in, and one per steerReturnTime back towards the centre (also the
// first half of a swing from one side to the other).
float CarController::rampSteering(float from, float to, float dt, bool byHand) const {
    // Starting from 0 counts as outward, as the product is 0; going from 0.5 to -1 does not, as it
    // is negative.
    const bool outward = std::abs(to) > std::abs(from) && from * to >= 0.0f;
    // A key let go comes back quickly. Turning in, and across when the other
    // key is pressed, goes at the ramp's pace up to town speed and slower the
    // faster the car goes (a hand on a wheel turns it slower at speed), so a
    // quick swerve does not throw the car.
    const bool across = from * to < 0.0f;
    // 1 up to 18 km/h; at 36 km/h it is 2 and the by-hand ramp takes twice as long.
    const float pace = std::max(1.0f, std::abs(speedKmh()) / kKeyRampKmh);
    const float span = byHand ? (outward || across ? keySteerRampTime * pace : keySteerReturnTime)
                              : (outward ? steerRampTime : steerReturnTime);
    if (span <= 0.0f) return to;
    const float step = dt / span;
    // With dt 0.02 and span 0.5 the step is 0.04, so centre to full lock takes 25 steps. The clamp
    // stops exactly on the target.
    return from + std::clamp(to - from, -step, step);
}

float CarController::easePedal(float from, float to, float rampTime, float dt) {
    // Letting go, or easing off, takes effect at once; a rising pedal is slowed to dt / rampTime
    // per step.
    if (to <= from || rampTime <= 0.0f) return to;
    return std::min(to, from + dt / rampTime);
}

float CarController::lockAt(float speedKmh, float g) const {
    const float v = std::abs(speedKmh) / kKmhPerMs;
    const float wb = wheelbase();
    // Near standstill the division by v squared would blow up, and without both axles there is no
    // wheelbase.
    if (v <= 0.1f || wb <= 0.0f) return maxSteerAngle;
    // Holding speed v on a circle of radius r takes v^2 / r of sideways pull, here g x 9.81, and a
    // wheelbase wb follows that circle at about atan(wb / r). At 72 km/h (20 m/s), wb 2.5 and g 1:
    // atan(24.5 / 400) is about 3.5 degrees.
    const float fits = glm::degrees(std::atan(wb * g * 9.81f / (v * v)));
    // The lower bound is capped at maxSteerAngle because clamp needs its bounds in order.
    return std::clamp(fits, std::min(highSpeedSteerAngle, maxSteerAngle), maxSteerAngle);
}

float CarController::wheelbase() const {
    return vehicle_ ? vehicle_->wheelbase : 0.0f;
}

float CarController::pressedValue(const Ref<PressControl>& control) const {
    const PressControl* c = control.get();
    if (!c || !c->pressed()) return 0.0f;
    // The sign is dropped, so a pressed control with value -1 still counts as fully pressed.
    return std::min(std::abs(c->value()), 1.0f);
}

void CarController::fixedUpdate() {
    ensureVehicle();
    if (!vehicle_) return;
    Rigidbody& b = *vehicle_->body;
    // Written on a change alone, so a canSleep set elsewhere is not overwritten on each step.
    if (alwaysAwake != appliedAwake_) {
        b.canSleep = !alwaysAwake;
        appliedAwake_ = alwaysAwake;
    }
    vehicle_->caster.layers = static_cast<uint32_t>(groundLayers);
    applyWheelSettings();

    // ---- the controls ----
    const float gas = pressedValue(gasInput);
    const float brakePedal = pressedValue(brakeInput);
    auto byHand = [](const Ref<PressControl>& control) {
        const PressControl* c = control.get();
        return c && c->pressed() && c->byHand();
    };
    const bool gasByHand = byHand(gasInput), brakeByHand = byHand(brakeInput);
    const bool handBrake = pressedValue(handBrakeInput) > 0.0f;
    const float dt = time().fixedDeltaTime;
    float steer = 0.0f;
    if (mobileControlType == static_cast<int32_t>(MobileControlType::SteeringWheel)) {
        // Unlike the buttons this is read without asking pressed(), and no ramp is laid on top;
        // steerSpeed below still limits the wheels.
        if (const PressControl* wheelControl = steeringWheelInput.get())
            steer = wheelControl->value();
        steer = std::clamp(steer, -1.0f, 1.0f);
        steerInput_ = steer;
        steerByHand_ = false;
    } else {
        const PressControl* left = steerLeftInput.get();
        const PressControl* right = steerRightInput.get();
        bool hand = false, code = false;
        for (const PressControl* c : {right, left}) {
            if (!c || !c->pressed()) continue;
            steer += c == right ? std::abs(c->value()) : -std::abs(c->value());
            (c->byHand() ? hand : code) = true;
        }
        // Let go, the wheel comes back as whoever turned it last let it.
        if (hand || code) steerByHand_ = hand && !code;
        steer = std::clamp(steer, -1.0f, 1.0f);
        steerInput_ = rampSteering(steerInput_, steer, dt, steerByHand_);
        steer = steerInput_;
    }
    // The Bullet vehicle skips its update while the body sleeps, so without this the forces set
    // below would do nothing.
    if (gas > 0.0f || brakePedal > 0.0f || steer != 0.0f) b.wakeUp();

    // ---- the gearbox ----
    const float speed = speedKmh();
    const bool standstill = std::abs(speed) < kStandstillKmh;
    if (!semiAutomatic && standstill) {
        // Near standstill one pedal alone picks the direction: brake for reverse, gas for forward.
        // Both together change nothing.
        if (gear_ > 0 && brakePedal > 0.0f && gas == 0.0f) gear_ = -1;
        if (gear_ < 0 && gas > 0.0f && brakePedal == 0.0f) gear_ = 1;
    }
    float drive = 0.0f, braking = 0.0f;
    bool driveByHand = gasByHand, brakingByHand = brakeByHand;
    if (semiAutomatic) {
        drive = gas * static_cast<float>(gear_);
        braking = brakePedal;
    } else if (gear_ > 0) {
        drive = gas;
        braking = brakePedal;
    } else {
        // In reverse the pedals trade places, and the by-hand flags trade with them so that easing
        // follows the right pedal.
        drive = -brakePedal;
        braking = gas;
        std::swap(driveByHand, brakingByHand);
    }
    // Gas against the way the car rolls brakes it first: spinning the driven
    // wheels against the road would only send the car into a slide.
    if (drive != 0.0f && speed * drive < 0.0f && std::abs(speed) >= kStandstillKmh) {
        // The stronger of the two decides how the brake is eased. Rolling forward with drive -0.8
        // and braking 0 gives braking 0.8 and drive 0.
        if (std::abs(drive) >= braking) brakingByHand = driveByHand;
        braking = std::max(braking, std::abs(drive));
        drive = 0.0f;
    }
    // Braking takes the drive away; with drive 0 gasEased_ falls to 0 too, so the pedal builds up
    // afresh afterwards.
    if (braking > 0.0f || handBrake) drive = 0.0f;
    // Keys and buttons build the pedal up; code gets what it holds at once.
    gasEased_ = driveByHand ? easePedal(gasEased_, std::abs(drive), keyGasRampTime, dt)
                            : std::abs(drive);
    drive = drive < 0.0f ? -gasEased_ : drive > 0.0f ? gasEased_ : 0.0f;
    if (brakingByHand) {
        const float share = std::max(keyBrakeShare, 0.0f);
        const float target = braking * share;
        // Rises by a full share per keyBrakeRampTime and drops at once. Share 0.6, ramp 0.5 and dt
        // 0.02 add 0.024 a step, reaching 0.6 after 25.
        brakeEased_ = target <= brakeEased_ || keyBrakeRampTime <= 0.0f
                          ? target
                          : std::min(target, brakeEased_ + share * dt / keyBrakeRampTime);
    } else {
        brakeEased_ = braking;
    }
    braking = brakeEased_;
    throttle_ = drive;
    // The reported value shows a full brake for the hand brake; braking itself keeps the pedal's
    // share, since the hand brake acts on the rear wheels alone below.
    braking_ = handBrake ? std::max(braking, 1.0f) : braking;

    // ---- engine force along the torque curve ----
    float force = 0.0f;
    if (drive != 0.0f) {
        const float dir = drive > 0.0f ? 1.0f : -1.0f;
        const float top = dir > 0.0f ? topSpeed : reverseTopSpeed;
        const float along = std::max(0.0f, speed * dir);
        force = dir * std::abs(drive) * motorForce *
                (top > 0.0f ? curveAt(torqueCurve, along / top) : 0.0f);
    }
    btRaycastVehicle& veh = *vehicle_->vehicle;
    int driven = 0, total = 0;
    for (int i = 0; i < kWheels; ++i) {
        if (vehicle_->slot[static_cast<size_t>(i)] < 0) continue;
        ++total;
        const auto type = static_cast<DriveType>(driveType);
        // For rear drive both sides are false on a rear wheel, so the comparison holds there; for
        // front drive both are true on a front wheel.
        if (type == DriveType::All || (type == DriveType::Front) == isFront(i)) ++driven;
    }
    // Bullet brakes a wheel by capping the impulse that stops it rolling.
    const float perWheel = total > 0 ? dt / static_cast<float>(total) : 0.0f;
    for (int i = 0; i < kWheels; ++i) {
        const int s = vehicle_->slot[static_cast<size_t>(i)];
        if (s < 0) continue;
        const auto type = static_cast<DriveType>(driveType);
        const bool isDriven = type == DriveType::All || (type == DriveType::Front) == isFront(i);
        float wheelForce = isDriven && driven > 0 ? force / static_cast<float>(driven) : 0.0f;
        float brake = 0.0f;
        // brakeForce is a force and Bullet takes an impulse, hence dt in perWheel: 0.02 over four
        // wheels makes 0.005 per unit of force.
        if (braking > 0.0f) brake = braking * brakeForce * perWheel;
        // Half for each of two rear wheels. The larger value counts, so pedal and hand brake do
        // not add up.
        if (handBrake && !isFront(i)) brake = std::max(brake, handBrakeForce * dt * 0.5f);
        // Rolling resistance applies when the wheel is neither driven nor braked, so a coasting
        // car slows down by itself.
        if (brake == 0.0f && wheelForce == 0.0f) brake = rollingResistance * perWheel;
        if (brake > 0.0f) wheelForce = 0.0f;  // Bullet ignores the brake of a driving wheel
        veh.applyEngineForce(wheelForce, s);
        veh.setBrake(brake, s);
    }

    // ---- steering: less lock the faster it goes, so that full lock asks
    // the tyres for about `cornering` g and the car turns instead of spinning ----
    const float target = steer * lockAt(speed, steerByHand_ ? keyCornering : cornering);
    // Keys and buttons are already eased by their ramp; the wheels follow it
    // at once, so the car straightens as soon as the ramp has come back.
    const float stepDeg = steerByHand_ ? 1e9f : steerSpeed * dt;
    // 1e9 lifts the limit for keys; otherwise the wheels turn steerSpeed degrees per second at
    // most.
    steer_ += std::clamp(target - steer_, -stepDeg, stepDeg);
    for (int i = 0; i < 2; ++i) {
        const int s = vehicle_->slot[static_cast<size_t>(i)];
        if (s >= 0) veh.setSteeringValue(glm::radians(steer_), s);
    }
    for (int i = 0; i < kWheels; ++i) {
        const int s = vehicle_->slot[static_cast<size_t>(i)];
        Wheel* w = vehicle_->wheels[static_cast<size_t>(i)].get();
        if (s < 0 || !w) continue;
        const btWheelInfo& info = veh.getWheelInfo(s);
        w->grounded_ = info.m_raycastInfo.m_isInContact;
        // The floor avoids dividing by zero for a wheel without travel. Distance 0.3 and length
        // 0.2 give a compression of about 0.33.
        const float travel = std::max(w->suspensionDistance, 1e-4f);
        w->compression_ = std::clamp(
            (w->suspensionDistance - static_cast<float>(info.m_raycastInfo.m_suspensionLength)) /
                travel,
            0.0f, 1.0f);
    }
}

void CarController::lateUpdate() {
    if (!vehicle_) return;
    for (int i = 0; i < kWheels; ++i) alignWheel(i, true);
}

void CarController::realignWheels() {
    for (int i = 0; i < kWheels; ++i) alignWheel(i, vehicle_ != nullptr);
}

// The visible wheel: at the suspension's reach, steered, rolled and tilted by
// its camber (the top toward the car for negative camber). Without a live
// vehicle only the tilt changes.
void CarController::alignWheel(int index, bool full) {
    Wheel* w = wheel(index);
    if (!w) return;
    SceneObject* visual = w->visual.get();
    if (!visual) visual = w->object().child(0);
    if (!visual) return;
    // A positive turn about z tips the top toward -x: outward on the left, inward on the right, so
    // the sign flips by side.
    const float tilt = glm::radians(isLeft(index) ? w->camber : -w->camber);
    const glm::quat camberRot = glm::angleAxis(tilt, glm::vec3(0, 0, 1));
    const glm::quat carRot = object().rotation();
    const int s = vehicle_ ? vehicle_->slot[static_cast<size_t>(index)] : -1;
    // The wheel reference may have been swapped since the last fixed step; Bullet's data then
    // belongs to another wheel, and the tilt alone is set.
    if (!full || s < 0 || vehicle_->wheels[static_cast<size_t>(index)].get() != w) {
        visual->setRotation(carRot * camberRot);
        return;
    }
    btRaycastVehicle& veh = *vehicle_->vehicle;
    // Bullet clears the contact flag when it places a wheel; the step set it.
    btWheelInfo& info = veh.getWheelInfo(s);
    const bool contact = info.m_raycastInfo.m_isInContact;
    veh.updateWheelTransform(s, false);
    info.m_raycastInfo.m_isInContact = contact;
    const glm::vec3 pos = toGlm(info.m_worldTransform.getOrigin());
    const glm::quat steerRot =
        glm::angleAxis(isFront(index) ? glm::radians(steer_) : 0.0f, glm::vec3(0, 1, 0));
    const glm::quat roll = glm::angleAxis(static_cast<float>(info.m_rotation), glm::vec3(1, 0, 0));
    visual->setPosition(pos);
    // Read right to left: the wheel rolls about its own axle, then tilts, then steers, then turns
    // with the car. With the roll further out, the tilt would spin with the wheel.
    visual->setRotation(carRot * steerRot * camberRot * roll);
}

namespace {

// Values the car works out: scripts read them; writing one is an error
// (copies made by instantiate, which are not live yet, pass through).
template <class T, class M>
void readOnly(TypeBuilder<T>& t, const char* name, std::function<M(const T&)> get) {
    const std::string n = name;
    t.template property<M>(n, get, [n](T& c, M) {
        if (c.isActiveAndEnabled()) throw FieldError(n + " is read-only");
    });
}

}  // namespace

void CarController::describe(TypeBuilder<CarController>& t) {
    t.field("motorForce", &CarController::motorForce)
        .range(0, 1e6)
        .field("topSpeed", &CarController::topSpeed)
        .range(0, 1000)
        .field("reverseTopSpeed", &CarController::reverseTopSpeed)
        .range(0, 500)
        .field("torqueCurve", &CarController::torqueCurve)
        .field("brakeForce", &CarController::brakeForce)
        .range(0, 1e6)
        .field("handBrakeForce", &CarController::handBrakeForce)
        .range(0, 1e6)
        .field("rollingResistance", &CarController::rollingResistance)
        .range(0, 1e5)
        .field("maxSteerAngle", &CarController::maxSteerAngle)
        .range(0, 80)
        .field("cornering", &CarController::cornering)
        .range(0, 10)
        .field("highSpeedSteerAngle", &CarController::highSpeedSteerAngle)
        .range(0, 80)
        .field("steerSpeed", &CarController::steerSpeed)
        .range(0, 1e4)
        .field("steerRampTime", &CarController::steerRampTime)
        .range(0, 10)
        .field("steerReturnTime", &CarController::steerReturnTime)
        .range(0, 10)
        .field("keySteerRampTime", &CarController::keySteerRampTime)
        .range(0, 10)
        .field("keySteerReturnTime", &CarController::keySteerReturnTime)
        .range(0, 10)
        .field("keyCornering", &CarController::keyCornering)
        .range(0, 10)
        .field("keyGasRampTime", &CarController::keyGasRampTime)
        .range(0, 10)
        .field("keyBrakeRampTime", &CarController::keyBrakeRampTime)
        .range(0, 10)
        .field("keyBrakeShare", &CarController::keyBrakeShare)
        .range(0, 1)
        .field("grip", &CarController::grip)
        .range(0, 100)
        .field("suspensionStiffness", &CarController::suspensionStiffness)
        .range(0, 1e4)
        .field("suspensionDamping", &CarController::suspensionDamping)
        .range(0, 1e3)
        .field("suspensionCompression", &CarController::suspensionCompression)
        .range(0, 1e3)
        .field("rollInfluence", &CarController::rollInfluence)
        .range(0, 1)
        .field("driveType", &CarController::driveType)
        .field("groundLayers", &CarController::groundLayers)
        .field("semiAutomatic", &CarController::semiAutomatic)
        .field("alwaysAwake", &CarController::alwaysAwake)
        .field("playerCar", &CarController::playerCar)
        .field("mobileControlType", &CarController::mobileControlType)
        .field("gasInput", &CarController::gasInput)
        .field("brakeInput", &CarController::brakeInput)
        .field("handBrakeInput", &CarController::handBrakeInput)
        .field("steerLeftInput", &CarController::steerLeftInput)
        .field("steerRightInput", &CarController::steerRightInput)
        .field("steeringWheelInput", &CarController::steeringWheelInput)
        .field("frontLeftWheel", &CarController::frontLeftWheel)
        .field("frontRightWheel", &CarController::frontRightWheel)
        .field("rearLeftWheel", &CarController::rearLeftWheel)
        .field("rearRightWheel", &CarController::rearRightWheel);
    t.property<int32_t>(
        "gear", [](const CarController& c) { return c.gear(); },
        [](CarController& c, int32_t g) {
            if (g != 1 && g != -1) throw FieldError("gear is 1 (forward) or -1 (reverse)");
            c.setGear(g);
        });
    readOnly<CarController, float>(t, "speed", [](const CarController& c) { return c.speedKmh(); });
    readOnly<CarController, float>(t, "steerAngle",
                                   [](const CarController& c) { return c.steerAngle(); });
    readOnly<CarController, float>(t, "steerInput",
                                   [](const CarController& c) { return c.steerInput(); });
    t.op("GearForward", &CarController::GearForward)
        .op("GearReverse", &CarController::GearReverse)
        .op("ToggleGear", &CarController::ToggleGear)
        .op("WakeUp", &CarController::WakeUp)
        .op("RealignWheels", &CarController::realignWheels);
}

// ---- Wheel ----

CarController* Wheel::car() const {
    // The nearest car above; a CarController on the wheel's own object is not looked at.
    for (SceneObject* o = object().parent(); o; o = o->parent())
        if (auto* c = o->getComponent<CarController>()) return c;
    return nullptr;
}

void Wheel::realign() {
    CarController* c = car();
    if (c) {
        for (int i = 0; i < 4; ++i)
            if (c->wheel(i) == this) return c->alignWheel(i, c->hasVehicle());
    }
    // Not one of a car's four: tilt the visual on the mount.
    SceneObject* v = visual.get();
    if (!v) v = object().child(0);
    // No side is known here, so the camber is used with its plain sign.
    if (v)
        v->setRotation(object().rotation() *
                       glm::angleAxis(glm::radians(camber), glm::vec3(0, 0, 1)));
}

void Wheel::describe(TypeBuilder<Wheel>& t) {
    t.field("radius", &Wheel::radius)
        .range(0.01, 10)
        .field("suspensionDistance", &Wheel::suspensionDistance)
        .range(0, 5)
        .field("camber", &Wheel::camber)
        .range(-45, 45)
        .field("visual", &Wheel::visual);
    readOnly<Wheel, bool>(t, "grounded", [](const Wheel& w) { return w.grounded(); });
    readOnly<Wheel, float>(t, "compression", [](const Wheel& w) { return w.compression(); });
    t.op("Realign", &Wheel::realign);
}

}  // namespace rr
