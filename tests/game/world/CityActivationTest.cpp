// The city's sections switched by a level's activation record, and the lane
// paint that comes with the levels that judge the lanes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/Store.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTypes.h"
#include "engine/scene/SceneFile.h"
#include "game/driving/LevelScript.h"
#include "game/startup/StoreKeys.h"
#include "game/world/CityActivationController.h"
#include "game/world/CityPrefebs.h"
#include "game/world/WorldTypes.h"
#include "tests/support/LogWatch.h"

namespace rr::test {
namespace {

using Record = CityActivationController;

// Tests build a city in the game scene, adjust it, and then load a record in a scene of its own.
// The log watch base lets them check which warnings were given on the way.
class CityActivationTest : public ::testing::Test, public LogWatch {
protected:
    // Besides the framework, the table tests call this in the middle of a test, right after
    // TearDown, to give each case a new store, world and game scene.
    void SetUp() override {
        registerRenderTypes(TypeRegistry::global());
        registerCityTypes(TypeRegistry::global());
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("rr_city_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        store_ = Store::open(dir_ / "store.db");
        // Level 1 lies below the levels at which the lanes get painted, so tests that do not care
        // about paint see none. Tests that do care overwrite it before loading a level.
        store_->setInt(keys::kCurrentLevel, 1);
        world_ = std::make_unique<World>();
        world_->provide<Store>(store_.get());
        game_ = &world_->createScene("GameScene");
    }
    // Objects go first, then the world, then the store the world points to, and the directory
    // last. A table test calls this itself and must follow it with SetUp, because the framework
    // will call it once more at the end.
    void TearDown() override {
        world_->unloadAll();
        world_.reset();
        store_.reset();
        std::filesystem::remove_all(dir_);
    }

    // A child is created under its parent with no scene named. A root is put into the game scene
    // by name, so it does not depend on which scene was created last.
    SceneObject& object(const std::string& name, SceneObject* parent, bool active = true) {
        SceneObject& o = world_->createObject(name, parent, parent ? nullptr : game_);
        o.setActive(active);
        return o;
    }
    // Numbers the objects from 0, so "Road1" is entry 1 of the list and is switched by entry 1 of
    // the record's flags.
    std::vector<Ref<SceneObject>> group(SceneObject& parent, const std::string& name, int n) {
        std::vector<Ref<SceneObject>> out;
        for (int i = 0; i < n; ++i) out.emplace_back(&object(name + std::to_string(i), &parent));
        return out;
    }
    // Gives the object one material slot with plain asphalt; the paint tests look at slot 0 to see
    // whether it was replaced.
    static MeshRenderer& track(SceneObject& o) {
        auto& r = o.addComponent<MeshRenderer>();
        r.materials = {MaterialHandle{"city/asphalt"}};
        return r;
    }

    // The whole city, every object active: parts A and B with their roads,
    // centres and markers (as many as a new record has flags), the canal, the
    // sea, and four sides with a road and four markers each; a bus track on
    // the south road and two bicycle tracks on the east road.
    CityPrefebs& buildCity() {
        SceneObject& root = object("City", nullptr);
        CityPrefebs& c = root.addComponent<CityPrefebs>();
        c.Sea = &object("Sea", &root);
        SceneObject& a = object("PartA", &root);
        c.cityPartA = &a;
        // The list lengths matter: a record list shorter than its object list is reported as a
        // warning, and tests that fill the flags by hand must supply 3 roads, 4 centres and 6
        // markers here.
        c.cityPartARoad = group(a, "Road", 3);
        c.cityPartACenters = group(a, "Centre", 4);
        c.cityPartAMarcadors = group(a, "Marker", 6);
        SceneObject& b = object("PartB", &root);
        c.cityPartB = &b;
        c.cityPartBRoad = group(b, "Road", 3);
        c.cityPartBCenters = group(b, "Centre", 4);
        // Part B has five markers where part A has six, so a record's lists for the two parts
        // cannot simply be swapped.
        c.cityPartBMarcadors = group(b, "Marker", 5);
        c.canal = &object("Canal", &root);
        // Takes the city's fields by reference and fills them in place, so the four sides are
        // built alike and differ just in name.
        auto side = [&](const char* name, Ref<SceneObject>& r, Ref<SceneObject>& road,
                        std::vector<Ref<SceneObject>>& markers) {
            SceneObject& s = object(name, &root);
            r = &s;
            road = &object("Road", &s);
            markers = group(s, "Marker", 4);
        };
        side("North", c.north, c.northRoad, c.northMarcador);
        side("South", c.south, c.southRoad, c.southMarcador);
        side("East", c.east, c.eastRoad, c.eastMarcador);
        side("West", c.west, c.westRoad, c.westMarcador);
        // The track hangs under the south road, so southRoad must already be set by the side calls
        // above.
        c.busTrack = &track(object("BusTrack", c.southRoad.get()));
        for (int i = 0; i < 2; ++i)
            c.bicycleTracks.emplace_back(
                &track(object("BicycleTrack" + std::to_string(i), c.eastRoad.get())));
        // Both paints differ from the asphalt that track() gives, so a painted lane can be told
        // from an untouched one by its path.
        c.busMaterial = {"city/bus"};
        c.bicycleMaterial = {"city/bicycle"};
        return c;
    }

    // The level scene with its record, loaded on top of the city; its start
    // (the next frame) switches the city.
    Record& loadLevel(const std::function<void(Record&)>& fill) {
        // The record lives in a scene apart from the city's, so the two have to find each other
        // across scenes.
        Scene& level = world_->createScene("Level1");
        Record& r = world_->createObject("CityActivation", nullptr, &level).addComponent<Record>();
        // The flags must be set before the frame, since the record's start reads them there;
        // changing them on the returned record later does not switch the city by itself in these
        // tests.
        fill(r);
        world_->frame();
        return r;
    }

    // Reads the object's own switch and not whether it is visible. A road under a hidden part
    // still reports its own state, which the tests of unused parts and sides rely on.
    static bool on(const Ref<SceneObject>& o) { return o->activeSelf(); }
    static std::vector<bool> states(const std::vector<Ref<SceneObject>>& objects) {
        std::vector<bool> out;
        for (const auto& o : objects) out.push_back(on(o));
        return out;
    }
    // Needs at least one state for each object, as it indexes the states by the object's position.
    static void setStates(const std::vector<Ref<SceneObject>>& objects,
                          const std::vector<bool>& s) {
        for (size_t i = 0; i < objects.size(); ++i) objects[i]->setActive(s[i]);
    }
    // Works on its own copy, so the caller's list stays as the expected result.
    static std::vector<bool> flipped(std::vector<bool> s) {
        for (size_t i = 0; i < s.size(); ++i) s[i] = !s[i];
        return s;
    }

    std::filesystem::path dir_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<World> world_;
    // Owned by the world and set again by each SetUp; between TearDown and SetUp it points to
    // nothing usable.
    Scene* game_ = nullptr;
};

TEST_F(CityActivationTest, RoadsCentresAndMarkersFollowTheRecordEntryByEntry) {
    CityPrefebs& city = buildCity();
    // The sea starts off so that being switched on together with the parts would show.
    city.Sea->setActive(false);
    // Each object starts opposite to its flag, so every one of them must move.
    const std::vector<bool> aRoads{true, false, true}, aCentres{false, true, true, false},
        aMarkers{true, true, false, false, true, false}, bRoads{false, true, false},
        bCentres{true, false, false, true}, bMarkers{false, false, true, true, false};
    setStates(city.cityPartARoad, flipped(aRoads));
    setStates(city.cityPartACenters, flipped(aCentres));
    setStates(city.cityPartAMarcadors, flipped(aMarkers));
    setStates(city.cityPartBRoad, flipped(bRoads));
    setStates(city.cityPartBCenters, flipped(bCentres));
    setStates(city.cityPartBMarcadors, flipped(bMarkers));
    // The two marker lists are exact opposites, so mixing up north and west would fail on all four
    // entries.
    const std::vector<bool> north{true, false, false, true}, west{false, true, true, false};
    setStates(city.northMarcador, flipped(north));
    setStates(city.westMarcador, flipped(west));
    // The west road goes from off to on and the north road, built active, from on to off, so a
    // road is seen to move both ways.
    city.westRoad->setActive(false);

    Record& r = loadLevel([&](Record& r) {
        // Both parts have to be in use, because the lists of a part that is switched off are not
        // applied.
        r.boolCityPartA = r.boolCityPartB = true;
        r.boolCityPartARoad = aRoads;
        r.boolCityPartACenters = aCentres;
        r.boolCityPartAMarcadors = aMarkers;
        r.boolCityPartBRoad = bRoads;
        r.boolCityPartBCenters = bCentres;
        r.boolCityPartBMarcadors = bMarkers;
        // South and east are not mentioned, so the record's own starting values apply to them; the
        // checks below expect both to be off.
        r.boolNorth = r.boolWest = true;
        r.boolNorthRoad = false;
        r.boolWestRoad = true;
        r.boolNorthMarcador = north;
        r.boolWestMarcador = west;
    });

    // The link is made in both directions: the record knows its city and the city knows the record
    // that switched it.
    EXPECT_EQ(r.CP.get(), &city);
    EXPECT_EQ(city.CAC.get(), &r);
    EXPECT_TRUE(on(city.cityPartA));
    EXPECT_TRUE(on(city.cityPartB));
    EXPECT_EQ(states(city.cityPartARoad), aRoads);
    EXPECT_EQ(states(city.cityPartACenters), aCentres);
    EXPECT_EQ(states(city.cityPartAMarcadors), aMarkers);
    EXPECT_EQ(states(city.cityPartBRoad), bRoads);
    EXPECT_EQ(states(city.cityPartBCenters), bCentres);
    EXPECT_EQ(states(city.cityPartBMarcadors), bMarkers);
    EXPECT_FALSE(on(city.northRoad));
    EXPECT_TRUE(on(city.westRoad));
    EXPECT_EQ(states(city.northMarcador), north);
    EXPECT_EQ(states(city.westMarcador), west);
    EXPECT_FALSE(on(city.Sea));  // never switched
    EXPECT_FALSE(on(city.south));
    EXPECT_FALSE(on(city.east));
    // Each list given has one flag for each object, so no warning about lengths may appear.
    EXPECT_FALSE(logged({"city record"}, LogLevel::Warning));
}

TEST_F(CityActivationTest, APartSwitchedOffHidesItsRootOnlyAndTheCanalGoesWithPartB) {
    const struct {
        // The canal's state before the load is part of each case, since with part B unused it has
        // to come out as it went in. With part B in use the flag decides: flag false turns a canal
        // that was on to off.
        bool partB, canalFlag, canalBefore, canalAfter;
    } cases[] = {
        {false, true, false, false},  // part B unused: the canal flag is not looked at
        {false, false, true, true},
        {true, false, true, false},
        {true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "part B " << c.partB << ", canal flag " << c.canalFlag
                                        << ", canal before " << c.canalBefore);
        // Throws away the setup of the previous case, or the framework's own on the first pass, so
        // no earlier city or record can be found.
        TearDown();
        SetUp();
        CityPrefebs& city = buildCity();
        city.canal->setActive(c.canalBefore);
        // The exact opposite of the flags given below, so each of the three roads shows whether
        // the record's list was applied.
        const std::vector<bool> roadsBefore{false, true, false};
        setStates(city.cityPartARoad, roadsBefore);
        setStates(city.cityPartBRoad, roadsBefore);
        loadLevel([&](Record& r) {
            // Part A is off in all four cases, so its road flags must be ignored each time,
            // whatever part B does.
            r.boolCityPartA = false;
            r.boolCityPartB = c.partB;
            r.boolCanal = c.canalFlag;
            r.boolCityPartARoad = r.boolCityPartBRoad = {true, false, true};
        });
        EXPECT_FALSE(on(city.cityPartA));
        EXPECT_EQ(states(city.cityPartARoad), roadsBefore);  // hidden with the root, untouched
        EXPECT_EQ(on(city.cityPartB), c.partB);
        // With part B in use its roads take the record's flags; otherwise they keep the state set
        // before the load.
        const std::vector<bool> bRoads =
            c.partB ? std::vector<bool>{true, false, true} : roadsBefore;
        EXPECT_EQ(states(city.cityPartBRoad), bRoads);
        EXPECT_EQ(on(city.canal), c.canalAfter);
    }
}

// One body serves all four sides: the table holds member pointers to the record's flags and to the
// city's objects they control. Each side runs once unused and once used.
TEST_F(CityActivationTest, ASideSwitchedOffLeavesItsRoadAndMarkers) {
    struct Side {
        const char* name;
        // Pointers to members are bound to a record or city later, as in r.*s.used, since both are
        // built anew in each pass.
        bool Record::*used;
        bool Record::*road;
        std::vector<bool> Record::*markers;
        Ref<SceneObject> CityPrefebs::*root;
        Ref<SceneObject> CityPrefebs::*roadObject;
        std::vector<Ref<SceneObject>> CityPrefebs::*markerObjects;
    };
    const Side sides[] = {
        {"north", &Record::boolNorth, &Record::boolNorthRoad, &Record::boolNorthMarcador,
         &CityPrefebs::north, &CityPrefebs::northRoad, &CityPrefebs::northMarcador},
        {"south", &Record::boolSouth, &Record::boolSouthRoad, &Record::boolSouthMarcador,
         &CityPrefebs::south, &CityPrefebs::southRoad, &CityPrefebs::southMarcador},
        {"east", &Record::boolEast, &Record::boolEastRoad, &Record::boolEastMarcador,
         &CityPrefebs::east, &CityPrefebs::eastRoad, &CityPrefebs::eastMarcador},
        {"west", &Record::boolWest, &Record::boolWestRoad, &Record::boolWestMarcador,
         &CityPrefebs::west, &CityPrefebs::westRoad, &CityPrefebs::westMarcador},
    };
    const std::vector<bool> markersBefore{false, true, false, true};
    // Differs from the state before in entries 0 and 3, which is enough to tell whether the flags
    // were applied or left alone.
    const std::vector<bool> markerFlags{true, true, false, false};
    for (const Side& s : sides) {
        for (bool used : {false, true}) {
            SCOPED_TRACE(testing::Message() << s.name << (used ? " used" : " unused"));
            TearDown();
            SetUp();
            CityPrefebs& city = buildCity();
            (city.*s.roadObject)->setActive(false);
            setStates(city.*s.markerObjects, markersBefore);
            loadLevel([&](Record& r) {
                // The road flag is true in both passes while the road object starts off. The road
                // therefore comes on just when the side itself is in use.
                r.*s.used = used;
                r.*s.road = true;
                r.*s.markers = markerFlags;
            });
            EXPECT_EQ(on(city.*s.root), used);
            // For an unused side the road stays off although its own flag says on, so the flag was
            // not looked at.
            EXPECT_EQ(on(city.*s.roadObject), used);
            EXPECT_EQ(states(city.*s.markerObjects), used ? markerFlags : markersBefore);
        }
    }
}

TEST_F(CityActivationTest, LanePaintComesWithTheLevelsThatJudgeTheLanes) {
    // The neighbouring levels fix the limits: 18 paints nothing, 19 adds the bicycle lanes, 21
    // still has no bus paint, and 22 has both. The two level 30 cases show that a high level is
    // not enough without the side and its road.
    const struct {
        int level;
        bool sidesOn, roadsOn;
        bool busPainted, bicyclePainted;
    } cases[] = {
        {18, true, true, false, false},  {19, true, true, false, true},
        {21, true, true, false, true},   {22, true, true, true, true},
        {30, true, false, false, false},  // roads off: nothing painted
        {30, false, true, false, false},  // sides off: their roads are not looked at
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "level " << c.level << ", sides " << c.sidesOn << ", roads " << c.roadsOn);
        TearDown();
        SetUp();
        // Has to come after SetUp, which stores level 1, and before the level is loaded, since its
        // start reads the number.
        store_->setInt(keys::kCurrentLevel, c.level);
        CityPrefebs& city = buildCity();
        loadLevel([&](Record& r) {
            // The bus track lies under the south road and the bicycle tracks under the east road,
            // so these two sides are the ones that matter.
            r.boolSouth = r.boolEast = c.sidesOn;
            r.boolSouthRoad = r.boolEastRoad = c.roadsOn;
        });
        // The unpainted result is checked against the asphalt path, so a material that was cleared
        // or swapped for something else fails as well.
        EXPECT_EQ(city.busTrack->materials.at(0).path, c.busPainted ? "city/bus" : "city/asphalt");
        for (const Ref<MeshRenderer>& t : city.bicycleTracks)
            EXPECT_EQ(t->materials.at(0).path, c.bicyclePainted ? "city/bicycle" : "city/asphalt");
    }
}

TEST_F(CityActivationTest, MissingObjectsAreSkippedAndAShortRecordListIsReported) {
    CityPrefebs& city = buildCity();
    // A gap in a list, a list with no objects, absent sides and tracks.
    world_->destroy(city.cityPartARoad[1].get());
    // The record below still brings four flags for this empty list; surplus flags must not lead to
    // reading objects that are not there.
    city.cityPartBCenters.clear();
    city.north = city.northRoad = nullptr;
    city.busTrack = nullptr;
    // The empty entry comes after the two real tracks, so painting has to step over it.
    city.bicycleTracks.push_back(nullptr);
    city.canal = nullptr;
    // Lets the destruction finish, so the middle road's reference is already empty when the record
    // is applied.
    world_->frame();
    // Level 25 is past both paint limits, so painting is really attempted on the missing bus track
    // and the empty bicycle entry.
    store_->setInt(keys::kCurrentLevel, 25);

    loadLevel([](Record& r) {
        r.boolCityPartA = r.boolCityPartB = r.boolCanal = true;
        r.boolCityPartARoad = {false, false, false};
        r.boolCityPartBCenters = {true, true, true, true};
        r.boolCityPartBMarcadors = {false, false, false, false};  // one short
        // North is asked for although it has no root and no road; south, which does exist, must
        // still be handled.
        r.boolNorth = r.boolNorthRoad = r.boolSouth = r.boolSouthRoad = true;
        r.boolEast = r.boolEastRoad = true;
    });

    // Entry 1 is left out because its object is gone and states() follows every reference it is
    // given. Entry 2 being off shows that the gap did not end the loop.
    EXPECT_EQ(states({city.cityPartARoad[0], city.cityPartARoad[2]}),
              (std::vector<bool>{false, false}));
    // The fifth marker has no flag and stays as authored.
    EXPECT_EQ(states(city.cityPartBMarcadors),
              (std::vector<bool>{false, false, false, false, true}));
    // The warning has to name the field and both counts, so that a level designer can find the
    // list that is too short.
    EXPECT_TRUE(logged({"city record", "boolCityPartBMarcadors", "4 entries for 5 objects"},
                       LogLevel::Warning));
    EXPECT_EQ(city.bicycleTracks[0]->materials.at(0).path, "city/bicycle");
    EXPECT_TRUE(on(city.south));
}

TEST_F(CityActivationTest, WithoutARecordOrWithoutACityNothingChanges) {
    // A level without a city (a test track): its record finds nothing to switch.
    Record& lonely = loadLevel([](Record& r) { r.boolCityPartA = true; });
    EXPECT_FALSE(lonely.CP);

    // A city asked to activate with no record loaded stays as authored.
    world_->destroy(&lonely.object());
    // The record must really be gone before the city is built, or the activation could still find
    // it.
    world_->frame();
    CityPrefebs& city = buildCity();
    // Calls the method through the type registry by its name, without a record's start to trigger
    // it.
    TypeRegistry::global().of(city)->call(city, "ActivateTheCity");
    EXPECT_FALSE(city.CAC);
    for (const auto* o : {&city.cityPartA, &city.cityPartB, &city.north, &city.south})
        EXPECT_TRUE(on(*o));
}

TEST_F(CityActivationTest, ALevelThatListsNoTrafficTakesTheCitysGroupsBeforeItStarts) {
    CityPrefebs& city = buildCity();
    SceneObject& traffic = object("Traffic", &city.object());
    // No field of the city or the script is given these objects here, yet the script's empty lists
    // are expected to end up holding them.
    const std::vector<Ref<SceneObject>> groups = {&object("traffic1n2GB", &traffic),
                                                  &object("traffic3GB", &traffic),
                                                  &object("traffic6PlusGB", &traffic)};
    // Built by hand and not with loadLevel, which would run a frame; the lists have to be right
    // before any start has run.
    Scene& level = world_->createScene("Level1");
    SceneObject& own = world_->createObject("OwnCars", nullptr, &level);
    auto& script = world_->createObject("LevelScript", nullptr, &level).addComponent<LevelScript>();
    script.traffic3GB = {&own};  // a level's own list is kept
    // Added last, with no frame after it: the city, its traffic groups and the script must already
    // exist when the record arrives.
    world_->createObject("CityActivation", nullptr, &level).addComponent<Record>();
    EXPECT_EQ(script.traffic1n2GB, std::vector<Ref<SceneObject>>{groups[0]});
    EXPECT_EQ(script.traffic3GB, std::vector<Ref<SceneObject>>{Ref<SceneObject>(&own)});
    EXPECT_EQ(script.traffic6PlusGB, std::vector<Ref<SceneObject>>{groups[2]});
}

// The city and a level's record as content files write them, by the
// component and field names the level designer uses.
TEST_F(CityActivationTest, CityAndRecordLoadFromSceneFiles) {
    // In the lane paint table 22 is the first level with a painted bus lane, so this also covers
    // the material field read from the file.
    store_->setInt(keys::kCurrentLevel, 22);
    // Objects are named by their path from the root, and a component such as the bus track by the
    // path of the object that carries it. The fields come before the children they name, so paths
    // must also work for objects listed further on.
    const auto city = nlohmann::json::parse(R"({"objects": [{
        "name": "City",
        "components": [{"type": "CityPrefebs", "fields": {
            "cityPartA": "City/PartA", "cityPartARoad": ["City/PartA/Road0", "City/PartA/Road1"],
            "cityPartB": "City/PartB", "canal": "City/Canal",
            "south": "City/South", "southRoad": "City/South/Road",
            "southMarcador": ["City/South/Marker0"],
            "busTrack": "City/South/Road/Bus", "busMaterial": "city/bus"}}],
        "children": [
            {"name": "PartA", "children": [{"name": "Road0"}, {"name": "Road1"}]},
            {"name": "PartB"},
            {"name": "Canal", "active": false},
            {"name": "South", "children": [{"name": "Road", "children": [
                {"name": "Bus", "components": [{"type": "MeshRenderer",
                                                "fields": {"materials": ["city/asphalt"]}}]}]},
                {"name": "Marker0"}]}]
    }]})");
    // Part B has to be in use for the canal flag to count. The canal starts inactive in the city
    // file, so seeing it on proves that the flag was read.
    const auto level = nlohmann::json::parse(R"({"objects": [{
        "name": "CityActivation",
        "components": [{"type": "CityActivationController", "fields": {
            "boolCityPartA": true, "boolCityPartARoad": [false, true],
            "boolCityPartB": true, "boolCanal": true,
            "boolSouth": true, "boolSouthRoad": true, "boolSouthMarcador": [false]}}]
    }]})");
    // The city goes into the game scene and the record into the level's own scene, with both built
    // before the single frame that switches them.
    buildSceneFile(city, "GameScene.scene.json", SceneFileContext{*world_, game_});
    Scene& levelScene = world_->createScene("Level22");
    buildSceneFile(level, "Level22.scene.json", SceneFileContext{*world_, &levelScene});
    world_->frame();

    auto* c = world_->find("City")->getComponent<CityPrefebs>();
    EXPECT_EQ(states(c->cityPartARoad), (std::vector<bool>{false, true}));
    EXPECT_TRUE(on(c->canal));
    EXPECT_FALSE(on(c->southMarcador[0]));
    EXPECT_EQ(c->busTrack->materials.at(0).path, "city/bus");
}

}  // namespace
}  // namespace rr::test
