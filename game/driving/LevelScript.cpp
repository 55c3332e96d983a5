#include "game/driving/LevelScript.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/driving/GameplayManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

void setAll(const std::vector<Ref<SceneObject>>& objects, bool active) {
    for (const auto& o : objects)
        if (o) o->setActive(active);
}

// Switches a traffic group when it is not already in the wanted state. A
// group the level does not have keeps its flag.
void setGroup(const std::vector<Ref<SceneObject>>& group, bool& isOn, bool on) {
    if (group.empty() || isOn == on) return;
    setAll(group, on);
    isOn = on;
}

}  // namespace

void LevelScript::start() {
    if (auto* g = world().findObjectOfType<GameplayManager>()) gm = g;
    GameplayManager* g = gm.get();
    if (!g) {
        logWarning("LevelScript on '{}': no GameplayManager in the loaded scenes", object().path());
    } else {
        g->ls = this;
        if (tutorial || test) {
            // The introduction shows the empty route; the level's own objects
            // come back when driving begins.
            setAll(levelObjects, false);
            startSequence(StoppingCollider());
            g->Starts();
            // Test levels and lane tutorials start driving from their own
            // continue control or sequence.
            if (!test && !splineTutorial) invoke(&LevelScript::ReadyLevel, time);
        } else {
            if (g->loadingPanel) g->loadingPanel->setActive(false);
            ReadyLevel();
        }
    }
    TrafficReduceController();
}

// May run more than once (a skipped lane tutorial's own sequence calls it
// again later); it only stops once the level is finished.
void LevelScript::ReadyLevel() {
    GameplayManager* g = gm.get();
    if (!g || g->missionCompleted) return;
    cancelInvoke(&LevelScript::ReadyLevel);
    g->startlevel();
    DeactivateTutorialPanel();
    setAll(obj, false);
    setAll(tutsVehicles, false);
    setAll(levelObjects, true);
}

void LevelScript::DeactivateTutorialPanel() {
    GameplayManager* g = gm.get();
    if (!g) return;
    if (g->msgPanel) g->msgPanel->setActive(false);
    if (g->busCycleTutPanel) g->busCycleTutPanel->setActive(false);
}

Sequence LevelScript::StoppingCollider() {
    if (obj.empty()) co_return;
    // The long tutorial routes hold their stopping colliders longer.
    const int32_t level = savedGame(*this).getInt(keys::kCurrentLevel);
    const float period = (level == 1 || level == 2) ? 10.0f : level == 21 ? 15.0f : 1.0f;
    for (size_t i = 0; i < obj.size(); ++i) {
        co_await waitSeconds(period);
        if (i < obj.size() && obj[i]) obj[i]->setActive(false);
    }
}

void LevelScript::TrafficReduceController() {
    const int32_t quality = savedGame(*this).getInt(keys::kGraphicQuality);
    if (quality < 1 || quality > 5) return;
    setGroup(traffic1n2GB, traffic1n2GBBool, quality >= 3);
    setGroup(traffic3GB, traffic3GBBool, quality >= 4);
    setGroup(traffic6PlusGB, traffic6PlusGBBool, quality >= 5);
}

}  // namespace rr
