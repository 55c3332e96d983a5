#pragma once

// Plays a kept run again in a world of its own: the saved game as the run
// found it (in a store that is not the player's), the clock as the level's
// first frame found it, then frame after frame the recorded real steps, with
// each press-state control fed the recorded reading, each recorded tap
// made again and each pointer move read again at the tick it came at. The
// objects the start-up kept across scenes are made first when the run had
// them. The player's own input is not fed
// meanwhile (the window locks it). At every recorded checkpoint the car must
// stand where it stood; one that does not stops the replay as out of step,
// with the time. At the last frame the outcome is compared with the
// recorded one.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/World.h"
#include "game/replay/LevelWatch.h"
#include "game/replay/RunFile.h"

namespace rr {

class PressControl;
class Store;

class RunPlayer : public System {
public:
    // How far the car may stand from a checkpoint and still be in step (m).
    static constexpr float kInStep = 0.05f;

    RunPlayer(World& world, RunRecord run);
    ~RunPlayer() override;
    RunPlayer(const RunPlayer&) = delete;
    RunPlayer& operator=(const RunPlayer&) = delete;

    static RunPlayer* of(const World& world) { return world.service<RunPlayer>(); }

    // Writes the run's saved-game values into `store` (which must not be
    // the player's own), sets the clock and asks for the level's scene.
    void prepare(Store& store);

    // The real step of the next frame to run, or none once the run is over
    // (played to its end, or stopped out of step).
    std::optional<float> nextStep() const;
    // Runs the next frame; false when there is none.
    bool step();
    // Runs it to the end.
    void playToEnd();

    const RunRecord& run() const { return run_; }
    uint32_t frame() const { return frame_; }
    double seconds() const;  // run time reached
    bool finished() const { return finished_; }
    // Empty while in step; else what went out of step, and when.
    const std::string& outOfStep() const { return outOfStep_; }
    // The outcome as this replay saw it (complete once finished()).
    const RunOutcome& outcome() const { return watch_.outcome(); }
    // Differences between the recorded outcome and this one (empty: the same).
    std::string differences() const;
    // The handling the run was recorded with differs from the car's now.
    bool handlingChanged() const { return handlingChanged_; }
    // Paths of the elements the run tapped that this replay did not find.
    const std::vector<std::string>& missing() const { return missing_; }
    // The car's position, when there is a car.
    std::optional<glm::vec3> carPosition();

    // Called once the level has spawned the player's car, before the car's
    // first step (tests change the car here).
    std::function<void(World&)> onCarReady;

    void fixedStepBegin(World&) override { tick(); }
    void updateBegin(World&) override { tick(); }
    void frameEnd(World&) override;

private:
    void sceneLoaded(Scene& scene);
    void tick();
    // Makes the taps that came between the last frame and this one, before
    // the frame reads its clock (as they came live).
    void tapBetweenFrames();
    void tap(const RunRecord::Tap& tap);
    void stopFeeding();
    void carReady();
    void makePersistentObjects();

    World& world_;
    RunRecord run_;
    std::shared_ptr<RunPlayer*> self_;
    LevelWatch watch_;
    bool loaded_ = false;
    bool finished_ = false;
    bool handlingChanged_ = false;
    bool carSeen_ = false;
    uint32_t frame_ = 0;
    uint32_t frameCount_ = 0;
    size_t runIndex_ = 0;   // into run_.frames
    uint32_t runUsed_ = 0;  // frames of that run played
    uint32_t tick_ = 0;
    std::optional<uint32_t> tappedBetween_;  // the tick whose between-frame taps are made
    size_t change_ = 0, tapAt_ = 0, move_ = 0, checkpoint_ = 0;
    double startTime_ = 0.0;
    std::vector<Ref<PressControl>> controls_;
    std::vector<std::string> missing_;  // elements not found (told once each)
    std::string outOfStep_;
};

// Describes a replay's result on one line, as the level showed it: score,
// rules, finish time and the car's final position.
std::string describeOutcome(const RunOutcome& outcome);

}  // namespace rr
