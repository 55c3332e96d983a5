#pragma once

// Script steps for driving (docs/scripts.md): hold and releaseHold a
// press-state control as a script would (the car reads it like a finger on
// the pedal), and record fields and positions over time into the report.

namespace rr {

class ScriptSteps;

void registerDriveSteps(ScriptSteps& steps);

}  // namespace rr
