// The judge view: translucent volumes over the rule zones, the finish, the
// message zones and the road ends, each labelled with its zone's name where
// the main camera sees the volume's top.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/world/JudgeView.h"
#include "tests/support/LogWatch.h"

namespace rr::test {
namespace {

using Kind = JudgeView::ZoneKind;

// Screen size in pixels, 16 to 9. The expected projection points follow from it: its centre is
// (640, 360), and y grows downwards.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

::testing::AssertionResult near(const glm::vec3& got, const glm::vec3& want, float tol = 1e-3f) {
    // Compares the distance between the two points, not each coordinate, and a distance equal to
    // the tolerance still passes.
    if (glm::length(got - want) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x << ", "
           << want.y << ", " << want.z << ")";
}

class JudgeViewTest : public ::testing::Test, public LogWatch {
protected:
    JudgeViewTest() {
        world.addSystem(&ui);
        ui.setScreenSize(kWidth, kHeight);
        world.createScene("GameScene");
        SceneObject& cam = world.createObject("gameCam");
        // Labels are placed through the main camera, so without this tag there would be none to
        // see.
        cam.setTag("MainCamera");
        camera = &cam.addComponent<Camera>();
    }
    ~JudgeViewTest() override {
        // Unloads while the UI system is still attached, then detaches it. ui is declared after
        // world and is destroyed first, so the world must not keep a pointer to it.
        world.unloadAll();
        world.removeSystem(&ui);
    }

    // A trigger box on a new object, set up inactive so it wakes complete.
    SceneObject& zone(const std::string& name, const std::string& tag, const glm::vec3& position,
                      const glm::vec3& size = {12.0f, 0.9f, 10.0f}, Scene* scene = nullptr,
                      bool trigger = true) {
        SceneObject& o = world.createObject(name, nullptr, scene);
        o.setActive(false);
        o.setTag(tag);
        o.setLocalPosition(position);
        auto& box = o.addComponent<BoxCollider>();
        box.size = size;
        // Raises the box by half its height so that it stands on the object's origin: a height of
        // 0.9 puts the centre at 0.45 and the top at 0.9.
        box.center = {0.0f, size.y * 0.5f, 0.0f};
        box.isTrigger = trigger;
        o.setActive(true);
        return o;
    }
    JudgeView& view() { return JudgeView::of(world); }
    // Finds a zone by the name of its collider's object and returns null if there is none. The
    // result points into the view's list, so fetch it again after a frame or a switch that may
    // change the list.
    const JudgeView::Zone* shown(const std::string& zoneName) {
        for (const auto& z : view().zones())
            if (z.collider && z.collider->object().name() == zoneName) return &z;
        return nullptr;
    }
    void frame() { world.frame(1.0f / 60.0f); }

    World world;
    UiSystem ui{world};
    Camera* camera = nullptr;
};

TEST_F(JudgeViewTest, ShowsEveryTriggerBoxOfTheFourZoneTagsAtItsColliderPose) {
    SceneObject& stop = zone("stop", "sign", {3.0f, 0.0f, 50.0f});
    stop.setLocalEulerAngles({0.0f, 30.0f, 0.0f});
    // Stretching just x, on top of the turn, shows whether the scale is applied along the zone's
    // own axis: a width of 12 becomes 24.
    stop.setLocalScale({2.0f, 1.0f, 1.0f});
    zone("Finish", "park", {-75.0f, 0.0f, 120.0f}, {10.0f, 0.9f, 16.0f});
    zone("noHornMsg", "msgs", {16.0f, 0.0f, 120.0f});
    zone("RoadEnd", "roadEnd", {257.0f, 0.0f, 120.0f});
    // Not zones: a solid box, another tag, another shape.
    zone("Kerb", "sign", {0.0f, 0.0f, 30.0f}, {1, 1, 1}, nullptr, false);
    zone("TrafficBarrier", "traffic", {0.0f, 0.0f, 40.0f});
    SceneObject& ball = world.createObject("ball");
    ball.setTag("sign");
    // Has a zone tag and is a trigger, so its shape is the one thing that keeps it out.
    ball.addComponent<SphereCollider>().isTrigger = true;

    EXPECT_FALSE(view().on()) << "off until switched on";
    EXPECT_TRUE(view().zones().empty());
    view().setOn(true);
    // Seven candidates are set up and three fall out: the solid box, the box with another tag and
    // the sphere.
    EXPECT_TRUE(logged({"judge view: 4 zones"}));
    ASSERT_EQ(view().zones().size(), 4u);

    const struct {
        const char* name;
        Kind kind;
    } cases[] = {{"stop", Kind::Rule},
                 {"Finish", Kind::Finish},
                 {"noHornMsg", Kind::Message},
                 {"RoadEnd", Kind::RoadEnd}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JudgeView::Zone* z = shown(c.name);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->kind, c.kind);
        ASSERT_TRUE(z->volume);
        EXPECT_TRUE(z->volume->activeInHierarchy());
        const auto* r = z->volume->getComponent<MeshRenderer>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->renderMaterial().color(), JudgeView::colourOf(c.kind));
        EXPECT_TRUE(r->renderMaterial().shader().transparent);
        EXPECT_FALSE(r->castShadows);
        EXPECT_EQ(z->volume->getComponent<MeshFilter>()->mesh.path, "box");
    }
    // The four colours differ, and every one lets the road show through.
    for (Kind a : {Kind::Rule, Kind::Finish, Kind::Message, Kind::RoadEnd}) {
        // The lower limit keeps a volume visible and the upper one keeps it translucent.
        EXPECT_GT(JudgeView::colourOf(a).a, 0.1f);
        EXPECT_LT(JudgeView::colourOf(a).a, 0.6f);
        for (Kind b : {Kind::Rule, Kind::Finish, Kind::Message, Kind::RoadEnd})
            if (a != b) {
                EXPECT_NE(JudgeView::colourOf(a), JudgeView::colourOf(b));
            }
    }

    // The turned, stretched zone: the volume is its collider box in the world.
    const SceneObject& v = *shown("stop")->volume;
    const glm::quat yaw = eulerToQuat({0.0f, 30.0f, 0.0f});
    EXPECT_TRUE(near(v.position(), glm::vec3(3.0f, 0.45f, 50.0f)));
    // The volume's scale is the collider's size times the object's scale: 12 x 2, 0.9 x 1 and 10 x
    // 1.
    EXPECT_TRUE(near(v.lossyScale(), glm::vec3(24.0f, 0.9f, 10.0f)));
    EXPECT_TRUE(near(v.transformDirection({1, 0, 0}), yaw * glm::vec3(1, 0, 0)));
    EXPECT_TRUE(near(v.transformDirection({0, 0, 1}), yaw * glm::vec3(0, 0, 1)));
    // An off-centre collider under a turned parent.
    SceneObject& arm = world.createObject("Junction_A1");
    arm.setLocalPosition({100.0f, 0.0f, 0.0f});
    arm.setLocalEulerAngles({0.0f, 90.0f, 0.0f});
    SceneObject& decision = zone("signal_rule_decision", "sign", {0.0f, 0.0f, 0.0f});
    decision.setParent(&arm, false);
    decision.setLocalPosition({0.0f, 0.0f, 4.0f});
    // With the object at (0, 0, 4) under the arm, the box centre is (1, 0.45, 4) in the arm's
    // space. The quarter turn makes that (4, 0.45, -1), and the arm's own position adds 100 to x.
    decision.getComponent<BoxCollider>()->center = {1.0f, 0.45f, 0.0f};
    // Switching off and on collects the zones anew, which brings in the one added since.
    view().setOn(false);
    view().setOn(true);
    const JudgeView::Zone* d = shown("signal_rule_decision");
    ASSERT_NE(d, nullptr);
    // Local (1, 0.45, 4) turned a quarter to the right: x -> -z, z -> x.
    EXPECT_TRUE(near(d->volume->position(), glm::vec3(104.0f, 0.45f, -1.0f)));
    EXPECT_TRUE(near(d->volume->lossyScale(), glm::vec3(12.0f, 0.9f, 10.0f)));
}

TEST_F(JudgeViewTest, VolumesAndLabelsAreInvisibleToTheGamesZoneSearches) {
    zone("stop", "sign", {0.0f, 0.0f, 20.0f});
    zone("Finish", "park", {0.0f, 0.0f, 60.0f});
    // Counted before the view is on, with inactive objects included, so even a hidden collider
    // added by the view would show.
    const size_t colliders = world.findObjectsOfType<BoxCollider>(true).size();
    view().setOn(true);
    frame();
    EXPECT_EQ(world.findObjectsOfType<BoxCollider>(true).size(), colliders);
    EXPECT_EQ(world.findAllWithTag("sign").size(), 1u);
    EXPECT_EQ(world.findAllWithTag("park").size(), 1u);
    world.forEachObject([&](SceneObject& o) {
        // The two real zones may of course bear these names; any other object with one of them
        // could be found by the game in place of the zone.
        if (&o == &shown("stop")->collider->object() || &o == &shown("Finish")->collider->object())
            return;
        EXPECT_NE(o.name(), "stop");
        EXPECT_NE(o.name(), "Finish");
    });
    for (const auto& z : view().zones()) {
        // Asks for the base type, so a collider of any shape on the volume would fail.
        EXPECT_EQ(z.volume->getComponent<Collider>(), nullptr);
        EXPECT_EQ(z.volume->tag(), "Untagged");
    }
}

TEST_F(JudgeViewTest, FollowsItsZonesAndHidesTheOnesSwitchedOff) {
    SceneObject& moving = zone("no_overtaking_col_back", "sign", {0.0f, 0.0f, 20.0f});
    SceneObject& section = world.createObject("CityPartA");
    SceneObject& inSection = zone("current_signal", "sign", {10.0f, 0.0f, 30.0f});
    inSection.setParent(&section);
    section.setActive(false);  // a city section switched off before the view starts
    SceneObject& gone = zone("In0", "sign", {0.0f, 0.0f, 40.0f});
    view().setOn(true);
    ASSERT_EQ(view().zones().size(), 3u) << "inactive zones are found, to show when they wake";
    EXPECT_FALSE(shown("current_signal")->volume->activeInHierarchy());
    EXPECT_FALSE(shown("current_signal")->label->activeInHierarchy());

    // Waking the section is enough: the zone was already listed while inactive, so its volume
    // comes on without switching the view again.
    section.setActive(true);
    moving.setLocalPosition({4.0f, 0.0f, 25.0f});
    frame();
    EXPECT_TRUE(shown("current_signal")->volume->activeInHierarchy());
    EXPECT_TRUE(near(shown("no_overtaking_col_back")->volume->position(), {4.0f, 0.45f, 25.0f}));

    // The object stays active and just its collider is disabled, which must hide the volume and
    // label too.
    moving.getComponent<BoxCollider>()->setEnabled(false);
    world.destroy(&gone);
    frame();
    EXPECT_FALSE(shown("no_overtaking_col_back")->volume->activeInHierarchy());
    EXPECT_FALSE(shown("no_overtaking_col_back")->label->activeInHierarchy());
    // The list is checked after a second frame, once the destruction has finished and the view has
    // had a frame to drop the entry.
    frame();
    EXPECT_EQ(view().zones().size(), 2u) << "a destroyed zone takes its volume with it";
}

TEST_F(JudgeViewTest, ProjectsAsTheRendererDoes) {
    SceneObject& eye = camera->object();
    eye.setLocalPosition({5.0f, 2.0f, -3.0f});
    eye.setLocalEulerAngles({0.0f, 90.0f, 0.0f});  // looking along +x
    const glm::vec2 screen(kWidth, kHeight);
    const float up = std::tan(glm::radians(30.0f));  // half of the 60 degree view
    // The 60 degrees are the vertical view. The horizontal half extent is wider by the screen's
    // shape: about 0.577 x 1280 / 720 = 1.026 at distance 1.
    const float side = up * kWidth / kHeight;
    // At distance 10 the edge lies 10 x side from the middle, so 5 x side is half way: 640 + 320 =
    // 960. Going down by 5 x up gives 360 + 180 = 540.
    const struct {
        glm::vec3 local;  // camera space: x right, y up, z ahead
        glm::vec2 want;
    } cases[] = {
        {{0, 0, 10}, {640, 360}},
        {{0, 10 * up, 10}, {640, 0}},          // top edge
        {{-20 * side, 0, 20}, {0, 360}},       // left edge
        {{5 * side, -5 * up, 10}, {960, 540}}  // half way to the bottom-right corner
    };
    for (const auto& c : cases) {
        // The points go through the moved and turned camera, so the projection has to undo its
        // position and turn to get back to the wanted pixels.
        const glm::vec3 world = eye.transformPoint(c.local);
        const auto at = JudgeView::project(*camera, world, screen);
        ASSERT_TRUE(at.has_value());
        EXPECT_NEAR(at->x, c.want.x, 0.05f);
        EXPECT_NEAR(at->y, c.want.y, 0.05f);
    }
    // A point behind the camera gives no result; dividing by its negative depth would otherwise
    // put it mirrored on the screen.
    EXPECT_FALSE(JudgeView::project(*camera, eye.transformPoint({0, 0, -5}), screen));
    EXPECT_FALSE(JudgeView::project(*camera, eye.transformPoint({1, 0, 0.1f}), screen))
        << "nearer than the near plane";
}

TEST_F(JudgeViewTest, LabelsNameTheirZoneAboveTheVolumesTopWhileTheCameraSeesIt) {
    SceneObject& eye = camera->object();
    eye.setLocalPosition({0.0f, 8.0f, -10.0f});
    eye.setLocalEulerAngles({20.0f, 0.0f, 0.0f});
    zone("30kmhZone", "sign", {4.0f, 0.0f, 30.0f}, {12.0f, 0.9f, 50.0f});
    zone("dont_enter", "sign", {0.0f, 0.0f, -40.0f});  // behind the camera
    // Together with the next zone this brackets the label's range: at about 115 m a label is
    // shown, at about 150 m it is not.
    zone("roundabout", "sign", {0.0f, 0.0f, 140.0f});  // ahead, but 150 m away
    zone("BusLane", "sign", {0.0f, 0.0f, 105.0f});     // ahead, 115 m away
    view().setOn(true);

    const JudgeView::Zone& z = *shown("30kmhZone");
    ASSERT_TRUE(z.label->activeInHierarchy());
    // The point is the middle of the volume's top face: the zone's x and z with the full height of
    // 0.9.
    const auto at = JudgeView::project(*camera, {4.0f, 0.9f, 30.0f}, {kWidth, kHeight});
    ASSERT_TRUE(at.has_value());
    const UiRect r = z.label->getComponent<RectTransform>()->screenRect();
    // The offset is given for a screen 1080 high, so at 720 it shrinks to 6 x 720 / 1080 = 4
    // pixels.
    const float lift = 6.0f * kHeight / 1080.0f;  // reference units to pixels
    EXPECT_NEAR((r.min.x + r.max.x) * 0.5f, at->x, 0.5f);
    // As y grows downwards, the rectangle's max.y is its lower edge, and a smaller y lies higher
    // on the screen.
    EXPECT_NEAR(r.max.y, at->y - lift, 0.5f) << "the label's bottom edge stands on the point";
    const auto* text = z.label->getComponentInChildren<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "30kmhZone");
    // A label must not catch clicks meant for the game's own screens.
    EXPECT_FALSE(text->raycastTarget);
    EXPECT_LT(z.label->getComponentInParent<Canvas>()->sortOrder, 0)
        << "the game's own screens cover the labels";

    EXPECT_FALSE(shown("dont_enter")->label->activeInHierarchy());
    // Just the label depends on the camera; the volume stays on while its zone is active.
    EXPECT_TRUE(shown("dont_enter")->volume->activeInHierarchy());
    EXPECT_FALSE(shown("roundabout")->label->activeInHierarchy());
    EXPECT_TRUE(shown("BusLane")->label->activeInHierarchy());

    // The labels follow the camera; turned round, the zone behind it gets its label.
    eye.setLocalEulerAngles({20.0f, 180.0f, 0.0f});
    // Seen from z = -10 and facing back, the zone at -40 is now 30 ahead, and the one around z =
    // 30 lies behind.
    frame();
    EXPECT_TRUE(shown("dont_enter")->label->activeInHierarchy());
    EXPECT_FALSE(shown("30kmhZone")->label->activeInHierarchy());
    // Without a main camera there is nowhere to put a label.
    eye.setActive(false);
    frame();
    EXPECT_FALSE(shown("dont_enter")->label->activeInHierarchy());
}

TEST_F(JudgeViewTest, FindsZonesAgainWhenASceneLoadsAndSwitchingOffRemovesEverything) {
    zone("stop", "sign", {0.0f, 0.0f, 20.0f});
    JudgeView& v = view();
    EXPECT_EQ(&JudgeView::of(world), &v) << "one view per world";
    // The view's own object belongs to the game scene and not to a level's scene.
    EXPECT_EQ(v.object().scene(), world.sceneByName("GameScene"));
    v.setOn(true);
    EXPECT_EQ(v.zones().size(), 1u);

    Scene& level = world.createScene("DrivingTest1");
    zone("Finish", "park", {0.0f, 0.0f, 80.0f}, {10.0f, 0.9f, 16.0f}, &level);
    // The view is not switched again here; one frame is enough for it to pick up the zone that
    // came with the new scene.
    frame();
    EXPECT_EQ(v.zones().size(), 2u);
    EXPECT_NE(shown("Finish"), nullptr);

    // Kept as references and not as raw pointers, since these turn empty when their object is
    // destroyed and can still be tested afterwards.
    std::vector<Ref<SceneObject>> made;
    for (const auto& z : v.zones()) made.insert(made.end(), {z.volume, z.label});
    v.setOn(false);
    EXPECT_TRUE(v.zones().empty());
    // Directly after switching off, an object may still exist until the next frame, but it must no
    // longer be visible.
    for (const auto& o : made) EXPECT_FALSE(o && o->activeInHierarchy());
    frame();
    for (const auto& o : made) EXPECT_FALSE(o) << "destroyed";
    EXPECT_EQ(v.object().childCount(), 0u);

    // The view is off here, so the toggle switches it on and collects the zones of both scenes
    // again.
    v.toggle();
    EXPECT_EQ(v.zones().size(), 2u);
    EXPECT_TRUE(logged({"judge view: 2 zones"}));
}

}  // namespace
}  // namespace rr::test
