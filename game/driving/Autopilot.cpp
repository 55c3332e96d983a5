#include "game/driving/Autopilot.h"

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/SteeringWheel.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "game/driving/AutopilotRoute.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/PlayerScript.h"
#include "game/world/CurrentSignalScript.h"
#include "game/world/SignalGreenRed.h"

namespace rr {

namespace {

constexpr float kKmh = 3.6f;               // km/h per m/s
constexpr float kAtRestKmh = 0.5f;         // slower than this counts as standing
constexpr float kDefaultSpeed = 20.0f;     // km/h when the route names none
constexpr float kPlanAhead = 250.0f;       // metres of route the speed plan looks at
constexpr float kStopShort = 1.0f;         // metres short of a halt the car aims to rest
constexpr float kForgottenIndicator = 6;   // s past its turn an indicator still on is cancelled
constexpr float kDefaultWheelbase = 2.6f;  // metres, when the wheels say nothing

glm::vec2 flat(const glm::vec3& v) {
    return {v.x, v.z};
}

// The car's lock at a speed, as the car computes it, so a steering value
// asks for an angle the wheels will take.
float lockAt(const CarController& car, float speedKmh, float wheelbase) {
    const float v = std::abs(speedKmh) / kKmh;
    float lock = car.maxSteerAngle;
    if (v > 0.1f) {
        const float fits = glm::degrees(std::atan(wheelbase * car.cornering * 9.81f / (v * v)));
        lock = std::clamp(fits, std::min(car.highSpeedSteerAngle, car.maxSteerAngle),
                          car.maxSteerAngle);
    }
    return std::max(lock, 0.1f);
}

float wheelbaseOf(const CarController& car) {
    const Wheel* front = car.wheel(0);
    const Wheel* rear = car.wheel(2);
    if (!front || !rear) return kDefaultWheelbase;
    const float d = glm::length(flat(front->object().position() - rear->object().position()));
    return d > 0.5f ? d : kDefaultWheelbase;
}

}  // namespace

bool Autopilot::breaksRule(std::string_view rule) const {
    return careless && std::find(breaks.begin(), breaks.end(), rule) != breaks.end();
}

bool Autopilot::tap(Button* button) {
    return button && button->object().activeInHierarchy() && button->click();
}

void Autopilot::onDisable() {
    letGoAll();
}

void Autopilot::press(const Ref<PressControl>& control, float value) {
    PressControl* c = control.get();
    if (!c) return;
    c->hold(value);
    auto same = [c](const Ref<PressControl>& h) { return h.get() == c; };
    if (std::none_of(held_.begin(), held_.end(), same)) held_.push_back(control);
}

void Autopilot::letGo(const Ref<PressControl>& control) {
    PressControl* c = control.get();
    if (!c) return;
    auto it = std::find_if(held_.begin(), held_.end(),
                           [c](const Ref<PressControl>& h) { return h.get() == c; });
    if (it == held_.end()) return;  // only what the autopilot itself holds
    c->releaseHold();
    held_.erase(it);
}

void Autopilot::letGoAll() {
    for (const Ref<PressControl>& h : held_)
        if (PressControl* c = h.get()) c->releaseHold();
    held_.clear();
}

bool Autopilot::bind() {
    if (bound_) return car_.get() != nullptr && gameplay.get() != nullptr && route.get() != nullptr;
    World& w = world();
    if (!gameplay) gameplay = Ref<GameplayManager>(w.findObjectOfType<GameplayManager>(true));
    if (!route) route = Ref<AutopilotRoute>(w.findObjectOfType<AutopilotRoute>(true));
    GameplayManager* gm = gameplay.get();
    if (!gm || !route) return false;  // the level scene is not there yet
    SceneObject* carObject = gm->currentVehicle.get();
    SceneObject* panel = gm->controllerPanel.get();
    if (!carObject || !panel || !panel->activeInHierarchy()) return false;  // not driving yet

    auto fail = [&](const std::string& what) {
        logError("autopilot: {}", what);
        state = "error";
        bound_ = true;
        car_.reset();
        return false;
    };
    const std::vector<std::string> faults = route->problems();
    for (size_t i = 0; i + 1 < faults.size(); ++i) logError("autopilot: {}", faults[i]);
    if (!faults.empty()) return fail(faults.back());

    car_ = Ref<CarController>(carObject->getComponent<CarController>());
    player_ = Ref<PlayerScript>(carObject->getComponent<PlayerScript>());
    if (!car_) return fail(fmt::format("the car '{}' has no CarController", carObject->path()));
    for (ControlButton* b : panel->getComponentsInChildren<ControlButton>(true)) {
        const std::string& role = b->role();
        if (role == "gas") controls_.gas = Ref<PressControl>(b);
        if (role == "brake") controls_.brake = Ref<PressControl>(b);
        if (role == "handbrake") controls_.handBrake = Ref<PressControl>(b);
        if (role == "left") controls_.left = Ref<PressControl>(b);
        if (role == "right") controls_.right = Ref<PressControl>(b);
    }
    controls_.wheel = Ref<PressControl>(panel->getComponentInChildren<SteeringWheel>(true));
    const bool wheelMode =
        car_->mobileControlType == static_cast<int32_t>(MobileControlType::SteeringWheel);
    if (!controls_.gas || !controls_.brake)
        return fail(fmt::format("'{}' has no gas or brake control", panel->path()));
    if (wheelMode ? !controls_.wheel : (!controls_.left || !controls_.right))
        return fail(fmt::format("'{}' has no {}", panel->path(),
                                wheelMode ? "steering wheel" : "left and right controls"));
    start_ = flat(carObject->position());
    bound_ = true;
    return true;
}

glm::vec2 Autopilot::point(size_t i) const {
    return flat(route->pointOf(i));
}

glm::vec2 Autopilot::segmentStart(size_t i) const {
    return i == 0 ? start_ : point(i - 1);
}

float Autopilot::speedOf(size_t i) const {
    const auto& wps = route->waypoints;
    for (size_t j = std::min(i + 1, wps.size()); j-- > 0;)
        if (wps[j].speed > 0.0f) return wps[j].speed;
    return kDefaultSpeed;
}

bool Autopilot::isGreen(const std::string& zone) const {
    bool green = true;
    world().forEachObject([&](SceneObject& o) {
        if (o.name() != zone) return;
        if (const auto* s = o.getComponent<SignalGreenRed>()) green = green && !s->signalStatus;
        if (const auto* c = o.getComponent<CurrentSignalScript>()) green = green && c->value == 2;
    });
    return green;
}

bool Autopilot::haltsAt(size_t i) const {
    const AutopilotWaypoint& w = route->waypoints[i];
    if (!w.waitForGreen.empty() && !isGreen(w.waitForGreen)) return true;
    if (w.stop < 0.0f || breaksRule("stop")) return false;
    // The current point is done once the car has rested there long enough.
    return !(i == static_cast<size_t>(waypoint) && rested_ && stoodFor_ >= w.stop);
}

float Autopilot::targetSpeed(const glm::vec2& pos, float) const {
    const size_t n = route->waypoints.size();
    const size_t at = static_cast<size_t>(waypoint);
    float target = speedOf(at == 0 ? 0 : at - 1);
    float d = glm::length(point(at) - pos);
    for (size_t j = at; j < n && d < kPlanAhead; ++j) {
        const bool halt = haltsAt(j);
        const float vj = (halt ? 0.0f : speedOf(j)) / kKmh;
        const float room = std::max(0.0f, d - (halt ? kStopShort : 0.0f));
        target = std::min(target, std::sqrt(vj * vj + 2.0f * deceleration * room) * kKmh);
        if (halt) break;  // nothing beyond a halt matters yet
        if (j + 1 < n) d += glm::length(point(j + 1) - point(j));
    }
    if (const PlayerScript* p = player_.get(); p && p->speedZone) {
        if (breaksRule("speed"))
            target = carelessSpeed;
        else
            target = std::min(target, p->speedLimitFloat - speedZoneMargin);
    }
    return std::max(target, 0.0f);
}

float Autopilot::steering(const glm::vec2& pos, const glm::vec2& forward, float speedKmh) const {
    const size_t n = route->waypoints.size();
    const float lookAhead = route->lookAhead + 0.3f * std::abs(speedKmh) / kKmh;
    // From the car's place on its segment, lookAhead metres along the route.
    size_t i = std::min(static_cast<size_t>(waypoint), n - 1);
    const glm::vec2 a = segmentStart(i), b = point(i);
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0.0f ? std::clamp(glm::dot(pos - a, ab) / len2, 0.0f, 1.0f) : 1.0f;
    glm::vec2 cur = a + t * ab;
    glm::vec2 dir = len2 > 0.0f ? ab / std::sqrt(len2) : forward;
    float left = lookAhead;
    glm::vec2 look = cur;
    for (;; ++i) {
        if (i >= n) {
            look = cur + dir * left;  // past the end: straight on
            break;
        }
        const glm::vec2 seg = point(i) - cur;
        const float len = glm::length(seg);
        if (len >= left) {
            look = cur + seg / len * left;
            break;
        }
        left -= len;
        if (len > 0.0f) dir = seg / len;
        cur = point(i);
    }
    const glm::vec2 d = look - pos;
    const float dist = glm::length(d);
    if (dist < 0.01f) return 0.0f;
    // Positive to the right: x is right of a car facing +z.
    const float sinAlpha = (forward.y * d.x - forward.x * d.y) / dist;
    const float wheelbase = wheelbaseOf(*car_);
    const float angle = glm::degrees(std::atan(2.0f * wheelbase * sinAlpha / dist));
    return std::clamp(angle / lockAt(*car_, speedKmh, wheelbase), -1.0f, 1.0f);
}

void Autopilot::pedals(float target, float speed, bool holdStill) {
    if (holdStill && std::abs(speed) < 1.5f) {
        // The hand brake holds a standing car: a brake pedal held at a
        // standstill would engage reverse in the automatic gearbox.
        letGo(controls_.gas);
        letGo(controls_.brake);
        if (controls_.handBrake)
            press(controls_.handBrake, 1.0f);
        else
            press(controls_.brake, 1.0f);
        return;
    }
    letGo(controls_.handBrake);
    const float err = target - speed;
    if (err > 0.5f) {
        letGo(controls_.brake);
        press(controls_.gas, std::clamp(0.1f + 0.1f * err, 0.05f, 1.0f));
    } else if (err < -1.5f || (holdStill && speed > 0.0f)) {
        letGo(controls_.gas);
        press(controls_.brake, std::clamp(0.15f + 0.08f * (-err - 1.5f), 0.15f, 1.0f));
    } else {
        letGo(controls_.gas);
        letGo(controls_.brake);
    }
}

void Autopilot::steer(float value) {
    if (car_->mobileControlType == static_cast<int32_t>(MobileControlType::SteeringWheel)) {
        press(controls_.wheel, value);
        return;
    }
    if (value > 0.01f) {
        letGo(controls_.left);
        press(controls_.right, value);
    } else if (value < -0.01f) {
        letGo(controls_.right);
        press(controls_.left, -value);
    } else {
        letGo(controls_.left);
        letGo(controls_.right);
    }
}

void Autopilot::watchResults() {
    GameplayManager& gm = *gameplay;
    const Text* text = gm.ruleEvaluationText.get();
    const std::string shown = text ? text->text : std::string();
    if (!shown.empty() && (shown != lastResult_ || gm.gameCurrentScore != lastScore_)) {
        results.push_back(shown);
        logInfo("autopilot: \"{}\", level score {}", shown, gm.gameCurrentScore);
    }
    lastResult_ = shown;
    lastScore_ = gm.gameCurrentScore;
}

void Autopilot::finish(const char* why) {
    letGoAll();
    state = "done";
    if (startTime_ >= 0.0) driveSeconds = static_cast<float>(world().time().time - startTime_);
    logInfo("autopilot: {} after {:.1f} s; level score {}", why, driveSeconds,
            gameplay ? gameplay->gameCurrentScore : 0);
}

void Autopilot::drive(float dt) {
    GameplayManager& gm = *gameplay;
    const auto& wps = route->waypoints;
    const size_t n = wps.size();
    const glm::vec2 pos = flat(car_->object().position());
    glm::vec2 forward = flat(car_->object().forward());
    forward = glm::length(forward) > 1e-4f ? glm::normalize(forward) : glm::vec2(0, 1);
    const float speed = car_->speedKmh();
    const double now = world().time().time;
    if (startTime_ < 0.0) startTime_ = now;

    // Moving off: the belt first, and forward gear.
    if (!beltDone_ && static_cast<size_t>(waypoint) < n && wps[waypoint].fastenBelt) {
        if (!breaksRule("belt") && !gm.seatBeltBool && gm.seatBelt)
            tap(gm.seatBelt->getComponent<Button>());
        beltDone_ = true;
    }
    if (car_->semiAutomatic && car_->gear() < 0 && gm.gearDownBtn)
        tap(gm.gearDownBtn->getComponent<Button>());

    // Points reached: passed, or near, and any halt there done.
    while (static_cast<size_t>(waypoint) < n) {
        const size_t i = static_cast<size_t>(waypoint);
        const glm::vec2 p = point(i), a = segmentStart(i);
        const glm::vec2 ab = p - a;
        const bool past = glm::dot(pos - p, ab) > 0.0f;
        if (!(past || glm::length(p - pos) < route->reach)) break;
        if (std::abs(speed) < kAtRestKmh) rested_ = true;
        if (rested_) stoodFor_ += dt;
        if (haltsAt(i)) break;
        ++waypoint;
        rested_ = false;
        stoodFor_ = 0.0f;
    }

    // Indicators: on some metres before their point, off again if the turn
    // was not one the game cancels itself.
    if (!breaksRule("indicator")) {
        float d = static_cast<size_t>(waypoint) < n ? glm::length(point(waypoint) - pos) : 0.0f;
        for (size_t j = waypoint; j < n && d < kPlanAhead; ++j) {
            const AutopilotWaypoint& w = wps[j];
            if (!w.indicate.empty() && indicated_ != j && d <= w.indicateBefore) {
                const bool left = w.indicate == "left";
                if (!(left ? gm.leftIn : gm.rightIn))
                    tap(left ? gm.leftIndicatorBtn.get() : gm.rightIndicatorBtn.get());
                indicated_ = j;
                indicatedPassed_ = -1.0;
            }
            if (j + 1 < n) d += glm::length(point(j + 1) - point(j));
        }
        if (indicated_ < n && indicated_ < static_cast<size_t>(waypoint)) {
            if (indicatedPassed_ < 0.0) indicatedPassed_ = now;
            if (now - indicatedPassed_ > kForgottenIndicator) {
                const bool left = wps[indicated_].indicate == "left";
                if (left ? gm.leftIn : gm.rightIn)
                    tap(left ? gm.leftIndicatorBtn.get() : gm.rightIndicatorBtn.get());
                indicated_ = static_cast<size_t>(-1);
            }
        }
    }

    if (static_cast<size_t>(waypoint) >= n) {
        // Past the last point without a finish: come to rest.
        steer(0.0f);
        pedals(0.0f, speed, true);
        state = "stopped";
        return;
    }
    const bool halting = haltsAt(waypoint);
    const float target = targetSpeed(pos, speed);
    const bool atHalt =
        halting &&
        (glm::length(point(waypoint) - pos) < route->reach + kStopShort ||
         glm::dot(pos - point(waypoint), point(waypoint) - segmentStart(waypoint)) > 0.0f);
    state = atHalt && std::abs(speed) < kAtRestKmh ? "stopped" : "driving";
    steer(std::abs(speed) < kAtRestKmh && atHalt ? 0.0f : steering(pos, forward, speed));
    pedals(target, speed, atHalt || target < 0.5f);
}

void Autopilot::fixedUpdate() {
    if (!on) {
        letGoAll();
        if (state != "done" && state != "error") state = "off";
        return;
    }
    if (state == "done" || state == "error") return;
    if (!bind()) {
        if (state != "error") state = "waiting";
        return;
    }
    GameplayManager& gm = *gameplay;
    watchResults();
    if (gm.missionCompleted) {
        finish("reached the finish");
        return;
    }
    // An instruction message: read it and tap OK, as a player would.
    if (SceneObject* msg = gm.msgPanel.get(); msg && msg->activeInHierarchy()) {
        for (Button* b : msg->getComponentsInChildren<Button>())
            if (b->object().name() == "OK") tap(b);
    }
    const SceneObject* panel = gm.controllerPanel.get();
    if (!panel || !panel->activeInHierarchy()) return;  // paused or in a tutorial
    drive(world().time().fixedDeltaTime);
}

void Autopilot::describe(TypeBuilder<Autopilot>& t) {
    t.field("on", &Autopilot::on)
        .field("careless", &Autopilot::careless)
        .field("breaks", &Autopilot::breaks)
        .field("carelessSpeed", &Autopilot::carelessSpeed)
        .field("deceleration", &Autopilot::deceleration)
        .field("speedZoneMargin", &Autopilot::speedZoneMargin)
        .field("gameplay", &Autopilot::gameplay)
        .field("route", &Autopilot::route)
        .field("waypoint", &Autopilot::waypoint)
        .field("state", &Autopilot::state)
        .field("results", &Autopilot::results)
        .field("driveSeconds", &Autopilot::driveSeconds);
}

}  // namespace rr
