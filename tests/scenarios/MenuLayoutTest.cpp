// The real menu scene at the smallest and widest screens we draw for: its
// buttons and panels are frames in nine slices wherever they are drawn larger
// than their sprite or out of its shape, so corners and outlines stay crisp.

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <string>

#include "PictureChecks.h"
#include "ScenarioFixture.h"

namespace rr {
namespace {

class scenarioMenuLayout : public test::ScenarioFixture {};

TEST_F(scenarioMenuLayout, ButtonsAndPanelsAreFramesWhereverTheyAreDrawnLargeOrOutOfShape) {
    play(R"([{"do": "setStore", "values": {"SoundSetting": 0, "MusicSetting": 0}},
             {"do": "loadScene", "scene": "MainMenu"}, {"do": "advance", "seconds": 2}])");
    test::PictureRule rule;
    rule.squeezed = 0.2f;
    // The loading pictures fill the screen, whatever its shape.
    rule.exempt = [](const Image& i) { return i.sprite.path.rfind("loading/", 0) == 0; };
    for (const auto& [w, h] :
         {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{2400, 1080}}) {
        SCOPED_TRACE(fmt::format("{} x {}", w, h));
        play(fmt::format(R"([{{"do": "setScreenSize", "width": {}, "height": {}}}])", w, h));
        for (const std::string& line :
             test::stretchedPictures(game().world(), *game().world().find("Canvas"), rule))
            ADD_FAILURE() << line;
    }
}

}  // namespace
}  // namespace rr
