// Transforms: local and world pose through a hierarchy, Euler angles, re-parenting.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include <cmath>

#include "CoreTestSupport.h"

namespace rr::test {
namespace {

testing::AssertionResult near(const glm::vec3& got, const glm::vec3& want, float eps = 1e-4f) {
    if (glm::all(glm::epsilonEqual(got, want, eps))) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x << ", "
           << want.y << ", " << want.z << ")";
}
// Same rotation, to about 0.006 degrees: the turned axes agree.
testing::AssertionResult sameRotation(const glm::quat& a, const glm::quat& b) {
    for (glm::vec3 axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)})
        if (glm::length(a * axis - b * axis) > 1e-4f)
            return testing::AssertionFailure()
                   << "rotations differ by " << glm::degrees(glm::length(a * axis - b * axis))
                   << " degrees";
    return testing::AssertionSuccess();
}

class TransformTest : public CoreTest {};

TEST_F(TransformTest, WorldPoseComposesDownTheHierarchyAndSettersInvertIt) {
    SceneObject& parent = world.createObject("Parent");
    parent.setLocalPosition({10, 0, 0});
    parent.setLocalEulerAngles({0, 90, 0});  // yaw right: local +x points to world -z
    parent.setLocalScale({2, 2, 2});
    SceneObject& child = world.createObject("Child", &parent);
    child.setLocalPosition({1, 0, 0});
    child.setLocalEulerAngles({0, 90, 0});

    EXPECT_TRUE(near(child.position(), {10, 0, -2}));
    EXPECT_TRUE(sameRotation(child.rotation(), eulerToQuat({0, 180, 0})));
    EXPECT_TRUE(near(child.forward(), {0, 0, -1}));
    EXPECT_TRUE(near(child.lossyScale(), {2, 2, 2}));
    EXPECT_TRUE(near(child.transformPoint({0, 0, 1}), {10, 0, -4}));
    EXPECT_TRUE(near(child.inverseTransformPoint({10, 0, -4}), {0, 0, 1}));

    child.setPosition({4, 5, 6});
    child.setRotation(eulerToQuat({0, 45, 0}));
    EXPECT_TRUE(near(child.position(), {4, 5, 6}));
    EXPECT_TRUE(
        near(child.localPosition(), {-3.0f, 2.5f, -3.0f}));  // (4-10, 5, 6) unturned, halved
    EXPECT_TRUE(sameRotation(child.rotation(), eulerToQuat({0, 45, 0})));
    EXPECT_TRUE(sameRotation(child.localRotation(), eulerToQuat({0, -45, 0})));
}

TEST_F(TransformTest, EulerAnglesApplyRollThenPitchThenYaw) {
    // Pitch 90 then yaw 90: the nose points down; the right side, turned by
    // the yaw only, points to world -z. The other order would point it up.
    SceneObject& o = world.createObject("O");
    o.setEulerAngles({90, 90, 0});
    EXPECT_TRUE(near(o.forward(), {0, -1, 0}));
    EXPECT_TRUE(near(o.right(), {0, 0, -1}));
    o.setEulerAngles({0, 0, 90});  // roll only: the right side points up
    EXPECT_TRUE(near(o.right(), {0, 1, 0}));
}

TEST_F(TransformTest, EulerAnglesReadBackWrappedToAFullTurn) {
    struct Case {
        glm::vec3 set;
        glm::vec3 read;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{-30, -90, -10}, {330, 270, 350}},
        {{0, 370, 720}, {0, 10, 0}},
        {{89, 10, 20}, {89, 10, 20}},
        {{90, 30, 0}, {90, 30, 0}},     // looking straight down: yaw is kept
        {{270, 30, 0}, {270, 30, 0}},   // straight up
        {{120, 0, 0}, {60, 180, 180}},  // past the vertical: the same rotation, named the short way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set.x << ", " << c.set.y << ", " << c.set.z);
        SceneObject& o = world.createObject("O");
        o.setLocalEulerAngles(c.set);
        EXPECT_TRUE(near(o.localEulerAngles(), c.read, 1e-3f));
        EXPECT_TRUE(sameRotation(eulerToQuat(o.localEulerAngles()), eulerToQuat(c.set)));
        // Under a turned parent the world angles still read back.
        SceneObject& parent = world.createObject("P");
        parent.setEulerAngles({15, 25, 35});
        o.setParent(&parent);
        o.setEulerAngles(c.set);
        EXPECT_TRUE(near(o.eulerAngles(), c.read, 1e-3f));
    }
}

TEST_F(TransformTest, EulerAnglesCloseToVerticalStillNameTheSameRotation) {
    // A camera looking almost straight down, rolled: yaw and roll nearly share
    // an axis here, and the pitch must not be read from its sine.
    const glm::vec3 cases[] = {{89.2f, 30, 90},  {89.5f, 30, 20},   {89.9f, 123, 90},
                               {89.99f, 10, 45}, {90.5f, 30, 90},   {269.5f, 30, 90},
                               {270.3f, 10, 45}, {-89.7f, 200, 300}};
    for (const glm::vec3& set : cases) {
        SCOPED_TRACE(testing::Message() << set.x << ", " << set.y << ", " << set.z);
        const glm::quat q = eulerToQuat(set);
        const glm::vec3 read = quatToEuler(q);
        EXPECT_TRUE(sameRotation(eulerToQuat(read), q));
        const float pitch = std::abs(std::remainder(set.x, 360.0f)) > 90.0f
                                ? 180.0f - set.x
                                : set.x;  // past vertical it reads back the short way
        EXPECT_NEAR(std::remainder(read.x - pitch, 360.0f), 0.0f, 1e-3f);
    }
}

TEST_F(TransformTest, SetParentKeepsTheWorldPoseOrTheLocalOneAsAsked) {
    for (bool keepWorld : {true, false}) {
        SCOPED_TRACE(keepWorld ? "keep world pose" : "keep local pose");
        SceneObject& newParent = world.createObject("NewParent");
        newParent.setPosition({0, 10, 0});
        newParent.setEulerAngles({0, 90, 0});
        newParent.setLocalScale({2, 2, 2});
        SceneObject& oldParent = world.createObject("OldParent");
        oldParent.setPosition({5, 0, 0});
        SceneObject& o = world.createObject("O", &oldParent);
        o.setLocalPosition({1, 2, 3});
        o.setLocalEulerAngles({0, 30, 0});
        o.setLocalScale({3, 3, 3});
        const glm::vec3 worldPos = o.position();
        const glm::quat worldRot = o.rotation();

        o.setParent(&newParent, keepWorld);
        EXPECT_EQ(o.parent(), &newParent);
        EXPECT_EQ(newParent.child(0), &o);
        EXPECT_EQ(oldParent.childCount(), 0u);
        if (keepWorld) {
            EXPECT_TRUE(near(o.position(), worldPos));
            EXPECT_TRUE(sameRotation(o.rotation(), worldRot));
            EXPECT_TRUE(near(o.lossyScale(), {3, 3, 3}));
        } else {
            EXPECT_TRUE(near(o.localPosition(), {1, 2, 3}));
            EXPECT_TRUE(near(o.position(), newParent.transformPoint({1, 2, 3})));
            EXPECT_TRUE(near(o.lossyScale(), {6, 6, 6}));
        }

        // Back to a root of the scene.
        const glm::vec3 before = o.position();
        o.setParent(nullptr, true);
        EXPECT_EQ(o.parent(), nullptr);
        EXPECT_EQ(o.scene(), world.activeScene());
        EXPECT_TRUE(near(o.position(), before));
        EXPECT_TRUE(near(o.localPosition(), before));
    }
}

TEST_F(TransformTest, ChildrenFollowEveryMoveOfAnAncestor) {
    SceneObject& a = world.createObject("A");
    SceneObject& b = world.createObject("B", &a);
    SceneObject& c = world.createObject("C", &b);
    b.setLocalPosition({0, 0, 1});
    c.setLocalPosition({0, 0, 1});
    EXPECT_TRUE(near(c.position(), {0, 0, 2}));

    a.setPosition({5, 0, 0});
    EXPECT_TRUE(near(a.position(), {5, 0, 0}));  // read the parent alone first
    a.setLocalEulerAngles({0, 90, 0});
    EXPECT_TRUE(near(b.position(), {6, 0, 0}));
    b.setLocalPosition({0, 0, 2});
    a.translate({0, 1, 0}, true);
    EXPECT_TRUE(near(c.position(), {8, 1, 0}));

    // A subtree moved under a moved parent follows its new parent.
    SceneObject& d = world.createObject("D");
    d.setPosition({0, 0, -50});
    EXPECT_TRUE(near(c.position(), {8, 1, 0}));
    b.setParent(&d, false);
    EXPECT_TRUE(near(c.position(), {0, 0, -47}));
    d.setPosition({0, 0, 0});
    EXPECT_TRUE(near(c.position(), {0, 0, 3}));
}

TEST_F(TransformTest, ObjectCannotBecomeItsOwnDescendant) {
    SceneObject& a = world.createObject("A");
    SceneObject& b = world.createObject("B", &a);
    b.setParent(&b);
    a.setParent(&b);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_TRUE(logged({"cannot make 'A' a child of its own descendant"}));
}

}  // namespace
}  // namespace rr::test
