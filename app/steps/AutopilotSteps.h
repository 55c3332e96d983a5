#pragma once

// The autopilot from scripts and the command line: the script step
// {"do": "autopilot", "on": true, "careless": false} and `roadrules --demo`
// (docs/autopilot.md).

namespace rr {

class Autopilot;
class Game;
class ScriptSteps;
class World;

void registerAutopilotSteps(ScriptSteps& steps);

// The scene's autopilot, made on an object "Autopilot" in the driving
// controller's scene when there is none. Throws std::runtime_error when no
// GameplayManager is loaded.
Autopilot& attachAutopilot(World& world);

// Readies `game` for the demo before it starts: level 1 of the driving mode
// in the saved game, and the autopilot switched on whenever "GameScene"
// loads. The caller starts the game in "GameScene".
void prepareDemo(Game& game);

}  // namespace rr
