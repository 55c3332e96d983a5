// The driving screen's own pieces on level 1: the card that says what the
// level is about when driving begins, and the limit badge beside the gauge.

#include <gtest/gtest.h>

#include "PlayerCarFixture.h"

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/PlayerScript.h"

namespace rr {
namespace {

class scenarioDrivingHud : public test::PlayerCarFixture {
protected:
    std::string text(const char* path) {
        return world().find(path, true)->getComponent<Text>()->text;
    }
};

TEST_F(scenarioDrivingHud, TheCardSaysWhatLevelOneTeachesWithItsSignThenGoes) {
    startDriving(0);
    if (HasFatalFailure()) return;
    frames(1);
    ASSERT_TRUE(active("Canvas/ObjectiveCard/Card"));
    EXPECT_EQ(text("Canvas/ObjectiveCard/Card/Title"), "Level 1");
    EXPECT_EQ(text("Canvas/ObjectiveCard/Card/Line"), "Stop at the stop line, then go on");
    EXPECT_EQ(world().find("Canvas/ObjectiveCard/Card/Sign", true)->getComponent<Image>()->sprite.path,
              "signs/stop");
    frames(60 * 7);
    EXPECT_FALSE(active("Canvas/ObjectiveCard/Card"));
}

TEST_F(scenarioDrivingHud, TheCardStepsAsideForARuleResultAndComesBackForTheRestOfItsTime) {
    startDriving(0);
    if (HasFatalFailure()) return;
    frames(60);  // a second of the card's six
    ASSERT_TRUE(active("Canvas/ObjectiveCard/Card"));
    play(R"([{"do": "tap", "target": "Canvas/Controls/SeatBelt"}])");
    frames(1);
    EXPECT_TRUE(active("Canvas/RuleFollowPanel"));
    EXPECT_FALSE(active("Canvas/ObjectiveCard/Card"));
    frames(60 * 3);  // the result's 2.5 s are over
    EXPECT_FALSE(active("Canvas/RuleFollowPanel"));
    EXPECT_TRUE(active("Canvas/ObjectiveCard/Card"));
    frames(60 * 4);  // the five seconds it had left, nearly
    EXPECT_TRUE(active("Canvas/ObjectiveCard/Card"));
    frames(60 * 2);
    EXPECT_FALSE(active("Canvas/ObjectiveCard/Card"));
}

TEST_F(scenarioDrivingHud, TheLimitBadgeShowsOnlyWhileASpeedZoneApplies) {
    startDriving(0);
    if (HasFatalFailure()) return;
    PlayerScript* p = world().findObjectOfType<GameplayManager>()->player.get();
    ASSERT_NE(p, nullptr);
    frames(2);
    EXPECT_FALSE(active("Canvas/HUD/Gauge/SpeedLimit/Badge"));
    p->speedZone = true;
    p->speedLimitFloat = 30.0f;
    frames(1);
    EXPECT_TRUE(active("Canvas/HUD/Gauge/SpeedLimit/Badge"));
    p->speedZone = false;
    frames(1);
    EXPECT_FALSE(active("Canvas/HUD/Gauge/SpeedLimit/Badge"));
}

}  // namespace
}  // namespace rr
