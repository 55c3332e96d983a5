#pragma once

// The ghost: where the level has a best clean run kept, a see-through copy
// of the car drives that run beside the player, pose for pose along the
// run's track. It is only pictures: no collider, no body, no component that
// acts, so nothing can touch it or be touched by it, and nothing that looks
// for cars or zones finds it. Off unless the saved game's "GhostCar" is 1
// (the setting; a missing key reads 0, so it is off by default).
//
// A world system, like the recorder: it watches level scenes load, reads
// the best run once then (a refused file is logged and no ghost drives),
// builds the copy when the player's car is there and moves it in the render
// phase, after the frame's logic ran.

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/World.h"
#include "game/replay/RunFile.h"

namespace rr {

class Material;
class RunKeeper;
class Store;

inline constexpr std::string_view kGhostCarKey = "GhostCar";  // 1: the ghost drives

class GhostCar : public System {
public:
    GhostCar(World& world, Store& store, const RunKeeper& keeper);
    ~GhostCar() override;
    GhostCar(const GhostCar&) = delete;
    GhostCar& operator=(const GhostCar&) = delete;

    static GhostCar* of(const World& world) { return world.service<GhostCar>(); }

    // The ghost's object while one drives (null otherwise).
    SceneObject* ghost() const { return ghost_.get(); }
    // The run it drives (null when none).
    const RunRecord* run() const { return run_ ? &*run_ : nullptr; }

    void updateBegin(World&) override;
    void render(World&) override { place(); }
    void frameEnd(World&) override;

private:
    void sceneLoaded(Scene& scene);
    void build();
    void place();

    World& world_;
    Store& store_;
    const RunKeeper& keeper_;
    std::shared_ptr<GhostCar*> self_;
    std::optional<RunRecord> run_;
    int sceneHandle_ = 0;
    double startTime_ = 0.0;
    bool placed_ = false;
    Ref<SceneObject> ghost_;
    std::shared_ptr<Material> material_;
};

}  // namespace rr
