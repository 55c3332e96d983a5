#include "app/steps/AutopilotSteps.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/ScriptRunner.h"
#include "engine/core/JsonRead.h"
#include "engine/core/World.h"
#include "game/driving/Autopilot.h"
#include "game/driving/GameplayManager.h"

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

void autopilotStep(ScriptRun& run, const json& step) {
    // Right after a loadScene step the scene comes with the next frame.
    for (int i = 0; i < 10 && run.world().hasPendingLoads() &&
                    !run.world().findObjectOfType<GameplayManager>(true);
         ++i)
        run.runFrames(1);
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

void prepareDemo(Game& game) {
    Store& store = game.store();
    store.setInt("Mode", 1);
    store.setInt("CurrentLevel", 1);
    store.setInt("currentvehicle", 0);
    // What the menu would have set on a first run, where the demo's saved
    // game has nothing yet.
    const std::pair<const char*, int> firstRun[] = {
        {"DrivingLockLevels", 1}, {"ControlSettings", 1}, {"AutoGear", 0},
        {"SoundSetting", 1},      {"MusicSetting", 1},    {"GraphicQuality", 3}};
    for (const auto& [key, value] : firstRun)
        if (!store.hasKey(key)) store.setInt(key, value);
    World& world = game.world();
    world.onSceneLoaded.push_back([&world](Scene& scene) {
        if (scene.name != "GameScene") return;
        Autopilot& pilot = attachAutopilot(world);
        pilot.on = true;
        pilot.playOn = true;  // level after level, as long as there is a next one
    });
}

void registerAutopilotSteps(ScriptSteps& steps) {
    steps.add("autopilot", {{"on", "careless", "breaks"}, autopilotStep});
}

}  // namespace rr
