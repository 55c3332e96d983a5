#pragma once

// A world with the saved game, a device, the app's pause and resume and the
// simulated ad SDK answering at once, for the ad manager and its call sites.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <memory>

#include "engine/core/Singleton.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Store.h"
#include "engine/services/AdSdk.h"
#include "engine/services/AppLifecycle.h"
#include "engine/services/ConsentService.h"
#include "game/GameTypes.h"
#include "game/ads/AdsCallerManager.h"
#include "game/ads/ConsentFormManager.h"
#include "game/startup/StoreKeys.h"
#include "tests/support/LogWatch.h"

namespace rr::test {

class AdsFixture : public ::testing::Test, public LogWatch {
protected:
    void SetUp() override {
        registerContentTypes(TypeRegistry::global());
        SingletonSlot<AdsCallerManager>::reset();
        AdsCallerManager::clockOffset = std::chrono::seconds(0);
        ConsentFormManager::formShownThisRun = false;
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("rr_ads_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        store_ = Store::open(dir_ / "store.db");
        world_ = std::make_unique<World>();
        world_->provide<Store>(store_.get());
        world_->provide<Device>(&device_);
        world_->provide<AppLifecycle>(&life_);
        sdk_ = std::make_unique<AdSdk>(world_->executor(), device_.network(), &life_, config);
        world_->addSystem(sdk_.get());
        world_->provide<AdSdk>(sdk_.get());
        world_->createScene(sceneIndex == 1 ? "MainMenu" : "GameScene", sceneIndex);
    }
    void TearDown() override {
        world_->unloadAll();
        world_->removeSystem(sdk_.get());
        sdk_.reset();
        world_.reset();
        SingletonSlot<AdsCallerManager>::reset();
        store_.reset();
        std::filesystem::remove_all(dir_);
    }

    // A manager in the active scene, with unit ids, started and initialised.
    AdsCallerManager& startManager() {
        SceneObject& o = world_->createObject("AdsCallerManager");
        o.setActive(false);  // wakes when switched on, with its ids set as a scene sets them
        auto& m = o.addComponent<AdsCallerManager>();
        m.Android_AdaptiveBannerAdId = "top-unit";
        m.Android_SmartBannerAdId = "bottom-unit";
        m.Android_IntestritialAdId = "interstitial-unit";
        m.Android_RewardedIntestritialAdID = "rewarded-unit";
        m.Android_OpenAdId = "appopen-unit";
        o.setActive(true);
        settle(30);  // 0.2 s to the SDK's initialisation, then its answers
        return m;
    }
    // Frames enough for the SDK's answers and the handlers they lead to.
    void settle(int frames = 6) { world_->frames(frames); }
    int requestsOf(AdFormat f) const {
        int n = 0;
        for (const AdRequestRecord& r : sdk_->requests()) n += r.format == f ? 1 : 0;
        return n;
    }
    int store(std::string_view key) const { return store_->getInt(key); }
    void setStore(std::string_view key, int v) { store_->setInt(key, v); }
    void goOffline() { device_.network().setReachability(NetworkReachability::None); }

    AdsConfig config{.latencyMs = 0};
    int sceneIndex = 1;  // build index of the active scene
    std::filesystem::path dir_;
    std::unique_ptr<Store> store_;
    Device device_;
    AppLifecycle life_;
    std::unique_ptr<World> world_;
    std::unique_ptr<AdSdk> sdk_;
};

}  // namespace rr::test
