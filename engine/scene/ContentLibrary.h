#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/World.h"

namespace rr {

// The game's content folder: the build list of scenes (build.json), scene
// files (scenes/NAME.scene.json) and prefabs (prefabs/NAME.prefab.json).
// It is the world's scene source; parsed files are kept for reuse.
//
// build.json: {"scenes": ["Splash", "MainMenu", ...]} — the position is the
// build index.
class ContentLibrary : public SceneSource {
public:
    // Throws ContentError when the folder or its build list is unusable.
    explicit ContentLibrary(std::filesystem::path root);

    // Where the content is: an explicit folder, else $ROADRULES_CONTENT, else
    // "content" next to the executable or one level up, else the source tree's.
    static std::filesystem::path locate(const std::filesystem::path& explicitRoot,
                                        const std::filesystem::path& executable);

    const std::filesystem::path& root() const { return root_; }
    const std::vector<std::string>& buildList() const { return scenes_; }

    int buildIndexOf(std::string_view name) const override;
    std::string nameOf(int buildIndex) const override;
    void build(World& world, Scene& scene) override;

    // The template of a prefab, built once per world into a dormant scene;
    // copy it with World::instantiate.
    SceneObject& prefab(World& world, std::string_view name);

    // A parsed JSON file under the root (cached). Throws ContentError.
    const nlohmann::json& document(const std::filesystem::path& relative);
    std::filesystem::path sceneFile(std::string_view name) const;
    std::filesystem::path prefabFile(std::string_view name) const;

private:
    std::filesystem::path root_;
    std::vector<std::string> scenes_;
    std::map<std::filesystem::path, std::unique_ptr<nlohmann::json>> documents_;
    struct PrefabStore {
        std::map<std::string, Ref<SceneObject>, std::less<>> roots;
    };
    std::map<World*, PrefabStore> prefabs_;
};

}  // namespace rr
