/*
 * Resolves handles in one pattern: return the cached entry, or else check the handle, split off
 * its extension, list candidate files in order of preference and read the first that exists.
 * Errors from the file readers are rethrown as AssetError with the handle and path in front. A
 * handle gets its entry only once loading has finished, so a failed one is tried afresh on the
 * next call. Materials check their textures through the same lookup, so loading a material can
 * also fill the texture cache.
 */
#include "engine/render/Assets.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "engine/core/JsonRead.h"
#include "engine/render/AssetFiles.h"
#include "engine/scene/SceneFile.h"

namespace rr {

using nlohmann::json;

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// "ui/tick.png" -> ("ui/tick", ".png") when the extension is one of the kind's.
std::pair<std::string, std::string> splitExtension(const std::string& handle,
                                                   std::initializer_list<const char*> extensions) {
    // A handle that is nothing but the extension, such as ".png", is left whole. Matching is exact
    // in case, so "a.PNG" counts as having no extension.
    for (const char* ext : extensions)
        if (endsWith(handle, ext) && handle.size() > std::string_view(ext).size())
            return {handle.substr(0, handle.size() - std::string_view(ext).size()), ext};
    return {handle, ""};
}

// Opening and parsing both throw JsonReadError; a try block for each keeps the two messages apart.
json readJson(const std::filesystem::path& file, const std::string& what) {
    std::string text;
    try {
        text = readTextFile(file);
    } catch (const JsonReadError& e) {
        throw AssetError(
            fmt::format("{}: {}: cannot be opened: {}", what, file.string(), e.what()));
    }
    try {
        return parseJson(text);
    } catch (const JsonReadError& e) {
        throw AssetError(fmt::format("{}: {}: not valid JSON: {}", what, file.string(), e.what()));
    }
}

// The order of the list is the order of preference. Directories are passed over, and an empty path
// means none was found.
std::filesystem::path firstExisting(const std::vector<std::filesystem::path>& files) {
    for (const auto& f : files)
        if (std::filesystem::is_regular_file(f)) return f;
    return {};
}

// "a", "a or b", "a, b or c": every place that was looked in.
std::string listed(const std::vector<std::filesystem::path>& files) {
    std::string out;
    for (size_t i = 0; i < files.size(); ++i) {
        // With three files, i = 1 adds ", " and i = 2, the last, adds " or ".
        if (i > 0) out += i + 1 == files.size() ? " or " : ", ";
        out += files[i].string();
    }
    return out;
}

}  // namespace

Assets::Assets(std::filesystem::path contentRoot, std::filesystem::path cookedRoot)
    : root_(std::move(contentRoot)), cookedRoot_(std::move(cookedRoot)) {}

std::filesystem::path Assets::defaultCookedRoot() {
#ifdef RR_COOKED_DIR
    return RR_COOKED_DIR;
#else
    return {};
#endif
}

void Assets::setCookedRoot(std::filesystem::path cookedRoot) {
    cookedRoot_ = std::move(cookedRoot);
    // These entries may point at files under the old root. Clearing destroys them, so references
    // handed out earlier by sprite, texture and clip must not be used afterwards.
    sprites_.clear();
    textures_.clear();
    clips_.clear();
}

Assets& Assets::of(const World& world) {
    Assets* a = world.service<Assets>();
    if (!a) throw AssetError("no Assets service was provided to the world");
    return *a;
}

void Assets::checkHandle(const char* kind, std::string_view handle, const char* folder) const {
    // Comes first because front() below needs at least one character.
    if (handle.empty()) throw AssetError(fmt::format("{}: the handle is empty", kind));
    // Handles come from content and scripts: never let one reach outside the folder.
    bool leaves = handle.front() == '/' || handle.find('\\') != std::string_view::npos ||
                  handle.find('\0') != std::string_view::npos ||
                  std::filesystem::path(handle).has_root_name();
    // Whole path parts are compared: "a..b" passes, while "a/../b" is refused even though it would
    // end up inside the folder.
    for (const auto& part : std::filesystem::path(handle))
        if (part == "..") leaves = true;
    // The path in the message is joined as text, since the path operator / would drop the root
    // when the handle is absolute.
    if (leaves)
        throw AssetError(fmt::format("{} '{}': refused: {} leaves the content folder", kind, handle,
                                     (root_ / folder).string() + "/" + std::string(handle)));
}

std::filesystem::path Assets::fileFor(const char* kind, std::string_view handle, const char* folder,
                                      std::string_view extension) const {
    checkHandle(kind, handle, folder);
    // The extension is appended, not substituted, so a dot in the handle survives: "v1.2" with
    // ".png" becomes "v1.2.png". Whether the file exists is left to the caller.
    return root_ / folder / (std::string(handle) + std::string(extension));
}

const ImageInfo& Assets::image(
    const char* kind, const std::string& handle,
    std::map<std::string, std::unique_ptr<ImageInfo>, std::less<>>& cache) {
    // Keyed by the handle as written, so "ui/tick" and "ui/tick.png" get separate entries. A hit
    // needs no check, because a refused handle never gets an entry.
    if (auto it = cache.find(handle); it != cache.end()) return *it->second;
    // The cooked candidate below is built without fileFor, so the handle has to be checked here.
    checkHandle(kind, handle, kImageFolder);
    const auto [base, ext] = splitExtension(handle, {".png", ".svg"});
    // A PNG beside its SVG source is the cooked picture; prefer it, and a
    // cooked PNG likewise over the SVG it was made from.
    std::vector<std::filesystem::path> candidates;
    // "ui/tick" looks for the content PNG, the cooked PNG, then the content SVG; "ui/tick.png"
    // drops the SVG, and "ui/tick.svg" looks for the content SVG alone.
    if (ext != ".svg") candidates.push_back(fileFor(kind, base, kImageFolder, ".png"));
    if (ext != ".svg" && !cookedRoot_.empty())
        candidates.push_back(cookedRoot_ / kImageFolder / (base + ".png"));
    if (ext != ".png") candidates.push_back(fileFor(kind, base, kImageFolder, ".svg"));
    const std::filesystem::path file = firstExisting(candidates);
    if (file.empty())
        throw AssetError(fmt::format("{} '{}': no file {}", kind, handle, listed(candidates)));
    auto info = std::make_unique<ImageInfo>();
    info->handle = handle;
    info->file = file;
    info->format = file.extension() == ".png" ? ImageFormat::Png : ImageFormat::Svg;
    try {
        const ImageSize size =
            info->format == ImageFormat::Png ? readPngSize(file) : readSvgSize(file);
        info->width = size.width;
        info->height = size.height;
    } catch (const std::runtime_error& e) {
        throw AssetError(fmt::format("{} '{}': {}: {}", kind, handle, file.string(), e.what()));
    }
    // Each entry is allocated on its own and stays put as the map grows, so callers may keep the
    // reference until setCookedRoot clears the cache.
    return *cache.emplace(handle, std::move(info)).first->second;
}

const ImageInfo& Assets::sprite(const SpriteHandle& handle) {
    return image(SpriteAsset::kKind, handle.path, sprites_);
}

const ImageInfo& Assets::texture(const TextureHandle& handle) {
    return image(TextureAsset::kKind, handle.path, textures_);
}

const MeshData& Assets::mesh(const MeshHandle& handle) {
    if (auto it = meshes_.find(handle.path); it != meshes_.end()) return *it->second;
    std::unique_ptr<MeshData> mesh;
    // Primitive names win over files, so a mesh file named like a primitive is never read. They
    // skip the handle check because no path is built from them.
    if (isPrimitiveMesh(handle.path)) {
        mesh = std::make_unique<MeshData>(makePrimitiveMesh(handle.path));
    } else {
        checkHandle(MeshAsset::kKind, handle.path, kMeshFolder);
        const auto [base, ext] = splitExtension(handle.path, {".mesh.json"});
        // Cooked meshes (the cars) come after the content folder's.
        std::vector<std::filesystem::path> candidates{
            fileFor(MeshAsset::kKind, base, kMeshFolder, ".mesh.json")};
        if (!cookedRoot_.empty()) candidates.push_back(cookedRoot_ / kMeshFolder / (base + ".mesh.json"));
        const std::filesystem::path file = firstExisting(candidates);
        const std::string what = fmt::format("mesh '{}'", handle.path);
        if (file.empty())
            throw AssetError(fmt::format("{}: no file {} (and not a primitive: {})", what,
                                         listed(candidates), fmt::join(primitiveMeshNames(), ", ")));
        // readJson puts the handle and path into its own errors, so it stays outside the try block
        // that adds them to those of meshFromJson.
        const json doc = readJson(file, what);
        try {
            mesh = std::make_unique<MeshData>(meshFromJson(doc));
        } catch (const std::runtime_error& e) {
            throw AssetError(fmt::format("{}: {}: {}", what, file.string(), e.what()));
        }
        mesh->file = file;
    }
    mesh->handle = handle.path;
    return *meshes_.emplace(handle.path, std::move(mesh)).first->second;
}

std::shared_ptr<Material> Assets::materialPtr(const MaterialHandle& handle) {
    if (auto it = materials_.find(handle.path); it != materials_.end()) return it->second;
    // "paint" and "paint.material.json" must be the one shared material.
    checkHandle(MaterialAsset::kKind, handle.path, kMaterialFolder);
    const std::string base = splitExtension(handle.path, {".material.json"}).first;
    std::shared_ptr<Material> m;
    // If "paint.material.json" is asked for first, the material is loaded under "paint"; a later
    // "paint" then finds that same object.
    if (auto it = materials_.find(base); it != materials_.end())
        m = it->second;
    else
        m = materials_.emplace(base, loadMaterial(base)).first->second;
    // For a handle without extension the key is already there and emplace leaves it alone;
    // otherwise this adds the longer spelling as a second key.
    materials_.emplace(handle.path, m);
    return m;
}

std::shared_ptr<Material> Assets::loadMaterial(const std::string& handle) {
    const std::filesystem::path file =
        fileFor(MaterialAsset::kKind, handle, kMaterialFolder, ".material.json");
    const std::string what = fmt::format("material '{}'", handle);
    if (!std::filesystem::is_regular_file(file))
        throw AssetError(fmt::format("{}: no file {}", what, file.string()));
    const json doc = readJson(file, what);
    const std::string where = what + ": " + file.string();
    if (!doc.is_object()) throw AssetError(where + ": a material file holds a JSON object");
    // An unlisted key is an error, so a misspelt "properties" is reported instead of silently
    // giving a default material. "comment" is accepted and ignored.
    for (const auto& [key, value] : doc.items())
        if (key != "shader" && key != "properties" && key != "comment")
            throw AssetError(fmt::format("{}: unknown key '{}' (shader, properties)", where, key));

    std::string shaderName = "Standard";
    if (doc.contains("shader")) {
        if (!doc["shader"].is_string()) throw AssetError(where + ": 'shader' is not a name");
        shaderName = doc["shader"].get<std::string>();
    }
    const ShaderInfo* shader = findShader(shaderName);
    if (!shader)
        throw AssetError(fmt::format("{}: unknown shader '{}' (known: {})", where, shaderName,
                                     fmt::join(shaderNames(), ", ")));
    // Starts with the shader's default values; the file overrides only the properties it names. If
    // one of them fails, the half-filled material is dropped before it reaches the cache.
    auto m = std::make_shared<Material>(handle, *shader);
    if (doc.contains("properties")) {
        const json& props = doc["properties"];
        if (!props.is_object()) throw AssetError(where + ": 'properties' is not an object");
        for (const auto& [name, value] : props.items())
            readMaterialProperty(*m, where, name, value);
    }
    return m;
}

void Assets::readMaterialProperty(Material& m, const std::string& where, const std::string& name,
                                  const json& value) {
    const std::string what = fmt::format("{}: property '{}'", where, name);
    // Tested before kindOf, whose own error for an unknown name would not list the names the
    // shader does have.
    if (!m.hasProperty(name)) {
        std::vector<std::string> known;
        for (const auto& p : m.shader().properties) known.push_back(p.name);
        throw AssetError(fmt::format("{}: shader {} has no such property (it has {})", what,
                                     m.shader().name, fmt::join(known, ", ")));
    }
    const RefResolver noRefs;
    // Conversion errors are caught here, not by the outer handler, so that the message can say
    // whether scale or offset was wrong.
    auto vec2 = [&](const json& j, const char* key) {
        try {
            return jsonToValue(j, TypeDesc::of(FieldKind::Vec2), noRefs).as<glm::vec2>();
        } catch (const FieldError& e) {
            throw AssetError(fmt::format("{}: {}: {}", what, key, e.what()));
        }
    };
    try {
        // The shader decides how the value is read, not the JSON: a list of numbers that suits a
        // colour is an error for a float property.
        switch (m.kindOf(name)) {
            case MaterialPropertyKind::Color:
                m.setColor(name,
                           jsonToValue(value, TypeDesc::of(FieldKind::Color), noRefs).as<Color>());
                break;
            case MaterialPropertyKind::Float:
                if (!value.is_number()) throw AssetError(what + ": expected a number");
                m.setFloat(name, value.get<float>());
                break;
            case MaterialPropertyKind::Vector: {
                if (!value.is_array() || value.size() < 2 || value.size() > 4)
                    throw AssetError(what + ": expected a list of 2 to 4 numbers");
                // Components the list leaves out stay 0: [1, 2] gives (1, 2, 0, 0).
                glm::vec4 v(0.0f);
                for (size_t i = 0; i < value.size(); ++i) {
                    if (!value[i].is_number()) throw AssetError(what + ": expected numbers");
                    v[static_cast<int>(i)] = value[i].get<float>();
                }
                m.setVector(name, v);
                break;
            }
            case MaterialPropertyKind::Texture: {
                // "path", null, or {"texture": "path" | null, "scale": [x, y], "offset": [x, y]}
                json tex = value;
                if (value.is_object()) {
                    for (const auto& [key, v] : value.items())
                        if (key != "texture" && key != "scale" && key != "offset")
                            throw AssetError(fmt::format(
                                "{}: unknown key '{}' (texture, scale, offset)", what, key));
                    // An object without "texture" counts as null, so {"scale": [2, 2]} sets the
                    // scale and leaves the texture empty.
                    tex = value.contains("texture") ? value["texture"] : json();
                    if (value.contains("scale"))
                        m.setTextureScale(name, vec2(value["scale"], "scale"));
                    if (value.contains("offset"))
                        m.setTextureOffset(name, vec2(value["offset"], "offset"));
                }
                if (!tex.is_null() && !tex.is_string())
                    throw AssetError(what + ": expected a texture path, null or an object");
                // Null becomes the empty handle, which has to skip the lookup below because
                // checkHandle refuses empty handles.
                TextureHandle handle{tex.is_string() ? tex.get<std::string>() : std::string()};
                if (!handle.empty()) {
                    try {
                        texture(handle);  // a material must not name a picture that is not there
                    } catch (const AssetError& e) {
                        throw AssetError(what + ": " + e.what());
                    }
                }
                m.setTexture(name, handle);
                break;
            }
        }
    } catch (const FieldError& e) {
        // Serves the colour conversion, whose errors do not name the property; vec2 has already
        // turned its own into AssetError.
        throw AssetError(what + ": " + e.what());
    }
}

const AudioClipInfo& Assets::clip(const AudioClipHandle& handle) {
    if (auto it = clips_.find(handle.path); it != clips_.end()) return *it->second;
    const char* kind = AudioClipAsset::kKind;
    checkHandle(kind, handle.path, kSoundFolder);
    const auto [base, ext] = splitExtension(handle.path, {".wav", ".ogg"});
    std::vector<std::filesystem::path> candidates;
    for (const std::filesystem::path& dir :
         {root_ / kSoundFolder,
          cookedRoot_.empty() ? std::filesystem::path() : cookedRoot_ / kSoundFolder}) {
        // An empty path stands for a cooked root that is turned off; without the skip, its
        // candidates would be relative to the working directory.
        if (dir.empty()) continue;
        // The folder outranks the format: "horn" tries content WAV, content Ogg, cooked WAV,
        // cooked Ogg, so an Ogg in content hides a cooked WAV.
        if (ext != ".ogg") candidates.push_back(dir / (base + ".wav"));
        if (ext != ".wav") candidates.push_back(dir / (base + ".ogg"));
    }
    const std::filesystem::path file = firstExisting(candidates);
    if (file.empty())
        throw AssetError(fmt::format("{} '{}': no file {}", kind, handle.path, listed(candidates)));
    auto info = std::make_unique<AudioClipInfo>();
    info->handle = handle.path;
    info->file = file;
    info->format = file.extension() == ".wav" ? AudioFormat::Wav : AudioFormat::Ogg;
    try {
        const SoundHeader h =
            info->format == AudioFormat::Wav ? readWavHeader(file) : readOggHeader(file);
        info->sampleRate = h.sampleRate;
        info->channels = h.channels;
        // May be negative: an Ogg of unknown length still gets an entry and is not an error.
        info->duration = h.duration;
    } catch (const std::runtime_error& e) {
        throw AssetError(
            fmt::format("{} '{}': {}: {}", kind, handle.path, file.string(), e.what()));
    }
    return *clips_.emplace(handle.path, std::move(info)).first->second;
}

}  // namespace rr
