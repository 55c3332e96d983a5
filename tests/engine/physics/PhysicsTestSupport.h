#pragma once

// A world with a physics world and helpers that build bodies and colliders in
// code. One frame of 0.02 s is exactly one physics step.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace rr::test {

// Writes "label:event:other" for each contact callback into a shared list.
struct ContactLog : Component {
    std::vector<std::string>* out = nullptr;
    std::string label;
    ContactLog(std::vector<std::string>* o, std::string l) : out(o), label(std::move(l)) {}
    void onTriggerEnter(Collider& other) override { add("enter", other.object().name()); }
    void onTriggerStay(Collider& other) override { add("stay", other.object().name()); }
    void onTriggerExit(Collider& other) override { add("exit", other.object().name()); }
    void onCollisionEnter(const Collision& c) override {
        add("hit", c.other ? c.other->name() : "?");
        lastHit = c;
    }
    void add(const char* what, const std::string& other) {
        out->push_back(label + ":" + what + ":" + other);
    }
    Collision lastHit;
};

class PhysicsFixture : public ::testing::Test {
protected:
    static constexpr float kStep = 0.02f;

    World world;
    Scene& scene = world.createScene("Test");
    std::unique_ptr<PhysicsWorld> physics = std::make_unique<PhysicsWorld>(world);
    std::vector<std::string> events;

    ~PhysicsFixture() override { physics.reset(); }  // before the world, as the game does

    void steps(int n) { world.frames(n, kStep); }

    // `position` is local to the parent.
    SceneObject& object(const std::string& name, const glm::vec3& position = glm::vec3(0.0f),
                        SceneObject* parent = nullptr) {
        SceneObject& o = world.createObject(name, parent);
        o.setLocalPosition(position);
        return o;
    }
    BoxCollider& box(SceneObject& o, const glm::vec3& size = glm::vec3(1.0f),
                     bool trigger = false) {
        auto& c = o.addComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        // Fields set after addComponent take effect at the next step; push now.
        if (physics) physics->syncTransforms();
        return c;
    }
    Rigidbody& body(SceneObject& o, bool gravity = true, bool kinematic = false) {
        auto& b = o.addComponent<Rigidbody>();
        b.useGravity = gravity;
        b.isKinematic = kinematic;
        if (physics) physics->syncTransforms();
        return b;
    }
    ContactLog& log(SceneObject& o, const std::string& label) {
        return o.addComponent<ContactLog>(&events, label);
    }
    size_t count(const std::string& entry) const {
        return static_cast<size_t>(std::count(events.begin(), events.end(), entry));
    }
};

}  // namespace rr::test
