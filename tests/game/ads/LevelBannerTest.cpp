// The banners over a driving level, per control layout, at 1280 x 720: they
// go where the edge has room and never over a control. With the arrow
// buttons the bottom edge has no stretch of 320 dp between the controls and
// the bottom banner is left out; with the steering wheel it sits at the
// bottom left, beside the indicator buttons.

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
    EXPECT_TRUE(top->activeInHierarchy());
    EXPECT_EQ(bottom->activeInHierarchy(), layout == 2);
    EXPECT_TRUE(overlay->bottomBannerClipped);

    for (SceneObject* banner : {top, bottom}) {
        if (!banner->activeInHierarchy()) continue;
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
    }
    if (layout == 2) {
        const UiRect b = bottom->getComponent<RectTransform>()->screenRect();
        EXPECT_NEAR(b.min.x, 0.0f, 1.0f) << "beside the controls, against the screen's edge";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LevelBannerTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace rr
