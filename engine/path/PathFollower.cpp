/*
 * Moves its object along a spline by speed times frame time and calls named component operations
 * when an open path ends or a closed one completes a lap. update() advances and wraps or clamps
 * the distance, place() puts the object there, and only then does fire() run the events, so they
 * see the object in its new place. Events name their component and operation as text, which
 * problem() checks against the type registry.
 */
#include "engine/path/PathFollower.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace rr {

namespace {

// A follower far faster than its closed path is long would otherwise call its
// lap operations without end in one frame.
constexpr int kMaxLapsPerFrame = 16;

}  // namespace

// Returns an empty string when the event's type, operation and argument fit together. The target
// is not checked here; fire() looks it up when the event is due.
std::string PathFollower::problem(const PathEvent& event) {
    const TypeInfo* type = TypeRegistry::global().find(event.component);
    if (!type) return "no component type '" + event.component + "'";
    const OpInfo* op = type->op(event.op);
    if (!op) return event.component + " has no operation '" + event.op + "'";
    if (!op->takesInt && event.arg != 0)
        return event.component + "." + event.op + " takes no argument, but arg is " +
               std::to_string(event.arg);
    return {};
}

void PathFollower::awake() {
    // Content mistakes show at load, not when the end is reached minutes later.
    for (auto* list : {&onEnd, &onLap})
        for (size_t i = 0; i < list->size(); ++i) {
            const std::string why = problem((*list)[i]);
            if (!why.empty())
                logError("PathFollower on '{}': {}[{}]: {}", object().path(),
                         list == &onEnd ? "onEnd" : "onLap", i, why);
        }
}

void PathFollower::fire(const std::vector<PathEvent>& events, const char* list) {
    // A copy: an operation may change the list it was called from.
    const std::vector<PathEvent> calls = events;
    for (size_t i = 0; i < calls.size(); ++i) {
        const PathEvent& e = calls[i];
        if (!problem(e).empty()) continue;  // reported at awake
        // Resolved anew for each event, since an earlier operation in the list may have changed
        // what is there.
        SceneObject* target = e.target.get();
        Component* c = target ? target->getComponent(e.component) : nullptr;
        if (!c) {
            logWarning("PathFollower on '{}': {}[{}] ({}.{}): {}; skipped", object().path(), list,
                       i, e.component, e.op,
                       target ? "'" + target->path() + "' has no " + e.component
                              : std::string("the target is missing"));
            continue;
        }
        const TypeInfo* type = TypeRegistry::global().find(e.component);
        const std::optional<int> arg =
            type->op(e.op)->takesInt ? std::optional<int>(e.arg) : std::nullopt;
        world().guarded(*c, "path event", [&] { type->call(*c, e.op, arg); });
    }
}

void PathFollower::place() {
    SplinePath* p = path.get();
    if (!p) return;
    const CatmullRomSpline& curve = p->curve();
    const glm::vec3 at = curve.pointAt(distance);
    glm::vec3 dir = curve.tangentAt(distance);
    // With negative speed the object travels against the tangent, so it is turned to face the way
    // it moves.
    if (speed < 0.0f) dir = -dir;
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    // Straight up or down the facing is undefined: keep the one it has.
    if (faceAlong && glm::length(dir) > 0.5f && std::abs(glm::dot(dir, up)) < 0.9999f)
        object().setPositionAndRotation(at, glm::quatLookAtLH(dir, up));
    else
        object().setPosition(at);
}

// Clearing ended_ is what lets onEnd fire again. The enabled state is left as it is.
void PathFollower::restart() {
    distance = 0.0f;
    ended_ = false;
    laps_ = 0;
    place();
}

void PathFollower::reset() {
    restart();
    setEnabled(false);
}

void PathFollower::update() {
    SplinePath* p = path.get();
    if (!p) {
        if (!warnedNoPath_) logWarning("PathFollower on '{}' has no path", object().path());
        warnedNoPath_ = true;
        return;
    }
    const float dt = time().deltaTime;
    if (dt <= 0.0f) return;
    const float length = p->length();
    // Also keeps the divisions by length below from dividing by zero.
    if (length <= 0.0f) {
        place();
        return;
    }
    distance += speed * dt;
    if (!p->closed) {
        distance = std::clamp(distance, 0.0f, length);
        place();
        if (distance >= length && !ended_) {
            // Set before firing, so an operation that calls restart() is not overruled afterwards.
            ended_ = true;
            fire(onEnd, "onEnd");
        }
        return;
    }
    int laps = 0;
    if (distance >= length) {
        // On a path of length 10, distance 34 gives 3 laps and leaves 4.
        laps = static_cast<int>(std::floor(distance / length));
        distance -= static_cast<float>(laps) * length;
    } else if (distance < 0.0f) {
        // Going backwards, -3 on a length of 10 becomes 7. No lap is counted and onLap does not
        // fire.
        distance -= std::floor(distance / length) * length;
    }
    place();
    // Counts the laps in full even when the calls are capped: 20 laps in one frame add 20 but fire
    // onLap 16 times.
    laps_ += laps;
    for (int i = 0; i < std::min(laps, kMaxLapsPerFrame); ++i) fire(onLap, "onLap");
}

}  // namespace rr
