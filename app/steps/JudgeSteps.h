#pragma once

// The judge view step (docs/scripts.md): {"do": "judgeView", "on": true}
// switches the world's judge view on or off, making one when there is none.

namespace rr {

class ScriptSteps;

void registerJudgeSteps(ScriptSteps& steps);

}  // namespace rr
