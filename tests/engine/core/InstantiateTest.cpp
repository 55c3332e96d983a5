// instantiate(): deep copies of object trees, their references and their wake-up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "CoreTestSupport.h"

namespace rr::test {
namespace {

using testing::ElementsAre;

// Copies template trees with instantiate and compares the copy with its source field by field.
// Stop and Holder carry the kinds of data a copy has to handle, and their describe functions name
// the fields that take part. The fixture registers Holder and opens a dormant scene for templates,
// from which the tests make copies in the active scene. They then look at remapped references, the
// moment of waking, the pose seen in awake, and what is left after a copy that fails.
struct Stop {
    static constexpr const char* kRecordName = "Stop";
    Ref<SceneObject> at;
    float wait = 0.0f;
    static void describe(TypeBuilder<Stop>& t) {
        t.field("at", &Stop::at).field("wait", &Stop::wait);
    }
};

// Has plain values, a string, a list, references to objects and to a component, a list of
// references and a nested record, so one copy exercises each of these.
struct Holder : Component {
    float speed = 0.0f;
    std::string label;
    std::vector<int> lanes;
    Ref<SceneObject> target;
    Ref<SceneObject> outside;
    Ref<Holder> partner;
    std::vector<Ref<SceneObject>> waypoints;
    Stop stop;
    // Not listed in describe. The start value of -1 differs from the positions used in the tests,
    // so a copy whose awake did not run is noticed.
    glm::vec3 seenInAwake{-1.0f};
    void awake() override { seenInAwake = object().position(); }
    static void describe(TypeBuilder<Holder>& t) {
        t.field("speed", &Holder::speed)
            .field("label", &Holder::label)
            .field("lanes", &Holder::lanes)
            .field("target", &Holder::target)
            .field("outside", &Holder::outside)
            .field("partner", &Holder::partner)
            .field("waypoints", &Holder::waypoints)
            .field("stop", &Holder::stop);
    }
};

// Not added to the registry, unlike Holder, so a copy that meets it has to give up.
struct Unlisted : Component {};

// True when each coordinate differs by less than 1e-4; the comparison is absolute, which suits the
// small positions used here.
bool near(const glm::vec3& a, const glm::vec3& b) {
    return glm::all(glm::epsilonEqual(a, b, 1e-4f));
}
// A quaternion and its negative are the same rotation, hence the absolute value. For unit
// quaternions the dot product is the cosine of half the angle between them, so a limit of 1 - 1e-5
// lets about half a degree pass.
bool sameRotation(const glm::quat& a, const glm::quat& b) {
    return std::abs(glm::dot(a, b)) > 1.0f - 1e-5f;
}

class InstantiateTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The registry is global while SetUp runs before each test, so Holder is added again
        // whenever several tests share a process.
        TypeRegistry::global().add<Holder>("Holder");
        world.createScene("Level", 1);
        prefabs = &world.createScene("Prefabs", -1, true);
    }
    // A template tree in a dormant scene, as a prefab is:
    //   Car (Holder) / Body (Holder, disabled) / Lamp (inactive)
    SceneObject& makeTemplate(SceneObject& other) {
        SceneObject& car = world.createObject("Car", nullptr, prefabs);
        car.setTag("Player");
        car.setLayer(5);
        car.setLocalPosition({1, 2, 3});
        car.setLocalEulerAngles({0, 90, 0});
        car.setLocalScale({2, 2, 2});
        SceneObject& body = world.createObject("Body", &car);
        SceneObject& lamp = world.createObject("Lamp", &body);
        lamp.setActive(false);
        Holder& h = car.addComponent<Holder>();
        Holder& b = body.addComponent<Holder>();
        b.setEnabled(false);
        h.speed = 3.5f;
        h.label = "red";
        h.lanes = {1, 2};
        // References lead down from Car to Body and, further below, back up from Body to Car, so a
        // remap that handles just one direction is caught.
        h.target = body;
        h.outside = other;
        h.partner = &b;
        // Mixes the root itself, an object outside the tree and an inactive grandchild, so each
        // element has to be resolved on its own and keep its place.
        h.waypoints = {car, other, lamp};
        h.stop = {body, 2.0f};
        b.partner = &h;
        b.target = car;
        return car;
    }
    Scene* prefabs = nullptr;
};

TEST_F(InstantiateTest, CopiesTheTreeWithItsFieldsAndRemapsReferencesInsideIt) {
    SceneObject& other = world.createObject("Other");
    SceneObject& tmpl = makeTemplate(other);
    SceneObject& copy = world.instantiate(tmpl);

    ASSERT_NE(&copy, &tmpl);
    EXPECT_EQ(copy.scene(), world.activeScene()) << "a copy of a prefab lands in the active scene";
    EXPECT_TRUE(copy.activeInHierarchy());
    EXPECT_EQ(copy.name(), "Car");
    EXPECT_EQ(copy.tag(), "Player");
    EXPECT_EQ(copy.layer(), 5);
    EXPECT_TRUE(near(copy.localPosition(), {1, 2, 3}));
    // Compared with the template's rotation and not with the angles, which leaves the Euler
    // convention out of this test.
    EXPECT_TRUE(sameRotation(copy.localRotation(), tmpl.localRotation()));
    EXPECT_TRUE(near(copy.localScale(), {2, 2, 2}));
    ASSERT_EQ(copy.childCount(), 1u);
    SceneObject& body = *copy.child(0);
    ASSERT_EQ(body.childCount(), 1u);
    SceneObject& lamp = *body.child(0);
    EXPECT_EQ(body.name(), "Body");
    EXPECT_FALSE(lamp.activeSelf());

    Holder& h = *copy.getComponent<Holder>();
    Holder& b = *body.getComponent<Holder>();
    EXPECT_FALSE(b.enabled());
    EXPECT_EQ(h.speed, 3.5f);
    EXPECT_EQ(h.label, "red");
    EXPECT_THAT(h.lanes, ElementsAre(1, 2));
    // The references are checked against the new objects: the template's Body has the same name,
    // so a check by name would miss a reference that was not remapped.
    EXPECT_EQ(h.target, &body);
    EXPECT_EQ(h.outside, &other) << "a reference out of the tree is kept";
    EXPECT_EQ(h.partner, &b);
    ASSERT_EQ(h.waypoints.size(), 3u);
    EXPECT_EQ(h.waypoints[0], &copy);
    EXPECT_EQ(h.waypoints[1], &other);
    EXPECT_EQ(h.waypoints[2], &lamp);
    EXPECT_EQ(h.stop.at, &body);
    EXPECT_EQ(h.stop.wait, 2.0f);
    EXPECT_EQ(b.partner, &h);
    EXPECT_EQ(b.target, &copy);

    // The template is untouched.
    Holder& th = *tmpl.getComponent<Holder>();
    // A remap that wrote into the source would leave the template pointing into the copy.
    EXPECT_EQ(th.target, tmpl.child(0));
    EXPECT_EQ(th.partner, tmpl.child(0)->getComponent<Holder>());
    EXPECT_FALSE(tmpl.activeInHierarchy());
}

TEST_F(InstantiateTest, CopyWakesAtOnceAndStartsNextFrame) {
    SceneObject& tmpl = world.createObject("Cone", nullptr, prefabs);
    addProbe(tmpl, "cone");
    addProbe(world.createObject("Tip", &tmpl), "tip");
    // A disabled component wakes without onEnable. It is added after Tip's probe yet wakes before
    // it, because an object's own components come before its children.
    addProbe(tmpl, "spare", false);
    EXPECT_THAT(entries(), testing::IsEmpty()) << "templates never wake";

    SceneObject& director = world.createObject("Director");
    Script& script = director.addComponent<Script>();
    size_t afterCall = 0;
    script.at(2, [&] {
        world.instantiate(tmpl);
        // The mark is the number of entries so far. Two for cone, one for spare and two for tip
        // make 5, taken before the rest of the frame can add more.
        afterCall = journal().mark();
    });
    world.frames(3);
    EXPECT_THAT(entries(0, 2), ElementsAre("cone.awake", "cone.onEnable", "spare.awake",
                                           "tip.awake", "tip.onEnable"));
    EXPECT_EQ(afterCall, 5u) << "awake and onEnable ran inside instantiate";
    EXPECT_THAT(entries(0, 3), ElementsAre("cone.start", "tip.start"));
}

TEST_F(InstantiateTest, PoseOverloadPlacesTheCopyInWorldSpaceBeforeItWakes) {
    SceneObject& tmpl = world.createObject("Cone", nullptr, prefabs);
    // The template's own position must give way to the pose passed in, so it is set to something
    // clearly different.
    tmpl.setLocalPosition({5, 5, 5});
    tmpl.addComponent<Holder>();
    SceneObject& parent = world.createObject("Parent");
    parent.setPosition({10, 0, 0});
    parent.setEulerAngles({0, 90, 0});
    // The turn and scale make world and local poses differ: if pos were taken as local, the copy's
    // height would come out as 4 instead of 2.
    parent.setLocalScale({2, 2, 2});

    const glm::vec3 pos{1, 2, 3};
    const glm::quat rot = eulerToQuat({10, 20, 30});
    for (SceneObject* under : {static_cast<SceneObject*>(nullptr), &parent}) {
        SCOPED_TRACE(under ? "under a parent" : "as a root");
        SceneObject& copy = world.instantiate(tmpl, pos, rot, under);
        EXPECT_EQ(copy.parent(), under);
        EXPECT_TRUE(near(copy.position(), pos));
        EXPECT_TRUE(sameRotation(copy.rotation(), rot));
        // awake recorded the position, so this fails if the pose is applied only after waking.
        EXPECT_TRUE(near(copy.getComponent<Holder>()->seenInAwake, pos));
    }
}

TEST_F(InstantiateTest, UnregisteredComponentStopsTheCopyWithNothingLeftBehind) {
    SceneObject& tmpl = world.createObject("Odd", nullptr, prefabs);
    // Would write to the journal if part of the copy woke before the error was noticed.
    addProbe(world.createObject("Inner", &tmpl), "inner");
    // The offending component sits at the deepest level, so the copy cannot stop at the root, and
    // the message has to give the whole path.
    world.createObject("Deeper", tmpl.child(0)).addComponent<Unlisted>();
    const size_t before = world.objectCount();
    try {
        world.instantiate(tmpl);
        FAIL() << "expected a ContentError";
    } catch (const ContentError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("Odd/Inner/Deeper"));
    }
    // The same count as before means that no half-made object stays in the world.
    EXPECT_EQ(world.objectCount(), before);
    EXPECT_THAT(entries(), testing::IsEmpty());
}

}  // namespace
}  // namespace rr::test
