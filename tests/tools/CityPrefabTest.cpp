// The real city: it cooks, the content library finds the cooked prefab after
// the content folder, and it loads with the game's own component types.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/Game.h"
#include "engine/core/World.h"
#include "engine/path/PathFollower.h"
#include "engine/path/SplinePath.h"
#include "engine/physics/Collider.h"
#include "engine/render/Assets.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/ContentLibrary.h"
#include "game/startup/MusicScript.h"
#include "game/world/CityPrefebs.h"
#include "game/world/TrafficController.h"
#include "game/world/TrafficJunction.h"
#include "game/world/TrafficSignals.h"
#include "tools/city/CityCooker.h"

namespace rr::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::path(testing::TempDir()) / "rr-city-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    void write(const fs::path& relative, const std::string& text) const {
        fs::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative) << text;
    }

private:
    fs::path path_;
};

const fs::path kContent = RR_TEST_CONTENT_DIR;

TEST(CityPrefabTest, PrefabsAreFoundInTheCookedRootAfterTheContentFolder) {
    TempFolder content, cooked;
    content.write("build.json", R"({"scenes": []})");
    const std::string one = R"({"objects": [{"name": "FromContent"}]})";
    content.write("prefabs/props/Crate.prefab.json", one);
    cooked.write("prefabs/props/Crate.prefab.json", R"({"objects": [{"name": "FromCooked"}]})");
    cooked.write("prefabs/city/City.prefab.json", R"({"objects": [{"name": "Cooked"}]})");
    ContentLibrary library(content.path(), cooked.path());
    World world;
    EXPECT_EQ(library.prefab(world, "props/Crate").name(), "FromContent");
    EXPECT_EQ(library.prefab(world, "city/City").name(), "Cooked");
    EXPECT_EQ(library.prefabPath("city/City"), cooked.path() / "prefabs/city/City.prefab.json");

    // Missing in both: the message names both places.
    try {
        library.prefab(world, "city/Nowhere");
        ADD_FAILURE() << "found";
    } catch (const ContentError& e) {
        EXPECT_THAT(e.what(),
                    HasSubstr((content.path() / "prefabs/city/Nowhere.prefab.json").string()));
        EXPECT_THAT(e.what(),
                    HasSubstr((cooked.path() / "prefabs/city/Nowhere.prefab.json").string()));
    }
    // Names that leave the folders are refused before either is looked at.
    cooked.write("secret.prefab.json", one);
    EXPECT_THROW(library.prefab(world, "../secret"), ContentError);
    // With the cooked root off, only the content folder counts.
    library.setCookedRoot({});
    World other;
    EXPECT_THROW(library.prefab(other, "city/City"), ContentError);
}

TEST(CityPrefabTest, ScenesAreFoundInTheCookedRootAfterTheContentFolder) {
    TempFolder content, cooked;
    content.write("build.json", R"({"scenes": ["Own", "levels/Level1"]})");
    content.write("scenes/Own.scene.json", R"({"objects": [{"name": "FromContent"}]})");
    cooked.write("scenes/Own.scene.json", R"({"objects": [{"name": "Shadowed"}]})");
    cooked.write("scenes/levels/Level1.scene.json", R"({"objects": [{"name": "Generated"}]})");
    ContentLibrary library(content.path(), cooked.path());
    World world;
    world.setSceneSource(&library);
    for (const char* name : {"Own", "levels/Level1"}) {
        world.loadSceneNow(name);
        ASSERT_EQ(world.activeScene()->roots.size(), 1u) << name;
        EXPECT_EQ(world.activeScene()->roots.front()->name(),
                  std::string(name) == "Own" ? "FromContent" : "Generated");
    }
    EXPECT_EQ(library.scenePath("levels/Level1"),
              cooked.path() / "scenes/levels/Level1.scene.json");
}

TEST(CityPrefabTest, TheRealCityCooksAndLoadsWithTheGamesTypes) {
    const city::CookedCity cooked = city::cookCityFile(kContent / "city/city.json");
    // A mobile game's budget: a few thousand objects.
    EXPECT_GT(cooked.buildings, 300);
    EXPECT_GT(cooked.trafficCars, 10);
    EXPECT_LT(cooked.objects, 7000);

    TempFolder root;
    city::writePrefab(root.path() / "prefabs/city/City.prefab.json", cooked);
    registerAllTypes();
    ContentLibrary library(kContent, root.path());
    World world;
    SceneObject& top = library.prefab(world, "city/City");

    const CityPrefebs* cp = top.getComponent<CityPrefebs>();
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->cityPartARoad.size(), 3u);
    EXPECT_EQ(cp->cityPartACenters.size(), 4u);
    EXPECT_EQ(cp->cityPartAMarcadors.size(), 6u);
    EXPECT_EQ(cp->cityPartBRoad.size(), 3u);
    EXPECT_EQ(cp->cityPartBCenters.size(), 4u);
    EXPECT_EQ(cp->cityPartBMarcadors.size(), 5u);
    for (const auto* list :
         {&cp->cityPartARoad, &cp->cityPartACenters, &cp->cityPartAMarcadors, &cp->cityPartBRoad,
          &cp->cityPartBCenters, &cp->cityPartBMarcadors, &cp->northMarcador, &cp->southMarcador,
          &cp->eastMarcador, &cp->westMarcador})
        for (const Ref<SceneObject>& o : *list) EXPECT_NE(o.get(), nullptr);
    for (const Ref<SceneObject>* o :
         {&cp->Sea, &cp->cityPartA, &cp->cityPartB, &cp->canal, &cp->north, &cp->northRoad,
          &cp->south, &cp->southRoad, &cp->east, &cp->eastRoad, &cp->west, &cp->westRoad})
        EXPECT_NE(o->get(), nullptr);
    // The painted lanes: a bus track on the south road, bicycle tracks on the east road.
    ASSERT_NE(cp->busTrack.get(), nullptr);
    EXPECT_EQ(cp->busTrack->object().getComponentInParent<CityPrefebs>(), cp);
    EXPECT_TRUE(cp->busTrack->object().parent() == cp->southRoad.get());
    ASSERT_FALSE(cp->bicycleTracks.empty());
    for (const Ref<MeshRenderer>& r : cp->bicycleTracks) {
        ASSERT_NE(r.get(), nullptr);
        EXPECT_TRUE(r->object().parent()->parent() == cp->eastRoad.get());
    }

    // Junctions, signal heads and traffic cars arrive with their references.
    const auto junctions = top.getComponentsInChildren<TrafficJunction>(true);
    EXPECT_GE(junctions.size(), 4u);
    for (const TrafficJunction* j : junctions) {
        ASSERT_GE(j->signals.size(), 3u);
        for (const Ref<TrafficSignals>& head : j->signals) {
            ASSERT_NE(head.get(), nullptr);
            EXPECT_EQ(head->red.size(), 2u);
            EXPECT_NE(head->trafficCollider.get(), nullptr);
            EXPECT_NE(head->SGR.get(), nullptr);
            EXPECT_NE(head->CS.get(), nullptr);
        }
    }
    const auto cars = top.getComponentsInChildren<TrafficController>(true);
    EXPECT_EQ(static_cast<int>(cars.size()), cooked.trafficCars);
    for (const TrafficController* car : cars) {
        EXPECT_EQ(car->Wheel.size(), 4u);
        EXPECT_NE(car->LeftRaycastPosition.get(), nullptr);
        EXPECT_NE(car->overTakingColliders.get(), nullptr);
        const PathFollower* follower = car->object().getComponent<PathFollower>();
        ASSERT_NE(follower, nullptr);
        EXPECT_NE(follower->path.get(), nullptr);
    }
    // The three traffic groups the level scripts thin out.
    for (const char* group :
         {"Traffic/traffic1n2GB", "Traffic/traffic3GB", "Traffic/traffic6PlusGB"}) {
        const SceneObject* g = top.find(group);
        ASSERT_NE(g, nullptr) << group;
        EXPECT_GT(g->childCount(), 0u) << group;
    }
    EXPECT_FALSE(top.getComponentsInChildren<GraphicController>(true).empty());

    // Sign faces look at the traffic that reads them, in front of their plate,
    // with the picture's top up: the stop sign on the left of MarketStreet1
    // (W1 to A1, due east) is read by the westbound traffic.
    const SceneObject* face = top.find("CityPartA/Marcador0/Sign_stop/Face");
    const SceneObject* plate = top.find("CityPartA/Marcador0/Sign_stop/Back");
    ASSERT_NE(face, nullptr);
    ASSERT_NE(plate, nullptr);
    const glm::vec3 travel(-1, 0, 0);
    EXPECT_LT(glm::dot(face->up(), travel), -0.99f);  // a plane's normal is its up
    EXPECT_LT(glm::dot(face->position() - plate->position(), travel), -0.02f);
    // The plane's +z edge (where its texture's v starts) is the picture's foot.
    EXPECT_LT((face->rotation() * glm::vec3(0, 0, 1)).y, -0.99f);
    // The building fronts tile in world metres (a negative tiling) and share
    // a handful of textures, so the city still draws in few batches.
    Assets assets{kContent};
    world.provide<Assets>(&assets);
    std::set<std::string> fronts;
    for (const MeshRenderer* r : top.getComponentsInChildren<MeshRenderer>(true)) {
        if (r->object().name().rfind("Building", 0) != 0) continue;
        const Material& m = r->sharedMaterial();
        ASSERT_TRUE(m.hasProperty("_MainTex")) << m.name();
        EXPECT_LT(m.textureScale("_MainTex").x, 0.0f) << m.name();
        fronts.insert(m.texture("_MainTex").path);
    }
    EXPECT_GE(fronts.size(), 2u);
    EXPECT_LE(fronts.size(), 4u);
}

// Ray against a box collider's box, in the collider object's own frame.
bool rayHitsBox(const BoxCollider& box, glm::vec3 from, glm::vec3 dir, float reach) {
    const glm::mat4 toLocal = glm::inverse(box.object().localToWorld());
    const glm::vec3 o = glm::vec3(toLocal * glm::vec4(from, 1.0f)) - box.center;
    const glm::vec3 d = glm::vec3(toLocal * glm::vec4(dir * reach, 0.0f));
    float t0 = 0.0f, t1 = 1.0f;
    for (int a = 0; a < 3; ++a) {
        const float half = box.size[a] / 2;
        if (std::fabs(d[a]) < 1e-6f) {
            if (std::fabs(o[a]) > half) return false;
            continue;
        }
        float ta = (-half - o[a]) / d[a], tb = (half - o[a]) / d[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

// A traffic car stops for any red barrier its sensors meet. Cars turning at
// a signalled junction sweep their sensors across the other approaches: a
// barrier they can reach holds them on another head's red, and at a
// junction whose heads take turns they never get going again.
TEST(CityPrefabTest, TurningTrafficNeverReachesAnotherApproachsBarrier) {
    const city::CookedCity cooked = city::cookCityFile(kContent / "city/city.json");
    TempFolder root;
    city::writePrefab(root.path() / "prefabs/city/City.prefab.json", cooked);
    registerAllTypes();
    ContentLibrary library(kContent, root.path());
    World world;
    SceneObject& top = library.prefab(world, "city/City");

    struct Barrier {
        const BoxCollider* box;
        glm::vec3 approach;  // the way the traffic it stops is heading
    };
    std::vector<Barrier> barriers;
    for (const TrafficSignals* head : top.getComponentsInChildren<TrafficSignals>(true)) {
        const BoxCollider* box = head->trafficCollider->getComponent<BoxCollider>();
        ASSERT_NE(box, nullptr);
        barriers.push_back({box, -head->object().forward()});  // a head faces its traffic
    }
    ASSERT_FALSE(barriers.empty());

    int approaches = 0;
    std::set<std::string> faults;
    for (const TrafficController* car : top.getComponentsInChildren<TrafficController>(true)) {
        const SplinePath& path = *car->object().getComponent<PathFollower>()->path;
        const glm::vec3 sensorHeight = car->sensorOrigin;
        for (float d = 0; d < path.length(); d += 0.5f) {
            const glm::vec3 p = path.pointAt(d);
            const glm::vec3 ahead = path.pointAt(std::fmod(d + 0.5f, path.length()));
            const glm::vec3 f = glm::normalize(glm::vec3(ahead.x - p.x, 0, ahead.z - p.z));
            const glm::vec3 right{f.z, 0, -f.x};
            const glm::vec3 side = car->RightRaycastPosition->localPosition();
            const glm::vec3 origins[3] = {
                p + sensorHeight, p + right * -side.x + f * side.z + glm::vec3(0, side.y, 0),
                p + right * side.x + f * side.z + glm::vec3(0, side.y, 0)};
            for (const Barrier& b : barriers) {
                bool hit = false;
                for (const glm::vec3& o : origins)
                    hit = hit || rayHitsBox(*b.box, o, f, car->SensorLength);
                if (!hit) continue;
                // Its own red: met while heading along the approach.
                if (glm::dot(f, b.approach) > std::cos(glm::radians(45.0f))) {
                    ++approaches;
                    continue;
                }
                faults.insert(fmt::format("{} at {:.0f} m on its loop: {}", car->object().name(), d,
                                          b.box->object().path()));
            }
        }
    }
    EXPECT_GT(approaches, 0) << "no car ever meets the barrier of its own approach";
    EXPECT_THAT(faults, ::testing::IsEmpty());
}

}  // namespace
}  // namespace rr::test
