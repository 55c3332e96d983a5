#pragma once

// The driving scene on level 1 with the player's car driven from the test
// by its own controls, frame by frame, as a player's keys would.

#include <fmt/format.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ScenarioFixture.h"
#include "engine/core/Collision.h"
#include "engine/core/World.h"
#include "engine/input/PressControl.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/vehicle/CarController.h"
#include "game/world/CarRecovery.h"

namespace rr::test {

// What the car's body met, by the object's path (the ground aside).
struct ContactProbe : Component {
    std::vector<std::string> met;
    float hardest = 0.0f;  // m/s into the thing met
    void onCollisionEnter(const Collision& c) override {
        const SceneObject* o = c.collider ? &c.collider->object() : c.other.get();
        if (!o || o->name() == "Ground") return;
        met.push_back(o->path());
        hardest = std::max(hardest, std::abs(glm::dot(c.relativeVelocity, c.normal)));
    }
};

class PlayerCarFixture : public ScenarioFixture {
protected:
    CarController* car = nullptr;

    // Level 1 in the city with car `vehicle`; `levelScene` replaces the
    // level's own scene (the test track's has no road blocks and starts
    // driving at once). Returns once the controls are up.
    void startDriving(int vehicle, const std::string& levelScene = "", bool automatic = false) {
        // Level 1's own scene opens with its fly-over: skipped as soon as it may be.
        const std::string set =
            levelScene.empty()
                ? ""
                : fmt::format(R"(, "set": {{"Levels/Level1#LevelDataScript.SceneName": "{}"}})",
                              levelScene);
        const std::string skip =
            levelScene.empty()
                ? R"({"do": "waitUntil", "active": "Canvas/SkipTutBtn", "timeout": 15},
                     {"do": "call", "target": "GameplayManager#GameplayManager.skipTutorial"},)"
                : "";
        const nlohmann::json report = play(fmt::format(R"([
            {{"do": "setStore", "values": {{"Mode": 1, "CurrentLevel": 1, "currentvehicle": {},
                "ControlSettings": 1, "AutoGear": {}, "SoundSetting": 0, "MusicSetting": 0,
                "GraphicQuality": 2}}}},
            {{"do": "loadScene", "scene": "GameScene"{}}},
            {}
            {{"do": "waitUntil", "active": "Canvas/Controls", "timeout": 15}}])",
                         vehicle, automatic ? 1 : 0, set, skip));
        ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
        car = CarController::activePlayer(game().world());
        ASSERT_NE(car, nullptr);
        // Another level's scene brings another route: the city is off it.
        if (!levelScene.empty())
            if (auto* r = car->object().getComponent<CarRecovery>()) r->setEnabled(false);
        // As a level does: the city's own marker props (cones, barriers) off.
        SceneObject* city = game().world().find("City");
        ASSERT_NE(city, nullptr);
        for (const auto& section : city->children())
            for (const auto& part : section->children())
                if (part->name().rfind("Marcador", 0) == 0) part->setActive(false);
    }
    void frames(int n) { game().runFrames(n); }
    World& world() { return game().world(); }
    bool active(const char* path) {
        SceneObject* o = world().find(path, true);
        return o && o->activeInHierarchy();
    }
    glm::vec2 plan() const { return {car->object().position().x, car->object().position().z}; }
    float headingDeg() const {
        const glm::vec3 f = car->object().forward();
        return glm::degrees(std::atan2(f.x, f.z));  // 0 north, 90 east
    }
    // Puts the car down at rest on the plan point, facing `yaw` (0 north, 90 east).
    void place(float x, float z, float yaw) {
        car->object().setPosition({x, 0.05f, z});
        car->object().setEulerAngles({0.0f, yaw, 0.0f});
        car->body()->setVelocity(glm::vec3(0.0f));
        car->body()->setAngularVelocity(glm::vec3(0.0f));
    }
    // Gas as a player keeps a speed: on below it, off above.
    void cruise(float kmh) {
        PressControl* gas = car->gasInput.get();
        if (car->speedKmh() < kmh - 0.5f)
            gas->hold(1.0f);
        else if (car->speedKmh() > kmh + 0.5f)
            gas->releaseHold();
    }
};

}  // namespace rr::test
