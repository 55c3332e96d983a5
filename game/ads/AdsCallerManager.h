#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Device.h"

namespace rr {

class AdSdk;
class BannerView;
class FullScreenAd;
struct AdError;
struct AdValue;

// The one place the game talks to the ad SDK: a persistent singleton that
// initialises the SDK, keeps one ad of each kind loaded or loading, shows and
// hides them for the call sites, reports a rewarded ad's result through
// "RewardWatch" and logs every ad event. It never decides when an ad shows:
// the call sites do.
//
// Every SDK handler runs on the main thread (the SDK delivers through the
// world's executor, and the reward and initialisation work is handed over
// once more through the SDK's own executor), so store writes and reloads
// never happen on a service thread.
class AdsCallerManager : public Component {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::hours APPOPEN_TIMEOUT{4};

    bool otherAdsShowingBool = false;
    Clock::time_point appOpenExpireTime{};
    std::shared_ptr<FullScreenAd> appOpenAd;
    bool isShowingAppOpenAd = false;
    std::shared_ptr<BannerView> adaptiveBanner;
    std::shared_ptr<BannerView> smartBanner;
    std::shared_ptr<FullScreenAd> interstitialAd;
    std::shared_ptr<FullScreenAd> rewardedInterstitialAd;
    std::string AdaptiveBannerAdId, SmartBannerAdId, IntestritialAdId, RewardedIntestritialAdID,
        OpenAdId;
    static inline int32_t AdaptiveBannerCounter = 0;
    static inline int32_t SmartBannerCounter = 0;
    int32_t AdaptiveCounter = 0;
    int32_t TopCounter = 0;
    std::string Android_AdaptiveBannerAdId, Android_SmartBannerAdId, Android_IntestritialAdId,
        Android_RewardedIntestritialAdID, Android_OpenAdId;
    std::string statusText;
    int32_t npaValue = 0;
    int32_t RammmSize = 0;

    // The registered instance; when none is, the first one among the loaded
    // scenes is registered and made persistent. Null when there is none.
    static AdsCallerManager* Instance();

    void awake() override;
    void start() override;
    void onDestroy() override;

    void DelaySett();
    virtual bool ShowInterstitial();
    void ShowInterstitialCall() { ShowInterstitial(); }  // the bindable form
    virtual void RequestInterstitial();
    virtual void RequestAndLoadRewardedInterstitialAd();
    virtual void RewardedAdShowMultiple();
    virtual void AdaptiveBanner();
    virtual void SmartBanner();
    virtual void ShowTopBanner();
    virtual void ShowBottomBanner();
    virtual void HideTopBanner();
    virtual void HideBottomBanner();
    virtual void ShowAppOpenAd();
    virtual void RequestAndLoadAppOpenAd();
    bool IsAppOpenAdAvailable() const;
    void PrintStatus(const std::string& message);
    // The player changed the personalised-ads choice ("npa"): every ad held
    // or on its way was asked for under the old one, so each is asked for
    // again with the new one. Banners keep their place, shown or hidden; a
    // full-screen ad on screen stays until it closes.
    void PersonalisationChanged();

    // The app going to the background (true) and coming back (false).
    void OnAppStateChanged(bool paused);
    // Whether the top / bottom banner is on screen now.
    bool topBannerOnScreen() const;
    bool bottomBannerOnScreen() const;

    // The clock the app-open ad's life is measured on (tests move it).
    static inline std::chrono::seconds clockOffset{0};
    static Clock::time_point now() { return Clock::now() + clockOffset; }

    static void describe(TypeBuilder<AdsCallerManager>& t);

private:
    AdSdk* sdk() const;
    bool reachable() const;
    // Skipped when "PServicesDB" is nonzero or the network is unreachable.
    bool gateClosed() const;
    bool nonPersonalized() const;
    void logPaid(const char* text, const AdValue& value);
    void attachLogHandlers(FullScreenAd& ad, const std::string& what);
    std::shared_ptr<BannerView> makeBanner(bool top);
    void renewBanner(bool top);
    // A loaded ad asked for under another choice than the player's now: it is
    // dropped and asked for again (true), so no ad outlives the choice.
    bool askedUnderOldChoice(const FullScreenAd& ad);

    Subscription appState_;
};

// Runs a call into the ad manager, when there is one; what it throws is
// logged as "Exception:" + its text and swallowed.
template <class Fn>
void guardedAdCall(Fn&& fn) {
    try {
        if (AdsCallerManager* m = AdsCallerManager::Instance()) fn(*m);
    } catch (const std::exception& e) {
        logError("Exception:{}", e.what());
    } catch (...) {
        logError("Exception:unknown exception");
    }
}

// Shows or hides the top or bottom banner through the manager, guarded as above.
inline void guardedBannerCall(bool top, bool show) {
    guardedAdCall([top, show](AdsCallerManager& m) {
        if (top)
            show ? m.ShowTopBanner() : m.HideTopBanner();
        else
            show ? m.ShowBottomBanner() : m.HideBottomBanner();
    });
}

}  // namespace rr
