// The menu's ads on the real "MainMenu" scene, with the splash's ad manager:
// the banner states and their upkeep, the offer of a rewarded ad for 500
// coins or the next level (the marker of the first locked level), offline
// and with no ad ready, and the privacy panel reached from the settings.

#include <gtest/gtest.h>

#include <string>

#include "app/Game.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/services/OutsideServices.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ads/AdsCallerManager.h"
#include "game/menu/MainMenuManager.h"
#include "game/startup/StoreKeys.h"
#include "tests/scenarios/ScenarioFixture.h"
#include "tests/support/LogWatch.h"

namespace rr {
namespace {

// Runs the real menu through taps and direct calls, then judges the outcome by what the scene
// shows, what the store holds and what the ad SDK was asked for. Each test starts with menu(),
// which passes through the splash so that the ad manager exists and already holds a rewarded ad.
// An offer leaves its number in kMMRewardPP, 1 for the coins and 2 for a level, and the number
// goes back to 0 once the offer is paid, declined or dropped. Rewards and banner upkeep take
// effect some frames after their cause, so the tests run frames between acting and checking.
class MenuAdsTest : public test::ScenarioFixture, public test::LogWatch {
protected:
    // The menu as the game reaches it, its loading panel gone (banner state 2).
    MainMenuManager& menu(const std::string& store = R"({"TotalPoints": 100})") {
        // `store` is pasted into the script as it stands, so it must be a complete JSON object. It
        // replaces the default, so a test that passes its own values starts without the 100 coins.
        play(R"([{"do": "setScreenSize", "width": 1280, "height": 720},
                 {"do": "setStore", "values": )" +
                 store + R"(},
                 {"do": "waitUntil", "field": "AdsCallerManager#AdsCallerManager.rewardedLoaded",
                  "equals": true, "timeout": 3},
                 {"do": "loadScene", "scene": "MainMenu"},
                 {"do": "waitUntil", "inactive": "Canvas/LoadingPanel", "timeout": 3}])",
             "Splash");
        MainMenuManager* m = game().world().findObjectOfType<MainMenuManager>();
        // A throw, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        if (!m) throw std::runtime_error("no menu");
        return *m;
    }
    AdsCallerManager& manager() { return *AdsCallerManager::Instance(); }
    Store& store() { return game().store(); }
    void frames(int n) { game().runFrames(n); }
    // The added half rounds to the nearest frame: a quotient of 113.99 gives 114 frames, where the
    // bare cast would give 113.
    void seconds(float s) { game().runFrames(static_cast<int>(s / Game::kHeadlessStep + 0.5f)); }
    SceneObject& at(const std::string& path) {
        // The `true` lets the search find inactive objects too. Without it shown() would throw for
        // a hidden panel instead of answering false.
        SceneObject* o = game().world().find(path, true);
        if (!o) throw std::runtime_error("no " + path);
        return *o;
    }
    bool shown(const std::string& path) { return at(path).activeInHierarchy(); }
    std::string textOf(const std::string& path) { return at(path).getComponent<Text>()->text; }
    void tap(const std::string& path) { play(R"([{"do": "tap", "target": ")" + path + R"("}])"); }
    AdSdk& sdk() { return game().outside().ads(); }
};

TEST_F(MenuAdsTest, EachBannerStateShowsItsBannersAndTheUpkeepKeepsThem) {
    MainMenuManager& m = menu();
    EXPECT_EQ(m.activeBannerInt, 2) << "after the loading panel";
    EXPECT_FALSE(manager().topBannerOnScreen());
    EXPECT_TRUE(manager().bottomBannerOnScreen());
    // State 2 shows nothing from hidden, yet the bottom banner is up in state 2 after loading: the
    // state only takes the top banner away and leaves the bottom one as it was.
    const struct {
        int state;
        bool top, bottom;  // from both hidden
    } cases[] = {
        {0, false, false}, {1, true, true}, {2, false, false}, {3, false, true}, {9, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // State 0 hides both banners, so that each row starts from the same place. Without it the
        // row for state 2 would follow state 1 and still find the bottom banner up.
        m.SetActiveBannerInt(0);
        m.SetActiveBannerInt(c.state);
        EXPECT_EQ(manager().topBannerOnScreen(), c.top);
        EXPECT_EQ(manager().bottomBannerOnScreen(), c.bottom);
    }
    // Shown behind the state's back: state 2 takes the top one away again
    // within five frames and keeps the bottom one.
    m.SetActiveBannerInt(1);
    // Reached by way of state 1, which puts up the bottom banner that state 2 is then expected to
    // keep.
    m.SetActiveBannerInt(2);
    manager().ShowTopBanner();
    frames(5);
    EXPECT_FALSE(manager().topBannerOnScreen());
    EXPECT_TRUE(manager().bottomBannerOnScreen());
    m.SetActiveBannerInt(0);
    manager().ShowTopBanner();
    manager().ShowBottomBanner();
    frames(5);
    EXPECT_FALSE(manager().topBannerOnScreen() || manager().bottomBannerOnScreen());
}

TEST_F(MenuAdsTest, AWatchedAdFromTheCoinsOfferPays500) {
    MainMenuManager& m = menu();
    tap("Canvas/MainMenuPanel/FreeCoins");
    EXPECT_EQ(store().getInt(keys::kMMRewardPP), 1);
    EXPECT_TRUE(shown("Canvas/AdBreak/RewardPanel"));
    EXPECT_FALSE(shown("Canvas/AdBreak/AdBreakPanel"));
    EXPECT_EQ(textOf("Canvas/AdBreak/RewardPanel/Offer"), "Watch an ad for 500 coins");
    tap("Canvas/AdBreak/RewardPanel/Watch");
    EXPECT_FALSE(shown("Canvas/AdBreak"));
    ASSERT_NE(sdk().showing(), nullptr);
    sdk().watchToEnd();
    // The coins are looked for after these frames, not straight after the ad ends: 100 from menu()
    // and 500 for the ad make 600, in the store and on the label alike.
    frames(3 + 5);
    EXPECT_EQ(store().getInt(keys::kTotalPoints), 600);
    EXPECT_EQ(m.MM_points.get()->text, "600");
    EXPECT_EQ(store().getInt(keys::kRewardWatch), 0);
    EXPECT_EQ(store().getInt(keys::kMMRewardPP), 0);
    EXPECT_EQ(textOf("Canvas/NotifyPanel/Text"), "500 Coins Added");
}

TEST_F(MenuAdsTest, TheNextMarkerOffersTheFirstLockedLevel) {
    // With one level unlocked, level 2 is the first locked one and carries the marker. The reward
    // raises the count to 2, which moves the marker on to level 3.
    menu(R"({"DrivingLockLevels": 1})");
    play(R"([{"do": "call", "target": "Menu#MainMenuManager.SelectMode", "arg": 1},
             {"do": "advance", "frames": 1}])");  // the grid lays its buttons out
    const std::string marker = "Canvas/DrivingModePanel/Levels/Grid/Level2/Marker";
    ASSERT_TRUE(shown(marker));
    tap(marker);
    EXPECT_EQ(store().getInt(keys::kMMRewardPP), 2);
    EXPECT_EQ(textOf("Canvas/AdBreak/RewardPanel/Offer"), "Watch an ad to unlock level 2");
    EXPECT_EQ(store().getInt(keys::kCurrentLevel), 0) << "the locked level is not chosen";
    tap("Canvas/AdBreak/RewardPanel/Watch");
    sdk().watchToEnd();
    frames(3 + 5);
    EXPECT_EQ(store().getInt(keys::kDrivingLockLevels), 2);
    EXPECT_FALSE(shown(marker));
    EXPECT_TRUE(shown("Canvas/DrivingModePanel/Levels/Grid/Level3/Marker"));
    EXPECT_EQ(store().getInt(keys::kMMRewardPP), 0);
}

TEST_F(MenuAdsTest, OfflineNoAdReadyOrDeclinedNothingIsPaid) {
    MainMenuManager& m = menu();
    // Offline: "No Internet", nothing pending, no panel.
    game().device().network().setReachability(NetworkReachability::None);
    m.AdDecisionPanel(1);
    EXPECT_FALSE(shown("Canvas/AdBreak"));
    EXPECT_EQ(textOf("Canvas/NotifyPanel/Text"), "No Internet");
    EXPECT_EQ(store().getInt(keys::kMMRewardPP), 0);
    // Back online before the next offer, which would otherwise stop at the notice and never show
    // the panel whose button is tapped.
    game().device().network().setReachability(NetworkReachability::Wifi);

    // Declined: the panel goes and nothing stays pending.
    m.AdDecisionPanel(1);
    tap("Canvas/AdBreak/RewardPanel/NoThanks");
    EXPECT_FALSE(shown("Canvas/AdBreak"));
    EXPECT_EQ(store().getInt(keys::kMMRewardPP), 0);
    EXPECT_EQ(sdk().showing(), nullptr);

    // Online with no ad ready: "No Internet" too, and the offer is dropped.
    sdk().config().fillRate = 0.0;
    m.AdDecisionPanel(1);
    // A fill rate of 0 stops new ads from loading but leaves the one already held, so this offer
    // still pays and uses it up.
    m.ShowAd();  // the loaded one
    sdk().watchToEnd();
    frames(3 + 5);
    ASSERT_EQ(store().getInt(keys::kTotalPoints), 600);
    m.AdDecisionPanel(1);
    m.ShowAd();
    frames(5);
    // The payment just before wrote its own text here, so this notice belongs to the second offer
    // and is not left over from the offline step.
    EXPECT_EQ(textOf("Canvas/NotifyPanel/Text"), "No Internet");
    EXPECT_EQ(store().getInt(keys::kMMRewardPP), 0);
    EXPECT_EQ(store().getInt(keys::kRewardWatch), 0);
    EXPECT_EQ(store().getInt(keys::kTotalPoints), 600);
}

TEST_F(MenuAdsTest, ThePrivacyPanelFromTheSettingsStoresTheChoiceAndBringsTheBannerBack) {
    MainMenuManager& m = menu();
    play(R"([{"do": "tap", "target": "Canvas/MainMenuPanel/Settings"},
             {"do": "tap", "target": "Canvas/SettingsPanel/AboutTab"}])");
    const std::string sw = "Canvas/SettingsPanel/AboutGroup/Ads/Switch";
    EXPECT_EQ(at(sw).getComponent<Image>()->sprite.path, "menu/toggle_on");
    tap(sw);
    ASSERT_TRUE(shown("Canvas/PrivacyPanel"));
    EXPECT_TRUE(shown("Canvas/PrivacyPanel/Keep/Highlight"));
    EXPECT_FALSE(shown("Canvas/PrivacyPanel/DontKeep/Highlight"));

    // Hidden first, so that a bottom banner seen later can only have come back because of the
    // changed choice.
    m.HideSmartBottomBanner();
    // Marks where the new requests begin; earlier ones were made under the old choice and must
    // stay out of the check below.
    const size_t before = sdk().requests().size();
    tap("Canvas/PrivacyPanel/DontKeep");
    EXPECT_EQ(store().getInt(keys::kNpa), 1);
    EXPECT_FALSE(shown("Canvas/PrivacyPanel/Keep/Highlight"));
    EXPECT_TRUE(shown("Canvas/PrivacyPanel/DontKeep/Highlight"));
    EXPECT_EQ(at(sw).getComponent<Image>()->sprite.path, "menu/toggle_off");
    // The two checks close in on the delay: still hidden after 1.9 s, back by 2.1 s.
    seconds(1.9f);
    EXPECT_FALSE(manager().bottomBannerOnScreen());
    seconds(0.2f);
    EXPECT_TRUE(manager().bottomBannerOnScreen()) << "two seconds after the change";
    // The banners and the ads held were asked for again under the new choice.
    ASSERT_GT(sdk().requests().size(), before + 1);
    for (size_t i = before; i < sdk().requests().size(); ++i)
        EXPECT_TRUE(sdk().requests()[i].nonPersonalizedAds) << i;
    EXPECT_TRUE(manager().smartBanner->lastRequest().nonPersonalizedAds);

    // The next request carries the choice.
    manager().RequestInterstitial();
    ASSERT_FALSE(sdk().requests().empty());
    EXPECT_TRUE(sdk().requests().back().nonPersonalizedAds);

    tap("Canvas/PrivacyPanel/Done");
    EXPECT_FALSE(shown("Canvas/PrivacyPanel"));
    tap(sw);  // opens on the stored choice
    EXPECT_TRUE(shown("Canvas/PrivacyPanel/DontKeep/Highlight"));
    EXPECT_FALSE(shown("Canvas/PrivacyPanel/Keep/Highlight"));
}

}  // namespace
}  // namespace rr
