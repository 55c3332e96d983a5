#pragma once

#include "engine/core/Component.h"

namespace rr {

// Where the player hears from (usually on the main camera). The sound output
// places sounds relative to the first enabled one on an active object.
class AudioListener : public Component {};

}  // namespace rr
