#pragma once

#include "engine/core/TypeRegistry.h"

namespace rr {

// Registers every game component type with the registry, so content can name them.
void registerGameTypes(TypeRegistry& registry);
// Every type a scene file may name: the engine's components, then the game's.
void registerContentTypes(TypeRegistry& registry);

}  // namespace rr
