#pragma once

// Script steps that work the UI as a player would: tap, press, release, drag
// and setScreenSize (docs/scripts.md). They need the world's UiSystem.

namespace rr {

class ScriptSteps;

void registerUiSteps(ScriptSteps& steps);

}  // namespace rr
