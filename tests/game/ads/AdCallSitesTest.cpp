// The level scenes' ad call site (ad breaks and their actions, rewarded ads
// and the reward polling, the banner upkeep, "No Internet"), the consent form
// flow for each status and the privacy choice.

#include "AdsFixture.h"
#include "engine/ui/Text.h"
#include "game/ads/AdBreakScript.h"
#include "game/ads/AdLevelHost.h"
#include "game/ads/AdsControllerScript.h"
#include "game/ads/PrivacyScript.h"

namespace rr {
namespace {

// Stands in for a level controller and records what the call site asked.
class FakeLevel : public Component, public AdLevelHost {
public:
    // Kept in call order with arguments spelled out, so one comparison checks what was asked, how
    // often and in which order.
    std::vector<std::string> calls;
    void adNext(int a) override { calls.push_back("Next(" + std::to_string(a) + ")"); }
    void adRestart() override { calls.push_back("Restart"); }
    void adGoToMainMenu() override { calls.push_back("GoToMainMenu"); }
    void adGiveHundredExtraCoins() override { calls.push_back("GiveHundredExtraCoins"); }
    void adNotify(const std::string& m) override { calls.push_back("notify " + m); }
};

class AdCallSitesTest : public test::AdsFixture {
protected:
    // A level scene's call site with its overlay; `driving`/`parking` say
    // which controller references are set.
    AdsControllerScript& callSite(bool driving = true, bool parking = false) {
        SceneObject& level = world_->createObject("Controller");
        host_ = &level.addComponent<FakeLevel>();
        SceneObject& overlay = world_->createObject("AdBreak");
        auto& br = overlay.addComponent<AdBreakScript>();
        br.adBreak = &world_->createObject("AdBreakPanel", &overlay);
        br.rewardBreak = &world_->createObject("RewardPanel", &overlay);
        br.SetOffAllRewardBreakPanels();
        breaks_ = &br;
        SceneObject& o = world_->createObject("Ads");
        // The component is added while its object is inactive, so the references are set before it
        // first runs. The frame after activation lets it start before the test uses it.
        o.setActive(false);
        auto& ads = o.addComponent<AdsControllerScript>();
        // Both references lead to the same FakeLevel, so a call through either one lands in the
        // same list.
        if (driving) ads.gameManager = host_;
        if (parking) ads.parkingManager = host_;
        ads.adBreakScript = &br;
        o.setActive(true);
        world_->frame();
        return ads;
    }
    FakeLevel* host_ = nullptr;
    AdBreakScript* breaks_ = nullptr;
};

// Each action runs once with only the driving controller set and once with only the parking one,
// which also decides sceneNo. Action 7 matches no follow-up: the ad still shows, but the level
// hears nothing.
TEST_F(AdCallSitesTest, AdBreaksShowTheInterstitialAndThenDoTheAction) {
    const struct {
        int a;
        const char* action;
    } actions[] = {{3, "Next(1)"}, {2, "Restart"}, {1, "GoToMainMenu"}, {7, nullptr}};
    for (bool parking : {false, true}) {
        for (const auto& c : actions) {
            SCOPED_TRACE(std::to_string(c.a) + (parking ? " parking" : " driving"));
            // The fixture is already set up when the body starts, so each case tears it down first
            // and builds a new one. Pointers from the previous case are stale after this, which is
            // why the manager and call site are fetched again.
            TearDown();
            SetUp();
            AdsCallerManager& m = startManager();
            AdsControllerScript& ads = callSite(!parking, parking);
            EXPECT_EQ(ads.sceneNo, parking ? 2 : 1);
            // The interstitial has to be loaded before the break begins; settling lets the request
            // finish.
            m.RequestInterstitial();
            settle();
            // The break has to set the time scale back to 1 itself, which is checked right after
            // the call.
            world_->setTimeScale(0.0f);  // a paused level
            ads.AdBreakPanel(c.a);
            EXPECT_EQ(world_->timeScale(), 1.0f);
            EXPECT_TRUE(breaks_->adBreak->activeInHierarchy());
            // The wait is bracketed: after 59 frames neither the ad nor the action has come, and
            // after 59 + 2 = 61 both have.
            world_->frames(59);
            EXPECT_TRUE(host_->calls.empty());
            EXPECT_FALSE(sdk_->showing());
            world_->frames(2);  // one second after the break
            EXPECT_TRUE(sdk_->showing());
            EXPECT_FALSE(breaks_->object().activeSelf());
            if (c.action)
                EXPECT_EQ(host_->calls, std::vector<std::string>{c.action});
            else
                EXPECT_TRUE(host_->calls.empty());
            // The next interstitial is already scheduled, even after an action that leads nowhere.
            EXPECT_TRUE(ads.isInvoking(&AdsControllerScript::RequestInterstitial));
        }
    }
}

TEST_F(AdCallSitesTest, OfflineBreaksSayNoInternetAndGoStraightOn) {
    startManager();
    AdsControllerScript& ads = callSite();
    goOffline();
    // No frame runs between this call and the check, so the notice and the action must both happen
    // inside the call, in that order.
    ads.AdBreakPanel(3);
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"notify No Internet", "Next(1)"}));
    EXPECT_FALSE(breaks_->object().activeSelf());
    host_->calls.clear();
    // Starts at a value other than the reward asked for, 1, so that a write made while offline
    // would show.
    ads.rewardNo = 0;
    ads.RewardedAdPanel(1);
    EXPECT_EQ(host_->calls, std::vector<std::string>{"notify No Internet"});
    EXPECT_EQ(ads.rewardNo, 0) << "not changed offline";
    // Twice the 60 or so frames a break waits, so an ad that was merely delayed would have
    // appeared by now.
    world_->frames(120);
    EXPECT_TRUE(sdk_->shows().empty()) << "no ad";
}

// Reward 2 skips the level and reward 1 pays the coins. Nothing here requests a rewarded ad
// explicitly; starting the manager and the call site is enough to have one ready.
TEST_F(AdCallSitesTest, AWatchedRewardedAdSkipsTheLevelOrPaysWithinFiveFrames) {
    for (int reward : {2, 1}) {
        SCOPED_TRACE(reward);
        TearDown();
        SetUp();
        startManager();
        AdsControllerScript& ads = callSite();
        ads.RewardedAdPanel(reward);
        EXPECT_TRUE(breaks_->rewardBreak->activeInHierarchy());
        world_->frames(61);
        ASSERT_TRUE(sdk_->showing());
        EXPECT_FALSE(breaks_->object().activeSelf());
        sdk_->watchToEnd();
        int frames = 0;
        // The cap of 20 ends the loop if no reward ever comes; the real bound is the 8 frames
        // checked below.
        while (host_->calls.empty() && frames < 20) {
            world_->frame();
            ++frames;
        }
        EXPECT_LE(frames, 3 + 5) << "the result, then at most five frames of polling";
        EXPECT_EQ(host_->calls,
                  std::vector<std::string>{reward == 2 ? "Next(2)" : "GiveHundredExtraCoins"});
        // The reward is used up once the level has been told: the stored flag and the pending
        // number are both back to 0.
        EXPECT_EQ(store(keys::kRewardWatch), 0);
        EXPECT_EQ(ads.rewardNo, 0);
    }
}

TEST_F(AdCallSitesTest, NoRewardedAdReadyShowsNoInternetAndDropsTheReward) {
    // Set before the manager starts, because a rewarded ad loads without being asked for and one
    // already loaded would defeat the test.
    sdk_->config().fillRate = 0.0;
    startManager();
    AdsControllerScript& ads = callSite();
    ads.RewardedAdPanel(2);
    // 61 frames cover the wait before the ad, and 5 more give the polling a full round to notice
    // that none was shown.
    world_->frames(61 + 5);
    EXPECT_EQ(host_->calls, std::vector<std::string>{"notify No Internet"});
    EXPECT_EQ(ads.rewardNo, 0);
    EXPECT_EQ(store(keys::kRewardWatch), 0);
}

// State 1 shows both banners and 0 hides both. The last state set wins over direct calls to the
// manager, but only when the upkeep next runs.
TEST_F(AdCallSitesTest, TheBannerStateIsKeptEveryFifthFrame) {
    AdsCallerManager& m = startManager();
    AdsControllerScript& ads = callSite();
    ads.SetActiveBannerInt(1);
    EXPECT_TRUE(m.topBannerOnScreen() && m.bottomBannerOnScreen());
    ads.SetActiveBannerInt(5);  // not a state: nothing changes
    EXPECT_TRUE(m.topBannerOnScreen());
    ads.SetActiveBannerInt(0);
    EXPECT_FALSE(m.topBannerOnScreen() || m.bottomBannerOnScreen());
    m.ShowTopBanner();  // something shows it behind the state's back
    // Five frames in a row include a fifth one wherever the count stands, so the test need not
    // know its phase.
    world_->frames(5);
    EXPECT_FALSE(m.topBannerOnScreen());
}

// With two controllers or none, sceneNo is 0 and not even the offline notice reaches the level.
// Going offline makes the break act at once, so the empty list can be checked without running
// frames.
TEST_F(AdCallSitesTest, WithBothControllersOrNeitherNothingFollowsABreak) {
    startManager();
    for (bool both : {true, false}) {
        AdsControllerScript& ads = callSite(both, both);
        EXPECT_EQ(ads.sceneNo, 0);
        goOffline();
        ads.AdBreakPanel(3);
        EXPECT_TRUE(host_->calls.empty());
        // The world is not rebuilt between passes, so the connection is restored for the next one.
        // The first call site stays in the world, while host_ moves on to the new level.
        device_.network().setReachability(NetworkReachability::Wifi);
    }
}

class ThrowingManager : public AdsCallerManager {
public:
    void RequestInterstitial() override { throw std::runtime_error("sdk broke"); }
};

TEST_F(AdCallSitesTest, AThrowingManagerIsLoggedAndTheLevelGoesOn) {
    // Takes the place of startManager, so the call site finds this manager. The exception must
    // stop inside the call site and leave its message in the log.
    world_->createObject("Manager").addComponent<ThrowingManager>();
    AdsControllerScript& ads = callSite();
    EXPECT_NO_THROW(ads.RequestInterstitial());
    EXPECT_TRUE(logged({"Exception:sdk broke"}));
}

// ---- consent ----

class ConsentFlowTest : public test::AdsFixture {
protected:
    void run(ConsentStatus status) {
        // The service must be added and provided before ConsentCall, which starts the flow.
        // Settling then carries it through update, load and show.
        consent_ = std::make_unique<ConsentService>(world_->executor(), status, false, 0);
        world_->addSystem(consent_.get());
        world_->provide<ConsentService>(consent_.get());
        manager_ = &world_->createObject("Consent").addComponent<ConsentFormManager>();
        manager_->ConsentCall();
        settle(8);
    }
    // The service leaves the world's systems while the world still exists and is freed only after
    // the base teardown. The null check matters because tests call this by hand before any service
    // has been made.
    void TearDown() override {
        if (consent_) world_->removeSystem(consent_.get());
        AdsFixture::TearDown();
        consent_.reset();
    }
    std::unique_ptr<ConsentService> consent_;
    ConsentFormManager* manager_ = nullptr;
};

// Obtained still loads a form but does not show it, while NotRequired and Unknown do not even load
// one.
TEST_F(ConsentFlowTest, TheFormShowsOnlyWhileConsentIsRequired) {
    const struct {
        ConsentStatus status;
        int loaded, shown;
    } cases[] = {{ConsentStatus::Required, 1, 1},
                 {ConsentStatus::Obtained, 1, 0},
                 {ConsentStatus::NotRequired, 0, 0},
                 {ConsentStatus::Unknown, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(consentStatusName(c.status));
        TearDown();
        SetUp();
        run(c.status);
        EXPECT_EQ(consent_->formsLoaded(), c.loaded);
        EXPECT_EQ(consent_->formsShown(), c.shown);
        EXPECT_EQ(consent_->formShowing(), c.shown == 1);
        EXPECT_EQ(bool(manager_->_consentForm), c.loaded == 1);
    }
}

// An answer moves the status to Obtained and loads a second form, which stays hidden. A dismissal
// leaves the status Required, so only the flow's own memory of having shown a form stops it from
// returning.
TEST_F(ConsentFlowTest, AnAnswerEndsTheFlowAndAnUnansweredFormIsNotShownAgain) {
    run(ConsentStatus::Required);
    ASSERT_TRUE(consent_->answer(true));
    settle(8);
    EXPECT_EQ(consent_->consentStatus(), ConsentStatus::Obtained);
    EXPECT_EQ(consent_->formsLoaded(), 2) << "a fresh form after the answer";
    EXPECT_EQ(consent_->formsShown(), 1);

    TearDown();
    SetUp();
    run(ConsentStatus::Required);
    ASSERT_TRUE(consent_->dismiss());  // closed, status still required
    settle(30);
    EXPECT_EQ(consent_->formsShown(), 1) << "once a run, not again and again";
}

// Spelled out instead of using run(), because the failure has to be armed after the service is
// made and before ConsentCall starts it.
TEST_F(ConsentFlowTest, ServiceErrorsAreLoggedAndEndTheFlow) {
    for (ConsentStep step : {ConsentStep::Update, ConsentStep::Load, ConsentStep::Show}) {
        TearDown();
        SetUp();
        consent_ =
            std::make_unique<ConsentService>(world_->executor(), ConsentStatus::Required, false, 0);
        world_->addSystem(consent_.get());
        world_->provide<ConsentService>(consent_.get());
        consent_->failNext(step, "service down");
        world_->createObject("Consent").addComponent<ConsentFormManager>().ConsentCall();
        settle(8);
        EXPECT_TRUE(logged({"FormError(1, service down)"}, LogLevel::Error));
        EXPECT_FALSE(consent_->formShowing());
    }
}

// ---- privacy ----

class FakeMenu : public Component {
public:
    std::vector<int> privacyCalls;
    void AdPrivacy(int from) { privacyCalls.push_back(from); }
    // FakeMenu shares no menu interface with the script, so AdPrivacy is registered as an
    // operation that can be called by name.
    static void describe(TypeBuilder<FakeMenu>& t) { t.op("AdPrivacy", &FakeMenu::AdPrivacy); }
};

TEST_F(AdCallSitesTest, ThePrivacyChoiceIsStoredOnlyWithAnAdManager) {
    // A function static registers the type once per process, even when the test is repeated.
    static const bool registered = [] {
        TypeRegistry::global().add<FakeMenu>("FakeMenuForPrivacy");
        return true;
    }();
    (void)registered;
    auto& menu = world_->createObject("Menu").addComponent<FakeMenu>();
    SceneObject& panel = world_->createObject("Privacy");
    auto& privacy = panel.addComponent<PrivacyScript>();
    privacy.mainMenu = &menu;
    privacy.keepHighlighter = &world_->createObject("Keep", &panel);
    privacy.dontKeepHighlighter = &world_->createObject("DontKeep", &panel);
    privacy.Starts();
    EXPECT_TRUE(privacy.keepHighlighter->activeSelf());
    EXPECT_FALSE(privacy.dontKeepHighlighter->activeSelf());

    // Without a manager the choice is refused as a whole: it is logged, and neither the stored
    // value nor the menu changes.
    privacy.DontKeep();  // no ad manager yet
    EXPECT_TRUE(logged({"No AdCallerManager"}));
    EXPECT_EQ(store(keys::kNpa), 0);
    EXPECT_TRUE(menu.privacyCalls.empty());

    startManager();
    // kNpa is 0 for keep and 1 for don't keep. Choosing what is already stored does nothing, so
    // the menu is called only on a real change.
    privacy.Keep();  // already kept: nothing at all
    EXPECT_TRUE(menu.privacyCalls.empty());
    privacy.DontKeep();
    EXPECT_EQ(store(keys::kNpa), 1);
    EXPECT_FALSE(privacy.keepHighlighter->activeSelf());
    EXPECT_TRUE(privacy.dontKeepHighlighter->activeSelf());
    EXPECT_EQ(menu.privacyCalls, std::vector<int>{1});
    privacy.DontKeep();
    EXPECT_EQ(menu.privacyCalls.size(), 1u);
    privacy.Keep();
    EXPECT_EQ(store(keys::kNpa), 0);
    EXPECT_TRUE(privacy.keepHighlighter->activeSelf());
    // Both changes pass 1 to the menu, so the argument does not tell which choice was made.
    EXPECT_EQ(menu.privacyCalls, (std::vector<int>{1, 1}));
}

}  // namespace
}  // namespace rr
