#pragma once

// The screenshot step (docs/scripts.md): draws the game as it is and writes
// the picture to a PNG. The first screenshot of a run starts the renderer
// when the script was not started with --render.

namespace rr {

class ScriptSteps;

void registerScreenshotSteps(ScriptSteps& steps);

}  // namespace rr
