// The banners over a driving level, per control layout, at 1280 x 720: they
// go where the edge has room and never over a control or the level's number
// and points. Centred while the
// controls leave 320 dp in the middle of the edge; where they do not (an
// indicator button moved into the middle), the bottom banner goes to the
// widest stretch beside the controls, the bottom left with the steering
// wheel, and is left out with the arrow buttons, where no stretch is wide
// enough.

#include <gtest/gtest.h>

#include <string>

#include "app/Game.h"
#include "engine/core/World.h"
#include "engine/ui/AdOverlay.h"
#include "engine/ui/Button.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SteeringWheel.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace rr {
namespace {

class LevelBannerTest : public test::ScenarioFixture, public ::testing::WithParamInterface<int> {};

bool overlaps(const UiRect& a, const UiRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

TEST_P(LevelBannerTest, BannersSitWhereTheLayoutLeavesRoom) {
    const int layout = GetParam();  // "ControlSettings": 1 buttons, 2 wheel
    play(R"([{"do": "setScreenSize", "width": 1280, "height": 720},
             {"do": "setStore", "values": {"Mode": 1, "CurrentLevel": 1, "currentvehicle": 0,
                                           "DrivingLockLevels": 1, "GraphicQuality": 1,
                                           "ControlSettings": )" +
             std::to_string(layout) + R"(}},
             {"do": "waitUntil", "field": "AdsCallerManager#AdsCallerManager.rewardedLoaded",
              "equals": true, "timeout": 3},
             {"do": "loadScene", "scene": "GameScene"},
             {"do": "waitUntil", "active": "Canvas/Controls", "timeout": 30},
             {"do": "call", "target": "Ads#AdsControllerScript.SetActiveBannerInt", "arg": 1},
             {"do": "advance", "frames": 2}])",
         "Splash");
    World& w = game().world();
    const AdOverlay* overlay = w.findObjectOfType<AdOverlay>();
    ASSERT_NE(overlay, nullptr);
    SceneObject* top = overlay->topBanner.get();
    SceneObject* bottom = overlay->bottomBanner.get();
    ASSERT_TRUE(top && bottom);

    auto clearOfControls = [&](SceneObject* banner) {
        if (!banner->activeInHierarchy()) return;
        const UiRect b = banner->getComponent<RectTransform>()->screenRect();
        EXPECT_GE(b.size().x, 320.0f - 0.5f) << banner->name();
        for (Component* c : w.findObjectsOfType<Component>()) {
            SceneObject& o = c->object();
            const bool control = dynamic_cast<ControlButton*>(c) ||
                                 dynamic_cast<SteeringWheel*>(c) || dynamic_cast<Button*>(c);
            if (!control || !o.activeInHierarchy() || rootCanvasOf(o) == rootCanvasOf(*banner))
                continue;
            const RectTransform* rt = o.getComponent<RectTransform>();
            if (!rt) continue;
            const UiRect r = rt->screenRect();
            if (r.size().x > 640.0f && r.size().y > 360.0f) continue;  // a backdrop
            EXPECT_FALSE(overlaps(b, r)) << banner->name() << " over " << o.path();
        }
    };
    EXPECT_TRUE(top->activeInHierarchy());
    EXPECT_TRUE(bottom->activeInHierarchy()) << "room in the middle of the bottom edge";
    clearOfControls(top);
    clearOfControls(bottom);
    // The level's number and points in the corner stay readable: the top
    // banner narrows to pass them.
    const UiRect info = w.find("Canvas/HUD/LevelInfo")->getComponent<RectTransform>()->screenRect();
    EXPECT_FALSE(overlaps(top->getComponent<RectTransform>()->screenRect(), info));

    // An indicator button in the middle of the bottom edge.
    RectTransform* indicator =
        w.find("Canvas/Controls/RightIndicator")->getComponent<RectTransform>();
    const UiRect was = indicator->screenRect();
    indicator->anchoredPosition.x -= (was.center().x - 640.0f) / (720.0f / 1080.0f);
    game().runFrames(2);
    ASSERT_NEAR(indicator->screenRect().center().x, 640.0f, 2.0f);
    EXPECT_TRUE(overlay->bottomBannerClipped);
    EXPECT_EQ(bottom->activeInHierarchy(), layout == 2);
    clearOfControls(bottom);
    if (layout == 2) {
        const UiRect b = bottom->getComponent<RectTransform>()->screenRect();
        EXPECT_NEAR(b.min.x, 0.0f, 1.0f) << "beside the controls, against the screen's edge";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LevelBannerTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace rr
