/*
 * Hands the two path component types to the registry under their content names.
 */
#include "engine/path/PathTypes.h"

#include "engine/path/PathFollower.h"
#include "engine/path/SplinePath.h"

namespace rr {

void registerPathTypes(TypeRegistry& registry) {
    registry.add<SplinePath>("SplinePath");
    registry.add<PathFollower>("PathFollower");
}

}  // namespace rr
