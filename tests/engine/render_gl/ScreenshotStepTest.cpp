// The script's screenshot step on the real game and content: it starts a
// renderer on demand (offscreen here), writes what the game shows, resolves
// names against the report's folder and says why it cannot write.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/ImageFiles.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace rr::test {
namespace {

class ScreenshotStepTest : public ScenarioFixture {
protected:
    // Plays the steps; skips the test when this machine can make no GL context.
    nlohmann::json shoot(const std::string& steps, const std::string& scene) {
        try {
            return play(steps, scene);
        } catch (const ScriptError& e) {
            const std::string what = e.what();
            if (what.find("cannot draw for") != std::string::npos) {
                skipped_ = what;
                return {};
            }
            throw;
        }
    }
    std::string skipped_;
};

TEST_F(ScreenshotStepTest, WritesWhatTheGameShowsUnderTheReportsFolder) {
    configure = [this](GameOptions& o) { o.report = dir_ / "out" / "report.json"; };
    const nlohmann::json report = shoot(R"([
        {"do": "advance", "frames": 2},
        {"do": "screenshot", "file": "shots/ui.png"},
        {"do": "screenshot", "file": ")" + (dir_ / "abs.png").string() +
                                            R"("}
    ])",
                                        "DemoUI");
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    ASSERT_NE(game().renderer(), nullptr);

    const auto file = dir_ / "out" / "shots" / "ui.png";
    ASSERT_TRUE(std::filesystem::exists(file));
    const RgbaImage img = loadImageFile(file);
    EXPECT_EQ(img.width, 1920);
    EXPECT_EQ(img.height, 1080);
    // The demo's backdrop colour, #1E2630, in a corner.
    const uint8_t* p = img.pixel(4, 4);
    EXPECT_NEAR(p[0], 0x1E, 2);
    EXPECT_NEAR(p[1], 0x26, 2);
    EXPECT_NEAR(p[2], 0x30, 2);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "abs.png"));

    const nlohmann::json& shots = report.at("screenshots");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].at("file"), file.string());
    EXPECT_EQ(shots[0].at("step"), 1);
    EXPECT_EQ(shots[0].at("width"), 1920);
}

TEST_F(ScreenshotStepTest, AFileThatCannotBeWrittenStopsTheScriptNamingIt) {
    std::ofstream(dir_ / "blocker") << "a file where a folder should be";
    const std::string blocked = (dir_ / "blocker" / "x.png").string();
    // A full disk: the picture must not be listed as written.
    for (const std::string& file : {blocked, std::string("/dev/full")}) {
        SCOPED_TRACE(file);
        const std::string error =
            errorOf(R"([{"do": "screenshot", "file": ")" + file + R"("}])", "DemoUI");
        if (error.find("cannot draw for") != std::string::npos) GTEST_SKIP() << error;
        EXPECT_NE(error.find("step 0 (screenshot): cannot write " + file), std::string::npos)
            << error;
        stop();
    }
}

TEST_F(ScreenshotStepTest, ScreensLargerThanTheRendererCanMakeAreRefused) {
    // 1280 x 1e9 once aborted inside the GL driver.
    EXPECT_NE(errorOf(R"([{"do": "setScreenSize", "width": 1280, "height": 1000000000}])", "DemoUI")
                  .find("the screen size must be 1 to 16384 pixels a side"),
              std::string::npos);
    stop();
    const std::string error = errorOf(R"([{"do": "setScreenSize", "width": 16384, "height": 16384},
        {"do": "screenshot", "file": ")" + (dir_ / "huge.png").string() +
                                          R"("}])",
                                      "DemoUI");
    if (error.find("cannot draw for") != std::string::npos) GTEST_SKIP() << error;
    EXPECT_NE(error.find("larger than the renderer can make"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "huge.png"));
}

}  // namespace
}  // namespace rr::test
