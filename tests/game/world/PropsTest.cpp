// World props: loose objects the car knocks over and that freeze again, the
// route arrow's easing, turning and drifting objects, camera-facing signs.

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

#include "TrafficTestSupport.h"
#include "engine/physics/Rigidbody.h"
#include "game/world/RigidBodyScript.h"
#include "game/world/Rotate.h"
#include "game/world/arrowController.h"
#include "game/world/lookatcamera.h"
#include "tests/game/driving/PlayerScriptSupport.h"

namespace rr::test {
namespace {

// ---- props in a driving level ----

class DrivingPropsTest : public PlayerZoneFixture {
protected:
    void SetUp() override {
        PlayerZoneFixture::SetUp();
        levelContent = [](World& w, Scene&, int) {
            // 10 units ahead of the car (which faces +x from (10, 0.5, 5)).
            SceneObject& prop = w.createObject("Cone");
            prop.setActive(false);
            prop.setTag("MoveAbleObject");
            prop.setPosition({22.0f, 0.5f, 5.0f});
            prop.addComponent<BoxCollider>().size = {1.0f, 1.0f, 1.0f};
            auto& script = prop.addComponent<RigidBodyScript>();
            script.mass = 2;
            script.drag = 1;
            script.shadow = &w.createObject("Shadow", &prop);
            prop.setActive(true);

            SceneObject& route = w.createObject("Route");
            route.addComponent<SplinePath>().points = {{0, 0, 0}, {0, 0, 500}};
            SceneObject& arrow = w.createObject("Arrow");
            auto& follower = arrow.addComponent<PathFollower>();
            follower.path = route.getComponent<SplinePath>();
            follower.speed = 0.0f;
            arrow.addComponent<arrowController>();
        };
    }
    SceneObject& cone() { return obj("Cone"); }
    bool loose() { return cone().getComponent<Rigidbody>() != nullptr; }
    // Drives the car, set straight, into the cone from 5 units behind it, and
    // stops it just after the hit.
    void knock() {
        const glm::vec3 behind = cone().position() - glm::vec3(5.0f, 0.0f, 0.0f);
        carObject().setPositionAndRotation({behind.x, 0.5f, behind.z},
                                           eulerToQuat({0.0f, 90.0f, 0.0f}));
        carObject().getComponent<Rigidbody>()->setAngularVelocity(glm::vec3(0.0f));
        cruise(20.0f);
        for (int i = 0; i < 200 && !loose(); ++i) step();
        step(3);
        cruise(0.0f);
    }
};

TEST_F(DrivingPropsTest, AKnockedPropFreezesFiveSecondsAfterTheHitAndCanBeKnockedAgain) {
    startLevel();
    ASSERT_FALSE(loose());
    knock();
    ASSERT_TRUE(loose()) << "the car met the cone";
    const double hit = world().time().time;
    Rigidbody& body = *cone().getComponent<Rigidbody>();
    EXPECT_FLOAT_EQ(body.mass, 2.0f);
    EXPECT_FLOAT_EQ(body.drag, 1.0f);
    EXPECT_FALSE(obj("Cone/Shadow").activeSelf());

    advanceGame(0.5);
    const glm::vec3 pushed = cone().position();
    EXPECT_GT(pushed.x, 22.5f) << "the car pushed it";
    // Still loose just before the five seconds are up...
    while (world().time().time < hit + 4.9) step();
    EXPECT_TRUE(loose());
    // ...and frozen where it came to rest just after.
    while (world().time().time < hit + 5.1) step();
    EXPECT_FALSE(loose());
    const glm::vec3 frozen = cone().position();
    advanceGame(2.0);
    EXPECT_EQ(cone().position(), frozen);

    // A second hit works the same way.
    knock();
    ASSERT_TRUE(loose());
    const double second = world().time().time;
    advanceGame(0.5);
    EXPECT_GT(cone().position().x, frozen.x + 0.3f);
    while (world().time().time < second + 5.1) step();
    EXPECT_FALSE(loose());
}

TEST_F(DrivingPropsTest, TheRouteArrowEasesUpToItsSpeedOnEveryFifthFrame) {
    startLevel();
    auto& arrow = comp<arrowController>("Arrow");
    PathFollower& follower = *arrow.Spline;
    std::vector<float> handed;  // the follower's speed at each change
    float last = follower.speed;
    for (int i = 0; i < 600; ++i) {
        world().frame(kStep);
        if (follower.speed != last) {
            EXPECT_EQ(world().time().frameCount % 5, 0);
            handed.push_back(follower.speed);
            last = follower.speed;
        }
        ASSERT_LE(follower.speed, arrow.speed);
    }
    ASSERT_GE(handed.size(), 3u);
    // Each check hands over the speed reached at the check before, which
    // closes a sixth of the gap (frame time x 10) each time.
    const float t = std::min(kStep * 10.0f, 1.0f);
    for (size_t i = 1; i < handed.size(); ++i)
        EXPECT_NEAR(handed[i], handed[i - 1] + (arrow.speed - handed[i - 1]) * t, 1e-4f);
    EXPECT_NEAR(handed.back(), arrow.speed, 1e-3f);
    EXPECT_GT(arrow.distance(), 0.0f);
}

// ---- props on their own ----

class PropsTest : public TrafficFixture {};

TEST_F(PropsTest, RotateTurnsAndDriftsAboutItsOwnAxes) {
    struct Row {
        const char* what;
        bool rotate;
        bool translate;
        Rotate::Axis axis;
        Rotate::Direction direction;
    };
    const std::vector<Row> rows = {
        {"neither", false, false, Rotate::Axis::y, Rotate::Direction::z},
        {"turns about its own up axis", true, false, Rotate::Axis::y, Rotate::Direction::z},
        {"drifts along its own forward axis", false, true, Rotate::Axis::x, Rotate::Direction::z},
        {"turns about and drifts along its own right axis", true, true, Rotate::Axis::x,
         Rotate::Direction::x},
    };
    // Each object starts turned, so its own axes are not the world's.
    const glm::vec3 startEuler(0.0f, 90.0f, 0.0f);
    std::vector<Rotate*> props;
    for (size_t i = 0; i < rows.size(); ++i) {
        SceneObject& o = object("Prop" + std::to_string(i), {10.0f * i, 0, 0});
        o.setEulerAngles(startEuler);
        auto& r = o.addComponent<Rotate>();
        r.rotate = rows[i].rotate;
        r.Translate = rows[i].translate;
        r.rotationAxis = rows[i].axis;
        r.direction = rows[i].direction;
        r.RotationSpeed = 30.0f;
        r.directionSpeeed = 2.0f;
        props.push_back(&r);
    }
    steps(100);  // 2 s
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const Row& row = rows[i];
        SceneObject& o = props[i]->object();
        EXPECT_EQ(props[i]->startingPosition(), glm::vec3(10.0f * i, 0, 0));
        const glm::quat start = eulerToQuat(startEuler);
        glm::vec3 axis(0.0f);
        axis[static_cast<int>(row.axis)] = 1.0f;
        const glm::quat wanted =
            row.rotate ? start * glm::angleAxis(glm::radians(60.0f), axis) : start;
        EXPECT_GT(std::abs(glm::dot(o.rotation(), wanted)), 0.9999f);
        glm::vec3 dir(0.0f);
        dir[static_cast<int>(row.direction)] = 1.0f;
        const glm::vec3 moved = row.translate ? start * dir * 4.0f : glm::vec3(0.0f);
        EXPECT_LT(glm::distance(o.position(), glm::vec3(10.0f * i, 0, 0) + moved), 1e-3f);
    }
}

TEST_F(PropsTest, ASignFacesTheMainCameraAndStaysAsAuthoredWithoutOne) {
    SceneObject& lonely = object("Lonely", {0, 0, 0});
    lonely.setEulerAngles({0.0f, 45.0f, 0.0f});
    const glm::quat authored = lonely.rotation();
    lonely.addComponent<lookatcamera>();
    steps(3);
    EXPECT_EQ(lonely.rotation(), authored);

    SceneObject& cam = object("GameCam", {20, 5, -10});
    cam.setTag("MainCamera");
    SceneObject& sign = object("Sign", {0, 0, 0});
    sign.addComponent<lookatcamera>();
    steps(1);
    cam.setPosition({-30, 2, 40});  // it keeps facing the camera as it moves
    steps(1);
    const glm::vec3 toCam = glm::normalize(cam.position() - sign.position());
    EXPECT_NEAR(glm::dot(sign.forward(), toCam), 1.0f, 1e-4f);
}

}  // namespace
}  // namespace rr::test
