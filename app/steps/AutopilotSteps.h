#pragma once

// The autopilots from scripts and the command line: the script step
// {"do": "autopilot", "on": true, "careless": false}, which takes the driving
// autopilot in the driving scene and the parking one in the parking scene, and
// `roadrules --demo` (docs/autopilot.md, docs/parking_levels.md).

namespace rr {

class Autopilot;
class Game;
class ParkingAutopilot;
class ScriptSteps;
class World;

void registerAutopilotSteps(ScriptSteps& steps);

// The scene's autopilot, made on an object "Autopilot" in the driving
// controller's scene when there is none. Throws std::runtime_error when no
// GameplayManager is loaded.
Autopilot& attachAutopilot(World& world);

// The parking scene's autopilot, made on an object "ParkingAutopilot" in the
// parking controller's scene when there is none. Throws std::runtime_error
// when no parking controller is loaded.
ParkingAutopilot& attachParkingAutopilot(World& world);
// Whether a parking controller (a "ParkingManager") is loaded.
bool parkingSceneLoaded(const World& world);

// Readies `game` for the demo before it starts: level 1 of the driving mode
// (or, with `parking`, of the parking mode) in the saved game, and the
// autopilots switched on whenever "GameScene" or "ParkingScene" loads; after
// the last driving level the demo goes on into the parking levels. The
// caller starts the game in demoScene(parking).
void prepareDemo(Game& game, bool parking = false);
const char* demoScene(bool parking);

}  // namespace rr
