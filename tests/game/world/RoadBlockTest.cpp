// Road blocks light their sign pairs as the player's car comes within range;
// the detector on the car brings it back from a road end after TotalTime, at
// rest, unless the car leaves first; both drive an animation by distance.

#include <glm/geometric.hpp>

#include <memory>
#include <vector>

#include "engine/anim/AnimationController.h"
#include "engine/core/Log.h"
#include "game/world/DAcontroller.h"
#include "game/world/RoadBlock.h"
#include "game/world/RoadBlockDetector.h"
#include "tests/game/driving/PlayerScriptSupport.h"

namespace rr::test {
namespace {

class RoadBlockTest : public PlayerZoneFixture {
protected:
    static constexpr float kFar = 500.0f;

    void SetUp() override {
        PlayerZoneFixture::SetUp();
        levelContent = [this](World& w, Scene&, int) {
            SceneObject& block = w.createObject("RoadBlock");
            block.setPosition({0.0f, 0.0f, kFar});
            auto& rb = block.addComponent<RoadBlock>();
            for (int i = 0; i < 3; ++i) {
                // Authored lit: the block darkens them when it starts.
                rb.left.push_back(
                    Ref<SceneObject>(&w.createObject("Left" + std::to_string(i), &block)));
                rb.right.push_back(
                    Ref<SceneObject>(&w.createObject("Right" + std::to_string(i), &block)));
            }
        };
        // Every car carries the detector; the spawn point is part of the driving scene.
        customize = [](World& w, GameplayManager& g) {
            SceneObject& spawn = w.createObject("RespawnPoint");
            spawn.setPosition({300.0f, 0.5f, 300.0f});
            spawn.setEulerAngles({0.0f, 180.0f, 0.0f});
            for (const Ref<SceneObject>& car : g.Vehicles) {
                auto& d = car->addComponent<RoadBlockDetector>();
                d.SpawnPosition = &spawn;
                d.TotalTime = 3.0f;
                d.Distance = 0.0f;
            }
        };
    }

    RoadBlock& roadBlock() { return comp<RoadBlock>("RoadBlock"); }
    // Which pairs are lit, as "LLL/RRR" with 1 for lit.
    std::string lit() {
        std::string out;
        for (const auto* side : {&roadBlock().left, &roadBlock().right}) {
            if (!out.empty()) out += "/";
            for (const Ref<SceneObject>& s : *side) out += s->activeSelf() ? "1" : "0";
        }
        return out;
    }
    // Places the block `d` units ahead of the car (the car stays put).
    void blockAt(float d) {
        roadBlock().object().setPosition(carObject().position() + glm::vec3(0.0f, 0.0f, d));
    }
    void runGameUntil(double t) {
        while (world().time().time < t - 1e-6) world().frame(kStep);
    }

    RoadBlockDetector& detector() { return *carObject().getComponent<RoadBlockDetector>(); }
    SceneObject& spawnPoint() { return obj("RespawnPoint"); }
    bool atSpawn() {
        return glm::distance(carObject().position(), spawnPoint().position()) < 1e-3f;
    }
    bool panelOpen() { return gm().respawningPanel->activeSelf(); }
    // A road-end zone round the car, wide enough that a rolling car stays inside.
    BoxCollider& roadEnd() {
        return zoneAt("RoadEnd", carObject().position(), {200.0f, 20.0f, 200.0f}, "roadEnd");
    }
    Rigidbody& body() { return *carObject().getComponent<Rigidbody>(); }
};

TEST_F(RoadBlockTest, PairsLightAtZeroThreeQuartersAndOneAndAHalfSecondsWithinSeventyUnits) {
    startLevel();
    EXPECT_EQ(lit(), "000/000");  // darkened at start

    blockAt(70.05f);  // just beyond
    world().frames(10, kStep);
    EXPECT_EQ(lit(), "000/000");

    blockAt(70.0f);  // exactly 70 counts as within
    int frames = 0;
    while (lit() == "000/000" && frames++ < 10) world().frame(kStep);
    ASSERT_EQ(lit(), "100/100");
    EXPECT_LE(frames, 5);
    EXPECT_EQ(world().time().frameCount % 5, 0) << "only fifth frames look";
    const double t0 = world().time().time;

    runGameUntil(t0 + 0.70);
    EXPECT_EQ(lit(), "100/100");
    runGameUntil(t0 + 0.80);
    EXPECT_EQ(lit(), "110/110");
    runGameUntil(t0 + 1.45);
    EXPECT_EQ(lit(), "110/110");
    runGameUntil(t0 + 1.55);
    EXPECT_EQ(lit(), "111/111");
    runGameUntil(t0 + 4.0);
    EXPECT_EQ(lit(), "111/111") << "all stay lit while the car is in range";
    EXPECT_FLOAT_EQ(roadBlock().distance(), 70.0f);

    // Out of range: dark at the first fifth-frame check, and it stays dark
    // (no pair left half-way through its lighting comes on later).
    blockAt(75.0f);
    frames = 0;
    while (lit() != "000/000" && frames++ < 10) world().frame(kStep);
    EXPECT_LE(frames, 5);
    EXPECT_EQ(world().time().frameCount % 5, 0);
    const double left = world().time().time;
    while (world().time().time < left + 2.0) {
        world().frame(kStep);
        ASSERT_EQ(lit(), "000/000");
    }
}

TEST_F(RoadBlockTest, ARoadEndTakesTheCarBackToTheSpawnPointAtRestAfterTotalTime) {
    startLevel();
    setCarSpeed(15.0f);
    body().setAngularVelocity({0.0f, 0.5f, 0.0f});
    roadEnd();
    step();
    EXPECT_TRUE(detector().timerRunning());
    EXPECT_TRUE(panelOpen());
    EXPECT_TRUE(gm().repawningCount[0]->activeSelf());

    const double entered = world().time().time;
    runGameUntil(entered + 2.9);
    EXPECT_FALSE(atSpawn());
    runGameUntil(entered + 3.1);
    ASSERT_TRUE(atSpawn());
    EXPECT_FALSE(detector().timerRunning());
    EXPECT_EQ(detector().contactTime(), 0.0f);
    EXPECT_NEAR(glm::dot(carObject().forward(), spawnPoint().forward()), 1.0f, 1e-4f);

    // At rest: no leftover speed or spin once the physics has run.
    advance(1.0f);
    EXPECT_LT(glm::distance(carObject().position(), spawnPoint().position()), 1e-3f);
    EXPECT_LT(glm::length(body().velocity()), 1e-3f);
    EXPECT_LT(glm::length(body().angularVelocity()), 1e-3f);
    EXPECT_FALSE(panelOpen());
}

TEST_F(RoadBlockTest, ADetectorWithoutASpawnPointRecoversToTheLevelsOwn) {
    // The car templates of the driving scene carry a detector for every level.
    auto authored = customize;
    customize = [authored](World& w, GameplayManager& g) {
        authored(w, g);
        for (const Ref<SceneObject>& car : g.Vehicles)
            car->getComponent<RoadBlockDetector>()->SpawnPosition = nullptr;
    };
    startLevel();
    SceneObject* levelSpawn = gm().mode1Levels[1]->Spawnpoint.get();
    ASSERT_NE(levelSpawn, nullptr);
    EXPECT_EQ(detector().SpawnPosition.get(), levelSpawn);
    carObject().setPosition(levelSpawn->position() + glm::vec3(0.0f, 0.0f, 40.0f));
    roadEnd();
    const double entered = world().time().time;
    runGameUntil(entered + 3.2);
    EXPECT_LT(glm::distance(carObject().position(), levelSpawn->position()), 1e-3f);
}

TEST_F(RoadBlockTest, LeavingTheRoadEndFirstClosesTheCountdownAndLeavesTheCarWhereItIs) {
    startLevel();
    BoxCollider& zone = roadEnd();
    step();
    ASSERT_TRUE(panelOpen());
    advanceGame(1.5);
    moveAway(zone);
    step();
    EXPECT_FALSE(detector().timerRunning());
    EXPECT_EQ(detector().contactTime(), 0.0f);
    EXPECT_FALSE(panelOpen());
    for (const Ref<SceneObject>& c : gm().repawningCount) EXPECT_FALSE(c->activeSelf());

    const glm::vec3 where = carObject().position();
    advanceGame(4.0);
    EXPECT_FALSE(atSpawn());
    EXPECT_LT(glm::distance(carObject().position(), where), 1e-3f);
    EXPECT_FALSE(panelOpen());
}

TEST_F(RoadBlockTest, ACarOfTwoCollidersIsOneCarInOneCountdown) {
    startLevel();
    // A roof box beside the chassis: the road end meets the car twice.
    SceneObject& roof = world().createObject("Roof", &carObject());
    roof.setLocalPosition({0.0f, 1.2f, 0.0f});
    roof.addComponent<BoxCollider>().size = {1.0f, 0.4f, 1.5f};
    step();
    const uint64_t mark = Log::get().sequence();
    BoxCollider& zone = roadEnd();
    step();
    int countdowns = 0;
    for (const LogLine& l : Log::get().linesSince(mark)) countdowns += l.text == "Dedicated";
    EXPECT_EQ(countdowns, 1);
    ASSERT_TRUE(detector().timerRunning());
    moveAway(zone);
    step();
    EXPECT_FALSE(detector().timerRunning()) << "both colliders left";
    EXPECT_FALSE(panelOpen());
}

TEST_F(RoadBlockTest, LeavingAnotherZoneRestartsTheContactTimeFromZero) {
    startLevel();
    BoxCollider& other = zoneAt("SomeZone", carObject().position(), {8.0f, 8.0f, 8.0f}, "sign");
    roadEnd();
    step();
    const double entered = world().time().time;
    advanceGame(2.0);
    moveAway(other);
    step();
    EXPECT_TRUE(detector().timerRunning());
    EXPECT_FALSE(panelOpen());
    runGameUntil(entered + 3.5);
    EXPECT_FALSE(atSpawn()) << "the time so far was dropped";
    runGameUntil(entered + 5.2);
    EXPECT_TRUE(atSpawn());
}

TEST_F(RoadBlockTest, AfterTheLevelIsCompletedTheCountdownStaysShutButTheCarIsStillMoved) {
    startLevel();
    gm().missionCompleted = true;
    roadEnd();
    step();
    EXPECT_TRUE(detector().timerRunning());
    EXPECT_FALSE(panelOpen());
    advanceGame(1.2);
    EXPECT_FALSE(panelOpen());
    for (const Ref<SceneObject>& c : gm().repawningCount) EXPECT_FALSE(c->activeSelf());
    advanceGame(2.0);
    EXPECT_TRUE(atSpawn());
}

// The detector's own animation and DAcontroller follow the same rule: "on"
// goes false when the car comes nearer than Distance and true when it goes
// beyond, and only on those crossings.
TEST_F(RoadBlockTest, DistanceAnimationsChangeOnlyWhenTheCarCrossesTheThreshold) {
    std::vector<Ref<Animator>> anims;
    levelContent = [&](World& w, Scene&, int) {
        auto controller = std::make_shared<AnimationController>();
        controller->parameterNames = {"on"};
        controller->parameterDefaults = {false};
        AnimatorState idle;
        idle.name = "Idle";
        controller->states.push_back(idle);
        for (const char* name : {"Gate", "Barrier"}) {
            SceneObject& o = w.createObject(name);
            o.setPosition({0.0f, 0.0f, kFar});
            auto& a = o.addComponent<Animator>();
            a.setController(controller);
            anims.push_back(Ref<Animator>(&a));
        }
        anims[0]->object().addComponent<DAcontroller>().Distance = 20.0f;
        anims[1]->object().addComponent<RoadBlockDetector>().Distance = 20.0f;
    };
    startLevel();
    auto placeAll = [&](float d) {
        for (const Ref<Animator>& a : anims)
            a->object().setPosition(carObject().position() + glm::vec3(0.0f, 0.0f, d));
    };
    auto expectOn = [&](bool on, const char* when) {
        for (const Ref<Animator>& a : anims)
            EXPECT_EQ(a->getBool("on"), on) << a->object().name() << ": " << when;
    };
    advance(0.5f);
    expectOn(false, "far from the start: never set");

    // Nearer than Distance: "on" false (set true first to see the write).
    for (const Ref<Animator>& a : anims) a->setBool("on", true);
    placeAll(19.0f);
    step();
    expectOn(false, "came near");
    for (const Ref<Animator>& a : anims) a->setBool("on", true);
    placeAll(5.0f);
    advance(0.5f);
    expectOn(true, "still near: left alone");

    placeAll(20.0f);  // Distance itself is far
    step();
    expectOn(true, "went away");
    for (const Ref<Animator>& a : anims) a->setBool("on", false);
    placeAll(60.0f);
    advance(0.5f);
    expectOn(false, "still far: left alone");
}

}  // namespace
}  // namespace rr::test
