// Traffic cars: stopping dead for traffic, the player and red barriers,
// walls that neither stop nor release, easing back up to cruising speed, the
// no-overtaking markers, the held car's StartMoving and the wheels.

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "TrafficTestSupport.h"
#include "engine/physics/Rigidbody.h"

namespace rr::test {
namespace {

class TrafficControllerTest : public TrafficFixture {
protected:
    // Runs frames until the car has stopped; false after `limit` seconds.
    bool runUntilStopped(TrafficController& tc, float limit = 15.0f) {
        for (int i = 0; i < static_cast<int>(limit / kStep); ++i) {
            steps(1);
            if (tc.ApplyBrakes) return true;
        }
        return false;
    }
    static glm::quat wheel(const TrafficController& tc) { return tc.Wheel[0]->localRotation(); }
    static bool lampsOn(const TrafficController& tc) {
        for (const Ref<SceneObject>& l : tc.brakeLights)
            if (!l->activeSelf()) return false;
        return true;
    }
};

TEST_F(TrafficControllerTest, StopsDeadForTrafficThePlayerAndARedBarrierAndMovesOffOnceClear) {
    struct Row {
        const char* what;
        const char* tag;
        bool trigger;
        float sideways;  // 0 the centre ray, -0.8 the left one, 0.8 the right one
    };
    const std::vector<Row> rows = {
        {"a traffic car ahead, centre ray", "traffic", false, 0.0f},
        {"the player's car, left ray", "Player", false, -0.8f},
        {"a red signal's barrier (a trigger), right ray", "traffic", true, 0.8f},
        // The player's car is tagged on its root, with the rigidbody; the
        // collider the ray meets is a part of it with no tag.
        {"the player's car's untagged body, centre ray", "Untagged", false, 0.0f},
    };
    std::vector<TrafficController*> cars;
    std::vector<SceneObject*> obstacles;
    for (size_t i = 0; i < rows.size(); ++i) {
        const float lane = 20.0f * static_cast<float>(i);
        TrafficController& tc = trafficCar("Car" + std::to_string(i), {lane, 0, 0});
        tc.useBrakeLights = true;
        cars.push_back(&tc);
        // Narrow enough that only the row's own ray meets it.
        const glm::vec3 at{lane + rows[i].sideways, 0, 20};
        if (std::string(rows[i].tag) != "Untagged") {
            obstacles.push_back(&block("Obstacle" + std::to_string(i), at, {0.4f, 1.0f, 1.0f},
                                       rows[i].tag, rows[i].trigger));
            continue;
        }
        SceneObject& car = object("PlayerCar", at);
        car.setActive(false);
        car.setTag("Player");
        car.addComponent<Rigidbody>().isKinematic = true;
        SceneObject& body = world.createObject("Body", &car);
        body.addComponent<BoxCollider>().size = {0.4f, 1.0f, 1.0f};
        car.setActive(true);
        physics->syncTransforms();
        obstacles.push_back(&car);
    }

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        TrafficController& tc = *cars[i];
        if (!tc.ApplyBrakes) {
            float before = 0.0f;
            while (!tc.ApplyBrakes && world.time().time < 20.0) {
                before = tc.currentSpeed;
                steps(1);
            }
            ASSERT_TRUE(tc.ApplyBrakes);
            EXPECT_GT(before, 1.0f);  // it was going, and stopped within one frame
        }
        EXPECT_EQ(tc.currentSpeed, 0.0f);
        EXPECT_EQ(tc.Spline->speed, 0.0f);
        // Within sensor reach of the obstacle's near face (z = 19.5).
        EXPECT_GE(along(tc) + 2.5f, 19.5f - tc.SensorLength - 0.2f);
    }
    std::vector<float> held;
    std::vector<glm::quat> wheels;
    for (TrafficController* tc : cars) {
        held.push_back(along(*tc));
        wheels.push_back(wheel(*tc));
    }
    seconds(2.0f);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_TRUE(cars[i]->ApplyBrakes);
        EXPECT_FLOAT_EQ(along(*cars[i]), held[i]);
        EXPECT_TRUE(lampsOn(*cars[i]));
        EXPECT_EQ(wheel(*cars[i]), wheels[i]) << "wheels stand still while stopped";
    }

    for (SceneObject* o : obstacles) o->setActive(false);
    steps(1);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_FALSE(cars[i]->ApplyBrakes);
        EXPECT_FALSE(lampsOn(*cars[i]));
    }
    seconds(3.0f);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_GT(along(*cars[i]), held[i] + 1.0f);
        EXPECT_NE(wheel(*cars[i]), wheels[i]);
    }
}

TEST_F(TrafficControllerTest, AQueueBehindARedBarrierStartsFromTheFront) {
    // The barrier stops the first car; the second stops behind the first.
    SceneObject& barrier = block("Barrier", {0, 0, 12}, {4.0f, 2.0f, 0.2f}, "traffic", true);
    TrafficController& front = trafficCar("Front", {0, 0, 6});
    TrafficController& back = trafficCar("Back", {0, 0, 0});
    seconds(8.0f);
    ASSERT_TRUE(front.ApplyBrakes);
    ASSERT_TRUE(back.ApplyBrakes);
    const float frontHeld = along(front);
    const float backHeld = along(back);
    EXPECT_LT(backHeld, frontHeld - 4.0f);  // no driving into each other

    barrier.setActive(false);  // green
    steps(2);
    EXPECT_FALSE(front.ApplyBrakes);
    EXPECT_TRUE(back.ApplyBrakes) << "the car in front is still within reach";
    seconds(8.0f);
    EXPECT_FALSE(back.ApplyBrakes);
    EXPECT_GT(along(back), backHeld + 1.0f);
}

TEST_F(TrafficControllerTest, AWallNeitherStopsADrivingCarNorReleasesAStoppedOne) {
    // A stopped car: a traffic car in its left ray only.
    TrafficController& stopped = trafficCar("Stopped", {0, 0, 0});
    SceneObject& carAhead = block("CarAhead", {-0.8f, 0, 5}, {0.4f, 1.0f, 1.0f});
    // A driving car in the next lane, up to speed before the wall appears.
    TrafficController& driving = trafficCar("Driving", {20, 0, 0});
    seconds(3.0f);
    ASSERT_TRUE(stopped.ApplyBrakes);
    ASSERT_FALSE(driving.ApplyBrakes);

    // Walls (not "traffic", not "Player") in both centre rays.
    SceneObject& wall = block("Wall", {0, 0, 4}, {0.4f, 1.0f, 0.4f}, "Untagged");
    block("OtherWall", {20, 0, along(driving) + 5.0f}, {0.4f, 1.0f, 0.4f}, "Untagged");
    carAhead.setActive(false);  // gone, but the centre ray's wall hides the side rays
    const float held = along(stopped);
    const float speedBefore = driving.currentSpeed;
    seconds(2.0f);
    EXPECT_TRUE(stopped.ApplyBrakes);
    EXPECT_FLOAT_EQ(along(stopped), held);
    EXPECT_FALSE(driving.ApplyBrakes);
    EXPECT_GT(driving.currentSpeed, speedBefore);

    wall.setActive(false);
    steps(1);
    EXPECT_FALSE(stopped.ApplyBrakes);
}

TEST_F(TrafficControllerTest, EasesUpToCarSpeedBySensorLengthWithoutPassingIt) {
    // t = frame time x SensorLength / 15, at most 1 (the third row jumps in one frame).
    const std::vector<float> sensorLengths = {6.0f, 15.0f, 3000.0f};
    std::vector<TrafficController*> cars;
    for (size_t i = 0; i < sensorLengths.size(); ++i) {
        TrafficController& tc = trafficCar("Car" + std::to_string(i), {20.0f * i, 0, 0});
        tc.SensorLength = sensorLengths[i];
        cars.push_back(&tc);
    }
    std::vector<float> last(cars.size(), 0.0f);
    for (int n = 1; n <= 600; ++n) {
        steps(1);
        for (size_t i = 0; i < cars.size(); ++i) {
            const TrafficController& tc = *cars[i];
            SCOPED_TRACE("SensorLength " + std::to_string(tc.SensorLength) + ", frame " +
                         std::to_string(n));
            const float t = std::min(kStep * tc.SensorLength / 15.0f, 1.0f);
            const float expected = tc.carSpeed * (1.0f - std::pow(1.0f - t, static_cast<float>(n)));
            ASSERT_NEAR(tc.currentSpeed, expected, 1e-3f);
            ASSERT_LE(tc.currentSpeed, tc.carSpeed);
            ASSERT_GE(tc.currentSpeed, last[i]);
            ASSERT_EQ(tc.Spline->speed, tc.currentSpeed);
            last[i] = tc.currentSpeed;
        }
    }
    // The default car after 12 s is within 1% of its cruising speed, and has
    // travelled about what that speed curve integrates to.
    const TrafficController& slow = *cars[0];
    EXPECT_GT(slow.currentSpeed, 0.99f * slow.carSpeed);
    const float travelled = slow.carSpeed * (12.0f - (1.0f - std::exp(-0.4f * 12.0f)) / 0.4f);
    EXPECT_NEAR(along(slow), travelled, 0.5f);
}

TEST_F(TrafficControllerTest, NoOvertakingMarkersSwitchTheZonesExceptOnLevelsNineAndTen) {
    struct Row {
        int level;
        const char* marker;
        bool hasZones;
        bool zonesBefore;
        bool stoppedBefore;
        bool zonesAfter;
        bool stoppedAfter;
    };
    const std::vector<Row> rows = {
        {1, "noOverTakingON", true, false, true, true, false},
        {1, "noOverTakingOFF", true, true, true, false, false},
        {1, "noOverTakingON", true, false, false, true, false},  // never stops a driving car
        {9, "noOverTakingON", true, false, true, false, true},   // left alone entirely
        {10, "noOverTakingON", true, false, true, false, true},
        {10, "noOverTakingON", true, false, false, false, false},
        {9, "noOverTakingOFF", true, true, true, false, false},   // the off-marker still works
        {1, "noOverTakingON", false, false, true, false, false},  // no zones: brakes still go
        {1, "noOverTakingOFF", false, false, true, false, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": level " + std::to_string(r.level) + ", " +
                     r.marker);
        setLevel(r.level);
        const float lane = 20.0f * static_cast<float>(i);
        TrafficController& tc = trafficCar("Car" + std::to_string(i), {lane, 0, 0});
        SceneObject* zones = nullptr;
        if (r.hasZones) {
            zones = &object("NoOvertakingZones", {}, &tc.object());
            zones->setActive(r.zonesBefore);
            tc.overTakingColliders = zones;
        }
        tc.ApplyBrakes = r.stoppedBefore;
        SceneObject& marker = block(r.marker, {lane, 0, 4}, {1.0f, 1.0f, 0.2f});
        steps(1);
        EXPECT_EQ(tc.ApplyBrakes, r.stoppedAfter);
        if (zones) {
            EXPECT_EQ(zones->activeSelf(), r.zonesAfter);
        }
        marker.setActive(false);
        tc.object().setActive(false);
    }
}

TEST_F(TrafficControllerTest, AHeldCarStaysStoppedAndStartMovingRetriesEveryThreeSeconds) {
    TrafficController& tc = trafficCar("Held");
    tc.Colliding = true;
    tc.ApplyBrakes = true;
    tc.stop = true;
    seconds(1.0f);  // nothing in its rays
    EXPECT_TRUE(tc.ApplyBrakes);

    tc.StartMoving();
    EXPECT_TRUE(tc.ApplyBrakes);
    EXPECT_TRUE(tc.isInvoking(&TrafficController::StartMoving));
    seconds(3.1f);  // the retry ran, still held, and asked again
    EXPECT_TRUE(tc.ApplyBrakes);
    EXPECT_TRUE(tc.stop);
    EXPECT_TRUE(tc.isInvoking(&TrafficController::StartMoving));

    tc.Colliding = false;
    seconds(2.8f);  // just before the next retry
    EXPECT_TRUE(tc.stop);
    seconds(0.2f);
    EXPECT_FALSE(tc.ApplyBrakes);
    EXPECT_FALSE(tc.stop);
    EXPECT_FALSE(tc.isInvoking(&TrafficController::StartMoving));
    seconds(1.0f);
    EXPECT_GT(tc.currentSpeed, 0.0f);
}

// The front wheels steer into a bend as far as a car of that wheel base needs
// (atan of base over radius), to the side it bends, and back straight after
// it; the rear ones only spin, and steering keeps the spin.
TEST_F(TrafficControllerTest, FrontWheelsSteerWithThePathsBendAndKeepTheirSpin) {
    constexpr float kRadius = 12.0f, kBase = 2.7f;
    for (const float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side > 0 ? "bending to +x" : "bending to -x");
        const std::string name = side > 0 ? "Right" : "Left";
        TrafficController& tc = trafficCar(name, {side * 40.0f, 0, 0});
        // 20 m straight along +z, a quarter circle of kRadius to the side, 40 m straight on.
        std::vector<glm::vec3>& points = tc.getComponent<PathFollower>()->path->points;
        const glm::vec3 start = points[0];
        points = {start, start + glm::vec3(0, 0, 20)};
        for (int i = 1; i <= 8; ++i) {
            const float a = glm::radians(90.0f * static_cast<float>(i) / 8.0f);
            points.push_back(start + glm::vec3(side * kRadius * (1 - std::cos(a)), 0,
                                               20 + kRadius * std::sin(a)));
        }
        points.push_back(points.back() + glm::vec3(side * 40, 0, 0));
        // The wheel base's axles behind the car's origin (its front bumper).
        const float wz[] = {-0.95f, -0.95f, -0.95f - kBase, -0.95f - kBase};
        for (int i = 0; i < 4; ++i) tc.Wheel[static_cast<size_t>(i)]->setLocalPosition({0, 0.3f, wz[i]});
        tc.frontWheels = {tc.Wheel[0], tc.Wheel[1]};

        float most = 0;
        bool inBend = false;
        glm::quat rearBefore = tc.Wheel[2]->localRotation();
        for (int n = 0; n < 40 / kStep; ++n) {
            steps(1);
            const float steer = tc.steerDegrees();
            most = std::max(most, side * steer);
            ASSERT_GE(side * steer, -0.5f) << "never the other way";
            // The front wheel's axle, turned by the steer, still spins about it.
            const glm::vec3 axle = tc.Wheel[0]->localRotation() * glm::vec3(1, 0, 0);
            ASSERT_NEAR(glm::degrees(std::atan2(-axle.z, axle.x)), steer, 0.05f);
            const glm::vec3 rearAxle = tc.Wheel[2]->localRotation() * glm::vec3(1, 0, 0);
            ASSERT_NEAR(rearAxle.x, 1.0f, 1e-4f) << "the rear wheels never steer";
            const float at = tc.Spline->distance;
            if (at > 28.0f && at < 36.0f) {
                inBend = true;
                EXPECT_NEAR(side * steer, glm::degrees(std::atan(kBase / kRadius)), 2.5f)
                    << "at " << at << " m";
            }
        }
        EXPECT_TRUE(inBend);
        EXPECT_LT(most, TrafficController::kMaxSteerDegrees);
        EXPECT_NEAR(tc.steerDegrees(), 0.0f, 0.3f) << "straight again after the bend";
        EXPECT_NE(tc.Wheel[2]->localRotation(), rearBefore) << "the rear wheels spun";
    }
}

}  // namespace
}  // namespace rr::test
