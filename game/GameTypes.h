#pragma once

#include "engine/core/TypeRegistry.h"

namespace rr {

// Registers every game component type with the registry, so content can name them.
void registerGameTypes(TypeRegistry& registry);

}  // namespace rr
