#include "app/steps/AutopilotSteps.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/ScriptRunner.h"
#include "engine/core/JsonRead.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/platform/Store.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/driving/Autopilot.h"
#include "game/driving/GameplayManager.h"
#include "game/panels/CompletePanelScript.h"
#include "game/startup/SavedGame.h"

namespace rr {

namespace {

using nlohmann::json;

std::vector<std::string> ruleList(const json& step) {
    const json& v = step["breaks"];
    if (!v.is_array()) throw std::runtime_error("\"breaks\" must be a list of rule names");
    std::vector<std::string> out;
    for (const json& r : v) {
        const std::string name = r.is_string() ? r.get<std::string>() : "";
        if (name != "belt" && name != "stop" && name != "indicator" && name != "speed")
            throw std::runtime_error("\"breaks\": " + jsonExcerpt(r) +
                                     " is not one of \"belt\", \"stop\", \"indicator\", \"speed\"");
        out.push_back(name);
    }
    return out;
}

Component* parkingController(const World& world) {
    for (Component* c : world.findObjectsOfType<Component>(true)) {
        const TypeInfo* t = TypeRegistry::global().of(*c);
        if (t && t->name == "ParkingManager") return c;
    }
    return nullptr;
}

// After the last driving level (no Next on its panel), the demo goes on into
// the parking levels as a player choosing the parking mode would.
class DemoOnToParking : public Component {
public:
    float after = 6.0f;  // s the last level's panel shows first
    void fixedUpdate() override {
        // Kept while they live (there is one of each at a time), and looked
        // for again only when one is missing and the world has changed since
        // the last look: a search every step through the city's 5,000
        // objects cost a third of the demo's frame.
        if ((!pilot_ || !gm_) && seenVersion_ != world().structureVersion()) {
            seenVersion_ = world().structureVersion();
            pilot_ = world().findObjectOfType<Autopilot>(true);
            gm_ = world().findObjectOfType<GameplayManager>(true);
        }
        const Autopilot* pilot = pilot_.get();
        if (!pilot || pilot->state != "done") return;
        const GameplayManager* gm = gm_.get();
        const CompletePanelScript* panel = gm ? gm->missionCompleteScript.get() : nullptr;
        if (!panel || !panel->object().activeInHierarchy()) return;
        if (panel->nxtBtn && panel->nxtBtn->activeInHierarchy()) return;  // not the last level
        shownFor_ += time().fixedDeltaTime;
        if (shownFor_ < after || leaving_) return;
        leaving_ = true;
        if (world().sceneSource() && world().sceneSource()->buildIndexOf("ParkingScene") < 0) {
            logInfo("demo: the driving levels are done; there is no parking scene to go on to");
            return;
        }
        Store& store = savedGame(*this);
        store.setInt("Mode", 2);
        store.setInt("CurrentParkingLevel", 1);
        if (store.getInt("ParkingLockLevels") < 1) store.setInt("ParkingLockLevels", 1);
        logInfo("demo: the driving levels are done; on to the parking levels");
        world().loadScene("ParkingScene");
    }

private:
    float shownFor_ = 0.0f;
    bool leaving_ = false;
    uint64_t seenVersion_ = ~uint64_t{0};
    Ref<Autopilot> pilot_;
    Ref<GameplayManager> gm_;
};

void autopilotStep(ScriptRun& run, const json& step) {
    // Right after a loadScene step the scene comes with the next frame.
    for (int i = 0; i < 10 && run.world().hasPendingLoads() &&
                    !run.world().findObjectOfType<GameplayManager>(true) &&
                    !parkingController(run.world());
         ++i)
        run.runFrames(1);
    if (!run.world().findObjectOfType<GameplayManager>(true) && parkingController(run.world())) {
        if (step.contains("breaks"))
            throw std::runtime_error("\"breaks\" is for the driving autopilot; the parking one "
                                     "only drives carefully or carelessly");
        ParkingAutopilot& pilot = attachParkingAutopilot(run.world());
        if (step.contains("careless")) pilot.careless = script::flag(step, "careless", false);
        pilot.on = script::flag(step, "on", true);
        return;
    }
    Autopilot& pilot = attachAutopilot(run.world());
    if (step.contains("careless")) pilot.careless = script::flag(step, "careless", false);
    if (step.contains("breaks")) pilot.breaks = ruleList(step);
    pilot.on = script::flag(step, "on", true);
}

}  // namespace

Autopilot& attachAutopilot(World& world) {
    if (auto* existing = world.findObjectOfType<Autopilot>(true)) return *existing;
    auto* gm = world.findObjectOfType<GameplayManager>(true);
    if (!gm)
        throw std::runtime_error(
            "the autopilot drives in the driving scene; no GameplayManager is loaded (load "
            "\"GameScene\" first)");
    SceneObject& o = world.createObject("Autopilot", nullptr, gm->object().root().scene());
    return o.addComponent<Autopilot>();
}

bool parkingSceneLoaded(const World& world) {
    return parkingController(world) != nullptr;
}

ParkingAutopilot& attachParkingAutopilot(World& world) {
    if (auto* existing = world.findObjectOfType<ParkingAutopilot>(true)) return *existing;
    Component* pm = parkingController(world);
    if (!pm)
        throw std::runtime_error(
            "the parking autopilot drives in the parking scene; no ParkingManager is loaded "
            "(load \"ParkingScene\" first)");
    SceneObject& o = world.createObject("ParkingAutopilot", nullptr, pm->object().root().scene());
    return o.addComponent<ParkingAutopilot>();
}

const char* demoScene(bool parking) {
    return parking ? "ParkingScene" : "GameScene";
}

void prepareDemo(Game& game, bool parking) {
    Store& store = game.store();
    const GameOptions& o = game.options();
    store.setInt("Mode", parking ? 2 : 1);
    store.setInt("CurrentLevel", parking ? 1 : o.level.value_or(1));
    if (parking) store.setInt("CurrentParkingLevel", o.level.value_or(1));
    // A later level is open to the demo as it would be to a player who got there.
    const char* lockKey = parking ? "ParkingLockLevels" : "DrivingLockLevels";
    if (o.level && store.getInt(lockKey) < *o.level) store.setInt(lockKey, *o.level);
    if (o.graphics) store.setInt("GraphicQuality", *o.graphics);
    store.setInt("currentvehicle", 0);
    // What the menu would have set on a first run, where the demo's saved
    // game has nothing yet.
    const std::pair<const char*, int> firstRun[] = {
        {"DrivingLockLevels", 1}, {"ParkingLockLevels", 1}, {"ControlSettings", 1}, {"AutoGear", 0},
        {"SoundSetting", 1},      {"MusicSetting", 1},    {"GraphicQuality", 3}};
    for (const auto& [key, value] : firstRun)
        if (!store.hasKey(key)) store.setInt(key, value);
    World& world = game.world();
    world.onSceneLoaded.push_back([&world](Scene& scene) {
        if (scene.name == "ParkingScene") {
            ParkingAutopilot& pilot = attachParkingAutopilot(world);
            pilot.on = true;
            pilot.playOn = true;
            return;
        }
        if (scene.name != "GameScene") return;
        Autopilot& pilot = attachAutopilot(world);
        pilot.on = true;
        pilot.playOn = true;  // level after level, as long as there is a next one
        pilot.object().addComponent<DemoOnToParking>();
    });
}

void registerAutopilotSteps(ScriptSteps& steps) {
    steps.add("autopilot", {{"on", "careless", "breaks"}, autopilotStep});
}

}  // namespace rr
