#include "engine/core/TypeRegistry.h"
#include "game/world/CurrentSignalScript.h"
#include "game/world/SignalGreenRed.h"
#include "game/world/WorldTypes.h"

namespace rr {

void registerCityTypes(TypeRegistry& registry) {
    registry.add<SignalGreenRed>("SignalGreenRed");
    registry.add<CurrentSignalScript>("CurrentSignalScript");
}

}  // namespace rr
