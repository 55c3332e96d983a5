// The real city: it cooks, the content library finds the cooked prefab after
// the content folder, and it loads with the game's own component types.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/Game.h"
#include "engine/core/World.h"
#include "engine/path/PathFollower.h"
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
}

}  // namespace
}  // namespace rr::test
