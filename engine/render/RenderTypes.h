#pragma once

#include "engine/core/TypeRegistry.h"

namespace rr {

// Registers MeshFilter, MeshRenderer, Light and Camera.
void registerRenderTypes(TypeRegistry& registry);

}  // namespace rr
