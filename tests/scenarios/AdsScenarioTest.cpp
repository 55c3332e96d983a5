// The ads in the real scenes, played through scripts: a driving and a parking
// level to their end with the ad break and the interstitial, a level skipped
// through a rewarded ad, a rewarded ad in the menu for 500 coins, the ways out
// offline with "No Internet" and no ad, and the privacy choice kept across a
// restart of the game.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ScenarioFixture.h"
#include "app/ScriptRunner.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class scenarioAds : public test::ScenarioFixture,
                    public ::testing::WithParamInterface<const char*> {};

TEST_P(scenarioAds, PlaysThrough) {
    const json report = runScript(
        game(), fs::path(RR_SCENARIO_DATA_DIR) / "scripts" / (std::string(GetParam()) + ".json"));
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    const json& shown = report["ads"]["shown"];
    const std::string name = GetParam();
    if (name == "ads_offline") {
        EXPECT_TRUE(shown.empty()) << shown;
    } else {
        const bool interstitial = name == "ads_level_break" || name == "ads_parking_level";
        ASSERT_EQ(shown.size(), 1u) << shown;
        EXPECT_EQ(shown[0]["format"], interstitial ? "interstitial" : "rewarded");
        EXPECT_EQ(shown[0]["outcome"], interstitial ? "closedEarly" : "earned");
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, scenarioAds,
                         ::testing::Values("ads_level_break", "ads_level_skip", "ads_offline",
                                           "ads_menu_reward", "ads_parking_level"));

class scenarioPrivacy : public test::ScenarioFixture {};

TEST_F(scenarioPrivacy, TheChoiceIsKeptAcrossARestartAndReachesEveryRequest) {
    const fs::path scripts = fs::path(RR_SCENARIO_DATA_DIR) / "scripts";
    json report = runScript(game(), scripts / "ads_privacy_choose.json");
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    stop();  // the game ends; the next one opens the same saved game
    report = runScript(game(), scripts / "ads_privacy_kept.json");
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    // Every request of the new run is non-personalised until the script keeps
    // personalised ads again at its end; then the ads held are asked for again
    // with the new choice.
    const json& requests = report["ads"]["requested"];
    size_t changed = 0;
    while (changed < requests.size() && requests[changed]["npa"].get<bool>()) ++changed;
    ASSERT_GT(changed, 0u);
    ASSERT_LT(changed, requests.size()) << "the held ads were asked for again after the change";
    for (size_t i = changed; i < requests.size(); ++i)
        EXPECT_FALSE(requests[i]["npa"].get<bool>()) << requests[i];
}

}  // namespace
}  // namespace rr
