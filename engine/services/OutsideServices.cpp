/*
 * Builds the ad SDK, consent service and optional event log from the device profile, then lends
 * raw pointers to them to the world and to the analytics service. This object keeps ownership, so
 * the destructor takes those pointers back before the members are freed. Both the world and the
 * GameServices object must therefore outlive it.
 */
#include "engine/services/OutsideServices.h"

namespace rr {

AdsConfig OutsideServices::adsConfigFor(const DeviceProfile& profile, bool headless) {
    AdsConfig c;
    c.fillRate = profile.adFillRate;
    c.latencyMs = profile.adLatencyMs;
    // Names that parseAdFormat does not recognise are left out of the failing list.
    for (const std::string& name : profile.adFailing)
        if (auto f = parseAdFormat(name)) c.failing.push_back(*f);
    c.autoClose = headless;
    return c;
}

OutsideServices::OutsideServices(World& world, Device& device, GameServices& services,
                                 const std::filesystem::path& analyticsFile, bool headless)
    : world_(world), services_(services) {
    ads_ = std::make_unique<AdSdk>(world.executor(), device.network(), &lifecycle_,
                                   adsConfigFor(device.profile(), headless));
    consent_ = std::make_unique<ConsentService>(world.executor(), device.profile().consentStatus,
                                                headless);
    // With an empty path log_ stays null, and analyticsLog() returns null.
    if (!analyticsFile.empty()) {
        log_ = std::make_unique<AnalyticsLog>(analyticsFile);
        services.setLog(log_.get());
    }
    // The analytics platform honours the answer the player gave in the form.
    services.setOptInSource([consent = consent_.get()] { return consent->consentGiven(); });
    world.addSystem(ads_.get());
    world.addSystem(consent_.get());
    world.provide<AppLifecycle>(&lifecycle_);
    world.provide<AdSdk>(ads_.get());
    world.provide<ConsentService>(consent_.get());
}

OutsideServices::~OutsideServices() {
    world_.removeSystem(ads_.get());
    world_.removeSystem(consent_.get());
    world_.provide<AppLifecycle>(nullptr);
    world_.provide<AdSdk>(nullptr);
    world_.provide<ConsentService>(nullptr);
    // The opt-in callback holds a raw pointer to consent_, so it is cleared here too, while
    // consent_ still exists.
    services_.setLog(nullptr);
    services_.setOptInSource(nullptr);
}

}  // namespace rr
