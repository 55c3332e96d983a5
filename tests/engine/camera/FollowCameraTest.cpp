// Follow camera: chasing a target smoothly into place behind it, changing
// targets, riding a rig and leaving it, and the registry of the active camera.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "engine/camera/CameraRegistry.h"
#include "engine/camera/CameraTypes.h"
#include "engine/camera/FollowCamera.h"
#include "engine/core/World.h"
#include "engine/path/PathFollower.h"
#include "engine/path/PathTypes.h"
#include "engine/path/SplinePath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace rr::test {
namespace {

// Drives its object forward and turns it, in update, as a car would.
struct Driver : Component {
    float speed = 0.0f;    // units per second along its forward
    float yawRate = 0.0f;  // degrees per second
    void update() override {
        const float dt = time().deltaTime;
        object().rotate({0.0f, yawRate * dt, 0.0f});
        object().translate(object().forward() * speed * dt, true);
    }
};

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerCameraTypes(TypeRegistry::global());
        car.setTag("Player");
        car.setPosition({0, 0, 0});
        camObj.setPosition({30, 10, -30});
    }

    // Where the camera should end up behind a target standing still.
    glm::vec3 behind(const SceneObject& t) const {
        glm::vec3 f = t.forward();
        f.y = 0.0f;
        f = glm::normalize(f);
        return t.position() - f * cam.distance + glm::vec3(0, cam.height, 0);
    }
    // How straight the camera looks at its target's look-at point (1: exactly).
    float aim(const SceneObject& t) const {
        const glm::vec3 to = t.position() + glm::vec3(0, cam.lookAtHeight, 0) - camObj.position();
        return glm::dot(camObj.forward(), glm::normalize(to));
    }

    World world;
    SceneObject& car = world.createObject("Car");
    Driver& driver = car.addComponent<Driver>();
    SceneObject& camObj = world.createObject("Camera");
    FollowCamera& cam = camObj.addComponent<FollowCamera>();
};

TEST_F(CameraTest, ConvergesBehindAMovingTargetAndLooksAtIt) {
    cam.setTarget(&car);
    driver.speed = 10.0f;
    world.frames(60);  // catching up from far away
    for (int i = 0; i < 120; ++i) {
        world.frame();
        EXPECT_LT(glm::dot(camObj.position() - car.position(), car.forward()), 0.0f)
            << "frame " << i;
        EXPECT_GT(aim(car), 0.9999f) << "frame " << i;
    }
    driver.yawRate = 30.0f;  // a quarter turn over three seconds
    world.frames(180);
    driver.speed = 0.0f;
    driver.yawRate = 0.0f;
    world.frames(300);
    EXPECT_LT(glm::length(camObj.position() - behind(car)), 0.01f);
    EXPECT_GT(aim(car), 0.9999f);
    EXPECT_NEAR(camObj.up().y, 1.0f, 0.05f);
}

// Degrees the camera looks off the target's heading (+ to its right).
float viewLag(const SceneObject& cam, const SceneObject& t) {
    const auto bearing = [](const glm::vec3& f) { return glm::degrees(std::atan2(f.x, f.z)); };
    float d = std::fmod(bearing(cam.forward()) - bearing(t.forward()) + 540.0f, 360.0f) - 180.0f;
    return d;
}

// Through a steady turn a chase that only follows the heading trails it by the
// turn rate over its damping and shows the car's side; leading by the turn
// rate keeps it behind, forwards or in reverse, and a turn's end brings it
// straight back in line, without overshooting.
TEST_F(CameraTest, LeadingByTheTurnRateKeepsItBehindThroughATurn) {
    struct Case {
        const char* name;
        float speed, lead, most;  // most: degrees it may look off the heading mid-turn
    };
    for (const Case c : {Case{"no lead", 6.0f, 0.0f, 20.0f}, Case{"lead", 6.0f, 1.0f / 3.0f, 2.0f},
                         Case{"lead, reversing", -3.0f, 1.0f / 3.0f, 2.0f}}) {
        SCOPED_TRACE(c.name);
        car.setPosition({0, 0, 0});
        car.setEulerAngles({0, 0, 0});
        cam.turnLead = c.lead;
        cam.setTarget(&car);
        cam.snap();
        driver.speed = c.speed;
        driver.yawRate = 0.0f;
        world.frames(60);
        driver.yawRate = 40.0f;  // a town corner at about 20 km/h
        world.frames(60);        // into the turn
        float worst = 0.0f;
        for (int i = 0; i < 60; ++i) {
            world.frame();
            worst = std::max(worst, std::abs(viewLag(camObj, car)));
        }
        if (c.lead > 0.0f)
            EXPECT_LT(worst, c.most);
        else
            EXPECT_GT(worst, 10.0f);  // what the lead is for
        driver.yawRate = 0.0f;
        float after = 0.0f;
        for (int i = 0; i < 60; ++i) {
            world.frame();
            if (i >= 20) after = std::max(after, std::abs(viewLag(camObj, car)));
        }
        if (c.lead > 0.0f) {
            EXPECT_LT(after, 3.0f) << "a third of a second after the turn";
            EXPECT_LT(std::abs(viewLag(camObj, car)), 0.5f) << "a second after the turn";
        }
    }
}

// Spun hard (a knock turns the car a quarter round in a quarter second), it
// never swings far past where the car ends up pointing.
TEST_F(CameraTest, AKnocksSpinSwingsItOnlyALittlePastTheCar) {
    cam.turnLead = 1.0f / 3.0f;
    cam.setTarget(&car);
    cam.snap();
    driver.yawRate = 360.0f;
    world.frames(15);
    driver.yawRate = 0.0f;
    float ahead = 0.0f;
    for (int i = 0; i < 120; ++i) {
        world.frame();
        ahead = std::max(ahead, viewLag(camObj, car));
    }
    EXPECT_LT(ahead, 20.0f);
    EXPECT_LT(std::abs(viewLag(camObj, car)), 0.5f);
}

// A change of distance and height (the parking's overhead view, the finish's
// pull-back) is eased in, not jumped to.
TEST_F(CameraTest, ANewDistanceAndHeightAreEasedIn) {
    cam.setTarget(&car);
    cam.snap();
    const glm::vec3 before = camObj.position();
    cam.distance = 7.0f;
    cam.height = 24.0f;
    world.frame();
    EXPECT_LT(glm::distance(camObj.position(), before), 2.0f);
    world.frames(300);
    EXPECT_LT(glm::distance(camObj.position(), behind(car)), 0.01f);
    EXPECT_GT(aim(car), 0.9999f);
}

TEST_F(CameraTest, NewTargetIsChasedSmoothlyNotJumpedTo) {
    cam.setTarget(&car);
    world.frames(300);
    SceneObject& other = world.createObject("Other");
    other.setPosition({60, 0, 40});
    other.setEulerAngles({0, 90, 0});
    cam.setTarget(&other);
    float biggestStep = 0.0f;
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 before = camObj.position();
        world.frame();
        biggestStep = std::max(biggestStep, glm::length(camObj.position() - before));
    }
    EXPECT_LT(biggestStep, 6.0f);  // the new target is ~70 away: a jump would show
    EXPECT_LT(glm::length(camObj.position() - behind(other)), 0.01f);
    EXPECT_GT(aim(other), 0.9999f);
}

TEST_F(CameraTest, PausedTimeHoldsTheCameraAndSnapJumpsIntoPlace) {
    cam.setTarget(&car);
    world.frames(10);
    const glm::vec3 held = camObj.position();
    world.setTimeScale(0.0f);
    car.setPosition({0, 0, 50});
    world.frames(60);
    EXPECT_EQ(camObj.position(), held);
    cam.snap();
    EXPECT_LT(glm::length(camObj.position() - behind(car)), 1e-4f);
    EXPECT_GT(aim(car), 0.9999f);
}

// A car put back on the road somewhere else is cut to at once; driven, even
// fast, it is chased.
TEST_F(CameraTest, ATargetPutElsewhereIsCutToAndAFastOneChased) {
    cam.setTarget(&car);
    cam.snap();
    world.frames(10);
    car.setPosition({0, 0, 80});
    car.setEulerAngles({0, 90, 0});
    world.frame();
    EXPECT_LT(glm::length(camObj.position() - behind(car)), 1e-3f);
    EXPECT_GT(aim(car), 0.9999f);

    driver.speed = 60.0f;  // over 200 km/h
    float most = 0.0f;
    for (int i = 0; i < 30; ++i) {
        const glm::vec3 before = camObj.position();
        world.frame();
        most = std::max(most, glm::length(camObj.position() - before));
    }
    EXPECT_LT(most, 1.5f);
    EXPECT_GT(glm::length(camObj.position() - behind(car)), 5.0f);  // trailing, not cut
}

TEST_F(CameraTest, FindTargetKeepsAGoodTargetElseTakesTheFirstLivePlayer) {
    SceneObject& traffic = world.createObject("Traffic");
    traffic.setTag("traffic");
    SceneObject& hidden = world.createObject("Hidden car");
    hidden.setTag("Player");
    hidden.setActive(false);
    SceneObject& second = world.createObject("Second car");
    second.setTag("Player");

    struct Case {
        const char* name;
        SceneObject* before;
        bool destroyFirst;  // the first Player is being replaced this frame
        const char* expect;
    };
    const Case cases[] = {
        {"no target yet", nullptr, false, "Car"},
        {"a Player already", &second, false, "Second car"},
        {"an untagged target", &traffic, false, "Car"},
        {"first Player going away", nullptr, true, "Second car"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam.setTarget(c.before);
        if (c.destroyFirst) world.destroy(&car);
        cam.findTarget();
        ASSERT_NE(cam.target.get(), nullptr);
        EXPECT_EQ(cam.target->name(), c.expect);
    }
    // Nobody tagged: the target stays as it was.
    cam.targetTag = "Nobody";
    cam.setTarget(&traffic);
    cam.findTarget();
    EXPECT_EQ(cam.target.get(), &traffic);
}

TEST_F(CameraTest, StartFindsATargetWhenNoneWasGiven) {
    world.frames(2);
    EXPECT_EQ(cam.target.get(), &car);
}

TEST_F(CameraTest, RigHoldsTheCameraAtZeroLocalPoseAndDetachKeepsTheWorldPose) {
    cam.setTarget(&car);
    cam.setEnabled(false);
    SceneObject& rig = world.createObject("Rig");
    rig.setPosition({5, 3, 2});
    rig.setEulerAngles({10, 45, 0});
    cam.attachTo(rig);
    EXPECT_EQ(camObj.parent(), &rig);
    EXPECT_EQ(camObj.localPosition(), glm::vec3(0.0f));
    EXPECT_EQ(camObj.localRotation(), glm::quat(1, 0, 0, 0));
    EXPECT_LT(glm::length(camObj.position() - rig.position()), 1e-5f);

    rig.translate({0, 0, 7}, true);
    rig.rotate({0, 30, 0}, true);
    camObj.setLocalEulerAngles({0, 180, 0});  // looking back along the rig
    world.frames(30);
    EXPECT_LT(glm::length(camObj.position() - rig.position()), 1e-5f);
    EXPECT_NEAR(glm::dot(camObj.forward(), -rig.forward()), 1.0f, 1e-5f);

    const glm::vec3 p = camObj.position();
    const glm::vec3 f = camObj.forward();
    cam.detach();
    EXPECT_EQ(camObj.parent(), nullptr);
    EXPECT_LT(glm::length(camObj.position() - p), 1e-5f);
    EXPECT_NEAR(glm::dot(camObj.forward(), f), 1.0f, 1e-5f);

    // Switched on, it goes from where the rig left it to behind the car.
    cam.setEnabled(true);
    world.frame();
    EXPECT_LT(glm::length(camObj.position() - p), 1.0f);
    world.frames(300);
    EXPECT_LT(glm::length(camObj.position() - behind(car)), 0.01f);
}

TEST_F(CameraTest, EnabledWhileStillOnAMovingRigItChasesInWorldSpace) {
    // A skip during a fly-over hands the camera to the car before it leaves the rig.
    SceneObject& rig = world.createObject("Rig");
    rig.setPosition({40, 20, 0});
    rig.setEulerAngles({0, 90, 0});
    cam.attachTo(rig);
    cam.setTarget(&car);
    for (int i = 0; i < 300; ++i) {
        rig.translate({0.1f, 0, 0}, true);
        world.frame();
    }
    EXPECT_EQ(camObj.parent(), &rig);
    EXPECT_LT(glm::length(camObj.position() - behind(car)), 0.01f);
}

// The parking fly-over: the camera rides the first child of a rig moved along a
// path; the path's end event takes it off and gives it to the car.
struct FlyOverScript : Component {
    Ref<FollowCamera> camera;
    Ref<SceneObject> car;
    int ends = 0;
    void CallSplineEnd() {
        ++ends;
        camera->detach();
        camera->setTarget(car.get());
        camera->setEnabled(true);
    }
    static void describe(TypeBuilder<FlyOverScript>& t) {
        t.op("CallSplineEnd", &FlyOverScript::CallSplineEnd);
    }
};

TEST_F(CameraTest, FlyOverOnAPathRigEndsWithTheCameraBehindTheCar) {
    registerPathTypes(TypeRegistry::global());
    TypeRegistry::global().add<FlyOverScript>("FlyOverScript");
    SceneObject& route = world.createObject("Route");
    route.addComponent<SplinePath>().points = {{50, 15, 50}, {20, 10, 30}, {10, 5, 10}};
    SceneObject& rig = world.createObject("camAnimateObj");
    SceneObject& seat = world.createObject("Seat", &rig);
    PathFollower& fly = rig.addComponent<PathFollower>();
    fly.path = route.getComponent<SplinePath>();
    fly.speed = 20.0f;
    FlyOverScript& script = world.createObject("LevelScript").addComponent<FlyOverScript>();
    script.camera = &cam;
    script.car = &car;
    fly.onEnd = {{Ref<SceneObject>(&script.object()), "FlyOverScript", "CallSplineEnd", 0}};

    cam.setEnabled(false);
    cam.attachTo(seat);
    world.frames(60);
    EXPECT_EQ(camObj.parent(), &seat);
    EXPECT_LT(glm::length(camObj.position() - rig.position()), 1e-4f);
    world.frames(600);
    EXPECT_EQ(script.ends, 1);
    EXPECT_EQ(camObj.parent(), nullptr);
    EXPECT_EQ(CameraRegistry::active(world), &cam);
    EXPECT_LT(glm::length(camObj.position() - behind(car)), 0.01f);
}

// Something between the car and where the camera wants to be: a wall (solid,
// layer 0) or a tree's crown (a trigger on the view layer) brings it in in
// front; a rule zone (a trigger on another layer) and the car's own body do
// not. Once the wall is gone it eases back out.
TEST_F(CameraTest, ItComesInInFrontOfWhatBlocksTheViewAndEasesBackOut) {
    PhysicsWorld physics(world);
    car.addComponent<BoxCollider>().size = {1.8f, 1.5f, 4.4f};
    cam.target = &car;
    cam.positionDamping = 0.0f;
    cam.rotationDamping = 0.0f;
    struct Case {
        const char* what;
        int layer;
        bool trigger;
        bool blocks;
    };
    for (const Case c : {Case{"wall", 0, false, true}, Case{"crown", 10, true, true},
                         Case{"zone", 2, true, false}}) {
        SCOPED_TRACE(c.what);
        SceneObject& thing = world.createObject(c.what);
        thing.setLayer(c.layer);
        thing.setPosition({0.0f, 2.0f, -3.5f});  // halfway along the camera's 6 m
        auto& box = thing.addComponent<BoxCollider>();
        box.size = {8.0f, 4.0f, 0.5f};
        box.isTrigger = c.trigger;
        world.frame(1.0f / 60.0f);
        world.frame(1.0f / 60.0f);
        if (c.blocks) {
            EXPECT_TRUE(cam.pulledIn());
            EXPECT_GT(camObj.position().z, -3.25f + cam.clearance - 0.05f);
            EXPECT_GT(aim(car), 0.999f);  // still looking at the car
        } else {
            EXPECT_FALSE(cam.pulledIn());
            EXPECT_NEAR(glm::distance(camObj.position(), behind(car)), 0.0f, 1e-3f);
        }
        world.destroy(&thing);
        world.frame(1.0f / 60.0f);
    }
    // Clear again: out behind the car, smoothly with damping.
    cam.positionDamping = 4.0f;
    SceneObject& wall = world.createObject("wall again");
    wall.setPosition({0.0f, 2.0f, -3.5f});
    wall.addComponent<BoxCollider>().size = {8.0f, 4.0f, 0.5f};
    world.frame(1.0f / 60.0f);
    world.destroy(&wall);
    world.frame(1.0f / 60.0f);  // the wall goes at the end of this frame
    const float in = camObj.position().z;
    world.frame(1.0f / 60.0f);
    EXPECT_LT(camObj.position().z, in);
    EXPECT_GT(camObj.position().z, behind(car).z + 0.5f);  // not jumped out
    for (int i = 0; i < 180; ++i) world.frame(1.0f / 60.0f);
    EXPECT_NEAR(glm::distance(camObj.position(), behind(car)), 0.0f, 0.01f);
}

TEST_F(CameraTest, AShakeJoltsTheCameraAndDiesAway) {
    cam.target = &car;
    cam.snap();
    for (int i = 0; i < 10; ++i) world.frame(1.0f / 60.0f);
    const glm::vec3 still = camObj.position();
    cam.shake(0.8f);
    float most = 0.0f;
    for (int i = 0; i < 20; ++i) {
        world.frame(1.0f / 60.0f);
        most = std::max(most, glm::distance(camObj.position(), still));
    }
    EXPECT_GT(most, 0.1f);
    for (int i = 0; i < 60; ++i) world.frame(1.0f / 60.0f);
    EXPECT_EQ(cam.shakeLeft(), 0.0f);
    EXPECT_NEAR(glm::distance(camObj.position(), still), 0.0f, 1e-3f);
}

TEST_F(CameraTest, RegistryFollowsTheLastEnabledCameraPerWorld) {
    EXPECT_EQ(CameraRegistry::active(world), &cam);
    FollowCamera& menu = world.createObject("Menu camera").addComponent<FollowCamera>();
    EXPECT_EQ(CameraRegistry::active(world), &menu);

    CameraRegistry::setActive(world, &cam);
    EXPECT_EQ(CameraRegistry::active(world), &cam);
    cam.setEnabled(false);  // off around a show, still the player's camera
    EXPECT_EQ(CameraRegistry::active(world), &cam);

    world.destroy(&camObj);
    world.frame();
    EXPECT_EQ(CameraRegistry::active(world), &menu);  // the one still enabled takes over

    {
        World other;
        EXPECT_EQ(CameraRegistry::active(other), nullptr);
        FollowCamera& there = other.createObject("Cam").addComponent<FollowCamera>();
        EXPECT_EQ(CameraRegistry::active(other), &there);
        EXPECT_EQ(CameraRegistry::active(world), &menu);
    }

    CameraRegistry::setActive(world, nullptr);
    EXPECT_EQ(CameraRegistry::active(world), &menu);
    menu.setEnabled(false);
    EXPECT_EQ(CameraRegistry::active(world), nullptr);
}

}  // namespace
}  // namespace rr::test
