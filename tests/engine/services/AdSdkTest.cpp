// The simulated ad SDK: load outcomes by the device's ads settings, answers on
// the main thread after the latency, full-screen ads with their events, the
// app's pause and resume around them, rewards only at the end, and banners.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/services/AdSdk.h"
#include "engine/services/AppLifecycle.h"

namespace rr {
namespace {

// Drives one simulated SDK through the frames of a World. The SDK is registered as a system of
// that world and shares its executor, so loads, ads and banners move on only as a test runs
// frames.
class AdSdkTest : public ::testing::Test {
protected:
    // Any earlier SDK must be taken out with TearDown first: assigning sdk_ destroys the old one
    // while the world still holds the plain pointer it was given.
    void make(AdsConfig config) {
        sdk_ = std::make_unique<AdSdk>(world_.executor(), network_, &life_, config);
        world_.addSystem(sdk_.get());
    }
    // The SDK leaves the world before it is destroyed. The null check lets a test call this in its
    // middle, or before any make, and lets the framework call it again at the end.
    void TearDown() override {
        if (sdk_) world_.removeSystem(sdk_.get());
        sdk_.reset();
    }
    // Frames until `done` or a minute of game time.
    template <class Fn>
    void runUntil(Fn done) {
        // The condition is tested before each frame, so no frame runs if it already holds. The
        // limit is 3600 frames, 60 seconds at 60 frames a second.
        for (int i = 0; i < 3600 && !done(); ++i) world_.frame();
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(done());
    }
    // The arrived flag tells an answer still to come from one that came without an ad. The thread
    // is noted inside the handler, because afterwards nothing would show where it ran.
    struct Loaded {
        std::shared_ptr<FullScreenAd> ad;
        std::optional<AdError> error;
        bool arrived = false;
        std::thread::id thread;
    };
    // The handler keeps a reference to the record, so the record must stay alive and in place
    // until the answer has come.
    FullScreenLoadHandler into(Loaded& out) {
        return [&out](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> e) {
            out = {std::move(ad), std::move(e), true, std::this_thread::get_id()};
        };
    }

    // Members are destroyed in reverse order, so the SDK, declared last, goes before the world,
    // network and lifecycle it was made with.
    World world_;
    Network network_{NetworkReachability::Wifi};
    AppLifecycle life_;
    std::unique_ptr<AdSdk> sdk_;
};

TEST_F(AdSdkTest, LoadsFillFailOrFindNoFillByTheDeviceSettings) {
    const struct {
        const char* name;
        double fill;
        std::vector<AdFormat> failing;
        NetworkReachability net;
        const char* error;  // null: an ad
    } cases[] = {
        {"fills", 1.0, {}, NetworkReachability::Wifi, nullptr},
        {"no fill", 0.0, {}, NetworkReachability::Wifi, "No fill."},
        {"failing format",
         1.0,
         {AdFormat::Interstitial},
         NetworkReachability::Carrier,
         "Internal error."},
        {"other format fails",
         1.0,
         {AdFormat::RewardedInterstitial},
         NetworkReachability::Wifi,
         nullptr},
        {"offline", 1.0, {}, NetworkReachability::None, "Network error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the SDK of the case before is removed before the next is
        // made. On the first pass there is none, and this does nothing.
        TearDown();
        network_.setReachability(c.net);
        make({.fillRate = c.fill, .latencyMs = 0, .failing = c.failing});
        Loaded got;
        sdk_->LoadInterstitial("unit", AdRequest{}, into(got));
        runUntil([&] { return got.arrived; });
        // The test's own thread runs the frames, so it counts as the main thread on which answers
        // must arrive.
        EXPECT_EQ(got.thread, std::this_thread::get_id());
        if (c.error) {
            EXPECT_FALSE(got.ad);
            ASSERT_TRUE(got.error);
            EXPECT_EQ(got.error->message, c.error);
        } else {
            EXPECT_TRUE(got.ad && got.ad->CanShowAd());
            EXPECT_FALSE(got.error);
        }
    }
}

TEST_F(AdSdkTest, AFillRateIsASteadyShareAndAnswersComeAfterTheLatency) {
    make({.fillRate = 0.75, .latencyMs = 500});
    std::vector<Loaded> got(8);
    // The elements are taken by reference and the vector never grows after this, so each handler
    // writes to its own live record.
    for (Loaded& g : got) sdk_->LoadRewardedInterstitial("r", AdRequest{true}, into(g));
    // At 60 frames a second 500 ms is 30 frames: 29 frames are 0.483 s, and the two below bring it
    // to 31.
    world_.frames(29);  // just short of 0.5 s
    for (const Loaded& g : got) EXPECT_FALSE(g.arrived);
    EXPECT_EQ(sdk_->pendingLoads(), 8u);
    world_.frames(2);
    int filled = 0;
    for (const Loaded& g : got) filled += g.ad ? 1 : 0;
    // The count can be exact because the share is steady and not left to chance: 0.75 * 8 = 6.
    EXPECT_EQ(filled, 6);
    ASSERT_EQ(sdk_->requests().size(), 8u);
    EXPECT_TRUE(sdk_->requests()[0].nonPersonalizedAds);
}

TEST_F(AdSdkTest, AFullScreenAdOpensPausesTheAppAndClosesItselfHeadless) {
    make({.latencyMs = 0});
    Loaded got;
    sdk_->LoadInterstitial("i", AdRequest{}, into(got));
    runUntil([&] { return got.arrived; });
    std::vector<std::string> events;
    auto watch =
        life_.onChange([&](bool paused) { events.push_back(paused ? "pause" : "resume"); });
    // The handlers are set before Show so that the first events are not missed.
    got.ad->OnAdFullScreenContentOpened = [&] { events.push_back("opened"); };
    got.ad->OnAdImpressionRecorded = [&] { events.push_back("impression"); };
    got.ad->OnAdPaid = [&](const AdValue& v) { events.push_back("paid " + v.currencyCode); };
    got.ad->OnAdFullScreenContentClosed = [&] { events.push_back("closed"); };
    got.ad->Show();
    EXPECT_FALSE(got.ad->CanShowAd());
    EXPECT_FALSE(sdk_->tapClose()) << "no close control before its time";
    world_.frames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "pause", "impression", "paid USD"}));
    runUntil([&] { return sdk_->showing() == nullptr; });
    // The tolerance is a little over one frame, 1/60 s or about 0.017 s, since time moves in whole
    // frames.
    EXPECT_NEAR(sdk_->shows().back().seconds, adTimingOf(AdFormat::Interstitial).length, 0.02);
    // The app's resume is looked for one frame after the ad has gone, and it must come after the
    // ad's own closed event.
    world_.frame();
    EXPECT_EQ(events.back(), "resume");
    EXPECT_EQ(events[events.size() - 2], "closed");
    EXPECT_EQ(sdk_->shows().back().outcome, "closed");

    // Used once: a second show fails.
    AdError failed;
    got.ad->OnAdFullScreenContentFailed = [&](const AdError& e) { failed = e; };
    got.ad->Show();
    world_.frame();
    EXPECT_EQ(failed.message, "The ad has already been shown.");
}

TEST_F(AdSdkTest, ARewardedAdPaysOnlyWhenWatchedToItsEnd) {
    // With automatic closing off, the ad stays up until tapClose, so each case decides for itself
    // when it ends.
    make({.latencyMs = 0, .autoClose = false});
    const struct {
        const char* how;
        bool paid;
        const char* outcome;
    } cases[] = {{"watched", true, "earned"},
                 {"closed early", false, "closedEarly"},
                 {"fails to show", false, "failedToShow"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Loaded got;
        sdk_->LoadRewardedInterstitial("r", AdRequest{}, into(got));
        runUntil([&] { return got.arrived; });
        bool paid = false, failed = false;
        got.ad->OnAdFullScreenContentFailed = [&](const AdError&) { failed = true; };
        // The failure is armed before Show because it applies to the next show of this format.
        if (std::string(c.how) == "fails to show")
            sdk_->failNextShow(AdFormat::RewardedInterstitial);
        got.ad->Show([&](const AdReward&) { paid = true; });
        if (std::string(c.how) == "watched") {
            // The reward comes while the ad is still up, so being paid does not depend on closing
            // it. Both this case and the early one end with tapClose; only the time watched makes
            // the outcome "earned" or "closedEarly".
            runUntil([&] { return paid; });
            EXPECT_TRUE(sdk_->showing()) << "in a window it stays until closed";
            EXPECT_TRUE(sdk_->tapClose());
        } else if (std::string(c.how) == "closed early") {
            world_.frames(150);  // 2.5 s: the close control is there
            EXPECT_TRUE(sdk_->tapClose());
        }
        world_.frames(2);
        EXPECT_EQ(paid, c.paid);
        // compare gives 0 for equal strings, so the negation is true only for the case that fails
        // to show.
        EXPECT_EQ(failed, !std::string(c.how).compare("fails to show"));
        EXPECT_EQ(sdk_->shows().back().outcome, c.outcome);
        EXPECT_FALSE(sdk_->showing());
    }
}

TEST_F(AdSdkTest, BannersAppearWhenLoadedAndFollowShowAndHide) {
    make({.latencyMs = 100});
    auto top = sdk_->CreateBanner("t", BannerSize::AnchoredAdaptive, AdPosition::Top);
    auto gone = sdk_->CreateBanner("b", BannerSize::Smart, AdPosition::Bottom);
    bool loaded = false, goneLoaded = false, impression = false;
    top->OnBannerAdLoaded = [&] { loaded = true; };
    top->OnAdImpressionRecorded = [&] { impression = true; };
    gone->OnBannerAdLoaded = [&] { goneLoaded = true; };
    top->LoadAd(AdRequest{});
    gone->LoadAd(AdRequest{});
    gone->Destroy();  // destroyed while loading: its answer is dropped
    EXPECT_FALSE(top->onScreen());
    // Both banners were asked to load in the same frame with the same latency, so once this one
    // has loaded, and two more frames have run, an answer for the destroyed one would have shown
    // itself.
    runUntil([&] { return loaded; });
    EXPECT_TRUE(top->onScreen());
    world_.frames(2);
    EXPECT_TRUE(impression);
    EXPECT_FALSE(goneLoaded);
    top->Hide();
    EXPECT_FALSE(top->onScreen());
    top->Show();
    EXPECT_TRUE(top->onScreen());
    // The hidden and shown banner is still listed; the destroyed one is not.
    EXPECT_EQ(sdk_->banners().size(), 1u);

    // Sizes: the adaptive one full width at the top, the smart one by height.
    const BannerRect r = top->rectOn(1280, 720, 294.0f);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 1280);
    // Pixels are dp * dpi / 160, so 59 * 294 / 160 = 108.4, which gives 108.
    EXPECT_EQ(r.height, 108);  // 59 dp
    auto bottom = sdk_->CreateBanner("b", BannerSize::Smart, AdPosition::Bottom);
    const BannerRect b = bottom->rectOn(1280, 720, 294.0f);
    // The screen is 720 * 160 / 294 = 392 dp tall, and 32 dp come to 58.8 pixels, rounded to 59.
    EXPECT_EQ(b.height, 59);  // 32 dp on a 392 dp tall screen
    EXPECT_EQ(b.y, 720 - 59);
}

TEST_F(AdSdkTest, InitialisationCompletesOnAServiceThread) {
    make({.initDelayMs = 50});
    std::thread::id completedOn;
    bool onMain = false;
    // The completion notes its own thread, then hands a second step to the main thread. That step
    // sets onMain only if it runs on a different thread, so a completion on the main thread would
    // leave it false and the wait below would time out.
    sdk_->Initialize([&] {
        completedOn = std::this_thread::get_id();
        sdk_->RunOnMainThread([&] { onMain = std::this_thread::get_id() != completedOn; });
    });
    // Two frames are 33 ms, short of the 50 ms delay.
    world_.frames(2);  // 50 ms is three frames
    EXPECT_FALSE(sdk_->initialized());
    runUntil([&] { return onMain; });
    EXPECT_TRUE(sdk_->initialized());
}

}  // namespace
}  // namespace rr
