/*
 * Runs Bullet behind the engine's rigid bodies and colliders. Each component in the world has a
 * record, reached through its state_, with the Bullet objects and a copy of the fields last handed
 * over. A step compares those copies with the live components, lets Bullet advance once, writes
 * moved dynamic bodies back and compares touching pairs with the previous step to raise events.
 * Contacts are gathered inside Bullet's step, just before solving. Colliders of one body share a
 * compound shape, so a change to one rebuilds the body. Ray casts run their own tests on what
 * Bullet's broadphase finds.
 */
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BulletBridge.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace rr {

using bullet::toBt;
using bullet::toGlm;

namespace {

// What a Bullet collision object's user index says it is.
enum OwnerKind { kOwnerBody = 1, kOwnerStatic = 2 };

// Contacts closer than this start a pair; a pair already touching keeps going
// while Bullet keeps any contact point (up to its breaking threshold).
constexpr btScalar kTouchDistance = 0.005f;
constexpr btScalar kSleepAngular = 0.1f;  // rad/s

// A layer is both an index into the 32 collision masks and a bit in a 32-bit mask, so a value
// outside 0..31 must not get past this point.
void checkLayer(int layer) {
    if (layer < 0 || layer > 31)
        throw std::out_of_range("layer " + std::to_string(layer) + " is outside 0..31");
}

// v *= 1 / (1 + drag * dt) per step, as Bullet's (1 - d)^dt.
btScalar bulletDamping(float drag, float dt) {
    if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
    // With drag 1 and a step of 0.02 s, one step keeps 1 / 1.02 of the velocity; raised to the 50
    // steps of a second this is about 0.37, so the damping is about 0.63. Bullet's (1 - 0.63)^0.02
    // then gives 1 / 1.02 again.
    const double keep = std::pow(1.0 / (1.0 + double(drag) * dt), 1.0 / dt);
    return static_cast<btScalar>(std::clamp(1.0 - keep, 0.0, 1.0));
}

// Packs the six flags so that one byte can be compared and tested: position y with rotation x and
// z gives 2 + 8 + 32 = 42. applySettings reads the same bits.
uint8_t freezeBits(const Rigidbody& b) {
    return uint8_t((b.freezePositionX ? 1 : 0) | (b.freezePositionY ? 2 : 0) |
                   (b.freezePositionZ ? 4 : 0) | (b.freezeRotationX ? 8 : 0) |
                   (b.freezeRotationY ? 16 : 0) | (b.freezeRotationZ ? 32 : 0));
}

// Local pose of each object from `o` up to (not including) `stop`: what places
// a collider inside its body, unchanged when the body itself moves.
void chainKey(const SceneObject& o, const SceneObject& stop, std::vector<float>& out) {
    out.clear();
    for (const SceneObject* at = &o; at && at != &stop; at = at->parent()) {
        const glm::vec3& p = at->localPosition();
        const glm::quat& q = at->localRotation();
        const glm::vec3& s = at->localScale();
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z});
    }
}

const char* kindName(int kind) {
    switch (kind) {
        case Collider::kBox:
            return "BoxCollider";
        case Collider::kSphere:
            return "SphereCollider";
        case Collider::kCapsule:
            return "CapsuleCollider";
        case Collider::kMesh:
            return "MeshCollider";
        default:
            return "Collider";
    }
}

// Appends a built-in shape when the path names one and leaves m alone otherwise, so that loadMesh
// can go on to the mesh loader.
bool builtinMesh(const std::string& path, CollisionMesh& m) {
    auto quad = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        // Indices are relative to the vertices already present: the cube's second face starts at
        // 4, and its six faces end with 24 vertices and 36 indices.
        const uint32_t base = static_cast<uint32_t>(m.vertices.size());
        m.vertices.insert(m.vertices.end(), {a, b, c, d});
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    if (path == "primitives/plane") {
        // Corners run counter-clockwise seen from the front, so this 10 by 10 square faces +y.
        quad({-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5});
        return true;
    }
    if (path == "primitives/quad") {
        quad({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0});
        return true;
    }
    if (path == "primitives/cube") {
        const float h = 0.5f;
        quad({-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h});  // back
        quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h});      // front
        quad({-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h});  // left
        quad({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h});      // right
        quad({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h});      // top
        quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h});  // bottom
        return true;
    }
    return false;
}

// Calls the solver hook after collision detection, before contacts are solved:
// the one place where every contact of the step is known and can still be
// kept from pushing (trigger children inside a compound).
class StepWorld : public btDiscreteDynamicsWorld {
public:
    StepWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
              btCollisionConfiguration* c)
        : btDiscreteDynamicsWorld(d, b, s, c) {}
    std::function<void()> beforeSolve;
    void solveConstraints(btContactSolverInfo& info) override {
        if (beforeSolve) beforeSolve();
        btDiscreteDynamicsWorld::solveConstraints(info);
    }
    // Bullet would refresh the box of every collision object each step. Our
    // static colliders get theirs refreshed where code moves them (syncStatic),
    // so only the bodies are left, in the order Bullet keeps its objects.
    void updateAabbs() override {
        bodiesInOrder_.resize(0);
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            bodiesInOrder_.push_back(m_nonStaticRigidBodies[i]);
        std::sort(bodiesInOrder_.begin(), bodiesInOrder_.end(),
                  [](const btCollisionObject* a, const btCollisionObject* b) {
                      return a->getWorldArrayIndex() < b->getWorldArrayIndex();
                  });
        for (btCollisionObject* o : bodiesInOrder_)
            if (m_forceUpdateAllAabbs || o->isActive()) updateSingleAabb(o);
    }

private:
    std::vector<btCollisionObject*> bodiesInOrder_;
};

}  // namespace

// ---- records ----

struct BodyState;

// One collider's place in the physics world. Impl owns the record on the heap and its address must
// not change: the collider's state_, Bullet's user pointer, body lists and contact pairs hold it
// raw, so removeCollider clears those before freeing it.
struct ColliderState {
    Collider* collider = nullptr;
    uint64_t id = 0;
    BodyState* body = nullptr;  // null: static
    int childIndex = -1;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> triangles;
    std::unique_ptr<btCollisionObject> object;  // static colliders only
    ShapeKey key;
    // The object's world scale built into the shape; a Bullet transform carries no scale, so a
    // change means a new shape.
    glm::vec3 scale{1.0f};
    bool trigger = false;
    int layer = 0;
    float friction = 0.5f, bounciness = 0.0f;
    glm::mat4 synced{0.0f};      // static: the world matrix Bullet has
    std::vector<float> chain;    // attached below the body's object: its place in the body
    std::string shapeError;      // why the shape could not be built
    bool shapeReported = false;  // logged (at a step, once per change)
    uint64_t seq = 0;            // order of joining the world: the order colliders sync in
    bool queued = false;         // static, and its pose, layer or fields may have changed
};

// One rigid body's side of Bullet. The btRigidBody is made once and kept through rebuilds, which
// keeps its velocity, while the shape is replaced each time the compound is rebuilt.
struct BodyState {
    Rigidbody* body = nullptr;
    uint64_t id = 0;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCollisionShape> shape;
    std::vector<ColliderState*> colliders;  // attached, by creation order
    // Shorter than colliders when a shape is missing, since a shapeless collider takes no child
    // index.
    std::vector<ColliderState*> children;   // the compound's children, by child index
    glm::mat4 synced{0.0f};                 // the object's world matrix Bullet has
    // The pose last exchanged with Bullet in either direction; writeBack skips a body that still
    // has it.
    btTransform written = btTransform::getIdentity();
    // The settings last pushed to Bullet. Rigidbody fields are compared with these at each sync,
    // so code may write them without telling the physics world.
    struct Applied {
        float mass = -1, drag = -1, angularDrag = -1, sleepThreshold = -1;
        bool useGravity = true, isKinematic = false, canSleep = true;
        uint8_t freeze = 0;
        glm::vec3 centerOfMass{0.0f};
        glm::vec3 gravity{0.0f};
    } applied;
    uint32_t layers = 0;
    bool anyTrigger = false;
    bool inWorld = false;
    // The compound no longer matches its colliders; syncBody or flushDirty rebuilds it.
    bool dirty = false;
    std::vector<bullet::BodyListener*> listeners;
};

namespace {

enum class PairKind { None, Trigger, Solid };

// One contact pair with its ids in rising order, so the same two colliders give the same key
// whichever way round Bullet reports them. A step can hold several with one key until currentPairs
// reduces them.
struct Touch {
    uint64_t lo = 0, hi = 0;
    bool trigger = false;
    ColliderState* a = nullptr;  // lo
    ColliderState* b = nullptr;  // hi
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};  // toward a
    glm::vec3 relativeVelocity{0.0f};    // a's minus b's
    float depth = 0.0f;
};

// Orders by the same three fields that keyEqual compares; the sort, unique, binary search and the
// merge in diff depend on the two agreeing.
bool keyLess(const Touch& x, const Touch& y) {
    if (x.lo != y.lo) return x.lo < y.lo;
    if (x.hi != y.hi) return x.hi < y.hi;
    return x.trigger < y.trigger;
}
bool keyEqual(const Touch& x, const Touch& y) {
    return x.lo == y.lo && x.hi == y.hi && x.trigger == y.trigger;
}

// Holds references rather than record pointers because a handler may destroy a collider while
// later events still wait for delivery.
struct Event {
    enum Kind { TriggerExit, TriggerEnter, TriggerStay, CollisionEnter } kind;
    Ref<Collider> a, b;
    glm::vec3 point, normal, relativeVelocity;
};

}  // namespace

// ---- the world ----

struct PhysicsWorld::Impl : btOverlapFilterCallback, PoseWatcher {
    explicit Impl(World& w) : world(w) {}

    World& world;
    // The filter (this) and the configuration outlive the dynamics world.
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    // Members are destroyed in reverse order, so the dynamics world goes before the solver,
    // broadphase, dispatcher and configuration it points to.
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<StepWorld> dyn;

    // Bit j of entry i says that layers i and j meet. Kept symmetric by ignoreLayerCollision, so
    // testing one direction is enough.
    std::array<uint32_t, 32> collideMask{};
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    std::vector<std::unique_ptr<BodyState>> bodies;
    std::vector<std::unique_ptr<ColliderState>> colliders;
    // Static colliders to look at in the next sync: their object moved or
    // changed layer, or their fields changed. The rest cost nothing.
    std::vector<ColliderState*> queued;
    uint64_t nextSeq = 1;
    bool errorsToReport = false;
    PhysicsWorld* owner = nullptr;
    std::vector<Touch> touching;  // gathered inside the step
    std::vector<float> scratchChain;
    // Set by collectContacts and cleared before each simulation call, so step can tell whether
    // Bullet got as far as solving.
    bool stepped = false;
    std::vector<Touch> pairs;  // the overlapping pairs after the last step, sorted
    MeshLoader meshLoader;
    std::vector<std::unique_ptr<btCollisionShape>> retiredShapes;  // freed after rebuilds
    std::vector<std::unique_ptr<btTriangleMesh>> retiredMeshes;
    int64_t steps = 0;
    float fixedDt = Time::kFixedDeltaTime;

    // ---- what an object is ----

    struct Info {
        BodyState* body = nullptr;
        ColliderState* single = nullptr;
        bool known = false;
    };
    // The user index decides how the user pointer is cast. An object without either owner mark
    // comes back unknown, with both pointers null.
    static Info infoOf(const btCollisionObject* o) {
        Info i;
        if (o->getUserIndex() == kOwnerBody) {
            i.body = static_cast<BodyState*>(o->getUserPointer());
            i.known = true;
        } else if (o->getUserIndex() == kOwnerStatic) {
            i.single = static_cast<ColliderState*>(o->getUserPointer());
            i.known = true;
        }
        return i;
    }
    static ColliderState* colliderOf(const btCollisionObject* o, int childIndex) {
        Info i = infoOf(o);
        // A static object is one collider, so the child index is not needed; for a triangle mesh
        // it would not name a collider at all.
        if (i.single) return i.single;
        if (!i.body) return nullptr;
        const auto& ch = i.body->children;
        if (childIndex >= 0 && childIndex < static_cast<int>(ch.size()))
            return ch[static_cast<size_t>(childIndex)];
        // Without a usable index the collider is still certain when there is just one; with more,
        // null makes the caller skip the contact.
        return ch.size() == 1 ? ch[0] : nullptr;
    }
    static const btCollisionObject* bulletObjectOf(const ColliderState& c) {
        if (c.body) return c.body->rb.get();
        return c.object.get();
    }

    bool layersMeet(uint32_t a, uint32_t b) const {
        for (int l = 0; l < 32; ++l)
            if ((a & layerBit(l)) && (collideMask[static_cast<size_t>(l)] & b)) return true;
        return false;
    }

    // Broadphase filter on whole objects (a body's compound stands for all its
    // colliders); the exact per-collider rule runs on the contacts.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        Info i0 = infoOf(o0), i1 = infoOf(o1);
        if (!i0.known || !i1.known) {
            return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) &&
                   (p1->m_collisionFilterGroup & p0->m_collisionFilterMask);
        }
        if (!i0.body && !i1.body) return false;
        if (i0.body && i0.body == i1.body) return false;
        const bool dyn0 = i0.body && !i0.body->applied.isKinematic;
        const bool dyn1 = i1.body && !i1.body->applied.isKinematic;
        const bool trig0 = i0.body ? i0.body->anyTrigger : i0.single->trigger;
        const bool trig1 = i1.body ? i1.body->anyTrigger : i1.single->trigger;
        // Two objects that cannot be pushed matter only if a trigger is involved, for example a
        // kinematic body entering a static trigger.
        if (!dyn0 && !dyn1 && !trig0 && !trig1) return false;
        const uint32_t l0 = i0.body ? i0.body->layers : layerBit(i0.single->layer);
        const uint32_t l1 = i1.body ? i1.body->layers : layerBit(i1.single->layer);
        return layersMeet(l0, l1);
    }

    // Decides what a contact means. A dynamic solid on a static solid is Solid; a kinematic solid
    // against a static trigger is Trigger; the same kinematic solid against a static solid is
    // None. One trigger is enough to make the pair a trigger pair.
    PairKind rule(const ColliderState& a, const ColliderState& b) const {
        if (a.body && a.body == b.body) return PairKind::None;
        if (!a.body && !b.body) return PairKind::None;
        if (!(collideMask[static_cast<size_t>(a.layer)] & layerBit(b.layer))) return PairKind::None;
        const bool trigger = a.trigger || b.trigger;
        const bool dynA = a.body && !a.body->applied.isKinematic;
        const bool dynB = b.body && !b.body->applied.isKinematic;
        if (!dynA && !dynB) return trigger ? PairKind::Trigger : PairKind::None;
        return trigger ? PairKind::Trigger : PairKind::Solid;
    }

    // Looks in the previous step's pairs, which stay sorted and unchanged until step replaces them
    // after the simulation.
    bool wasTouching(uint64_t lo, uint64_t hi, bool trigger) const {
        Touch k;
        k.lo = lo;
        k.hi = hi;
        k.trigger = trigger;
        return std::binary_search(pairs.begin(), pairs.end(), k, keyLess);
    }

    static glm::vec3 velocityAt(const btCollisionObject* o, const btVector3& point) {
        const btRigidBody* rb = btRigidBody::upcast(o);
        if (!rb) return glm::vec3(0.0f);
        return toGlm(rb->getVelocityInLocalPoint(point - rb->getCenterOfMassPosition()));
    }

    // Inside the step: every contact point of the step, turned into touching
    // collider pairs. Points of pairs that must not push (triggers, ignored
    // layers, the same body) are taken out before the solver sees them.
    void collectContacts() {
        stepped = true;
        touching.clear();
        const int n = dispatcher->getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            const btCollisionObject* oa = m->getBody0();
            const btCollisionObject* ob = m->getBody1();
            // Backwards, because Bullet fills a removed slot with the last point: going down, that
            // point has already been handled.
            for (int p = m->getNumContacts() - 1; p >= 0; --p) {
                const btManifoldPoint& pt = m->getContactPoint(p);
                ColliderState* ca = colliderOf(oa, pt.m_index0);
                ColliderState* cb = colliderOf(ob, pt.m_index1);
                if (!ca || !cb) continue;
                const PairKind kind = rule(*ca, *cb);
                if (kind == PairKind::None) {
                    m->removeContactPoint(p);
                    continue;
                }
                const bool trigger = kind == PairKind::Trigger;
                Touch t;
                // Bullet's order of the two objects is arbitrary, so the lower id becomes a; the
                // normal and relative velocity change sign below when this swaps them.
                const bool aFirst = ca->id < cb->id;
                t.a = aFirst ? ca : cb;
                t.b = aFirst ? cb : ca;
                t.lo = t.a->id;
                t.hi = t.b->id;
                t.trigger = trigger;
                const btScalar distance = pt.getDistance();
                // A gap of 0.01 does not start a pair but keeps one that touched in the previous
                // step, so a body trembling at the surface does not enter and exit over and over.
                if (distance <= kTouchDistance || wasTouching(t.lo, t.hi, trigger)) {
                    // m_normalWorldOnB points from B toward A.
                    const glm::vec3 normalToA = toGlm(pt.m_normalWorldOnB);
                    const btVector3 at = pt.getPositionWorldOnB();
                    const glm::vec3 relAB = velocityAt(oa, at) - velocityAt(ob, at);
                    t.point = toGlm(at);
                    t.normal = aFirst ? normalToA : -normalToA;
                    t.relativeVelocity = aFirst ? relAB : -relAB;
                    // Bullet's distance is negative when shapes overlap, so a larger depth means a
                    // deeper contact.
                    t.depth = -distance;
                    touching.push_back(t);
                }
                // Outside the distance test, so a trigger point that did not count as touching
                // cannot push either.
                if (trigger) m->removeContactPoint(p);
            }
        }
    }

    // ---- building Bullet objects ----

    btTransform colliderPose(const ColliderState& c) const {
        // Only position and rotation go to Bullet. The centre is moved by the full world
        // transform, scale included, while the scale of the shape itself is built in by
        // buildShape.
        const SceneObject& o = c.collider->object();
        return btTransform(toBt(o.rotation()), toBt(o.transformPoint(c.collider->center)));
    }
    btTransform bodyPose(const BodyState& s) const {
        // Bullet takes a body's origin as its centre of mass, so the offset is added here and
        // taken off again in writeBack.
        const SceneObject& o = s.body->object();
        return btTransform(toBt(o.rotation()), toBt(o.transformPoint(s.body->centerOfMass)));
    }

    bool loadMesh(const std::string& path, CollisionMesh& out) const {
        if (builtinMesh(path, out)) return true;
        return meshLoader && meshLoader(path, out) && !out.indices.empty();
    }

    // (Re)builds the collider's shape for its current fields and scale; the
    // shape stays null when it cannot be built, and the next step says why
    // (fields set right after adding the collider still count).
    void buildShape(ColliderState& c) {
        // A body's compound may still hold the old shape until it is rebuilt.
        if (c.shape) retiredShapes.push_back(std::move(c.shape));
        if (c.triangles) retiredMeshes.push_back(std::move(c.triangles));
        c.shapeError.clear();
        c.shapeReported = false;
        errorsToReport = true;  // looked at once in the next sync
        const glm::vec3 s = glm::abs(c.scale);
        const ShapeKey& k = c.key;
        const float tiny = 1e-4f;
        switch (k.kind) {
            case Collider::kBox: {
                // A size of (2, 1, 0) at scale 1 gives half extents (1, 0.5, 0.0001), so a flat
                // box still has some thickness.
                const glm::vec3 half =
                    glm::max(glm::abs(glm::vec3(k.params[0], k.params[1], k.params[2])) * s * 0.5f,
                             glm::vec3(tiny));
                auto box = std::make_unique<btBoxShape>(toBt(half));
                const float smallest = std::min({half.x, half.y, half.z});
                // The margin must fit inside the box: a half extent of 0.02 gets 0.01 instead of
                // 0.04.
                box->setMargin(std::min(0.04f, smallest * 0.5f));
                c.shape = std::move(box);
                break;
            }
            case Collider::kSphere: {
                // A sphere cannot be stretched, so the largest axis scale decides: radius 0.5 at
                // scale (1, 3, 2) becomes 1.5.
                const float r = std::abs(k.params[0]) * std::max({s.x, s.y, s.z});
                c.shape = std::make_unique<btSphereShape>(std::max(r, tiny));
                break;
            }
            case Collider::kCapsule: {
                const int axis = std::clamp(static_cast<int>(k.params[2]), 0, 2);
                // The scale across the capsule is the larger of the two other axes; for axis 1
                // these are 2 and 0.
                const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
                const float r = std::max(std::abs(k.params[0]) * across, tiny);
                // Bullet wants the distance between the centres of the round ends. Radius 0.5 and
                // height 2 give 1; a height of 0.5 is raised to 1, leaving 0 and so a ball.
                const float h = std::max(std::abs(k.params[1]) * s[axis], 2.0f * r);
                const float straight = h - 2.0f * r;
                if (axis == 0)
                    c.shape = std::make_unique<btCapsuleShapeX>(r, straight);
                else if (axis == 1)
                    c.shape = std::make_unique<btCapsuleShape>(r, straight);
                else
                    c.shape = std::make_unique<btCapsuleShapeZ>(r, straight);
                break;
            }
            case Collider::kMesh: {
                CollisionMesh mesh;
                if (k.mesh.empty() || !loadMesh(k.mesh, mesh)) {
                    c.shapeError =
                        k.mesh.empty() ? std::string("no mesh is set") : "no mesh '" + k.mesh + "'";
                    return;
                }
                // A moving body needs a convex shape, and c.body decides that here, so callers set
                // it before building.
                const bool hull = k.params[0] != 0.0f || c.body;
                if (hull) {
                    auto shape = std::make_unique<btConvexHullShape>();
                    for (const glm::vec3& v : mesh.vertices)
                        shape->addPoint(toBt(v * c.scale), false);
                    shape->setMargin(0.02f);
                    shape->recalcLocalAabb();
                    c.shape = std::move(shape);
                } else {
                    c.triangles = std::make_unique<btTriangleMesh>();
                    const size_t nv = mesh.vertices.size();
                    // The bound drops an incomplete last triangle, and the check below skips
                    // triangles with an index past the vertices.
                    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
                        const uint32_t i0 = mesh.indices[i], i1 = mesh.indices[i + 1],
                                       i2 = mesh.indices[i + 2];
                        if (i0 >= nv || i1 >= nv || i2 >= nv) continue;
                        c.triangles->addTriangle(toBt(mesh.vertices[i0] * c.scale),
                                                 toBt(mesh.vertices[i1] * c.scale),
                                                 toBt(mesh.vertices[i2] * c.scale));
                    }
                    if (c.triangles->getNumTriangles() == 0) {
                        c.shapeError = "mesh '" + k.mesh + "' has no triangles";
                        c.triangles.reset();
                        return;
                    }
                    c.shape = std::make_unique<btBvhTriangleMeshShape>(c.triangles.get(), true);
                }
                break;
            }
            default:
                return;
        }
    }

    void readColliderFields(ColliderState& c) {
        Collider& col = *c.collider;
        c.key = col.shapeKey();
        c.trigger = col.isTrigger;
        c.layer = col.object().layer();
        c.friction = col.friction;
        c.bounciness = col.bounciness;
        c.scale = col.object().lossyScale();
    }
    // Scale is not looked at here; the sync methods compare it themselves when something moved.
    bool colliderFieldsChanged(const ColliderState& c) const {
        const Collider& col = *c.collider;
        return !col.shapeIs(c.key) || col.isTrigger != c.trigger ||
               col.object().layer() != c.layer || col.friction != c.friction ||
               col.bounciness != c.bounciness;
    }

    void addStatic(ColliderState& c) {
        // Stored even without a shape, so a collider that could not be built is not taken for a
        // moved one at the next sync.
        c.synced = c.collider->object().localToWorld();
        if (!c.shape) return;
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(c.shape.get());
        o->setWorldTransform(colliderPose(c));
        // A trigger still produces contact points, which collectContacts needs, but with this flag
        // they cause no push.
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                             (c.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
        o->setFriction(c.friction);
        o->setRestitution(c.bounciness);
        o->setUserIndex(kOwnerStatic);
        o->setUserPointer(&c);
        dyn->addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                btBroadphaseProxy::AllFilter);
        c.object = std::move(o);
    }
    void removeStatic(ColliderState& c) {
        if (c.object) dyn->removeCollisionObject(c.object.get());
        c.object.reset();
    }

    // Walks up from the collider's own object and takes the first body registered with this world.
    // A body without a record here is passed over, and the search goes on above it.
    BodyState* nearestBody(const Collider& c) const {
        for (const SceneObject* o = &c.object(); o; o = o->parent())
            for (Rigidbody* rb : o->getComponents<Rigidbody>())
                if (rb->state_ && rb->physics_ && &rb->physics_->impl() == this)
                    return static_cast<BodyState*>(rb->state_);
        return nullptr;
    }

    // Moves a collider to the body it now belongs to (or makes it static).
    void place(ColliderState& c) {
        BodyState* target = nearestBody(*c.collider);
        // Nothing to do when the owner is unchanged and the collider is already in place. A static
        // collider with a shape but no Bullet object is not in place yet: removeBody leaves one in
        // that state.
        if (target == c.body && (c.body || c.object || !c.shape)) return;
        if (c.body) {
            std::erase(c.body->colliders, &c);
            c.body->dirty = true;
            c.body = nullptr;
            c.childIndex = -1;
        } else {
            removeStatic(c);
        }
        c.body = target;
        if (target) {
            auto& list = target->colliders;
            list.insert(std::upper_bound(list.begin(), list.end(), &c,
                                         [](const ColliderState* x, const ColliderState* y) {
                                             return x->id < y->id;
                                         }),
                        &c);
            target->dirty = true;
            // A hull stands in for a triangle mesh on a body.
            if (c.key.kind == Collider::kMesh) buildShape(c);
        } else {
            // Off a body, a mesh that is not convex can be triangles again. c.body is already null
            // here, and addStatic needs the finished shape.
            if (c.key.kind == Collider::kMesh) buildShape(c);
            addStatic(c);
        }
    }

    void applySettings(BodyState& s) {
        Rigidbody& b = *s.body;
        btRigidBody& rb = *s.rb;
        auto& a = s.applied;
        a.mass = b.mass;
        a.drag = b.drag;
        a.angularDrag = b.angularDrag;
        a.sleepThreshold = b.sleepThreshold;
        a.useGravity = b.useGravity;
        a.isKinematic = b.isKinematic;
        a.canSleep = b.canSleep;
        a.freeze = freezeBits(b);
        a.centerOfMass = b.centerOfMass;
        a.gravity = gravity;

        int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.isKinematic) {
            rb.setMassProps(0, btVector3(0, 0, 0));
            // The flags are read again because setMassProps with zero mass has just marked the
            // body static.
            rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            rb.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            const btScalar mass = std::max(b.mass, 0.001f);
            btVector3 inertia(0, 0, 0);
            if (s.children.empty()) {
                // An empty shape has no volume to work from, so the body turns like a ball: 0.4 *
                // mass * 0.5^2, which is 1 for a mass of 10.
                const btScalar i = 0.4f * mass * 0.25f;  // a 0.5 m ball
                inertia.setValue(i, i, i);
            } else {
                s.shape->calculateLocalInertia(mass, inertia);
            }
            rb.setCollisionFlags(flags);
            rb.setMassProps(mass, inertia);
            rb.updateInertiaTensor();
            // Only the never-sleep state is lifted; a body that has fallen asleep is not woken by
            // a settings change.
            if (!b.canSleep)
                rb.forceActivationState(DISABLE_DEACTIVATION);
            else if (rb.getActivationState() == DISABLE_DEACTIVATION)
                rb.forceActivationState(ACTIVE_TAG);
        }
        rb.setDamping(bulletDamping(b.drag, fixedDt), bulletDamping(b.angularDrag, fixedDt));
        if (b.useGravity) {
            rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            rb.setGravity(b.isKinematic ? btVector3(0, 0, 0) : toBt(gravity));
        } else {
            // addRigidBody gives world gravity to a dynamic body without this flag, so the zero
            // set below would not survive a rebuild.
            rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb.setGravity(btVector3(0, 0, 0));
        }
        // Bullet's factors scale forces and impulses; the velocity already
        // there loses its frozen parts here.
        const uint8_t f = a.freeze;
        // The freeze value 42 gives a linear factor of (1, 0, 1) and an angular factor of (0, 1,
        // 0).
        const btVector3 linear(f & 1 ? 0 : 1, f & 2 ? 0 : 1, f & 4 ? 0 : 1);
        const btVector3 angular(f & 8 ? 0 : 1, f & 16 ? 0 : 1, f & 32 ? 0 : 1);
        rb.setLinearFactor(linear);
        rb.setAngularFactor(angular);
        if (!b.isKinematic) {
            rb.setLinearVelocity(rb.getLinearVelocity() * linear);
            rb.setAngularVelocity(rb.getAngularVelocity() * angular);
        }
        rb.setSleepingThresholds(std::max(b.sleepThreshold, 0.0f), kSleepAngular);
    }

    // isKinematic and centerOfMass are left out because syncBody tests them first: they call for a
    // rebuild, while these can change in place.
    bool settingsChanged(const BodyState& s) const {
        const Rigidbody& b = *s.body;
        const auto& a = s.applied;
        return b.mass != a.mass || b.drag != a.drag || b.angularDrag != a.angularDrag ||
               b.sleepThreshold != a.sleepThreshold || b.useGravity != a.useGravity ||
               b.canSleep != a.canSleep || freezeBits(b) != a.freeze || a.gravity != gravity;
    }

    // Builds the compound from the attached colliders and puts the body
    // (back) into the Bullet world at its object's pose.
    void rebuildBody(BodyState& s, bool fresh) {
        s.dirty = false;
        // The body leaves Bullet before its shape and pose change, so that no cached pair or
        // contact still refers to the old children.
        if (s.rb && s.inWorld) dyn->removeRigidBody(s.rb.get());
        s.inWorld = false;

        const btTransform pose = bodyPose(s);
        // Children are placed relative to the centre of mass, which is the body's origin in
        // Bullet.
        const btTransform inverse = pose.inverse();
        s.children.clear();
        s.layers = 0;
        s.anyTrigger = false;
        float friction = 0.5f, bounciness = 0.0f;
        bool solidSeen = false;
        std::unique_ptr<btCollisionShape> shape;
        auto compound =
            std::make_unique<btCompoundShape>(true, static_cast<int>(s.colliders.size()));
        for (ColliderState* c : s.colliders) {
            c->childIndex = -1;
            chainKey(c->collider->object(), s.body->object(), c->chain);
            if (!c->shape) continue;
            c->childIndex = static_cast<int>(s.children.size());
            // The record and the compound child are added together: collectContacts and the ray
            // tests use the child index to find the collider.
            s.children.push_back(c);
            compound->addChildShape(inverse * colliderPose(*c), c->shape.get());
            s.layers |= layerBit(c->layer);
            s.anyTrigger = s.anyTrigger || c->trigger;
            // A Bullet body has one friction and one bounciness, so the oldest solid collider
            // supplies them; with triggers alone the defaults stay.
            if (!c->trigger && !solidSeen) {
                solidSeen = true;
                friction = c->friction;
                bounciness = c->bounciness;
            }
        }
        if (s.children.empty())
            shape = std::make_unique<btEmptyShape>();
        else
            shape = std::move(compound);

        if (!s.rb) {
            btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shape.get());
            s.rb = std::make_unique<btRigidBody>(ci);
            s.rb->setUserIndex(kOwnerBody);
            s.rb->setUserPointer(&s);
        } else {
            s.rb->setCollisionShape(shape.get());
        }
        s.shape = std::move(shape);  // the old one goes now that nothing points to it
        s.rb->setFriction(friction);
        s.rb->setRestitution(bounciness);
        s.rb->setWorldTransform(pose);
        // Bullet derives a kinematic body's velocity from the difference between these two poses.
        // A new body must start without one; a rebuilt one keeps its last pose so that its
        // movement still counts.
        if (fresh) s.rb->setInterpolationWorldTransform(pose);
        // Before addRigidBody, which reads the mass and gravity flags, and after the shape is set,
        // since inertia is computed from it.
        applySettings(s);
        dyn->addRigidBody(s.rb.get());
        s.inWorld = true;
        s.synced = s.body->object().localToWorld();
        s.written = s.rb->getWorldTransform();
    }

    void flushDirty() {
        for (auto& b : bodies)
            if (b->dirty) rebuildBody(*b, false);
        // Freed last, because a compound may point to these shapes until its rebuild above.
        retiredShapes.clear();
        retiredMeshes.clear();
    }

    // ---- the step ----

    void syncStatic(ColliderState& c) {
        SceneObject& o = c.collider->object();
        bool rebuild = false;
        // Two outcomes: a change of field or scale replaces the object, while a mere move updates
        // the existing one.
        if (colliderFieldsChanged(c)) {
            readColliderFields(c);
            rebuild = true;
        }
        const glm::mat4& m = o.localToWorld();
        if (m != c.synced) {
            const glm::vec3 scale = o.lossyScale();
            if (scale != c.scale) {
                c.scale = scale;
                rebuild = true;
            }
            c.synced = m;
            if (!rebuild && c.object) {
                c.object->setWorldTransform(colliderPose(c));
                // StepWorld::updateAabbs leaves static objects out, so without this call the
                // broadphase would keep the old box.
                dyn->updateSingleAabb(c.object.get());
            }
        }
        if (rebuild) {
            // The object goes first because it points to the shape that buildShape is about to
            // retire.
            removeStatic(c);
            buildShape(c);
            addStatic(c);
        }
    }

    void syncBody(BodyState& s) {
        Rigidbody& b = *s.body;
        SceneObject& bo = b.object();
        if (b.isKinematic != s.applied.isKinematic || b.centerOfMass != s.applied.centerOfMass)
            s.dirty = true;
        else if (settingsChanged(s))
            applySettings(s);
        const glm::mat4& m = bo.localToWorld();
        // Both rebuildBody and writeBack store the matrix they leave behind, so a difference means
        // that the object was moved from outside since.
        const bool moved = m != s.synced;
        std::vector<float>& chain = scratchChain;
        for (ColliderState* c : s.colliders) {
            bool reshape = false;
            if (colliderFieldsChanged(*c)) {
                readColliderFields(*c);
                reshape = true;
            }
            SceneObject& co = c->collider->object();
            if (&co != &bo) {
                chainKey(co, bo, chain);
                // The collider moved within the body, so the compound needs new child poses even
                // if the body stood still.
                if (chain != c->chain) {
                    s.dirty = true;
                    if (co.lossyScale() != c->scale) reshape = true;
                }
            }
            // Scaling the body's object or a parent does not show in the chain, so the world scale
            // is compared as well.
            if (moved && co.lossyScale() != c->scale) reshape = true;
            if (reshape) {
                c->scale = co.lossyScale();
                buildShape(*c);
                s.dirty = true;
            }
        }
        // rebuildBody also places the body at its object, which makes the move below unnecessary;
        // a dynamic body that was moved still has to be woken.
        if (s.dirty) {
            rebuildBody(s, false);
            if (!s.applied.isKinematic && moved) s.rb->activate(true);
            return;
        }
        if (!moved) return;
        // Moved by code: kinematic bodies get there through the step (Bullet
        // works out their velocity); dynamic ones are put there.
        const btTransform pose = bodyPose(s);
        s.rb->setWorldTransform(pose);
        if (!s.applied.isKinematic) {
            // Setting both poses makes this a jump, with no motion between them for Bullet to
            // interpolate.
            s.rb->setInterpolationWorldTransform(pose);
            s.rb->activate(true);
        }
        dyn->updateSingleAabb(s.rb.get());
        s.synced = m;
        s.written = pose;
    }

    // ---- what changed since the last sync ----

    void queue(ColliderState& c) {
        // The flag keeps a collider from being listed twice, however often its object moves
        // between two syncs.
        if (c.queued) return;
        c.queued = true;
        queued.push_back(&c);
    }
    void unqueue(ColliderState& c) {
        if (!c.queued) return;
        c.queued = false;
        std::erase(queued, &c);
    }
    void poseChanged(SceneObject& o) override {
        for (const auto& comp : o.components()) {
            auto* col = dynamic_cast<Collider*>(comp.get());
            // The object may carry colliders that are in another physics world or in none.
            if (!col || col->physics_ != owner || !col->state_) continue;
            auto* c = static_cast<ColliderState*>(col->state_);
            // Colliders on a body are skipped, since syncBody checks their poses at each sync.
            if (!c->body) queue(*c);
        }
    }
    // Fields are plain members that code may write at any time: the one thing
    // still looked at for every static collider, and cheaply (the layer comes
    // through poseChanged).
    static bool fieldsWritten(const ColliderState& c) {
        const Collider& col = *c.collider;
        return col.isTrigger != c.trigger || col.friction != c.friction ||
               col.bounciness != c.bounciness || !col.shapeIs(c.key);
    }

    void syncAll() {
        for (auto& b : bodies) syncBody(*b);
        for (auto& c : colliders)
            if (!c->body && !c->queued && fieldsWritten(*c)) queue(*c);
        if (!queued.empty()) {
            // In the order they joined, as a sweep over all of them would go.
            std::sort(queued.begin(), queued.end(),
                      [](const ColliderState* a, const ColliderState* b) { return a->seq < b->seq; });
            for (size_t i = 0; i < queued.size(); ++i) {
                ColliderState& c = *queued[i];
                c.queued = false;
                // A collider queued while static may have joined a body since, and syncBody then
                // looks after it.
                if (!c.body) syncStatic(c);
            }
            queued.clear();
        }
        // After both passes, so bodies made dirty elsewhere are rebuilt and retired shapes are let
        // go before Bullet steps.
        flushDirty();
        if (errorsToReport) {
            errorsToReport = false;
            for (auto& c : colliders)
                if (!c->shapeError.empty() && !c->shapeReported) {
                    c->shapeReported = true;
                    logError("{} on '{}': {}", kindName(c->key.kind),
                             c->collider->object().path(), c->shapeError);
                }
        }
    }

    void writeBack() {
        for (auto& sp : bodies) {
            BodyState& s = *sp;
            if (!s.inWorld || s.applied.isKinematic) continue;
            const btTransform& t = s.rb->getWorldTransform();
            // The comparison is exact: a resting body is left alone, and its object keeps its pose
            // without rounding from a round trip.
            if (t.getOrigin() == s.written.getOrigin() && t.getBasis() == s.written.getBasis())
                continue;
            s.written = t;
            SceneObject& o = s.body->object();
            const glm::quat rot = glm::normalize(toGlm(t.getRotation()));
            // The reverse of bodyPose: with the centre of mass at (0, 1, 0), scale 2, no rotation
            // and Bullet's origin at height 5, the object goes to height 3.
            const glm::vec3 pos =
                toGlm(t.getOrigin()) - rot * (s.body->centerOfMass * o.lossyScale());
            o.setPositionAndRotation(pos, rot);
            // Read back after the write, so the next sync does not take this move for one made by
            // code.
            s.synced = o.localToWorld();
        }
    }

    // This step's pairs: sorted, one per collider pair and kind, plus the
    // pairs of two sleeping objects, which Bullet did not look at again.
    std::vector<Touch> currentPairs() {
        std::vector<Touch> now = touching;
        // Two colliders can have many contact points under one key. Deepest first means that
        // unique, which keeps the first of equal keys, leaves the deepest point to speak for the
        // pair.
        std::sort(now.begin(), now.end(), [](const Touch& x, const Touch& y) {
            if (!keyEqual(x, y)) return keyLess(x, y);
            return x.depth > y.depth;  // deepest first
        });
        now.erase(std::unique(now.begin(), now.end(), keyEqual), now.end());
        bool carried = false;
        for (const Touch& p : pairs) {
            if (std::binary_search(now.begin(), now.end(), p, keyLess)) continue;
            const btCollisionObject* oa = bulletObjectOf(*p.a);
            const btCollisionObject* ob = bulletObjectOf(*p.b);
            if (oa && ob && !oa->isActive() && !ob->isActive()) {
                now.push_back(p);
                carried = true;
            }
        }
        if (carried) std::sort(now.begin(), now.end(), keyLess);
        return now;
    }

    std::vector<Event> diff(const std::vector<Touch>& before, const std::vector<Touch>& now) {
        std::vector<Event> exits, enters, stays, hits;
        auto event = [](Event::Kind k, const Touch& t) {
            return Event{k,
                         Ref<Collider>(t.a->collider),
                         Ref<Collider>(t.b->collider),
                         t.point,
                         t.normal,
                         t.relativeVelocity};
        };
        size_t i = 0, j = 0;
        // Walks both sorted lists together. Trigger pairs 1-2 and 1-5 before, 1-5 and 3-4 now,
        // give an exit for 1-2, a stay for 1-5 and an enter for 3-4.
        while (i < before.size() || j < now.size()) {
            if (j == now.size() || (i < before.size() && keyLess(before[i], now[j]))) {
                // A solid pair that ends raises nothing, as there is no event for it.
                if (before[i].trigger) exits.push_back(event(Event::TriggerExit, before[i]));
                ++i;
            } else if (i == before.size() || keyLess(now[j], before[i])) {
                if (now[j].trigger)
                    enters.push_back(event(Event::TriggerEnter, now[j]));
                else
                    hits.push_back(event(Event::CollisionEnter, now[j]));
                ++j;
            } else {
                if (now[j].trigger) stays.push_back(event(Event::TriggerStay, now[j]));
                ++i;
                ++j;
            }
        }
        std::vector<Event> all;
        all.reserve(exits.size() + enters.size() + stays.size() + hits.size());
        // This fixes the delivery order: exits, then enters, then stays, and collisions last.
        for (auto* list : {&exits, &enters, &stays, &hits})
            all.insert(all.end(), list->begin(), list->end());
        return all;
    }

    // The components that hear of a collider's contacts: those of its object
    // and, when it belongs to a body above it, those of the body's object.
    static void recipients(const Collider& c, std::vector<Ref<Component>>& out) {
        // Copied into references up front, because a handler may add or remove components while
        // the list is being worked through.
        out.clear();
        for (const auto& comp : c.object().components()) out.emplace_back(comp.get());
        const Rigidbody* body = c.attachedRigidbody();
        // Without this test a component on the body's own object would hear the same contact
        // twice.
        if (body && &body->object() != &c.object())
            for (const auto& comp : body->object().components()) out.emplace_back(comp.get());
    }

    void deliver(const std::vector<Event>& events) {
        std::vector<Ref<Component>> targets;
        for (const Event& e : events) {
            for (int side = 0; side < 2; ++side) {
                Collider* self = side == 0 ? e.a.get() : e.b.get();
                Collider* other = side == 0 ? e.b.get() : e.a.get();
                // A handler may have removed either collider since the event was made, in which
                // case the rest of the event is dropped.
                if (!self || !other || !self->inWorld() || !other->inWorld()) break;
                recipients(*self, targets);
                Collision hit;
                if (e.kind == Event::CollisionEnter) {
                    hit.other = Ref<SceneObject>(&other->object());
                    hit.collider = Ref<Collider>(other);
                    hit.point = e.point;
                    // Each side sees the contact from its own view, with the normal pointing
                    // toward itself; Touch stores it toward a, so the second side gets it negated.
                    hit.normal = side == 0 ? e.normal : -e.normal;
                    hit.relativeVelocity = side == 0 ? e.relativeVelocity : -e.relativeVelocity;
                }
                for (const Ref<Component>& r : targets) {
                    Component* comp = r.get();
                    // Checked again for each target, since the handler before it may have
                    // destroyed or disabled it.
                    if (!comp || !comp->isActiveAndEnabled()) continue;
                    if (!self->inWorld() || !other->inWorld()) break;
                    switch (e.kind) {
                        case Event::TriggerEnter:
                            world.guarded(*comp, "onTriggerEnter",
                                          [&] { comp->onTriggerEnter(*other); });
                            break;
                        case Event::TriggerStay:
                            world.guarded(*comp, "onTriggerStay",
                                          [&] { comp->onTriggerStay(*other); });
                            break;
                        case Event::TriggerExit:
                            world.guarded(*comp, "onTriggerExit",
                                          [&] { comp->onTriggerExit(*other); });
                            break;
                        case Event::CollisionEnter:
                            world.guarded(*comp, "onCollisionEnter",
                                          [&] { comp->onCollisionEnter(hit); });
                            break;
                    }
                }
            }
        }
    }

    void step(float dt) {
        // The order matters: changes made by code go in, Bullet moves the bodies, the results come
        // out, and only then do handlers run, so they see the new poses.
        syncAll();
        stepped = false;
        // With 0 substeps Bullet advances by exactly dt in one go and keeps no remainder of its
        // own.
        dyn->stepSimulation(dt, 0, dt);
        ++steps;
        writeBack();
        // If Bullet did not simulate, for instance with a step of zero, touching is out of date
        // and the old pairs stay valid.
        if (!stepped) return;
        std::vector<Touch> now = currentPairs();
        std::vector<Event> events = diff(pairs, now);
        // Replaced before delivery, so that a handler removing a collider clears it from the
        // current pairs through dropPairsOf.
        pairs = std::move(now);
        deliver(events);
    }

    // These lists point to the collider's record, which is about to be freed. As the pair simply
    // vanishes, no exit event follows for a removed collider.
    void dropPairsOf(uint64_t id) {
        std::erase_if(pairs, [id](const Touch& t) { return t.lo == id || t.hi == id; });
        std::erase_if(touching, [id](const Touch& t) { return t.lo == id || t.hi == id; });
    }

    void refreshAllProxies() {
        // Bullet keeps the pairs it has already accepted; refreshing the proxies makes it ask the
        // layer filter again.
        for (auto& b : bodies)
            if (b->inWorld) dyn->refreshBroadphaseProxy(b->rb.get());
        for (auto& c : colliders)
            if (c->object) dyn->refreshBroadphaseProxy(c->object.get());
    }
};

// ---- ray casts ----

namespace {

// Boxes and spheres are hit analytically: Bullet's convex casts (GJK and
// subsimplex alike) miss a quarter of short rays against a 2 km ground box.
// Other shapes go to Bullet, one object or compound child at a time.
struct FilteredRay : btCollisionWorld::RayResultCallback {
    const bullet::RayFilter& filter;
    btVector3 from, to;
    mutable ColliderState* hitCollider = nullptr;
    mutable const btCollisionObject* hitObject = nullptr;
    mutable btVector3 normal{0, 1, 0};

    FilteredRay(const bullet::RayFilter& f, const btVector3& a, const btVector3& b)
        : filter(f), from(a), to(b) {
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }

    bool passes(const ColliderState& c) const {
        return (filter.layerMask & layerBit(c.layer)) && (filter.hitTriggers || !c.trigger);
    }

    // Called from const tests, hence the cast for the base class fields. Lowering the fraction
    // makes later shapes lose unless they are nearer.
    void record(btScalar fraction, const btVector3& n, ColliderState* c,
                const btCollisionObject* o) const {
        auto* self = const_cast<FilteredRay*>(this);
        self->m_closestHitFraction = fraction;
        self->m_collisionObject = o;
        hitCollider = c;
        hitObject = o;
        normal = n;
    }

    // True when the shape is one tested here (hit or not).
    bool analytic(const btCollisionShape* shape, const btTransform& t, ColliderState* c,
                  const btCollisionObject* o) const {
        const int type = shape->getShapeType();
        if (type == BOX_SHAPE_PROXYTYPE) {
            const btVector3 half =
                static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            const btTransform inv = t.inverse();
            // The ray in the box's own frame. d is not normalised, so the values found below are
            // fractions of the ray, 0 at its start and 1 at its end.
            const btVector3 a = inv * from, d = inv * to - a;
            btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
            int axis = -1;
            for (int i = 0; i < 3; ++i) {
                // Parallel to this pair of faces: outside them the ray misses, between them they
                // set no limit, and dividing by d would fail.
                if (btFabs(d[i]) < SIMD_EPSILON) {
                    if (a[i] < -half[i] || a[i] > half[i]) return true;
                    continue;
                }
                // For half extent 1 and a ray from -3 to 3 on this axis, the ray is between the
                // faces from 2/6 to 4/6. The hit is the latest entry over the three axes, provided
                // it comes before the earliest exit.
                btScalar t0 = (-half[i] - a[i]) / d[i], t1 = (half[i] - a[i]) / d[i];
                if (t0 > t1) std::swap(t0, t1);
                if (t0 > enter) {
                    enter = t0;
                    axis = i;
                }
                leave = std::min(leave, t1);
                if (enter > leave) return true;
            }
            // From inside a box there is no hit, as with every other shape.
            if (axis < 0 || enter < 0 || enter > 1 || enter >= m_closestHitFraction) return true;
            btVector3 n(0, 0, 0);
            // The face entered is the one that looks against the ray on the axis entered last.
            n[axis] = d[axis] > 0 ? -1 : 1;
            record(enter, t.getBasis() * n, c, o);
            return true;
        }
        if (type == SPHERE_SHAPE_PROXYTYPE) {
            const btScalar r = static_cast<const btSphereShape*>(shape)->getRadius();
            const btVector3 d = to - from, m = from - t.getOrigin();
            // Solves a*f^2 + 2*b*f + cc = 0 for the fraction f. Radius 1 and a ray from -3 to 3
            // through the centre give a = 36, b = -18, cc = 8, a discriminant of 36 and f = 12/36.
            const btScalar a = d.dot(d), b = m.dot(d), cc = m.dot(m) - r * r;
            if (cc < 0 || a <= 0) return true;  // starts inside
            const btScalar disc = b * b - a * cc;
            if (disc < 0) return true;
            const btScalar f = (-b - btSqrt(disc)) / a;
            if (f < 0 || f > 1 || f >= m_closestHitFraction) return true;
            record(f, (m + d * f).normalized(), c, o);
            return true;
        }
        return false;
    }

    void bulletTest(const btCollisionShape* shape, const btTransform& t, ColliderState* c,
                    const btCollisionObject* o) const {
        // A separate callback lets Bullet test one shape without knowing which collider it belongs
        // to; the best fraction so far is handed in, so farther hits are refused at once.
        struct One : btCollisionWorld::RayResultCallback {
            btVector3 normal{0, 1, 0};
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool inWorld) override {
                if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
                m_closestHitFraction = r.m_hitFraction;
                m_collisionObject = r.m_collisionObject;
                normal = r.m_hitNormalLocal;
                inWorldSpace = inWorld;
                return r.m_hitFraction;
            }
            bool inWorldSpace = true;
        } one;
        one.m_flags = m_flags;
        one.m_closestHitFraction = m_closestHitFraction;
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                        btTransform(btQuaternion::getIdentity(), to),
                                        const_cast<btCollisionObject*>(o), shape, t, one);
        // Bullet may give the normal in the shape's own space, in which case it is turned into
        // world space here.
        if (one.hasHit() && one.m_closestHitFraction < m_closestHitFraction)
            record(one.m_closestHitFraction,
                   one.inWorldSpace ? one.normal : t.getBasis() * one.normal, c, o);
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == filter.ignore) return false;
        auto info = PhysicsWorld::Impl::infoOf(o);
        if (info.single) {
            if (!passes(*info.single)) return false;
            if (!analytic(o->getCollisionShape(), o->getWorldTransform(), info.single, o))
                bulletTest(o->getCollisionShape(), o->getWorldTransform(), info.single, o);
            return false;
        }
        // The layer union rejects the whole body before its children are looked at. A body without
        // shapes carries an empty shape, not a compound, and is passed over.
        if (info.body && (filter.layerMask & info.body->layers) &&
            o->getCollisionShape()->isCompound()) {
            const auto* compound = static_cast<const btCompoundShape*>(o->getCollisionShape());
            const auto& children = info.body->children;
            for (int i = 0;
                 i < compound->getNumChildShapes() && i < static_cast<int>(children.size()); ++i) {
                ColliderState* c = children[static_cast<size_t>(i)];
                if (!passes(*c)) continue;
                const btTransform t = o->getWorldTransform() * compound->getChildTransform(i);
                if (!analytic(compound->getChildShape(i), t, c, o))
                    bulletTest(compound->getChildShape(i), t, c, o);
            }
        }
        return false;  // done here: Bullet tests nothing itself
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult&, bool) override {
        return m_closestHitFraction;
    }
};

}  // namespace

namespace bullet {

namespace {
// Up to this length the box search below is used. The box of a long slanting ray would take in
// much that is nowhere near the ray.
constexpr btScalar kShortRay = 50.0f;  // metres
}  // namespace

btDiscreteDynamicsWorld& dynamicsWorld(PhysicsWorld& physics) {
    return *physics.impl().dyn;
}

bool rayTest(PhysicsWorld& physics, const btVector3& from, const btVector3& to,
             const RayFilter& filter, RayResult& out) {
    FilteredRay cb(filter, from, to);
    btDiscreteDynamicsWorld& dyn = *physics.impl().dyn;
    if ((to - from).length2() <= kShortRay * kShortRay) {
        // A short ray (a sensor, a wheel) looks up the few objects whose
        // boxes meet its own: cheaper than walking the trees along the ray,
        // and every candidate gets the same exact test.
        struct Candidates : btBroadphaseAabbCallback {
            FilteredRay& ray;
            explicit Candidates(FilteredRay& r) : ray(r) {}
            bool process(const btBroadphaseProxy* proxy) override {
                if (ray.m_closestHitFraction == btScalar(0)) return false;
                ray.needsCollision(const_cast<btBroadphaseProxy*>(proxy));
                return true;
            }
        } candidates(cb);
        btVector3 lo = from, hi = from;
        lo.setMin(to);
        hi.setMax(to);
        dyn.getBroadphase()->aabbTest(lo, hi, candidates);
    } else {
        dyn.rayTest(from, to, cb);
    }
    // On a miss, out is left as the caller passed it.
    if (!cb.hitCollider) return false;
    out.object = cb.hitObject;
    out.collider = cb.hitCollider->collider;
    out.fraction = cb.m_closestHitFraction;
    out.point = from.lerp(to, cb.m_closestHitFraction);
    // A zero normal cannot be normalised, so up is given instead.
    out.normal = cb.normal.fuzzyZero() ? btVector3(0, 1, 0) : cb.normal.normalized();
    return true;
}

void addBodyListener(Rigidbody& body, BodyListener* listener) {
    auto* s = static_cast<BodyState*>(body.state_);
    // Outside a world there is no record to hold the listener; a repeated add has no effect
    // either, so it is told once.
    if (!s || !listener) return;
    if (std::find(s->listeners.begin(), s->listeners.end(), listener) == s->listeners.end())
        s->listeners.push_back(listener);
}

void removeBodyListener(Rigidbody& body, BodyListener* listener) {
    if (auto* s = static_cast<BodyState*>(body.state_)) std::erase(s->listeners, listener);
}

}  // namespace bullet

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>(world)) {
    Impl& m = *impl_;
    m.collideMask.fill(kAllLayers);
    m.fixedDt = world.time().fixedDeltaTime;
    // Bullet's default pools hold 4,096 contact manifolds and collision
    // algorithms (4.4 MB) from the start; a level touches a few hundred at
    // most, and past the pool Bullet takes more from the heap.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 256;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    m.config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    m.dispatcher = std::make_unique<btCollisionDispatcher>(m.config.get());
    m.broadphase = std::make_unique<btDbvtBroadphase>();
    m.solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    m.dyn = std::make_unique<StepWorld>(m.dispatcher.get(), m.broadphase.get(), m.solver.get(),
                                        m.config.get());
    m.dyn->setGravity(toBt(m.gravity));
    m.dyn->getPairCache()->setOverlapFilterCallback(&m);
    // The lambda holds Impl by reference, which works because Impl lives on the heap and owns the
    // world that calls it.
    m.dyn->beforeSolve = [&m] { m.collectContacts(); };
    m.owner = this;

    world.addSystem(this);
    world.addPoseWatcher(&m);
    world.provide<PhysicsWorld>(this);
    // Take in what is already live: bodies first, so colliders find them.
    std::vector<Rigidbody*> liveBodies;
    std::vector<Collider*> liveColliders;
    world.forEachObject(
        [&](SceneObject& o) {
            for (const auto& c : o.components()) {
                // Inactive components are left out here; a collider joins through onEnable when it
                // becomes active.
                if (!c->isActiveAndEnabled()) continue;
                if (auto* b = dynamic_cast<Rigidbody*>(c.get())) liveBodies.push_back(b);
                if (auto* col = dynamic_cast<Collider*>(c.get())) liveColliders.push_back(col);
            }
        },
        false);
    for (Rigidbody* b : liveBodies) addBody(*b);
    for (Collider* c : liveColliders) addCollider(*c);
}

PhysicsWorld::~PhysicsWorld() {
    // Bodies first (their vehicles hear of it), then colliders; Bullet objects
    // leave the dynamics world before they are freed.
    while (!impl_->bodies.empty()) removeBody(*impl_->bodies.back()->body);
    while (!impl_->colliders.empty()) removeCollider(*impl_->colliders.back()->collider);
    // Another physics world may have taken over as the service since; that one is left in place.
    if (world_.service<PhysicsWorld>() == this) world_.provide<PhysicsWorld>(nullptr);
    world_.removeSystem(this);
    world_.removePoseWatcher(impl_.get());
    // Done by hand while Impl is whole, since the dynamics world still uses it as the overlap
    // filter.
    impl_->dyn.reset();
}

void PhysicsWorld::physicsStep(World&, float dt) {
    impl_->step(dt);
}

glm::vec3 PhysicsWorld::gravity() const {
    return impl_->gravity;
}
void PhysicsWorld::setGravity(const glm::vec3& g) {
    // Set before the loop because applySettings reads it from here. Bullet's own call reaches only
    // active bodies, so each body is set again below, and dynamic ones are woken to feel the new
    // pull.
    impl_->gravity = g;
    impl_->dyn->setGravity(toBt(g));
    for (auto& b : impl_->bodies) {
        impl_->applySettings(*b);
        if (!b->applied.isKinematic) b->rb->activate(true);
    }
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    checkLayer(a);
    checkLayer(b);
    auto& m = impl_->collideMask;
    const auto ua = static_cast<size_t>(a), ub = static_cast<size_t>(b);
    // Both entries change together: ignoring 3 and 5 clears bit 5 of entry 3 and bit 3 of entry 5.
    if (ignore) {
        m[ua] &= ~layerBit(b);
        m[ub] &= ~layerBit(a);
    } else {
        m[ua] |= layerBit(b);
        m[ub] |= layerBit(a);
    }
    impl_->refreshAllProxies();
}

bool PhysicsWorld::isLayerCollisionIgnored(int a, int b) const {
    checkLayer(a);
    checkLayer(b);
    return !(impl_->collideMask[static_cast<size_t>(a)] & layerBit(b));
}

std::optional<RaycastHit> PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction,
                                                float maxDistance, uint32_t layerMask,
                                                bool hitTriggers) {
    const float len = glm::length(direction);
    // Written as negations so that NaN also ends here, along with a zero direction or distance.
    if (!(len > 1e-9f) || !(maxDistance > 0.0f)) return std::nullopt;
    maxDistance = std::min(maxDistance, kMaxRayDistance);
    const glm::vec3 dir = direction / len;
    const btVector3 from = toBt(origin), to = toBt(origin + dir * maxDistance);
    bullet::RayFilter filter;
    filter.layerMask = layerMask;
    filter.hitTriggers = hitTriggers;
    bullet::RayResult r;
    if (!bullet::rayTest(*this, from, to, filter, r)) return std::nullopt;
    RaycastHit hit;
    hit.collider = Ref<Collider>(r.collider);
    hit.object = Ref<SceneObject>(&r.collider->object());
    hit.rigidbody = Ref<Rigidbody>(r.collider->attachedRigidbody());
    hit.point = toGlm(r.point);
    hit.normal = toGlm(r.normal);
    // The cast covers maxDistance, after the cap, so a fraction of 0.25 over 100 units is a
    // distance of 25.
    hit.distance = static_cast<float>(r.fraction) * maxDistance;
    return hit;
}

void PhysicsWorld::syncTransforms() {
    // raycast does not sync by itself: code that moves an object and casts before the next step
    // calls this first to find it at its new place.
    impl_->syncAll();
}

void PhysicsWorld::setMeshLoader(MeshLoader loader) {
    // Existing shapes are not rebuilt: a mesh that failed to load is tried again only when
    // something makes its collider rebuild, so set the loader before such colliders join.
    impl_->meshLoader = std::move(loader);
}

size_t PhysicsWorld::bodyCount() const {
    return impl_->bodies.size();
}
size_t PhysicsWorld::colliderCount() const {
    return impl_->colliders.size();
}
int64_t PhysicsWorld::stepCount() const {
    return impl_->steps;
}

void PhysicsWorld::addBody(Rigidbody& body) {
    if (body.physics_) return;
    Impl& m = *impl_;
    auto owned = std::make_unique<BodyState>();
    BodyState& s = *owned;
    s.body = &body;
    s.id = body.creationOrder();
    // Both links are set before any collider is placed, because nearestBody finds a body through
    // them.
    body.physics_ = this;
    body.state_ = &s;
    m.bodies.push_back(std::move(owned));
    // Creates the Bullet body, still without colliders, so that the ones below have something to
    // join.
    m.rebuildBody(s, true);
    // Colliders at or below its object that now have this body nearest.
    const SceneObject& o = body.object();
    for (auto& c : m.colliders) {
        const SceneObject& co = c->collider->object();
        if (&co == &o || co.isChildOf(o)) m.place(*c);
    }
    m.flushDirty();
    // The pending velocities come last, once the Bullet body exists and is built; a kinematic body
    // gets its velocity from its movement instead.
    if (!body.isKinematic) {
        s.rb->setLinearVelocity(toBt(body.pendingVelocity_));
        s.rb->setAngularVelocity(toBt(body.pendingAngularVelocity_));
    }
}

void PhysicsWorld::removeBody(Rigidbody& body) {
    if (body.physics_ != this) return;
    Impl& m = *impl_;
    auto* s = static_cast<BodyState*>(body.state_);
    // Whatever holds the Bullet body lets go first.
    std::vector<bullet::BodyListener*> listeners;
    // Taken out before the calls, so a listener that removes itself does not change the list being
    // walked.
    listeners.swap(s->listeners);
    for (bullet::BodyListener* l : listeners) l->bulletBodyGone(body);
    if (s->inWorld) m.dyn->removeRigidBody(s->rb.get());
    s->inWorld = false;
    body.pendingVelocity_ = glm::vec3(0.0f);
    body.pendingAngularVelocity_ = glm::vec3(0.0f);
    // Cleared before the colliders are placed, or nearestBody would hand them straight back to
    // this body.
    body.physics_ = nullptr;
    body.state_ = nullptr;
    std::vector<ColliderState*> held = s->colliders;
    s->colliders.clear();
    s->children.clear();
    for (ColliderState* c : held) {
        c->body = nullptr;
        c->childIndex = -1;
        m.place(*c);
    }
    // The compound goes with the record; only after that does flushDirty free the shapes it
    // pointed to.
    std::erase_if(m.bodies, [s](const std::unique_ptr<BodyState>& p) { return p.get() == s; });
    m.flushDirty();
}

void PhysicsWorld::addCollider(Collider& collider) {
    if (collider.physics_) return;
    Impl& m = *impl_;
    auto owned = std::make_unique<ColliderState>();
    ColliderState& c = *owned;
    c.collider = &collider;
    c.id = collider.creationOrder();
    c.seq = m.nextSeq++;
    collider.physics_ = this;
    collider.state_ = &c;
    collider.object().watchPose();
    m.readColliderFields(c);
    m.colliders.push_back(std::move(owned));
    // Known before buildShape, which makes a hull instead of triangles for a mesh on a body.
    c.body = m.nearestBody(collider);
    m.buildShape(c);
    if (c.body) {
        auto& list = c.body->colliders;
        // Kept in creation order, which decides the child indices and which solid collider gives
        // the body its friction.
        list.insert(std::upper_bound(list.begin(), list.end(), &c,
                                     [](const ColliderState* x, const ColliderState* y) {
                                         return x->id < y->id;
                                     }),
                    &c);
        c.body->dirty = true;
        m.flushDirty();
    } else {
        m.addStatic(c);
    }
}

void PhysicsWorld::removeCollider(Collider& collider) {
    if (collider.physics_ != this) return;
    Impl& m = *impl_;
    auto* c = static_cast<ColliderState*>(collider.state_);
    // From here on the record's address is cleared from the pairs, the queue and the body or
    // Bullet object, before the last statement frees it.
    m.dropPairsOf(c->id);
    m.unqueue(*c);
    collider.object().unwatchPose();
    if (c->body) {
        std::erase(c->body->colliders, c);
        c->body->dirty = true;
        m.flushDirty();  // the compound lets go of the shape before it is freed
    } else {
        m.removeStatic(*c);
    }
    collider.physics_ = nullptr;
    collider.state_ = nullptr;
    std::erase_if(m.colliders,
                  [c](const std::unique_ptr<ColliderState>& p) { return p.get() == c; });
}

// ---- component accessors that need the records ----

btRigidBody* Rigidbody::bulletBody() const {
    return state_ ? static_cast<BodyState*>(state_)->rb.get() : nullptr;
}

Rigidbody* Collider::attachedRigidbody() const {
    // Null both outside a world and for a static collider; inWorld tells the two apart.
    if (!state_) return nullptr;
    BodyState* b = static_cast<ColliderState*>(state_)->body;
    return b ? b->body : nullptr;
}

// ---- static-style access ----

PhysicsWorld* Physics::world() {
    World* w = World::current();
    return w ? PhysicsWorld::of(*w) : nullptr;
}

std::optional<RaycastHit> Physics::raycast(const glm::vec3& origin, const glm::vec3& direction,
                                           float maxDistance, uint32_t layerMask) {
    PhysicsWorld* p = world();
    if (!p) return std::nullopt;
    return p->raycast(origin, direction, maxDistance, layerMask);
}

bool Physics::raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance, uint32_t layerMask) {
    auto r = raycast(origin, direction, maxDistance, layerMask);
    // hit is written only when something was found.
    if (r) hit = *r;
    return r.has_value();
}

void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
    // Nothing is remembered without a world, so the rule has to be set again once there is one.
    if (PhysicsWorld* p = world())
        p->ignoreLayerCollision(a, b, ignore);
    else
        logWarning("ignoreLayerCollision({}, {}): there is no physics world", a, b);
}

}  // namespace rr
