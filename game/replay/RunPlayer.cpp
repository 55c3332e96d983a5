/*
 * Replays a recorded run by driving a World frame by frame and comparing what comes out. After
 * prepare() has set the store, clock and scene, each step() makes the taps that came between
 * frames and runs one world frame; during it the world calls tick() at each physics step and at
 * the update, then frameEnd(). tick_ and frame_ line the recorded lists up with the live run, and
 * each list is read through a cursor that only moves forward. Once finished_ is set, nextStep()
 * gives nothing and the callbacks do nothing.
 */
#include "game/replay/RunPlayer.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/input/PressControl.h"
#include "engine/platform/Store.h"
#include "engine/ui/Button.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiTaps.h"
#include "engine/vehicle/CarController.h"
#include "game/replay/ElementPath.h"
#include "game/replay/RunRecorder.h"

namespace rr {

namespace {

std::string vec(const glm::vec3& p) { return fmt::format("({:.3f}, {:.3f}, {:.3f})", p.x, p.y, p.z); }

}  // namespace

std::string describeOutcome(const RunOutcome& o) {
    std::string rules;
    for (const RunRule& r : o.rules)
        rules += fmt::format("{}{} {}", rules.empty() ? "" : "; ", r.followed ? "[tick]" : "[cross]",
                             r.text);
    return fmt::format("{}: score {}, {} rule results{}{}, finish time {:.2f} s, car at {}{}",
                       o.completed ? "completed" : o.failed ? "failed" : "not ended", o.score,
                       o.rules.size(), rules.empty() ? "" : ": ", rules, o.finishSeconds,
                       vec(o.carPosition), o.hits ? fmt::format(", {} hits", o.hits) : "");
}

RunPlayer::RunPlayer(World& world, RunRecord run)
    : world_(world), run_(std::move(run)), self_(std::make_shared<RunPlayer*>(this)) {
    frameCount_ = run_.frameCount();
    world_.addSystem(this);
    world_.provide<RunPlayer>(this);
    std::weak_ptr<RunPlayer*> self = self_;
    // The callback stays in the world's list after the player is gone, so it reaches the player
    // through a weak pointer to self_, which the destructor empties.
    world_.onSceneLoaded.push_back([self](Scene& scene) {
        if (auto p = self.lock(); p && *p) (*p)->sceneLoaded(scene);
    });
}

RunPlayer::~RunPlayer() {
    *self_ = nullptr;
    stopFeeding();
    world_.removeSystem(this);
    if (world_.service<RunPlayer>() == this) world_.provide<RunPlayer>(nullptr);
}

void RunPlayer::prepare(Store& store) {
    // Comes first because it may load the start-up scene; the recorded values and clock are then
    // set on top of what that load leaves behind.
    makePersistentObjects();
    for (const auto& [key, value] : run_.store) store.setInt(key, value);
    world_.restoreClock(run_.clock);
    world_.loadScene(run_.scene);
}

// The run began with the objects the start-up keeps across scenes (the ad
// manager and its overlay, the music); its taps on their buttons name them.
// The start-up scene is built so they are made as they were; its own
// objects go with the level's load, before they start.
void RunPlayer::makePersistentObjects() {
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& root : world_.persistentScene().roots) out.push_back(root->name());
        return out;
    };
    if (run_.persistent.empty() || run_.persistent == names()) return;
    const SceneSource* source = world_.sceneSource();
    const std::string startup = source ? source->nameOf(0) : std::string();
    if (!startup.empty() && startup != run_.scene) world_.loadSceneNow(startup);
    if (const std::vector<std::string> made = names(); made != run_.persistent)
        logWarning("replay: the run began with the kept objects {}, the replay with {}; taps on "
                   "them may find nothing",
                   fmt::join(run_.persistent, ", "), fmt::join(made, ", "));
}

std::optional<float> RunPlayer::nextStep() const {
    if (finished_ || runIndex_ >= run_.frames.size()) return std::nullopt;
    return run_.frames[runIndex_].step;
}

bool RunPlayer::step() {
    const std::optional<float> dt = nextStep();
    if (!dt) return false;
    // The step was read above, before the cursor moves. With 3 frames at 0.016 and then 1 at 0.02,
    // the third call moves on to the second entry, so the fourth frame gets 0.02.
    if (++runUsed_ >= run_.frames[runIndex_].count) {
        ++runIndex_;
        runUsed_ = 0;
    }
    // Counted before the frame runs, since frameEnd() compares it with checkpoints numbered from
    // 1.
    ++frame_;
    tapBetweenFrames();
    world_.frame(*dt);
    return true;
}

void RunPlayer::playToEnd() {
    while (step()) {
    }
}

double RunPlayer::seconds() const { return loaded_ ? world_.time().time - startTime_ : 0.0; }

std::optional<glm::vec3> RunPlayer::carPosition() { return watch_.carPosition(world_); }

void RunPlayer::sceneLoaded(Scene& scene) {
    // Takes only the first load of the run's scene as the active one. The start-up scene and a
    // later reload are passed over, so the tick count is not disturbed.
    if (loaded_ || scene.name != run_.scene || world_.activeScene() != &scene) return;
    loaded_ = true;
    startTime_ = run_.clock.time.time;
    if (!watch_.attach(world_)) {
        outOfStep_ = fmt::format("the scene {} has no level controller", run_.scene);
        finished_ = true;
        return;
    }
    controls_.clear();
    for (const std::string& path : run_.controls) {
        auto* control = dynamic_cast<PressControl*>(findElement(world_, path));
        if (!control) logWarning("replay: no control at {}; it reads as nobody left it", path);
        // Null entries are kept as well: Change::control is an index into this list, and leaving
        // one out would shift the rest.
        controls_.emplace_back(control);
    }
}

void RunPlayer::carReady() {
    CarController* car = watch_.car(world_);
    if (!car) return;
    carSeen_ = true;
    // Runs before the hash is taken, so a change it makes to the car's tuning shows up as changed
    // handling.
    if (onCarReady) onCarReady(world_);
    handlingChanged_ = handlingHash(*car) != run_.handlingHash;
    if (handlingChanged_)
        logWarning("replay: the car's handling differs from the run's; it may go out of step");
}

void RunPlayer::tap(const RunRecord::Tap& tap) {
    const std::string& path = run_.elements[tap.element];
    Component* element = findElement(world_, path);
    if (!element) {
        if (std::find(missing_.begin(), missing_.end(), path) == missing_.end()) {
            missing_.push_back(path);
            logWarning("replay: no element at {} to tap", path);
        }
        return;
    }
    switch (static_cast<UiTap>(tap.kind)) {
        case UiTap::Click:
            if (auto* b = dynamic_cast<Button*>(element)) b->click();
            break;
        case UiTap::Press:
        case UiTap::Release:
            if (auto* p = dynamic_cast<PointerEvents*>(element)) {
                PointerEvent e;
                e.phase = tap.kind == static_cast<uint8_t>(UiTap::Press) ? PointerPhase::Press
                                                                          : PointerPhase::Release;
                p->onPointer(e);
            }
            break;
    }
}

// Makes the taps recorded for the coming tick, whose number tick_ already holds. tapAt_ is not
// moved past them because the same tick may have other taps left for tick(); tappedBetween_ tells
// it which ones are done.
void RunPlayer::tapBetweenFrames() {
    if (!loaded_ || finished_) return;
    while (tapAt_ < run_.taps.size() && run_.taps[tapAt_].tick < tick_) ++tapAt_;  // never reached
    for (size_t i = tapAt_; i < run_.taps.size() && run_.taps[i].tick == tick_; ++i)
        if (run_.taps[i].before && run_.taps[i].betweenFrames) tap(run_.taps[i]);
    tappedBetween_ = tick_;
}

// Both hooks call this, so a frame with two physics steps uses three ticks. Say tick 40 has tap A
// from between frames, B before the readings and C after them: tapBetweenFrames() has made A, and
// here follow B, the control changes, the pointer move and C.
void RunPlayer::tick() {
    if (!loaded_ || finished_) return;
    const uint32_t t = tick_++;
    if (!carSeen_) carReady();
    while (tapAt_ < run_.taps.size() && run_.taps[tapAt_].tick < t) ++tapAt_;  // never reached
    // Taps from before the tick (those between frames were made before the
    // frame began), then the readings, then the taps of the phase.
    const bool madeBetween = tappedBetween_ == t;
    size_t i = tapAt_;
    // If the level loads inside a frame, tapBetweenFrames() returned early for that frame, so its
    // between-frame taps are made here instead.
    for (; i < run_.taps.size() && run_.taps[i].tick == t; ++i)
        if (run_.taps[i].before && !(madeBetween && run_.taps[i].betweenFrames))
            tap(run_.taps[i]);
    for (; change_ < run_.changes.size() && run_.changes[change_].tick <= t; ++change_) {
        const RunRecord::Change& c = run_.changes[change_];
        if (PressControl* control = controls_[c.control].get()) control->feed(c.pressed, c.value, c.byHand);
    }
    // A move reads until its frame ends: one of an earlier tick is spent.
    for (; move_ < run_.moves.size() && run_.moves[move_].tick <= t; ++move_)
        if (run_.moves[move_].tick == t)
            if (UiSystem* ui = world_.system<UiSystem>()) ui->feedPointerAxes(run_.moves[move_].axes);
    // Starts again from tapAt_ because the first loop passed over these taps; only afterwards does
    // the cursor move past the whole tick.
    for (i = tapAt_; i < run_.taps.size() && run_.taps[i].tick == t; ++i)
        if (!run_.taps[i].before) tap(run_.taps[i]);
    tapAt_ = i;
}

void RunPlayer::frameEnd(World& world) {
    if (!loaded_ || finished_) return;
    const double secs = seconds();
    const bool ended = watch_.poll(world, secs);
    while (checkpoint_ < run_.checkpoints.size() && run_.checkpoints[checkpoint_].frame < frame_)
        ++checkpoint_;
    if (checkpoint_ < run_.checkpoints.size() && run_.checkpoints[checkpoint_].frame == frame_) {
        const glm::vec3 want = run_.checkpoints[checkpoint_].position;
        const std::optional<glm::vec3> at = watch_.carPosition(world);
        const float off = at ? glm::length(*at - want) : INFINITY;
        // Written as a negation so that a NaN distance fails too; without a car the distance is
        // infinite. At 0.05, a car 4 cm off passes and one 6 cm off stops the replay.
        if (!(off <= kInStep)) {
            outOfStep_ = fmt::format(
                "out of step at {:.2f} s (frame {}): the car is at {}, the run had it at {} ({:.2f} "
                "m away); {}",
                secs, frame_, at ? vec(*at) : std::string("nowhere"), vec(want), off,
                // Only the handling is kept to compare: anything else is a guess.
                handlingChanged_ ? "the car's handling differs from the run's"
                                 : "the car handles as it did, so the build, a level or the "
                                   "rules may differ from the run's");
            finished_ = true;
            stopFeeding();
            return;
        }
        ++checkpoint_;
    }
    // A level ending at frame 580 of 600 is reported as 20 frames early, and one still going at
    // frame 600 as not ended. When both end in the same frame, outOfStep_ stays empty.
    if (frame_ >= frameCount_ || ended) {
        if (frame_ < frameCount_)
            outOfStep_ = fmt::format("out of step at {:.2f} s: the level ended {} frames early",
                                     secs, frameCount_ - frame_);
        else if (!ended)
            outOfStep_ = fmt::format("out of step at {:.2f} s: the run ended, the level did not",
                                     secs);
        finished_ = true;
        stopFeeding();
    }
}

std::string RunPlayer::differences() const {
    const RunOutcome& want = run_.outcome;
    const RunOutcome& got = watch_.outcome();
    std::string out;
    auto add = [&](const std::string& s) { out += (out.empty() ? "" : "; ") + s; };
    if (want.completed != got.completed || want.failed != got.failed)
        add(fmt::format("the run {} but the replay {}", want.completed ? "completed" : "failed",
                        got.completed ? "completed" : got.failed ? "failed" : "did not end"));
    // From here on the replay's value comes first and the run's second: "score 80 against 100" is
    // a replay that scored 80.
    if (want.score != got.score) add(fmt::format("score {} against {}", got.score, want.score));
    if (want.hits != got.hits) add(fmt::format("{} hits against {}", got.hits, want.hits));
    if (std::abs(want.finishSeconds - got.finishSeconds) > 1e-6)
        add(fmt::format("finish time {:.2f} s against {:.2f} s", got.finishSeconds,
                        want.finishSeconds));
    if (glm::length(want.carPosition - got.carPosition) > kInStep)
        add(fmt::format("car at {} against {}", vec(got.carPosition), vec(want.carPosition)));
    // Results are paired by index, so they are compared only when the counts match; one missing
    // result would otherwise shift the pairs after it. Only the text and the followed flag count,
    // not the time, speed or position.
    if (want.rules.size() != got.rules.size()) {
        add(fmt::format("{} rule results against {}", got.rules.size(), want.rules.size()));
    } else {
        for (size_t i = 0; i < want.rules.size(); ++i)
            if (want.rules[i].text != got.rules[i].text ||
                want.rules[i].followed != got.rules[i].followed)
                add(fmt::format("rule result {} \"{}\" against \"{}\"", i + 1, got.rules[i].text,
                                want.rules[i].text));
    }
    return out;
}

// Runs when frameEnd() finishes the replay and again from the destructor, so a player destroyed
// midway also lets its controls go. Entries whose path was not found are null and skipped.
void RunPlayer::stopFeeding() {
    for (const Ref<PressControl>& c : controls_)
        if (PressControl* p = c.get()) p->stopFeeding();
}

}  // namespace rr
