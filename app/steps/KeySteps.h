#pragma once

// The script steps that press keys as a player at a keyboard would: key,
// keyDown and keyUp (docs/scripts.md). Menu keys move and press the UI focus;
// shortcut keys press their buttons; driving keys held down drive.

namespace rr {

class ScriptSteps;

void registerKeySteps(ScriptSteps& steps);

}  // namespace rr
