#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Executor.h"
#include "engine/core/SceneObject.h"
#include "engine/time/Scheduler.h"
#include "engine/time/Time.h"

namespace rr {

// A content problem: a bad scene file, prefab, script or profile. The message
// names the file, the object path and the field.
class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Scene {
    int handle = 0;
    std::string name;
    int buildIndex = -1;
    bool persistent = false;  // the home of objects that survive replace loads
    bool dormant = false;     // holds templates (prefabs): never live, never searched
    bool loaded = false;
    std::vector<std::unique_ptr<SceneObject>> roots;
};

// Builds scenes from content; the scene module provides it.
class SceneSource {
public:
    virtual ~SceneSource() = default;
    // Build index of a scene name, or -1.
    virtual int buildIndexOf(std::string_view name) const = 0;
    // Name of a build index, or empty.
    virtual std::string nameOf(int buildIndex) const = 0;
    // Creates the scene's objects as roots of `scene` through World::createObject.
    // Throws ContentError.
    virtual void build(World& world, Scene& scene) = 0;
};

// Engine services hooked into the frame (physics, renderer, input, audio).
class System {
public:
    virtual ~System() = default;
    virtual void frameBegin(World&) {}                 // after time advanced
    virtual void fixedStepBegin(World&) {}             // before every step's fixedUpdate
    virtual void physicsStep(World&, float /*dt*/) {}  // after every fixedUpdate
    virtual void updateBegin(World&) {}                // after the steps, before update
    virtual void render(World&) {}
    virtual void frameEnd(World&) {}                       // before destruction
    virtual void objectDestroyed(World&, SceneObject&) {}  // about to be freed
};

// Told when a watched object's pose or layer changed (SceneObject::watchPose).
class PoseWatcher {
public:
    virtual ~PoseWatcher() = default;
    virtual void poseChanged(SceneObject& object) = 0;
};

// The running game: scenes and their objects, the clock, the scheduler and the
// frame loop. See docs/frame_order.md for the order of one frame.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world the running code belongs to (the most recently created live one).
    static World* current();

    // ---- time ----
    const Time& time() const { return time_; }
    float timeScale() const { return time_.timeScale; }
    void setTimeScale(float scale);  // >= 0
    Scheduler& scheduler() { return scheduler_; }
    MainThreadExecutor& executor() { return executor_; }

    // The clock and the physics step's leftover between frames: what a
    // recorded run needs back to replay its frames step for step.
    struct ClockState {
        Time time;
        double physicsAccumulator = 0.0;
    };
    ClockState clockState() const { return {time_, physicsAccumulator_}; }
    void restoreClock(const ClockState& state) {
        time_ = state.time;
        physicsAccumulator_ = state.physicsAccumulator;
    }

    // Runs one frame with the given real step (seconds).
    void frame(float realDelta = 1.0f / 60.0f);
    void frames(int count, float realDelta = 1.0f / 60.0f);

    // ---- objects ----
    // A new object; a root of `scene` (default: the active scene) or a child
    // of `parent`. Live at once unless its scene is still being built.
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr,
                              Scene* scene = nullptr);
    // Marks for removal at the end of the frame; harmless twice or on null.
    void destroy(SceneObject* object);
    void destroy(Component* component);
    // Deep copy of a tree with components and field values; references that
    // point inside the copied tree point into the copy. Throws ContentError
    // when a component type is not registered.
    SceneObject& instantiate(const SceneObject& original, SceneObject* parent = nullptr);
    SceneObject& instantiate(const SceneObject& original, const glm::vec3& position,
                             const glm::quat& rotation, SceneObject* parent = nullptr);
    size_t objectCount() const { return objectCount_; }

    // ---- finding ----
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const;
    // findObjectsOfType<T>() kept between calls for what runs every frame:
    // the same components in the same order, looked for again only after
    // objects, components, activity or scenes changed. Hold the pointer while
    // walking it; a change meanwhile leaves that list as it was.
    template <class T>
    std::shared_ptr<const std::vector<T*>> objectsOfType() const;
    // Counts the changes that can alter what a search finds. A kept list is
    // looked for again only after a change that can alter it: one that
    // touched a component of its type (an object with one switched on or
    // off, moved or destroyed, the component added or destroyed) or a
    // scene's load or unload. A brake light switching on rebuilds the list
    // of renderers, not the cameras' or the canvases'.
    uint64_t structureVersion() const { return structureVersion_; }
    SceneObject* findWithTag(std::string_view tag) const;
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    // "Root/Child" in the loaded scenes; a root named like the first segment
    // is looked up in load order. Finds inactive objects when asked.
    SceneObject* find(std::string_view path, bool includeInactive = false) const;
    // Visits every object of the loaded scenes, in load order, depth first.
    void forEachObject(const std::function<void(SceneObject&)>& fn,
                       bool includeInactive = true) const;

    // ---- scenes ----
    void setSceneSource(SceneSource* source) { source_ = source; }
    SceneSource* sceneSource() const { return source_; }
    // Replace: at the next frame every non-persistent object goes, then the
    // scene is built. Throws ContentError at once for an unknown name.
    void loadScene(std::string_view name);
    void loadScene(int buildIndex);
    // Adds a scene on top; it completes at the next frame.
    void loadSceneAdditive(std::string_view name);
    void reloadActiveScene();
    // Builds a scene now, replacing everything (start-up, tests).
    void loadSceneNow(std::string_view name);
    Scene* activeScene() const { return active_; }
    std::vector<Scene*> loadedScenes() const;  // load order, the persistent scene first
    Scene* sceneByName(std::string_view name) const;
    bool isSceneLoaded(std::string_view name) const;
    bool hasPendingLoads() const { return !loadQueue_.empty(); }
    // An empty scene, for tests and tools that build objects in code.
    Scene& createScene(std::string name, int buildIndex = -1, bool dormant = false);
    // Moves the object's root out of its scene so it survives replace loads.
    void makePersistent(SceneObject* object);
    Scene& persistentScene() { return *persistent_; }
    // Destroys every object of every scene, persistent ones and templates too,
    // with their callbacks (the game's shutdown, before its systems go).
    void unloadAll();
    // Called after a scene was built and woke (name).
    std::vector<std::function<void(Scene&)>> onSceneLoaded;

    // ---- services the app provides (store, device profile, ...) ----
    template <class T>
    void provide(T* service) {
        services_[std::type_index(typeid(T))] = service;
    }
    // The provided service, or null.
    template <class T>
    T* service() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second);
    }

    // ---- systems ----
    void addPoseWatcher(PoseWatcher* watcher);
    void removePoseWatcher(PoseWatcher* watcher);
    void addSystem(System* system);
    void removeSystem(System* system);
    template <class T>
    T* system() const {
        for (System* s : systems_)
            if (auto* t = dynamic_cast<T*>(s)) return t;
        return nullptr;
    }

    // Runs a component callback, logging what it throws instead of stopping
    // the frame (the object's name and type are in the message).
    template <class Fn>
    void guarded(Component& c, const char* what, Fn&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            reportCallbackError(c, what, e.what());
        } catch (...) {
            reportCallbackError(c, what, "unknown exception");
        }
    }

private:
    friend class SceneObject;
    friend class Component;

    struct LoadRequest {
        enum Kind { Replace, Additive } kind;
        std::string name;
        int buildIndex;
    };

    SceneObject& copyTree(const SceneObject& original, SceneObject* parent,
                          const glm::vec3* position, const glm::quat* rotation);
    void reportCallbackError(Component& c, const char* what, const char* message);
    std::unique_ptr<SceneObject> newObject(std::string name);
    SceneObject& place(std::unique_ptr<SceneObject> object, SceneObject* parent, Scene* scene);
    void setLiveTree(SceneObject& o, bool live);

    // Anything may have changed (scenes loaded, made or gone): every kept list goes.
    void structureChanged() {
        ++structureVersion_;
        ++listsVersion_;
    }
    // Counted changes that leave the kept lists alone unless they hold the
    // components involved: `o`'s own components, `o` with everything below
    // it, or one component.
    void objectChanged(const SceneObject& o);
    void treeChanged(const SceneObject& o);
    void componentChanged(const Component& c);
    bool searched(const SceneObject& o) const;  // in a scene that searches visit
    void dropListsHolding(const SceneObject& o, bool withChildren);
    [[noreturn]] static void registryMismatch(const char* type);
    void poseChanged(SceneObject& o) {
        for (PoseWatcher* w : poseWatchers_) w->poseChanged(o);
    }

    // lifecycle plumbing (called by SceneObject / Component)
    void objectBecameActive(SceneObject& o);
    void objectBecameInactive(SceneObject& o);
    void componentActivate(Component& c);    // awake if needed, onEnable if enabled
    void componentDeactivate(Component& c);  // onDisable if it was live
    void enterLists(Component& c);
    void leaveLists(Component& c);
    void wake(SceneObject& root);  // make a built tree live
    void destroyNow(std::unique_ptr<SceneObject> object);
    void destroyComponentNow(Component& c);
    void finishDestroy(SceneObject& o);
    std::unique_ptr<SceneObject> detach(SceneObject& o);

    void applyLoads();
    void buildScene(const LoadRequest& req, bool replace);
    void unloadAllButPersistent();
    void runStarts();
    void runList(int list, void (Component::*fn)(), const char* what);
    void physicsSteps();
    void destroyMarked();
    const LoadRequest resolve(LoadRequest req) const;

    Time time_;
    Scheduler scheduler_;
    MainThreadExecutor executor_;
    SceneSource* source_ = nullptr;
    std::vector<System*> systems_;
    std::vector<PoseWatcher*> poseWatchers_;
    struct TypeCache {
        uint64_t version = 0;  // listsVersion_ when built
        bool stale = true;     // a change touched a component of the type
        bool (*holds)(const Component&) = nullptr;
        std::shared_ptr<const void> items;
    };
    mutable std::unordered_map<std::type_index, TypeCache> typeCaches_;
    uint64_t structureVersion_ = 1;
    uint64_t listsVersion_ = 1;
    std::map<std::type_index, void*> services_;

    std::vector<std::unique_ptr<Scene>> scenes_;  // [0] is the persistent scene
    Scene* persistent_ = nullptr;
    Scene* active_ = nullptr;
    int nextSceneHandle_ = 1;
    std::vector<LoadRequest> loadQueue_;
    Scene* building_ = nullptr;

    std::vector<Component*> lists_[3];  // fixedUpdate, update, lateUpdate
    size_t holes_[3] = {0, 0, 0};
    bool unsorted_[3] = {false, false, false};
    std::vector<Ref<Component>> pendingStarts_;
    std::vector<Ref<SceneObject>> destroyQueue_;
    std::vector<Ref<Component>> componentDestroyQueue_;
    uint64_t nextId_ = 1;
    size_t objectCount_ = 0;
    double physicsAccumulator_ = 0.0;
    World* previousCurrent_ = nullptr;
};

template <class T>
T* World::findObjectOfType(bool includeInactive) const {
    T* found = nullptr;
    for (Scene* s : loadedScenes()) {
        for (const auto& r : s->roots) {
            found = r->getComponentInChildren<T>(includeInactive);
            if (found) return found;
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> World::findObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (Scene* s : loadedScenes())
        for (const auto& r : s->roots)
            for (T* t : r->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <class T>
std::shared_ptr<const std::vector<T*>> World::objectsOfType() const {
    TypeCache& cache = typeCaches_[std::type_index(typeid(T))];
    if (cache.stale || cache.version != listsVersion_ || !cache.items) {
        cache.items = std::make_shared<const std::vector<T*>>(findObjectsOfType<T>());
        cache.version = listsVersion_;
        cache.stale = false;
        cache.holds = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    }
    auto items = std::static_pointer_cast<const std::vector<T*>>(cache.items);
#ifdef RR_CHECK_REGISTRIES
    // Sanitizer builds look again every time: a change that forgot to count
    // itself stops the run here instead of drawing a stale world.
    if (*items != findObjectsOfType<T>()) registryMismatch(typeid(T).name());
#endif
    return items;
}

}  // namespace rr
