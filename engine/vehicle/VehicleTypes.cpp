/*
 * Adds the driving components and PressControl to the type registry. The string is the name a type
 * is registered under, so it has to stay as content spells it even if the class is renamed.
 */
#include "engine/vehicle/VehicleTypes.h"

#include "engine/input/PressControl.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarLights.h"
#include "engine/vehicle/Dashboard.h"
#include "engine/vehicle/MobileControls.h"
#include "engine/vehicle/Wheel.h"

namespace rr {

void registerVehicleTypes(TypeRegistry& registry) {
    registry.add<PressControl>("PressControl");
    registry.add<CarController>("CarController");
    registry.add<Wheel>("Wheel");
    registry.add<CarLights>("CarLights");
    registry.add<Dashboard>("Dashboard");
    registry.add<MobileControls>("MobileControls");
}

}  // namespace rr
