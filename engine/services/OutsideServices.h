#pragma once

// The simulated outside services of one game, made from the device profile
// and hooked into the world: the app's pause and resume, the ad SDK, its
// consent service and the analytics log in the data folder. The game reaches
// each through world.service<T>().

#include <filesystem>
#include <memory>

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/services/AdSdk.h"
#include "engine/services/AnalyticsLog.h"
#include "engine/services/AppLifecycle.h"
#include "engine/services/ConsentService.h"
#include "engine/services/GameServices.h"

namespace rr {

class OutsideServices {
public:
    // `analyticsFile` empty: events are not kept in a file. `headless`: full-
    // screen ads and the consent form close themselves after their time.
    OutsideServices(World& world, Device& device, GameServices& services,
                    const std::filesystem::path& analyticsFile, bool headless);
    // Leaves the world (its systems and services) before it goes.
    ~OutsideServices();
    OutsideServices(const OutsideServices&) = delete;
    OutsideServices& operator=(const OutsideServices&) = delete;

    AppLifecycle& lifecycle() { return lifecycle_; }
    AdSdk& ads() { return *ads_; }
    ConsentService& consent() { return *consent_; }
    AnalyticsLog* analyticsLog() { return log_.get(); }

    // What the profile's ads settings make of the SDK's configuration.
    static AdsConfig adsConfigFor(const DeviceProfile& profile, bool headless);

private:
    World& world_;
    GameServices& services_;
    AppLifecycle lifecycle_;
    std::unique_ptr<AdSdk> ads_;
    std::unique_ptr<ConsentService> consent_;
    std::unique_ptr<AnalyticsLog> log_;
};

}  // namespace rr
