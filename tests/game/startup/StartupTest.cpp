// The saved game's first-run values, the persistent music object and the
// shadow switch.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Store.h"
#include "game/startup/MusicScript.h"
#include "game/startup/SpecialObjects.h"
#include "game/startup/StoreKeys.h"

namespace rr {
namespace {

namespace fs = std::filesystem;

// A scene source that builds "Splash" in code: a SpecialObjects with its
// music object and a MusicScript object, like the real splash scene.
class SplashSource : public SceneSource {
public:
    // The numbers here and the names in nameOf have to agree: "Splash" is 0, "Other" is 1, and -1
    // answers for any other name.
    int buildIndexOf(std::string_view n) const override {
        return n == "Splash" ? 0 : n == "Other" ? 1 : -1;
    }
    std::string nameOf(int i) const override { return i == 0 ? "Splash" : i == 1 ? "Other" : ""; }
    void build(World& w, Scene& s) override {
        // "Other" leaves here and stays empty, so whatever a test finds after moving there was
        // carried over and not built again.
        if (s.name != "Splash") return;
        SceneObject& special = w.createObject("SpecialObjects");
        // The music sits under the special object, which gives it the path
        // "SpecialObjects/BgMusic" that the music test looks up.
        SceneObject& music = w.createObject("BgMusic", &special);
        auto& src = music.addComponent<AudioSource>();
        src.clip.path = "music/theme";
        src.setLoop(true);
        // With this off the source does not begin by itself, so isPlaying tells what the startup
        // code decided from the stored setting.
        src.playOnAwake = false;
        special.addComponent<SpecialObjects>().bgMusic = Ref<SceneObject>(&music);
        w.createObject("Music").addComponent<MusicScript>();
    }
};

class StartupTest : public ::testing::Test {
protected:
    // Process id and test name go into the directory, so tests run in parallel processes do not
    // share a store.
    void SetUp() override {
        registerAudioTypes(TypeRegistry::global());
        TypeRegistry::global().add<SpecialObjects>("SpecialObjects");
        TypeRegistry::global().add<MusicScript>("MusicScript");
        TypeRegistry::global().add<GraphicController>("GraphicController");
        dir_ = fs::path(::testing::TempDir()) /
               ("startup-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Keys left by an earlier run that had the same process id would count as a stored game,
        // and the first-run checks need none.
        fs::remove_all(dir_);
        reopenStore();
    }
    void TearDown() override {
        // The world was handed a raw pointer to the store, so it goes first; the store is then
        // released before its directory is deleted.
        world_.reset();
        store_.reset();
        fs::remove_all(dir_);
    }
    // Puts a new world over the store at dir_. The old world is dropped before the store it points
    // to is replaced. The right side of the store_ assignment runs before the old store is
    // released, so both callers come here with store_ empty.
    void reopenStore() {
        world_.reset();
        store_ = Store::open(dir_ / "store.db");
        world_ = std::make_unique<World>();
        world_->provide<Store>(store_.get());
        world_->setSceneSource(&source_);
    }
    // Lets one test run a table of cases, each from an empty store and a new world. Pointers into
    // the old world are dead after this call.
    void freshStore() {
        world_.reset();
        store_.reset();
        fs::remove_all(dir_);
        reopenStore();
    }
    // Gathers the sources that are playing at this moment, so a second copy of the music would
    // show up as a second entry.
    std::vector<AudioSource*> playingMusic() {
        std::vector<AudioSource*> out;
        for (AudioSource* a : world_->findObjectsOfType<AudioSource>())
            if (a->isPlaying()) out.push_back(a);
        return out;
    }

    // Members are destroyed in reverse order: the world goes before the store and the scene source
    // that it points to.
    fs::path dir_;
    SplashSource source_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<World> world_;
};

TEST_F(StartupTest, FreshInstallGetsEveryFirstRunValue) {
    world_->loadSceneNow("Splash");
    world_->frame();
    // The complete list of 17 first-run keys; a new first-run value has to be added here, or the
    // size check below fails.
    const std::pair<const char*, int> expected[] = {{"TotalPoints", 500},
                                                    {"LoadingScreen", 0},
                                                    {"AutoGear", 0},
                                                    {"vehicle0", 1},
                                                    {"Mode2", 0},
                                                    {"Mode3", 0},
                                                    {"DrivingLockLevels", 1},
                                                    {"ParkingLockLevels", 1},
                                                    {"SteeringLockLevels", 1},
                                                    {"SoundSetting", 1},
                                                    {"MusicSetting", 1},
                                                    {"ControlSettings", 1},
                                                    {"MMRewardPP", 0},
                                                    {"DMRewardPP", 0},
                                                    {"PMRewardPP", 0},
                                                    {"RateUs", 0},
                                                    {"Mission4Rate", 0}};
    for (auto [key, value] : expected) {
        // An absent key also reads 0, and nine of these values are 0, so the value check alone
        // would not show that the key was written.
        EXPECT_TRUE(store_->hasKey(key)) << key;
        EXPECT_EQ(store_->getInt(key), value) << key;
    }
    // The loop cannot see surplus keys; equal sizes prove that nothing beyond the table was
    // stored.
    EXPECT_EQ(store_->snapshot().size(), std::size(expected));
    // Keys without a first-run value stay absent and read 0; no other car is owned.
    for (const char* key : {"currentvehicle", "CurrentLevel", "CurrentParkingLevel",
                            "CurrentSteeringLevel", "vehicle1", "GraphicQuality"}) {
        EXPECT_FALSE(store_->hasKey(key)) << key;
        EXPECT_EQ(store_->getInt(key), 0) << key;
    }
}

// The keys set before the first load stand for an earlier run. Their values differ from the
// first-run ones (0 against 500, 7 against 1), so overwriting any of them would show.
TEST_F(StartupTest, LaterStartsKeepStoredValuesAndResetOnlyTheRateCount) {
    store_->setInt("TotalPoints", 0);  // every coin spent: presence decides
    store_->setInt("MusicSetting", 0);
    store_->setInt("Mission4Rate", 3);
    store_->setInt("DrivingLockLevels", 7);
    world_->loadSceneNow("Splash");
    world_->frame();
    EXPECT_EQ(store_->getInt("TotalPoints"), 0);
    EXPECT_EQ(store_->getInt("DrivingLockLevels"), 7);
    EXPECT_EQ(store_->getInt("MusicSetting"), 0);
    EXPECT_EQ(store_->getInt("Mission4Rate"), 0);
    EXPECT_EQ(store_->getInt("RateUs"), 0);  // missing ones are still filled in
}

TEST_F(StartupTest, MusicFollowsTheStoredSetting) {
    struct Case {
        // An empty setting leaves the key unset; the first-run value 1 then applies and the music
        // plays just as for a stored 1.
        std::optional<int> setting;
        bool playing;
        float volume;
    };
    // The setting is compared with 1 and not taken as "anything but zero": 2 and -1 give silence
    // as 0 does.
    const Case cases[] = {{std::nullopt, true, 0.55f},
                          {1, true, 0.55f},
                          {0, false, 0.0f},
                          {2, false, 0.0f},
                          {-1, false, 0.0f}};
    for (const Case& c : cases) {
        freshStore();
        if (c.setting) store_->setInt("MusicSetting", *c.setting);
        world_->loadSceneNow("Splash");
        world_->frame();
        // Looked up again for each case, because freshStore has replaced the world and its
        // objects.
        auto* music = world_->find("SpecialObjects/BgMusic")->getComponent<AudioSource>();
        SCOPED_TRACE(c.setting ? std::to_string(*c.setting) : "absent");
        EXPECT_EQ(music->isPlaying(), c.playing);
        EXPECT_FLOAT_EQ(music->volume(), c.volume);
    }
}

// The second load builds another set of the same objects. The pointers saved from the first load
// prove that the originals survive, which a count of one alone would not.
TEST_F(StartupTest, LoadingTheSplashAgainLeavesOneOfEachAndOneMusic) {
    world_->loadSceneNow("Splash");
    world_->frame();
    SpecialObjects* first = SpecialObjects::Instance();
    MusicScript* firstMusic = MusicScript::Instance();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(firstMusic, nullptr);
    // The first start left this at 0, so a 2 gives the second start something to reset.
    store_->setInt("Mission4Rate", 2);

    world_->loadScene("Splash");
    // Several frames leave room for the requested load, the start of the new copies and their
    // removal before anything is counted.
    world_->frames(3);
    EXPECT_EQ(world_->findObjectsOfType<SpecialObjects>().size(), 1u);
    EXPECT_EQ(world_->findObjectsOfType<MusicScript>().size(), 1u);
    EXPECT_EQ(SpecialObjects::Instance(), first);
    EXPECT_EQ(MusicScript::Instance(), firstMusic);
    EXPECT_EQ(playingMusic().size(), 1u);
    EXPECT_EQ(store_->getInt("Mission4Rate"), 0);  // the condemned copy's start still ran
    // Both survive a move to another scene.
    world_->loadScene("Other");
    world_->frames(2);
    EXPECT_EQ(SpecialObjects::Instance(), first);
    EXPECT_EQ(MusicScript::Instance(), firstMusic);
}

// In these cases 5 and 6 leave all three groups on, 4 takes away just the trees, and 3 or less
// takes away all. An absent step reads 0 and so falls in with the lowest.
TEST_F(StartupTest, ShadowGroupsFollowTheGraphicsStep) {
    struct Case {
        std::optional<int> step;
        bool tree, vehicle, other;
    };
    // Start from all on, so "unchanged" shows.
    const Case cases[] = {{5, true, true, true},
                          {4, false, true, true},
                          {3, false, false, false},
                          {1, false, false, false},
                          {std::nullopt, false, false, false},
                          {-2, false, false, false},
                          {6, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step ? std::to_string(*c.step) : "absent");
        freshStore();
        if (c.step) store_->setInt("GraphicQuality", *c.step);
        world_->createScene("Level", 2);
        SceneObject& tree = world_->createObject("TreeShadows");
        SceneObject& vehicle = world_->createObject("VehicleShadows");
        SceneObject& other = world_->createObject("OtherShadows");
        // The groups are assigned after the component is added and still count, because the
        // switching is done by the frame below.
        auto& g = world_->createObject("Graphics").addComponent<GraphicController>();
        g.treeShadow = Ref<SceneObject>(&tree);
        g.vehicleShadow = Ref<SceneObject>(&vehicle);
        g.otherShadow = Ref<SceneObject>(&other);
        world_->frame();
        EXPECT_EQ(tree.activeSelf(), c.tree);
        EXPECT_EQ(vehicle.activeSelf(), c.vehicle);
        EXPECT_EQ(other.activeSelf(), c.other);
    }
}

// The tree group is left unset, and step 4 is the one that would switch the trees off alone. The
// vehicle group starts off, so finding it on proves that the code went on past the gap.
TEST_F(StartupTest, ShadowSwitchSkipsAnEmptyGroup) {
    store_->setInt("GraphicQuality", 4);
    world_->createScene("Level", 2);
    SceneObject& vehicle = world_->createObject("VehicleShadows");
    SceneObject& other = world_->createObject("OtherShadows");
    vehicle.setActive(false);
    auto& g = world_->createObject("Graphics").addComponent<GraphicController>();
    g.vehicleShadow = Ref<SceneObject>(&vehicle);
    g.otherShadow = Ref<SceneObject>(&other);
    world_->frame();
    EXPECT_TRUE(vehicle.activeSelf());
    EXPECT_TRUE(other.activeSelf());
}

// The parts are joined without separator or padding and the family is in lower case: 3, BodyColor
// and 2 give "vehicle3bodycolor2". Vehicle 0 keeps its digit.
TEST(StoreKeys, CompositeKeysJoinWordNumberAndWords) {
    EXPECT_EQ(keys::vehicleOwned(12), "vehicle12");
    EXPECT_EQ(keys::vehicleMod(3, keys::ModFamily::BodyColor), "vehicle3bodycolor");
    EXPECT_EQ(keys::vehicleModOwned(3, keys::ModFamily::BodyColor, 2), "vehicle3bodycolor2");
    EXPECT_EQ(keys::vehicleModOwned(0, keys::ModFamily::SuspensionSetting, 10),
              "vehicle0suspensionsetting10");
    // A negative number is refused with an exception, so no key such as "vehicle-1" can be formed.
    EXPECT_THROW(keys::vehicleOwned(-1), std::out_of_range);
}

}  // namespace
}  // namespace rr
