/*
 * Builds a see-through copy of the player's car and poses it from the recorded best run of the
 * level. sceneLoaded() reads and checks the run, updateBegin() builds the copy once a player car
 * exists, and frameEnd() drops both when the active scene changes. run_ being set is what tells
 * the later steps that there is a ghost to show.
 */
#include "game/replay/GhostCar.h"

#include <glm/gtx/matrix_decompose.hpp>

#include "engine/core/Log.h"
#include "engine/platform/Store.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/vehicle/CarController.h"
#include "game/replay/LevelWatch.h"
#include "game/replay/RunKeeper.h"

namespace rr {

GhostCar::GhostCar(World& world, Store& store, const RunKeeper& keeper)
    : world_(world), store_(store), keeper_(keeper), self_(std::make_shared<GhostCar*>(this)) {
    world_.addSystem(this);
    world_.provide<GhostCar>(this);
    std::weak_ptr<GhostCar*> self = self_;
    // The callback holds a weak pointer to self_ instead of this, so a scene loaded after the
    // ghost's destruction finds nothing to call.
    world_.onSceneLoaded.push_back([self](Scene& scene) {
        if (auto p = self.lock(); p && *p) (*p)->sceneLoaded(scene);
    });
}

GhostCar::~GhostCar() {
    *self_ = nullptr;
    world_.removeSystem(this);
    if (world_.service<GhostCar>() == this) world_.provide<GhostCar>(nullptr);
}

void GhostCar::sceneLoaded(Scene& scene) {
    if (scene.persistent || scene.dormant || world_.activeScene() != &scene) return;
    // Cleared before the checks, so each early return below leaves no run from the previous level.
    run_.reset();
    ghost_ = Ref<SceneObject>();
    if (!LevelWatch::isLevelScene(scene.name) || store_.getInt(kGhostCarKey) != 1) return;
    LevelWatch watch;
    if (!watch.attach(world_)) return;
    RunRecord probe;
    LevelWatch::describeRun(store_, probe);
    const int32_t mode = watch.mode();
    const std::filesystem::path file = keeper_.bestRunPath(mode, probe.level);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;  // no clean run of this level yet
    try {
        RunRecord run = readRunFile(file);
        checkRunIsFor(run, mode, probe.level, "ghost " + file.string());
        if (run.track.empty()) return;
        run_ = std::move(run);
    } catch (const RunFileError& e) {
        logWarning("{}; no ghost drives", e.what());
        return;
    }
    sceneHandle_ = scene.handle;
    // Time zero is put one frame back: with the clock at 12.0 and a delta of 0.02 it is 11.98, so
    // at 12.5 the pose for 0.52 s is asked for.
    startTime_ = world_.clockState().time.time - world_.time().deltaTime;
    placed_ = false;
    logInfo("ghost: the best run of {} drives beside you ({:.1f} s)",
            RunKeeper::levelName(mode, probe.level), run_->outcome.finishSeconds);
}

void GhostCar::updateBegin(World&) {
    if (run_ && !ghost_) build();
}

void GhostCar::build() {
    CarController* car = CarController::activePlayer(world_);
    // No car yet is not a failure; updateBegin() tries again on the next frame.
    if (!car) return;
    if (!material_) {
        if (const ShaderInfo* seeThrough = findShader("Transparent")) {
            material_ = std::make_shared<Material>("ghost car", *seeThrough);
            material_->setColor({0.55f, 0.85f, 1.0f, 0.38f});
        }
    }
    SceneObject& root = world_.createObject("GhostCar");
    const glm::mat4 toCar = car->object().worldToLocal();
    // The car's pictures only: each mesh at its place on the car.
    std::vector<std::pair<const MeshRenderer*, const MeshFilter*>> parts;
    std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
        // An inactive object ends its whole branch, whereas a disabled renderer drops only its own
        // mesh and the children are still visited.
        if (!o.activeInHierarchy()) return;
        const auto* r = o.getComponent<MeshRenderer>();
        const auto* f = o.getComponent<MeshFilter>();
        if (r && f && r->enabled()) parts.emplace_back(r, f);
        for (const auto& c : o.children()) walk(*c);
    };
    walk(car->object());
    for (const auto& [renderer, filter] : parts) {
        SceneObject& part = world_.createObject(renderer->object().name(), &root);
        glm::vec3 scale, translation, skew;
        glm::quat rotation;
        glm::vec4 perspective;
        // Multiplying by toCar gives the part's place relative to the car, which becomes its local
        // pose under the root. Skew and perspective are computed but not used.
        glm::decompose(toCar * renderer->object().localToWorld(), scale, rotation, translation,
                       skew, perspective);
        part.setLocalPosition(translation);
        part.setLocalRotation(rotation);
        part.setLocalScale(scale);
        part.addComponent<MeshFilter>().mesh = filter->mesh;
        auto& r = part.addComponent<MeshRenderer>();
        r.castShadows = false;
        r.receiveShadows = false;
        // At least one slot, so a renderer without materials still gets the ghost material.
        const size_t slots = std::max<size_t>(renderer->materialCount(), 1);
        for (size_t i = 0; i < slots; ++i)
            if (material_) r.setMaterialInstance(i, material_);
    }
    ghost_ = Ref<SceneObject>(&root);
    logInfo("ghost: {} parts of {} drive the run{}", parts.size(), car->object().name(),
            material_ ? "" : " (no see-through shader: not drawn)");
    // Posed at once, so the new root does not stay at its creation place.
    place();
}

void GhostCar::place() {
    SceneObject* g = ghost_.get();
    if (!g || !run_) return;
    const auto pose = run_->poseAt(static_cast<float>(world_.time().time - startTime_));
    // When the run has no pose for this time the ghost keeps its last one.
    if (pose) g->setPositionAndRotation(pose->position, pose->rotation);
}

void GhostCar::frameEnd(World&) {
    // The level left: its objects (and so the ghost) are gone with its scene.
    if (run_ && (!world_.activeScene() || world_.activeScene()->handle != sceneHandle_)) {
        run_.reset();
        ghost_ = Ref<SceneObject>();
    }
}

}  // namespace rr
