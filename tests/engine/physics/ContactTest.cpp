// Trigger and collision events: counts, who hears them, switching off inside
// a zone, the rule for which pairs report, the collision matrix and the order.

#include <gmock/gmock.h>

#include "PhysicsTestSupport.h"

namespace rr::test {
namespace {

using ::testing::ElementsAre;

class ContactTest : public PhysicsFixture {
protected:
    // A 1 m box body at x = -3 sliding along +x at 5 m/s, its collider on a
    // child, through a 2 m trigger zone at the origin.
    SceneObject* car = nullptr;
    SceneObject* hull = nullptr;
    SceneObject* zone = nullptr;
    void crossing() {
        car = &object("Car", {-3, 0, 0});
        hull = &object("Hull", {0, 0, 0}, car);
        box(*hull);
        Rigidbody& b = body(*car, false);
        b.setVelocity({5, 0, 0});
        zone = &object("Zone");
        box(*zone, glm::vec3(2.0f), true);
        log(*zone, "zone");
        log(*car, "car");
        log(*hull, "hull");
    }
};

TEST_F(ContactTest, BodyCrossingAZoneEntersStaysEveryStepAndExitsOnce) {
    crossing();
    // Overlap from x = -1.5 to 1.5: 3 m at 0.1 m a step, about 30 steps.
    steps(100);
    for (const char* who : {"zone", "car", "hull"}) {
        const std::string me = who;
        const std::string other = me == "zone" ? "Hull" : "Zone";
        EXPECT_EQ(count(me + ":enter:" + other), 1u) << who;
        EXPECT_EQ(count(me + ":exit:" + other), 1u) << who;
        EXPECT_NEAR(double(count(me + ":stay:" + other)), 29.0, 2.0) << who;
    }
    // The pair's first collider (the hull, made first) hears first, then its
    // body's object, then the zone.
    ASSERT_GE(events.size(), 6u);
    EXPECT_THAT(std::vector<std::string>(events.begin(), events.begin() + 3),
                ElementsAre("hull:enter:Zone", "car:enter:Zone", "zone:enter:Hull"));
    EXPECT_THAT(std::vector<std::string>(events.end() - 3, events.end()),
                ElementsAre("hull:exit:Zone", "car:exit:Zone", "zone:exit:Hull"));
    EXPECT_GT(car->position().x, 5.0f);
}

TEST_F(ContactTest, SwitchingAZoneOffInsideSendsNoExitAndOnAgainEntersAgain) {
    crossing();
    steps(20);  // well inside
    ASSERT_EQ(count("zone:enter:Hull"), 1u);
    zone->setActive(false);
    steps(3);
    EXPECT_EQ(count("zone:exit:Hull"), 0u);
    EXPECT_EQ(count("car:exit:Zone"), 0u);
    const size_t staysBefore = count("car:stay:Zone");
    steps(2);
    EXPECT_EQ(count("car:stay:Zone"), staysBefore);  // nothing while off
    zone->setActive(true);
    steps(1);
    EXPECT_EQ(count("zone:enter:Hull"), 2u);
    EXPECT_EQ(count("car:enter:Zone"), 2u);
    steps(60);
    EXPECT_EQ(count("zone:exit:Hull"), 1u);  // the ordinary exit, once
}

TEST_F(ContactTest, DeactivatingTheBodyInsideSendsNoExitAndReactivatingEntersAgain) {
    crossing();
    steps(20);
    car->setActive(false);
    steps(2);
    EXPECT_EQ(count("zone:exit:Hull"), 0u);
    car->setActive(true);  // its velocity is gone: it stays inside
    steps(2);
    EXPECT_EQ(count("zone:enter:Hull"), 2u);
    EXPECT_EQ(count("zone:exit:Hull"), 0u);
}

TEST_F(ContactTest, DestroyingTheZoneInsideSendsNoExit) {
    crossing();
    steps(20);
    world.destroy(zone);
    steps(5);
    EXPECT_EQ(count("car:exit:Zone"), 0u);
    EXPECT_EQ(count("hull:exit:Zone"), 0u);
}

TEST_F(ContactTest, CollisionEnterReachesBothSidesAndTheBodyOnceWithTheContact) {
    SceneObject& ground = object("Ground", {0, -0.5f, 0});
    box(ground, {20, 1, 20});
    SceneObject& crate = object("Crate", {0, 2, 0});
    SceneObject& lid = object("Lid", {0, 0, 0}, &crate);
    box(lid);
    body(crate);
    ContactLog& g = log(ground, "ground");
    ContactLog& c = log(crate, "crate");
    log(lid, "lid");
    steps(150);  // falls 1.5 m, lands, comes to rest
    EXPECT_THAT(events, ElementsAre("ground:hit:Lid", "lid:hit:Ground", "crate:hit:Ground"));
    EXPECT_EQ(c.lastHit.collider.get(), ground.getComponent<Collider>());
    EXPECT_NEAR(c.lastHit.point.y, 0.0f, 0.05f);
    // The crate's normal points from the ground to it; it was falling at
    // about sqrt(2 g 1.5) = 5.4 m/s.
    EXPECT_GT(c.lastHit.normal.y, 0.99f);
    EXPECT_NEAR(c.lastHit.relativeVelocity.y, -5.4f, 0.3f);
    EXPECT_LT(g.lastHit.normal.y, -0.99f);
    EXPECT_NEAR(g.lastHit.relativeVelocity.y, 5.4f, 0.3f);
    EXPECT_NEAR(crate.position().y, 0.5f, 0.02f);
}

// Which pairs of overlapping colliders report, and as what.
struct PairCase {
    const char* name;
    int a, b;  // 0 static, 1 kinematic, 2 dynamic
    bool aTrigger, bTrigger;
    const char* expected;  // "trigger", "hit" or "none"
};

class PairRuleTest : public PhysicsFixture, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairRuleTest, OverlappingPairReportsByKind) {
    const PairCase& p = GetParam();
    auto make = [&](const char* name, int kind, bool trigger, float x) -> SceneObject& {
        SceneObject& o = object(name, {x, 0, 0});
        box(o, glm::vec3(1.0f), trigger);
        if (kind > 0) body(o, false, kind == 1);
        log(o, name);
        return o;
    };
    make("A", p.a, p.aTrigger, 0.0f);
    make("B", p.b, p.bTrigger, 0.6f);
    steps(2);
    const std::string want = p.expected;
    if (want == "none") {
        EXPECT_TRUE(events.empty()) << events.front();
    } else {
        const std::string ev = want == "trigger" ? "enter" : "hit";
        EXPECT_EQ(count("A:" + ev + ":B"), 1u);
        EXPECT_EQ(count("B:" + ev + ":A"), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PairRuleTest,
    ::testing::Values(PairCase{"dynamic_static", 2, 0, false, false, "hit"},
                      PairCase{"dynamic_static_trigger", 2, 0, false, true, "trigger"},
                      PairCase{"dynamic_trigger_dynamic", 2, 2, true, false, "trigger"},
                      PairCase{"kinematic_static_trigger", 1, 0, false, true, "trigger"},
                      PairCase{"kinematic_trigger_kinematic", 1, 1, true, false, "trigger"},
                      PairCase{"kinematic_dynamic", 1, 2, false, false, "hit"},
                      PairCase{"kinematic_static", 1, 0, false, false, "none"},
                      PairCase{"kinematic_kinematic", 1, 1, false, false, "none"},
                      PairCase{"static_trigger_static", 0, 0, true, false, "none"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContactTest, CollidersOfOneBodyNeverReportEachOther) {
    SceneObject& b = object("Body");
    SceneObject& shell = object("Shell", {}, &b);
    SceneObject& sensor = object("Sensor", {0.3f, 0, 0}, &b);
    box(shell);
    box(sensor, glm::vec3(1.0f), true);
    body(b, false);
    log(shell, "shell");
    log(sensor, "sensor");
    steps(3);
    EXPECT_TRUE(events.empty());
}

TEST_F(ContactTest, IgnoredLayersNeitherCollideNorTrigger) {
    physics->ignoreLayerCollision(8, 9);
    SceneObject& ground = object("Ground", {0, -0.5f, 0});
    ground.setLayer(9);
    box(ground, {20, 1, 20});
    SceneObject& zone = object("Zone", {0, 1, 0});
    zone.setLayer(9);
    box(zone, glm::vec3(2.0f), true);
    log(zone, "zone");
    SceneObject& crate = object("Crate", {0, 2, 0});
    crate.setLayer(8);
    box(crate);
    body(crate);
    log(crate, "crate");
    steps(60);
    EXPECT_TRUE(events.empty());
    EXPECT_LT(crate.position().y, -1.0f);  // fell through the ground
    EXPECT_TRUE(physics->isLayerCollisionIgnored(9, 8));

    // Allowed again, a new crate lands.
    physics->ignoreLayerCollision(8, 9, false);
    SceneObject& second = object("Second", {3, 2, 0});
    second.setLayer(8);
    box(second);
    body(second);
    steps(100);
    EXPECT_NEAR(second.position().y, 0.5f, 0.02f);
    EXPECT_THROW(physics->ignoreLayerCollision(-1, 3), std::out_of_range);
}

TEST_F(ContactTest, ALayerChangedAtRunTimeTakesEffectAtTheNextStep) {
    physics->ignoreLayerCollision(0, 5);
    SceneObject& ground = object("Ground", {0, -0.5f, 0});
    box(ground, {20, 1, 20});
    SceneObject& crate = object("Crate", {0, 0.6f, 0});
    box(crate);
    body(crate);
    log(crate, "crate");
    steps(60);
    ASSERT_EQ(count("crate:hit:Ground"), 1u);
    ground.setLayer(5);
    steps(1);
    ground.setLayer(0);
    steps(30);
    EXPECT_EQ(count("crate:hit:Ground"), 2u);  // the pair went and came back
    EXPECT_NEAR(crate.position().y, 0.5f, 0.02f);
}

TEST_F(ContactTest, EnterEventsOfOneStepComeInColliderCreationOrder) {
    // Zones made in the order C, A, B, all overlapping a body that arrives at once.
    for (const char* name : {"C", "A", "B"}) {
        SceneObject& z = object(name);
        box(z, glm::vec3(3.0f), true);
    }
    SceneObject& probe = object("Probe", {10, 0, 0});
    box(probe);
    body(probe, false, true);
    log(probe, "probe");
    steps(1);
    probe.setPosition({0, 0, 0});
    steps(1);
    EXPECT_THAT(events, ElementsAre("probe:enter:C", "probe:enter:A", "probe:enter:B"));
}

TEST_F(ContactTest, CallbacksThatDestroyOrSwitchOffWhatTheyMeetAreSafe) {
    // A zone that switches off each visitor and one that destroys it.
    struct Bouncer : Component {
        bool destroyIt = false;
        void onTriggerEnter(Collider& other) override {
            if (destroyIt)
                world().destroy(&other.object().root());
            else
                other.object().root().setActive(false);
        }
    };
    SceneObject& gate = object("Gate", {-2, 0, 0});
    box(gate, glm::vec3(1.0f), true);
    gate.addComponent<Bouncer>();
    SceneObject& pit = object("Pit", {2, 0, 0});
    box(pit, glm::vec3(1.0f), true);
    pit.addComponent<Bouncer>().destroyIt = true;
    log(gate, "gate");
    log(pit, "pit");
    std::vector<SceneObject*> visitors;
    for (int i = 0; i < 4; ++i) {
        SceneObject& v = object("V" + std::to_string(i), {i < 2 ? -2.0f : 2.0f, 0, 0.1f * i});
        SceneObject& shell = object("Shell", {}, &v);
        box(shell, glm::vec3(0.5f));
        body(v, false);
        log(v, "v");
        visitors.push_back(&v);
    }
    steps(3);
    EXPECT_FALSE(visitors[0]->activeSelf());
    EXPECT_FALSE(visitors[1]->activeSelf());
    EXPECT_EQ(world.find("V2"), nullptr);
    EXPECT_EQ(count("gate:exit:Shell") + count("pit:exit:Shell"), 0u);
    EXPECT_EQ(physics->bodyCount(), 0u);
    EXPECT_EQ(physics->colliderCount(), 2u);  // the two zones
}

}  // namespace
}  // namespace rr::test
