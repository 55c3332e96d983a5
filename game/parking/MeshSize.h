#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class MeshFilter;

// Names the mesh of a level object for the scene's use; no behaviour.
class MeshSize : public Component {
public:
    Ref<MeshFilter> meshFilter;

    static void describe(TypeBuilder<MeshSize>& t);
};

}  // namespace rr
