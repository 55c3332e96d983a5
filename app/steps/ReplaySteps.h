#pragma once

namespace rr {

class ScriptSteps;

// "replay": plays a kept run again headless and checks how it ends
// (docs/scripts.md).
void registerReplaySteps(ScriptSteps& steps);

}  // namespace rr
