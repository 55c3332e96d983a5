#pragma once

// A bare world for the city's components: physics without gravity, a saved
// game on a temp file (for "CurrentLevel") and helpers that build traffic
// cars on straight paths and plain obstacles in code. One frame of 0.02 s is
// exactly one physics step.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/path/PathFollower.h"
#include "engine/path/SplinePath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Store.h"
#include "game/startup/StoreKeys.h"
#include "game/world/TrafficController.h"

namespace rr::test {

class TrafficFixture : public ::testing::Test {
protected:
    static constexpr float kStep = 0.02f;

    TrafficFixture() {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("rr_world_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        store_ = Store::open(dir_ / "store.db");
        store_->setInt(keys::kCurrentLevel, 1);
        world.provide<Store>(store_.get());
        physics->setGravity({0.0f, 0.0f, 0.0f});
    }
    ~TrafficFixture() override {
        world.unloadAll();
        physics.reset();  // before the world, as the game does
        std::filesystem::remove_all(dir_);
    }

    void steps(int n) { world.frames(n, kStep); }
    void seconds(float s) { steps(static_cast<int>(s / kStep + 0.5f)); }
    void setLevel(int level) { store_->setInt(keys::kCurrentLevel, level); }

    SceneObject& object(const std::string& name, const glm::vec3& position = glm::vec3(0.0f),
                        SceneObject* parent = nullptr) {
        SceneObject& o = world.createObject(name, parent);
        o.setLocalPosition(position);
        return o;
    }
    // A box collider on a new object; set up inactive so it enters the
    // physics with its final size.
    SceneObject& block(const std::string& name, const glm::vec3& position,
                       const glm::vec3& size = glm::vec3(1.0f), const std::string& tag = "traffic",
                       bool trigger = false) {
        SceneObject& o = object(name, position);
        o.setActive(false);
        o.setTag(tag);
        auto& box = o.addComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = trigger;
        o.setActive(true);
        physics->syncTransforms();
        return o;
    }

    // A traffic car at `start` driving along +z on a straight path: a 2 x 1.5
    // x 4 body tagged "traffic", the centre ray from 2.5 ahead of its centre
    // (clear of its own box), the side rays from 0.8 left and right of that,
    // four wheels and two brake lamps (dark).
    TrafficController& trafficCar(const std::string& name, const glm::vec3& start = {0, 0, 0}) {
        SceneObject& path = object(name + "Path");
        path.addComponent<SplinePath>().points = {start, start + glm::vec3(0, 0, 1000)};
        SceneObject& car = block(name, start, {2.0f, 1.5f, 4.0f});
        auto& follower = car.addComponent<PathFollower>();
        follower.path = path.getComponent<SplinePath>();
        follower.speed = 0.0f;
        auto& tc = car.addComponent<TrafficController>();
        tc.sensorOrigin = {0.0f, 0.0f, 2.5f};
        tc.LeftRaycastPosition = &object("LeftSensor", {-0.8f, 0.0f, 2.5f}, &car);
        tc.RightRaycastPosition = &object("RightSensor", {0.8f, 0.0f, 2.5f}, &car);
        for (int i = 0; i < 4; ++i)
            tc.Wheel.push_back(Ref<SceneObject>(&object("Wheel" + std::to_string(i), {}, &car)));
        for (int i = 0; i < 2; ++i) {
            SceneObject& lamp = object("BrakeLamp" + std::to_string(i), {}, &car);
            lamp.setActive(false);
            tc.brakeLights.push_back(Ref<SceneObject>(&lamp));
        }
        return tc;
    }
    static float along(const TrafficController& tc) { return tc.object().position().z; }

    std::filesystem::path dir_;
    std::unique_ptr<Store> store_;
    World world;
    Scene& scene = world.createScene("City");
    std::unique_ptr<PhysicsWorld> physics = std::make_unique<PhysicsWorld>(world);
};

}  // namespace rr::test
