/*
 * Binds the name "Animator" to its class in the caller's registry.
 */
#include "engine/anim/AnimTypes.h"

#include "engine/anim/Animator.h"

namespace rr {

void registerAnimTypes(TypeRegistry& registry) {
    registry.add<Animator>("Animator");
}

}  // namespace rr
