#include "game/startup/splashscreen.h"

#include "engine/core/Log.h"
#include "engine/platform/Device.h"
#include "engine/services/GameServices.h"
#include "game/ads/AdsCallerManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

// Render resolutions for screens that would draw more pixels than they need.
struct ResolutionMatch {
    double width, height;
    int toWidth, toHeight;
};
constexpr ResolutionMatch kResolutionMatches[] = {
    {1280, 720, 1024, 576},
    {1920, 1080, 1600, 900},
    {2560, 1440, 1920, 1080},
};

constexpr int kSmallMemoryMb = 4000;  // at or below it the screen counts as smaller
constexpr double kSmallMemoryScale = 0.8;

// The first-run graphics step by system memory: the engine level to set (or
// none) and the step stored.
struct MemoryStep {
    int upToMb;
    int level;  // -1: the engine's default level stays
    int step;
};
constexpr MemoryStep kMemorySteps[] = {
    {2056, -1, 1},
    {3072, 1, 2},
    {6144, 2, 3},
    {std::numeric_limits<int>::max(), 4, 4},
};

GameServices* servicesOf(const Component& c) {
    return c.world().service<GameServices>();
}

}  // namespace

Device& splashscreen::device() const {
    Device* d = world().service<Device>();
    if (!d) throw std::runtime_error("no device services in this world");
    return *d;
}

void splashscreen::start() {
    world().setTimeScale(1.0f);
    SetSettings();
    startSequence(AnalyticsGDPR());
    startSequence(AnalyticsPIPL());
    if (ConsentFormManager* consent = _consentFormManager.get()) consent->ConsentCall();
    invoke(&splashscreen::LoadMainMenu, kMenuDelaySeconds);
}

void splashscreen::SetSettings() {
    Device& d = device();
    const ScreenSize screen = d.screen().displayResolution();
    screenwidth = screen.width;
    screenHeight = screen.height;
    const int memory = d.systemMemoryMb();
    if (memory <= kSmallMemoryMb) {
        screenwidth *= kSmallMemoryScale;
        screenHeight *= kSmallMemoryScale;
    }
    // Exact comparison on purpose: only these sizes (after the scaling) match.
    for (const ResolutionMatch& m : kResolutionMatches) {
        if (screenwidth == m.width && screenHeight == m.height) {
            d.screen().setResolution(m.toWidth, m.toHeight, true);
            break;
        }
    }

    Store& store = savedGame(*this);
    if (store.getInt(keys::kGraphicQuality) != 0) return;  // the player's step stands
    for (const MemoryStep& s : kMemorySteps) {
        if (memory <= s.upToMb) {
            if (s.level >= 0) d.quality().setQualityLevel(s.level);
            store.setInt(keys::kGraphicQuality, s.step);
            break;
        }
    }
}

void splashscreen::LoadMainMenu() {
    device().busyIndicator().start();
    world().loadScene("MainMenu");
}

void splashscreen::update() {
    if (time().frameCount % 5 != 0) return;
    try {
        if (AdsCallerManager* ads = AdsCallerManager::Instance()) {
            ads->HideBottomBanner();
            ads->HideTopBanner();
        }
    } catch (const std::exception& e) {
        logError("Exception:{}", e.what());
    }
}

// Both checks: await the core, then the required-consents list. The service's
// own consent-check failure is swallowed; any other failure ends the sequence
// and lands in the log as an unhandled error. Only the PIPL check keeps what
// the list says.
Sequence splashscreen::AnalyticsGDPR() {
    return ConsentCheck(false);
}
Sequence splashscreen::AnalyticsPIPL() {
    return ConsentCheck(true);
}

Sequence splashscreen::ConsentCheck(bool keepFirstConsent) {
    GameServices* services = servicesOf(*this);
    if (!services) co_return;
    try {
        auto init = services->initialize();
        co_await waitFor(init);
        init->get();
        auto check = services->checkForRequiredConsents();
        co_await waitFor(check);
        const std::vector<std::string>& consents = check->get();
        if (keepFirstConsent && !consents.empty()) {
            consentIdentifier = consents.front();
            isOptInConsentRequired = consentIdentifier == "pipl";
        }
    } catch (const ConsentCheckException&) {
    }
}

Sequence AnalyticsInitial::Prepare() {
    GameServices* services = world().service<GameServices>();
    if (!services) co_return;
    auto check = services->checkAndFixDependencies();
    co_await waitFor(check);
    const DependencyStatus status = check->get();
    if (status == DependencyStatus::Available) {
        services->createDefaultApp();
        services->crashReportsFatal = true;
    } else {
        logError("Analytics: the analytics app cannot be used");
        logError("Analytics: dependency status {}", dependencyStatusName(status));
    }
}

}  // namespace rr
