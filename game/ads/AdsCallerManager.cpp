/*
 * Loads, shows and replaces the interstitial, rewarded, app-open and two banner ads through the
 * AdSdk service. awake() claims the singleton slot and subscribes to app pauses; start() schedules
 * DelaySett(), which initialises the service and makes the first requests. Load callbacks hold a
 * Ref to the manager and do nothing if it is gone. otherAdsShowingBool ties the ad kinds together:
 * while it is set, a return to the app clears it and shows no app-open ad. Requests carry the
 * saved personalisation choice, and ads that land under an older one are asked for again.
 */
#include "game/ads/AdsCallerManager.h"

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Singleton.h"
#include "engine/platform/Store.h"
#include "engine/services/AdSdk.h"
#include "engine/services/AppLifecycle.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

void AdsCallerManager::describe(TypeBuilder<AdsCallerManager>& t) {
    using M = AdsCallerManager;
    // The two banner counters are static, so they go through property accessors instead of member
    // fields. The loaded and shown flags are worked out from the ad objects on each read, and
    // writes to them are ignored.
    t.field("otherAdsShowingBool", &M::otherAdsShowingBool)
        .field("isShowingAppOpenAd", &M::isShowingAppOpenAd)
        .field("AdaptiveBannerAdId", &M::AdaptiveBannerAdId)
        .field("SmartBannerAdId", &M::SmartBannerAdId)
        .field("IntestritialAdId", &M::IntestritialAdId)
        .field("RewardedIntestritialAdID", &M::RewardedIntestritialAdID)
        .field("OpenAdId", &M::OpenAdId)
        .field("AdaptiveCounter", &M::AdaptiveCounter)
        .field("TopCounter", &M::TopCounter)
        .field("Android_AdaptiveBannerAdId", &M::Android_AdaptiveBannerAdId)
        .field("Android_SmartBannerAdId", &M::Android_SmartBannerAdId)
        .field("Android_IntestritialAdId", &M::Android_IntestritialAdId)
        .field("Android_RewardedIntestritialAdID", &M::Android_RewardedIntestritialAdID)
        .field("Android_OpenAdId", &M::Android_OpenAdId)
        .field("statusText", &M::statusText)
        .field("npaValue", &M::npaValue)
        .field("RammmSize", &M::RammmSize)
        .property<int32_t>(
            "AdaptiveBannerCounter", [](const M&) { return M::AdaptiveBannerCounter; },
            [](M&, int32_t v) { M::AdaptiveBannerCounter = v; })
        .property<int32_t>(
            "SmartBannerCounter", [](const M&) { return M::SmartBannerCounter; },
            [](M&, int32_t v) { M::SmartBannerCounter = v; })
        .property<bool>(
            "interstitialLoaded", [](const M& m) { return bool(m.interstitialAd); },
            [](M&, bool) {})
        .property<bool>(
            "rewardedLoaded", [](const M& m) { return bool(m.rewardedInterstitialAd); },
            [](M&, bool) {})
        .property<bool>(
            "appOpenLoaded", [](const M& m) { return bool(m.appOpenAd); }, [](M&, bool) {})
        .property<bool>(
            "topBannerShown", [](const M& m) { return m.topBannerOnScreen(); }, [](M&, bool) {})
        .property<bool>(
            "bottomBannerShown", [](const M& m) { return m.bottomBannerOnScreen(); },
            [](M&, bool) {});
    // The op named ShowInterstitial is bound to ShowInterstitialCall, not to the method of the
    // same name, which returns a bool.
    t.op("ShowInterstitial", &M::ShowInterstitialCall)
        .op("RequestInterstitial", &M::RequestInterstitial)
        .op("RequestAndLoadRewardedInterstitialAd", &M::RequestAndLoadRewardedInterstitialAd)
        .op("RewardedAdShowMultiple", &M::RewardedAdShowMultiple)
        .op("AdaptiveBanner", &M::AdaptiveBanner)
        .op("SmartBanner", &M::SmartBanner)
        .op("ShowTopBanner", &M::ShowTopBanner)
        .op("ShowBottomBanner", &M::ShowBottomBanner)
        .op("HideTopBanner", &M::HideTopBanner)
        .op("HideBottomBanner", &M::HideBottomBanner)
        .op("ShowAppOpenAd", &M::ShowAppOpenAd)
        .op("RequestAndLoadAppOpenAd", &M::RequestAndLoadAppOpenAd);
}

AdsCallerManager* AdsCallerManager::Instance() {
    World* w = World::current();
    if (!w) return SingletonSlot<AdsCallerManager>::instance();
    return SingletonSlot<AdsCallerManager>::findOrRegister(*w);
}

AdSdk* AdsCallerManager::sdk() const {
    return world().service<AdSdk>();
}

// Without a Device service the manager counts as offline.
bool AdsCallerManager::reachable() const {
    const Device* d = world().service<Device>();
    return d && d->network().reachable();
}

// Closed by a nonzero kPServicesDB or by being offline. Interstitial and rewarded loads and the
// loading and showing of banners check it; the app-open load does not.
bool AdsCallerManager::gateClosed() const {
    return savedGame(*this).getInt(keys::kPServicesDB) != 0 || !reachable();
}

bool AdsCallerManager::nonPersonalized() const {
    // Read at every request, so a choice made in the privacy panel reaches
    // the next request.
    return savedGame(*this).getInt(keys::kNpa) != 0;
}

void AdsCallerManager::awake() {
    Store& store = savedGame(*this);
    npaValue = store.getInt(keys::kNpa);
    RammmSize = 1024;
    // The load calls read the plain ids, so the Android ones are copied over them here; whatever
    // content set in the plain fields is lost.
    AdaptiveBannerAdId = Android_AdaptiveBannerAdId;
    SmartBannerAdId = Android_SmartBannerAdId;
    IntestritialAdId = Android_IntestritialAdId;
    RewardedIntestritialAdID = Android_RewardedIntestritialAdID;
    OpenAdId = Android_OpenAdId;
    // 0 means no result yet. This runs before the claim below, so an instance that loses the claim
    // still resets it.
    store.setInt(keys::kRewardWatch, 0);
    // An instance that fails to claim the slot stops before subscribing, so app changes are not
    // handled twice.
    if (!SingletonSlot<AdsCallerManager>::claim(*this)) return;
    if (AppLifecycle* life = world().service<AppLifecycle>()) {
        Ref<AdsCallerManager> self(this);
        appState_ = life->onChange([self](bool paused) {
            if (AdsCallerManager* m = self.get()) m->OnAppStateChanged(paused);
        });
    }
}

void AdsCallerManager::onDestroy() {
    appState_.cancel();
}

void AdsCallerManager::start() {
    // The counters are static and outlive an instance, hence the reset. 0 means nothing loaded or
    // a failed load, 1 a load whose banner must be hidden when it lands, 2 that the hiding is done
    // or not wanted.
    AdaptiveBannerCounter = 0;
    SmartBannerCounter = 0;
    invoke(&AdsCallerManager::DelaySett, 0.2f);
}

void AdsCallerManager::DelaySett() {
    AdSdk* ads = sdk();
    if (!ads) return;
    Ref<AdsCallerManager> self(this);
    // The completion comes on a service thread: everything it does is handed
    // to the main thread.
    ads->Initialize([ads, self] {
        ads->RunOnMainThread([self] {
            AdsCallerManager* m = self.get();
            if (!m) return;
            m->statusText = "Initialization complete.";
            // With a nonzero kLowerDvc no rewarded ad is loaded ahead; the first
            // RewardedAdShowMultiple() then finds none and asks for one. The interstitial is not
            // requested here in either case.
            if (savedGame(*m).getInt(keys::kLowerDvc) == 0)
                m->RequestAndLoadRewardedInterstitialAd();
            m->AdaptiveBanner();
            m->SmartBanner();
            m->RequestAndLoadAppOpenAd();
        });
    });
}

// The log line is written at once, but statusText is handed to the main thread because callers
// include service callbacks. It may therefore still hold the old text when this returns. Without a
// service it is set directly.
void AdsCallerManager::PrintStatus(const std::string& message) {
    logInfo("{}", message);
    AdSdk* ads = sdk();
    if (!ads) {
        statusText = message;
        return;
    }
    Ref<AdsCallerManager> self(this);
    ads->RunOnMainThread([self, message] {
        if (AdsCallerManager* m = self.get()) m->statusText = message;
    });
}

void AdsCallerManager::logPaid(const char* text, const AdValue& value) {
    PrintStatus(
        fmt::format("{0} (currency: {1}, value: {2}", text, value.currencyCode, value.value));
}

// The impression, click, failed-to-show and paid handlers every full-screen
// ad has: they only log, with the ad's own words in front.
void AdsCallerManager::attachLogHandlers(FullScreenAd& ad, const std::string& what) {
    Ref<AdsCallerManager> self(this);
    // `what` is copied into each handler, since the handlers outlive this call.
    ad.OnAdImpressionRecorded = [self, what] {
        if (AdsCallerManager* m = self.get()) m->PrintStatus(what + " recorded an impression.");
    };
    ad.OnAdClicked = [self, what] {
        if (AdsCallerManager* m = self.get()) m->PrintStatus(what + " recorded a click.");
    };
    ad.OnAdFullScreenContentFailed = [self, what](const AdError& e) {
        if (AdsCallerManager* m = self.get())
            m->PrintStatus(what + " failed to show with error: " + e.message);
    };
    ad.OnAdPaid = [self, what](const AdValue& v) {
        if (AdsCallerManager* m = self.get())
            m->logPaid((what + " received a paid event.").c_str(), v);
    };
}

// ---- interstitial ----

void AdsCallerManager::RequestInterstitial() {
    // Checked before the held ad is destroyed, so a closed gate leaves a loaded ad in place.
    if (gateClosed()) return;
    AdSdk* ads = sdk();
    if (!ads) return;
    // From here until the new ad lands there is none to show, and ShowInterstitial() returns
    // false.
    if (interstitialAd) {
        interstitialAd->Destroy();
        interstitialAd.reset();
    }
    Ref<AdsCallerManager> self(this);
    ads->LoadInterstitial(
        IntestritialAdId, AdRequest{nonPersonalized()},
        [self](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
            AdsCallerManager* m = self.get();
            if (!m) return;
            if (error) {
                m->PrintStatus("Interstitial ad failed to load with error: " + error->message);
                return;
            }
            if (!ad) {
                m->PrintStatus("Interstitial ad failed to load.");
                savedGame(*m).setInt(keys::kAdScreenShow, 0);
                return;
            }
            // The choice changed while the ad was on its way. The new request reads the saved
            // choice afresh, so this ends once the choice stays put for the length of a load.
            if (m->askedUnderOldChoice(*ad)) {
                m->RequestInterstitial();
                return;
            }
            savedGame(*m).setInt(keys::kAdScreenShow, 1);
            m->PrintStatus("Interstitial ad loaded.");
            m->interstitialAd = ad;
            // The handlers capture the manager's Ref and not the ad, which would otherwise own
            // itself through its own handlers and not be freed.
            ad->OnAdFullScreenContentOpened = [self] {
                if (AdsCallerManager* m = self.get()) {
                    m->PrintStatus("Interstitial ad opening.");
                    m->otherAdsShowingBool = true;
                }
            };
            ad->OnAdFullScreenContentClosed = [self] {
                if (AdsCallerManager* m = self.get()) {
                    // Left set: the return to the app that follows clears it.
                    m->otherAdsShowingBool = true;
                    m->PrintStatus("Interstitial ad closed.");
                }
            };
            m->attachLogHandlers(*ad, "Interstitial ad");
        });
}

// Returns false when no ad is ready, and clears the flag so that the next return to the app may
// show an app-open ad. Closing the ad does not load another; that takes a new
// RequestInterstitial().
bool AdsCallerManager::ShowInterstitial() {
    if (!interstitialAd || !interstitialAd->CanShowAd()) {
        otherAdsShowingBool = false;
        return false;
    }
    // Set before Show(), because the ad can pause the app and OnAppStateChanged() must find the
    // flag up on the way back.
    otherAdsShowingBool = true;
    interstitialAd->Show();
    return true;
}

// ---- rewarded interstitial ----

void AdsCallerManager::RequestAndLoadRewardedInterstitialAd() {
    // Unlike the interstitial request, this leaves the held ad alone: it stays usable until the
    // new one lands and replaces it. A caller that wants it gone has to destroy it first, as
    // PersonalisationChanged() does.
    if (gateClosed()) return;
    AdSdk* ads = sdk();
    if (!ads) return;
    Ref<AdsCallerManager> self(this);
    ads->LoadRewardedInterstitial(
        RewardedIntestritialAdID, AdRequest{nonPersonalized()},
        [self](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
            AdsCallerManager* m = self.get();
            if (!m) return;
            if (error) {
                m->PrintStatus("Rewarded interstitial ad failed to load with error: " +
                               error->message);
                return;
            }
            if (!ad) {
                m->PrintStatus("Rewarded interstitial ad failed to load.");
                return;
            }
            if (m->askedUnderOldChoice(*ad)) {
                m->RequestAndLoadRewardedInterstitialAd();
                return;
            }
            m->PrintStatus("Rewarded interstitial ad loaded.");
            m->rewardedInterstitialAd = ad;
            ad->OnAdFullScreenContentOpened = [self] {
                if (AdsCallerManager* m = self.get())
                    m->PrintStatus("Rewarded interstitial ad opening.");
            };
            ad->OnAdFullScreenContentClosed = [self] {
                AdsCallerManager* m = self.get();
                if (!m) return;
                m->PrintStatus("Rewarded interstitial ad closed.");
                // otherAdsShowingBool stays for the return to the app that
                // follows, which clears it and shows no app-open ad.
                m->RequestAndLoadRewardedInterstitialAd();
            };
            m->attachLogHandlers(*ad, "Rewarded interstitial ad");
            // Must come after attachLogHandlers(), which assigns its own failure handler to the
            // same slot. In the other order this one would be lost and kRewardWatch would stay as
            // it was.
            ad->OnAdFullScreenContentFailed = [self](const AdError& e) {
                AdsCallerManager* m = self.get();
                if (!m) return;
                m->PrintStatus("Rewarded interstitial ad failed to show with error: " + e.message);
                // No reward can come: say so, so the offer is not left pending.
                savedGame(*m).setInt(keys::kRewardWatch, 2);
                // The ad did not come up, so the next return to the app is not its doing and may
                // show an app-open ad.
                m->otherAdsShowingBool = false;
            };
        });
}

// The outcome is reported through kRewardWatch: 3 when offline, 2 when no ad is ready or it fails
// to show, 1 when the reward is earned. In the case of no ad ready a load is started too, so a
// later try can succeed.
void AdsCallerManager::RewardedAdShowMultiple() {
    Store& store = savedGame(*this);
    if (!reachable()) {
        store.setInt(keys::kRewardWatch, 3);
        otherAdsShowingBool = false;
        return;
    }
    if (!rewardedInterstitialAd || !rewardedInterstitialAd->CanShowAd()) {
        store.setInt(keys::kRewardWatch, 2);
        RequestAndLoadRewardedInterstitialAd();
        otherAdsShowingBool = false;
        return;
    }
    otherAdsShowingBool = true;
    AdSdk* ads = sdk();
    Ref<AdsCallerManager> self(this);
    rewardedInterstitialAd->Show([ads, self](const AdReward&) {
        // Saving and reloading are packed into one step so that it can be handed to the main
        // thread; without a service it runs on the spot.
        auto grant = [self] {
            AdsCallerManager* m = self.get();
            if (!m) return;
            Store& s = savedGame(*m);
            s.setInt(keys::kRewardWatch, 1);
            const Scene* active = m->world().activeScene();
            // The 500 is added only in the scene with build index 1, where a kCashDB of 1200
            // becomes 1700. In other scenes the 1 in kRewardWatch is all that is recorded.
            if (active && active->buildIndex == 1)
                s.setInt(keys::kCashDB, s.getInt(keys::kCashDB) + 500);
            m->RequestAndLoadRewardedInterstitialAd();
        };
        if (ads)
            ads->RunOnMainThread(grant);
        else
            grant();
    });
}

// ---- banners ----

std::shared_ptr<BannerView> AdsCallerManager::makeBanner(bool top) {
    AdSdk* ads = sdk();
    if (!ads) return nullptr;
    // A reference to the member, so the steps below replace the banner the manager holds. The old
    // one is destroyed before its successor is created.
    std::shared_ptr<BannerView>& held = top ? adaptiveBanner : smartBanner;
    if (held) {
        held->Destroy();
        held.reset();
    }
    held =
        top ? ads->CreateBanner(AdaptiveBannerAdId, BannerSize::AnchoredAdaptive, AdPosition::Top)
            : ads->CreateBanner(SmartBannerAdId, BannerSize::Smart, AdPosition::Bottom);
    Ref<AdsCallerManager> self(this);
    // The handler is stored in the banner itself, so a shared pointer here would keep the banner
    // alive for good.
    std::weak_ptr<BannerView> weak = held;
    held->OnBannerAdLoaded = [self, weak, top] {
        AdsCallerManager* m = self.get();
        auto banner = weak.lock();
        if (!m || !banner) return;
        if (top) m->PrintStatus("Banner ad loaded.");
        // A first load finds 1, hides the banner and moves on to 2. A later load event finds 2 and
        // leaves alone a banner that has since been shown.
        int32_t& counter = top ? AdaptiveBannerCounter : SmartBannerCounter;
        // Loaded banners start hidden; the call sites show them.
        if (counter == 1) {
            banner->Hide();
            counter = 2;
        }
    };
    held->OnBannerAdLoadFailed = [self, top](const AdError& e) {
        AdsCallerManager* m = self.get();
        if (!m) return;
        if (top) m->PrintStatus("Banner ad failed to load with error: " + e.message);
        (top ? AdaptiveBannerCounter : SmartBannerCounter) = 0;
        // Despite its name, TopCounter counts the failures of the bottom banner; AdaptiveCounter
        // has those of the top one.
        int32_t& failures = top ? m->AdaptiveCounter : m->TopCounter;
        failures += 1;
        // Failures 1 and 2 ask again and the third gives up. A successful load does not reset the
        // count, so the limit covers failures that lie far apart.
        if (failures <= 2) top ? m->AdaptiveBanner() : m->SmartBanner();
    };
    held->OnAdPaid = [](const AdValue& v) {
        // Built and dropped: banners' paid events are not logged.
        (void)fmt::format("{0} (currency: {1}, value: {2}", "Banner view received a paid event.",
                          v.currencyCode, v.value);
    };
    return held;
}

void AdsCallerManager::AdaptiveBanner() {
    if (gateClosed()) return;
    if (!sdk()) return;
    // Set before the load, since the loaded handler hides the banner only when it finds 1; with
    // the 0 from start() the banner would stay visible.
    AdaptiveBannerCounter = 1;
    if (auto banner = makeBanner(true)) banner->LoadAd(AdRequest{nonPersonalized()});
}

// The bottom banner's counterpart of AdaptiveBanner(), with its own counter and ad id.
void AdsCallerManager::SmartBanner() {
    if (gateClosed()) return;
    if (!sdk()) return;
    SmartBannerCounter = 1;
    if (auto banner = makeBanner(false)) banner->LoadAd(AdRequest{nonPersonalized()});
}

// A new banner in the old one's place, shown or hidden as it was: one that
// was shown appears as soon as it loads, one that was hidden loads hidden.
void AdsCallerManager::renewBanner(bool top) {
    // A reference to the member, so after the call below it names the new banner and not the old
    // one.
    const std::shared_ptr<BannerView>& held = top ? adaptiveBanner : smartBanner;
    if (!held || held->destroyed() || held->lastRequest().nonPersonalizedAds == nonPersonalized() ||
        gateClosed())
        return;
    int32_t& counter = top ? AdaptiveBannerCounter : SmartBannerCounter;
    // One still loading with the counter at 1 is hidden when it lands.
    const bool shown = held->shownFlag() && (held->loaded() || counter != 1);
    // `shown` has to be worked out before this call, which replaces the banner and sets the
    // counter to 1. For a shown banner the next line turns that into 2, so the handler does not
    // hide it; for a hidden one the 1 stays and it does.
    top ? AdaptiveBanner() : SmartBanner();
    if (shown && held && !held->destroyed()) counter = 2;  // the load leaves it shown
}

void AdsCallerManager::ShowTopBanner() {
    if (gateClosed()) return;
    if (adaptiveBanner) adaptiveBanner->Show();
}

void AdsCallerManager::ShowBottomBanner() {
    if (gateClosed()) return;
    if (smartBanner) smartBanner->Show();
}

// Hiding has no gate check, unlike showing, so a banner can still be taken down when offline.
void AdsCallerManager::HideTopBanner() {
    if (adaptiveBanner) adaptiveBanner->Hide();
}

void AdsCallerManager::HideBottomBanner() {
    if (smartBanner) smartBanner->Hide();
}

bool AdsCallerManager::topBannerOnScreen() const {
    return adaptiveBanner && adaptiveBanner->onScreen();
}

bool AdsCallerManager::bottomBannerOnScreen() const {
    return smartBanner && smartBanner->onScreen();
}

// ---- app-open ad ----

void AdsCallerManager::RequestAndLoadAppOpenAd() {
    AdSdk* ads = sdk();
    if (!ads) return;
    // The held ad goes before the load starts, so IsAppOpenAdAvailable() is false until the new
    // one lands.
    if (appOpenAd) {
        appOpenAd->Destroy();
        appOpenAd.reset();
    }
    Ref<AdsCallerManager> self(this);
    ads->LoadAppOpen(
        OpenAdId, AdRequest{nonPersonalized()},
        [self](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
            AdsCallerManager* m = self.get();
            if (!m) return;
            if (error) {
                m->PrintStatus("App open ad failed to load with error: " + error->message);
                return;
            }
            if (!ad) {
                m->PrintStatus("App open ad failed to load.");
                return;
            }
            if (m->askedUnderOldChoice(*ad)) {
                m->RequestAndLoadAppOpenAd();
                return;
            }
            m->PrintStatus("App Open ad loaded. Please background the app and return.");
            m->appOpenAd = ad;
            // The lifetime counts from the landing, not from the request; past it
            // IsAppOpenAdAvailable() turns the ad down and ShowAppOpenAd() loads a fresh one.
            m->appOpenExpireTime = now() + APPOPEN_TIMEOUT;
            ad->OnAdFullScreenContentOpened = [self] {
                if (AdsCallerManager* m = self.get()) {
                    m->PrintStatus("App open ad opened.");
                    m->isShowingAppOpenAd = true;
                }
            };
            ad->OnAdFullScreenContentClosed = [self] {
                if (AdsCallerManager* m = self.get()) {
                    m->PrintStatus("App open ad closed.");
                    m->isShowingAppOpenAd = false;
                }
            };
            m->attachLogHandlers(*ad, "App open ad");
        });
}

// Compares the choice stored in the ad's own request with the saved one. On true the caller must
// not keep the ad and has to ask again.
bool AdsCallerManager::askedUnderOldChoice(const FullScreenAd& ad) {
    if (ad.request().nonPersonalizedAds == nonPersonalized()) return false;
    PrintStatus("An ad asked for under the old personalised-ads choice was dropped.");
    return true;
}

// Call this after the new choice is in the saved game: it and the requests it makes read the
// choice from there.
void AdsCallerManager::PersonalisationChanged() {
    npaValue = savedGame(*this).getInt(keys::kNpa);
    renewBanner(true);
    renewBanner(false);
    // Those still on their way are asked for again when they land (see
    // askedUnderOldChoice); those loaded are asked for again now. One on
    // screen is past changing.
    const bool npa = nonPersonalized();
    auto stale = [npa](const std::shared_ptr<FullScreenAd>& ad) {
        return ad && ad->CanShowAd() && ad->request().nonPersonalizedAds != npa;
    };
    if (stale(interstitialAd)) RequestInterstitial();
    // The gate is tested before the ad is destroyed, because the request would return early behind
    // a closed gate and leave nothing to show. RequestInterstitial() makes the same test itself.
    if (stale(rewardedInterstitialAd) && !gateClosed()) {
        rewardedInterstitialAd->Destroy();
        rewardedInterstitialAd.reset();
        RequestAndLoadRewardedInterstitialAd();
    }
    if (stale(appOpenAd)) RequestAndLoadAppOpenAd();
}

bool AdsCallerManager::IsAppOpenAdAvailable() const {
    return appOpenAd && appOpenAd->CanShowAd() && now() < appOpenExpireTime;
}

// Does nothing while an app-open ad is up. When none is ready it only starts a load, so that ad
// waits for a later call.
void AdsCallerManager::ShowAppOpenAd() {
    if (isShowingAppOpenAd) return;
    if (IsAppOpenAdAvailable())
        appOpenAd->Show();
    else
        RequestAndLoadAppOpenAd();
}

// Acts on the return to the app, not on the pause. After an interstitial the first return finds
// the flag set, clears it and stops; the next finds it clear and goes on to ShowAppOpenAd().
void AdsCallerManager::OnAppStateChanged(bool paused) {
    if (paused) return;
    if (otherAdsShowingBool) {
        // The pause came from the game's own interstitial or rewarded ad.
        otherAdsShowingBool = false;
        return;
    }
    ShowAppOpenAd();
}

}  // namespace rr
