#pragma once

// The kinds of content an asset handle can name. A field of type
// AssetHandle<SpriteAsset> holds a sprite's path under content/ ("ui/tick");
// the module that uses the kind loads it.

#include "engine/core/Value.h"

namespace rr {

struct SpriteAsset {
    static constexpr const char* kKind = "sprite";
};
struct TextureAsset {
    static constexpr const char* kKind = "texture";
};
struct MeshAsset {
    static constexpr const char* kKind = "mesh";
};
struct MaterialAsset {
    static constexpr const char* kKind = "material";
};
struct AudioClipAsset {
    static constexpr const char* kKind = "clip";
};
struct AnimationAsset {
    static constexpr const char* kKind = "animation";
};

using SpriteHandle = AssetHandle<SpriteAsset>;
using TextureHandle = AssetHandle<TextureAsset>;
using MeshHandle = AssetHandle<MeshAsset>;
using MaterialHandle = AssetHandle<MaterialAsset>;
using AudioClipHandle = AssetHandle<AudioClipAsset>;
using AnimationHandle = AssetHandle<AnimationAsset>;

}  // namespace rr
