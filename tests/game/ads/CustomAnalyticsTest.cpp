// The analytics path.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Singleton.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/services/GameServices.h"
#include "game/ads/AdsCallerManager.h"
#include "game/ads/CustomAnalytics.h"
#include "tests/support/LogWatch.h"

namespace rr {
namespace {

// Checks what CustomAnalytics hands to the GameServices platform provided by a world, and that a
// platform failure ends in the log and not in the caller. Each test gets its own world and
// services; names() reads back the events the platform accepted, and LogWatch supplies the logged
// text.
class CustomAnalyticsTest : public ::testing::Test, public test::LogWatch {
protected:
    void SetUp() override {
        world_ = std::make_unique<World>();
        services_ = std::make_unique<GameServices>(world_->executor(), ServicesConfig{});
        world_->provide<GameServices>(services_.get());
        world_->provide<Device>(&device_);
        world_->createScene("Level");
        SingletonSlot<AdsCallerManager>::reset();
    }
    void TearDown() override {
        // The services were built on the world's executor, so they are released before the world
        // that owns it.
        services_.reset();
        world_->unloadAll();
        world_.reset();
        SingletonSlot<AdsCallerManager>::reset();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const AnalyticsEvent& e : services_->events()) out.push_back(e.name);
        return out;
    }

    Device device_;
    std::unique_ptr<World> world_;
    std::unique_ptr<GameServices> services_;
};

TEST_F(CustomAnalyticsTest, EventsGoOutWithSpacesAsUnderscores) {
    world_->frames(3);
    // This overload is given no world, the next one is; both events must arrive in the same list,
    // in call order.
    CustomAnalytics::eventMessage("drivingMode_7_completed");
    CustomAnalytics::eventMessage(*world_, "level 3 done  twice");
    EXPECT_EQ(names(),
              (std::vector<std::string>{"drivingMode_7_completed", "level_3_done__twice"}));
    // Three frames ran before the first event, so it is stamped with frame 3.
    EXPECT_EQ(services_->events().front().frame, 3);
}

TEST_F(CustomAnalyticsTest, AFailingPlatformIsLoggedOnceAndSwallowed) {
    services_->failNextEvent = true;
    EXPECT_NO_THROW(CustomAnalytics::eventMessage(*world_, "drivingMode_1_start"));
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(logged({"Analytics: Error in Analytics: ", "rejected"}, LogLevel::Error));
    // The failure applies to one event only, so this call goes through and is the sole name in the
    // list; the rejected event is not sent again.
    CustomAnalytics::eventMessage(*world_, "drivingMode_1_next");
    EXPECT_EQ(names(), std::vector<std::string>{"drivingMode_1_next"});

    World bare;  // no analytics platform: nothing to send, nothing to fail
    EXPECT_NO_THROW(CustomAnalytics::eventMessage(bare, "x"));
}

}  // namespace
}  // namespace rr
