#include "game/driving/Autopilot.h"

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/services/AdSdk.h"
#include "engine/ui/Button.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/SteeringWheel.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "game/driving/AutopilotRoute.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/PlayerScript.h"
#include "game/driving/TextTutorialPanelScript.h"
#include "game/panels/CompletePanelScript.h"
#include "game/world/CurrentSignalScript.h"
#include "game/world/SignalGreenRed.h"
#include "game/world/TrafficController.h"
#include "game/world/TrafficJunction.h"

namespace rr {

namespace {

constexpr float kKmh = 3.6f;               // km/h per m/s
constexpr float kAtRestKmh = 0.5f;         // slower than this counts as standing
constexpr float kDefaultSpeed = 20.0f;     // km/h when the route names none
constexpr float kPlanAhead = 250.0f;       // metres of route the speed plan looks at
constexpr float kStopShort = 1.0f;         // metres short of a halt the car aims to rest
constexpr float kForgottenIndicator = 6;   // s past its turn an indicator still on is cancelled
constexpr float kDefaultWheelbase = 2.6f;  // metres, when the wheels say nothing
constexpr float kLeastLook = 3.0f;         // m: the nearest the steering target comes in a bend
constexpr float kBendTolerance = 0.15f;    // m the route may stray from the steering chord
constexpr float kSideAccel = 2.5f;         // m/s² the speed allows in a bend
constexpr float kRayHeight = 0.6f;         // m above the car's origin
constexpr float kPassingFor = 10.0f;       // s at most spent going past a waiting traffic car
constexpr float kPassingSpeed = 10.0f;     // km/h while doing so
constexpr float kInLaneAngle = 30.0f;      // degrees: a car this near our heading is in the lane
constexpr float kSmoothTurn = 50.0f;       // degrees: a route vertex turning less is rounded
constexpr float kMaxTangent = 12.0f;       // m: how far along a segment the rounding reaches
constexpr float kPathStep = 0.5f;          // m between the points of the driven curve
constexpr float kGreenMargin = 0.3f;       // s of green kept in hand when crossing on it
constexpr float kClearLength = 3.0f;  // m past a signal's line the car's middle is out of its zone
constexpr float kStartAccel = 1.5f;   // m/s² counted on when moving off
constexpr float kSteerLag = 0.25f;    // s the steering looks ahead for the wheels to turn

glm::vec2 flat(const glm::vec3& v) {
    return {v.x, v.z};
}

float wheelbaseOf(const CarController& car) {
    const Wheel* front = car.wheel(0);
    const Wheel* rear = car.wheel(2);
    if (!front || !rear) return kDefaultWheelbase;
    const float d = glm::length(flat(front->object().position() - rear->object().position()));
    return d > 0.5f ? d : kDefaultWheelbase;
}

// The middle of the rear axle, where pure pursuit measures from.
glm::vec2 rearAxleOf(const CarController& car, const glm::vec2& pos, const glm::vec2& forward) {
    const Wheel* left = car.wheel(2);
    const Wheel* right = car.wheel(3);
    if (left && right)
        return 0.5f * (flat(left->object().position()) + flat(right->object().position()));
    return pos - forward * (0.5f * kDefaultWheelbase);
}

// How far the car's solid shapes reach ahead of its origin.
float frontOf(const SceneObject& car) {
    float front = 0.0f;
    for (const BoxCollider* b : car.getComponentsInChildren<BoxCollider>(true)) {
        if (b->isTrigger) continue;
        const glm::vec3 tip =
            b->object().transformPoint(b->center + glm::vec3(0, 0, b->size.z / 2));
        front = std::max(front, car.inverseTransformPoint(tip).z);
    }
    return front > 0.5f ? front : 2.2f;
}

bool within(const SceneObject* o, const SceneObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

// Distance from p to the segment a-b.
float toSegment(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b, float* t = nullptr) {
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float u = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    if (t) *t = u;
    return glm::length(p - (a + u * ab));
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

bool Autopilot::findGameplay() {
    if (!gameplay) gameplay = Ref<GameplayManager>(world().findObjectOfType<GameplayManager>(true));
    return gameplay.get() != nullptr;
}

void Autopilot::introductions() {
    GameplayManager& gm = *gameplay;
    // A test level's panel: its Continue, once it is shown.
    if (SceneObject* panel = gm.testTutorialPanel.get(); panel && panel->activeInHierarchy()) {
        Button* next = nullptr;
        if (const auto* text = panel->getComponent<TextTutorialPanelScript>();
            text && text->continueBtn)
            next = text->continueBtn->getComponent<Button>();
        if (!next)
            if (SceneObject* c = panel->find("Continue")) next = c->getComponent<Button>();
        if (tap(next)) logInfo("autopilot: pressed Continue on the test level's panel");
    }
    // A lane tutorial's skip control. A plain tutorial starts by itself.
    if (Button* skip = gm.skipBusCycleLvlTutBtn.get(); tap(skip))
        logInfo("autopilot: skipped the lane tutorial");
}

bool Autopilot::bind() {
    if (bound_) return car_.get() != nullptr && gameplay.get() != nullptr && route.get() != nullptr;
    if (!route) route = Ref<AutopilotRoute>(world().findObjectOfType<AutopilotRoute>(true));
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
    zones_.clear();
    for (size_t i = 0; i < route->waypoints.size(); ++i) zones_.emplace_back(route->signalZone(i));
    greenSince_.assign(zones_.size(), -1.0);
    seenNotGreen_.assign(zones_.size(), false);
    front_ = frontOf(*carObject);
    start_ = flat(carObject->position());
    buildPath();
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

bool Autopilot::isGreen(size_t i) const {
    const SceneObject* o = i < zones_.size() ? zones_[i].get() : nullptr;
    if (!o) return true;
    if (const auto* s = o->getComponent<SignalGreenRed>(); s && s->signalStatus) return false;
    if (const auto* c = o->getComponent<CurrentSignalScript>(); c && c->value != 2) return false;
    return true;
}

// Which lights turned green while the car could see them: a green of
// unknown age may end before the car is over the line.
void Autopilot::watchSignals() {
    const double now = world().time().time;
    for (size_t i = static_cast<size_t>(std::max(waypoint, 0)); i < zones_.size(); ++i) {
        if (!zones_[i]) continue;
        if (!isGreen(i)) {
            greenSince_[i] = -1.0;
            seenNotGreen_[i] = true;
        } else if (greenSince_[i] < 0.0 && seenNotGreen_[i]) {
            greenSince_[i] = now;  // seen turning green
        }
    }
}

// Green, and long enough still for the car to be past the line and out of
// the decision zone behind it before the yellow.
bool Autopilot::greenLeftToCross(size_t i) const {
    if (!isGreen(i)) return false;
    if (!zones_[i]) return true;  // no light to wait for
    if (i >= greenSince_.size() || greenSince_[i] < 0.0) return false;
    const float left = TrafficJunction::kGreenSeconds - kGreenMargin -
                       static_cast<float>(world().time().time - greenSince_[i]);
    const float distance = glm::length(point(i) - lastPos_) + kClearLength;
    const float v = std::abs(lastSpeed_) / kKmh;
    // From rest: a gentle start; moving: at about the speed it has.
    const float needed = v > 2.0f ? distance / v : std::sqrt(2.0f * distance / kStartAccel);
    return needed < left;
}

bool Autopilot::haltsAt(size_t i) const {
    const AutopilotWaypoint& w = route->waypoints[i];
    if (!w.waitForGreen.empty() && !greenLeftToCross(i)) return true;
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

void Autopilot::buildPath() {
    // Nodes: where the car set off, then the route's points. A vertex that
    // turns the route gently (up to kSmoothTurn) is passed through on a
    // curve whose direction there weighs the two segments by their lengths,
    // so points laid on an arc give that arc and a straight leading into it
    // stays straight; a sharper corner stays a corner.
    const size_t n = route->waypoints.size();
    std::vector<glm::vec2> node{start_};
    for (size_t i = 0; i < n; ++i) node.push_back(point(i));
    std::vector<glm::vec2> in(node.size()), out(node.size());
    for (size_t j = 0; j < node.size(); ++j) {
        const glm::vec2 before = j > 0 ? node[j] - node[j - 1] : glm::vec2(0.0f);
        const glm::vec2 after = j + 1 < node.size() ? node[j + 1] - node[j] : glm::vec2(0.0f);
        const float lb = glm::length(before), la = glm::length(after);
        in[j] = lb > 1e-3f ? before / lb : glm::vec2(0.0f);
        out[j] = la > 1e-3f ? after / la : glm::vec2(0.0f);
        if (lb > 1e-3f && la > 1e-3f &&
            glm::dot(in[j], out[j]) >= std::cos(glm::radians(kSmoothTurn))) {
            const glm::vec2 through = glm::normalize(before + after);
            in[j] = out[j] = through;
        }
    }
    path_.clear();
    pathBend_.clear();
    pathCorner_.clear();
    pathStart_.clear();
    for (size_t j = 0; j + 1 < node.size(); ++j) {
        pathStart_.push_back(path_.size());
        const glm::vec2 p0 = node[j], p1 = node[j + 1];
        const float len = glm::length(p1 - p0);
        const float m = std::min(len, kMaxTangent);
        const glm::vec2 m0 = out[j] * m, m1 = in[j + 1] * m;
        const int steps = std::max(1, static_cast<int>(std::ceil(len / kPathStep)));
        for (int k = 0; k < steps; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(steps);
            const float t2 = t * t, t3 = t2 * t;
            path_.push_back((2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * m0 +
                            (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * m1);
            // The curve's own bend there, positive to the right (x of a car facing +z).
            const glm::vec2 d1 = (6 * t2 - 6 * t) * p0 + (3 * t2 - 4 * t + 1) * m0 +
                                 (-6 * t2 + 6 * t) * p1 + (3 * t2 - 2 * t) * m1;
            const glm::vec2 d2 =
                (12 * t - 6) * p0 + (6 * t - 4) * m0 + (-12 * t + 6) * p1 + (6 * t - 2) * m1;
            const float speed = glm::length(d1);
            pathBend_.push_back(
                speed > 1e-4f ? (d1.y * d2.x - d1.x * d2.y) / (speed * speed * speed) : 0.0f);
            pathCorner_.push_back(k == 0 && j > 0 && in[j] != out[j]);
        }
    }
    pathStart_.push_back(path_.size());
    path_.push_back(node.back());
    pathBend_.push_back(0.0f);
    pathCorner_.push_back(false);
}

Autopilot::Place Autopilot::placeOf(const glm::vec2& pos) const {
    // The nearest point of the curve to the current waypoint, from the
    // previous one on (a point counts as reached a little early).
    const size_t n = route->waypoints.size();
    const size_t i = std::min(static_cast<size_t>(waypoint), n - 1);
    Place place;
    place.index = pathStart_[i > 0 ? i - 1 : 0];
    float best = std::numeric_limits<float>::max();
    for (size_t q = place.index; q < pathStart_[i + 1]; ++q) {
        float t = 0.0f;
        const float d = toSegment(pos, path_[q], path_[q + 1], &t);
        if (d < best) {
            best = d;
            place.index = q;
            place.t = t;
        }
    }
    return place;
}

glm::vec2 Autopilot::alongRoute(const glm::vec2& pos, float distance, Along* info) const {
    return alongRoute(placeOf(pos), distance, info);
}

glm::vec2 Autopilot::alongRoute(const Place& place, float distance, Along* info) const {
    const size_t k = place.index;
    const float bestT = place.t;
    glm::vec2 cur = path_[k] + bestT * (path_[k + 1] - path_[k]);
    const glm::vec2 from = cur;
    glm::vec2 dir = path_[k + 1] - path_[k];
    dir = glm::length(dir) > 1e-6f ? glm::normalize(dir) : glm::vec2(0, 1);
    const glm::vec2 tangent = dir;
    float left = distance;
    glm::vec2 look = cur;
    const size_t first = k + 1;
    size_t last = first;  // the curve's points passed on the way to `look`
    for (size_t q = first;; ++q) {
        if (q >= path_.size()) {
            look = cur + dir * left;  // past the end: straight on
            break;
        }
        const glm::vec2 seg = path_[q] - cur;
        const float len = glm::length(seg);
        if (len >= left) {
            look = cur + seg / len * left;
            break;
        }
        left -= len;
        if (len > 1e-6f) dir = seg / len;
        cur = path_[q];
        last = q + 1;
    }
    if (info) {
        info->from = from;
        info->tangent = tangent;
        info->index = k;
        info->bend = 0.0f;
        info->corner = false;
        for (size_t q = first; q < last; ++q) {
            info->bend = std::max(info->bend, toSegment(path_[q], from, look));
            info->corner = info->corner || pathCorner_[q];
        }
    }
    return look;
}

float Autopilot::bendAhead(size_t index, float metres) const {
    for (size_t q = index; q + 1 < path_.size(); ++q) {
        metres -= glm::length(path_[q + 1] - path_[q]);
        if (metres <= 0.0f) return pathBend_[q];
    }
    return 0.0f;
}

float Autopilot::steering(const glm::vec2& pos, const glm::vec2& forward, float speedKmh,
                          float* curvature) const {
    const float v = std::abs(speedKmh) / kKmh;
    const float wheelbase = wheelbaseOf(*car_);
    const glm::vec2 rear = rearAxleOf(*car_, pos, forward);
    // The target: lookAhead + 0.3 s of travel ahead on a straight road; in a
    // bend it comes nearer until the chord to it keeps to the route, so the
    // car follows a tight turn instead of cutting across its inside.
    float look = route->lookAhead + 0.3f * v;
    const float least = std::min(look, std::max(kLeastLook, 0.6f * v));
    Along along;
    const Place place = placeOf(rear);
    glm::vec2 target = alongRoute(place, look, &along);
    while (look > least && along.bend > kBendTolerance) {
        look = std::max(least, look - 0.25f);
        target = alongRoute(place, look, &along);
    }
    const glm::vec2 d = target - rear;
    const float dist = glm::length(d);
    if (curvature) *curvature = 0.0f;
    if (dist < 0.01f) return 0.0f;
    // Positive to the right: x is right of a car facing +z.
    auto arcTo = [&](const glm::vec2& heading, const glm::vec2& to) {
        const glm::vec2 e = target - to;
        const float l = glm::length(e);
        return l < 0.01f ? 0.0f : 2.0f * (heading.y * e.x - heading.x * e.y) / (l * l);
    };
    // The arc from the rear axle to the target; on a smooth curve the part
    // of it that a car exactly on the curve would also be asked for is
    // replaced by the curve's own bend a moment ahead (the wheels take time
    // to turn), so it neither turns in early nor straightens early.
    float k = arcTo(forward, rear);
    if (!along.corner) {
        const float ahead =
            std::max(0.0f, glm::dot(rear - along.from, along.tangent)) + kSteerLag * v;
        k += bendAhead(along.index, ahead) - arcTo(along.tangent, along.from);
    }
    if (curvature) *curvature = std::abs(k);
    const float angle = glm::degrees(std::atan(wheelbase * k));
    return std::clamp(angle / std::max(car_->lockAt(speedKmh), 0.1f), -1.0f, 1.0f);
}

float Autopilot::gapSpeed(float distance) const {
    // The speed v at which the gap, followGap + followTime·v, plus the
    // braking distance v²/2a just fit into `distance`.
    const float room = distance - followGap;
    if (room <= 0.0f) return 0.0f;
    const float a = deceleration, t = followTime;
    return a * (-t + std::sqrt(t * t + 2.0f * room / a)) * kKmh;
}

bool Autopilot::lookAhead(const glm::vec2& pos, const glm::vec2& forward, float speedKmh,
                          Ahead& out) const {
    PhysicsWorld* physics = PhysicsWorld::of(world());
    if (!physics) return false;
    const float v = std::abs(speedKmh) / kKmh;
    const float reach =
        std::clamp(followGap + followTime * v + v * v / (2.0f * deceleration) + 8.0f, 12.0f, 70.0f);
    const SceneObject& carObject = car_->object();
    const float height = carObject.position().y + kRayHeight;
    auto at = [height](const glm::vec2& p) { return glm::vec3(p.x, height, p.y); };
    // Up to three rays along the route ahead, from just past the bumper: a
    // bend is followed, a car in the next lane is not in the way.
    glm::vec3 from = at(pos + forward * (front_ + 0.2f));
    const Place place = placeOf(pos);
    float travelled = 0.2f;
    for (int k = 1; k <= 3; ++k) {
        const glm::vec3 to =
            at(alongRoute(place, front_ + 0.2f + reach * static_cast<float>(k) / 3.0f));
        const glm::vec3 ray = to - from;
        const float len = glm::length(ray);
        if (len > 0.05f) {
            if (auto hit = physics->raycast(from, ray, len, kAllLayers, false)) {
                SceneObject* o = hit->object.get();
                // The ground rising ahead ends the view; the car's own shapes are not in it.
                if (hit->normal.y > 0.7f || within(o, &carObject)) return false;
                out.distance = travelled + hit->distance;
                out.object = o;
                return true;
            }
        }
        travelled += len;
        from = to;
    }
    return false;
}

void Autopilot::watchBlocker(const Ahead& ahead, bool blocked, float speedKmh, float dt,
                             double now) {
    SceneObject* o = blocked ? ahead.object : nullptr;
    blockedBy = o ? o->path() : std::string();
    if (blocker_.get() != o) {
        blocker_ = Ref<SceneObject>(o);
        blockedFor_ = 0.0f;
    }
    if (!o || std::abs(speedKmh) >= kAtRestKmh || gapSpeed(ahead.distance) >= 0.5f) {
        blockedFor_ = 0.0f;  // not standing for it
        return;
    }
    blockedFor_ += dt;
    if (blockedFor_ < deadlockWait || passing_) return;
    // Face to face with a traffic car that waits for this one: it goes on
    // when the other is not standing in the lane ahead (a queue is waited for).
    TrafficController* other = o->getComponentInParent<TrafficController>();
    if (!other || !other->ApplyBrakes) return;
    const glm::vec2 theirs = flat(other->object().forward());
    const Place here = placeOf(flat(car_->object().position()));
    const glm::vec2 lane = alongRoute(here, front_ + ahead.distance + 1.0f) -
                           alongRoute(here, front_ + ahead.distance);
    if (glm::length(theirs) < 1e-3f || glm::length(lane) < 1e-3f) return;
    const float cosine = std::abs(glm::dot(glm::normalize(theirs), glm::normalize(lane)));
    if (cosine > std::cos(glm::radians(kInLaneAngle))) return;
    passing_ = Ref<SceneObject>(&other->object());
    passingSince_ = now;
    logInfo("autopilot: going on past '{}', which waits for it", other->object().path());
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
    blockedBy.clear();
    if (startTime_ >= 0.0) driveSeconds = static_cast<float>(world().time().time - startTime_);
    logInfo("autopilot: {} after {:.1f} s; level score {}", why, driveSeconds,
            gameplay ? gameplay->gameCurrentScore : 0);
}

void Autopilot::goOnToTheNextLevel() {
    if (!gameplay) return;
    // The rating prompt stands between the finish and the complete panel;
    // like a player who wants to drive on, the autopilot says "Later".
    if (SceneObject* rate = gameplay->rateUsPanel.get(); rate && rate->activeInHierarchy()) {
        promptShownFor_ += time().fixedDeltaTime;
        if (promptShownFor_ < std::max(playOnSeconds, kPromptSeconds)) return;
        promptShownFor_ = 0.0f;
        SceneObject* later = rate->find("Later");
        if (later && tap(later->getComponent<Button>()))
            logInfo("autopilot: answered the rating prompt with Later");
        return;
    }
    promptShownFor_ = 0.0f;
    if (!playOn) return;
    const CompletePanelScript* panel = gameplay->missionCompleteScript.get();
    SceneObject* next = panel ? panel->nxtBtn.get() : nullptr;
    // The last level has no Next: the demo stays on its panel.
    if (!next || !next->activeInHierarchy()) {
        nextShownFor_ = 0.0f;
        return;
    }
    nextShownFor_ += time().fixedDeltaTime;
    if (nextShownFor_ < playOnSeconds) return;
    nextShownFor_ = 0.0f;
    if (tap(next->getComponent<Button>())) logInfo("autopilot: on to the next level");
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
    float curvature = 0.0f;
    const float steerValue = steering(pos, forward, speed, &curvature);
    float target = targetSpeed(pos, speed);
    // A bend tighter than the route's speed allows for.
    if (curvature > 1e-3f)
        target = std::min(target, std::max(7.0f, std::sqrt(kSideAccel / curvature) * kKmh));

    // Whatever stands in the lane ahead: a gap that grows with speed.
    if (passing_) {
        const auto* other = passing_->getComponent<TrafficController>();
        if (!other || !other->ApplyBrakes || now - passingSince_ > kPassingFor) passing_.reset();
    }
    Ahead ahead;
    bool blocked = lookAhead(pos, forward, speed, ahead);
    if (blocked && passing_ && within(ahead.object, passing_.get())) {
        blocked = false;
        target = std::min(target, kPassingSpeed);
    }
    if (blocked) target = std::min(target, gapSpeed(ahead.distance));
    watchBlocker(ahead, blocked, speed, dt, now);

    // The road-end countdown: stand and let the game put the car back.
    if (const SceneObject* p = gm.respawningPanel.get(); p && p->activeInHierarchy()) target = 0.0f;

    const bool atHalt =
        halting &&
        (glm::length(point(waypoint) - pos) < route->reach + kStopShort ||
         glm::dot(pos - point(waypoint), point(waypoint) - segmentStart(waypoint)) > 0.0f);
    state = (atHalt || target < 0.5f) && std::abs(speed) < kAtRestKmh ? "stopped" : "driving";
    steer(std::abs(speed) < kAtRestKmh && atHalt ? 0.0f : steerValue);
    pedals(target, speed, atHalt || target < 0.5f);
}

bool Autopilot::jumped(const glm::vec2& pos, double now) const {
    if (lastPosTime_ < 0.0) return false;
    // Farther than the last speed could have carried it, with room to spare.
    const float elapsed =
        std::max(static_cast<float>(now - lastPosTime_), world().time().fixedDeltaTime);
    const float moved = glm::length(pos - lastPos_);
    if (moved > 2.0f + 2.0f * std::abs(lastSpeed_) / kKmh * elapsed) return true;
    // Or standing at the start again after being well away from it.
    return moved > 1.0f && glm::length(pos - start_) < 2.0f &&
           glm::length(lastPos_ - start_) > 10.0f;
}

void Autopilot::restartRoute(const glm::vec2& pos, const glm::vec2& forward) {
    // The point nearest ahead: the first, or the one ending the segment the
    // car now stands on.
    const size_t n = route->waypoints.size();
    size_t best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < n; ++i) {
        if (glm::dot(point(i) - pos, forward) <= 0.0f) continue;  // behind the car
        float t = 0.0f, d = glm::length(point(i) - pos);
        if (i > 0) {
            d = toSegment(pos, point(i - 1), point(i), &t);
            if (t <= 0.0f) continue;  // the segment begins ahead: the previous point first
        }
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    waypoint = static_cast<int32_t>(best);
    start_ = pos;
    buildPath();
    rested_ = false;
    stoodFor_ = 0.0f;
    blocker_.reset();
    blockedFor_ = 0.0f;
    passing_.reset();
    blockedBy.clear();
    // Indicators are set again on the way; one still on would mislead.
    GameplayManager& gm = *gameplay;
    if (gm.leftIn) tap(gm.leftIndicatorBtn.get());
    if (gm.rightIn) tap(gm.rightIndicatorBtn.get());
    indicated_ = static_cast<size_t>(-1);
    indicatedPassed_ = -1.0;
    ++respawns;
    logInfo("autopilot: the car was put back; the route begins again at waypoint {}", waypoint);
}

// A full-screen ad is up: wait for its close control and tap it, as a player
// would. True while the ad covers the game.
bool Autopilot::waitOutAd() {
    AdSdk* ads = world().service<AdSdk>();
    bool closed = false;
    if (!ads || !ads->waitOut(&closed)) return false;
    letGoAll();
    if (closed) logInfo("autopilot: closed the ad");
    return true;
}

void Autopilot::fixedUpdate() {
    if (on && waitOutAd()) return;
    if (!on) {
        letGoAll();
        lastPosTime_ = -1.0;  // where the car goes meanwhile is no jump
        if (state != "done" && state != "error") state = "off";
        return;
    }
    if (state == "done") {
        goOnToTheNextLevel();
        return;
    }
    if (state == "error") return;
    if (findGameplay()) {
        const SceneObject* panel = gameplay->controllerPanel.get();
        if (!panel || !panel->activeInHierarchy()) introductions();
    }
    if (!bind()) {
        if (state != "error") state = "waiting";
        return;
    }
    GameplayManager& gm = *gameplay;
    watchResults();
    watchSignals();
    if (gm.missionCompleted) {
        finish("reached the finish");
        return;
    }
    // Put back at a spawn point by the game: the route begins again.
    const glm::vec2 pos = flat(car_->object().position());
    const double now = world().time().time;
    if (jumped(pos, now)) {
        glm::vec2 forward = flat(car_->object().forward());
        forward = glm::length(forward) > 1e-4f ? glm::normalize(forward) : glm::vec2(0, 1);
        restartRoute(pos, forward);
    }
    lastPos_ = pos;
    lastPosTime_ = now;
    lastSpeed_ = car_->speedKmh();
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
        .field("playOn", &Autopilot::playOn)
        .field("playOnSeconds", &Autopilot::playOnSeconds)
        .field("careless", &Autopilot::careless)
        .field("breaks", &Autopilot::breaks)
        .field("carelessSpeed", &Autopilot::carelessSpeed)
        .field("deceleration", &Autopilot::deceleration)
        .field("speedZoneMargin", &Autopilot::speedZoneMargin)
        .field("followGap", &Autopilot::followGap)
        .field("followTime", &Autopilot::followTime)
        .field("deadlockWait", &Autopilot::deadlockWait)
        .field("gameplay", &Autopilot::gameplay)
        .field("route", &Autopilot::route)
        .field("waypoint", &Autopilot::waypoint)
        .field("state", &Autopilot::state)
        .field("results", &Autopilot::results)
        .field("driveSeconds", &Autopilot::driveSeconds)
        .field("respawns", &Autopilot::respawns)
        .field("blockedBy", &Autopilot::blockedBy);
}

}  // namespace rr
