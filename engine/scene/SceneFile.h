#pragma once

// Scene and prefab files: JSON trees of objects with components and fields.
//
// {"objects": [
//   {"name": "Player", "tag": "Player", "layer": 8, "active": true,
//    "position": [0, 0, 5], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//    "components": [{"type": "Mover", "enabled": true,
//                    "fields": {"speed": 3.5, "target": "World/Goal",
//                               "panel": "Canvas/Pause#PausePanelScript"}}],
//    "children": [ ... ]},
//   {"prefab": "car", "name": "Car 2", "position": [4, 0, 0],
//    "set": {"Body#Paint.colour": [1, 0, 0]}}
// ]}
//
// References are paths from a top-level object of the same file ("Root/Child",
// a segment "[n]" is child n), with "#Type" to pick a component. Every error
// names the file, the object path and the field. See docs/scene_files.md.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/World.h"

namespace rr {

class ContentLibrary;

struct SceneFileContext {
    World& world;
    Scene* scene = nullptr;             // where top-level objects go (when no parent)
    SceneObject* parent = nullptr;      // or under this object
    ContentLibrary* library = nullptr;  // for prefab instances; may be null
    int prefabDepth = 0;
};

// Builds the objects of a parsed file. `file` names the file in errors.
// Returns the top-level objects created. Throws ContentError.
std::vector<SceneObject*> buildSceneFile(const nlohmann::json& doc, const std::string& file,
                                         SceneFileContext ctx);

// Converts a JSON value to a field Value of the given type; object paths are
// looked up through `resolve`. Throws FieldError describing what was wrong.
struct RefResolver {
    std::function<SceneObject*(const std::string& path)> path;
    // {"prefab": "name"} as an object reference: the prefab's template.
    std::function<SceneObject*(const std::string& name)> prefab;
};
Value jsonToValue(const nlohmann::json& j, const TypeDesc& type, const RefResolver& resolve);
// The reverse, for reports: references become paths, assets their paths.
nlohmann::json valueToJson(const Value& v);

}  // namespace rr
