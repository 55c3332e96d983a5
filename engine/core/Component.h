#pragma once

#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/Collision.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "engine/time/Scheduler.h"
#include "engine/time/Sequence.h"
#include "engine/time/Time.h"

namespace rr {

class SceneObject;
class World;
class Collider;

// Behaviour attached to a scene object. Lifecycle, as the world calls it:
//   awake()      once, when the object is first active in the hierarchy
//   onEnable()   each time it becomes enabled with its object active
//   start()      once, at the start of the first frame after it was first enabled and active
//   fixedUpdate() every physics step; update(), lateUpdate() every frame
//   onDisable()  each time that stops; onDestroy() when destroyed
// The trigger and collision hooks are called by the physics after its step.
class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerStay(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}
    virtual void onCollisionEnter(const Collision& /*collision*/) {}

    SceneObject& object() const { return *object_; }
    World& world() const;
    const Time& time() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, on an object active in the hierarchy, and running callbacks.
    bool isActiveAndEnabled() const { return live_; }
    bool started() const { return started_; }
    bool isBeingDestroyed() const { return destroying_; }

    const TypeInfo* typeInfo() const;
    std::string typeName() const;
    Lifetime& lifetime() { return lifetime_; }
    const Lifetime& lifetime() const { return lifetime_; }
    OwnerId ownerId() const { return id_; }
    uint64_t creationOrder() const { return id_; }

    // ---- timed sequences (stop when the object is deactivated or destroyed) ----
    SequenceId startSequence(Sequence sequence);
    void stopSequence(SequenceId id);
    void stopAllSequences();
    bool isSequenceRunning(SequenceId id) const;

    // ---- delayed calls by member (survive deactivation, die with the component) ----
    template <class T>
    void invoke(void (T::*member)(), float delay) {
        scheduleCall(
            CallKey::of(member), [self = static_cast<T*>(this), member] { (self->*member)(); },
            delay, -1.0f);
    }
    template <class T>
    void invokeRepeating(void (T::*member)(), float delay, float rate) {
        scheduleCall(
            CallKey::of(member), [self = static_cast<T*>(this), member] { (self->*member)(); },
            delay, rate);
    }
    template <class T>
    void cancelInvoke(void (T::*member)()) {
        cancelCall(CallKey::of(member));
    }
    template <class T>
    bool isInvoking(void (T::*member)()) const {
        return callPending(CallKey::of(member));
    }
    void cancelInvoke();  // every delayed call of this component
    bool isInvoking() const;

    // ---- shortcuts to the object ----
    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInParent() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;

private:
    friend class SceneObject;
    friend class World;

    void scheduleCall(const CallKey& key, std::function<void()> fn, float delay, float rate);
    void cancelCall(const CallKey& key);
    bool callPending(const CallKey& key) const;

    SceneObject* object_ = nullptr;
    Lifetime lifetime_;
    uint64_t id_ = 0;  // creation order, also the scheduler owner id
    uint32_t callbacks_ = 0;
    int listSlot_[3] = {-1, -1, -1};
    mutable const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool live_ = false;  // onEnable ran and onDisable has not
    bool started_ = false;
    bool pendingStart_ = false;
    bool destroying_ = false;  // marked, removed at the end of the frame
    bool destroyed_ = false;   // onDestroy ran
};

template <class T>
constexpr uint32_t callbackMaskOf() {
    uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), decltype(&Component::fixedUpdate)>)
        m |= kCbFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::update), decltype(&Component::update)>)
        m |= kCbUpdate;
    if constexpr (!std::is_same_v<decltype(&T::lateUpdate), decltype(&Component::lateUpdate)>)
        m |= kCbLateUpdate;
    return m;
}

template <class T>
TypeInfo& TypeRegistry::add(std::string name) {
    static_assert(std::is_base_of_v<Component, T>, "only components are registered by name");
    auto info = std::make_unique<TypeInfo>();
    info->name = std::move(name);
    info->cppType = typeid(T);
    if constexpr (std::is_default_constructible_v<T>)
        info->create = [] { return std::unique_ptr<Component>(new T()); };
    info->toOwner = [](Component* c) -> void* { return static_cast<T*>(c); };
    info->callbacks = callbackMaskOf<T>();
    if constexpr (detail::HasDescribe<T>::value) {
        TypeBuilder<T> b(info->fields, &info->ops);
        T::describe(b);
    }
    return insert(std::move(info));
}

}  // namespace rr
