// The parking scene's ad call site on the real scene, with the splash's ad
// manager: the complete panel's ways out through the ad break (and straight
// on offline), the level skip and the extra coins through a rewarded ad.

#include <gtest/gtest.h>

#include "../parking/ParkingFixture.h"
#include "app/ScriptRunner.h"
#include "engine/platform/Device.h"
#include "engine/services/OutsideServices.h"
#include "engine/ui/Text.h"
#include "game/ads/AdsCallerManager.h"
#include "game/ads/AdsControllerScript.h"
#include "game/panels/CompletePanelScript.h"

namespace rr {
namespace {

// Plays a parking level up to its complete or pause panel, presses a button there and follows the
// ad to its effect on the store and the scene. Each test begins with startLevel(), since the ads
// have to be loaded before a button is pressed; complete() then finishes that level. Online, a
// press opens the ad break, the ad comes up about a second later, and the chosen action goes on
// once the ad is closed or watched. The checks on either side of that second depend on the exact
// times passed to advance().
class ParkingAdsTest : public test::ParkingFixture {
protected:
    // The ad manager from the splash, then parking level 1 in `mode`, driven.
    void startLevel(int mode = 2) {
        play(R"([{"do": "waitUntil", "field": "AdsCallerManager#AdsCallerManager.rewardedLoaded",
                  "equals": true, "timeout": 3}])",
             "Splash");
        // Both modes start with one level unlocked, so a skip shows as a rise from 1 to 2 in
        // whichever mode is played.
        store().setInt(keys::kParkingLockLevels, 1);
        store().setInt(keys::kSteeringLockLevels, 1);
        startScene(mode, 1);
        advance(0.5f);  // the level's interstitial arrives
        pm().skipTut();
        advance(0.1f);
    }
    void complete() {
        pm().MissionComplete();
        advance(2.1f);
        ASSERT_TRUE(active("Canvas/Panels/CompletePanel"));
    }
    void tap(const std::string& path) { play(R"([{"do": "tap", "target": ")" + path + R"("}])"); }
    AdSdk& sdk() { return game().outside().ads(); }
    std::string notice() {
        return obj("Canvas/Panels/NotifyPanel/Text").getComponent<Text>()->text;
    }
    bool reloaded() { return &pm() != pm_; }
    ParkingManager* pm_ = nullptr;
};

TEST_F(ParkingAdsTest, TheCompletePanelsWaysOutGoThroughTheAdBreak) {
    const struct {
        const char* button;
        bool online;
        int levelAfter;          // "CurrentParkingLevel"
        const char* sceneAfter;  // the active scene once the way out is taken
    } cases[] = {{"Next", true, 2, "ParkingScene"},
                 {"Restart", true, 1, "ParkingScene"},
                 {"Home", true, 1, "MainMenu"},
                 {"Next", false, 2, "ParkingScene"},
                 {"Home", false, 1, "MainMenu"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.online ? " online" : " offline"));
        stop();
        startLevel();
        AdsControllerScript& ads = *pm().ads;
        EXPECT_EQ(ads.sceneNo, 2);
        ASSERT_TRUE(AdsCallerManager::Instance()->interstitialAd);
        complete();
        // The network goes only now, because loading the ads needed it. An interstitial is still
        // held at this point, so the offline rows also show that a loaded ad is not used without a
        // connection.
        if (!c.online) game().device().network().setReachability(NetworkReachability::None);
        pm_ = &pm();
        const size_t shownBefore = sdk().shows().size();
        tap("Canvas/Panels/CompletePanel/" + std::string(c.button));
        if (c.online) {
            EXPECT_TRUE(active("Canvas/AdBreak/AdBreakPanel"));
            // 0.9 s and then 0.2 s more bracket the one-second notice: no ad and no scene change
            // before it ends, the ad on screen by 1.1 s.
            advance(0.9f);
            EXPECT_EQ(sdk().showing(), nullptr) << "a second's notice first";
            EXPECT_EQ(game().world().activeScene()->name, "ParkingScene");
            advance(0.2f);
            ASSERT_NE(sdk().showing(), nullptr);
            EXPECT_EQ(sdk().showing()->format(), AdFormat::Interstitial);
            sdk().closeNow();
        } else {
            EXPECT_FALSE(active("Canvas/AdBreak"));
            EXPECT_EQ(notice(), "No Internet");
        }
        advance(0.1f);
        EXPECT_EQ(game().world().activeScene()->name, c.sceneAfter);
        EXPECT_EQ(store().getInt(keys::kCurrentParkingLevel), c.levelAfter);
        // Exactly one ad for an online way out and none offline, counted from before the tap so
        // that shows from the level's start do not matter.
        EXPECT_EQ(sdk().shows().size(), shownBefore + (c.online ? 1 : 0));
    }
}

TEST_F(ParkingAdsTest, AWatchedAdSkipsTheLevelOrPaysTheExtraCoins) {
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        stop();
        startLevel(mode);
        pm().Pause();
        tap("Canvas/Panels/PausePanel/SkipLevel");
        EXPECT_TRUE(active("Canvas/AdBreak/RewardPanel"));
        // Nothing is tapped on the reward panel here: unlike the menu's offer, the ad starts by
        // itself after about a second.
        advance(1.05f);
        ASSERT_NE(sdk().showing(), nullptr);
        sdk().watchToEnd();
        advance(0.15f);
        const std::string_view lockKey =
            mode == 3 ? keys::kSteeringLockLevels : keys::kParkingLockLevels;
        const std::string_view levelKey =
            mode == 3 ? keys::kCurrentSteeringLevel : keys::kCurrentParkingLevel;
        EXPECT_EQ(store().getInt(lockKey), 2);
        EXPECT_EQ(store().getInt(levelKey), 2);
        EXPECT_EQ(store().getInt(keys::kRewardWatch), 0);
        const auto events = eventNames();
        // The event names the level that was skipped, 1, although the store has already moved on
        // to 2.
        EXPECT_NE(
            std::find(events.begin(), events.end(),
                      std::string(mode == 3 ? "steeringMode_1_skipped" : "parkingMode_1_skipped")),
            events.end());
    }

    stop();
    startLevel();
    complete();
    // Taken after the level is complete, so that whatever finishing it paid is left out and the
    // difference is the ad's 100 alone.
    const int before = balance();
    const int score = pm().gameCurrentScore;
    tap("Canvas/Panels/CompletePanel/ExtraCoins");
    advance(1.05f);
    ASSERT_NE(sdk().showing(), nullptr);
    sdk().watchToEnd();
    advance(0.15f);
    EXPECT_EQ(balance(), before + 100);
    EXPECT_EQ(pm().gameCurrentScore, score + 100);
    EXPECT_EQ(pm().missionCompleteScript->levelCoins->text, std::to_string(score + 100));
    EXPECT_EQ(game().world().activeScene()->name, "ParkingScene");
}

TEST_F(ParkingAdsTest, NoRewardedAdReadySaysNoInternetAndDropsTheOffer) {
    startLevel();
    // Set after startLevel(), which waits for a loaded rewarded ad and would time out if none
    // could be filled.
    sdk().config().fillRate = 0.0;
    AdsCallerManager::Instance()->RewardedAdShowMultiple();  // uses up the loaded one
    sdk().closeNow();
    advance(0.2f);
    complete();
    const int before = balance();
    tap("Canvas/Panels/CompletePanel/ExtraCoins");
    // Runs a little past the moment when an ad would have come up, so its absence is not just a
    // matter of checking too early.
    advance(1.05f + 0.1f);
    EXPECT_EQ(sdk().showing(), nullptr);
    EXPECT_EQ(notice(), "No Internet");
    EXPECT_EQ(pm().ads->rewardNo, 0);
    EXPECT_EQ(balance(), before);
}

}  // namespace
}  // namespace rr
