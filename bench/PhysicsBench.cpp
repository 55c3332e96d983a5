// One physics step of a busy driving level: the player's car (the sedan from
// content) circling at 40 km/h, 40 kinematic traffic cars moved in code round
// circles of their own, each casting its three sensor rays (120 in all), and
// 300 trigger zones on a grid the cars drive through.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/PressControl.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/ContentLibrary.h"
#include "engine/vehicle/CarController.h"
#include "engine/render/RenderTypes.h"
#include "game/GameTypes.h"
#include "engine/vehicle/VehicleTypes.h"

namespace {

using namespace rr;

// A traffic car on a circle, with the centre, left and right sensor rays a
// traffic car casts every step; like the game's traffic it waits while a ray
// sees another car or the player in front.
class CircleDriver : public Component {
public:
    glm::vec3 centre{0.0f};
    float radius = 30.0f;
    float speed = 10.0f;  // m/s
    float angle = 0.0f;
    int64_t casts = 0, hits = 0;

    void fixedUpdate() override {
        const glm::vec3 p = object().position();
        const glm::vec3 f = object().forward(), r = object().right();
        const glm::vec3 nose = p + f * 2.1f + glm::vec3(0, 0.7f, 0);
        bool blocked = false;
        for (const glm::vec3& dir :
             {f, glm::normalize(f - r * 0.3f), glm::normalize(f + r * 0.3f)}) {
            ++casts;
            if (auto hit = Physics::raycast(nose, dir, 6.0f)) {
                ++hits;
                blocked = blocked || hit->object->compareTag("traffic") ||
                          hit->object->root().compareTag("Player");
            }
        }
        if (blocked) return;
        angle += speed / radius * time().fixedDeltaTime;
        const glm::vec3 next = centre + glm::vec3(std::cos(angle), 0.0f, std::sin(angle)) * radius;
        object().setPositionAndRotation(next, glm::angleAxis(-angle, glm::vec3(0, 1, 0)));
    }
};

// Holds the player's car at about 40 km/h on a wide circle.
class Cruise : public Component {
public:
    CarController* car = nullptr;
    PressControl* gas = nullptr;
    void fixedUpdate() override { gas->hold(car->speedKmh() < 40.0f ? 0.5f : 0.0f); }
};

struct Level {
    World world;
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<ContentLibrary> content;
    CarController* player = nullptr;

    Level() {
        registerContentTypes(TypeRegistry::global());  // the cars carry meshes and their garage options
        world.createScene("Bench");
        physics = std::make_unique<PhysicsWorld>(world);
        content = std::make_unique<ContentLibrary>(RR_BENCH_CONTENT_DIR);

        SceneObject& ground = world.createObject("Ground");
        ground.setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().size = {400, 1, 400};
        for (int side = 0; side < 4; ++side) {
            SceneObject& wall = world.createObject("Wall");
            const float s = side % 2 == 0 ? 1.0f : -1.0f;
            wall.setPosition(side < 2 ? glm::vec3(0, 1.5f, 200 * s) : glm::vec3(200 * s, 1.5f, 0));
            wall.addComponent<BoxCollider>().size =
                side < 2 ? glm::vec3(400, 3, 1) : glm::vec3(1, 3, 400);
        }

        for (int i = 0; i < 300; ++i) {
            SceneObject& zone = world.createObject("Zone");
            zone.setPosition({(i % 20) * 10.0f - 95.0f, 1.5f, (i / 20) * 10.0f - 75.0f});
            auto& box = zone.addComponent<BoxCollider>();
            box.size = {6, 3, 2};
            box.isTrigger = true;
        }

        for (int i = 0; i < 40; ++i) {
            SceneObject& car = world.createObject("Traffic");
            car.setTag("traffic");
            car.setActive(false);
            auto& box = car.addComponent<BoxCollider>();
            box.size = {1.8f, 1.5f, 4.0f};
            box.center = {0, 0.75f, 0};
            car.addComponent<Rigidbody>().isKinematic = true;
            auto& d = car.addComponent<CircleDriver>();
            // Rows north of the player's circle, so nobody waits for ever.
            d.centre = {(i % 8) * 22.0f - 77.0f, 0.0f, (i / 8) * 15.0f + 10.0f};
            d.radius = 5.0f + static_cast<float>(i % 3);
            d.angle = static_cast<float>(i);
            car.setPositionAndRotation(
                d.centre + glm::vec3(std::cos(d.angle), 0, std::sin(d.angle)) * d.radius,
                glm::angleAxis(-d.angle, glm::vec3(0, 1, 0)));
            car.setActive(true);
        }

        SceneObject& player = world.instantiate(content->prefab(world, "cars/Sedan"),
                                                glm::vec3(-20, 0, -45), glm::quat(1, 0, 0, 0));
        auto* car = player.getComponent<CarController>();
        this->player = car;
        PressControl& gas = world.createObject("Gas").addComponent<PressControl>();
        PressControl& right = world.createObject("Right").addComponent<PressControl>();
        car->gasInput = &gas;
        car->steerRightInput = &right;
        auto& cruise = world.createObject("Driver").addComponent<Cruise>();
        cruise.car = car;
        cruise.gas = &gas;
        right.hold(0.5f);
        world.frames(100, 0.02f);  // settled and under way
    }
    ~Level() { physics.reset(); }
};

void BM_PhysicsStep(benchmark::State& state) {
    Level level;
    auto rays = [&] {
        int64_t casts = 0, hits = 0;
        for (CircleDriver* d : level.world.findObjectsOfType<CircleDriver>()) {
            casts += d->casts;
            hits += d->hits;
        }
        return std::make_pair(casts, hits);
    };
    const auto before = rays();
    int64_t steps = 0;
    for (auto _ : state) {
        level.world.frame(0.02f);  // one frame is one physics step
        ++steps;
    }
    const auto after = rays();
    state.counters["bodies"] = static_cast<double>(level.physics->bodyCount());
    state.counters["colliders"] = static_cast<double>(level.physics->colliderCount());
    state.counters["rays/step"] = static_cast<double>(after.first - before.first) / steps;
    state.counters["hits/step"] = static_cast<double>(after.second - before.second) / steps;
    state.counters["car_kmh"] = level.player->speedKmh();
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
