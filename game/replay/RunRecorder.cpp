/*
 * Builds a RunRecord while a level is driven: begin() stores the starting state, the frame and
 * tick hooks append to it, and end() offers it to the keeper and then moves it into last_. A frame
 * runs from frameBegin() through its ticks to frameEnd(), where the outcome is polled. Taps and
 * pointer moves may come inside or between frames, and inputTick() gives them their tick number.
 * active_ gates the recording; outside a run the hooks just keep the frame flags and lastClock_ up
 * to date, which the next begin() relies on.
 */
#include "game/replay/RunRecorder.h"

#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/input/PressControl.h"
#include "engine/platform/Store.h"
#include "engine/vehicle/CarController.h"
#include "game/replay/ElementPath.h"
#include "game/replay/RunKeeper.h"

namespace rr {

namespace {

// Room taken when a run begins: a few minutes of driving without growing.
constexpr size_t kFrameRoom = 16384;  // a window changes its step nearly every frame
constexpr size_t kChangeRoom = 16384;
constexpr size_t kTapRoom = 256;
constexpr size_t kMoveRoom = 4096;  // a drag moves the pointer every frame
constexpr size_t kCheckpointRoom = 600;
constexpr size_t kPoseRoom = 6000;

}  // namespace

// Xors in each byte and then multiplies, so the result depends on the order of the values as well
// as on the values themselves. Moving or adding a field here changes the hash of an unchanged car,
// and runs kept earlier would no longer match it.
uint64_t handlingHash(const CarController& car) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    const float tuning[] = {car.motorForce,          car.topSpeed,         car.reverseTopSpeed,
                            car.brakeForce,          car.handBrakeForce,   car.rollingResistance,
                            car.maxSteerAngle,       car.cornering,        car.highSpeedSteerAngle,
                            car.steerSpeed,          car.steerRampTime,    car.steerReturnTime,
                            car.grip,                car.suspensionStiffness,
                            car.suspensionDamping,   car.suspensionCompression,
                            car.rollInfluence};
    mix(tuning, sizeof(tuning));
    const float byHand[] = {car.keySteerRampTime, car.keySteerReturnTime, car.keyCornering,
                            car.keyGasRampTime,   car.keyBrakeRampTime,   car.keyBrakeShare};
    mix(byHand, sizeof(byHand));
    for (const glm::vec2& p : car.torqueCurve) mix(&p, sizeof(p));
    mix(&car.driveType, sizeof(car.driveType));
    // Mixing a byte set to 0 or 1 keeps the hash independent of how a bool is stored.
    const uint8_t semi = car.semiAutomatic ? 1 : 0;
    mix(&semi, 1);
    return h;
}

RunRecorder::RunRecorder(World& world, Store& store, RunKeeper* keeper)
    : world_(world),
      store_(store),
      keeper_(keeper),
      self_(std::make_shared<RunRecorder*>(this)),
      lastClock_(world.clockState()) {
    world_.addSystem(this);
    world_.provide<UiTapListener>(this);
    world_.provide<RunRecorder>(this);
    // The hook stays in the world's list after this recorder is gone, so it holds a weak pointer
    // and does nothing once that pointer has expired or its target is null.
    std::weak_ptr<RunRecorder*> self = self_;
    world_.onSceneLoaded.push_back([self](Scene& scene) {
        if (auto p = self.lock(); p && *p) (*p)->sceneLoaded(scene);
    });
}

RunRecorder::~RunRecorder() {
    *self_ = nullptr;
    world_.removeSystem(this);
    // A service is withdrawn only while it still points here, so a recorder provided later keeps
    // its place.
    if (world_.service<UiTapListener>() == this) world_.provide<UiTapListener>(nullptr);
    if (world_.service<RunRecorder>() == this) world_.provide<RunRecorder>(nullptr);
}

// The reference points into watch_ or last_, so its contents change when a new run begins or
// another run ends.
const std::vector<RunRule>& RunRecorder::currentRules() const {
    if (active_ || !last_) return watch_.outcome().rules;
    return last_->outcome.rules;
}

// Leaves the run alone, drops it or starts a new one. A dropped run does not pass through end(),
// so it reaches neither last_ nor the keeper.
void RunRecorder::sceneLoaded(Scene& scene) {
    if (scene.persistent || scene.dormant) return;
    // An additive scene on top of a level keeps the run going.
    if (active_ && world_.activeScene() && world_.activeScene()->handle == sceneHandle_) return;
    active_ = false;  // left or restarted: that run is dropped
    if (LevelWatch::isLevelScene(scene.name) && world_.activeScene() == &scene) begin(scene);
}

void RunRecorder::begin(Scene& scene) {
    // Attaching a local watch first means that a failed attach leaves watch_ and run_ as they
    // were.
    LevelWatch watch;
    if (!watch.attach(world_)) return;
    watch_ = std::move(watch);
    run_ = RunRecord{};
    run_.scene = scene.name;
    LevelWatch::describeRun(store_, run_);
    run_.mode = watch_.mode();
    run_.store = store_.snapshot();
    // This is the clock from the end of the previous frame. It pairs with pushFrame() below: the
    // state before the loading frame, then that frame's step.
    run_.clock = lastClock_;
    run_.frames.reserve(kFrameRoom);
    run_.changes.reserve(kChangeRoom);
    run_.taps.reserve(kTapRoom);
    run_.moves.reserve(kMoveRoom);
    for (const auto& root : world_.persistentScene().roots) run_.persistent.push_back(root->name());
    run_.checkpoints.reserve(kCheckpointRoom);
    run_.track.reserve(kPoseRoom);

    // controls_, readings_ and run_.controls share one index, which is what a recorded change
    // refers to. The controls are gathered once, so one created later in the run is not sampled.
    controls_.clear();
    world_.forEachObject([&](SceneObject& o) {
        for (const auto& c : o.components())
            if (auto* control = dynamic_cast<PressControl*>(c.get())) {
                controls_.emplace_back(control);
                run_.controls.push_back(elementPath(*control));
            }
    });
    // Fresh readings have known == false, so the first tick records every control's state as the
    // starting point.
    readings_.assign(controls_.size(), Reading{});
    elements_.clear();
    sceneHandle_ = scene.handle;
    // The load happens inside this frame: its step counts as the run's first.
    startTime_ = lastClock_.time.time;
    frames_ = 0;
    hashTaken_ = false;
    nextPose_ = 0.0;
    lastCheckpointSecond_ = 0;
    active_ = true;
    // frameBegin() has already passed for this frame, before the new run existed, so the frame is
    // counted here.
    pushFrame(world_.time().unscaledDeltaTime);
}

// Equal steps in a row share one entry: 0.016, 0.016, 0.020 become {2, 0.016} and {1, 0.020},
// while frames_ reaches 3.
void RunRecorder::pushFrame(float step) {
    ++frames_;
    if (!run_.frames.empty()) {
        RunRecord::FrameRun& last = run_.frames.back();
        // Comparing bytes instead of float values lets a step join the count only when it is
        // exactly the same bit pattern.
        if (std::memcmp(&last.step, &step, sizeof(float)) == 0) {
            ++last.count;
            return;
        }
    }
    run_.frames.push_back({1, step});
}

void RunRecorder::frameBegin(World& world) {
    inFrame_ = true;
    tickedThisFrame_ = false;
    if (active_) pushFrame(world.time().unscaledDeltaTime);
}

void RunRecorder::tick() {
    if (!active_) return;
    // t is this tick's number and run_.ticks is now one past it; inputTick() depends on that.
    const uint32_t t = run_.ticks++;
    tickedThisFrame_ = true;
    // The level spawns the car as it starts, after its scene loaded.
    if (!hashTaken_)
        if (CarController* car = watch_.car(world_)) {
            run_.handlingHash = handlingHash(*car);
            hashTaken_ = true;
        }
    for (size_t i = 0; i < controls_.size(); ++i) {
        // A control whose Ref gives null reads as released with value 0, so its disappearance is
        // recorded once, like any other change.
        const PressControl* c = controls_[i].get();
        const bool pressed = c && c->pressed();
        const float value = c ? c->value() : 0.0f;
        const bool byHand = pressed && c->byHand();
        Reading& r = readings_[i];
        // Only changes are stored: a control held steadily from tick 10 and released at tick 51
        // gives two entries, not forty-two.
        if (r.known && r.pressed == pressed && r.byHand == byHand &&
            std::memcmp(&r.value, &value, sizeof(float)) == 0)
            continue;
        r = {true, pressed, value, byHand};
        run_.changes.push_back({t, static_cast<uint16_t>(i), pressed, value, byHand});
    }
}

// Returns the element's place in run_.elements and works out its path only at its first tap. Taps
// on A, B, A give 0, 1, 0 and store two paths.
uint16_t RunRecorder::elementIndex(Component& element) {
    for (const auto& [ref, index] : elements_)
        if (ref.get() == &element) return index;
    const auto index = static_cast<uint16_t>(run_.elements.size());
    run_.elements.push_back(elementPath(element));
    elements_.emplace_back(Ref<Component>(&element), index);
    return index;
}

// With run_.ticks at 12, a tap between frames belongs to tick 12 with before set. Once tick 12 has
// run, run_.ticks is 13, and a tap later in that frame still gets 12, with before cleared.
uint32_t RunRecorder::inputTick(bool& before, bool& betweenFrames) const {
    betweenFrames = !inFrame_;
    if (inFrame_ && tickedThisFrame_) {
        before = false;
        return run_.ticks - 1;
    }
    // Input between frames (or before this frame's first tick) comes before
    // the next tick's readings.
    before = true;
    return run_.ticks;
}

void RunRecorder::tapped(Component& element, UiTap tap) {
    if (!active_) return;
    RunRecord::Tap t;
    t.element = elementIndex(element);
    t.kind = static_cast<uint8_t>(tap);
    t.tick = inputTick(t.before, t.betweenFrames);
    run_.taps.push_back(t);
}

void RunRecorder::pointerMoved(glm::vec2 axes) {
    if (!active_) return;
    bool before = false, between = false;
    const uint32_t tick = inputTick(before, between);
    // Several moves before one tick: the last reading is what the tick sees.
    if (!run_.moves.empty() && run_.moves.back().tick == tick) {
        run_.moves.back().axes = axes;
        return;
    }
    run_.moves.push_back({tick, axes});
}

void RunRecorder::frameEnd(World& world) {
    inFrame_ = false;
    if (active_) {
        const double seconds = world.time().time - startTime_;
        const bool ended = watch_.poll(world, seconds);
        const auto second = static_cast<int64_t>(std::floor(seconds));
        // At most one checkpoint is taken per frame: going from 2.9 s to 5.1 s adds one, not
        // three. A run's end forces a last one even within the same second.
        if (second > lastCheckpointSecond_ || ended) {
            lastCheckpointSecond_ = std::max(second, lastCheckpointSecond_);
            if (auto p = watch_.carPosition(world)) run_.checkpoints.push_back({frames_, *p});
        }
        if (seconds >= nextPose_ || ended)
            if (CarController* car = watch_.car(world)) {
                run_.track.push_back({static_cast<float>(seconds), car->object().position(),
                                      car->object().rotation()});
                // The time moves on only after a pose was stored, so while there is no car the
                // next frame tries again.
                nextPose_ = seconds + RunRecord::kPoseInterval;
            }
        // This must stay after the checkpoint and pose above, because end() moves run_ away.
        if (ended) end();
    }
    // Taken in every frame, recording or not, because begin() needs the clock from before the
    // loading frame.
    lastClock_ = world.clockState();
}

void RunRecorder::end() {
    active_ = false;
    run_.outcome = watch_.outcome();
    // A watch that reports level 0 does not overwrite the level already in the run.
    run_.level = watch_.level() ? watch_.level() : run_.level;
    logInfo("runs: {} level {} {} after {:.2f} s, score {}, {} rule results", run_.scene,
            run_.level, run_.outcome.completed ? "finished" : "failed", run_.outcome.finishSeconds,
            run_.outcome.score, run_.outcome.rules.size());
    if (keeper_) {
        // Asked before keep(), so the warning is about an earlier run, not this one.
        if (std::string problem = keeper_->problem(); !problem.empty())
            logWarning("runs: the last run could not be kept: {}", problem);
        lastFile_ = keeper_->keep(run_);
    }
    // The keeper must have had run_ before this move; the listener then gets the copy in last_,
    // which stands until another run ends.
    last_ = std::move(run_);
    run_ = RunRecord{};
    if (onRunEnded) onRunEnded(*last_);
}

}  // namespace rr
