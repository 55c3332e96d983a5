// Ray casts: the closest hit, layer masks, triggers, compound bodies, shapes
// that follow their fields and scale, and the static-style access.

#include "PhysicsTestSupport.h"

namespace rr::test {
namespace {

class RaycastTest : public PhysicsFixture {
protected:
    SceneObject& wall(const std::string& name, float z, int layer) {
        SceneObject& o = object(name, {0, 0, z});
        o.setLayer(layer);
        box(o, {4, 4, 1});
        return o;
    }
};

TEST_F(RaycastTest, StopsAtTheNearestOfTwoBoxesAndSkipsLayersOutsideTheMask) {
    SceneObject& near = wall("Near", 5, 3);
    SceneObject& far = wall("Far", 10, 4);
    auto hit = physics->raycast({0, 0, 0}, {0, 0, 2});  // the direction's length does not matter
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.get(), &near);
    EXPECT_EQ(hit->collider.get(), near.getComponent<Collider>());
    EXPECT_EQ(hit->rigidbody.get(), nullptr);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit->point.z, 4.5f, 1e-4f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4f);

    hit = physics->raycast({0, 0, 0}, {0, 0, 1}, 100.0f, ~layerBit(3));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.get(), &far);
    EXPECT_NEAR(hit->distance, 9.5f, 1e-4f);

    EXPECT_FALSE(physics->raycast({0, 0, 0}, {0, 0, 1}, 100.0f, layerBit(5)));
    EXPECT_FALSE(physics->raycast({0, 0, 0}, {0, 0, 1}, 4.0f));  // too short
    EXPECT_FALSE(physics->raycast({0, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(physics->raycast({0, 0, 0}, {0, 0, 1}, 0.0f));
}

TEST_F(RaycastTest, HitsTriggersUnlessToldNot) {
    SceneObject& car = object("TrafficCar", {0, 0, 6});
    car.setTag("traffic");
    box(car, {2, 1.5f, 4}, true);
    wall("Behind", 20, 0);
    auto hit = physics->raycast({0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->object->compareTag("traffic"));
    EXPECT_NEAR(hit->distance, 4.0f, 1e-4f);
    hit = physics->raycast({0, 0, 0}, {0, 0, 1}, 100.0f, kAllLayers, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Behind");
}

TEST_F(RaycastTest, ReportsTheChildColliderOfABodyAndFiltersChildrenByLayer) {
    SceneObject& truck = object("Truck", {0, 0, 10});
    SceneObject& cab = object("Cab", {0, 0, -2}, &truck);
    SceneObject& bed = object("Bed", {0, 0, 2}, &truck);
    cab.setLayer(6);
    bed.setLayer(7);
    box(cab, {2, 2, 2});
    box(bed, {2, 2, 2});
    Rigidbody& b = body(truck, false, true);
    auto hit = physics->raycast({0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.get(), &cab);
    EXPECT_EQ(hit->rigidbody.get(), &b);
    EXPECT_NEAR(hit->distance, 7.0f, 1e-4f);
    hit = physics->raycast({0, 0, 0}, {0, 0, 1}, 100.0f, layerBit(7));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.get(), &bed);
    EXPECT_NEAR(hit->distance, 11.0f, 1e-4f);
}

TEST_F(RaycastTest, ShapesFollowTheirFieldsScaleAndCodeMovesAtTheNextStep) {
    SceneObject& post = object("Post", {0, 0, 10});
    BoxCollider& c = box(post);
    auto distance = [&] {
        auto hit = physics->raycast({0, 0, 0}, {0, 0, 1});
        return hit ? hit->distance : -1.0f;
    };
    EXPECT_NEAR(distance(), 9.5f, 1e-4f);
    c.size = {1, 1, 3};
    EXPECT_NEAR(distance(), 9.5f, 1e-4f);  // until the next step
    steps(1);
    EXPECT_NEAR(distance(), 8.5f, 1e-4f);
    post.setLocalScale({1, 1, 2});
    steps(1);
    EXPECT_NEAR(distance(), 7.0f, 1e-4f);
    c.center = {0, 0, -1};  // in the object's space: 2 m once scaled
    post.setPosition({0, 0, 20});
    physics->syncTransforms();  // seen at once
    EXPECT_NEAR(distance(), 15.0f, 1e-4f);
    post.setActive(false);
    EXPECT_LT(distance(), 0.0f);
}

// A static collider is looked at only when something tells the physics world
// it may have moved: every way its world pose can change must be heard.
TEST_F(RaycastTest, StaticCollidersFollowEveryWayTheirPoseChanges) {
    SceneObject& rig = object("Rig", {0, 0, 10});
    SceneObject& arm = object("Arm", {0, 0, 0}, &rig);
    SceneObject& post = object("Post", {0, 0, 0}, &arm);
    box(post);
    SceneObject& other = object("Other", {0, 0, 30});
    auto distance = [&] {
        physics->syncTransforms();
        auto hit = physics->raycast({0, 0, 0}, {0, 0, 1});
        return hit ? hit->distance : -1.0f;
    };
    EXPECT_NEAR(distance(), 9.5f, 1e-4f);
    rig.setPosition({0, 0, 20});  // a grandparent moves
    EXPECT_NEAR(distance(), 19.5f, 1e-4f);
    arm.setLocalPosition({0, 0, -5});
    (void)post.position();  // read by someone else before the physics looks
    EXPECT_NEAR(distance(), 14.5f, 1e-4f);
    post.setParent(&other, false);  // moved to another tree, local pose kept
    EXPECT_NEAR(distance(), 29.5f, 1e-4f);
    post.setActive(false);
    other.setPosition({0, 0, 40});  // moved while switched off
    post.setActive(true);
    EXPECT_NEAR(distance(), 39.5f, 1e-4f);
    steps(3);  // and nothing moves it between steps
    EXPECT_NEAR(distance(), 39.5f, 1e-4f);
}

// Short rays take the candidates whose boxes meet the ray's; long ones walk
// the broadphase along the ray. Both give the same closest hit.
TEST_F(RaycastTest, ShortAndLongRaysFindTheSameClosestHit) {
    box(object("Ground", {0, -0.5f, 0}), {400, 1, 400});
    box(object("Crate", {4, 0.5f, 20}), {1, 1, 1});
    box(object("Zone", {0, 1, 30}), {6, 2, 6}, true);
    object("Ball", {-4, 1, 12}).addComponent<SphereCollider>().radius = 1.0f;
    physics->syncTransforms();
    struct Case {
        glm::vec3 from, dir;
        const char* hit;  // null: none
    };
    const Case cases[] = {
        {{4, 0.5f, 0}, {0, 0, 1}, "Crate"},    {{0, 1, 0}, {0, 0, 1}, "Zone"},
        {{-4, 1, 0}, {0, 0, 1}, "Ball"},       {{0, 0.5f, 0}, {0, -1, 0}, "Ground"},
        {{10, 0.5f, 0}, {0, 0, 1}, nullptr},   {{4, 0.5f, 40}, {0, 0, -1}, "Crate"},
        {{-20, 1, 12}, {1, 0, 0}, "Ball"},     {{4, 5, 20}, {0, -1, 0}, "Crate"},
    };
    for (const Case& c : cases) {
        for (float length : {45.0f, 500.0f}) {
            auto hit = physics->raycast(c.from, c.dir, length);
            SCOPED_TRACE(std::string(c.hit ? c.hit : "none") + " at " + std::to_string(length));
            if (!c.hit) {
                EXPECT_FALSE(hit);
                continue;
            }
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->object->name(), c.hit);
            auto far = physics->raycast(c.from, c.dir, 5000.0f);
            ASSERT_TRUE(far);
            EXPECT_EQ(far->object.get(), hit->object.get());
            EXPECT_NEAR(far->distance, hit->distance, 1e-3f);
            EXPECT_NEAR(glm::dot(far->normal, hit->normal), 1.0f, 1e-4f);
        }
    }
}

TEST_F(RaycastTest, ShortRaysNeverMissALargeGroundBoxNorASphere) {
    // Wheel rays: a few centimetres above a 2 km ground, anywhere on it.
    SceneObject& ground = object("Ground", {0, -0.5f, 0});
    box(ground, {2000, 1, 2000});
    int misses = 0;
    for (float z = -990.0f; z < 990.0f; z += 7.3f)
        for (float x : {0.0f, 0.8f, 500.0f, -987.0f}) {
            auto hit = physics->raycast({x, 0.06f, z}, {0, -1, 0}, 0.54f);
            if (!hit || std::abs(hit->point.y) > 1e-4f || hit->normal.y < 0.999f) ++misses;
        }
    EXPECT_EQ(misses, 0);
    SceneObject& ball = object("Ball", {0, 1, 10});
    ball.addComponent<SphereCollider>().radius = 0.5f;
    auto hit = physics->raycast({0, 1, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.get(), &ball);
    EXPECT_NEAR(hit->distance, 9.5f, 1e-4f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4f);
    EXPECT_FALSE(physics->raycast({0, 1, 10}, {0, 0, 1}, 0.2f));  // from inside: no hit
}

TEST_F(RaycastTest, StaticStyleAccessUsesTheCurrentWorld) {
    wall("Wall", 5, 0);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.object->name(), "Wall");
    EXPECT_EQ(Physics::world(), physics.get());
    physics.reset();
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}));
}

}  // namespace
}  // namespace rr::test
