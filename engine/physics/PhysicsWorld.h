#pragma once

// The physics world: a Bullet dynamics world run as an engine System, one
// step of 0.02 s after every fixedUpdate (docs/frame_order.md, phase 6).
//
// One step, in order:
//   1. Poses moved by code go to Bullet: static colliders, kinematic bodies,
//      and dynamic bodies whose object was moved (a teleport). Field changes
//      (sizes, mass, freezes, layers, isTrigger) are picked up here too.
//   2. Bullet steps once.
//   3. Dynamic bodies write their pose back to their objects.
//   4. Contact events, from the overlapping pairs of this step compared with
//      the previous step's: trigger exits, trigger enters, trigger stays, then
//      collision enters, each sorted by the pair's colliders in creation order.
//      A pair that stops because a collider was switched off or destroyed
//      sends no exit; switched on again while overlapping, it enters anew.
//
// Ray casts see the poses as of the last step, plus colliders added since
// (call syncTransforms() first to see code moves made in between).

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/World.h"

namespace rr {

class Collider;
class Rigidbody;
class SceneObject;

constexpr uint32_t kAllLayers = 0xffffffffu;
constexpr uint32_t layerBit(int layer) {
    return 1u << static_cast<uint32_t>(layer);
}

struct RaycastHit {
    Ref<Collider> collider;
    Ref<SceneObject> object;   // the collider's object
    Ref<Rigidbody> rigidbody;  // the body the collider belongs to, if any
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
};

// A mesh for MeshCollider: triangles as index triples into the vertices.
struct CollisionMesh {
    std::vector<glm::vec3> vertices;
    std::vector<uint32_t> indices;
};
// Fills `out` for a mesh path under content/; false when there is no such mesh.
using MeshLoader = std::function<bool(const std::string& path, CollisionMesh& out)>;

class PhysicsWorld : public System {
public:
    static constexpr float kMaxRayDistance = 100000.0f;

    // Adds itself to the world's systems and as its PhysicsWorld service, and
    // takes in the bodies and colliders already live. Destroy it before the
    // world; it lets go of every component it holds.
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world's physics, or null.
    static PhysicsWorld* of(const World& world) { return world.service<PhysicsWorld>(); }
    World& world() const { return world_; }

    void physicsStep(World& world, float dt) override;

    glm::vec3 gravity() const;
    void setGravity(const glm::vec3& g);

    // The collision matrix between layers 0..31 (throws std::out_of_range).
    // Ignored pairs neither collide nor trigger; ray masks are separate.
    void ignoreLayerCollision(int a, int b, bool ignore = true);
    bool isLayerCollisionIgnored(int a, int b) const;

    // The closest hit along the ray, triggers included unless asked not to.
    // A zero direction or a length <= 0 hits nothing.
    std::optional<RaycastHit> raycast(const glm::vec3& origin, const glm::vec3& direction,
                                      float maxDistance = kMaxRayDistance,
                                      uint32_t layerMask = kAllLayers, bool hitTriggers = true);

    // Pushes poses that code moved since the last step to Bullet now.
    void syncTransforms();

    // Meshes beyond the built-in ones ("primitives/cube", "primitives/plane"
    // (10 x 10 on x-z), "primitives/quad" (1 x 1 on x-y)).
    void setMeshLoader(MeshLoader loader);

    size_t bodyCount() const;
    size_t colliderCount() const;
    int64_t stepCount() const;

    // ---- used by the components; game code has no need of these ----
    void addBody(Rigidbody& body);
    void removeBody(Rigidbody& body);
    void addCollider(Collider& collider);
    void removeCollider(Collider& collider);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    World& world_;
    std::unique_ptr<Impl> impl_;
};

// Static-style access to the current world's physics, for game code.
class Physics {
public:
    // The current world's physics, or null.
    static PhysicsWorld* world();
    // No hit when there is no physics world.
    static std::optional<RaycastHit> raycast(const glm::vec3& origin, const glm::vec3& direction,
                                             float maxDistance = PhysicsWorld::kMaxRayDistance,
                                             uint32_t layerMask = kAllLayers);
    static bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance = PhysicsWorld::kMaxRayDistance,
                        uint32_t layerMask = kAllLayers);
    static void ignoreLayerCollision(int a, int b, bool ignore = true);
};

}  // namespace rr
