#pragma once

// Still copies of the catalogue's cars for the cookers that line streets and
// car parks with them: the names come from the car catalogue
// (content/cars/cars.json, garage order) and each copy is an instance of the
// model tools/cars cooks for it (prefabs/cars/parked/<Name>: its origin the
// middle of a 1.86 x 4.3 m footprint on the floor, front along +z), wearing
// the paint its host chooses.

#include <nlohmann/json.hpp>

#include <array>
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
// that lays shadows of its own) it casts none. `folder` "traffic" takes the
// copy without road wheels (below).
template <class Node>
Node& stillCar(Node& node, const std::string& model, const std::string& paint, bool shadows = true,
               const std::string& folder = "parked") {
    node.fields["prefab"] = "cars/" + folder + "/" + model;
    node.fields["set"] = {{"Body/Paint#MeshRenderer.materials", nlohmann::json::array({paint})}};
    if (!shadows) node.fields["set"]["Body/Paint#MeshRenderer.castShadows"] = false;
    return node;
}

// A catalogue car as passing traffic: prefabs/cars/traffic/<name> is its
// body, and its host draws the road wheels (one mesh, cars/<name>/traffic_wheel)
// on wheel objects of its own that it turns, at `wheelAt` (front left, front
// right, rear left, rear right; in the model's frame) and `scale`. The
// defaults are a mid-sized car's, for hosts that know only the names.
struct MovingCarModel {
    std::string name;
    std::array<std::array<float, 3>, 4> wheelAt{{{-0.77f, 0.33f, 1.37f},
                                                  {0.77f, 0.33f, 1.37f},
                                                  {-0.77f, 0.33f, -1.37f},
                                                  {0.77f, 0.33f, -1.37f}}};
    float scale = 1;
};

// Draws car `model`'s wheel on `node` (a fresh child of a wheel object, at its
// middle): the tyre and rim of tools/cars, the face outwards.
template <class Node>
Node& movingCarWheel(Node& node, const MovingCarModel& model, bool left) {
    if (left) node.euler(0, 180, 0);
    if (model.scale != 1) node.scale(model.scale, model.scale, model.scale);
    node.component("MeshFilter", {{"mesh", "cars/" + model.name + "/traffic_wheel"}});
    return node.component("MeshRenderer",
                          {{"materials", nlohmann::json::array({"cars/tyre", "cars/rim"})},
                           {"castShadows", false}});
}

}  // namespace rr::tools
