/*
 * Adds twelve component types to the registry it is given, each under a text name spelled like its
 * class.
 */
#include "engine/core/TypeRegistry.h"
#include "game/world/DAcontroller.h"
#include "game/world/RigidBodyScript.h"
#include "game/world/RoadBlock.h"
#include "game/world/CarRecovery.h"
#include "game/world/CrashFeedback.h"
#include "game/world/RoadBlockDetector.h"
#include "game/world/Rotate.h"
#include "game/world/TrafficController.h"
#include "game/world/WayPointsForOldVerion.h"
#include "game/world/WorldTypes.h"
#include "game/world/arrowController.h"
#include "game/world/controlObj.h"
#include "game/world/lookatcamera.h"

namespace rr {

void registerTrafficTypes(TypeRegistry& registry) {
    // The name is a string of its own: renaming a class leaves its registered name as it was until
    // the string is edited too.
    registry.add<TrafficController>("TrafficController");
    registry.add<RoadBlock>("RoadBlock");
    registry.add<RoadBlockDetector>("RoadBlockDetector");
    registry.add<CarRecovery>("CarRecovery");
    registry.add<CrashFeedback>("CrashFeedback");
    registry.add<arrowController>("arrowController");
    registry.add<Rotate>("Rotate");
    registry.add<DAcontroller>("DAcontroller");
    // This class declares no describe of its own; its one data member is private and filled at
    // start.
    registry.add<lookatcamera>("lookatcamera");
    registry.add<RigidBodyScript>("RigidBodyScript");
    registry.add<controlObj>("controlObj");
    registry.add<WayPointsForOldVerion>("WayPointsForOldVerion");
}

}  // namespace rr
