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
// It is the world's scene source. The parsed files a scene or prefab build
// reads go when that build is done (a parsed city is several times its file's
// size, and the built objects hold all they need); the next build reads them
// again. A file asked for outside a build is kept for reuse.
//
// build.json: {"scenes": ["Splash", "MainMenu", ...]} — the position is the
// build index.
//
// Prefabs the build cooks from content (the city: prefabs/city/City) live in
// the cooked root, under the same folders; a prefab is looked for in the
// content folder first, then there. The default cooked root is the build's
// (RR_COOKED_DIR) when that is compiled in.
class ContentLibrary : public SceneSource {
public:
    // Throws ContentError when the folder or its build list is unusable.
    explicit ContentLibrary(std::filesystem::path root,
                            std::filesystem::path cookedRoot = defaultCookedRoot());

    // The build's cooked folder, or empty when none was compiled in.
    static std::filesystem::path defaultCookedRoot();
    const std::filesystem::path& cookedRoot() const { return cookedRoot_; }
    // Empty turns the cooked root off.
    void setCookedRoot(std::filesystem::path cookedRoot) { cookedRoot_ = std::move(cookedRoot); }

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

    // A parsed JSON file under the root. Asked for outside a build it is kept
    // (later calls give the same document); asked for during one, it lasts
    // until the outermost build in progress ends. Throws ContentError.
    const nlohmann::json& document(const std::filesystem::path& relative);
    std::filesystem::path sceneFile(std::string_view name) const;
    std::filesystem::path prefabFile(std::string_view name) const;
    // Where prefab `name` is read from: the content folder's file when it
    // exists, else the cooked root's; throws ContentError naming both places
    // when neither has it.
    std::filesystem::path prefabPath(std::string_view name) const;
    // The parsed file of prefab `name`, from wherever prefabPath finds it;
    // kept as document() keeps its files.
    const nlohmann::json& prefabDocument(std::string_view name);
    // Parsed files held now (kept ones and those of builds in progress).
    size_t documentsHeld() const { return documents_.size(); }
    // Where scene `name` is read from, looked for as prefabs are (generated
    // level scenes live in the cooked folder).
    std::filesystem::path scenePath(std::string_view name) const;

private:
    // `relative` under the content folder when it is there, else under the cooked root.
    std::filesystem::path contentOrCooked(const std::filesystem::path& relative) const;
    const nlohmann::json& documentAt(const std::filesystem::path& file);
    // Counts a build in progress; the outermost one's end lets its files go.
    class BuildScope {
    public:
        explicit BuildScope(ContentLibrary& library);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        ContentLibrary& library_;
    };

    struct Document {
        std::unique_ptr<nlohmann::json> parsed;
        bool kept = false;  // asked for outside a build
    };

    std::filesystem::path root_;
    std::filesystem::path cookedRoot_;
    std::vector<std::string> scenes_;
    std::map<std::filesystem::path, Document> documents_;
    int builds_ = 0;  // scene and prefab builds in progress (prefabs build inside scenes)
    struct PrefabStore {
        std::map<std::string, Ref<SceneObject>, std::less<>> roots;
    };
    std::map<World*, PrefabStore> prefabs_;
};

}  // namespace rr
