// The end of a driving level: the finish, the rating request, the complete
// panel, the unlock rule with its mode thresholds and the extra coins.

#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include "game/driving/LevelScript.h"

namespace rr {
namespace {

// Runs a driving level to its finish and checks what the finish leaves in the panels, the event
// log and the store. SetUp installs the level's content as a hook, so a test can still change
// stored values before start() loads the level. Time moves only through frame() and advanceGame(),
// which lets the tests check the state just before and just after a delay ends. The stored
// counters outlive a restart, and the rating and unlock rules depend on that.
class GameplayManagerCompletionTest : public test::DrivingFixture {
protected:
    // The level scene gets a script with a finish marker and two route arrows.
    void SetUp() override {
        DrivingFixture::SetUp();
        levelContent = [](World& w, Scene&, int) {
            SceneObject& root = w.createObject("LevelScript");
            auto& script = root.addComponent<LevelScript>();
            script.finalPoint = &w.createObject("FinalPoint");
            script.arrowAndRoadBlocks = {Ref<SceneObject>(&w.createObject("Arrow1")),
                                         Ref<SceneObject>(&w.createObject("RoadBlock1"))};
        };
    }
    void start() {
        startLevel();
        // Falls back to a search of the world when the manager has not linked the level's script
        // yet.
        if (!gm().ls) gm().ls = Ref<LevelScript>(world().findObjectOfType<LevelScript>());
        ASSERT_TRUE(gm().ls);
    }
    bool completeShown() { return active("Canvas/CompletePanel"); }
    bool rateShown() { return active("Canvas/RateUsPanel"); }
};

TEST_F(GameplayManagerCompletionTest, FinishingEndsTheRunAndOpensTheCompletePanelTwoSecondsLater) {
    // Level 2 is both the current and the highest unlocked level, so finishing it has to raise the
    // lock from 2 to 3.
    store().setInt(keys::kCurrentLevel, 2);
    store().setInt(keys::kDrivingLockLevels, 2);
    start();
    gm().ControlsSettings();
    // Stopped first, so that isPlaying() further down can only be true because MissionComplete()
    // started the sound.
    gm().levelCompleteSound->stop();
    gm().MissionComplete();

    EXPECT_TRUE(gm().missionCompleted);
    EXPECT_EQ(eventNames(),
              (std::vector<std::string>{"drivingMode_2_start", "drivingMode_2_completed"}));
    EXPECT_TRUE(gm().levelCompleteSound->isPlaying());
    EXPECT_EQ(gm().hornSound->volume(), 0.0f);
    EXPECT_FLOAT_EQ(comp<AudioSource>("SpecialObjects/BgMusic").volume(), 0.45f);
    EXPECT_FALSE(active("Canvas/ControllerPanel"));
    EXPECT_FALSE(active("Arrow1"));
    EXPECT_FALSE(active("RoadBlock1"));
    EXPECT_TRUE(comp<Animator>("GameCam").enabled());
    EXPECT_EQ(store().getInt(keys::kMission4Rate), 1);
    // The marker is looked up after a frame has run, so its removal need not be finished when
    // MissionComplete() returns.
    world().frame(kStep);
    EXPECT_EQ(world().find("FinalPoint", true), nullptr);

    // Paused and resumed before the panel opens: the controls stay hidden.
    gm().Pause();
    gm().Resume();
    EXPECT_FALSE(active("Canvas/ControllerPanel"));

    // The two waits bracket the two-second delay: nothing at about 1.9 seconds, everything by
    // about 2.1. The unlock is stored together with the panel and not at the finish, so the lock
    // is still 2 at the first check.
    advanceGame(1.9);
    EXPECT_FALSE(completeShown());
    EXPECT_EQ(store().getInt(keys::kDrivingLockLevels), 2);
    advanceGame(0.2);
    EXPECT_TRUE(completeShown());
    EXPECT_EQ(store().getInt(keys::kDrivingLockLevels), 3);
    EXPECT_TRUE(logged({"SetPPOnLevelCompletion()"}));

    // A second finish changes nothing.
    gm().MissionComplete();
    EXPECT_EQ(eventNames().size(), 2u);
    EXPECT_EQ(store().getInt(keys::kMission4Rate), 1);
}

TEST_F(GameplayManagerCompletionTest, RatingRequestOnTheFourthCompletion) {
    struct Case {
        const char* what;
        int mission4Rate, rateUs;
        bool network, withAds;
        bool rateShown;
        int mission4RateAfter;
    };
    // A stored count of 3 means three finishes so far, so the next one asks and the count stays at
    // 3. From 2 it only rises to 3. Offline at 3 keeps the 3 without asking, and a stored rating
    // freezes the count, as in the last row where 1 stays 1.
    const Case cases[] = {
        {"fourth, online", 3, 0, true, false, true, 3},
        {"fourth, online, through the ad call site", 3, 0, true, true, true, 3},
        {"fourth, offline", 3, 0, false, false, false, 3},
        {"fourth, offline, through the ad call site", 3, 0, false, true, false, 3},
        {"third", 2, 0, true, false, false, 3},
        {"first", 0, 0, true, false, false, 1},
        {"already rated", 3, 1, true, false, false, 3},
        {"already rated, counting stops", 1, 1, true, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework calls SetUp once per test, so each row rebuilds the fixture itself to
        // start from a fresh level.
        TearDown();
        SetUp();
        if (c.withAds)
            customize = [](World& w, GameplayManager& g) {
                g.ads = &w.createObject("Ads").addComponent<AdsControllerScript>();
            };
        store().setInt(keys::kMission4Rate, c.mission4Rate);
        store().setInt(keys::kRateUs, c.rateUs);
        device().network().setReachability(c.network ? NetworkReachability::Wifi
                                                     : NetworkReachability::None);
        start();
        gm().MissionComplete();
        EXPECT_EQ(rateShown(), c.rateShown);
        EXPECT_EQ(store().getInt(keys::kMission4Rate), c.mission4RateAfter);
        if (c.withAds) {
            EXPECT_EQ(gm().ads->internetAvailable, c.network);
        }
        // 2.2 seconds is past the normal two-second delay, so a panel that is still closed is held
        // by the request and not by the clock.
        advanceGame(2.2);
        EXPECT_EQ(completeShown(), !c.rateShown) << "the rating panel holds the complete panel";
        // Cleared so that the next row does not inherit the ad controller.
        customize = nullptr;
    }
}

TEST_F(GameplayManagerCompletionTest, FourCompletionsInARowAskOnTheFourth) {
    store().setInt(keys::kMission4Rate, 0);
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE(run);
        if (run == 1)
            start();
        else {
            // The frames let the restarted level come up, and refind() renews the fixture's
            // lookups before gm() is used again. The count carries over in the store: 1, 2, 3,
            // then the request.
            gm().Restart();
            world().frames(3, kStep);
            refind();
        }
        gm().MissionComplete();
        EXPECT_EQ(rateShown(), run == 4);
    }
}

TEST_F(GameplayManagerCompletionTest,
       AnsweringTheRatingRequestOpensTheCompletePanelHalfASecondLater) {
    struct Case {
        int answer;
        int rateUs, mission4Rate;
        bool pageOpened;
    };
    // Answer 1 stores the rating, keeps the count at 3 and opens the store page. Answers 0 and 2
    // store no rating and reset the count to 0, so three more finishes pass before the next
    // request.
    const Case cases[] = {{1, 1, 3, true}, {0, 0, 0, false}, {2, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TearDown();
        SetUp();
        store().setInt(keys::kMission4Rate, 3);
        start();
        gm().MissionComplete();
        ASSERT_TRUE(rateShown());
        gm().RatedUs(c.answer);
        EXPECT_FALSE(rateShown());
        EXPECT_EQ(store().getInt(keys::kRateUs), c.rateUs);
        EXPECT_EQ(store().getInt(keys::kMission4Rate), c.mission4Rate);
        const auto& opened = device().urlOpener().opened();
        EXPECT_EQ(opened.size(), c.pageOpened ? 1u : 0u);
        if (c.pageOpened && !opened.empty()) {
            EXPECT_EQ(opened.front(), device().buildSettings().storePageUrl);
        }
        advanceGame(0.4);
        EXPECT_FALSE(completeShown());
        advanceGame(0.2);
        EXPECT_TRUE(completeShown());
    }
}

TEST_F(GameplayManagerCompletionTest, UnlockRuleAndTheModeThresholds) {
    struct Case {
        const char* what;
        int level, driving, parking, steering, mode2, mode3;
        int drivingAfter, mode2After, mode3After;
    };
    // The totals include the level just opened: 5 + 4 + 2 becomes 6 + 4 + 2 = 12 and sets mode2.
    // At 22 mode3 opens only if mode2 was already set, so one call never opens both. In the last
    // row the total is 32 but no level is unlocked, and mode3 stays 0.
    const Case cases[] = {
        {"highest unlocked", 1, 1, 1, 1, 0, 0, 2, 0, 0},
        {"below the highest", 3, 5, 1, 1, 0, 0, 5, 0, 0},
        {"above the highest", 6, 5, 1, 1, 0, 0, 5, 0, 0},
        {"12 in all opens parking", 5, 5, 4, 2, 0, 0, 6, 1, 0},
        {"11 in all is not enough", 4, 4, 4, 2, 0, 0, 5, 0, 0},
        {"22 in all opens parking first", 10, 10, 8, 3, 0, 0, 11, 1, 0},
        {"22 in all with parking open", 10, 10, 8, 3, 1, 0, 11, 1, 1},
        {"21 in all with parking open", 10, 10, 8, 2, 1, 0, 11, 1, 0},
        {"both open already", 10, 10, 8, 3, 1, 1, 11, 1, 1},
        {"last level", 29, 29, 1, 1, 1, 0, 30, 1, 1},
        {"past the list", 30, 30, 1, 1, 1, 0, 30, 1, 0},
    };
    // Ends the level list at 30, so 29 can still unlock 30 while 30 unlocks nothing.
    levelCount = 30;
    start();
    // One started level serves all rows, because each row writes all six stored values before the
    // call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store& s = store();
        s.setInt(keys::kCurrentLevel, c.level);
        s.setInt(keys::kDrivingLockLevels, c.driving);
        s.setInt(keys::kParkingLockLevels, c.parking);
        s.setInt(keys::kSteeringLockLevels, c.steering);
        s.setInt(keys::kMode2, c.mode2);
        s.setInt(keys::kMode3, c.mode3);
        gm().SetPPOnLevelCompletion();
        EXPECT_EQ(s.getInt(keys::kDrivingLockLevels), c.drivingAfter);
        EXPECT_EQ(s.getInt(keys::kMode2), c.mode2After);
        EXPECT_EQ(s.getInt(keys::kMode3), c.mode3After);
    }
}

TEST_F(GameplayManagerCompletionTest, HundredExtraCoinsGoToTheScoreAndTheBalance) {
    start();
    gm().gameCurrentScore = -30;
    store().setInt(keys::kTotalPoints, 1000);
    gm().GiveHundredExtraCoins();
    EXPECT_EQ(gm().gameCurrentScore, 70);
    EXPECT_EQ(store().getInt(keys::kTotalPoints), 1100);
    // Without the complete panel's script the balance must still grow, here from 1100 to 1200.
    gm().missionCompleteScript = nullptr;
    gm().GiveHundredExtraCoins();
    EXPECT_EQ(store().getInt(keys::kTotalPoints), 1200);
    // Near the 32-bit limit the balance holds there instead of wrapping negative.
    store().setInt(keys::kTotalPoints, 2147483600);
    // 2147483600 + 100 would pass the largest 32-bit value by 53.
    gm().GiveHundredExtraCoins();
    EXPECT_EQ(store().getInt(keys::kTotalPoints), 2147483647);
}

}  // namespace
}  // namespace rr
