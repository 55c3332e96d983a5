#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/Options.h"
#include "engine/core/World.h"
#include "engine/platform/Store.h"
#include "engine/scene/ContentLibrary.h"

namespace rr {

// Registers every component type the content may name (engine and game).
void registerAllTypes();

// One running game: the world, its content and the player's store, wired
// together. Windowed and headless runs and scripts all start from here.
class Game {
public:
    // Throws ContentError (bad content) or StoreError (store unusable).
    Game(const GameOptions& options, const std::filesystem::path& executable);
    ~Game();

    World& world() { return *world_; }
    ContentLibrary& content() { return *content_; }
    Store& store() { return *store_; }
    const GameOptions& options() const { return options_; }

    // Loads the first scene (--scene, else build index 0) at once.
    void start();
    // Runs frames at the fixed headless step.
    void runFrames(int count);
    static constexpr float kHeadlessStep = 1.0f / 60.0f;

private:
    GameOptions options_;
    std::unique_ptr<ContentLibrary> content_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<World> world_;
};

}  // namespace rr
