#pragma once

// The simulated mobile ad SDK. The shipped game talks to an outside ad
// network here; this build answers from the device profile's ads settings
// (fill, latency, which formats fail) with the same shape as the real one:
//
//   - loads are asynchronous: a service thread answers each request, and the
//     answer (an ad, or an error) reaches the caller's handler on the main
//     thread through the world's executor, `latencyMs` of real time after the
//     request (frames wait for a late thread, so headless runs are exact);
//   - full-screen ads (interstitial, rewarded interstitial, app-open) open,
//     record an impression and a paid event, and close; a rewarded ad pays
//     only when watched to its end; the app is paused while one covers it and
//     resumes when it closes, as on a phone;
//   - banners load, appear when loaded, and are shown and hidden by the game.
//
// Every handler runs on the main thread. Headless, a full-screen ad closes
// itself after its length unless a script closes it first; in a window the
// player closes it with the close control once that appears. What was
// requested and shown is kept for reports and tests.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/World.h"

namespace rr {

class AppLifecycle;
class Network;

enum class AdFormat { Banner, Interstitial, RewardedInterstitial, AppOpen };
// "banner", "interstitial", "rewarded", "appOpen" (the device profile's words).
const char* adFormatName(AdFormat f);
std::optional<AdFormat> parseAdFormat(std::string_view name);

enum class AdPosition { Top, Bottom };
enum class BannerSize { AnchoredAdaptive, Smart };

// A request: plain, or with the non-personalised-ads extra ("npa" = "1").
struct AdRequest {
    bool nonPersonalizedAds = false;
};

struct AdError {
    int code = 0;
    std::string message;
};

// A paid event: the ad's value in micros of the currency.
struct AdValue {
    std::string currencyCode = "USD";
    int64_t value = 0;
};

struct AdReward {
    std::string type = "reward";
    double amount = 1.0;
};

struct AdsConfig {
    double fillRate = 1.0;            // share of requests that get an ad, 0 to 1
    int latencyMs = 250;              // real time from a request to its answer
    std::vector<AdFormat> failing{};  // loads of these formats fail with an error
    bool autoClose = true;            // headless: a full-screen ad closes after its length
    int initDelayMs = 20;             // how long Initialize takes
};

// How long a full-screen ad of a format shows: the close control appears after
// `closeAfter` seconds, the ad ends (a rewarded ad pays) after `length`.
struct AdTiming {
    float closeAfter;
    float length;
};
AdTiming adTimingOf(AdFormat f);

class AdSdk;
struct AdSdkCore;

// Size and place of a banner on a screen, in pixels (y down).
struct BannerRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
public:
    AdFormat format() const { return format_; }
    const std::string& unitId() const { return unitId_; }
    const AdRequest& request() const { return request_; }
    int id() const { return id_; }

    std::function<void()> OnAdFullScreenContentOpened;
    std::function<void()> OnAdFullScreenContentClosed;
    std::function<void()> OnAdImpressionRecorded;
    std::function<void()> OnAdClicked;
    std::function<void(const AdError&)> OnAdFullScreenContentFailed;
    std::function<void(const AdValue&)> OnAdPaid;

    // Loaded, not shown yet, not destroyed.
    bool CanShowAd() const;
    void Show();
    // A rewarded ad: `onReward` hears of the reward when it was watched to its end.
    void Show(std::function<void(const AdReward&)> onReward);
    void Destroy();
    bool destroyed() const { return destroyed_; }
    bool shown() const { return shown_; }

private:
    friend class AdSdk;
    friend struct AdSdkCore;
    std::weak_ptr<AdSdkCore> core_;
    AdFormat format_ = AdFormat::Interstitial;
    std::string unitId_;
    AdRequest request_;
    int id_ = 0;
    bool shown_ = false;
    bool destroyed_ = false;
};

class BannerView : public std::enable_shared_from_this<BannerView> {
public:
    const std::string& unitId() const { return unitId_; }
    BannerSize size() const { return size_; }
    AdPosition position() const { return position_; }
    int id() const { return id_; }

    std::function<void()> OnBannerAdLoaded;
    std::function<void(const AdError&)> OnBannerAdLoadFailed;
    std::function<void()> OnAdImpressionRecorded;
    std::function<void()> OnAdClicked;
    std::function<void()> OnAdFullScreenContentOpened;
    std::function<void()> OnAdFullScreenContentClosed;
    std::function<void(const AdValue&)> OnAdPaid;

    void LoadAd(const AdRequest& request);
    // A loaded banner is on screen while shown; one shown before it loaded
    // appears when it loads.
    void Show();
    void Hide();
    void Destroy();

    bool loaded() const { return loaded_; }
    bool shownFlag() const { return visible_; }
    // On screen now: loaded, shown and not destroyed.
    bool onScreen() const { return loaded_ && visible_ && !destroyed_; }
    bool destroyed() const { return destroyed_; }
    const AdRequest& lastRequest() const { return request_; }
    // Where it goes on a screen of this size in pixels at this dpi (the
    // adaptive banner full width, the smart banner by the screen's height).
    BannerRect rectOn(int screenWidth, int screenHeight, float dpi) const;

private:
    friend class AdSdk;
    friend struct AdSdkCore;
    std::weak_ptr<AdSdkCore> core_;
    std::string unitId_;
    BannerSize size_ = BannerSize::Smart;
    AdPosition position_ = AdPosition::Bottom;
    AdRequest request_;
    int id_ = 0;
    bool loaded_ = false;
    bool visible_ = true;  // a banner appears when it loads unless hidden
    bool impression_ = false;
    bool destroyed_ = false;
};

using FullScreenLoadHandler =
    std::function<void(std::shared_ptr<FullScreenAd>, std::optional<AdError>)>;

// One request as the network saw it.
struct AdRequestRecord {
    AdFormat format;
    std::string unitId;
    bool nonPersonalizedAds;
    std::string outcome;  // "pending", "filled", "noFill", "error"
    double time;          // real seconds since the world began
};

// One full-screen ad that was shown, and how it ended.
struct AdShowRecord {
    AdFormat format;
    std::string unitId;
    int id;
    double openedAt;
    std::string outcome;  // "showing", "closed", "closedEarly", "earned", "failedToShow"
    double seconds;       // how long it was up
};

class AdSdk : public System {
public:
    AdSdk(MainThreadExecutor& executor, const Network& network, AppLifecycle* lifecycle,
          AdsConfig config);
    ~AdSdk() override;
    AdSdk(const AdSdk&) = delete;
    AdSdk& operator=(const AdSdk&) = delete;

    const AdsConfig& config() const;
    AdsConfig& config();

    // The completion handler runs on a service thread, as the real SDK's may:
    // hand main-thread work to RunOnMainThread.
    void Initialize(std::function<void()> onComplete);
    bool initialized() const;
    // The SDK's main-thread executor.
    void RunOnMainThread(std::function<void()> work);

    void LoadInterstitial(const std::string& unitId, const AdRequest& request,
                          FullScreenLoadHandler handler);
    void LoadRewardedInterstitial(const std::string& unitId, const AdRequest& request,
                                  FullScreenLoadHandler handler);
    void LoadAppOpen(const std::string& unitId, const AdRequest& request,
                     FullScreenLoadHandler handler);
    std::shared_ptr<BannerView> CreateBanner(const std::string& unitId, BannerSize size,
                                             AdPosition position);

    // ---- what is on screen ----
    // The full-screen ad up now, or null.
    const FullScreenAd* showing() const;
    double showingSeconds() const;
    bool closeControlShown() const;
    // The player taps the close control: closes the ad when the control is
    // there (a rewarded ad closed before its end pays nothing). Returns whether
    // it closed.
    bool tapClose();
    // Closes the ad whatever its time (scripts); before its end a rewarded ad
    // pays nothing.
    bool closeNow();
    // A player waiting out a full-screen ad (the autopilots): taps the close
    // control once it is there. True while an ad covers the game; `closed`
    // says whether this call closed it.
    bool waitOut(bool* closed = nullptr);
    // Watches the ad to its end at once: a rewarded ad pays, then it closes.
    bool watchToEnd();
    // The player taps the ad itself.
    bool click();
    // The next Show() of this format (any format when empty) fails to show.
    void failNextShow(std::optional<AdFormat> format = std::nullopt);
    // Banners that are not destroyed, oldest first.
    std::vector<std::shared_ptr<BannerView>> banners() const;

    const std::vector<AdRequestRecord>& requests() const;
    const std::vector<AdShowRecord>& shows() const;
    // Requests still waiting for their answer.
    size_t pendingLoads() const;

    void frameBegin(World& world) override;

private:
    std::shared_ptr<AdSdkCore> core_;
};

}  // namespace rr
