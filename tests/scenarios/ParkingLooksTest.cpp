// Each floor look of the parking scene, drawn as the player first sees it:
// mid-toned under the scene's sun and sky, never washed out to white, so the
// bay lines read against it.

#include <gtest/gtest.h>

#include "ScenarioFixture.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/gl/ImageFiles.h"

namespace rr {
namespace {

class scenarioParkingLooks : public test::ScenarioFixture,
                             public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        configure = [](GameOptions& o) { o.deviceFlags.screen = ScreenSize{1280, 720}; };
    }
};

// Level 1's spawn with the look under test in every slot of the list; the
// floor's brightness in a patch of the aisle left of the car, clear of the
// lines and the parked cars. The renderer starts at the screenshot, so it
// draws that one frame.
TEST_P(scenarioParkingLooks, TheFloorLookIsMidTonedUnderTheSun) {
    const int look = GetParam();
    const std::string name = fmt::format("\"parking/floor_{}\"", look);
    const auto file = dir_ / fmt::format("look{}.png", look);
    try {
        play(fmt::format(R"([
            {{"do": "setStore", "values": {{"Mode": 2, "CurrentParkingLevel": 1,
                "currentvehicle": 0, "SoundSetting": 0, "MusicSetting": 0}}}},
            {{"do": "loadScene", "scene": "ParkingScene", "set": {{
                "ParkingManager#ParkingManager.floorTextures": [{0}, {0}, {0}, {0}, {0}, {0}, {0}]}}}},
            {{"do": "advance", "seconds": 1}},
            {{"do": "call", "target": "ParkingManager#ParkingManager.skipTut"}},
            {{"do": "advance", "seconds": 2}},
            {{"do": "screenshot", "file": "{1}"}}])",
                         name, file.string()));
    } catch (const ScriptError& e) {
        if (std::string(e.what()).find("cannot draw for") != std::string::npos)
            GTEST_SKIP() << e.what();
        throw;
    }
    const RgbaImage img = loadImageFile(file);
    ASSERT_EQ(img.width, 1280);
    std::vector<float> lum;
    for (int y = 400; y < 440; ++y)
        for (int x = 380; x < 460; ++x) {
            const uint8_t* p = img.pixel(x, y);
            lum.push_back((0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.0f);
        }
    std::nth_element(lum.begin(), lum.begin() + static_cast<long>(lum.size() / 2), lum.end());
    const float floor = lum[lum.size() / 2];
    EXPECT_GT(floor, 0.2f) << "floor look " << look << " is nearly black";
    EXPECT_LT(floor, 0.75f) << "floor look " << look << " is washed out";
}

INSTANTIATE_TEST_SUITE_P(, scenarioParkingLooks, ::testing::Range(0, 7),
                         [](const auto& info) { return fmt::format("Look{}", info.param); });

}  // namespace
}  // namespace rr
