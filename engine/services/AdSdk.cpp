/*
 * Simulates a mobile ad SDK whose results come from the config, the network state and a few
 * controls for driving ads by hand. A load goes through AdSdkCore::request, which starts a thread
 * to work out the answer and queues a delivery; frameBegin picks up deliveries that are due and
 * posts them to the main-thread executor, where the load handlers run. A full-screen ad lives
 * between show and finish, and frameBegin adds up its viewing time. frameBegin also sets the
 * clock, so call it once per frame. Ads, banners and load callbacks hold the core weakly and do
 * nothing useful once it is gone.
 */
#include "engine/services/AdSdk.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/platform/Device.h"
#include "engine/services/AppLifecycle.h"

namespace rr {

// These names are also what parseAdFormat accepts, so changing one changes the accepted input. The
// "?" after the switch covers a value outside the enum.
const char* adFormatName(AdFormat f) {
    switch (f) {
        case AdFormat::Banner:
            return "banner";
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::RewardedInterstitial:
            return "rewarded";
        case AdFormat::AppOpen:
            return "appOpen";
    }
    return "?";
}

// Compares against adFormatName, so both directions share one table of names. The match is exact
// and case-sensitive: "appOpen" parses, "appopen" gives nullopt. A new format must be added to
// this list as well as to the switch.
std::optional<AdFormat> parseAdFormat(std::string_view name) {
    for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::RewardedInterstitial,
                       AdFormat::AppOpen})
        if (name == adFormatName(f)) return f;
    return std::nullopt;
}

// Both figures are in seconds of viewing time, since they are compared with shownSeconds:
// closeAfter decides when tapClose works, length when the ad counts as watched.
AdTiming adTimingOf(AdFormat f) {
    switch (f) {
        case AdFormat::RewardedInterstitial:
            return {2.0f, 6.0f};
        case AdFormat::AppOpen:
            return {2.0f, 4.0f};
        default:
            return {3.0f, 5.0f};
    }
}

namespace {

// What a paid event is worth, in micros, by format.
int64_t valueOf(AdFormat f) {
    // Micros are millionths of the currency unit, so an interstitial's 4200 is reported as 0.0042
    // USD.
    switch (f) {
        case AdFormat::Banner:
            return 350;
        case AdFormat::Interstitial:
            return 4200;
        case AdFormat::RewardedInterstitial:
            return 9800;
        case AdFormat::AppOpen:
            return 2100;
    }
    return 0;
}

constexpr int kErrorInternal = 0;
constexpr int kErrorNetwork = 2;
// The delivery in request tells this code apart: it is recorded as "noFill", while the other codes
// are recorded as "error".
constexpr int kErrorNoFill = 3;

}  // namespace

// The answer a service thread gives to one request.
struct AdAnswer {
    // Guards ready and error while the service thread writes them and frameBegin waits. Once ready
    // is true, an empty error means the request was filled.
    std::mutex mutex;
    std::condition_variable arrived;
    bool ready = false;
    std::optional<AdError> error;
};

// State shared by the SDK object, its ads and its banners. It must be owned by a shared_ptr,
// because request and loadFullScreen call weak_from_this.
struct AdSdkCore : std::enable_shared_from_this<AdSdkCore> {
    AdSdkCore(MainThreadExecutor& e, const Network& n, AppLifecycle* l, AdsConfig c)
        : executor(e), network(n), lifecycle(l), config(std::move(c)) {}

    struct Pending {
        // In seconds on the same clock as now. An entry has either answer and deliver, for a load,
        // or onServiceThread, for the initialisation; frameBegin picks its path by which is set.
        double due;
        std::shared_ptr<AdAnswer> answer;        // null for the initialisation
        std::function<void(AdAnswer*)> deliver;  // main thread, through the executor
        std::function<void()> onServiceThread;   // the initialisation's completion
    };

    MainThreadExecutor& executor;
    const Network& network;
    AppLifecycle* lifecycle;
    AdsConfig config;
    // Changes only in frameBegin, so requests and shows made between two frames carry the time of
    // the last one.
    double now = 0.0;
    int nextId = 1;
    uint64_t fillCounter = 0;
    bool initialized = false;
    bool initializing = false;
    std::vector<Pending> pending;
    std::vector<std::jthread> threads;

    std::shared_ptr<FullScreenAd> showing;
    std::function<void(const AdReward&)> onReward;
    double shownSeconds = 0.0;
    bool rewardPaid = false;
    // Index into shows of the ad on screen. An index stays valid when the vector grows, where a
    // reference would not.
    size_t showRecord = 0;
    bool failNextAny = false;
    std::vector<AdFormat> failNext;
    std::vector<std::weak_ptr<BannerView>> bannerViews;

    std::vector<AdRequestRecord> requests;
    std::vector<AdShowRecord> shows;

    void post(std::function<void()> work) { executor.post(std::move(work)); }

    // Main thread: sends a request to the network. The outcome that does not
    // depend on the network is fixed now (the fill rate is a steady share: a
    // rate of 0.75 fills three requests in every four); the service thread
    // adds what the network says.
    void request(AdFormat format, const std::string& unitId, const AdRequest& req,
                 std::function<void(AdAnswer*)> deliver) {
        // The counter advances even when the network or the failing list will decide the outcome,
        // so those failures do not shift the fill pattern. With a rate of 0.75, n = 0 compares
        // floor(0.75) = 0 with 0 and is not filled; n = 1, 2 and 3 reach 1, 2 and 3 and are
        // filled.
        const uint64_t n = fillCounter++;
        const double rate = std::clamp(config.fillRate, 0.0, 1.0);
        const bool fills = std::floor(double(n + 1) * rate) > std::floor(double(n) * rate);
        const bool fails =
            std::find(config.failing.begin(), config.failing.end(), format) != config.failing.end();
        // The delivery finds its record by index, since later requests may reallocate the vector.
        const size_t record = requests.size();
        requests.push_back({format, unitId, req.nonPersonalizedAds, "pending", now});
        auto answer = std::make_shared<AdAnswer>();
        const Network* net = &network;
        // The thread gets copies and a plain pointer to the network, not the core, so the network
        // must live until the threads are joined. An unreachable network outranks a failing
        // format, which outranks a missing fill.
        threads.emplace_back([answer, net, fills, fails] {
            std::optional<AdError> error;
            if (!net->reachable())
                error = AdError{kErrorNetwork, "Network error."};
            else if (fails)
                error = AdError{kErrorInternal, "Internal error."};
            else if (!fills)
                error = AdError{kErrorNoFill, "No fill."};
            std::lock_guard lock(answer->mutex);
            answer->error = error;
            answer->ready = true;
            answer->arrived.notify_all();
        });
        // The callback is stored in the core's own pending list, so a shared_ptr here would form a
        // cycle and keep the core alive.
        std::weak_ptr<AdSdkCore> weak = weak_from_this();
        // With latencyMs at 200 and now at 10.0, the answer is due at 10.2 and is posted by the
        // first frame whose time reaches that. The record's outcome is set before the caller's
        // handler runs, so the handler already sees it.
        pending.push_back({now + config.latencyMs / 1000.0, answer,
                           [weak, record, deliver = std::move(deliver)](AdAnswer* a) {
                               auto core = weak.lock();
                               if (!core) return;
                               core->requests[record].outcome = !a->error ? "filled"
                                                                : a->error->code == kErrorNoFill
                                                                    ? "noFill"
                                                                    : "error";
                               deliver(a);
                           },
                           nullptr});
    }

    // The ad object is created only when a filled answer is delivered, so failed loads use up no
    // id. The handler gets either an ad and no error, or a null ad and the error.
    void loadFullScreen(AdFormat format, const std::string& unitId, const AdRequest& req,
                        FullScreenLoadHandler handler) {
        std::weak_ptr<AdSdkCore> weak = weak_from_this();
        request(format, unitId, req, [weak, format, unitId, req, handler](AdAnswer* a) {
            auto core = weak.lock();
            if (!core || !handler) return;
            if (a->error) {
                handler(nullptr, a->error);
                return;
            }
            auto ad = std::make_shared<FullScreenAd>();
            ad->core_ = core;
            ad->format_ = format;
            ad->unitId_ = unitId;
            ad->request_ = req;
            ad->id_ = core->nextId++;
            handler(std::move(ad), std::nullopt);
        });
    }

    // Uses up one planned failure. The any-format flag goes first, leaving the entries for
    // particular formats for later shows.
    bool takesFailNext(AdFormat f) {
        if (failNextAny) {
            failNextAny = false;
            return true;
        }
        auto it = std::find(failNext.begin(), failNext.end(), f);
        if (it == failNext.end()) return false;
        failNext.erase(it);
        return true;
    }

    void show(const std::shared_ptr<FullScreenAd>& ad,
              std::function<void(const AdReward&)> reward) {
        // The order matters: takesFailNext comes last because it consumes a planned failure, which
        // a show refused for another reason must not use up. A refused show leaves shown_ alone,
        // so an ad hit by a planned failure can be tried again.
        std::optional<AdError> error;
        if (ad->destroyed_)
            error = AdError{kErrorInternal, "The ad has been destroyed."};
        else if (ad->shown_)
            error = AdError{kErrorInternal, "The ad has already been shown."};
        else if (showing)
            error = AdError{kErrorInternal, "Another full-screen ad is showing."};
        else if (takesFailNext(ad->format_))
            error = AdError{kErrorInternal, "The ad failed to show."};
        if (error) {
            shows.push_back({ad->format_, ad->unitId_, ad->id_, now, "failedToShow", 0.0});
            post([ad, e = *error] {
                if (ad->OnAdFullScreenContentFailed) ad->OnAdFullScreenContentFailed(e);
            });
            return;
        }
        // The state changes at once, while the callbacks wait for the executor. A second Show
        // before they run is therefore already refused.
        ad->shown_ = true;
        showing = ad;
        onReward = std::move(reward);
        shownSeconds = 0.0;
        rewardPaid = false;
        showRecord = shows.size();
        shows.push_back({ad->format_, ad->unitId_, ad->id_, now, "showing", 0.0});
        AppLifecycle* life = lifecycle;
        post([ad, life] {
            if (ad->OnAdFullScreenContentOpened) ad->OnAdFullScreenContentOpened();
            // The ad covers the game: the app goes to the background.
            if (life) life->pause();
            if (ad->OnAdImpressionRecorded) ad->OnAdImpressionRecorded();
            if (ad->OnAdPaid) ad->OnAdPaid(AdValue{"USD", valueOf(ad->format_)});
        });
    }

    // Pays at most once per showing, however many frames call it after the ad's length is reached.
    // The posted work holds its own copy of the handler, because finish clears onReward before
    // that work may run.
    void payReward() {
        if (rewardPaid || !showing || showing->format_ != AdFormat::RewardedInterstitial) return;
        rewardPaid = true;
        if (onReward) post([fn = onReward] { fn(AdReward{"reward", 1.0}); });
    }

    void finish() {
        if (!showing) return;
        // The ad leaves the showing slot before the closed callback is posted, so that callback
        // can show another ad. The local shared_ptr keeps this one alive until then.
        std::shared_ptr<FullScreenAd> ad = std::move(showing);
        showing.reset();
        onReward = nullptr;
        const bool watched = shownSeconds >= adTimingOf(ad->format_).length;
        AdShowRecord& r = shows[showRecord];
        r.seconds = shownSeconds;
        // A rewarded ad is judged by whether the reward was paid, the others by viewing time
        // alone.
        if (ad->format_ == AdFormat::RewardedInterstitial)
            r.outcome = rewardPaid ? "earned" : "closedEarly";
        else
            r.outcome = watched ? "closed" : "closedEarly";
        AppLifecycle* life = lifecycle;
        post([ad, life] {
            if (ad->OnAdFullScreenContentClosed) ad->OnAdFullScreenContentClosed();
            if (life) life->resume();
        });
    }
};

// ---- full-screen ads ----

bool FullScreenAd::CanShowAd() const {
    // Does not look at whether another ad is on screen: this can be true and Show still report a
    // failure.
    return !destroyed_ && !shown_ && !core_.expired();
}

void FullScreenAd::Show() {
    Show(nullptr);
}

void FullScreenAd::Show(std::function<void(const AdReward&)> onReward) {
    // shared_from_this needs the ad to be owned by a shared_ptr, as loadFullScreen makes it. If
    // the core is gone, the call does nothing and no callback comes.
    if (auto core = core_.lock()) core->show(shared_from_this(), std::move(onReward));
}

void FullScreenAd::Destroy() {
    // Only marks the ad, which blocks later shows. An ad already on screen stays there until
    // finish.
    destroyed_ = true;
}

// ---- banners ----

void BannerView::LoadAd(const AdRequest& request) {
    auto core = core_.lock();
    if (!core || destroyed_) return;
    request_ = request;
    // Held weakly so that a pending load does not keep the banner alive. The answer is dropped if
    // the banner is gone or destroyed by then, and a failed reload leaves loaded_ as it was.
    std::weak_ptr<BannerView> weak = weak_from_this();
    core->request(AdFormat::Banner, unitId_, request, [weak](AdAnswer* a) {
        auto banner = weak.lock();
        if (!banner || banner->destroyed_) return;
        if (a->error) {
            if (banner->OnBannerAdLoadFailed) banner->OnBannerAdLoadFailed(*a->error);
            return;
        }
        banner->loaded_ = true;
        if (banner->OnBannerAdLoaded) banner->OnBannerAdLoaded();
    });
}

void BannerView::Show() {
    if (!destroyed_) visible_ = true;
}

void BannerView::Hide() {
    visible_ = false;
}

void BannerView::Destroy() {
    destroyed_ = true;
    visible_ = false;
}

BannerRect BannerView::rectOn(int screenWidth, int screenHeight, float dpi) const {
    // Sizes are chosen in dp, where one dp is one pixel at 160 dpi; an unknown dpi counts as 160.
    // For a screen 800 pixels high at 320 dpi, pxPerDp is 2 and the height 400 dp, so an adaptive
    // banner takes 15%, 60 dp or 120 pixels, and the other size 32 dp or 64 pixels.
    const float pxPerDp = (dpi > 0.0f ? dpi : 160.0f) / 160.0f;
    const float heightDp = static_cast<float>(screenHeight) / pxPerDp;
    float bannerDp = 0.0f;
    if (size_ == BannerSize::AnchoredAdaptive)
        bannerDp = std::clamp(std::round(heightDp * 0.15f), 50.0f, 90.0f);
    else
        bannerDp = heightDp <= 400.0f ? 32.0f : heightDp <= 720.0f ? 50.0f : 90.0f;
    BannerRect r;
    r.width = screenWidth;
    // Never taller than the screen, which keeps y from going negative for a bottom banner.
    r.height = std::min(screenHeight, static_cast<int>(std::lround(bannerDp * pxPerDp)));
    r.x = 0;
    r.y = position_ == AdPosition::Top ? 0 : screenHeight - r.height;
    return r;
}

// ---- the SDK ----

AdSdk::AdSdk(MainThreadExecutor& executor, const Network& network, AppLifecycle* lifecycle,
             AdsConfig config)
    : core_(std::make_shared<AdSdkCore>(executor, network, lifecycle, std::move(config))) {}

AdSdk::~AdSdk() {
    // The threads answer at once; wait for them before the core goes.
    core_->threads.clear();
}

const AdsConfig& AdSdk::config() const {
    return core_->config;
}
// Changes apply when a value is next read: latency, fill rate and failing formats at the next
// request, autoClose on the next frame. Loads already queued keep their due time and outcome.
AdsConfig& AdSdk::config() {
    return core_->config;
}

void AdSdk::Initialize(std::function<void()> onComplete) {
    // Once initialised, onComplete runs directly inside this call, on the caller's thread.
    if (core_->initialized || core_->initializing) {
        if (core_->initialized && onComplete) onComplete();
        return;
    }
    core_->initializing = true;
    std::weak_ptr<AdSdkCore> weak = core_;
    core_->pending.push_back(
        {core_->now + core_->config.initDelayMs / 1000.0, nullptr, nullptr, [weak, onComplete] {
             if (auto core = weak.lock()) {
                 core->initialized = true;
                 core->initializing = false;
             }
             if (onComplete) onComplete();
         }});
}

bool AdSdk::initialized() const {
    return core_->initialized;
}

void AdSdk::RunOnMainThread(std::function<void()> work) {
    core_->post(std::move(work));
}

void AdSdk::LoadInterstitial(const std::string& unitId, const AdRequest& request,
                             FullScreenLoadHandler handler) {
    core_->loadFullScreen(AdFormat::Interstitial, unitId, request, std::move(handler));
}

void AdSdk::LoadRewardedInterstitial(const std::string& unitId, const AdRequest& request,
                                     FullScreenLoadHandler handler) {
    core_->loadFullScreen(AdFormat::RewardedInterstitial, unitId, request, std::move(handler));
}

void AdSdk::LoadAppOpen(const std::string& unitId, const AdRequest& request,
                        FullScreenLoadHandler handler) {
    core_->loadFullScreen(AdFormat::AppOpen, unitId, request, std::move(handler));
}

std::shared_ptr<BannerView> AdSdk::CreateBanner(const std::string& unitId, BannerSize size,
                                                AdPosition position) {
    auto banner = std::make_shared<BannerView>();
    banner->core_ = core_;
    banner->unitId_ = unitId;
    banner->size_ = size;
    banner->position_ = position;
    // Banners and full-screen ads draw from the same counter, so their ids do not clash within one
    // SDK.
    banner->id_ = core_->nextId++;
    // Drops dead entries before adding one, so the list does not grow with banners long gone. The
    // list is weak: the caller must keep the returned pointer or the banner disappears.
    std::erase_if(core_->bannerViews, [](const std::weak_ptr<BannerView>& w) {
        auto b = w.lock();
        return !b || b->destroyed();
    });
    core_->bannerViews.push_back(banner);
    return banner;
}

// Null when no ad is up. The pointer is borrowed, so do not keep it past the ad's closing.
const FullScreenAd* AdSdk::showing() const {
    return core_->showing.get();
}

double AdSdk::showingSeconds() const {
    return core_->showing ? core_->shownSeconds : 0.0;
}

bool AdSdk::closeControlShown() const {
    return core_->showing && core_->shownSeconds >= adTimingOf(core_->showing->format()).closeAfter;
}

bool AdSdk::tapClose() {
    if (!closeControlShown()) return false;
    core_->finish();
    return true;
}

// Meant to be called repeatedly: returns true while an ad is up, including the call that closes
// it, and sets *closed only in that call. tapClose stands before the null check in the condition,
// so the ad is closed even when closed is null.
bool AdSdk::waitOut(bool* closed) {
    if (closed) *closed = false;
    if (!showing()) return false;
    if (closeControlShown() && tapClose() && closed) *closed = true;
    return true;
}

// Skips the wait for the close control and pays nothing itself, so a rewarded ad closed before its
// length ends as "closedEarly".
bool AdSdk::closeNow() {
    if (!core_->showing) return false;
    core_->finish();
    return true;
}

bool AdSdk::watchToEnd() {
    if (!core_->showing) return false;
    // Raises the viewing time to the full length but never lowers it. payReward must run before
    // finish, which clears both the ad and the reward handler it needs.
    core_->shownSeconds =
        std::max<double>(core_->shownSeconds, adTimingOf(core_->showing->format()).length);
    core_->payReward();
    core_->finish();
    return true;
}

bool AdSdk::click() {
    if (!core_->showing) return false;
    core_->post([ad = core_->showing] {
        if (ad->OnAdClicked) ad->OnAdClicked();
    });
    return true;
}

// Without a format, repeated calls before the next show still fail just one show; with a format,
// each call adds one more failure.
void AdSdk::failNextShow(std::optional<AdFormat> format) {
    if (format)
        core_->failNext.push_back(*format);
    else
        core_->failNextAny = true;
}

std::vector<std::shared_ptr<BannerView>> AdSdk::banners() const {
    std::vector<std::shared_ptr<BannerView>> out;
    for (const auto& w : core_->bannerViews)
        if (auto b = w.lock(); b && !b->destroyed()) out.push_back(std::move(b));
    return out;
}

const std::vector<AdRequestRecord>& AdSdk::requests() const {
    return core_->requests;
}

const std::vector<AdShowRecord>& AdSdk::shows() const {
    return core_->shows;
}

size_t AdSdk::pendingLoads() const {
    size_t n = 0;
    // The initialisation has no answer and is not counted; banner loads are.
    for (const auto& p : core_->pending) n += p.answer ? 1 : 0;
    return n;
}

void AdSdk::frameBegin(World& world) {
    AdSdkCore& core = *core_;
    core.now = world.time().unscaledTime;

    // Answers that are due go to the main thread; a thread that has not
    // answered yet is waited for, so the latency is the same in every run.
    std::vector<AdSdkCore::Pending> due;
    // The small tolerance keeps rounding from pushing an answer to the next frame. Due entries
    // move to their own list first, so a completion callback that starts a load can add to pending
    // without disturbing the loop below.
    std::erase_if(core.pending, [&](AdSdkCore::Pending& p) {
        if (p.due > core.now + 1e-9) return false;
        due.push_back(std::move(p));
        return true;
    });
    for (AdSdkCore::Pending& p : due) {
        if (p.onServiceThread) {
            // The initialisation completes on a service thread of its own.
            std::jthread(std::move(p.onServiceThread)).join();
            continue;
        }
        {
            std::unique_lock lock(p.answer->mutex);
            // The predicate also covers an answer that came before the wait began. After five
            // seconds without one, the load is delivered as a network error.
            if (!p.answer->arrived.wait_for(lock, std::chrono::seconds(5),
                                            [&] { return p.answer->ready; }))
                p.answer->error = AdError{kErrorNetwork, "Network error."};
        }
        core.post([deliver = std::move(p.deliver), answer = p.answer] { deliver(answer.get()); });
    }
    if (core.pending.empty()) core.threads.clear();  // every thread has answered: join them

    if (core.showing) {
        // Unscaled time keeps the ad running when game time is slowed or stopped. With autoClose
        // off, the reward is still paid at full length, but the ad stays up until something closes
        // it.
        core.shownSeconds += world.time().unscaledDeltaTime;
        const AdTiming timing = adTimingOf(core.showing->format());
        if (core.shownSeconds >= timing.length) {
            core.payReward();
            if (core.config.autoClose) core.finish();
        }
    }

    for (const auto& w : core.bannerViews) {
        auto b = w.lock();
        if (!b || !b->onScreen() || b->impression_) continue;
        // Set before posting, so later frames cannot report a second impression for the same
        // banner view.
        b->impression_ = true;
        core.post([b] {
            if (b->OnAdImpressionRecorded) b->OnAdImpressionRecorded();
            if (b->OnAdPaid) b->OnAdPaid(AdValue{"USD", valueOf(AdFormat::Banner)});
        });
    }
}

}  // namespace rr
