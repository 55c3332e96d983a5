#pragma once

// Still copies of the catalogue's cars for the cookers that line streets and
// car parks with them: the names come from the car catalogue
// (content/cars/cars.json, garage order) and each copy is an instance of the
// model tools/cars cooks for it (prefabs/cars/parked/<Name>: its origin the
// middle of a 1.86 x 4.3 m footprint on the floor, front along +z), wearing
// the paint its host chooses.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tools/common/JsonFiles.h"

namespace rr::tools {

// The car names of a catalogue file, in order; an `Error` naming the file
// when it has none.
template <class Error>
std::vector<std::string> stillCarModels(const std::filesystem::path& carsFile) {
    const nlohmann::json doc = readJsonFile<Error>(carsFile);
    std::vector<std::string> names;
    if (doc.is_object() && doc.contains("cars") && doc["cars"].is_array())
        for (const nlohmann::json& c : doc["cars"])
            if (c.is_object() && c.contains("name") && c["name"].is_string())
                names.push_back(c["name"].get<std::string>());
    if (names.empty()) throw Error(carsFile.string() + ": no cars named in its \"cars\" list");
    return names;
}

// Makes `node` (a fresh child, placed and scaled by its host) an instance of
// car `model`'s still model painted with `paint`; without `shadows` (a host
// that lays shadows of its own) it casts none.
template <class Node>
Node& stillCar(Node& node, const std::string& model, const std::string& paint, bool shadows = true) {
    node.fields["prefab"] = "cars/parked/" + model;
    node.fields["set"] = {{"Body/Paint#MeshRenderer.materials", nlohmann::json::array({paint})}};
    if (!shadows) node.fields["set"]["Body/Paint#MeshRenderer.castShadows"] = false;
    return node;
}

}  // namespace rr::tools
