#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rr {

class World;
struct Scene;

// Euler angles in degrees (roll z, then pitch x, then yaw y) to and from quaternions;
// quatToEuler wraps each angle to [0, 360).
glm::quat eulerToQuat(const glm::vec3& degrees);
glm::vec3 quatToEuler(const glm::quat& q);

// A node of a scene: name, tag, layer, an own active flag, ordered children,
// a transform and components. Coordinates: y up, z forward, x right; Euler
// angles in degrees, applied roll (z), then pitch (x), then yaw (y).
class SceneObject {
public:
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // ---- identity ----
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer);  // 0..31, throws std::out_of_range
    World& world() const { return *world_; }
    Scene* scene() const;
    Lifetime& lifetime() { return lifetime_; }
    const Lifetime& lifetime() const { return lifetime_; }
    // "Root/Child/Leaf" from the scene root.
    std::string path() const;
    bool isBeingDestroyed() const { return destroying_; }

    // ---- activity ----
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // ---- hierarchy ----
    SceneObject* parent() const { return parent_; }
    SceneObject& root();
    size_t childCount() const { return children_.size(); }
    SceneObject* child(size_t index) const;  // null when out of range
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
    int siblingIndex() const;
    void setSiblingIndex(size_t index);
    // Moves this object under a new parent (null: a root of its scene). With
    // keepWorldPose the world position, rotation and scale stay; otherwise the
    // local ones do.
    void setParent(SceneObject* parent, bool keepWorldPose = true);
    // A descendant by relative path ("Panel/Button"); a segment "[n]" is the
    // child at index n. Searches inactive children too.
    SceneObject* find(std::string_view relativePath) const;
    bool isChildOf(const SceneObject& ancestor) const;

    // ---- transform ----
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    glm::vec3 localEulerAngles() const;
    void setLocalPosition(const glm::vec3& p);
    void setLocalRotation(const glm::quat& q);
    void setLocalScale(const glm::vec3& s);
    void setLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 eulerAngles() const;
    glm::vec3 lossyScale() const;
    void setPosition(const glm::vec3& p);
    void setRotation(const glm::quat& q);
    void setEulerAngles(const glm::vec3& degrees);
    void setPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    const glm::mat4& localToWorld() const;
    glm::mat4 worldToLocal() const;
    glm::vec3 forward() const;  // world +z of this object
    glm::vec3 right() const;
    glm::vec3 up() const;
    glm::vec3 transformPoint(const glm::vec3& p) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 transformDirection(const glm::vec3& d) const;
    glm::vec3 inverseTransformDirection(const glm::vec3& d) const;
    void translate(const glm::vec3& delta, bool worldSpace = false);
    void rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
    void lookAt(const glm::vec3& target, const glm::vec3& worldUp = {0, 1, 0});

    // ---- components ----
    template <class T, class... Args>
    T& addComponent(Args&&... args);
    Component& addComponent(const TypeInfo& type);
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    template <class T>
    T* getComponentInParent() const;  // self, then ancestors (active or not)
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;  // self first, depth first
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    Component* getComponent(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // ---- for engine systems that keep a copy of the pose (the physics world) ----
    // While watched, the world's PoseWatchers hear when this object's world
    // pose stops being the one last read, or its layer changes: once per change
    // until localToWorld() is read again. Counted: watch and unwatch in pairs.
    void watchPose() { ++poseWatches_; }
    void unwatchPose() {
        if (poseWatches_ > 0) --poseWatches_;
    }

private:
    friend class World;
    friend class Component;
    SceneObject(World& world, std::string name);

    Component& attach(std::unique_ptr<Component> c, uint32_t callbacks);
    void markTransformDirty();
    void refreshActive();  // recompute activeInHierarchy and run the callbacks that follow

    World* world_;
    Lifetime lifetime_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool live_ = false;  // belongs to a built scene: callbacks run
    bool destroying_ = false;
    uint64_t id_ = 0;
    Scene* scene_ = nullptr;  // for roots; children ask their root
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;

    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    mutable glm::mat4 worldMatrix_{1.0f};
    mutable bool worldDirty_ = true;
    uint16_t poseWatches_ = 0;
};

// ---- templates ----

template <class T, class... Args>
T& SceneObject::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c), callbackMaskOf<T>());
    return ref;
}

template <class T>
T* SceneObject::getComponent() const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
    return out;
}

template <class T>
T* SceneObject::getComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (T* t = o->getComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (const auto& ch : children_)
        if (T* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (T* t : getComponents<T>()) out.push_back(t);
    for (const auto& ch : children_)
        for (T* t : ch->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <class T>
T* Component::getComponent() const {
    return object_->getComponent<T>();
}
template <class T>
T* Component::getComponentInParent() const {
    return object_->getComponentInParent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
    return object_->getComponentInChildren<T>(includeInactive);
}

// Switches an optional object on or off; an empty or destroyed one is skipped.
inline void setActive(const Ref<SceneObject>& o, bool on) {
    if (SceneObject* p = o.get()) p->setActive(on);
}

}  // namespace rr
