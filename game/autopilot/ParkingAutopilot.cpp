#include "game/autopilot/ParkingAutopilot.h"

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/input/PressControl.h"
#include "engine/services/AdSdk.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "engine/vehicle/CarController.h"
#include "game/autopilot/ParkingRoute.h"

namespace rr {

namespace {

constexpr float kKmh = 3.6f;
constexpr float kStanding = 0.25f;   // km/h: slower counts as standing
constexpr float kEndReach = 0.12f;   // m short of a leg's end that counts as there
constexpr float kOpenAngle = 1.0f;   // degrees between a boom and its open marker
constexpr float kOpenDistance = 0.03f;
constexpr float kTurnedWithin = 1.0f;  // degrees of the turntable's wanted turn

glm::vec2 flat(const glm::vec3& v) {
    return {v.x, v.z};
}
glm::vec2 rightOf(const glm::vec2& d) {
    return {d.y, -d.x};
}
// Compass heading of a plan direction, degrees (0 north, 90 east).
float headingOf(const glm::vec2& d) {
    return glm::degrees(std::atan2(d.x, d.y));
}
float wrap(float degrees) {
    while (degrees > 180.0f) degrees -= 360.0f;
    while (degrees < -180.0f) degrees += 360.0f;
    return degrees;
}

// The parking controller is read by its field names, as a script would.
const TypeInfo* typeOf(const Component& c) {
    return TypeRegistry::global().of(c);
}
Value fieldOf(const Component* c, std::string_view name) {
    if (!c) return {};
    const TypeInfo* t = typeOf(*c);
    if (!t || !t->field(name)) return {};
    try {
        return t->get(*c, name);
    } catch (const std::exception&) {
        return {};
    }
}
SceneObject* objectField(const Component* c, std::string_view name) {
    const Value v = fieldOf(c, name);
    if (v.is<ObjectRefValue>()) return v.as<ObjectRefValue>().ref.get();
    if (v.is<ComponentRefValue>())
        if (Component* o = v.as<ComponentRefValue>().ref.get()) return &o->object();
    return nullptr;
}
Component* componentField(const Component* c, std::string_view name) {
    const Value v = fieldOf(c, name);
    return v.is<ComponentRefValue>() ? v.as<ComponentRefValue>().ref.get() : nullptr;
}
bool boolField(const Component* c, std::string_view name) {
    const Value v = fieldOf(c, name);
    return v.is<bool>() && v.as<bool>();
}
bool shown(const SceneObject* o) {
    return o && o->activeInHierarchy();
}
bool tap(SceneObject* o) {
    Button* b = o && o->activeInHierarchy() ? o->getComponent<Button>() : nullptr;
    return b && b->click();
}

}  // namespace

std::vector<std::string> ParkingRoute::problems() const {
    std::vector<std::string> out;
    const std::string name = object().path();
    if (waypoints.empty()) out.push_back(fmt::format("route '{}' has no points", name));
    for (size_t i = 0; i < waypoints.size(); ++i) {
        const ParkingWaypoint& w = waypoints[i];
        auto fault = [&](const std::string& what) {
            out.push_back(fmt::format("route '{}' point {}: {}", name, i, what));
        };
        if (!(w.speed > 0.0f && w.speed <= 30.0f)) fault(fmt::format("speed {} km/h", w.speed));
        if (!w.action.empty() && w.action != "waitOpen" && w.action != "ride" &&
            w.action != "turn" && w.action != "bay")
            fault(fmt::format("unknown action '{}'", w.action));
        if ((w.action == "waitOpen" || w.action == "turn") && (!w.moving || !w.open))
            fault(w.action + " needs the moving part and its open marker");
        if (w.action == "turn" && !w.control) fault("turn needs the turn control");
        if (!w.only.empty() && w.only != "careless") fault(fmt::format("only '{}'", w.only));
    }
    if (!waypoints.empty() && waypoints.back().action != "bay")
        out.push_back(fmt::format("route '{}': the last point is not the bay", name));
    return out;
}

void ParkingAutopilot::describe(TypeBuilder<ParkingAutopilot>& t) {
    t.field("on", &ParkingAutopilot::on)
        .field("careless", &ParkingAutopilot::careless)
        .field("skipFlyOver", &ParkingAutopilot::skipFlyOver)
        .field("playOn", &ParkingAutopilot::playOn)
        .field("playOnSeconds", &ParkingAutopilot::playOnSeconds)
        .field("lookAhead", &ParkingAutopilot::lookAhead)
        .field("deceleration", &ParkingAutopilot::deceleration)
        .field("creepSpeed", &ParkingAutopilot::creepSpeed)
        .field("clearOfTurntable", &ParkingAutopilot::clearOfTurntable)
        .field("waitLimit", &ParkingAutopilot::waitLimit)
        .field("controllerType", &ParkingAutopilot::controllerType)
        .field("state", &ParkingAutopilot::state)
        .field("waypoint", &ParkingAutopilot::waypoint)
        .field("gearChanges", &ParkingAutopilot::gearChanges)
        .field("driveSeconds", &ParkingAutopilot::driveSeconds)
        .field("doing", &ParkingAutopilot::doing);
}

void ParkingAutopilot::onDisable() {
    letGoAll();
}

void ParkingAutopilot::say(const std::string& what) {
    if (what == doing) return;
    doing = what;
    logInfo("parking autopilot: {}", what);
}

void ParkingAutopilot::press(PressControl* c, float value) {
    if (!c) return;
    c->hold(value);
    auto same = [c](const Ref<PressControl>& h) { return h.get() == c; };
    if (std::none_of(held_.begin(), held_.end(), same)) held_.push_back(Ref<PressControl>(c));
}

void ParkingAutopilot::letGo(PressControl* c) {
    if (!c) return;
    auto it = std::find_if(held_.begin(), held_.end(),
                           [c](const Ref<PressControl>& h) { return h.get() == c; });
    if (it == held_.end()) return;  // only what the autopilot holds itself
    c->releaseHold();
    held_.erase(it);
}

void ParkingAutopilot::letGoAll() {
    for (const Ref<PressControl>& h : held_)
        if (PressControl* c = h.get()) c->releaseHold();
    held_.clear();
    if (wheelTouched_ && manager_) {
        if (const TypeInfo* t = typeOf(*manager_); t && t->op("SteeringPointerUp"))
            t->call(*manager_, "SteeringPointerUp");
        wheelTouched_ = false;
    }
    letGoOfTurntable();
}

void ParkingAutopilot::letGoOfTurntable() {
    if (!pointerDown_) return;
    if (UiSystem* ui = world().system<UiSystem>()) ui->pointerUp(pointer_);
    pointerDown_ = false;
    turning_.reset();
}

bool ParkingAutopilot::bind() {
    if (bound_) return car_.get() != nullptr && route_.get() != nullptr;
    if (!manager_) {
        for (Component* c : world().findObjectsOfType<Component>(true)) {
            const TypeInfo* t = typeOf(*c);
            if (t && t->name == controllerType) {
                manager_ = Ref<Component>(c);
                break;
            }
        }
        if (!manager_) return false;
    }
    if (!route_) route_ = Ref<ParkingRoute>(world().findObjectOfType<ParkingRoute>(true));
    SceneObject* carObject = objectField(manager_.get(), "currentVehicle");
    if (!route_ || !carObject) return false;  // the level is not there yet
    // The fly-over: a player may skip it; the controls show when it is over.
    if (skipFlyOver && tap(objectField(manager_.get(), "skipBtn")))
        say("skipped the fly-over");
    if (!shown(objectField(manager_.get(), "controllerBtnsUI"))) {
        state = "waiting";
        return false;
    }
    bound_ = true;
    const std::vector<std::string> faults = route_->problems();
    car_ = Ref<CarController>(carObject->getComponent<CarController>());
    if (!faults.empty() || !car_) {
        for (const std::string& f : faults) logError("parking autopilot: {}", f);
        if (!car_) logError("parking autopilot: the car '{}' has no CarController", carObject->path());
        state = "error";
        car_.reset();
        return false;
    }
    CarController& car = *car_;
    wheelIsGas_ = car.gasInput && car.gasInput.get() == car.steeringWheelInput.get();
    if (!car.gasInput || !(car.brakeInput || wheelIsGas_)) {
        logError("parking autopilot: the car '{}' has no gas or brake control", carObject->path());
        state = "error";
        car_.reset();
        return false;
    }
    const Wheel* front = car.wheel(0);
    const Wheel* rear = car.wheel(2);
    if (front && rear) {
        const float d = glm::length(flat(front->object().position() - rear->object().position()));
        if (d > 0.5f) wheelbase_ = d;
    }
    buildLegs(flat(carObject->position()));
    state = "driving";
    return true;
}

void ParkingAutopilot::buildLegs(const glm::vec2& start) {
    legs_.clear();
    const auto& wps = route_->waypoints;
    glm::vec2 from = start;
    for (size_t i = 0; i < wps.size(); ++i) {
        const ParkingWaypoint& w = wps[i];
        if (w.only == "careless" && !careless) continue;
        const bool fresh = legs_.empty() || legs_.back().reverse != w.reverse ||
                           !legs_.back().action.empty();
        if (fresh) {
            Leg l;
            l.reverse = w.reverse;
            l.points.push_back(from);
            l.speed = w.speed;
            legs_.push_back(std::move(l));
        }
        Leg& l = legs_.back();
        l.points.push_back(flat(w.position));
        l.waypoints.push_back(i);
        l.action = w.action;
        l.end = i;
        from = flat(w.position);
    }
    leg_ = 0;
    progress_ = 0.0f;
    atEnd_ = false;
}

void ParkingAutopilot::fixedUpdate() {
    if (!on) {
        if (state != "off") {
            letGoAll();
            state = "off";
        }
        return;
    }
    if (state == "error") return;
    // A full-screen ad covers the game: wait for its close control and tap
    // it, as a player would.
    if (AdSdk* ads = world().service<AdSdk>()) {
        bool closed = false;
        if (ads->waitOut(&closed)) {
            letGoAll();
            if (closed) logInfo("parking autopilot: closed the ad");
            return;
        }
    }
    const float dt = world().time().fixedDeltaTime;
    if (state == "done" || state == "failed") {
        if (state == "done") goOnToTheNextLevel(dt);
        return;
    }
    if (!bind()) return;
    drive(dt);
}

void ParkingAutopilot::goOnToTheNextLevel(float dt) {
    if (!playOn) return;
    SceneObject* next = objectField(componentField(manager_.get(), "missionCompleteScript"), "nxtBtn");
    // The last level has no Next: the demo stays on its panel.
    if (!shown(next)) {
        nextShownFor_ = 0.0f;
        return;
    }
    nextShownFor_ += dt;
    if (nextShownFor_ < playOnSeconds) return;
    nextShownFor_ = 0.0f;
    if (tap(next)) logInfo("parking autopilot: on to the next level");
}

void ParkingAutopilot::steer(float value) {
    CarController& car = *car_;
    if (car.mobileControlType == static_cast<int32_t>(MobileControlType::SteeringWheel) ||
        wheelIsGas_) {
        // The wheel held by the autopilot reads as held; in the steering mode
        // that is also its throttle, which pedals() decides.
        if (!wheelIsGas_) press(car.steeringWheelInput.get(), value);
        return;
    }
    PressControl* left = car.steerLeftInput.get();
    PressControl* right = car.steerRightInput.get();
    if (value > 0.01f) {
        letGo(left);
        press(right, value);
    } else if (value < -0.01f) {
        letGo(right);
        press(left, -value);
    } else {
        letGo(left);
        letGo(right);
    }
}

// Gas and brake towards `target` km/h in the leg's direction. The automatic
// gearbox drives backwards on the brake pedal (it engages reverse at a
// standstill) and brakes a reversing car on the gas.
void ParkingAutopilot::pedals(float target, float speed, bool reverse) {
    CarController& car = *car_;
    letGo(car.handBrakeInput.get());
    const float along = reverse ? -speed : speed;
    const float err = target - along;
    if (wheelIsGas_) {
        // Steering mode: touching the wheel is the throttle, letting go brakes.
        const bool drive = err > 0.2f && along > -0.3f;
        if (drive != wheelTouched_) {
            if (const TypeInfo* t = typeOf(*manager_);
                t && t->op(drive ? "SteeringPointerDown" : "SteeringPointerUp"))
                t->call(*manager_, drive ? "SteeringPointerDown" : "SteeringPointerUp");
            wheelTouched_ = drive;
        }
        return;
    }
    const bool swapped = !car.semiAutomatic && reverse;
    PressControl* gas = swapped ? car.brakeInput.get() : car.gasInput.get();
    PressControl* brake = swapped ? car.gasInput.get() : car.brakeInput.get();
    if (err > 0.3f) {
        letGo(brake);
        press(gas, std::clamp(0.1f + 0.06f * err, 0.06f, 0.5f));
    } else if (err < -1.0f || along < -0.3f) {
        letGo(gas);
        press(brake, std::clamp(0.2f + 0.1f * (-err), 0.2f, 1.0f));
    } else {
        letGo(gas);
        letGo(brake);
    }
}

// Comes to rest and holds there: the hand brake at a standstill (a brake
// pedal held there would engage reverse in the automatic gearbox).
void ParkingAutopilot::standStill(float speed) {
    CarController& car = *car_;
    if (wheelIsGas_) {
        pedals(0.0f, 0.0f, false);  // lets go of the wheel: the controller brakes
        if (std::abs(speed) < 1.5f) press(car.handBrakeInput.get(), 1.0f);
        return;
    }
    if (std::abs(speed) < 1.5f && car.handBrakeInput) {
        letGo(car.gasInput.get());
        letGo(car.brakeInput.get());
        press(car.handBrakeInput.get(), 1.0f);
        return;
    }
    // Against the roll: forward rolling takes the brake; backward rolling in
    // the automatic gearbox takes the gas.
    const bool backwards = speed < 0.0f;
    const bool swapped = !car.semiAutomatic && backwards;
    PressControl* brake = swapped ? car.gasInput.get() : car.brakeInput.get();
    PressControl* gas = swapped ? car.brakeInput.get() : car.gasInput.get();
    letGo(gas);
    press(brake, 0.7f);
}

// The semi-automatic gearbox takes the gear button shown on the screen.
bool ParkingAutopilot::gearFor(bool reverse, float speed) {
    CarController& car = *car_;
    if (!car.semiAutomatic) return true;  // the pedals choose the way
    const int want = reverse ? -1 : 1;
    if (car.gear() == want) return true;
    standStill(speed);
    if (std::abs(speed) > kStanding) return false;
    SceneObject* up = objectField(manager_.get(), "gearUpBtn");
    SceneObject* down = objectField(manager_.get(), "gearDownBtn");
    if (tap(shown(up) ? up : down)) {
        ++gearChanges;
        say(reverse ? "reverse gear" : "forward gear");
    }
    return car.gear() == want;
}

void ParkingAutopilot::drive(float dt) {
    if (boolField(manager_.get(), "missionCompleted")) {
        if (driveSeconds < 0.0f && startTime_ >= 0.0)
            driveSeconds = static_cast<float>(world().time().time - startTime_);
        letGoAll();
        press(car_->handBrakeInput.get(), 1.0f);
        state = "done";
        say(fmt::format("in the bay after {:.1f} s", driveSeconds));
        return;
    }
    if (Component* fail = componentField(manager_.get(), "missionFailScript");
        fail && fail->object().activeInHierarchy()) {
        letGoAll();
        state = "failed";
        say("the level failed");
        return;
    }
    CarController& car = *car_;
    const float speed = car.speedKmh();
    if (startTime_ < 0.0) startTime_ = world().time().time;
    const glm::vec2 pos = flat(car.object().position());

    // A turntable held open is let go once the car is clear of it.
    if (pointerDown_ && turned_) {
        const SceneObject* platform = turning_.get();
        if (!platform || glm::length(flat(platform->position()) - pos) > clearOfTurntable) {
            letGoOfTurntable();
            say("let go of the turntable");
        }
    }

    if (leg_ >= legs_.size()) return;
    const Leg& leg = legs_[leg_];
    // A lift takes the car as soon as it is wholly on, rolling or not: the
    // leg to it is over, and nothing is driven while it rides.
    if (car.object().parent()) {
        letGoAll();
        press(car.handBrakeInput.get(), 1.0f);
        stuckFor_ = 0.0f;
        backingOff_ = false;
        if (!atEnd_ && leg.action == "ride") {
            atEnd_ = true;
            stoodFor_ = waitedFor_ = 0.0f;
            seenClosed_ = turned_ = false;
            carried_ = true;
        }
        if (atEnd_) act(leg, 0.0f, dt);
        return;
    }
    waypoint = static_cast<int32_t>(leg.waypoints.empty() ? leg.end : leg.waypoints.front());
    if (!atEnd_) {
        if (!gearFor(leg.reverse, speed)) return;
        glm::vec2 forward = flat(car.object().forward());
        forward = glm::length(forward) > 1e-4f ? glm::normalize(forward) : glm::vec2(0, 1);
        state = "driving";
        if (backingOff_ && !backOff(pos, speed)) return;
        if (followLeg(pos, forward, speed, dt)) {
            atEnd_ = true;
            stoodFor_ = waitedFor_ = 0.0f;
            seenClosed_ = carried_ = turned_ = false;
        }
        return;
    }
    if (act(leg, speed, dt)) {
        ++leg_;
        progress_ = 0.0f;
        atEnd_ = false;
        stuckFor_ = 0.0f;
    }
}

// Follows the current leg; true once the car stands at its end.
bool ParkingAutopilot::followLeg(const glm::vec2& pos, const glm::vec2& forward, float speed,
                                 float dt) {
    const Leg& leg = legs_[leg_];
    const auto& pts = leg.points;
    // Where the car is along the leg: the nearest point of the polyline not
    // behind the progress already made.
    float best = 1e9f, at = progress_, walked = 0.0f;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const glm::vec2 a = pts[i], b = pts[i + 1];
        const float len = glm::length(b - a);
        if (len < 1e-4f) continue;
        const float u = std::clamp(glm::dot(pos - a, b - a) / (len * len), 0.0f, 1.0f);
        const float s = walked + u * len;
        const float d = glm::length(pos - (a + u * (b - a)));
        // After a detour is dropped the car may be anywhere along the leg.
        if ((relocate_ || (s + 0.5f >= progress_ && s <= progress_ + 6.0f)) && d < best) {
            best = d;
            at = s;
        }
        walked += len;
    }
    const float total = walked;
    progress_ = relocate_ ? at : std::max(progress_, at);
    relocate_ = false;
    const float remaining = total - progress_;
    auto pointAt = [&](float s) {
        float w = 0.0f;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const float len = glm::length(pts[i + 1] - pts[i]);
            if (len < 1e-4f) continue;
            if (s <= w + len) return pts[i] + (pts[i + 1] - pts[i]) * ((s - w) / len);
            w += len;
        }
        // Past the end: on along the last segment.
        const glm::vec2 a = pts[pts.size() - 2], b = pts.back();
        const glm::vec2 d = glm::length(b - a) > 1e-4f ? glm::normalize(b - a) : forward;
        return b + d * (s - total);
    };

    const bool bay = leg.action == "bay";
    const float v = std::abs(speed) / kKmh;
    // Pure pursuit from the rear axle, the way the car moves.
    const glm::vec2 motion = leg.reverse ? -forward : forward;
    const Wheel* rl = car_->wheel(2);
    const Wheel* rr = car_->wheel(3);
    const glm::vec2 axle = rl && rr ? 0.5f * (flat(rl->object().position()) + flat(rr->object().position()))
                                    : pos - forward * (0.5f * wheelbase_);
    const glm::vec2 target = pointAt(progress_ + lookAhead + 0.3f * v);
    const glm::vec2 toTarget = target - axle;
    const float ld = std::max(glm::length(toTarget), 0.5f);
    const float sinA = glm::dot(toTarget / ld, rightOf(motion));
    const float curvature = 2.0f * sinA / ld;
    float angle = glm::degrees(std::atan(curvature * wheelbase_));
    if (leg.reverse) angle = -angle;
    steer(std::clamp(angle / std::max(car_->maxSteerAngle, 1.0f), -1.0f, 1.0f));

    // Speed: the leg's, braking to stand at its end; into the bay a creep on
    // until the target is touched.
    float want = leg.speed;
    if (bay) {
        want = std::min(want, std::sqrt(2.0f * deceleration * std::max(0.0f, remaining - 1.0f)) * kKmh +
                                  creepSpeed);
    } else {
        want = std::min(want, std::sqrt(2.0f * deceleration * std::max(0.0f, remaining - kEndReach)) * kKmh);
        want = std::max(want, remaining > kEndReach ? 1.2f : 0.0f);
    }
    if (!bay && remaining <= kEndReach) {
        standStill(speed);
        say(fmt::format("at the end of leg {}", leg_));
        return std::abs(speed) < kStanding;
    }
    say(fmt::format("{} leg {} to point {}", leg.reverse ? "reversing along" : "driving along",
                    leg_, leg.end));
    pedals(want, speed, leg.reverse);
    // Held up by something on the way (a careless detour ran into what it
    // meant to clip): back off, and go on along the careful line. Into the
    // bay, standing at the target's end is the level's to complete.
    stuckFor_ = std::abs(speed) < kStanding && want > 1.0f ? stuckFor_ + dt : 0.0f;
    if (stuckFor_ > 1.5f && (!bay || remaining > 2.5f)) {
        stuckFor_ = 0.0f;
        backingOff_ = true;
        stuckAt_ = pos;
        Leg& l = legs_[leg_];
        std::vector<glm::vec2> keep{l.points.front()};
        std::vector<size_t> kept;
        for (size_t i = 0; i < l.waypoints.size(); ++i)
            if (route_->waypoints[l.waypoints[i]].only != "careless") {
                keep.push_back(l.points[i + 1]);
                kept.push_back(l.waypoints[i]);
            }
        l.points = std::move(keep);
        l.waypoints = std::move(kept);
        progress_ = 0.0f;
        relocate_ = true;
        say("held up: backing off");
    } else if (stuckFor_ > 4.0f && state != "error") {
        logError("parking autopilot: stuck {:.1f} m short of the bay's end", remaining);
        letGoAll();
        state = "error";
    }
    return false;
}

// Backs off a metre and a half the other way; true once done.
bool ParkingAutopilot::backOff(const glm::vec2& pos, float speed) {
    const bool reverse = !legs_[leg_].reverse;
    if (glm::length(pos - stuckAt_) > 1.5f) {
        backingOff_ = false;
        return true;
    }
    if (!gearFor(reverse, speed)) return false;
    steer(0.0f);
    pedals(3.0f, speed, reverse);
    return false;
}

// What the car does standing at the end of a leg; true when it may drive on.
bool ParkingAutopilot::act(const Leg& leg, float speed, float dt) {
    standStill(speed);
    state = "standing";
    if (leg.action.empty()) return std::abs(speed) < kStanding;
    const ParkingWaypoint& w = route_->waypoints[leg.end];
    waitedFor_ += dt;
    if (waitedFor_ > waitLimit) {
        logError("parking autopilot: waited {:.0f} s at point {} ({})", waitedFor_, leg.end, w.action);
        letGoAll();
        state = "error";
        return false;
    }
    if (w.action == "waitOpen") return waitOpen(w);
    if (w.action == "ride") return ride();
    if (w.action == "turn") return turn(w);
    return false;
}

// A boom or barrier that has just come to its open marker: go now, while
// its whole open time is ahead. One found open is waited round again.
bool ParkingAutopilot::waitOpen(const ParkingWaypoint& w) {
    const SceneObject* moving = w.moving.get();
    const SceneObject* open = w.open.get();
    if (!moving || !open) return true;  // nothing left to wait for
    const float angle = glm::degrees(glm::angle(glm::inverse(open->rotation()) * moving->rotation()));
    const bool isOpen = (std::isnan(angle) || std::abs(wrap(angle)) < kOpenAngle) &&
                        glm::length(moving->position() - open->position()) < kOpenDistance;
    if (!isOpen) {
        seenClosed_ = true;
        say(fmt::format("waiting for '{}' to open", moving->parent() ? moving->parent()->name() : moving->name()));
        return false;
    }
    return seenClosed_;
}

// Stands on the lift: it takes the car (a child of the lift while it rides)
// and lets go of it at the other stop.
bool ParkingAutopilot::ride() {
    const SceneObject& car = car_->object();
    if (car.parent()) {
        carried_ = true;
        say("riding the lift");
        return false;
    }
    if (!carried_) say("waiting for the lift");
    return carried_;
}

// Presses the turn control and drags sideways until the platform has turned
// as far as the route says; the control stays pressed until the car is clear.
bool ParkingAutopilot::turn(const ParkingWaypoint& w) {
    UiSystem* ui = world().system<UiSystem>();
    SceneObject* control = w.control.get();
    const SceneObject* platform = w.moving.get();
    const SceneObject* rest = w.open.get();
    if (!ui || !control || !platform || !rest) return true;
    if (!pointerDown_) {
        const RectTransform* rect = control->getComponent<RectTransform>();
        if (!rect || !control->activeInHierarchy()) return false;
        pointer_ = rect->screenRect().center();
        ui->pointerDown(pointer_);
        pointerDown_ = true;
        turning_ = Ref<SceneObject>(const_cast<SceneObject*>(platform));
        say("pressed the turn control");
        return false;
    }
    const float turnedBy = wrap(headingOf(flat(platform->forward())) - headingOf(flat(rest->forward())));
    const float left = wrap(w.degrees - turnedBy);
    if (std::abs(left) < kTurnedWithin) {
        turned_ = true;
        say("the turntable lines up");
        return true;
    }
    // The platform turns against the drag: dragging left turns it clockwise.
    const float step = std::clamp(std::abs(left) * 3.0f, 2.0f, 30.0f);
    pointer_.x += left > 0.0f ? -step : step;
    ui->pointerMove(pointer_);
    say("turning the turntable");
    return false;
}

}  // namespace rr
