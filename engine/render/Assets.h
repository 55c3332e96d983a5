#pragma once

// Content by handle. Components hold handles (paths under a kind's folder,
// without the file extension); the Assets service turns them into what the
// renderer and the sound output need, loading each once:
//
//   sprite, texture  content/sprites/PATH.png or PATH.svg   size from the file header
//   mesh             a primitive by name ("box", ...) or content/meshes/PATH.mesh.json
//                    (then the cooked root's meshes/PATH.mesh.json: the cars)
//   material         content/materials/PATH.material.json   shader and properties
//   clip             content/sounds/PATH.wav or PATH.ogg    duration from the header
//
// A handle may also carry its extension ("ui/tick.png"), which picks that file.
//
// What the build cooks from content (synthesized sounds, the sprite atlas and
// the pictures too big for it) lives in a second root with the same folders;
// it is searched after the content folder, except that a cooked PNG is taken
// before an SVG source, as a PNG beside its SVG is. Its default is the build's
// cooked folder (RR_COOKED_DIR) when that is compiled in.
// A missing or malformed asset is an AssetError naming the handle and the file;
// a handle that reaches outside the content folder ("..", absolute paths) is
// refused. Main thread only.
//
// The world's copy is a service: world.provide<Assets>(&assets); components
// reach it through Assets::of(world).

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/AssetKinds.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace rr {

class AssetError : public ContentError {
public:
    using ContentError::ContentError;
};

enum class ImageFormat { Png, Svg };

struct ImageInfo {
    std::string handle;
    std::filesystem::path file;
    ImageFormat format = ImageFormat::Png;
    int width = 0;  // pixels; an SVG's size is rounded up to whole pixels
    int height = 0;
};

enum class AudioFormat { Wav, Ogg };

struct AudioClipInfo {
    std::string handle;
    std::filesystem::path file;
    AudioFormat format = AudioFormat::Wav;
    int sampleRate = 0;
    int channels = 0;
    // Seconds; negative when the file does not say (an Ogg stream we cannot read).
    double duration = -1.0;
    bool lengthKnown() const { return duration >= 0.0; }
};

class Assets {
public:
    // Folders under the content root, per kind.
    static constexpr const char* kImageFolder = "sprites";
    static constexpr const char* kMeshFolder = "meshes";
    static constexpr const char* kMaterialFolder = "materials";
    static constexpr const char* kSoundFolder = "sounds";

    explicit Assets(std::filesystem::path contentRoot,
                    std::filesystem::path cookedRoot = defaultCookedRoot());
    Assets(const Assets&) = delete;
    Assets& operator=(const Assets&) = delete;

    // The service provided to the world; throws AssetError when there is none.
    static Assets& of(const World& world);

    const std::filesystem::path& root() const { return root_; }

    // The build's cooked folder, or empty when none was compiled in.
    static std::filesystem::path defaultCookedRoot();
    const std::filesystem::path& cookedRoot() const { return cookedRoot_; }
    // Empty turns the cooked root off. Forgets sprites, textures and clips
    // resolved so far (materials never come from it; meshes already loaded stay).
    void setCookedRoot(std::filesystem::path cookedRoot);

    // Each throws AssetError naming the handle and the file.
    const ImageInfo& sprite(const SpriteHandle& handle);
    const ImageInfo& texture(const TextureHandle& handle);
    const MeshData& mesh(const MeshHandle& handle);
    // The shared material: every renderer naming it sees changes made here.
    Material& material(const MaterialHandle& handle) { return *materialPtr(handle); }
    std::shared_ptr<Material> materialPtr(const MaterialHandle& handle);
    const AudioClipInfo& clip(const AudioClipHandle& handle);

    // Where a handle's file would be, for a kind's folder and extension;
    // throws AssetError when the handle leaves the content folder.
    std::filesystem::path fileFor(const char* kind, std::string_view handle, const char* folder,
                                  std::string_view extension) const;

private:
    void checkHandle(const char* kind, std::string_view handle, const char* folder) const;
    const ImageInfo& image(const char* kind, const std::string& handle,
                           std::map<std::string, std::unique_ptr<ImageInfo>, std::less<>>& cache);
    std::shared_ptr<Material> loadMaterial(const std::string& handle);
    void readMaterialProperty(Material& m, const std::string& what, const std::string& name,
                              const nlohmann::json& value);

    std::filesystem::path root_;
    std::filesystem::path cookedRoot_;
    std::map<std::string, std::unique_ptr<ImageInfo>, std::less<>> sprites_;
    std::map<std::string, std::unique_ptr<ImageInfo>, std::less<>> textures_;
    std::map<std::string, std::unique_ptr<MeshData>, std::less<>> meshes_;
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials_;
    std::map<std::string, std::unique_ptr<AudioClipInfo>, std::less<>> clips_;
};

}  // namespace rr
