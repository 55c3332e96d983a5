// The real city and levels, cooked, as a driver meets them: every level's car
// starts clear of the zones round it, and nothing solid stands on the
// pavement where a car that cuts a junction's corner a little runs over the
// kerb.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tools/city/CityCooker.h"
#include "tools/levels/LevelCooker.h"

namespace rr::test {
namespace {

using nlohmann::json;

const std::string kContent = RR_TEST_CONTENT_DIR;

// An object's place on the plan: position, heading (radians, from +z towards
// +x), scale along its own axes, and height.
struct Place {
    float x = 0, y = 0, z = 0, yaw = 0, sx = 1, sy = 1, sz = 1;
    bool tilted = false;  // some object on the way is turned about x or z

    Place child(const json& o) const {
        const json p = o.value("position", json::array({0, 0, 0}));
        const json r = o.value("rotation", json::array({0, 0, 0}));
        const json s = o.value("scale", json::array({1, 1, 1}));
        Place c;
        const float lx = p[0].get<float>() * sx, lz = p[2].get<float>() * sz;
        c.x = x + std::cos(yaw) * lx + std::sin(yaw) * lz;
        c.z = z - std::sin(yaw) * lx + std::cos(yaw) * lz;
        c.y = y + p[1].get<float>() * sy;
        c.yaw = yaw + r[1].get<float>() * 3.14159265f / 180.0f;
        c.sx = sx * s[0].get<float>();
        c.sy = sy * s[1].get<float>();
        c.sz = sz * s[2].get<float>();
        c.tilted = tilted || std::fabs(r[0].get<float>()) > 1e-3f ||
                   std::fabs(r[2].get<float>()) > 1e-3f;
        return c;
    }
};

// A box on the plan: centre, heading and half extents along its own x and z.
struct Box {
    std::string path;
    float x, z, yaw, hx, hz;
    float top;  // height of its top

    // Its extent along the plan direction (dx, dz) from the point (ox, oz).
    std::pair<float, float> along(float ox, float oz, float dx, float dz) const {
        const float c = (x - ox) * dx + (z - oz) * dz;
        const float ax = std::cos(yaw) * dx - std::sin(yaw) * dz;  // the box's +x on the plan
        const float az = std::sin(yaw) * dx + std::cos(yaw) * dz;  // its +z
        const float r = std::fabs(ax) * hx + std::fabs(az) * hz;
        return {c - r, c + r};
    }
};

using Visit = std::function<void(const json&, const Place&, const std::string&)>;
void walk(const json& objects, const Place& parent, const std::string& at, const Visit& visit) {
    for (const json& o : objects) {
        const std::string path = at + "/" + o["name"].get<std::string>();
        const Place p = parent.child(o);
        visit(o, p, path);
        if (o.contains("children")) walk(o["children"], p, path, visit);
    }
}

const json* boxCollider(const json& o) {
    static const json none = json::object();
    if (!o.contains("components")) return nullptr;
    for (const json& c : o["components"])
        if (c["type"] == "BoxCollider") return c.contains("fields") ? &c["fields"] : &none;
    return nullptr;
}

Box colliderBox(const json& fields, const Place& p, const std::string& path) {
    const json size = fields.value("size", json::array({1, 1, 1}));
    const json centre = fields.value("center", json::array({0, 0, 0}));
    const Place c = p.child(json{{"position", centre}});  // the centre is in scaled space
    return {path,
            c.x,
            c.z,
            c.yaw,
            std::fabs(size[0].get<float>() * p.sx) / 2,
            std::fabs(size[2].get<float>() * p.sz) / 2,
            c.y + std::fabs(size[1].get<float>() * p.sy) / 2};
}

struct Cooked {
    city::CookedCity city = city::cookCityFile(kContent + "/city/city.json");
    levels::CookedLevels levels =
        levels::cookLevelFiles(kContent + "/city/city.json", kContent + "/levels/levels.json");
};
const Cooked& cooked() {
    static const Cooked c;
    return c;
}

// The zones a car can meet: the levels' own and the city's signal zones.
std::vector<Box> zonesOf(const json& scene) {
    static const std::set<std::string> tags = {"sign", "msgs", "park", "roadEnd"};
    std::vector<Box> out;
    walk(scene["objects"], {}, "", [&](const json& o, const Place& p, const std::string& path) {
        const json* f = boxCollider(o);
        if (f && f->value("isTrigger", false) && tags.count(o.value("tag", "")))
            out.push_back(colliderBox(*f, p, path));
    });
    return out;
}

// Nothing is shown or judged as a level begins: no zone lies over the car at
// its start, within a car length ahead of it, a couple of metres behind it,
// or over the edges of its lane beside it.
TEST(CookedStreetsTest, EveryLevelsCarStartsClearOfTheZonesRoundIt) {
    constexpr float kHalfLength = 2.1f, kHalfWidth = 0.9f;
    constexpr float kAhead = 4.2f, kBehind = 2.0f, kBeside = 0.5f;
    const Cooked& c = cooked();
    const std::vector<Box> cityZones = zonesOf(c.city.prefab);
    ASSERT_GT(cityZones.size(), 20u);
    const json& descriptors = c.levels.prefab["objects"][0]["children"];
    ASSERT_EQ(c.levels.scenes.size(), 24u);
    std::vector<std::string> faults;
    for (size_t n = 1; n <= 24; ++n) {
        const json& level = descriptors[n];
        ASSERT_EQ(level["name"], fmt::format("Level{}", n));
        const Place spawn = Place{}.child(level["children"][0]);
        const float fx = std::sin(spawn.yaw), fz = std::cos(spawn.yaw);  // forward
        std::vector<Box> zones = zonesOf(c.levels.scenes[n - 1]);
        ASSERT_FALSE(zones.empty());
        zones.insert(zones.end(), cityZones.begin(), cityZones.end());
        for (const Box& z : zones) {
            const auto [a0, a1] = z.along(spawn.x, spawn.z, fx, fz);
            const auto [l0, l1] = z.along(spawn.x, spawn.z, fz, -fx);
            if (a0 < kHalfLength + kAhead && a1 > -kHalfLength - kBehind &&
                l0 < kHalfWidth + kBeside && l1 > -kHalfWidth - kBeside)
                faults.push_back(fmt::format("level {}: {} from {:.1f} to {:.1f} m along the car",
                                             n, z.path, a0, a1));
        }
    }
    EXPECT_THAT(faults, testing::IsEmpty());
}

// A car that cuts a right turn by up to 1.5 m runs over the kerb by as much,
// from a few metres before the corner to where it has straightened up in the
// new road; with turns of up to 12 m radius and a car length to straighten,
// that is within 12 m of the corner along either kerb.
TEST(CookedStreetsTest, NothingSolidStandsWhereACarCuttingACornerRunsOverTheKerb) {
    constexpr float kCut = 1.5f, kReach = 12.0f;
    const Cooked& c = cooked();
    const city::CityGraph& g = c.city.graph;

    // The corners: between two arms of a junction at right angles, at the
    // corner of its surface; the pavement lies away from the junction.
    struct Corner {
        std::string node;
        float x, z, ux, uz;
    };
    std::vector<Corner> corners;
    for (const auto& [node, j] : g.junctions) {
        const auto at = g.nodes.at(node);
        std::set<std::pair<int, int>> arms;
        for (const city::CityRoad& r : g.roads) {
            if (r.from != node && r.to != node) continue;
            const auto far = r.from == node ? r.b : r.a;
            arms.insert({(far[0] > at[0]) - (far[0] < at[0]), (far[1] > at[1]) - (far[1] < at[1])});
        }
        for (int sx : {-1, 1})
            for (int sz : {-1, 1})
                if (arms.count({sx, 0}) && arms.count({0, sz}))
                    corners.push_back({node, at[0] + sx * j.halfX, at[1] + sz * j.halfZ,
                                       static_cast<float>(sx), static_cast<float>(sz)});
    }
    ASSERT_GE(corners.size(), 30u);

    // What a car hits or drives through: solid colliders standing above the
    // kerb, and the drawn posts of signs, signals, lamps and shelters.
    std::vector<Box> things;
    int tilted = 0;
    auto gather = [&](const json& scene, const std::string& label) {
        walk(scene["objects"], {}, label, [&](const json& o, const Place& p, const std::string& path) {
            if (path.find("/RoadBlocks/") != std::string::npos) return;  // on the road, on purpose
            const json* f = boxCollider(o);
            const std::string name = o["name"];
            if (f && !f->value("isTrigger", false)) {
                const Box b = colliderBox(*f, p, path);
                if (b.top < 0.3f) return;  // the ground, a kerb
                if (p.tilted) ++tilted;
                things.push_back(b);
            } else if (name == "Post" || name == "Pole") {
                things.push_back({path, p.x, p.z, p.yaw, std::fabs(p.sx) / 2, std::fabs(p.sz) / 2,
                                  p.y + p.sy / 2});
            }
        });
    };
    gather(c.city.prefab, "");
    for (size_t n = 0; n < c.levels.scenes.size(); ++n)
        gather(c.levels.scenes[n], fmt::format("Level{}", n + 1));
    EXPECT_EQ(tilted, 0) << "a solid object is tipped over: its plan box is not its footprint";

    std::set<std::string> faults;
    int nearby = 0;  // things on the corners' pavements, outside the strips
    for (const Corner& k : corners)
        for (const Box& b : things) {
            const auto [u0, u1] = b.along(k.x, k.z, k.ux, 0);  // in from the kerb along x
            const auto [v0, v1] = b.along(k.x, k.z, 0, k.uz);
            if (u1 <= 0 || v1 <= 0) continue;  // off this corner's pavement
            if (u0 > 20 || v0 > 20) continue;
            const bool inStrip = (u0 < kCut && v0 < kReach) || (v0 < kCut && u0 < kReach);
            if (inStrip)
                faults.insert(fmt::format("{} by the corner of {} ({:.1f}, {:.1f} m in)", b.path,
                                          k.node, u0, v0));
            else
                ++nearby;
        }
    EXPECT_GT(nearby, 100) << "the corners' pavements hold nothing at all";
    EXPECT_THAT(faults, testing::IsEmpty());
}

}  // namespace
}  // namespace rr::test
