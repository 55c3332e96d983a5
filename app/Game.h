#pragma once

#include <filesystem>
#include <memory>
#include <string>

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
class PhysicsWorld;
}  // namespace rr

namespace rr {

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
    const GameOptions& options() const { return options_; }

    // Loads the first scene (--scene, else build index 0) at once.
    void start();
    // Runs frames at the fixed headless step.
    void runFrames(int count);
    static constexpr float kHeadlessStep = 1.0f / 60.0f;

    // The device the options describe: the code's profile, else --device,
    // else the defaults, with the flags on top.
    static DeviceProfile deviceProfileFor(const GameOptions& options);

private:
    GameOptions options_;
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
    Subscription screenFeed_;
};

}  // namespace rr
