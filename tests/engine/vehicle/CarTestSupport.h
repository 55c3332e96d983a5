/*
 * Gives the car tests a world to drive in and a way to move time on. CarFixture owns the World,
 * its scene and the PhysicsWorld, while makeGround and makeCar fill whichever world they are
 * passed, so a test can also build a second, separate run. The TestCar handed back holds plain
 * pointers into that world, and they dangle once the object behind them is destroyed. A test holds
 * or releases controls first and then calls steps, seconds or until, since nothing moves between
 * frames.
 */
#pragma once

// A flat test ground and a car built in code the way the car prefabs are:
// a body with a chassis collider, four wheel mounts with meshes, and
// press-state controls bound to it. One frame of 0.02 s is one physics step.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/PressControl.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/Dashboard.h"
#include "engine/vehicle/Wheel.h"

namespace rr::test {

struct TestCar {
    SceneObject* root = nullptr;
    CarController* car = nullptr;
    Rigidbody* body = nullptr;
    PressControl* gas = nullptr;
    PressControl* brake = nullptr;
    PressControl* handBrake = nullptr;
    PressControl* left = nullptr;
    PressControl* right = nullptr;
    PressControl* wheel = nullptr;  // a steering wheel control
    Wheel* wheels[4] = {};
};

inline SceneObject& makeGround(World& world, float size = 2000.0f) {
    SceneObject& g = world.createObject("Ground");
    // The box is 1 high and centred at -0.5, so its top face lies at y = 0, the height makeCar
    // puts the root at by default.
    g.setPosition({0, -0.5f, 0});
    g.addComponent<BoxCollider>().size = {size, 1.0f, size};
    return g;
}

inline TestCar makeCar(World& world, const glm::vec3& at = glm::vec3(0.0f),
                       const std::string& name = "Car") {
    TestCar t;
    SceneObject& controls = world.createObject(name + "Controls");
    auto control = [&](const char* n) -> PressControl* {
        return &world.createObject(n, &controls).addComponent<PressControl>();
    };
    t.gas = control("Gas");
    t.brake = control("Brake");
    t.handBrake = control("HandBrake");
    t.left = control("Left");
    t.right = control("Right");
    t.wheel = control("SteeringWheel");

    // Built inactive so every field is in place before the body wakes.
    SceneObject& root = world.createObject(name);
    root.setActive(false);
    root.setPosition(at);
    SceneObject& chassis = world.createObject("Chassis", &root);
    auto& box = chassis.addComponent<BoxCollider>();
    // Height 0.7 around a centre at 0.75 spans 0.40 to 1.10 above the root, so the chassis starts
    // clear of the ground.
    box.size = {1.8f, 0.7f, 4.2f};
    box.center = {0, 0.75f, 0};
    // Left is -x and front is +z. The order front left, front right, rear left, rear right is
    // shared by the names, t.wheels and the assignments to the car below, so change them together.
    const glm::vec3 mounts[4] = {
        {-0.8f, 0.46f, 1.35f}, {0.8f, 0.46f, 1.35f}, {-0.8f, 0.46f, -1.35f}, {0.8f, 0.46f, -1.35f}};
    const char* names[4] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};
    for (int i = 0; i < 4; ++i) {
        SceneObject& m = world.createObject(names[i], &root);
        m.setLocalPosition(mounts[i]);
        // The camber test reads a wheel's lean from child 0, so this must stay the mount's first
        // child.
        world.createObject("Mesh", &m);
        t.wheels[i] = &m.addComponent<Wheel>();
    }
    auto& body = root.addComponent<Rigidbody>();
    body.mass = 1200.0f;
    body.angularDrag = 0.1f;
    body.centerOfMass = {0, 0.45f, 0};
    auto& car = root.addComponent<CarController>();
    car.frontLeftWheel = t.wheels[0];
    car.frontRightWheel = t.wheels[1];
    car.rearLeftWheel = t.wheels[2];
    car.rearRightWheel = t.wheels[3];
    car.gasInput = t.gas;
    car.brakeInput = t.brake;
    car.handBrakeInput = t.handBrake;
    car.steerLeftInput = t.left;
    car.steerRightInput = t.right;
    car.steeringWheelInput = t.wheel;
    car.alwaysAwake = true;
    car.playerCar = true;
    root.setActive(true);
    t.root = &root;
    t.car = &car;
    t.body = &body;
    return t;
}

class CarFixture : public ::testing::Test {
protected:
    World world;
    Scene& scene = world.createScene("Test");
    // Held by pointer so that a test can drop the physics mid-drive while the world and its cars
    // live on.
    std::unique_ptr<PhysicsWorld> physics = std::make_unique<PhysicsWorld>(world);
    ~CarFixture() override { physics.reset(); }

    void steps(int n) { world.frames(n, 0.02f); }
    void seconds(float s) { steps(static_cast<int>(std::lround(s / 0.02f))); }
    // Runs steps until `done` holds or `limit` seconds pass; the seconds taken, or -1.
    template <class Fn>
    float until(Fn done, float limit) {
        // The condition is tested before each step, so one that already holds returns 0. A limit
        // of 5 gives 250 steps, with a last check after them.
        for (int i = 0; i < static_cast<int>(limit / 0.02f); ++i) {
            if (done()) return static_cast<float>(i) * 0.02f;
            steps(1);
        }
        return done() ? limit : -1.0f;
    }
};

}  // namespace rr::test
