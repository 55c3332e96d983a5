#pragma once

#include "engine/core/TypeRegistry.h"

namespace rr {

// Registers AudioSource and AudioListener.
void registerAudioTypes(TypeRegistry& registry);

}  // namespace rr
