#pragma once

#include "engine/core/TypeRegistry.h"

namespace rr {

// CarController, Wheel and Dashboard, and PressControl (the plain press-state
// control scenes use until on-screen controls stand in), under those names.
void registerVehicleTypes(TypeRegistry& registry);

}  // namespace rr
