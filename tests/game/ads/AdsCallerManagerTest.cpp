// The ad manager on the simulated SDK: start-up loads, the request gate, each
// kind loaded, shown, closed and reloaded, banner retries, the rewarded paths
// with the store keys they leave, the app-open ad's life and its suppression
// after the game's own full-screen ads, and the texts it logs.

#include "AdsFixture.h"

#include <map>
#include <vector>

namespace rr {
namespace {

// Runs the ad manager against the simulated SDK and checks it through request records, store keys,
// public flags and the log. Each test calls startManager(), which sets the unit ids before the
// object wakes and runs 30 frames, so the start-up loads have answered by the time it returns.
// Tests then drive the manager, the SDK or the app's pause and resume, and call settle() to let
// answers and handlers run before checking. The SDK and the scene are built in SetUp, so a test
// that changes config or sceneIndex repeats TearDown and SetUp first.
class AdsCallerManagerTest : public test::AdsFixture {};

TEST_F(AdsCallerManagerTest, StartUpLoadsRewardedBannersAndAppOpenButNoInterstitial) {
    // A leftover 3 makes the reset visible: a fresh store already reads 0, so the check below
    // would pass even if start-up never wrote the key.
    setStore(keys::kRewardWatch, 3);
    AdsCallerManager& m = startManager();
    EXPECT_EQ(AdsCallerManager::Instance(), &m);
    EXPECT_EQ(store(keys::kRewardWatch), 0);
    EXPECT_EQ(m.RammmSize, 1024);
    EXPECT_EQ(m.IntestritialAdId, "interstitial-unit");
    EXPECT_EQ(requestsOf(AdFormat::RewardedInterstitial), 1);
    EXPECT_EQ(requestsOf(AdFormat::Banner), 2);
    EXPECT_EQ(requestsOf(AdFormat::AppOpen), 1);
    EXPECT_EQ(requestsOf(AdFormat::Interstitial), 0);
    EXPECT_TRUE(m.rewardedInterstitialAd && m.appOpenAd);
    // Loaded banners start hidden.
    EXPECT_EQ(AdsCallerManager::AdaptiveBannerCounter, 2);
    EXPECT_EQ(AdsCallerManager::SmartBannerCounter, 2);
    EXPECT_FALSE(m.topBannerOnScreen());
    EXPECT_FALSE(m.bottomBannerOnScreen());
    m.ShowTopBanner();
    m.ShowBottomBanner();
    EXPECT_TRUE(m.topBannerOnScreen() && m.bottomBannerOnScreen());
    EXPECT_TRUE(logged({"Rewarded interstitial ad loaded."}));
    EXPECT_TRUE(logged({"Banner ad loaded."}));
    EXPECT_TRUE(logged({"App Open ad loaded. Please background the app and return."}));
    EXPECT_FALSE(logged({"Initialization complete."})) << "set, not logged";
    settle(2);
    EXPECT_NE(m.statusText, "");
}

TEST_F(AdsCallerManagerTest, TheGateSkipsRequestsOfflineOrWithPServicesDB) {
    for (const char* why : {"offline", "PServicesDB"}) {
        SCOPED_TRACE(why);
        // SetUp deletes the folder and opens an empty store, so the key has to be written after it
        // and before startManager(), where the first requests are made.
        TearDown();
        SetUp();
        if (std::string(why) == "offline")
            goOffline();
        else
            setStore(keys::kPServicesDB, 1);
        AdsCallerManager& m = startManager();
        // Start-up asks for no interstitial by itself. Without this call the zero expected below
        // would hold even with no gate at all.
        m.RequestInterstitial();
        m.ShowTopBanner();
        settle();
        EXPECT_EQ(requestsOf(AdFormat::RewardedInterstitial), 0);
        EXPECT_EQ(requestsOf(AdFormat::Banner), 0);
        EXPECT_EQ(requestsOf(AdFormat::Interstitial), 0);
        EXPECT_EQ(requestsOf(AdFormat::AppOpen), 1) << "the app-open ad has no gate";
        if (std::string(why) == "offline") {
            EXPECT_TRUE(logged({"App open ad failed to load with error: Network error."}));
        }
    }
    // Offline, the rewarded ad reports 3.
    AdsCallerManager::Instance()->otherAdsShowingBool = true;
    goOffline();
    // Uses the manager left by the last pass, which never requested a rewarded ad and so holds
    // none. The flag was raised by hand so that its clearing can be seen. Offline the key becomes
    // 3, where a miss with a connection leaves 2.
    AdsCallerManager::Instance()->RewardedAdShowMultiple();
    EXPECT_EQ(store(keys::kRewardWatch), 3);
    EXPECT_FALSE(AdsCallerManager::Instance()->otherAdsShowingBool);
}

TEST_F(AdsCallerManagerTest, InterstitialLoadsShowsClosesAndIsReplacedByTheNextRequest) {
    AdsCallerManager& m = startManager();
    EXPECT_FALSE(m.ShowInterstitial()) << "none loaded";
    m.RequestInterstitial();
    settle();
    // The key is already 1 once the ad has loaded, before anything is shown.
    EXPECT_EQ(store(keys::kAdScreenShow), 1);
    EXPECT_TRUE(logged({"Interstitial ad loaded."}));
    // This second reference keeps the ad object alive after the manager lets go of it, so
    // destroyed() can be asked later and the replacement can be told from it by address.
    const auto first = m.interstitialAd;
    ASSERT_TRUE(first);
    EXPECT_TRUE(m.ShowInterstitial());
    // Checked before any frame runs: the flag goes up in the show call itself and does not wait
    // for the SDK's opened event.
    EXPECT_TRUE(m.otherAdsShowingBool);
    settle(2);
    EXPECT_TRUE(logged({"Interstitial ad opening."}));
    EXPECT_TRUE(logged({"Interstitial ad recorded an impression."}));
    EXPECT_TRUE(logged({"Interstitial ad received a paid event. (currency: USD, value: 4200"}));
    EXPECT_FALSE(logged({"value: 4200)"})) << "the format has no closing parenthesis";
    sdk_->click();
    settle(2);
    EXPECT_TRUE(logged({"Interstitial ad recorded a click."}));
    sdk_->closeNow();
    settle(2);
    EXPECT_TRUE(logged({"Interstitial ad closed."}));
    // The return to the app after it clears the flag and shows no app-open ad.
    EXPECT_FALSE(m.otherAdsShowingBool);
    EXPECT_FALSE(m.isShowingAppOpenAd);
    EXPECT_FALSE(m.ShowInterstitial()) << "used once";
    m.RequestInterstitial();
    // Checked before settle(), so it is the request that destroys the old ad, not the arrival of
    // its replacement.
    EXPECT_TRUE(first->destroyed());
    settle();
    EXPECT_NE(m.interstitialAd, first);

    // A load that fails leaves the key alone and says why.
    sdk_->config().fillRate = 0.0;
    m.RequestInterstitial();
    settle();
    EXPECT_TRUE(logged({"Interstitial ad failed to load with error: No fill."}));
    // The 1 comes from the earlier loads that succeeded; the failed one neither clears nor
    // rewrites it.
    EXPECT_EQ(store(keys::kAdScreenShow), 1);
}

TEST_F(AdsCallerManagerTest, AFailingBannerIsRetriedTwiceARunAndNoMore) {
    // The SDK receives config when SetUp constructs it, so the failing format takes effect only
    // through the rebuild that follows.
    config.failing = {AdFormat::Banner};
    TearDown();
    SetUp();
    AdsCallerManager& m = startManager();
    // Ten frames on top of the 30 in startManager() give further retries time to appear if the
    // limit did not hold.
    settle(10);
    EXPECT_EQ(m.AdaptiveCounter, 3);
    EXPECT_EQ(m.TopCounter, 3);
    EXPECT_EQ(requestsOf(AdFormat::Banner), 6);  // 1 + 2 retries, each banner
    EXPECT_EQ(AdsCallerManager::AdaptiveBannerCounter, 0);
    EXPECT_TRUE(logged({"Banner ad failed to load with error: Internal error."}));
    m.ShowTopBanner();
    settle();
    EXPECT_EQ(requestsOf(AdFormat::Banner), 6) << "showing never requests";
}

TEST_F(AdsCallerManagerTest, RewardedPathsLeaveTheirStoreKeys) {
    // The rows cover how a rewarded ad can end. kRewardWatch finishes at 1 when the reward is
    // earned, 0 when the ad is closed early and 2 when none could be shown. The 500 cash is
    // expected only for a reward earned in scene 1; in scene 2 the key is 1 but the cash stays 0.
    // A null logText skips the log check.
    const struct {
        const char* path;
        int scene;  // build index of the active scene
        int rewardWatch;
        int cash;
        const char* logText;
    } cases[] = {
        {"earned in the menu", 1, 1, 500, "Rewarded interstitial ad closed."},
        {"earned in a level", 2, 1, 0, "Rewarded interstitial ad closed."},
        {"closed early", 1, 0, 0, "Rewarded interstitial ad closed."},
        {"fails to show", 1, 2, 0,
         "Rewarded interstitial ad failed to show with error: The ad failed to show."},
        {"none loaded", 1, 2, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // SetUp reads this when it creates the scene, so it must be set before the rebuild.
        sceneIndex = c.scene;
        TearDown();
        SetUp();
        if (std::string(c.path) == "none loaded") sdk_->config().fillRate = 0.0;
        AdsCallerManager& m = startManager();
        // Only the start-up load of the "none loaded" case finds no fill. Filling is back on
        // before the show call, so the load that follows the miss can succeed.
        sdk_->config().fillRate = 1.0;
        const std::string path = c.path;
        bool flagAtClose = false;
        if (path == "fails to show") sdk_->failNextShow();
        // Counted after start-up, so the comparison at the end sees only requests caused by the
        // show, the close or the miss.
        const int requestsBefore = requestsOf(AdFormat::RewardedInterstitial);
        m.RewardedAdShowMultiple();
        settle(1);
        if (m.rewardedInterstitialAd) {
            auto closed = m.rewardedInterstitialAd->OnAdFullScreenContentClosed;
            // The flag is cleared by the return to the app that follows the close, so after
            // settle() it would be too late to read it. The wrapper runs the manager's own handler
            // first and then samples the flag. It holds a copy of that handler because this
            // assignment overwrites the member.
            m.rewardedInterstitialAd->OnAdFullScreenContentClosed = [&m, &flagAtClose, closed] {
                closed();
                flagAtClose = m.otherAdsShowingBool;
            };
        }
        // The two remaining cases have no ad on screen, so there is nothing to finish or close.
        if (path.starts_with("earned"))
            sdk_->watchToEnd();
        else if (path == "closed early")
            sdk_->closeNow();
        settle();
        EXPECT_EQ(store(keys::kRewardWatch), c.rewardWatch);
        EXPECT_EQ(store(keys::kCashDB), c.cash);
        if (c.logText) {
            EXPECT_TRUE(logged({c.logText}));
        }
        if (path.starts_with("earned") || path == "closed early") {
            EXPECT_TRUE(flagAtClose) << "the closed handler leaves it to the return";
            for (const AdShowRecord& s : sdk_->shows())
                EXPECT_NE(s.format, AdFormat::AppOpen) << "no app-open ad after the game's own";
        }
        EXPECT_FALSE(m.otherAdsShowingBool);
        // A new rewarded ad is on its way after every use and every miss.
        if (path != "fails to show") {
            EXPECT_GT(requestsOf(AdFormat::RewardedInterstitial), requestsBefore);
        }
    }
}

TEST_F(AdsCallerManagerTest, TheAppOpenAdShowsOnReturnUntilItExpires) {
    AdsCallerManager& m = startManager();
    ASSERT_TRUE(m.IsAppOpenAdAvailable());
    life_.pause();
    life_.resume();
    settle(2);
    EXPECT_TRUE(m.isShowingAppOpenAd);
    EXPECT_TRUE(logged({"App open ad opened."}));
    m.ShowAppOpenAd();  // already showing: nothing
    // Still the one request from start-up: neither showing the ad nor the repeated call asks for
    // another while it is open.
    EXPECT_EQ(requestsOf(AdFormat::AppOpen), 1);
    sdk_->closeNow();
    settle(2);
    EXPECT_FALSE(m.isShowingAppOpenAd);
    EXPECT_TRUE(logged({"App open ad closed."}));

    // Another loads on the return after it; one loaded over 4 hours ago is not shown.
    settle();
    ASSERT_TRUE(m.IsAppOpenAdAvailable());
    const int loads = requestsOf(AdFormat::AppOpen);
    // Moves the manager's clock instead of waiting: an ad loaded moments ago now counts as one
    // second past the 4 hours. The offset is static, and the fixture's SetUp puts it back to zero
    // for the next test.
    AdsCallerManager::clockOffset = std::chrono::hours(4) + std::chrono::seconds(1);
    EXPECT_FALSE(m.IsAppOpenAdAvailable());
    life_.pause();
    life_.resume();
    settle(2);
    EXPECT_FALSE(sdk_->showing());
    // The return with an expired ad shows nothing but asks for exactly one replacement.
    EXPECT_EQ(requestsOf(AdFormat::AppOpen), loads + 1);
}

TEST_F(AdsCallerManagerTest, TheNonPersonalisedChoiceReachesEveryRequestWhenMade) {
    AdsCallerManager& m = startManager();
    for (const AdRequestRecord& r : sdk_->requests()) EXPECT_FALSE(r.nonPersonalizedAds);
    setStore(keys::kNpa, 1);  // chosen in the menu after start-up
    m.RequestInterstitial();
    m.AdaptiveBanner();
    m.RequestAndLoadAppOpenAd();
    m.RequestAndLoadRewardedInterstitialAd();
    // Start-up made four requests (one rewarded, two banners, one app-open) and the calls above
    // add four, so indexes 4 to 7 are those made after the choice.
    ASSERT_EQ(sdk_->requests().size(), 8u);
    for (size_t i = 4; i < 8; ++i) EXPECT_TRUE(sdk_->requests()[i].nonPersonalizedAds) << i;
}

// A change of the choice asks again for what is held, and an answer to a
// request made under the old choice is not kept.
TEST_F(AdsCallerManagerTest, AChangedChoiceAsksForEveryHeldAdAgainUnderIt) {
    AdsCallerManager& m = startManager();
    m.RequestInterstitial();
    settle();
    m.ShowTopBanner();  // the bottom one stays hidden
    ASSERT_TRUE(m.interstitialAd && m.rewardedInterstitialAd && m.appOpenAd);
    // Copies the records from a given index on, so each step judges only the requests made after
    // its own marker.
    auto since = [&](size_t from) {
        return std::vector<AdRequestRecord>(sdk_->requests().begin() + static_cast<long>(from),
                                            sdk_->requests().end());
    };

    size_t from = sdk_->requests().size();
    setStore(keys::kNpa, 1);
    m.PersonalisationChanged();
    settle();
    std::map<AdFormat, int> asked;
    for (const AdRequestRecord& r : since(from)) {
        EXPECT_TRUE(r.nonPersonalizedAds) << r.unitId;
        ++asked[r.format];
    }
    EXPECT_EQ(asked[AdFormat::Banner], 2);
    EXPECT_EQ(asked[AdFormat::Interstitial], 1);
    EXPECT_EQ(asked[AdFormat::RewardedInterstitial], 1);
    EXPECT_EQ(asked[AdFormat::AppOpen], 1);
    ASSERT_TRUE(m.interstitialAd && m.rewardedInterstitialAd && m.appOpenAd);
    // Looks at the request each held ad came from, which shows that the old ads were really
    // replaced and not just that new requests went out.
    for (const auto* ad : {m.interstitialAd.get(), m.rewardedInterstitialAd.get(), m.appOpenAd.get()})
        EXPECT_TRUE(ad->request().nonPersonalizedAds);
    EXPECT_TRUE(m.adaptiveBanner->lastRequest().nonPersonalizedAds);
    EXPECT_TRUE(m.smartBanner->lastRequest().nonPersonalizedAds);
    EXPECT_TRUE(m.topBannerOnScreen()) << "a shown banner comes back shown";
    EXPECT_FALSE(m.bottomBannerOnScreen()) << "a hidden one stays hidden";

    // Telling it twice asks for nothing more.
    from = sdk_->requests().size();
    m.PersonalisationChanged();
    settle();
    EXPECT_TRUE(since(from).empty());

    // Changed back while an interstitial is on its way: its answer is dropped
    // and asked for again.
    m.RequestInterstitial();
    // Taken after the interstitial request, which was still made under the old choice and must
    // stay out of the slice checked below. No frame runs before the change, so its answer is still
    // outstanding.
    from = sdk_->requests().size();
    setStore(keys::kNpa, 0);
    m.PersonalisationChanged();
    settle();
    for (const AdRequestRecord& r : since(from)) EXPECT_FALSE(r.nonPersonalizedAds) << r.unitId;
    ASSERT_TRUE(m.interstitialAd);
    EXPECT_FALSE(m.interstitialAd->request().nonPersonalizedAds);
    EXPECT_TRUE(logged({"An ad asked for under the old personalised-ads choice was dropped."}));
}

TEST_F(AdsCallerManagerTest, ALaterCopyRemovesItself) {
    AdsCallerManager& m = startManager();
    SceneObject& copy = world_->createObject("AdsCallerManager copy");
    copy.addComponent<AdsCallerManager>();
    // One frame is enough for the copy to go, and the first manager must still hold the singleton
    // slot afterwards.
    settle(1);
    EXPECT_EQ(AdsCallerManager::Instance(), &m);
    EXPECT_FALSE(world_->find("AdsCallerManager copy", true));
}

}  // namespace
}  // namespace rr
