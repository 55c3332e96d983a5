// The level script of a normal driving level: straight to driving, the
// stopping colliders' periods by level and the traffic thinning by graphics
// step.

#include <gtest/gtest.h>

#include "LevelScriptTestLevel.h"

namespace rr {
namespace {

// Checks what the level script does to a driving level: which objects it switches off, how long
// each stopping collider stays, and which traffic groups remain at a graphics setting. Most tests
// call startLevel() first, since script() throws until the level scene is built; one builds a bare
// scene instead, so that no controller exists. Settings reach the script through the store, so a
// test writes the key first and only then triggers the behaviour, by starting the level, starting
// the sequence or calling the method directly.
class LevelScriptTest : public test::LevelScriptFixture {};

TEST_F(LevelScriptTest, NormalLevelGoesStraightToDrivingWithTheBannerStillOn) {
    startLevel();
    ASSERT_TRUE(script().started());
    EXPECT_EQ(gm().ls.get(), &script());
    EXPECT_TRUE(driving());
    EXPECT_TRUE(gm().startEngineSound->isPlaying());
    // The level script hides the loading screen; the banner it brought stays.
    EXPECT_FALSE(gm().loadingPanel->activeSelf());
    EXPECT_EQ(ads().activeBannerInt, 1);
    // The introduction-only objects go, the level's own stay.
    for (const auto& o : script().obj) EXPECT_FALSE(o->activeSelf()) << o->name();
    EXPECT_FALSE(script().tutsVehicles[0]->activeSelf());
    EXPECT_TRUE(levelObject(0).activeSelf());
    EXPECT_TRUE(levelObject(1).activeSelf());
    // Driving has already begun, so no delayed ReadyLevel may be left waiting to start it a second
    // time.
    EXPECT_FALSE(script().isInvoking(&LevelScript::ReadyLevel));
}

TEST_F(LevelScriptTest, WithoutAControllerTheLevelOnlyThinsItsTraffic) {
    // A level scene loaded on its own, without GameScene under it.
    Scene& bare = world().createScene("Bare");
    SceneObject& root = world().createObject("Level", nullptr, &bare);
    LevelScript& ls = root.addComponent<LevelScript>();
    // Even with the tutorial flag set, no ReadyLevel may be scheduled below, because there is no
    // controller to start.
    ls.tutorial = true;
    ls.levelObjects = {Ref<SceneObject>(&world().createObject("LevelObject", &root))};
    ls.traffic1n2GB = {Ref<SceneObject>(&world().createObject("Traffic", &root))};
    // Has to be stored before the frames run, since the script thins the traffic as it starts;
    // step 1 switches this group off.
    store().setInt(keys::kGraphicQuality, 1);
    world().frames(2, kStep);
    ASSERT_TRUE(ls.started());
    EXPECT_FALSE(ls.gm);
    EXPECT_TRUE(logged({"LevelScript", "no GameplayManager"}, LogLevel::Warning));
    EXPECT_TRUE(ls.levelObjects[0]->activeSelf());
    EXPECT_FALSE(ls.isInvoking(&LevelScript::ReadyLevel));
    EXPECT_FALSE(ls.traffic1n2GB[0]->activeSelf());
    ls.ReadyLevel();  // nothing to start, and no crash
}

TEST_F(LevelScriptTest, StoppingCollidersGoOffOneByOneAtTheLevelsPeriod) {
    startLevel();
    struct Case {
        int storedLevel;
        float period;
    };
    // The stored number picks the period: 10 s for 1 and 2, 15 s for 21, and 1 s for 3 and 22, the
    // numbers right after them.
    const Case cases[] = {{1, 10.0f}, {2, 10.0f}, {21, 15.0f}, {3, 1.0f}, {22, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("CurrentLevel " + std::to_string(c.storedLevel));
        // The row before has left the colliders switched off, so they are put back before the
        // sequence runs again.
        for (const auto& o : script().obj) o->setActive(true);
        store().setInt(keys::kCurrentLevel, c.storedLevel);
        const double t0 = world().time().time;
        script().startSequence(script().StoppingCollider());
        // Runs whole frames, so it can end up to one frame past the asked time; the 0.05 s margins
        // below must stay wider than that.
        auto runTo = [&](double s) {
            while (world().time().time - t0 < s) world().frame(kStep);
        };
        for (int k = 1; k <= kStoppingColliders; ++k) {
            // The waits follow one another: with a period of 10 s collider 0 goes at 10 s, checked
            // at 9.95 and 10.05 s, and collider 1 at 20 s.
            runTo(k * c.period - 0.05);
            EXPECT_TRUE(script().obj[k - 1]->activeSelf()) << "collider " << k - 1;
            runTo(k * c.period + 0.05);
            EXPECT_FALSE(script().obj[k - 1]->activeSelf()) << "collider " << k - 1;
            for (int later = k; later < kStoppingColliders; ++later)
                EXPECT_TRUE(script().obj[later]->activeSelf()) << "collider " << later;
        }
    }
}

TEST_F(LevelScriptTest, StoppingCollidersWithoutAListEndAtOnce) {
    startLevel();
    script().obj.clear();
    const SequenceId id = script().startSequence(script().StoppingCollider());
    world().frame(kStep);
    // One frame is enough to end the sequence; a wait made before looking at the list would keep
    // it running here.
    EXPECT_FALSE(script().isSequenceRunning(id));
}

TEST_F(LevelScriptTest, TrafficIsThinnedByGraphicsStep) {
    // Start state: the first two groups on, the busiest one off, so that
    // "unchanged" and "switched" can be told apart.
    startLevel();
    LevelScript& ls = script();
    struct Case {
        int quality;
        bool g1, g2, g3;
    };
    // Steps 1 and 2 leave no group on, and 3, 4 and 5 add one group each. The values 0 and 6 match
    // no step, so they expect the start state of true, true, false untouched.
    const Case cases[] = {
        {1, false, false, false}, {2, false, false, false}, {3, true, false, false},
        {4, true, true, false},   {5, true, true, true},    {0, true, true, false},
        {6, true, true, false},
    };
    auto groupIs = [](const std::vector<Ref<SceneObject>>& group, bool on) {
        for (const auto& o : group)
            if (o->activeSelf() != on) return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("GraphicQuality " + std::to_string(c.quality));
        for (const auto& o : ls.traffic1n2GB) o->setActive(true);
        for (const auto& o : ls.traffic3GB) o->setActive(true);
        for (const auto& o : ls.traffic6PlusGB) o->setActive(false);
        ls.traffic1n2GBBool = true;
        ls.traffic3GBBool = true;
        ls.traffic6PlusGBBool = false;
        store().setInt(keys::kGraphicQuality, c.quality);
        ls.TrafficReduceController();
        EXPECT_TRUE(groupIs(ls.traffic1n2GB, c.g1));
        EXPECT_TRUE(groupIs(ls.traffic3GB, c.g2));
        EXPECT_TRUE(groupIs(ls.traffic6PlusGB, c.g3));
        EXPECT_EQ(ls.traffic1n2GBBool, c.g1);
        EXPECT_EQ(ls.traffic3GBBool, c.g2);
        EXPECT_EQ(ls.traffic6PlusGBBool, c.g3);
    }
}

TEST_F(LevelScriptTest, LevelStartThinsTrafficAndAMissingGroupKeepsItsFlag) {
    store().setInt(keys::kGraphicQuality, 3);
    // Replaces the fixture's builder and so must be set before startLevel() builds the scene. The
    // list is emptied after buildLevel(), which would fill it again.
    levelContent = [this](World& w, Scene&, int) {
        buildLevel(w);
        script().traffic3GB.clear();  // this level has no such group
    };
    startLevel();
    for (const auto& o : script().traffic1n2GB) EXPECT_TRUE(o->activeSelf());
    for (const auto& o : script().traffic6PlusGB) EXPECT_FALSE(o->activeSelf());
    EXPECT_FALSE(script().traffic6PlusGBBool);
    // Step 3 switches this group's flag off when it has objects, but with an empty list the flag
    // keeps its earlier true.
    EXPECT_TRUE(script().traffic3GBBool);
}

}  // namespace
}  // namespace rr
