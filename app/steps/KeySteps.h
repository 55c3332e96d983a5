#pragma once

// The script step that presses keys as a player at a keyboard would: key
// (docs/scripts.md). Menu keys move and press the UI focus; shortcut keys
// press their buttons.

namespace rr {

class ScriptSteps;

void registerKeySteps(ScriptSteps& steps);

}  // namespace rr
