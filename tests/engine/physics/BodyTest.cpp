// Rigid bodies: added and removed at run time, freezes, drag, kinematic
// pushing, sleep, meshes, and tearing things down mid-run.

#include <cmath>
#include <functional>

#include "PhysicsTestSupport.h"
#include "engine/core/Log.h"

namespace rr::test {
namespace {

// Each test builds a small scene through the fixture's helpers, runs it in frames of 0.02 s that
// each make one physics step, then compares poses, velocities, attachment or logged events with
// hand-worked figures. Body setup goes before the steps because fields set after a component is
// added are picked up at the next sync or step. Downward rays serve as a second witness, showing
// where the colliders really are and not just where the scene objects say they are. The freeze
// cases share one parameterised test, and the last tests remove the physics world or its parts
// while the scene lives on.
class BodyTest : public PhysicsFixture {
protected:
    // Centred at y = -0.5 and 1 m thick, so the top face lies at y = 0 and a unit box rests with
    // its centre at y = 0.5.
    SceneObject& ground() {
        SceneObject& g = object("Ground", {0, -0.5f, 0});
        box(g, {40, 1, 40});
        return g;
    }
    // Height of the first surface below (x, 50, z).
    float surfaceAt(float x, float z) {
        auto hit = physics->raycast({x, 50, z}, {0, -1, 0});
        // A miss gives a height far below anything the tests build, so callers can tell "nothing
        // there" from a real surface with one comparison.
        return hit ? hit->point.y : -1000.0f;
    }
};

TEST_F(BodyTest, ABodyAddedAtRunTimeTakesTheStaticColliderAndLeavesItWhereItRests) {
    ground();
    SceneObject& crate = object("Crate", {0, 3, 0});
    // The lid's centre is 0.75 above the crate's and it is 0.5 thick, so its top is 1.0 above the
    // crate's centre: 3 + 1 = 4 in the air, 0.5 + 1 = 1.5 at rest.
    SceneObject& lid = object("Lid", {0, 0.75f, 0}, &crate);
    box(crate);
    box(lid, {1, 0.5f, 1});
    steps(10);
    EXPECT_NEAR(surfaceAt(0, 0), 4.0f, 1e-3f);  // static, in the air

    // The body goes on the parent only; the child's collider must join it too, making one compound
    // body.
    Rigidbody& b = body(crate);
    EXPECT_EQ(lid.getComponent<Collider>()->attachedRigidbody(), &b);
    steps(150);
    EXPECT_NEAR(crate.position().y, 0.5f, 0.02f);
    EXPECT_NEAR(surfaceAt(0, 0), 1.5f, 0.02f);  // the lid came down with it

    world.destroy(&b);
    steps(1);
    EXPECT_EQ(lid.getComponent<Collider>()->attachedRigidbody(), nullptr);
    // Compared exactly later on, with no tolerance: once the body is gone nothing may integrate
    // the pose, so even a tiny drift is a failure.
    const float rest = crate.position().y;
    steps(50);
    EXPECT_EQ(crate.position().y, rest);
    EXPECT_NEAR(surfaceAt(0, 0), 1.5f, 0.02f);
    crate.setPosition({5, 0.5f, 0});  // static colliders follow code moves
    steps(1);
    EXPECT_NEAR(surfaceAt(5, 0), 1.5f, 0.02f);
    EXPECT_NEAR(surfaceAt(0, 0), 0.0f, 1e-3f);
}

TEST_F(BodyTest, ADisabledBodyLetsItsCollidersFallBackToTheBodyAbove) {
    SceneObject& outer = object("Outer");
    SceneObject& inner = object("Inner", {}, &outer);
    SceneObject& part = object("Part", {}, &inner);
    Collider& c = box(part);
    Rigidbody& top = body(outer, false);
    Rigidbody& mid = body(inner, false);
    // A collider belongs to the nearest enabled body at or above it. No step runs between these
    // checks, so attachment has to change inside setEnabled itself.
    EXPECT_EQ(c.attachedRigidbody(), &mid);
    mid.setEnabled(false);
    EXPECT_EQ(c.attachedRigidbody(), &top);
    top.setEnabled(false);
    EXPECT_EQ(c.attachedRigidbody(), nullptr);
    // With no enabled body left the collider stays in the world as a static one.
    EXPECT_TRUE(c.inWorld());
    mid.setEnabled(true);
    EXPECT_EQ(c.attachedRigidbody(), &mid);
}

// One row of the table: setUp changes the body before the first step, check runs after 50 steps,
// which is 1 s.
struct FreezeCase {
    const char* name;
    std::function<void(Rigidbody&)> setUp;
    std::function<void(const Rigidbody&, const SceneObject&)> check;
};

class FreezeTest : public PhysicsFixture, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(FreezeTest, FrozenAxesStayPut) {
    SceneObject& o = object("Block", {0, 5, 0});
    box(o);
    Rigidbody& b = body(o);
    GetParam().setUp(b);
    steps(50);
    GetParam().check(b, o);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, FreezeTest,
    ::testing::Values(FreezeCase{"positionY_under_gravity",
                                 [](Rigidbody& b) { b.freezePositionY = true; },
                                 [](const Rigidbody&, const SceneObject& o) {
                                     EXPECT_NEAR(o.position().y, 5.0f, 1e-4f);
                                 }},
                      FreezeCase{"positionX_keeps_other_axes",
                                 [](Rigidbody& b) {
                                     b.freezePositionX = true;
                                     // Over 1 s this would carry the block 3 m along x and 2 m
                                     // along z; only the z part may show up. There is no ground,
                                     // so gravity keeps building speed on y.
                                     b.setVelocity({3, 0, 2});
                                 },
                                 [](const Rigidbody& b, const SceneObject& o) {
                                     EXPECT_NEAR(o.position().x, 0.0f, 1e-4f);
                                     EXPECT_NEAR(o.position().z, 2.0f, 0.05f);
                                     EXPECT_LT(b.velocity().y, -5.0f);  // still falls
                                 }},
                      FreezeCase{"rotationY_spin",
                                 [](Rigidbody& b) {
                                     b.useGravity = false;
                                     b.freezeRotationY = true;
                                     b.setAngularVelocity({0, 5, 2});
                                 },
                                 [](const Rigidbody& b, const SceneObject&) {
                                     EXPECT_NEAR(b.angularVelocity().y, 0.0f, 1e-5f);
                                     // The bound is loose because the spin on z may be damped a
                                     // little from 2; it only has to survive the freeze on y.
                                     EXPECT_GT(std::abs(b.angularVelocity().z), 1.0f);
                                 }},
                      FreezeCase{"freezeAll",
                                 [](Rigidbody& b) {
                                     b.freezeAll();
                                     // Set after the freeze and with gravity still on, so both a
                                     // given velocity and a force try to move the block.
                                     b.setVelocity({1, 1, 1});
                                 },
                                 [](const Rigidbody&, const SceneObject& o) {
                                     EXPECT_NEAR(glm::length(o.position() - glm::vec3(0, 5, 0)),
                                                 0.0f, 1e-4f);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodyTest, DragSlowsByOneOverOnePlusDragTimesTheStepEachStep) {
    SceneObject& o = object("Puck");
    box(o);
    Rigidbody& b = body(o, false);
    b.drag = 1.0f;
    b.angularDrag = 2.0f;
    b.setVelocity({10, 0, 0});
    b.setAngularVelocity({0, 4, 0});
    steps(50);
    // The factor per step is 1 / (1 + 1 * 0.02), so 50 steps leave about 3.72 of 10 m/s. Smooth
    // exponential decay would give 3.68, which the 0.02 tolerance rejects. The spin works the same
    // way with 1.04: about 0.56 of 4 rad/s.
    EXPECT_NEAR(b.velocity().x, 10.0f * std::pow(1.0f / 1.02f, 50.0f), 0.02f);
    EXPECT_NEAR(b.angularVelocity().y, 4.0f * std::pow(1.0f / 1.04f, 50.0f), 0.01f);
}

TEST_F(BodyTest, AKinematicBodyMovedByCodePushesADynamicOne) {
    ground();
    SceneObject& crate = object("Crate", {2, 0.5f, 0});
    box(crate);
    body(crate);
    SceneObject& plough = object("Plough", {0, 0.5f, 0});
    box(plough);
    Rigidbody& k = body(plough, false, true);
    // Lets the crate settle on the ground before the plough sets off.
    steps(20);
    for (int i = 0; i < 100; ++i) {
        plough.translate({0.04f, 0, 0}, true);  // 2 m/s
        steps(1);
    }
    // Nobody sets this velocity; it comes from the distance moved per step, 0.04 m / 0.02 s.
    EXPECT_NEAR(k.velocity().x, 2.0f, 1e-3f);
    EXPECT_NEAR(plough.position().x, 4.0f, 1e-4f);
    // The plough's front face ends at 4 + 0.5 = 4.5, so a crate pushed ahead of it has its centre
    // near 5.0 or beyond; 4.9 allows slight overlap.
    EXPECT_GT(crate.position().x, 4.9f);  // pushed ahead, not passed through
    EXPECT_NEAR(crate.position().y, 0.5f, 0.05f);
}

TEST_F(BodyTest, ABodyMovedByCodeIsPutThereWithItsVelocity) {
    SceneObject& o = object("Ball", {0, 10, 0});
    box(o);
    Rigidbody& b = body(o, false);
    b.setVelocity({0, 0, 1});
    steps(10);
    // Also puts z back to 0, after the first 10 steps had carried it to 0.2. Without that the
    // final z would be 0.4.
    o.setPosition({50, 10, 0});
    steps(10);
    EXPECT_NEAR(o.position().x, 50.0f, 1e-4f);
    EXPECT_NEAR(o.position().z, 0.2f, 1e-3f);  // 10 steps at 1 m/s after the move
}

TEST_F(BodyTest, ARestingBodySleepsUnlessItMayNotAndStaysInItsZone) {
    ground();
    SceneObject& zone = object("Zone", {0, 0.5f, 0});
    // The trigger spans x from -1.5 to 1.5, so it holds the sleeper from the start and never
    // touches the crate at x = 5.
    box(zone, glm::vec3(3.0f), true);
    log(zone, "zone");
    SceneObject& a = object("Sleeper", {0, 0.5f, 0});
    box(a);
    Rigidbody& sleeper = body(a);
    SceneObject& c = object("Awake", {5, 0.5f, 0});
    box(c);
    Rigidbody& awake = body(c);
    awake.canSleep = false;
    steps(250);
    EXPECT_TRUE(sleeper.isSleeping());
    EXPECT_FALSE(awake.isSleeping());
    EXPECT_EQ(count("zone:exit:Sleeper"), 0u);
    EXPECT_EQ(count("zone:enter:Sleeper"), 1u);
    // Stay events must go on while the body sleeps: 250 steps with over 200 stays leaves no room
    // for them to stop at sleep.
    EXPECT_GT(count("zone:stay:Sleeper"), 200u);
    sleeper.wakeUp();
    EXPECT_FALSE(sleeper.isSleeping());
    // Adds 10 m/s whatever the mass. In 0.2 s that is up to 2 m, less what friction takes.
    sleeper.addForce({0, 0, 10}, ForceMode::VelocityChange);
    steps(10);
    EXPECT_GT(a.position().z, 1.0f);
}

TEST_F(BodyTest, MeshCollidersUseTrianglesWhenStaticAndTheHullOnABody) {
    SceneObject& floor = object("Floor");
    floor.setLocalScale({4, 1, 4});
    auto& plane = floor.addComponent<MeshCollider>();
    plane.mesh.path = "primitives/plane";
    SceneObject& crate = object("Crate", {0, 2, 0});
    auto& cube = crate.addComponent<MeshCollider>();
    cube.mesh.path = "primitives/cube";
    // The helper syncs the physics world, which is when the mesh paths set above are picked up.
    // Both primitives load before any mesh loader is set.
    body(crate);
    steps(150);
    EXPECT_NEAR(crate.position().y, 0.5f, 0.05f);
    EXPECT_NEAR(surfaceAt(18, 18), 0.0f, 1e-3f);  // the plane scaled to 40 x 40
    EXPECT_LT(surfaceAt(21, 0), -999.0f);

    // A loader serves other meshes; a missing one is named in the log.
    physics->setMeshLoader([](const std::string& path, CollisionMesh& m) {
        if (path != "props/ramp") return false;
        // A flat triangle wound so its normal points up. The ray at (31, 3) falls at local (1, 3),
        // inside it because x is less than z, and meets it at the object's height of 1.
        m.vertices = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}};
        m.indices = {0, 1, 2};
        return true;
    });
    SceneObject& ramp = object("Ramp", {30, 1, 0});
    ramp.addComponent<MeshCollider>().mesh.path = "props/ramp";
    steps(1);
    EXPECT_NEAR(surfaceAt(31, 3), 1.0f, 1e-3f);
    SceneObject& ghost = object("Ghost");
    ghost.addComponent<MeshCollider>().mesh.path = "props/missing";
    steps(1);
    EXPECT_TRUE(Log::get().contains("MeshCollider on 'Ghost': no mesh 'props/missing'"));
}

TEST_F(BodyTest, APhysicsWorldMadeLaterTakesInWhatIsLiveAndLetsGoWhenDestroyed) {
    // The components are made with no physics world at all; the box helper skips its sync when the
    // pointer is null.
    physics.reset();
    SceneObject& o = object("Late", {0, 5, 0});
    Collider& c = box(o);
    Rigidbody& b = o.addComponent<Rigidbody>();
    EXPECT_FALSE(b.inWorld());
    physics = std::make_unique<PhysicsWorld>(world);
    EXPECT_TRUE(b.inWorld());
    EXPECT_EQ(c.attachedRigidbody(), &b);
    steps(10);
    EXPECT_LT(o.position().y, 5.0f);
    physics.reset();
    EXPECT_FALSE(b.inWorld());
    EXPECT_FALSE(c.inWorld());
    EXPECT_EQ(world.service<PhysicsWorld>(), nullptr);
    steps(2);  // frames without physics are fine
    // Destroying the object now checks that its components no longer reach for the physics world
    // that has gone.
    world.destroy(&o);
    steps(1);
}

// Bodies and colliders destroyed, switched off and added again every frame,
// while they touch each other and zones; run under AddressSanitizer.
TEST_F(BodyTest, TearingBodiesAndCollidersDownMidRunIsSafe) {
    ground();
    for (int z = 0; z < 3; ++z) {
        SceneObject& zone = object("Zone" + std::to_string(z), {z * 3.0f - 3.0f, 1, 0});
        box(zone, {2, 2, 2}, true);
        log(zone, "zone");
    }
    std::vector<SceneObject*> crates;
    auto spawn = [&](int i) {
        SceneObject& c = object("Crate" + std::to_string(i), {(i % 7) - 3.0f, 1.0f + i * 0.6f, 0});
        SceneObject& part = object("Part", {0, 0.3f, 0}, &c);
        box(c, glm::vec3(0.5f));
        box(part, glm::vec3(0.3f));
        body(c);
        log(c, "crate");
        crates.push_back(&c);
    };
    for (int i = 0; i < 20; ++i) spawn(i);
    for (int frame = 0; frame < 120; ++frame) {
        // The modulo needs at least one crate, which is why the loop refills an empty list at its
        // end.
        SceneObject* c = crates[static_cast<size_t>(frame) % crates.size()];
        switch (frame % 6) {
            case 0:
                world.destroy(c->getComponent<Rigidbody>());
                break;
            case 1:
                // Passes null when there is no child, so this relies on destroy accepting null.
                world.destroy(c->child(0) ? c->child(0)->getComponent<Collider>() : nullptr);
                break;
            case 2:
                c->setActive(!c->activeSelf());
                break;
            case 3:
                world.destroy(c);
                break;
            case 4:
                // Gives a body back to a crate that lost its own, and never adds a second one.
                if (!c->getComponent<Rigidbody>()) c->addComponent<Rigidbody>();
                break;
            case 5:
                spawn(100 + frame);
                break;
        }
        steps(1);
        // Drops pointers to destroyed crates before the next frame picks one. Crates are scene
        // roots, so being in that list proves one is alive; the test compares addresses only and
        // never reads through a pointer that may be stale.
        std::erase_if(crates, [&](SceneObject* p) {
            for (const auto& r : scene.roots)
                if (r.get() == p) return false;
            return true;
        });
        if (crates.empty()) spawn(1000 + frame);
    }
    // Shows that the physics really stepped through the run; getting this far without a crash is
    // the main result.
    EXPECT_GT(physics->stepCount(), 100);
}

}  // namespace
}  // namespace rr::test
