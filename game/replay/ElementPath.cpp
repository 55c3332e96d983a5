/*
 * Writes a component's position in the scene tree as text and walks that text back to the
 * component. Both functions must agree on the separators and on counting from zero, and
 * findElement returns null at the first part that does not fit.
 */
#include "game/replay/ElementPath.h"

#include <charconv>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace rr {

std::string elementPath(const Component& component) {
    const SceneObject& object = component.object();
    std::vector<int> places;
    // Collected from the object up to its root, then written in reverse, so the path reads from
    // the root down.
    for (const SceneObject* o = &object; o; o = o->parent()) places.push_back(o->siblingIndex());
    const Scene* scene = object.scene();
    std::string out = scene ? scene->name : std::string();
    out += '|';
    for (auto it = places.rbegin(); it != places.rend(); ++it) {
        if (it != places.rbegin()) out += '/';
        out += std::to_string(*it);
    }
    int index = 0;
    for (const auto& c : object.components()) {
        if (c.get() == &component) break;
        ++index;
    }
    out += '#' + std::to_string(index) + '|' + object.name();
    return out;
}

Component* findElement(const World& world, const std::string& path) {
    const size_t bar = path.find('|');
    const size_t hash = path.find('#', bar);
    const size_t bar2 = path.find('|', hash);
    // One test is enough for all three, because a search that starts at npos finds nothing and
    // yields npos again.
    if (bar == std::string::npos || hash == std::string::npos || bar2 == std::string::npos)
        return nullptr;
    const std::string sceneName = path.substr(0, bar);
    Scene* scene = nullptr;
    for (Scene* s : world.loadedScenes())
        if (s->name == sceneName) scene = s;
    if (!scene) return nullptr;
    auto number = [&](size_t from, size_t to, int& out) {
        const char* b = path.data() + from;
        const char* e = path.data() + to;
        auto [p, ec] = std::from_chars(b, e, out);
        // The whole piece has to be a number: "4x", an empty piece and "-1" are all refused.
        return ec == std::errc() && p == e && out >= 0;
    };
    SceneObject* object = nullptr;
    size_t at = bar + 1;
    while (at < hash) {
        size_t slash = path.find('/', at);
        // A slash in the object's name lies beyond the hash, so the last place must end at the
        // hash instead.
        if (slash == std::string::npos || slash > hash) slash = hash;
        int place = 0;
        if (!number(at, slash, place)) return nullptr;
        if (!object) {
            if (static_cast<size_t>(place) >= scene->roots.size()) return nullptr;
            object = scene->roots[place].get();
        } else {
            object = object->child(static_cast<size_t>(place));
        }
        if (!object) return nullptr;
        at = slash + 1;
    }
    int index = 0;
    if (!object || !number(hash + 1, bar2, index)) return nullptr;
    if (object->name() != path.substr(bar2 + 1)) return nullptr;
    if (static_cast<size_t>(index) >= object->components().size()) return nullptr;
    return object->components()[index].get();
}

}  // namespace rr
