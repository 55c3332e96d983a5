// The parking autopilot on the demo drive's open ground: the real car and its
// on-screen controls, a stand-in for the parking controller (the autopilot
// reads the controller by its fields' names only), bays between parked
// boxes, a boom that opens on a timer and a route of forward and reverse
// legs. What is checked is what a player would see: the car ends in the
// bay, touching its target, having touched nothing else.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Button.h"
#include "engine/vehicle/CarController.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/autopilot/ParkingRoute.h"
#include "tests/scenarios/ScenarioFixture.h"

namespace rr {
namespace {

// What the autopilot reads of a parking controller, and no more.
class StandInParkingController : public Component {
public:
    Ref<SceneObject> currentVehicle, controllerBtnsUI, gearUpBtn, gearDownBtn;
    bool missionCompleted = false;
    static void describe(TypeBuilder<StandInParkingController>& t) {
        t.field("currentVehicle", &StandInParkingController::currentVehicle)
            .field("controllerBtnsUI", &StandInParkingController::controllerBtnsUI)
            .field("gearUpBtn", &StandInParkingController::gearUpBtn)
            .field("gearDownBtn", &StandInParkingController::gearDownBtn)
            .field("missionCompleted", &StandInParkingController::missionCompleted);
    }
};

// On the car: the bay's target completes, anything else solid is a hit.
class HitCounter : public Component {
public:
    Ref<StandInParkingController> controller;
    std::vector<std::string> hits;
    void onCollisionEnter(const Collision& c) override {
        SceneObject* other = c.other.get();
        if (!other) return;
        if (other->tag() == "park") {
            if (controller) controller->missionCompleted = true;
        } else if (other->tag() == "parkinghurdle") {
            hits.push_back(other->name());
        }
    }
};

// A boom across the way, hinged at its left end: closed, then open for
// `open` seconds every `cycle`, turned towards its open marker at 120 °/s.
class TestBoom : public Component {
public:
    Ref<SceneObject> pole, upper, lower;
    float open = 5.0f, cycle = 8.0f;
    void update() override {
        const float t = std::fmod(static_cast<float>(world().time().time), cycle);
        const SceneObject* to = t < cycle - open ? lower.get() : upper.get();
        const glm::quat a = pole->localRotation(), b = to->localRotation();
        const float angle = glm::degrees(glm::angle(glm::inverse(a) * b));
        const float step = 120.0f * world().time().deltaTime;
        pole->setLocalRotation(angle <= step ? b : glm::slerp(a, b, step / angle));
    }
};

void registerStandIns() {
    TypeRegistry& r = TypeRegistry::global();
    if (!r.find("StandInParkingController"))
        r.add<StandInParkingController>("StandInParkingController");
    if (!r.find("HitCounter")) r.add<HitCounter>("HitCounter");
    if (!r.find("TestBoom")) r.add<TestBoom>("TestBoom");
}

ParkingWaypoint at(float x, float z, bool reverse = false, float speed = 6.0f) {
    ParkingWaypoint w;
    w.position = {x, 0.0f, z};
    w.reverse = reverse;
    w.speed = speed;
    return w;
}
// Points on a circle round (cx, cz) from one compass bearing to another.
void arc(std::vector<ParkingWaypoint>& out, float cx, float cz, float r, float from, float to,
         bool reverse, float speed) {
    const int steps = static_cast<int>(std::ceil(std::abs(to - from) / 10.0f));
    for (int i = 0; i <= steps; ++i) {
        const float a = glm::radians(from + (to - from) * static_cast<float>(i) / static_cast<float>(steps));
        out.push_back(at(cx + r * std::sin(a), cz + r * std::cos(a), reverse, speed));
    }
}

class ParkingAutopilotTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        registerStandIns();
        play(R"([{"do": "setStore", "values": {"SoundSetting": 0, "MusicSetting": 0}},
                 {"do": "loadScene", "scene": "DemoDrive"}, {"do": "advance", "frames": 2}])");
        World& w = world();
        car = w.find("Car");
        ASSERT_NE(car, nullptr);
        // The demo's island is in the way of the bays below.
        if (SceneObject* island = w.find("Track/Island")) island->setActive(false);
        SceneObject& c = w.createObject("ParkingController", nullptr, car->root().scene());
        controller = &c.addComponent<StandInParkingController>();
        controller->currentVehicle = Ref<SceneObject>(car);
        controller->controllerBtnsUI = Ref<SceneObject>(w.find("Controls"));
        counter = &car->addComponent<HitCounter>();
        counter->controller = Ref<StandInParkingController>(controller);
    }
    World& world() { return game().world(); }
    SceneObject& solid(const std::string& name, glm::vec3 p, glm::vec3 size, const char* tag) {
        SceneObject& o = world().createObject(name, nullptr, car->root().scene());
        o.setTag(tag);
        o.setPosition(p);
        o.addComponent<BoxCollider>().size = size;
        return o;
    }
    // A bay facing `east` (or north), 3 m wide and 5.6 m long, between two
    // parked cars, with its target inside the far end.
    void bay(float x, float z, bool east) {
        const glm::vec3 car3 = east ? glm::vec3(4.2f, 1.5f, 1.8f) : glm::vec3(1.8f, 1.5f, 4.2f);
        const glm::vec3 side = east ? glm::vec3(0, 0, 3) : glm::vec3(3, 0, 0);
        const glm::vec3 centre{x, 0.75f, z};
        solid("ParkedLeft", centre + side, car3, "parkinghurdle");
        solid("ParkedRight", centre - side, car3, "parkinghurdle");
        const glm::vec3 along = east ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1);
        solid("Target", centre + along * 2.5f + glm::vec3(0, 0.1f, 0),
              east ? glm::vec3(0.3f, 1.1f, 1.6f) : glm::vec3(1.6f, 1.1f, 0.3f), "park");
        bayCentre = {x, z};
        bayEast = east;
    }
    ParkingAutopilot& autopilot(std::vector<ParkingWaypoint> points, bool careless = false) {
        SceneObject& r = world().createObject("ParkingRoute", nullptr, car->root().scene());
        r.addComponent<ParkingRoute>().waypoints = std::move(points);
        SceneObject& a = world().createObject("ParkingAutopilot", nullptr, car->root().scene());
        auto& pilot = a.addComponent<ParkingAutopilot>();
        pilot.controllerType = "StandInParkingController";
        pilot.careless = careless;
        pilot.on = true;
        return pilot;
    }
    bool runUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
            if (done()) return true;
            game().runFrames(1);
        }
        return done();
    }
    // The car wholly inside the bay and square to it.
    void expectInTheBay() {
        const glm::vec3 p = car->position();
        const glm::vec3 f = car->forward();
        const float across = bayEast ? p.z - bayCentre.y : p.x - bayCentre.x;
        const float along = bayEast ? p.x - bayCentre.x : p.z - bayCentre.y;
        EXPECT_LT(std::abs(across), 0.45f) << "across the bay";
        EXPECT_LT(std::abs(along), 2.8f - 2.1f + 0.05f) << "along the bay";
        EXPECT_GT(std::abs(bayEast ? f.x : f.z), 0.97f) << "square to the bay";
    }

    SceneObject* car = nullptr;
    StandInParkingController* controller = nullptr;
    HitCounter* counter = nullptr;
    glm::vec2 bayCentre{0.0f};
    bool bayEast = false;
};

// The car starts at (-12, -25) facing north.
TEST_F(ParkingAutopilotTest, DrivesStraightIntoABayAndTouchesTheTarget) {
    bay(-12, 0, false);
    std::vector<ParkingWaypoint> route = {at(-12, -15), at(-12, -5), at(-12, 1.5)};
    route.back().action = "bay";
    ParkingAutopilot& pilot = autopilot(route);
    ASSERT_TRUE(runUntil([&] { return pilot.state == "done" || pilot.state == "error"; }, 60))
        << pilot.state << " " << pilot.doing;
    EXPECT_EQ(pilot.state, "done");
    EXPECT_TRUE(counter->hits.empty()) << counter->hits.front();
    expectInTheBay();
    EXPECT_GT(pilot.driveSeconds, 3.0f);
}

// Past the bay, stop, reverse gear, round a 6 m arc backwards into it: the
// semi-automatic gearbox takes its gear from the gear button shown.
TEST_F(ParkingAutopilotTest, ReversesIntoABayWithTheGearButtonsAndTouchesNothingElse) {
    CarController& c = *car->getComponent<CarController>();
    c.semiAutomatic = true;
    SceneObject& up = world().createObject("GearUp", world().find("Controls"));
    SceneObject& down = world().createObject("GearDown", world().find("Controls"));
    down.setActive(false);
    // As the parking screen's pair: one shown at a time, each switching to the other.
    up.addComponent<Button>().onClick.push_back(UiCall::code([&] {
        c.GearReverse();
        up.setActive(false);
        down.setActive(true);
    }));
    down.addComponent<Button>().onClick.push_back(UiCall::code([&] {
        c.GearForward();
        down.setActive(false);
        up.setActive(true);
    }));
    controller->gearUpBtn = Ref<SceneObject>(&up);
    controller->gearDownBtn = Ref<SceneObject>(&down);
    bay(-5.7f, -6, true);
    std::vector<ParkingWaypoint> route = {at(-12, -18), at(-12, 0)};
    arc(route, -6, 0, 6, 270, 180, true, 4);
    route.push_back(at(-4.5f, -6, true, 4));
    route.push_back(at(-3.4f, -6, true, 4));
    route.back().action = "bay";
    ParkingAutopilot& pilot = autopilot(route);
    ASSERT_TRUE(runUntil([&] { return pilot.state == "done" || pilot.state == "error"; }, 90))
        << pilot.state << " " << pilot.doing;
    EXPECT_EQ(pilot.state, "done");
    EXPECT_TRUE(counter->hits.empty()) << counter->hits.front();
    EXPECT_EQ(pilot.gearChanges, 1);
    EXPECT_EQ(c.gear(), -1);
    expectInTheBay();
    EXPECT_LT(car->forward().x, -0.97f);  // reversed in: facing out of the bay
}

// The automatic gearbox: the brake pedal held at a standstill reverses.
TEST_F(ParkingAutopilotTest, ReversesWithTheAutomaticGearboxOnThePedals) {
    car->getComponent<CarController>()->semiAutomatic = false;
    bay(-5.7f, -6, true);
    std::vector<ParkingWaypoint> route = {at(-12, -18), at(-12, 0)};
    arc(route, -6, 0, 6, 270, 180, true, 4);
    route.push_back(at(-3.4f, -6, true, 4));
    route.back().action = "bay";
    ParkingAutopilot& pilot = autopilot(route);
    ASSERT_TRUE(runUntil([&] { return pilot.state == "done" || pilot.state == "error"; }, 90))
        << pilot.state << " " << pilot.doing;
    EXPECT_EQ(pilot.state, "done");
    EXPECT_TRUE(counter->hits.empty()) << counter->hits.front();
    expectInTheBay();
}

// Waits at the boom until it has just come up, then goes through; the
// careless detour clips a cone on the way and still parks.
TEST_F(ParkingAutopilotTest, WaitsForAFreshOpeningAndTheCarelessDetourClipsItsObstacle) {
    SceneObject& gate = world().createObject("Gate", nullptr, car->root().scene());
    gate.setPosition({-12, 0, -8});
    SceneObject& pole = world().createObject("Pole", &gate);
    pole.setLocalPosition({-2.3f, 1.0f, 0});
    pole.setTag("parkinghurdle");
    auto& boom = pole.addComponent<BoxCollider>();
    boom.size = {4.6f, 0.16f, 0.16f};
    boom.center = {2.3f, 0, 0};
    SceneObject& upper = world().createObject("UpperPoint", &gate);
    upper.setLocalPosition({-2.3f, 1.0f, 0});
    upper.setLocalRotation(glm::quat(glm::radians(glm::vec3(0, 0, 80))));
    SceneObject& lower = world().createObject("LowerPoint", &gate);
    lower.setLocalPosition({-2.3f, 1.0f, 0});
    auto& timer = gate.addComponent<TestBoom>();
    timer.pole = Ref<SceneObject>(&pole);
    timer.upper = Ref<SceneObject>(&upper);
    timer.lower = Ref<SceneObject>(&lower);
    solid("Cone", {-10.4f, 0.4f, -19}, {0.4f, 0.8f, 0.4f}, "parkinghurdle");
    bay(-12, 4, false);

    std::vector<ParkingWaypoint> route = {at(-11.3f, -20), at(-12, -16), at(-12, -11.5)};
    route[0].only = "careless";
    route[2].action = "waitOpen";
    route[2].moving = Ref<SceneObject>(&pole);
    route[2].open = Ref<SceneObject>(&upper);
    route.push_back(at(-12, 0));
    route.push_back(at(-12, 5.5f));
    route.back().action = "bay";
    ParkingAutopilot& pilot = autopilot(route, true);
    bool stoodBeforeTheBoom = false;
    ASSERT_TRUE(runUntil(
        [&] {
            if (pilot.state == "standing" && car->position().z < -10.5f) stoodBeforeTheBoom = true;
            return pilot.state == "done" || pilot.state == "error";
        },
        90))
        << pilot.state << " " << pilot.doing;
    EXPECT_EQ(pilot.state, "done");
    EXPECT_TRUE(stoodBeforeTheBoom);
    EXPECT_THAT(counter->hits, testing::ElementsAre("Cone"));
    expectInTheBay();
}

TEST(ParkingRouteProblems, ARouteThatCannotBeDrivenSaysWhereAndWhy) {
    World world;
    SceneObject& o = world.createObject("Route");
    auto& route = o.addComponent<ParkingRoute>();
    EXPECT_THAT(route.problems(), testing::ElementsAre(testing::HasSubstr("has no points")));
    route.waypoints = {at(0, 0), at(0, 5)};
    route.waypoints[0].action = "waitOpen";
    route.waypoints[1].speed = -2;
    const std::vector<std::string> p = route.problems();
    EXPECT_THAT(p, testing::Contains(testing::HasSubstr("point 0: waitOpen needs the moving part")));
    EXPECT_THAT(p, testing::Contains(testing::HasSubstr("point 1: speed -2 km/h")));
    EXPECT_THAT(p, testing::Contains(testing::HasSubstr("the last point is not the bay")));
}

}  // namespace
}  // namespace rr
