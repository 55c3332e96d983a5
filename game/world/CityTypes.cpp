/*
 * Registers six city components with the type registry in one call, each under a string that
 * matches its class name. The string is written by hand, so renaming a class does not change the
 * registered name.
 */
#include "engine/core/TypeRegistry.h"
#include "game/world/CityActivationController.h"
#include "game/world/CityPrefebs.h"
#include "game/world/CurrentSignalScript.h"
#include "game/world/SignalGreenRed.h"
#include "game/world/TrafficJunction.h"
#include "game/world/TrafficSignals.h"
#include "game/world/WorldTypes.h"

namespace rr {

void registerCityTypes(TypeRegistry& registry) {
    registry.add<SignalGreenRed>("SignalGreenRed");
    registry.add<CurrentSignalScript>("CurrentSignalScript");
    registry.add<TrafficSignals>("TrafficSignals");
    registry.add<TrafficJunction>("TrafficJunction");
    registry.add<CityPrefebs>("CityPrefebs");
    registry.add<CityActivationController>("CityActivationController");
}

}  // namespace rr
