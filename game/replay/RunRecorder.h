#pragma once

// Records every level run from the frame its scene loads (see RunFile.h for
// what a run holds). A world system: it samples the press-state controls at
// the start of each physics step and of the update phase, hears the UI's
// taps and the pointer's moves (UiTapListener), and at each frame's end asks the LevelWatch whether
// the run has ended. An ended run (finished or failed) goes to the
// RunKeeper, which writes it off the frame; a run left for another scene or
// restarted is dropped.
//
// While recording, a frame only appends a few small values to vectors whose
// room was taken when the run began, so recording costs no allocation spike
// and no disk access on the frame path.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/World.h"
#include "engine/ui/UiTaps.h"
#include "game/replay/LevelWatch.h"
#include "game/replay/RunFile.h"

namespace rr {

class CarController;
class PressControl;
class RunKeeper;
class Store;

// The hash of a car's tuning: a replay on a car that handles otherwise is
// told at once.
uint64_t handlingHash(const CarController& car);

class RunRecorder : public System, public UiTapListener {
public:
    // `keeper` may be null (nothing is kept; lastRun() still tells).
    RunRecorder(World& world, Store& store, RunKeeper* keeper);
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    static RunRecorder* of(const World& world) { return world.service<RunRecorder>(); }

    bool recording() const { return active_; }
    // The last run that ended, finished or failed (null before one has).
    const RunRecord* lastRun() const { return last_ ? &*last_ : nullptr; }
    // Where the last run that ended is kept (empty when it is not kept).
    const std::filesystem::path& lastFile() const { return lastFile_; }
    RunKeeper* keeper() const { return keeper_; }
    // The rule results of the run going on (or of the last one, once ended).
    const std::vector<RunRule>& currentRules() const;
    // Told of each run that ended, after it was handed to the keeper.
    std::function<void(const RunRecord&)> onRunEnded;

    void frameBegin(World&) override;
    void fixedStepBegin(World&) override { tick(); }
    void updateBegin(World&) override { tick(); }
    void frameEnd(World&) override;
    void tapped(Component& element, UiTap tap) override;
    void pointerMoved(glm::vec2 axes) override;

private:
    void sceneLoaded(Scene& scene);
    void begin(Scene& scene);
    void tick();
    void end();
    void pushFrame(float step);
    uint16_t elementIndex(Component& element);
    // The tick an input belongs to, and whether it came before that tick's
    // readings (between frames or before the frame's first tick).
    uint32_t inputTick(bool& before, bool& betweenFrames) const;

    World& world_;
    Store& store_;
    RunKeeper* keeper_;
    std::shared_ptr<RunRecorder*> self_;  // what the scene-load hook reaches us by
    World::ClockState lastClock_;
    bool active_ = false;
    bool inFrame_ = false;
    bool tickedThisFrame_ = false;
    bool hashTaken_ = false;
    int sceneHandle_ = 0;
    double startTime_ = 0.0;
    uint32_t frames_ = 0;
    int64_t lastCheckpointSecond_ = 0;
    double nextPose_ = 0.0;
    RunRecord run_;
    LevelWatch watch_;
    std::vector<Ref<PressControl>> controls_;
    struct Reading {
        bool known = false;
        bool pressed = false;
        float value = 0.0f;
        bool byHand = false;
    };
    std::vector<Reading> readings_;
    std::vector<std::pair<Ref<Component>, uint16_t>> elements_;
    std::optional<RunRecord> last_;
    std::filesystem::path lastFile_;
};

}  // namespace rr
