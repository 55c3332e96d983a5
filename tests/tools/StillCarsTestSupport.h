#pragma once

// For the cookers that can draw cars as boxes or as still catalogue models:
// a scene with everything drawn taken out, so the two can be compared for
// what they must share (places, colliders, tags, controllers).

#include <nlohmann/json.hpp>

#include <string>

namespace rr::test {

// Drops renderers and mesh filters, model instances, and the objects left
// with nothing on or under them.
inline nlohmann::json withoutDrawing(nlohmann::json o) {
    if (o.contains("components")) {
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& c : o["components"])
            if (c["type"] != "MeshRenderer" && c["type"] != "MeshFilter") kept.push_back(c);
        if (kept.empty())
            o.erase("components");
        else
            o["components"] = kept;
    }
    if (o.contains("children")) {
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& c : o["children"]) {
            const std::string prefab = c.value("prefab", "");
            if (prefab.rfind("cars/parked/", 0) == 0 || prefab.rfind("cars/traffic/", 0) == 0)
                continue;
            nlohmann::json s = withoutDrawing(c);
            if (s.contains("components") || s.contains("children")) kept.push_back(std::move(s));
        }
        if (kept.empty())
            o.erase("children");
        else
            o["children"] = kept;
    }
    return o;
}

}  // namespace rr::test
