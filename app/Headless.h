#pragma once

#include <ostream>

#include "app/Game.h"

namespace rr {

// Runs the game without a window for the length the options ask for (the
// demo's length by default) and prints a summary of what happened.
void runHeadless(Game& game, std::ostream& out);

}  // namespace rr
