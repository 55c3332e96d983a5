// The car cooker: the catalogue's mistakes it refuses, and the shapes it
// cooks from the real catalogue (wheels clear of the body, glass on it).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vector>

#include "tools/cars/CarCooker.h"

namespace rr::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using namespace rr::cars;

json realCatalogue() {
    std::ifstream in(std::string(RR_TEST_CONTENT_DIR) + "/cars/cars.json");
    return json::parse(in);
}

struct BadCase {
    const char* name;
    std::function<void(json&)> spoil;
    const char* message;
};

class CarCookerRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(CarCookerRefuses, NamingTheCarAndTheKey) {
    json doc = realCatalogue();
    GetParam().spoil(doc);
    try {
        readCatalogue(doc, "cars.json");
        FAIL() << "cooked";
    } catch (const CarError& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, CarCookerRefuses,
    ::testing::Values(
        BadCase{"FreeFirstCar", [](json& d) { d["cars"][0]["price"] = 100; },
                "cars.json: cars[0]: the first car is everybody's: its price is 0"},
        BadCase{"TwoOfAName", [](json& d) { d["cars"][2]["name"] = "Sedan"; },
                "cars[2]: a second car named 'Sedan'"},
        BadCase{"RowsOutOfOrder",
                [](json& d) { std::swap(d["cars"][1]["profile"][2], d["cars"][1]["profile"][3]); },
                "cars[1] 'Compact': profile[3]: z 1.65 must lie behind the row before (1.1)"},
        BadCase{"WheelOutsideTheBody", [](json& d) { d["cars"][3]["wheels"]["front"] = 2.4; },
                "cars[3] 'Pickup': wheels: the wheels must lie within the body's length"},
        BadCase{"TypoInAKey", [](json& d) { d["cars"][4]["spareWeel"] = true; },
                "cars[4]: unknown key 'spareWeel'"},
        BadCase{"HeightsUpsideDown", [](json& d) { d["cars"][0]["profile"][0][2] = 0.2; },
                "profile[0]: heights must rise: 0 <= bottom < belt <= top"},
        BadCase{"BadPaint", [](json& d) { d["cars"][5]["paint"] = "yellow"; },
                "cars[5] 'Van': paint: 'yellow' is not a colour"},
        BadCase{"NoTints", [](json& d) { d["options"]["tint"] = json::array(); },
                "options: tint: expected a list of options"}),
    [](const auto& info) { return std::string(info.param.name); });

struct V {
    float x, y, z;
};
V vertex(const MeshOut& m, size_t i) {
    return {float(m.positions[3 * i]), float(m.positions[3 * i + 1]),
            float(m.positions[3 * i + 2])};
}
const MeshOut& mesh(const CookedCar& c, const std::string& name) {
    for (const auto& [n, m] : c.meshes)
        if (n == name) return m;
    throw std::runtime_error("no mesh " + name);
}

// Every car of the catalogue: no part of the body reaches into the space its
// wheels turn in, whatever the arches, and every pane of glass lies close
// over the body rather than floating off it or sinking in.
TEST(CarCooker, WheelsTurnClearOfTheBodyAndGlassSitsOnIt) {
    const Catalogue cat = readCatalogue(realCatalogue(), "cars.json");
    ASSERT_GE(cat.cars.size(), 6u);
    for (const CarDescription& car : cat.cars) {
        SCOPED_TRACE(car.name);
        const CookedCar cooked = cookCar(car, cat.options);
        for (const char* part : {"body", "trim"}) {
            const MeshOut& m = mesh(cooked, part);
            int inside = 0;
            for (size_t i = 0; i < m.vertexCount(); ++i) {
                const V p = vertex(m, i);
                for (float axle : {car.frontAxle, car.rearAxle}) {
                    const float dx = std::fabs(std::fabs(p.x) - car.track / 2);
                    const float dy = p.y - car.wheelRadius, dz = p.z - axle;
                    if (dx < car.wheelWidth / 2 &&
                        std::sqrt(dy * dy + dz * dz) < car.wheelRadius + 0.02f)
                        ++inside;
                }
            }
            EXPECT_EQ(inside, 0) << part;
        }
        const MeshOut& glass = mesh(cooked, "glass");
        const MeshOut& body = mesh(cooked, "body");
        ASSERT_GT(glass.vertexCount(), 0u);
        float worst = 0;
        for (size_t i = 0; i < glass.vertexCount(); i += 7) {
            const V g = vertex(glass, i);
            float nearest = 1e9f;
            for (size_t j = 0; j < body.vertexCount(); ++j) {
                const V b = vertex(body, j);
                nearest = std::min(nearest, std::hypot(g.x - b.x, g.y - b.y, g.z - b.z));
            }
            worst = std::max(worst, nearest);
        }
        EXPECT_LT(worst, 0.1f);  // the body's grid is up to 16 cm apart on a van's tall flank
    }
}

// The still model of parked and passing cars: a fraction of the player's
// car's triangles, one submesh per detail material, and within the footprint
// its hosts give it, standing on the floor.
TEST(CarCooker, TheStillModelIsCoarserAndFitsTheParkedFootprint) {
    const Catalogue cat = readCatalogue(realCatalogue(), "cars.json");
    for (const CarDescription& car : cat.cars) {
        SCOPED_TRACE(car.name);
        const ParkedModel still = cookParked(car);
        // The player's car as drawn: its wheels four times.
        size_t fine = 0;
        for (const auto& [name, m] : cookCar(car, cat.options).meshes)
            fine += m.indices.size() * (name == "tyre" || name == "rim" ? 4 : 1);
        const size_t coarse = still.paint.indices.size() + still.details.indices.size();
        EXPECT_LT(coarse * 2, fine) << coarse / 3 << " triangles, " << fine / 3 << " for the player's";
        ASSERT_EQ(still.details.submeshes.size(), kParkedDetailMaterials.size());
        uint32_t next = 0;
        for (const auto& [first, count] : still.details.submeshes) {
            EXPECT_EQ(first, next);
            EXPECT_GT(count, 0u);
            next = first + count;
        }
        EXPECT_EQ(next, still.details.indices.size());

        const json& body = still.prefab["objects"][0]["children"][0];
        const double scale = body.contains("scale") ? body["scale"][0].get<double>() : 1.0;
        const double dz = body["position"][2].get<double>();
        double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
        for (const MeshOut* m : {&still.paint, &still.details})
            for (size_t i = 0; i < m->positions.size(); ++i) {
                const double v = m->positions[i] * scale + (i % 3 == 2 ? dz : 0.0);
                lo[i % 3] = std::min(lo[i % 3], v);
                hi[i % 3] = std::max(hi[i % 3], v);
            }
        // Mirrors may stand out of the width a little.
        EXPECT_LE(hi[0] - lo[0], kParkedFit[0] + 0.3);
        EXPECT_LE(hi[2] - lo[2], kParkedFit[1] + 0.01);
        EXPECT_NEAR(hi[2] + lo[2], 0.0, 0.02) << "centred on its origin";
        EXPECT_NEAR(lo[1], 0.0, 0.01) << "on the floor";
        const json& paint = body["children"][0];
        EXPECT_EQ(paint["name"], "Paint");
    }
}

// The traffic's copy is the still model taken apart: its details without the
// road wheels, and one wheel that, drawn at the four places and scale it
// names (turned half round on the left), lies on the still model's own.
TEST(CarCooker, TheTrafficCopyAndItsFourWheelsMakeTheStillModel) {
    const Catalogue cat = readCatalogue(realCatalogue(), "cars.json");
    for (const CarDescription& car : cat.cars) {
        SCOPED_TRACE(car.name);
        const ParkedModel still = cookParked(car);
        EXPECT_EQ(still.trafficDetails.indices.size() + 4 * still.wheel.indices.size(),
                  still.details.indices.size());
        ASSERT_EQ(still.wheel.submeshes.size(), 2u) << "a tyre and a rim";
        ASSERT_EQ(still.trafficDetails.submeshes.size(), car.spareWheel ? 7u : 5u);

        // The still model's tyres and rims in the prefab's frame.
        const json& body = still.prefab["objects"][0]["children"][0];
        const double dz = body["position"][2].get<double>();
        std::vector<std::array<double, 3>> own;
        for (size_t k = 5; k < 7; ++k) {
            const auto [first, count] = still.details.submeshes[k];
            for (uint32_t i = first; i < first + count; ++i) {
                const double* p = &still.details.positions[3 * still.details.indices[i]];
                own.push_back({p[0] * still.scale, p[1] * still.scale, p[2] * still.scale + dz});
            }
        }
        for (size_t w = 0; w < 4; ++w) {
            SCOPED_TRACE(w);
            const bool left = w % 2 == 0;
            EXPECT_EQ(still.wheelAt[w][0] < 0, left);
            EXPECT_EQ(still.wheelAt[w][2] > 0, w < 2) << "the front ones first";
            double worst = 0;
            for (size_t v = 0; v < still.wheel.vertexCount(); v += 3) {
                const double* p = &still.wheel.positions[3 * v];
                const double side = left ? -1 : 1;
                const std::array<double, 3> at = {still.wheelAt[w][0] + side * p[0] * still.scale,
                                                  still.wheelAt[w][1] + p[1] * still.scale,
                                                  still.wheelAt[w][2] + side * p[2] * still.scale};
                double nearest = 1e9;
                for (const auto& q : own)
                    nearest = std::min(nearest, std::hypot(at[0] - q[0], at[1] - q[1], at[2] - q[2]));
                worst = std::max(worst, nearest);
            }
            EXPECT_LT(worst, 0.004);
        }
        const json& details = still.trafficPrefab["objects"][0]["children"][0]["children"][1];
        EXPECT_EQ(details["components"][0]["fields"]["mesh"], "cars/" + car.name + "/traffic_details");
        EXPECT_EQ(details["components"][1]["fields"]["materials"].size(),
                  still.trafficDetails.submeshes.size());
    }
}

TEST(CarCooker, TheCatalogueListsTheCarsAndPricesInOrder) {
    const Catalogue cat = readCatalogue(realCatalogue(), "cars.json");
    const json list = catalogueJson(cat);
    ASSERT_EQ(list["cars"].size(), cat.cars.size());
    int last = -1;
    for (size_t i = 0; i < cat.cars.size(); ++i) {
        EXPECT_EQ(list["cars"][i]["name"], cat.cars[i].name);
        EXPECT_GT(list["cars"][i]["price"].get<int>(), last);  // each car dearer than the last
        last = list["cars"][i]["price"].get<int>();
    }
}

}  // namespace
}  // namespace rr::test
