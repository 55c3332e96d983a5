#pragma once

// Rule zones for the player's car: trigger boxes built in code, and ways to
// meet them, either through the physics (the car drives or stands in them)
// or by calling the car's trigger callbacks with a real zone collider placed
// far from the car, one physics step per call.

#include <string>

#include "DrivingFixture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace rr::test {

// Holds the car at a steady speed along its forward axis, every physics step.
struct Cruise : Component {
    float kmh = 0.0f;
    void fixedUpdate() override {
        if (auto* body = object().getComponent<Rigidbody>())
            body->setVelocity(object().forward() * (kmh / 3.6f));
    }
};

class PlayerZoneFixture : public DrivingFixture {
protected:
    static constexpr float kPhysicsStep = 0.02f;

    // A trigger box named `name`. Without a position it is put far above the
    // route, one slot per zone, where only direct calls reach it.
    BoxCollider& zone(const std::string& name, const std::string& tag = "sign") {
        const float slot = static_cast<float>(++zones_);
        return zoneAt(name, {0.0f, 500.0f + 20.0f * slot, 0.0f}, {4.0f, 4.0f, 4.0f}, tag);
    }
    BoxCollider& zoneAt(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                        const std::string& tag = "sign") {
        SceneObject& o = world().createObject(name);
        o.setActive(false);  // fields first, then into the physics
        o.setTag(tag);
        o.setPosition(position);
        auto& box = o.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = size;
        o.setActive(true);
        return box;
    }
    // A zone around the car where it stands now.
    BoxCollider& zoneAroundCar(const std::string& name, const std::string& tag = "sign") {
        return zoneAt(name, carObject().position(), {8.0f, 6.0f, 8.0f}, tag);
    }
    // Moves a zone away from the car: the physics sends the exit.
    static void moveAway(Collider& z) { z.object().setPosition({0.0f, -900.0f, 0.0f}); }

    // Direct meetings, each followed by one physics step of game time.
    void enter(Collider& z) {
        player().onTriggerEnter(z);
        step();
    }
    void stay(Collider& z, int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            player().onTriggerStay(z);
            step();
        }
    }
    void exit(Collider& z) {
        player().onTriggerExit(z);
        step();
    }
    void pass(Collider& z) {
        enter(z);
        exit(z);
    }
    void step(int n = 1) { world().frames(n, kPhysicsStep); }

    // The car, started and rolling at `kmh`, with nothing else holding its speed.
    Cruise& cruise(float kmh) {
        Cruise* c = carObject().getComponent<Cruise>();
        if (!c) c = &carObject().addComponent<Cruise>();
        c->kmh = kmh;
        setCarSpeed(kmh);
        return *c;
    }

    // Level score and the pending credit, the judge's only state.
    int score() { return gm().gameCurrentScore; }
    bool pending() { return gm().RulesFollowed; }
    // Clears the judge between the rows of a table.
    void resetJudge() {
        gm().gameCurrentScore = 0;
        gm().RulesFollowed = false;
    }
    bool inZoneList(const Collider& z) {
        for (const Ref<Collider>& c : player().signColliders)
            if (c.get() == &z) return true;
        return false;
    }

    int zones_ = 0;
};

}  // namespace rr::test
