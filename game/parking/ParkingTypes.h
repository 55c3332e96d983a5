#pragma once

#include "engine/core/TypeRegistry.h"

namespace rr {

// Registers the parking and steering modes' component types.
void registerParkingTypes(TypeRegistry& registry);

}  // namespace rr
