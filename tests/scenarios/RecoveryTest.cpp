// Level 1 played as a lost player plays it: a car driven into a building with
// the gas held gets the hint that names the way to reverse and is then put
// back on the route; a car left off the route is put back too; a car that
// reverses into the road end behind the start is brought to rest while the
// countdown shows each of its steps and comes back standing.

#include <gtest/gtest.h>

#include "PlayerCarFixture.h"

#include <string>

#include "engine/ui/Text.h"
#include "game/driving/AutopilotRoute.h"
#include "engine/audio/AudioSource.h"
#include "engine/camera/FollowCamera.h"
#include "game/driving/GameplayManager.h"
#include "game/world/CarRecovery.h"
#include "game/world/CrashFeedback.h"

namespace rr {
namespace {

constexpr const char* kSteps[] = {"Canvas/RespawningPanel/Three", "Canvas/RespawningPanel/Two",
                                  "Canvas/RespawningPanel/One"};

class scenarioRecovery : public test::PlayerCarFixture {
protected:
    // Runs frames until the car has been moved by more than 5 m in one frame
    // (the put-back) or `seconds` pass; notes which countdown steps showed.
    bool runUntilPutBack(float seconds, bool seen[3], float* hintAt = nullptr,
                         float* slowest = nullptr) {
        glm::vec2 last = plan();
        for (int f = 0; f < static_cast<int>(seconds * 60.0f); ++f) {
            frames(1);
            for (int i = 0; i < 3; ++i) seen[i] = seen[i] || active(kSteps[i]);
            if (hintAt && *hintAt < 0.0f && active("Canvas/StuckHint")) *hintAt = f / 60.0f;
            if (slowest && active("Canvas/RespawningPanel"))
                *slowest = std::min(*slowest, std::abs(car->speedKmh()));
            if (glm::distance(plan(), last) > 5.0f) return true;
            last = plan();
        }
        return false;
    }
    // The car stands on the level's route, facing along it.
    void expectOnTheRouteAtRest() {
        const AutopilotRoute* route = world().findObjectOfType<AutopilotRoute>();
        ASSERT_NE(route, nullptr);
        glm::vec3 point;
        float yaw = 0.0f, away = 0.0f;
        ASSERT_TRUE(CarRecovery::lastRoutePoint(*route, car->object().position(), point, yaw, &away));
        EXPECT_LT(away, 0.5f);
        EXPECT_LT(std::abs(std::remainder(headingDeg() - yaw, 360.0f)), 5.0f);
        EXPECT_LT(glm::length(car->body()->velocity()), 0.05f);
        EXPECT_LT(glm::length(car->body()->angularVelocity()), 0.05f);
    }
};

struct Gearbox {
    const char* name;
    bool automatic;
    const char* hint;
};

class scenarioStuck : public scenarioRecovery, public ::testing::WithParamInterface<Gearbox> {};

TEST_P(scenarioStuck, AgainstABuildingWithTheGasHeldTheHintNamesReverseThenTheCarIsPutBack) {
    const Gearbox g = GetParam();
    startDriving(0, "", g.automatic);
    if (HasFatalFailure()) return;
    // Across the west road, 50 m from the start, facing the buildings on its east side.
    place(-238.25f, -150.0f, 90.0f);
    car->gasInput->hold(1.0f);
    bool seen[3] = {false, false, false};
    float hintAt = -1.0f;
    ASSERT_TRUE(runUntilPutBack(20.0f, seen, &hintAt)) << "the car was never put back";
    car->gasInput->releaseHold();
    EXPECT_GT(hintAt, 0.0f) << "no hint";
    EXPECT_EQ(world().find("Canvas/StuckHint/Text", true)->getComponent<Text>()->text, g.hint);
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]) << seen[0] << seen[1] << seen[2];
    expectOnTheRouteAtRest();
}

INSTANTIATE_TEST_SUITE_P(
    Gearboxes, scenarioStuck,
    ::testing::Values(Gearbox{"semiAutomatic", false, "Stuck? Press G or tap the gear button to reverse"},
                      Gearbox{"automatic", true,
                              "Stuck? Let go of the gas and hold the brake to reverse"}),
    [](const ::testing::TestParamInfo<Gearbox>& i) { return std::string(i.param.name); });

TEST_F(scenarioRecovery, ACarLeftOffTheRouteIsPutBackOnItAtRest) {
    startDriving(0);
    if (HasFatalFailure()) return;
    place(-275.0f, -150.0f, 200.0f);  // on the fields west of the city
    bool seen[3] = {false, false, false};
    ASSERT_TRUE(runUntilPutBack(15.0f, seen));
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    EXPECT_FALSE(active("Canvas/StuckHint"));  // nothing was held against anything
    expectOnTheRouteAtRest();
}

TEST_F(scenarioRecovery, ReversingIntoTheRoadEndTheCarStopsEveryStepShowsAndItComesBackStanding) {
    startDriving(0);
    if (HasFatalFailure()) return;
    const glm::vec3 spawn = car->object().position();
    car->GearReverse();
    car->gasInput->hold(1.0f);  // and kept down all through, as the lost player did
    bool seen[3] = {false, false, false};
    float slowest = 1e9f;
    ASSERT_TRUE(runUntilPutBack(20.0f, seen, nullptr, &slowest));
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]) << seen[0] << seen[1] << seen[2];
    EXPECT_LT(slowest, 1.0f) << "the car was not brought to rest during the countdown";
    EXPECT_LT(glm::distance(plan(), glm::vec2(spawn.x, spawn.z)), 0.5f);
    EXPECT_LT(glm::length(car->body()->velocity()), 0.05f);
    car->gasInput->releaseHold();
}

TEST_F(scenarioRecovery, ACrashShakesTheCameraAndSoundsButLeavesTheScoreAlone) {
    startDriving(0);
    if (HasFatalFailure()) return;
    const int score = world().findObjectOfType<GameplayManager>()->gameCurrentScore;
    // Down the road, then hard right into the buildings on the east side.
    place(-238.25f, -150.0f, 60.0f);
    car->gasInput->hold(1.0f);
    auto* crash = car->object().getComponent<CrashFeedback>();
    ASSERT_NE(crash, nullptr);
    float shook = 0.0f;
    bool sounded = false;
    for (int f = 0; f < 60 * 4 && crash->crashes() == 0; ++f) frames(1);
    car->gasInput->releaseHold();
    ASSERT_GT(crash->crashes(), 0) << "the car met nothing";
    FollowCamera* cam = world().findObjectOfType<FollowCamera>();
    ASSERT_NE(cam, nullptr);
    shook = cam->shakeLeft();
    sounded = world().find("Sounds/Crash", true)->getComponent<AudioSource>()->isPlaying();
    EXPECT_GT(crash->lastImpact(), crash->minImpact);
    EXPECT_GT(shook, 0.2f);
    EXPECT_TRUE(sounded);
    frames(90);
    EXPECT_EQ(cam->shakeLeft(), 0.0f);
    EXPECT_EQ(world().findObjectOfType<GameplayManager>()->gameCurrentScore, score);
}

}  // namespace
}  // namespace rr
