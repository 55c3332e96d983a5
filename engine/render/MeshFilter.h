#pragma once

#include "engine/core/AssetKinds.h"
#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace rr {

// Which mesh an object draws with its MeshRenderer: a primitive ("box") or a
// cooked mesh under content/meshes.
class MeshFilter : public Component {
public:
    MeshHandle mesh;

    // The geometry, through the world's Assets; throws AssetError.
    const MeshData& meshData() const;

    static void describe(TypeBuilder<MeshFilter>& t) { t.field("mesh", &MeshFilter::mesh); }
};

}  // namespace rr
