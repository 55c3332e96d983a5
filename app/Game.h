#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

#include "app/Options.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Store.h"
#include "engine/scene/ContentLibrary.h"

namespace rr {
class Assets;
class AudioSystem;
class UiSystem;
class GameServices;
class OutsideServices;
class PhysicsWorld;
class GlContext;
class GlRenderer;
class GhostCar;
class RunKeeper;
class RunRecorder;
}  // namespace rr

namespace rr {

// The analytics log: next to the saved game, in the data folder.
std::filesystem::path analyticsLogPath(const GameOptions& options);
// --funnel: the per-level funnel from that log. Returns the exit status.
int printFunnel(const GameOptions& options, std::ostream& out, std::ostream& err);

// Registers every component type the content may name (engine and game).
void registerAllTypes();
// Registers every script step kind the engine modules add.
void registerAllSteps();

// One running game: the world, its content and the player's store, wired
// together. Windowed and headless runs and scripts all start from here.
class Game {
public:
    // Throws ContentError (bad content), DeviceProfileError (bad device
    // profile) or StoreError (store unusable).
    Game(const GameOptions& options, const std::filesystem::path& executable);
    ~Game();

    World& world() { return *world_; }
    ContentLibrary& content() { return *content_; }
    Store& store() { return *store_; }
    Device& device() { return *device_; }
    UiSystem& ui() { return *ui_; }
    GameServices& services() { return *services_; }
    // The ad SDK, consent service, app pause and resume, analytics log.
    OutsideServices& outside() { return *outside_; }
    Assets& assets() { return *assets_; }
    AudioSystem& audio() { return *audio_; }
    const GameOptions& options() const { return options_; }
    // Where the log stood when this game began to start up, so that reports
    // and summaries include what start-up said (a damaged store, a file kept
    // aside).
    uint64_t logStart() const { return logStart_; }
    // logStart() the first time, so the first script's report has the
    // start-up lines; where the log is now after that.
    uint64_t takeLogStart() {
        return std::exchange(startupLogTaken_, true) ? Log::get().sequence() : logStart_;
    }
    uint64_t warningsAtStart() const { return warningsAtStart_; }
    uint64_t errorsAtStart() const { return errorsAtStart_; }

    // Sets the engine's quality level from the saved game's graphics step
    // (start() does; a replay does once it has the run's saved game).
    void applyStoredQuality();
    // Null in a replay and with a read-only saved game.
    RunRecorder* recorder() { return recorder_.get(); }
    RunKeeper* runKeeper() { return runKeeper_.get(); }

    // Loads the first scene (--scene, else build index 0) at once.
    void start();
    // Runs frames at the fixed headless step.
    void runFrames(int count);
    static constexpr float kHeadlessStep = 1.0f / 60.0f;

    // The device the options describe: the code's profile, else --device,
    // else the defaults, with the flags on top.
    static DeviceProfile deviceProfileFor(const GameOptions& options);

    // ---- drawing ----
    // Makes a GL context and a renderer that draws every frame from then on.
    // `window`: a visible window sized for the device (fitted to the display),
    // else a hidden one, which on a machine without a display is SDL's
    // offscreen driver. Throws GlContextError when no context can be made.
    // A second call returns the renderer there is.
    GlRenderer& startRendering(bool window);
    // Null until startRendering.
    GlRenderer* renderer() { return renderer_.get(); }
    GlContext* glContext() { return gl_.get(); }
    // Makes the device's screen (and so the UI) the size of what the window
    // shows; logs and keeps the old size when the device cannot be that size.
    void feedDrawableSize();

private:
    uint64_t logStart_ = Log::get().sequence();
    uint64_t warningsAtStart_ = Log::get().countOf(LogLevel::Warning);
    uint64_t errorsAtStart_ = Log::get().countOf(LogLevel::Error);
    bool startupLogTaken_ = false;

    GameOptions options_;
    bool profileNamesQuality_ = false;
    std::unique_ptr<ContentLibrary> content_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<Assets> assets_;
    std::unique_ptr<AudioSystem> audio_;
    // Declared after what they use and destroyed before it: the world first.
    std::unique_ptr<World> world_;
    std::unique_ptr<UiSystem> ui_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<GameServices> services_;
    std::unique_ptr<OutsideServices> outside_;
    Subscription screenFeed_;
    std::unique_ptr<RunKeeper> runKeeper_;
    std::unique_ptr<RunRecorder> recorder_;
    std::unique_ptr<GhostCar> ghost_;
    // Removed from the world and gone before the world goes.
    std::unique_ptr<GlContext> gl_;
    std::unique_ptr<GlRenderer> renderer_;
};

}  // namespace rr
