// The ads in the real scenes, played through scripts: a driving level to its
// end with the ad break and the interstitial, a level skipped through a
// rewarded ad, and the ways out offline with "No Internet" and no ad.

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
        ASSERT_EQ(shown.size(), 1u) << shown;
        EXPECT_EQ(shown[0]["format"], name == "ads_level_break" ? "interstitial" : "rewarded");
        EXPECT_EQ(shown[0]["outcome"], name == "ads_level_break" ? "closedEarly" : "earned");
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, scenarioAds,
                         ::testing::Values("ads_level_break", "ads_level_skip", "ads_offline"));

}  // namespace
}  // namespace rr
