#pragma once

// Colliders: the shapes of the physics world. A collider belongs to the
// nearest live Rigidbody on its object or above it; without one it is static.
// It follows its object's pose (scale included) and active state; a trigger
// (isTrigger) reports overlaps and pushes nothing.
//
// A static collider reports triggers and collisions only with bodies; a
// kinematic body with static colliders and other kinematic bodies only
// through triggers.

#include <glm/vec3.hpp>

#include <array>
#include <string>

#include "engine/core/AssetKinds.h"
#include "engine/core/Component.h"

namespace rr {

class PhysicsWorld;
class Rigidbody;

// What the shape is built from; a change rebuilds it at the next step.
struct ShapeKey {
    int kind = 0;
    std::array<float, 4> params{};
    std::string mesh;
    bool operator==(const ShapeKey&) const = default;
};

class Collider : public Component {
public:
    enum Kind { kBox = 1, kSphere, kCapsule, kMesh };

    bool isTrigger = false;
    glm::vec3 center{0.0f};   // in the object's local space
    float friction = 0.5f;    // solid contacts
    float bounciness = 0.0f;  // 0 .. 1

    ~Collider() override;
    void onEnable() override;
    void onDisable() override;

    // The body this collider moves with, or null for a static one.
    Rigidbody* attachedRigidbody() const;
    bool inWorld() const { return physics_ != nullptr; }

    virtual ShapeKey shapeKey() const = 0;
    // shapeKey() == key, without building one (the physics world asks every step).
    virtual bool shapeIs(const ShapeKey& key) const { return shapeKey() == key; }

    static void describe(TypeBuilder<Collider>& t);

private:
    friend class PhysicsWorld;
    PhysicsWorld* physics_ = nullptr;
    void* state_ = nullptr;  // the world's record of this collider
};

class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};
    ShapeKey shapeKey() const override { return {kBox, {size.x, size.y, size.z, 0.0f}, {}}; }
    bool shapeIs(const ShapeKey& k) const override {
        return k.kind == kBox && k.params[0] == size.x && k.params[1] == size.y &&
               k.params[2] == size.z && k.params[3] == 0.0f && k.mesh.empty();
    }
    static void describe(TypeBuilder<BoxCollider>& t);
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    ShapeKey shapeKey() const override { return {kSphere, {radius, 0.0f, 0.0f, 0.0f}, {}}; }
    bool shapeIs(const ShapeKey& k) const override {
        return k.kind == kSphere && k.params[0] == radius && k.params[1] == 0.0f &&
               k.params[2] == 0.0f && k.params[3] == 0.0f && k.mesh.empty();
    }
    static void describe(TypeBuilder<SphereCollider>& t);
};

// A cylinder with half spheres on its ends; `height` is end to end.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;  // the long axis: 0 x, 1 y, 2 z
    ShapeKey shapeKey() const override {
        return {kCapsule, {radius, height, static_cast<float>(direction), 0.0f}, {}};
    }
    static void describe(TypeBuilder<CapsuleCollider>& t);
};

// A triangle mesh (static colliders only) or its convex hull. On a rigid
// body the hull is used whatever `convex` says.
class MeshCollider : public Collider {
public:
    MeshHandle mesh;
    bool convex = false;
    ShapeKey shapeKey() const override {
        return {kMesh, {convex ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f}, mesh.path};
    }
    bool shapeIs(const ShapeKey& k) const override {
        return k.kind == kMesh && k.params[0] == (convex ? 1.0f : 0.0f) && k.params[1] == 0.0f &&
               k.params[2] == 0.0f && k.params[3] == 0.0f && k.mesh == mesh.path;
    }
    static void describe(TypeBuilder<MeshCollider>& t);
};

}  // namespace rr
