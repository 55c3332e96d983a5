#pragma once

// Reads a level run from outside its controller, for the recorder and for a
// replay alike (so both judge a run the same way): which level the scene
// plays, the player's car, each rule result as the result panel shows it,
// and how the run ends. Driving ends at the finish; parking at completion or
// failure. Polled once a frame, at the frame's end.

#include <optional>
#include <string>

#include "engine/core/Ref.h"
#include "game/replay/RunFile.h"

namespace rr {

class CarController;
class Collider;
class GameplayManager;
class ParkingManager;
class PlayerScript;
class Store;
class World;

class LevelWatch {
public:
    // The level scenes a run is kept for.
    static bool isLevelScene(const std::string& scene);

    // Looks for the scene's level controller; false when there is none.
    bool attach(World& world);
    int32_t mode() const { return mode_; }
    int32_t level() const { return level_; }
    // What the store says the run plays (mode, level, car, graphics step).
    static void describeRun(const Store& store, RunRecord& run);

    CarController* car(World& world);
    std::optional<glm::vec3> carPosition(World& world);

    // Takes in what changed since the last poll; true once the run has ended
    // (then `outcome` is final). `seconds` is the run's time.
    bool poll(World& world, double seconds);
    const RunOutcome& outcome() const { return outcome_; }

private:
    void pollRules(World& world, double seconds);
    RunRule ruleNow(World& world, double seconds);
    Collider* zoneOfCar(World& world);

    Ref<GameplayManager> driving_;
    Ref<ParkingManager> parking_;
    Ref<CarController> car_;
    Ref<PlayerScript> playerScript_;
    int32_t mode_ = 0;
    int32_t level_ = 0;
    int32_t startChances_ = -1;
    std::string lastText_;
    Ref<Collider> lastZone_;
    int32_t lastScore_ = 0;
    bool ended_ = false;
    RunOutcome outcome_;
};

}  // namespace rr
