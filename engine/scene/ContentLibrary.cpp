/*
 * Reads JSON files from a content folder, with a cooked folder as the fallback, and has
 * buildSceneFile turn them into objects. The constructor loads build.json first, since its list
 * order gives the build indices. Scene and prefab builds follow one path: open a BuildScope,
 * locate the file, take the parsed document from the shared map, then build from it. The count of
 * open scopes decides a document's life: what was asked for only during builds is dropped when the
 * count returns to zero. Prefab templates are remembered per world and built again once their ref
 * is dead.
 */
#include "engine/scene/ContentLibrary.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/core/JsonRead.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneFile.h"

#ifndef RR_CONTENT_DIR
#define RR_CONTENT_DIR ""
#endif
#ifndef RR_COOKED_DIR
#define RR_COOKED_DIR ""
#endif

namespace rr {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kPrefabSceneName = "Prefabs";

// Names become parts of file paths, so this bounds what may stand in them. "city/City" passes;
// "../x" fails on its leading dot, "a//b" on the last test, and a name of 129 characters on its
// length.
bool validName(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    if (name.front() == '.' || name.back() == '/') return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ' ||
              c == '/' || c == '.'))
            return false;
    return name.find("..") == std::string_view::npos && name.find("//") == std::string_view::npos;
}

// A large file is parsed on a thread of its own: its nodes then come from
// that thread's malloc arena, not from among the scene's objects, so when the
// document goes the memory goes back whole instead of leaving holes that the
// next objects fill (scattered objects made every frame slower).
constexpr size_t kParseApartBytes = 64 * 1024;

// The caller waits in join(), so the thread gains no time, only a separate arena. A text of 65535
// bytes is still parsed in place; one of 65536 gets the thread.
json parseApart(const std::string& text) {
    if (text.size() < kParseApartBytes) return parseJson(text);
    json doc;
    std::exception_ptr failed;
    std::thread([&] {
        try {
            doc = parseJson(text);
        } catch (...) {
            // An exception that leaves a thread's function ends the program, so it is carried over
            // and thrown again after the join, where documentAt can catch it as usual.
            failed = std::current_exception();
        }
    }).join();
    if (failed) std::rethrow_exception(failed);
    return doc;
}

// Hands freed memory back to the system (the arena the parsing threads used).
void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

ContentLibrary::ContentLibrary(fs::path root, fs::path cookedRoot)
    : root_(std::move(root)), cookedRoot_(std::move(cookedRoot)) {
    std::error_code ec;
    if (!fs::is_directory(root_, ec))
        throw ContentError("content folder '" + root_.string() + "' does not exist");
    // No build is in progress here, so the document is kept and this reference stays valid through
    // the loop below.
    const json& build = document("build.json");
    if (!build.is_object() || !build.contains("scenes") || !build["scenes"].is_array())
        throw ContentError((root_ / "build.json").string() +
                           ": needs {\"scenes\": [names in build order]}");
    for (size_t i = 0; i < build["scenes"].size(); ++i) {
        const json& s = build["scenes"][i];
        if (!s.is_string() || !validName(s.get<std::string>()))
            throw ContentError((root_ / "build.json").string() + ": scenes[" + std::to_string(i) +
                               "] must be a scene name (letters, digits, _ - space)");
        scenes_.push_back(s.get<std::string>());
    }
}

// An explicit folder or the environment variable is returned unchecked; only the folders near the
// executable must hold a build.json to be chosen. For /opt/game/bin/app these are
// /opt/game/bin/content, /opt/game/content and /opt/game/share/roadrules/content, in that order.
fs::path ContentLibrary::locate(const fs::path& explicitRoot, const fs::path& executable) {
    if (!explicitRoot.empty()) return explicitRoot;
    if (const char* env = std::getenv("ROADRULES_CONTENT"); env && *env) return env;
    std::error_code ec;
    if (!executable.empty()) {
        fs::path dir = fs::weakly_canonical(executable, ec).parent_path();
        for (const fs::path& candidate : {dir / "content", dir.parent_path() / "content",
                                          dir.parent_path() / "share" / "roadrules" / "content"})
            if (fs::is_regular_file(candidate / "build.json", ec)) return candidate;
    }
    return RR_CONTENT_DIR;
}

fs::path ContentLibrary::defaultCookedRoot() {
    return RR_COOKED_DIR;
}

const json& ContentLibrary::document(const fs::path& relative) {
    return documentAt(root_ / relative);
}

const json& ContentLibrary::documentAt(const fs::path& file) {
    auto it = documents_.find(file);
    if (it != documents_.end()) {
        // A file first read during a build becomes a kept one when it is asked for again outside
        // any build. The flag is never cleared.
        if (builds_ == 0) it->second.kept = true;
        return *it->second.parsed;
    }
    std::string text;
    try {
        text = readTextFile(file);
    } catch (const JsonReadError& e) {
        throw ContentError(file.string() + ": cannot be read (missing?): " + e.what());
    }
    auto doc = std::make_unique<json>();
    try {
        *doc = parseApart(text);
    } catch (const JsonReadError& e) {
        throw ContentError(file.string() + ": not valid JSON at " + e.what());
    }
    const json& ref = *doc;
    // Stored only after a successful parse, so a failed read leaves no entry and the next call
    // tries again. The reference was taken before the move because doc is null afterwards.
    documents_.emplace(file, Document{std::move(doc), builds_ == 0});
    return ref;
}

ContentLibrary::BuildScope::BuildScope(ContentLibrary& library) : library_(library) {
    ++library_.builds_;
}

ContentLibrary::BuildScope::~BuildScope() {
    // A prefab built inside a scene takes the count from 2 to 1 and returns here; the scene's own
    // end reaches 0 and clears. As a destructor this also runs when a build throws.
    if (--library_.builds_ > 0) return;
    if (std::erase_if(library_.documents_, [](const auto& entry) { return !entry.second.kept; }))
        releaseFreedMemory();
}

fs::path ContentLibrary::sceneFile(std::string_view name) const {
    return fs::path("scenes") / (std::string(name) + ".scene.json");
}

fs::path ContentLibrary::prefabFile(std::string_view name) const {
    if (!validName(name))
        throw ContentError("prefab name '" + std::string(name) +
                           "' is not valid (letters, digits, _ - space and / between folders)");
    return fs::path("prefabs") / (std::string(name) + ".prefab.json");
}

fs::path ContentLibrary::prefabPath(std::string_view name) const {
    return contentOrCooked(prefabFile(name));  // prefabFile refuses names that leave the folders
}

fs::path ContentLibrary::scenePath(std::string_view name) const {
    return contentOrCooked(sceneFile(name));
}

// With the cooked root turned off, the content path is returned even if no file is there, and the
// error then comes from reading it in documentAt.
fs::path ContentLibrary::contentOrCooked(const fs::path& rel) const {
    std::error_code ec;
    const fs::path inContent = root_ / rel;
    if (fs::is_regular_file(inContent, ec) || cookedRoot_.empty()) return inContent;
    const fs::path cooked = cookedRoot_ / rel;
    if (fs::is_regular_file(cooked, ec)) return cooked;
    throw ContentError(inContent.string() +
                       ": cannot be read (missing?); the cooked folder has no " + cooked.string() +
                       " either");
}

const json& ContentLibrary::prefabDocument(std::string_view name) {
    return documentAt(prefabPath(name));
}

int ContentLibrary::buildIndexOf(std::string_view name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i] == name) return static_cast<int>(i);
    return -1;
}

std::string ContentLibrary::nameOf(int buildIndex) const {
    if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= scenes_.size()) return {};
    return scenes_[static_cast<size_t>(buildIndex)];
}

void ContentLibrary::build(World& world, Scene& scene) {
    // Must come before documentAt: otherwise the file would count as asked for outside a build and
    // stay in memory. It also keeps doc alive until buildSceneFile returns.
    BuildScope building(*this);
    const fs::path file = scenePath(scene.name);
    const json& doc = documentAt(file);
    SceneFileContext ctx{world, &scene, nullptr, this, 0};
    buildSceneFile(doc, file.string(), ctx);
}

SceneObject& ContentLibrary::prefab(World& world, std::string_view name) {
    // Templates are refs: a world that went away (and a new one at the same
    // address) just builds them again.
    PrefabStore& store = prefabs_[&world];
    if (auto it = store.roots.find(name); it != store.roots.end()) {
        if (SceneObject* o = it->second.get()) return *o;
        // The dead ref has to go, because emplace below would not replace an entry that is still
        // there.
        store.roots.erase(it);
    }
    Scene* holder = world.sceneByName(kPrefabSceneName);
    if (!holder || !holder->dormant) holder = &world.createScene(kPrefabSceneName, -1, true);
    BuildScope building(*this);
    const fs::path file = prefabPath(name);
    const json& doc = documentAt(file);
    // The depth starts at 1, not 0 as for a scene, since this file is itself a prefab.
    SceneFileContext ctx{world, holder, nullptr, this, 1};
    auto tops = buildSceneFile(doc, file.string(), ctx);
    if (tops.size() != 1)
        throw ContentError(file.string() + ": a prefab must hold exactly one top object");
    store.roots.emplace(std::string(name), Ref<SceneObject>(tops.front()));
    return *tops.front();
}

}  // namespace rr
