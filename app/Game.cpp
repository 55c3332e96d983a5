#include "app/Game.h"

#include "engine/core/Log.h"
#include "game/GameTypes.h"

namespace rr {

void registerAllTypes() { registerGameTypes(TypeRegistry::global()); }

Game::Game(const GameOptions& options, const std::filesystem::path& executable)
    : options_(options) {
    registerAllTypes();
    content_ = std::make_unique<ContentLibrary>(ContentLibrary::locate(options.content, executable));
    const std::filesystem::path storePath =
        options.store.empty() ? defaultStorePath() : options.store;
    store_ = Store::open(storePath);  // logs it when an unreadable file was kept aside
    world_ = std::make_unique<World>();
    world_->setSceneSource(content_.get());
    world_->provide<Store>(store_.get());
    world_->provide<ContentLibrary>(content_.get());
}

Game::~Game() {
    // Objects go before the store and the content they may still use.
    world_.reset();
}

void Game::start() {
    std::string first = options_.scene.empty() ? content_->nameOf(0) : options_.scene;
    if (first.empty()) throw ContentError(content_->root().string() + "/build.json lists no scenes");
    world_->loadSceneNow(first);
}

void Game::runFrames(int count) { world_->frames(count, kHeadlessStep); }

}  // namespace rr
