/*
 * Adds the four render component types to a type registry, each under the name of its class.
 */
#include "engine/render/RenderTypes.h"

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

namespace rr {

void registerRenderTypes(TypeRegistry& registry) {
    registry.add<MeshFilter>("MeshFilter");
    registry.add<MeshRenderer>("MeshRenderer");
    registry.add<Light>("Light");
    registry.add<Camera>("Camera");
}

}  // namespace rr
