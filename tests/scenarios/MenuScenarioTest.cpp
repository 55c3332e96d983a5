// The real menu between the splash and a driving level, by pointer and by
// keyboard: each script goes there and back, and the coins the level paid are
// on the menu when it comes back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/scenarios/ScenarioFixture.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class scenarioMenu : public test::ScenarioFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(scenarioMenu, FromTheSplashToLevelOneAndBackWithTheCoins) {
    const json report =
        runScript(game(), fs::path(RR_SCENARIO_DATA_DIR) / "scripts" / GetParam());
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    const int coins = report["store"]["TotalPoints"].get<int>();
    EXPECT_GT(coins, 500 + 100);  // the finish alone pays 100, the rules followed more
    EXPECT_EQ(report["inspected"]["coinsShown"], std::to_string(coins));
    EXPECT_EQ(report["store"]["Mode"], 0);  // the menu starts afresh
    EXPECT_EQ(report["store"]["DrivingLockLevels"], 2);
    EXPECT_THAT(report["scenes"], ::testing::ElementsAre("MainMenu"));
}

INSTANTIATE_TEST_SUITE_P(byPointerAndByKeys, scenarioMenu,
                         ::testing::Values("menu_drive_and_back.json", "menu_keyboard_only.json"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Pointer" : "KeyboardOnly");
                         });

}  // namespace
}  // namespace rr
