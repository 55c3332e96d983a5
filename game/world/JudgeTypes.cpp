/*
 * Adds JudgeView to the type registry under its own name.
 */
#include "engine/core/TypeRegistry.h"
#include "game/world/JudgeView.h"

namespace rr {

void registerJudgeTypes(TypeRegistry& registry) {
    registry.add<JudgeView>("JudgeView");
}

}  // namespace rr
