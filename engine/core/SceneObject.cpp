/*
 * Implements a tree node that owns its children and components and keeps its pose relative to its
 * parent. Local setters store the value and mark the subtree dirty; localToWorld() rebuilds the
 * cached matrix when it is next asked for. World-space setters convert through the parent and end
 * in the local ones. Changes of tree, activity and watched poses are reported to the World, which
 * also does the detaching and the activation of components.
 */
#include "engine/core/SceneObject.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace rr {

namespace {

// fmod keeps the sign, so -30 becomes 330 after the addition. Results within 1e-4 of 360 become 0,
// so a tiny negative rounding error does not read as almost a full turn.
float wrapDegrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0.0f) d += 360.0f;
    if (d >= 360.0f - 1e-4f) d = 0.0f;
    return d;
}

}  // namespace

// A vector is turned by the rightmost factor first: roll about Z, then pitch about X, then yaw
// about Y. quatToEuler() depends on this order.
glm::quat eulerToQuat(const glm::vec3& degrees) {
    const glm::vec3 r = glm::radians(degrees);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

// Inverse of eulerToQuat (R = Ry Rx Rz), angles wrapped to [0, 360). Yaw comes
// from the forward axis, then pitch and roll from what is left once the yaw is
// taken out; this stays exact with the nose close to vertical, where asin for
// the pitch and an early switch to the straight-up case lose a degree or more.
glm::vec3 quatToEuler(const glm::quat& q) {
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // glm stores columns first; this lets the formulas below use the usual row, column order.
    auto R = [&](int row, int col) { return m[col][row]; };
    const float flat = std::hypot(R(0, 2), R(2, 2));  // cos(pitch)
    const float x = std::atan2(-R(1, 2), flat);
    float y = 0.0f, z = 0.0f;
    // With the nose vertical the forward axis has no horizontal part left, so atan2 would take the
    // yaw from rounding noise.
    if (flat > 1e-6f) {
        y = std::atan2(R(0, 2), R(2, 2));
        const float cy = std::cos(y), sy = std::sin(y);
        z = std::atan2(-(cy * R(0, 1) - sy * R(2, 1)), cy * R(0, 0) - sy * R(2, 0));
    } else {
        // Straight up or down: yaw and roll turn about the same axis; call it all yaw.
        y = std::atan2(-R(2, 0), R(0, 0));
    }
    const glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
    return {wrapDegrees(d.x), wrapDegrees(d.y), wrapDegrees(d.z)};
}

SceneObject::SceneObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

SceneObject::~SceneObject() {
    // Children and components go with us; their lives end first so refs to
    // them read null from here on.
    lifetime_.end();
    children_.clear();
    components_.clear();
    // The world's counter is touched last, so the World must outlive its objects.
    --world_->objectCount_;
}

void SceneObject::setLayer(int layer) {
    if (layer < 0 || layer > 31)
        throw std::out_of_range("layer " + std::to_string(layer) + " of '" + name_ +
                                "' is outside 0..31");
    if (layer == layer_) return;
    layer_ = layer;
    // A layer change is reported through the same call as a move.
    if (poseWatches_) world_->poseChanged(*this);
}

// Only a root holds scene_; setParent() nulls it on a node that gets a parent, so the answer comes
// from the top of the chain.
Scene* SceneObject::scene() const {
    const SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return o->scene_;
}

SceneObject& SceneObject::root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

// Names from the root down, joined as in "city/street/lamp".
std::string SceneObject::path() const {
    std::vector<const SceneObject*> chain;
    for (const SceneObject* o = this; o; o = o->parent_) chain.push_back(o);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += (*it)->name_;
    }
    return out;
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActive();
}

// Reads the parent's cached flag, so the parent must be up to date first. Switching on a child of
// an inactive parent changes activeSelf_ but stops at the early return, and the world hears
// nothing.
void SceneObject::refreshActive() {
    const bool now = live_ && activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    world_->objectChanged(*this);
    if (now)
        world_->objectBecameActive(*this);
    else
        world_->objectBecameInactive(*this);
}

SceneObject* SceneObject::child(size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

int SceneObject::siblingIndex() const {
    // Roots are listed by their scene, so a node without a parent must belong to one here.
    const auto& list = parent_ ? parent_->children_ : scene()->roots;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void SceneObject::setSiblingIndex(size_t index) {
    auto& list = parent_ ? parent_->children_ : scene()->roots;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    if (it == list.end()) return;
    auto self = std::move(*it);
    list.erase(it);
    // The index counts in the list without this object: moving A to 1 in A, B, C gives B, A, C.
    // Larger values mean the end.
    index = std::min(index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
    world_->treeChanged(*this);
}

bool SceneObject::isChildOf(const SceneObject& ancestor) const {
    for (const SceneObject* o = parent_; o; o = o->parent_)
        if (o == &ancestor) return true;
    return false;
}

void SceneObject::setParent(SceneObject* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    // Refuses a cycle, which would make the walks up parent_ endless. isChildOf() is false for the
    // object itself, hence the separate test.
    if (parent == this || (parent && parent->isChildOf(*this))) {
        logError("cannot make '{}' a child of its own descendant '{}'", path(), parent->path());
        return;
    }
    // The world pose is computed through the old parents, so it has to be read before the object
    // is detached.
    const glm::vec3 wp = position();
    const glm::quat wr = rotation();
    const glm::vec3 ws = lossyScale();
    Scene* homeScene = scene();
    // self now owns this object and must be moved into a new list, or the object would be
    // destroyed on return.
    std::unique_ptr<SceneObject> self = world_->detach(*this);
    if (!self) return;
    if (parent) {
        parent_ = parent;
        scene_ = nullptr;
        parent->children_.push_back(std::move(self));
        // The moved subtree takes over whether the new parent is live.
        world_->setLiveTree(*this, parent->live_);
    } else {
        parent_ = nullptr;
        scene_ = homeScene;
        // A released object goes to the end of the roots of the scene it was in before.
        homeScene->roots.push_back(std::move(self));
    }
    world_->treeChanged(*this);
    // The cached world matrix went through the old parent and is stale even though the local pose
    // has not changed.
    markTransformDirty();
    if (keepWorldPose) {
        setPosition(wp);
        setRotation(wr);
        // Divides axis by axis: a world scale of 6 under a parent scale of 2 gives a local 3.
        // Where the parent's scale is 0, the world value is used as it is.
        const glm::vec3 ps = parent ? parent->lossyScale() : glm::vec3(1.0f);
        setLocalScale({ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                       ps.z != 0 ? ws.z / ps.z : ws.z});
    }
    // Runs last, so what the world does on a change of activity sees the final parent and pose.
    refreshActive();
}

// Walks down from this object's children, one name per '/'. An empty segment gives null, so "",
// "a//b" and "a/" find nothing.
SceneObject* SceneObject::find(std::string_view relativePath) const {
    const SceneObject* at = this;
    size_t pos = 0;
    while (at && pos <= relativePath.size()) {
        size_t slash = relativePath.find('/', pos);
        std::string_view seg = relativePath.substr(
            pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        if (seg.empty()) return nullptr;
        const SceneObject* next = nullptr;
        // "[2]" means the third child. If the brackets hold anything but digits or there is no
        // such child, the segment is tried as a plain name.
        if (seg.size() > 2 && seg.front() == '[' && seg.back() == ']') {
            size_t index = 0;
            bool ok = true;
            for (char ch : seg.substr(1, seg.size() - 2)) {
                if (ch < '0' || ch > '9') ok = false;
                index = index * 10 + static_cast<size_t>(ch - '0');
            }
            if (ok) next = at->child(index);
        }
        if (!next)
            for (const auto& ch : at->children_)
                if (ch->name_ == seg) {
                    next = ch.get();
                    break;
                }
        at = next;
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    return const_cast<SceneObject*>(at);
}

// ---- transform ----

void SceneObject::markTransformDirty() {
    if (worldDirty_) return;  // a dirty node's subtree is already dirty
    worldDirty_ = true;
    // Sent only when a clean node turns dirty; further moves are not reported until localToWorld()
    // has been read again.
    if (poseWatches_) world_->poseChanged(*this);
    for (auto& c : children_) c->markTransformDirty();
}

const glm::mat4& SceneObject::localToWorld() const {
    if (worldDirty_) {
        glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                          glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
        // The recursion cleans the parents before this node, which keeps the rule
        // markTransformDirty() relies on: below a dirty node there is no clean one.
        worldMatrix_ = parent_ ? parent_->localToWorld() * local : local;
        worldDirty_ = false;
    }
    return worldMatrix_;
}

glm::mat4 SceneObject::worldToLocal() const {
    return glm::inverse(localToWorld());
}

void SceneObject::setLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    markTransformDirty();
}
void SceneObject::setLocalRotation(const glm::quat& q) {
    // Keeps rounding from repeated rotations from building up into a quaternion that is no longer
    // of unit length.
    localRotation_ = glm::normalize(q);
    markTransformDirty();
}
void SceneObject::setLocalScale(const glm::vec3& s) {
    localScale_ = s;
    markTransformDirty();
}
glm::vec3 SceneObject::localEulerAngles() const {
    return quatToEuler(localRotation_);
}
void SceneObject::setLocalEulerAngles(const glm::vec3& degrees) {
    setLocalRotation(eulerToQuat(degrees));
}

glm::vec3 SceneObject::position() const {
    return glm::vec3(localToWorld()[3]);
}
// Multiplied up the parent chain from the quaternions, not taken from the world matrix, so scale
// does not get into it.
glm::quat SceneObject::rotation() const {
    return parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
}
glm::vec3 SceneObject::eulerAngles() const {
    return quatToEuler(rotation());
}
// A product per axis that ignores rotation, so it is only approximate when a rotated child sits
// under an unevenly scaled parent.
glm::vec3 SceneObject::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void SceneObject::setPosition(const glm::vec3& p) {
    // For an unrotated parent at x = 10 with scale 2, a world x of 14 becomes a local 2.
    setLocalPosition(parent_ ? glm::vec3(parent_->worldToLocal() * glm::vec4(p, 1.0f)) : p);
}
void SceneObject::setRotation(const glm::quat& q) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}
void SceneObject::setEulerAngles(const glm::vec3& degrees) {
    setRotation(eulerToQuat(degrees));
}
void SceneObject::setPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    setPosition(p);
    setRotation(q);
}

glm::vec3 SceneObject::forward() const {
    return rotation() * glm::vec3(0, 0, 1);
}
glm::vec3 SceneObject::right() const {
    return rotation() * glm::vec3(1, 0, 0);
}
glm::vec3 SceneObject::up() const {
    return rotation() * glm::vec3(0, 1, 0);
}
glm::vec3 SceneObject::transformPoint(const glm::vec3& p) const {
    return glm::vec3(localToWorld() * glm::vec4(p, 1.0f));
}
glm::vec3 SceneObject::inverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(worldToLocal() * glm::vec4(p, 1.0f));
}
// Uses rotation only, so position and scale have no effect and the length is kept.
glm::vec3 SceneObject::transformDirection(const glm::vec3& d) const {
    return rotation() * d;
}
glm::vec3 SceneObject::inverseTransformDirection(const glm::vec3& d) const {
    return glm::inverse(rotation()) * d;
}

void SceneObject::translate(const glm::vec3& delta, bool worldSpace) {
    // A local delta is turned but not scaled, so the distance is in world units either way.
    setPosition(position() + (worldSpace ? delta : transformDirection(delta)));
}

void SceneObject::rotate(const glm::vec3& eulerDegrees, bool worldSpace) {
    const glm::quat r = eulerToQuat(eulerDegrees);
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    if (worldSpace)
        setRotation(r * rotation());
    else
        setLocalRotation(localRotation_ * r);
}

void SceneObject::lookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    glm::vec3 dir = target - position();
    // A target at the object's own position gives no direction, so the rotation stays.
    if (glm::length(dir) < 1e-6f) return;
    dir = glm::normalize(dir);
    glm::vec3 up = worldUp;
    // Within about 0.8 degrees of the up axis the sideways axis can no longer be worked out
    // reliably, so world Z stands in as up.
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
    // The left-handed form points +Z at the target, which matches forward().
    setRotation(glm::quatLookAtLH(dir, up));
}

// ---- components ----

Component& SceneObject::attach(std::unique_ptr<Component> c, uint32_t callbacks) {
    // Taken before the unique_ptr is moved; the component itself stays where it is, so the
    // reference remains valid.
    Component& ref = *c;
    c->object_ = this;
    c->id_ = world_->nextId_++;
    c->callbacks_ = callbacks;
    components_.push_back(std::move(c));
    world_->componentChanged(ref);
    // On an object that is not live or not active the component is only stored, which is how
    // copyTree() builds its nodes without callbacks.
    if (live_ && activeInHierarchy_) world_->componentActivate(ref);
    return ref;
}

Component& SceneObject::addComponent(const TypeInfo& type) {
    if (!type.create)
        throw std::runtime_error("component type " + type.name + " cannot be created by name");
    auto c = type.create();
    // Set before attach(), which may activate the component at once.
    c->type_ = &type;
    return attach(std::move(c), type.callbacks);
}

// Matches the exact registered name, not a base type, and returns the first match in the order of
// attachment.
Component* SceneObject::getComponent(std::string_view typeName) const {
    for (const auto& c : components_) {
        if (c->destroying_) continue;
        const TypeInfo* t = c->typeInfo();
        if (t && t->name == typeName) return c.get();
    }
    return nullptr;
}

}  // namespace rr
