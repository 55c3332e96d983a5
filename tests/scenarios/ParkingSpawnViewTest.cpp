// The follow camera's first view of every parking level, from ParkingScene:
// once the player has the car, the camera stands inside the place, at its
// chasing distance, and nothing drawn stands between it and the car (the
// building's columns beyond the edge, a yard's wall, a deck's corner column).

#include <gtest/gtest.h>

#include "ScenarioFixture.h"

#include <fmt/format.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/camera/FollowCamera.h"
#include "engine/core/World.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "game/parking/ParkingManager.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const json& levels() {
    static const json d = [] {
        std::ifstream in(fs::path(RR_TEST_CONTENT_DIR) / "parking/levels.json");
        return in ? json::parse(in)["levels"] : json::array();
    }();
    return d;
}

std::vector<int> allLevels() {
    std::vector<int> out;
    for (int n = 1; n <= static_cast<int>(levels().size()); ++n) out.push_back(n);
    return out;
}

bool partOf(const SceneObject* o, const SceneObject& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

// Where the segment from `a` to `b` enters the box, as a share of the way, if it does.
std::optional<float> segmentMeetsBox(glm::vec3 a, glm::vec3 b, glm::vec3 lo, glm::vec3 hi) {
    float t0 = 0.0f, t1 = 1.0f;
    const glm::vec3 d = b - a;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-6f) {
            if (a[i] < lo[i] || a[i] > hi[i]) return std::nullopt;
            continue;
        }
        float u = (lo[i] - a[i]) / d[i], v = (hi[i] - a[i]) / d[i];
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return std::nullopt;
    }
    return t0;
}

// The drawn objects whose boxes the line of sight from the camera to the
// car's look-at point passes through (the car's own parts aside).
std::vector<std::string> inTheWay(World& world, const SceneObject& car, glm::vec3 eye,
                                  glm::vec3 pivot) {
    std::vector<std::string> out;
    for (MeshRenderer* r : world.findObjectsOfType<MeshRenderer>()) {
        SceneObject& o = r->object();
        if (!r->enabled() || !o.activeInHierarchy() || partOf(&o, car)) continue;
        const MeshFilter* f = o.getComponent<MeshFilter>();
        if (!f) continue;
        const MeshData& mesh = f->meshData();
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (int k = 0; k < 8; ++k) {
            const glm::vec3 c((k & 1) ? mesh.boundsMax.x : mesh.boundsMin.x,
                              (k & 2) ? mesh.boundsMax.y : mesh.boundsMin.y,
                              (k & 4) ? mesh.boundsMax.z : mesh.boundsMin.z);
            const glm::vec3 w = glm::vec3(o.localToWorld() * glm::vec4(c, 1.0f));
            lo = glm::min(lo, w);
            hi = glm::max(hi, w);
        }
        if (segmentMeetsBox(eye, pivot, lo, hi)) out.push_back(o.path());
    }
    return out;
}

class scenarioParkingSpawnView : public test::ScenarioFixture,
                                 public ::testing::WithParamInterface<int> {};

TEST_P(scenarioParkingSpawnView, TheFollowCameraSeesTheCarFromInsideThePlace) {
    const int n = GetParam();
    play(fmt::format(R"([
        {{"do": "setStore", "values": {{"Mode": 2, "CurrentParkingLevel": {}, "currentvehicle": 0,
            "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 0, "MusicSetting": 0}}}},
        {{"do": "loadScene", "scene": "ParkingScene"}},
        {{"do": "advance", "seconds": 1}},
        {{"do": "call", "target": "ParkingManager#ParkingManager.skipTut"}},
        {{"do": "advance", "seconds": 2.5}}])",
                     n));
    World& world = game().world();
    const auto* pm = world.findObjectOfType<ParkingManager>();
    ASSERT_NE(pm, nullptr);
    const SceneObject* car = pm->currentVehicle.get();
    const FollowCamera* cam = pm->camScript.get();
    ASSERT_TRUE(car && cam);
    ASSERT_EQ(cam->target.get(), car);
    const glm::vec3 eye = cam->object().position();
    const glm::vec3 pivot = car->position() + glm::vec3(0.0f, cam->lookAtHeight, 0.0f);

    const json& area = levels()[n - 1]["area"];
    EXPECT_TRUE(eye.x > area[0].get<float>() && eye.x < area[2].get<float>() &&
                eye.z > area[1].get<float>() && eye.z < area[3].get<float>())
        << "level " << n << ": the camera at (" << eye.x << ", " << eye.z << ") is outside the place";
    EXPECT_FALSE(cam->pulledIn()) << "level " << n << ": something stops the camera's view";
    EXPECT_GT(glm::distance(eye, pivot), 0.9f * glm::length(glm::vec2(cam->distance, cam->height - cam->lookAtHeight)))
        << "level " << n << ": the camera is not at its chasing distance";
    const std::vector<std::string> blocking = inTheWay(world, *car, eye, pivot);
    EXPECT_TRUE(blocking.empty()) << "level " << n << ": in the way: " << blocking.front();
}

INSTANTIATE_TEST_SUITE_P(, scenarioParkingSpawnView, ::testing::ValuesIn(allLevels()),
                         [](const auto& info) { return fmt::format("Level{}", info.param); });

}  // namespace
}  // namespace rr
