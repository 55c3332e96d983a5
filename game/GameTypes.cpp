#include "game/GameTypes.h"

#include "game/demo/DemoComponents.h"

namespace rr {

void registerGameTypes(TypeRegistry& registry) {
    registry.add<LifecycleLogger>("LifecycleLogger");
    registry.add<DemoDirector>("DemoDirector");
    registry.add<Spinner>("Spinner");
}

}  // namespace rr
