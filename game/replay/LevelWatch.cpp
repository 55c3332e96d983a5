/*
 * Follows a level from its controller's public state and gathers a RunOutcome from it. attach()
 * must find a controller first, since poll() has nothing to judge until driving_ or parking_ is
 * set. Each poll() takes in new rule results through pollRules(), then reads the score and the end
 * flags; once the run has ended the outcome is frozen. Results are found by comparing with what
 * the last poll saw, so a change that comes and goes between two polls is not noticed.
 */
#include "game/replay/LevelWatch.h"

#include "engine/physics/Collider.h"
#include "engine/platform/Store.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/PlayerScript.h"
#include "game/panels/FailPanelScript.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/ParkingPlayerScript.h"
#include "game/startup/StoreKeys.h"

namespace rr {

bool LevelWatch::isLevelScene(const std::string& scene) {
    return scene == "GameScene" || scene == "ParkingScene";
}

// The mode picks which level key is read: 2 takes the parking level, 3 the steering level and
// other values the driving level. The mode must therefore be read first.
void LevelWatch::describeRun(const Store& store, RunRecord& run) {
    run.mode = store.getInt(keys::kMode);
    run.level = store.getInt(run.mode == 2   ? keys::kCurrentParkingLevel
                             : run.mode == 3 ? keys::kCurrentSteeringLevel
                                             : keys::kCurrentLevel);
    run.car = store.getInt(keys::kCurrentVehicle);
    run.graphics = store.getInt(keys::kGraphicQuality);
}

bool LevelWatch::attach(World& world) {
    if (auto* gm = world.findObjectOfType<GameplayManager>()) {
        driving_ = Ref<GameplayManager>(gm);
        mode_ = 1;
        return true;
    }
    if (auto* pm = world.findObjectOfType<ParkingManager>()) {
        parking_ = Ref<ParkingManager>(pm);
        // The parking scene plays the parking (2) or the steering (3) mode.
        const Store* store = world.service<Store>();
        mode_ = store && store->getInt(keys::kMode) == 3 ? 3 : 2;
        return true;
    }
    return false;
}

CarController* LevelWatch::car(World& world) { return CarController::activePlayer(world, car_); }

std::optional<glm::vec3> LevelWatch::carPosition(World& world) {
    if (CarController* c = car(world)) return c->object().position();
    return std::nullopt;
}

// Gives the first live collider in the player's signColliders, or null while the car is in none.
// The PlayerScript is kept between calls and looked up again when the active car hangs under
// another root object, so a swapped car is not judged by the old car's zones.
Collider* LevelWatch::zoneOfCar(World& world) {
    if (!driving_) return nullptr;
    CarController* c = car(world);
    if (!c) return nullptr;
    PlayerScript* player = playerScript_.get();
    if (!player || &player->object().root() != &c->object().root()) {
        player = c->object().getComponentInChildren<PlayerScript>(true);
        playerScript_ = Ref<PlayerScript>(player);
    }
    if (!player) return nullptr;
    for (const Ref<Collider>& zone : player->signColliders)
        if (Collider* z = zone.get()) return z;
    return nullptr;
}

RunRule LevelWatch::ruleNow(World& world, double seconds) {
    RunRule rule;
    rule.seconds = seconds;
    if (CarController* c = car(world)) {
        rule.carPosition = c->object().position();
        rule.speedKmh = c->speedKmh();
    }
    return rule;
}

void LevelWatch::pollRules(World& world, double seconds) {
    if (GameplayManager* gm = driving_.get()) {
        // A rule is judged in its zone or as the car leaves it: the zone the
        // car was in last is the one that judged.
        if (Collider* zone = zoneOfCar(world)) lastZone_ = Ref<Collider>(zone);
        static const std::string kNothing;
        const Text* text = gm->ruleEvaluationText.get();
        // A missing text widget reads as empty text, which never counts as a result.
        const std::string& shown = text ? text->text : kNothing;
        // A result shows as new text, or as the same text again with the score moved.
        if (!shown.empty() && (shown != lastText_ || gm->gameCurrentScore != lastScore_)) {
            RunRule rule = ruleNow(world, seconds);
            rule.text = shown;
            if (const Image* sign = gm->signShowImage.get()) rule.sign = sign->sprite.path;
            const Image* tick = gm->checkImage.get();
            rule.followed = tick && tick->object().activeSelf();
            if (const Collider* zone = lastZone_.get()) rule.zone = zone->object().path();
            outcome_.rules.push_back(std::move(rule));
        }
        // Empty text is remembered too, so the same words shown again after the panel was cleared
        // count as a new result even if the score stayed put.
        if (shown != lastText_) lastText_ = shown;
        lastScore_ = gm->gameCurrentScore;
    } else if (ParkingManager* pm = parking_.get()) {
        const ParkingPlayerScript* p = pm->player.get();
        const int32_t chances = p ? p->countChances : 0;
        // The first poll fixes the starting chances; -1 means not yet read. With 3 at the start
        // and 2 now, 2 < 3 - 0 records one hit, and the next poll finds 2 < 3 - 1 false. A drop of
        // two within one poll adds 2 to hits but only one "Hit" rule.
        if (startChances_ < 0) startChances_ = chances;
        if (chances < startChances_ - outcome_.hits && !pm->levelEnded()) {
            outcome_.hits = startChances_ - chances;
            RunRule rule = ruleNow(world, seconds);
            rule.text = "Hit";
            rule.followed = false;
            outcome_.rules.push_back(std::move(rule));
        }
    }
}

bool LevelWatch::poll(World& world, double seconds) {
    if (ended_) return true;
    // Rules come before the end check, so a result that shows in the finishing frame is still in
    // the outcome.
    pollRules(world, seconds);
    bool completed = false, failed = false;
    if (GameplayManager* gm = driving_.get()) {
        completed = gm->missionCompleted;
        outcome_.score = gm->gameCurrentScore;
        level_ = gm->currentLevel;
    } else if (ParkingManager* pm = parking_.get()) {
        completed = pm->missionCompleted;
        failed = pm->levelEnded() && !completed;
        outcome_.score = pm->gameCurrentScore;
        level_ = pm->currentLevel;
    } else {
        return false;
    }
    if (!completed && !failed) return false;
    ended_ = true;
    outcome_.completed = completed;
    outcome_.failed = failed;
    outcome_.finishSeconds = seconds;
    if (auto p = carPosition(world)) outcome_.carPosition = *p;
    // Parking shows no rule text of its own, so completion adds a closing "Parked" result; it
    // comes after the car's position is stored because it copies it.
    if (completed && parking_) {
        RunRule parked;
        parked.seconds = seconds;
        parked.text = "Parked";
        parked.followed = true;
        parked.carPosition = outcome_.carPosition;
        outcome_.rules.push_back(std::move(parked));
    }
    return true;
}

}  // namespace rr
