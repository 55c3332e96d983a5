/*
 * Owns the scenes and their object trees, runs the frame and takes components from awake to
 * onDestroy. Activated components wait in pendingStarts_ until runStarts calls start and enters
 * them in the fixed, update and late lists that runList walks. Destroy requests are queued for the
 * end of the frame, and scene loads, except through loadSceneNow, for the start of one. Edits to
 * the tree raise structureVersion_ and mark the kept per-type lists stale when they may hold
 * something that changed.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Log.h"

namespace rr {

namespace {
World* gCurrent = nullptr;
constexpr int kMaxPhysicsStepsPerFrame = 8;
constexpr int kListFixed = 0, kListUpdate = 1, kListLate = 2;
// Same order as the kList constants, so kListBits[k] is the callback bit for lists_[k].
constexpr uint32_t kListBits[3] = {kCbFixedUpdate, kCbUpdate, kCbLateUpdate};
}  // namespace

World::World() : scheduler_(time_) {
    previousCurrent_ = gCurrent;
    gCurrent = this;
    Log::get().setFrame(0);  // a new world's lines count from its own frame 0
    auto p = std::make_unique<Scene>();
    p->handle = 0;
    p->name = "Persistent";
    p->persistent = true;
    p->loaded = true;
    // The raw pointer lasts as long as the world: the scene sits on the heap, and the code that
    // erases scenes spares persistent ones.
    persistent_ = p.get();
    scenes_.push_back(std::move(p));
    // The scheduler knows owners by id only; name the component as other
    // callback errors do, so a failing sequence can be found.
    scheduler_.setErrorSink([this](OwnerId owner, const std::string& what) {
        // The walk covers only loaded scenes that are not dormant; an owner anywhere else, such as
        // in a tree already detached, is reported by number.
        const Component* found = nullptr;
        forEachObject([&](SceneObject& o) {
            for (const auto& c : o.components())
                if (c->ownerId() == owner) found = c.get();
        });
        if (found)
            logError("{} on '{}': {}", found->typeName(), found->object().path(), what);
        else
            logError("component #{}: {}", owner, what);
    });
}

World::~World() {
    // Must come first: onDisable and onDestroy callbacks run in here and still need a working
    // world.
    unloadAll();
    if (gCurrent == this) gCurrent = previousCurrent_;
}

// Everything goes, with the usual callbacks, newest scene first. An onDestroy
// may still make objects (debris, say): they land in a scene that is yet to
// go, never in a freed one, and go too.
void World::unloadAll() {
    // Passes repeat until one finds no roots, because a callback can fill a scene this pass has
    // already emptied.
    for (bool any = true; any;) {
        any = false;
        for (size_t i = scenes_.size(); i-- > 0;) {
            Scene* s = scenes_[i].get();
            // With no active scene, a root made by a callback gets a new "Untitled" scene from
            // place. That one is added past i, so the next pass empties it.
            if (active_ == s) active_ = nullptr;
            while (!s->roots.empty()) {
                std::unique_ptr<SceneObject> o = std::move(s->roots.back());
                // The root leaves the list before its callbacks run, so they may add roots to the
                // same scene.
                s->roots.pop_back();
                destroyNow(std::move(o));
                any = true;
            }
        }
    }
    std::erase_if(scenes_, [](const std::unique_ptr<Scene>& sc) { return !sc->persistent; });
    active_ = nullptr;
    structureChanged();
    // Otherwise a load asked for earlier, or by an onDestroy just now, would bring a scene back in
    // the next frame.
    loadQueue_.clear();
}

World* World::current() {
    return gCurrent;
}

void World::setTimeScale(float scale) {
    // Negative scales become 0, which stops scaled time while unscaledTime runs on.
    time_.timeScale = std::max(0.0f, scale);
}

void World::reportCallbackError(Component& c, const char* what, const char* message) {
    logError("{} in {} on '{}': {}", what, c.typeName(), c.object().path(), message);
}

// ---- the frame ----

void World::frame(float realDelta) {
    gCurrent = this;
    time_.frameCount += 1;
    time_.unscaledDeltaTime = realDelta;
    // With a realDelta of 0.02 and a timeScale of 0.5, time moves on by 0.01 and unscaledTime by
    // 0.02.
    time_.deltaTime = realDelta * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += realDelta;
    Log::get().setFrame(time_.frameCount);

    executor_.drain();
    // The system loops in this method walk copies, so a system may add or remove systems from
    // inside a call; the change counts from the next loop.
    for (System* s : std::vector<System*>(systems_)) s->frameBegin(*this);
    // Loads go before runStarts, so a scene's components get start, and then their first update,
    // in the same frame that builds it.
    applyLoads();
    runStarts();
    physicsSteps();
    for (System* s : std::vector<System*>(systems_)) s->updateBegin(*this);
    runList(kListUpdate, &Component::update, "update");
    scheduler_.runDueCalls();
    scheduler_.resumeDue();
    runList(kListLate, &Component::lateUpdate, "lateUpdate");
    for (System* s : std::vector<System*>(systems_)) s->render(*this);
    for (System* s : std::vector<System*>(systems_)) s->frameEnd(*this);
    // Last, so that whatever was marked during the frame, even in render or frameEnd, goes in this
    // frame.
    destroyMarked();
}

void World::frames(int count, float realDelta) {
    for (int i = 0; i < count; ++i) frame(realDelta);
}

void World::physicsSteps() {
    physicsAccumulator_ += time_.deltaTime;
    const double step = time_.fixedDeltaTime;
    int steps = 0;
    const float frameDelta = time_.deltaTime;
    // The small tolerance lets a step run when rounding leaves the sum just short of it. With a
    // step of 0.02, a frame of 0.05 runs two steps and carries 0.01 over.
    while (physicsAccumulator_ + 1e-7 >= step) {
        // Checked only when a ninth step is due: with a step of 0.02, a frame of 1 second
        // simulates 0.16 and drops the other 0.84.
        if (steps == kMaxPhysicsStepsPerFrame) {
            physicsAccumulator_ = 0.0;  // too far behind: drop the rest rather than spiral
            break;
        }
        physicsAccumulator_ -= step;
        ++steps;
        time_.fixedTime += step;
        time_.fixedStepCount += 1;
        // Inside a physics step the frame delta reads as the step, as game code expects.
        time_.deltaTime = time_.fixedDeltaTime;
        for (System* s : std::vector<System*>(systems_)) s->fixedStepBegin(*this);
        runList(kListFixed, &Component::fixedUpdate, "fixedUpdate");
        for (System* s : std::vector<System*>(systems_))
            s->physicsStep(*this, time_.fixedDeltaTime);
        // Restored after each step, so update and lateUpdate read the frame's own delta again.
        time_.deltaTime = frameDelta;
    }
}

void World::runStarts() {
    // start may activate more components, which queue up behind this batch; the loop goes on until
    // none are left.
    while (!pendingStarts_.empty()) {
        std::vector<Ref<Component>> batch;
        batch.swap(pendingStarts_);
        for (auto& r : batch) {
            Component* c = r.get();
            if (!c) continue;
            // Cleared even if the component is off by now, so that componentActivate can queue it
            // again later.
            c->pendingStart_ = false;
            if (!c->live_ || c->started_) continue;
            // Set before the call, so start runs once even if it throws or switches its component
            // off and on.
            c->started_ = true;
            guarded(*c, "start", [c] { c->start(); });
            // One that switched itself off in start stays out; componentActivate enters it when it
            // comes back, since started_ is now set.
            if (c->live_) enterLists(*c);
        }
    }
}

void World::runList(int list, void (Component::*fn)(), const char* what) {
    auto& v = lists_[list];
    // Holes count both slots nulled by leaveLists and components switched off in place. The count
    // may be too high after an off and on, which costs only a sweep that finds nothing.
    if (holes_[list] > 0) {
        std::erase_if(v, [list](Component* c) {
            if (c && c->live_) return false;
            // Forgetting the slot lets enterLists add the component again when it is next switched
            // on.
            if (c) c->listSlot_[list] = -1;
            return true;
        });
        holes_[list] = 0;
        unsorted_[list] = true;  // reassign slots below
    }
    if (unsorted_[list]) {
        // The order is by rising id. The comparison can read id_ unchecked because each null slot
        // was counted as a hole and has just been swept out.
        std::sort(v.begin(), v.end(), [](Component* a, Component* b) { return a->id_ < b->id_; });
        for (size_t i = 0; i < v.size(); ++i) v[i]->listSlot_[list] = static_cast<int>(i);
        unsorted_[list] = false;
    }
    // The length is fixed here, so components that enter during the walk wait for the next one.
    // Indexing stays valid if their arrival reallocates the vector.
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = v[i];
        // Checked at each turn, since an earlier callback in this walk may have switched the
        // component off or removed it.
        if (!c || !c->live_) continue;
        try {
            (c->*fn)();
        } catch (const std::exception& e) {
            // One failing component is logged and the rest still get their turn.
            reportCallbackError(*c, what, e.what());
        } catch (...) {
            reportCallbackError(*c, what, "unknown exception");
        }
    }
}

void World::enterLists(Component& c) {
    for (int k = 0; k < 3; ++k) {
        // A slot of 0 or more means the component went off and on before a sweep, so it keeps that
        // place instead of being listed twice.
        if (!(c.callbacks_ & kListBits[k]) || c.listSlot_[k] >= 0) continue;
        auto& v = lists_[k];
        // Id 7 arriving after id 12 asks for a sort. A null last entry needs no flag, as its hole
        // makes the next runList sort anyway.
        if (!v.empty() && v.back() && v.back()->id_ > c.id_) unsorted_[k] = true;
        c.listSlot_[k] = static_cast<int>(v.size());
        v.push_back(&c);
    }
}

void World::leaveLists(Component& c) {
    for (int k = 0; k < 3; ++k) {
        if (c.listSlot_[k] < 0) continue;
        // Nulled rather than erased, so the slots of the others and any walk in progress stay
        // right.
        lists_[k][static_cast<size_t>(c.listSlot_[k])] = nullptr;
        c.listSlot_[k] = -1;
        ++holes_[k];
    }
}

// ---- lifecycle ----

void World::componentActivate(Component& c) {
    if (c.destroyed_) return;
    SceneObject& o = *c.object_;
    // awake runs once, on the first activation, and before the enabled check: a disabled component
    // on an active object still gets it.
    if (!c.awoken_) {
        c.awoken_ = true;
        guarded(c, "awake", [&c] { c.awake(); });
        // awake may have switched its own object off, and then onEnable must not follow.
        if (!o.activeInHierarchy_) return;
    }
    if (!c.enabled_ || c.live_) return;
    // Set before onEnable, so a nested activation returns early and a nested deactivation takes
    // effect.
    c.live_ = true;
    guarded(c, "onEnable", [&c] { c.onEnable(); });
    if (!c.live_) return;  // switched off again inside onEnable
    if (!c.started_) {
        // Guards against a second queue entry when the component goes off and on before runStarts.
        if (!c.pendingStart_) {
            c.pendingStart_ = true;
            pendingStarts_.emplace_back(&c);
        }
    } else {
        enterLists(c);
    }
}

void World::componentDeactivate(Component& c) {
    if (!c.live_) return;
    // Cleared before onDisable, so runList skips the component from here on and a nested call does
    // nothing.
    c.live_ = false;
    // It keeps its place in the update lists until the next walk of each list
    // sweeps it out: switched off and on again within a frame, it keeps its turn.
    for (int k = 0; k < 3; ++k)
        if (c.listSlot_[k] >= 0) ++holes_[k];
    guarded(c, "onDisable", [&c] { c.onDisable(); });
}

void World::objectBecameActive(SceneObject& o) {
    // Raw pointers are safe here: nothing is freed before the end of the frame.
    std::vector<Component*> comps;
    // Copied because a callback may add components and so reallocate the object's own vector;
    // those added meanwhile are not visited here.
    comps.reserve(o.components_.size());
    for (auto& c : o.components_) comps.push_back(c.get());
    for (Component* c : comps) {
        if (!o.activeInHierarchy_) return;  // a callback switched us off again
        componentActivate(*c);
    }
    std::vector<SceneObject*> kids;
    kids.reserve(o.children_.size());
    for (auto& ch : o.children_) kids.push_back(ch.get());
    for (SceneObject* ch : kids) {
        if (!o.activeInHierarchy_) return;
        // An earlier callback may have moved this child to another parent, and then it is no
        // longer ours to refresh.
        if (ch->parent_ == &o) ch->refreshActive();
    }
}

void World::objectBecameInactive(SceneObject& o) {
    std::vector<Component*> comps;
    comps.reserve(o.components_.size());
    for (auto& c : o.components_) comps.push_back(c.get());
    // Sequences of all the object's components stop before the first onDisable runs.
    for (Component* c : comps) scheduler_.stopOwner(c->id_);
    for (Component* c : comps) {
        if (o.activeInHierarchy_) return;
        componentDeactivate(*c);
    }
    std::vector<SceneObject*> kids;
    kids.reserve(o.children_.size());
    for (auto& ch : o.children_) kids.push_back(ch.get());
    for (SceneObject* ch : kids) {
        if (o.activeInHierarchy_) return;
        if (ch->parent_ == &o) ch->refreshActive();
    }
}

void World::setLiveTree(SceneObject& o, bool live) {
    // What searches find follows activeInHierarchy, which refreshActive counts.
    ++structureVersion_;
    o.live_ = live;
    for (auto& ch : o.children_) setLiveTree(*ch, live);
}

void World::wake(SceneObject& root) {
    // The whole tree is marked live before refreshActive, so callbacks do not meet a half-marked
    // tree.
    setLiveTree(root, true);
    root.refreshActive();
}

// ---- change tracking ----

bool World::searched(const SceneObject& o) const {
    const Scene* s = o.scene();
    // Scenes being built or dormant take no part in searches, so changes inside them need not drop
    // a list.
    return s && s->loaded && !s->dormant;
}

void World::dropListsHolding(const SceneObject& o, bool withChildren) {
    bool anyLeft = false;
    for (auto& [type, cache] : typeCaches_) {
        // Passes over lists that are already stale, belong to an older listsVersion_ or have no
        // test for their type.
        if (cache.stale || cache.version != listsVersion_ || !cache.holds) continue;
        for (const auto& c : o.components_)
            if (cache.holds(*c)) {
                cache.stale = true;
                break;
            }
        anyLeft = anyLeft || !cache.stale;
    }
    // Once no usable list is left, the children cannot make anything more stale, and the descent
    // stops early.
    if (!withChildren || !anyLeft) return;
    for (const auto& ch : o.children_) dropListsHolding(*ch, true);
}

void World::objectChanged(const SceneObject& o) {
    ++structureVersion_;
    if (searched(o)) dropListsHolding(o, false);
}

void World::treeChanged(const SceneObject& o) {
    ++structureVersion_;
    if (searched(o)) dropListsHolding(o, true);
}

void World::componentChanged(const Component& c) {
    ++structureVersion_;
    if (!c.object_ || !searched(*c.object_)) return;
    // Drops only the lists whose type test accepts this component; the others stay usable.
    for (auto& [type, cache] : typeCaches_)
        if (cache.holds && cache.holds(c)) cache.stale = true;
}

// ---- objects ----

std::unique_ptr<SceneObject> World::newObject(std::string name) {
    std::unique_ptr<SceneObject> o(new SceneObject(*this, std::move(name)));
    o->id_ = nextId_++;
    ++objectCount_;
    return o;
}

SceneObject& World::place(std::unique_ptr<SceneObject> object, SceneObject* parent, Scene* scene) {
    SceneObject& o = *object;
    if (parent) {
        o.parent_ = parent;
        // A child keeps no scene of its own; detach fills this in if it is later cut loose.
        o.scene_ = nullptr;
        parent->children_.push_back(std::move(object));
        treeChanged(o);
        // Under a parent that is not live yet, the child waits and wakes with the parent's tree.
        if (parent->live_) wake(o);
        return o;
    }
    // The scene asked for comes first, then the one being built, then the active one. With none of
    // these, createScene makes "Untitled" and also makes it active, so later roots join it.
    Scene* s = scene ? scene : (building_ ? building_ : active_);
    if (!s) s = &createScene("Untitled");
    o.parent_ = nullptr;
    o.scene_ = s;
    s->roots.push_back(std::move(object));
    treeChanged(o);
    // Roots of a scene being built are woken together by buildScene, once all of them exist.
    if (s != building_ && !s->dormant) wake(o);
    return o;
}

SceneObject& World::createObject(std::string name, SceneObject* parent, Scene* scene) {
    return place(newObject(std::move(name)), parent, scene);
}

std::unique_ptr<SceneObject> World::detach(SceneObject& o) {
    // Has to run while the object is still attached, because it decides by the object's scene
    // whether lists can hold it.
    treeChanged(o);
    auto& list = o.parent_ ? o.parent_->children_ : o.scene()->roots;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &o; });
    // Null tells the caller that the object was not in the list it should hang in, so there is
    // nothing to own.
    if (it == list.end()) return nullptr;
    std::unique_ptr<SceneObject> self = std::move(*it);
    list.erase(it);
    if (o.parent_) {
        // Asked before parent_ is cleared, while the way up to the scene still exists.
        o.scene_ = o.scene();  // remember the home scene while loose
        o.parent_ = nullptr;
    }
    return self;
}

void World::destroy(SceneObject* object) {
    if (!object || object->destroying_) return;
    // The mark makes a second request for the same object do nothing.
    object->destroying_ = true;
    destroyQueue_.emplace_back(object);
}

void World::destroy(Component* component) {
    if (!component || component->destroying_) return;
    component->destroying_ = true;
    // Lists holding the component go stale at the request, not only when it is freed at the end of
    // the frame.
    componentChanged(*component);
    componentDestroyQueue_.emplace_back(component);
}

void World::destroyMarked() {
    // An onDestroy may mark more things; they go in the same call, and the swaps below keep the
    // batch being walked fixed.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        std::vector<Ref<Component>> comps;
        comps.swap(componentDestroyQueue_);
        for (auto& r : comps)
            if (Component* c = r.get()) destroyComponentNow(*c);
        std::vector<Ref<SceneObject>> objs;
        objs.swap(destroyQueue_);
        for (auto& r : objs) {
            SceneObject* o = r.get();
            if (!o) continue;  // went with an ancestor
            if (auto owned = detach(*o)) destroyNow(std::move(owned));
        }
    }
}

void World::finishDestroy(SceneObject& o) {
    // Walk copies: an onDestroy may still add components or children here.
    std::vector<Component*> comps;
    for (auto& c : o.components_) comps.push_back(c.get());
    for (Component* c : comps) {
        Component& comp = *c;
        scheduler_.stopOwner(comp.id_);
        scheduler_.cancelInvokes(comp.id_);
        // A component that never had awake gets no onDestroy either. The flag is set before the
        // call, so it cannot run twice or be activated again from inside.
        if (comp.awoken_ && !comp.destroyed_) {
            comp.destroyed_ = true;
            guarded(comp, "onDestroy", [&comp] { comp.onDestroy(); });
        }
        comp.destroyed_ = true;
        // The update lists hold raw pointers, so each component must be out of them before its
        // memory goes.
        leaveLists(comp);
    }
    std::vector<SceneObject*> kids;
    for (auto& ch : o.children_) kids.push_back(ch.get());
    for (SceneObject* ch : kids) finishDestroy(*ch);
    // Systems hear of an object after its components and children are done, but while it can still
    // be read.
    for (System* s : systems_) s->objectDestroyed(*this, o);
}

void World::destroyNow(std::unique_ptr<SceneObject> object) {
    treeChanged(*object);  // usually detached already, and then nothing is dropped
    SceneObject& o = *object;
    o.destroying_ = true;
    // Switch the tree off first (onDisable, sequences stop), then onDestroy.
    setLiveTree(o, false);
    o.refreshActive();
    finishDestroy(o);
    object.reset();
}

void World::destroyComponentNow(Component& c) {
    // onDisable comes before onDestroy, as it does when a whole object goes.
    componentDeactivate(c);
    scheduler_.stopOwner(c.id_);
    scheduler_.cancelInvokes(c.id_);
    if (c.awoken_ && !c.destroyed_) {
        c.destroyed_ = true;
        guarded(c, "onDestroy", [&c] { c.onDestroy(); });
    }
    c.destroyed_ = true;
    leaveLists(c);
    // Repeated just before the erase, so that a list refilled since the request does not keep a
    // pointer to freed memory.
    componentChanged(c);
    auto& list = c.object_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);  // frees c
}

// ---- finding ----

void World::forEachObject(const std::function<void(SceneObject&)>& fn, bool includeInactive) const {
    std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
        // An inactive object hides its whole subtree, since nothing below it can be active in the
        // hierarchy.
        if (!includeInactive && !o.activeInHierarchy_) return;
        fn(o);
        // Indexed with the size read anew each time, so fn may add children; they are visited too.
        for (size_t i = 0; i < o.children_.size(); ++i) walk(*o.children_[i]);
    };
    for (Scene* s : loadedScenes())
        for (size_t i = 0; i < s->roots.size(); ++i) walk(*s->roots[i]);
}

SceneObject* World::findWithTag(std::string_view tag) const {
    SceneObject* found = nullptr;
    std::function<bool(SceneObject&)> walk = [&](SceneObject& o) {
        // Depth first, and an inactive object ends the search of its branch, so the result is the
        // first active match in scene order.
        if (!o.activeInHierarchy_) return false;
        if (o.tag_ == tag) {
            found = &o;
            return true;
        }
        for (auto& ch : o.children_)
            if (walk(*ch)) return true;
        return false;
    };
    for (Scene* s : loadedScenes())
        for (auto& r : s->roots)
            if (walk(*r)) return found;
    return nullptr;
}

std::vector<SceneObject*> World::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    forEachObject(
        [&](SceneObject& o) {
            if (o.tag_ == tag) out.push_back(&o);
        },
        false);
    return out;
}

SceneObject* World::find(std::string_view path, bool includeInactive) const {
    const size_t slash = path.find('/');
    // For "ui/panel/ok" this is "ui", and the root's own find gets "panel/ok"; without a slash it
    // is the whole path.
    const std::string_view first = path.substr(0, slash);
    for (Scene* s : loadedScenes()) {
        for (auto& r : s->roots) {
            if (r->name_ != first) continue;
            SceneObject* o =
                slash == std::string_view::npos ? r.get() : r->find(path.substr(slash + 1));
            // A miss, or an inactive match that is not wanted, moves on to the next root of the
            // same name.
            if (o && (includeInactive || o->activeInHierarchy_)) return o;
        }
    }
    return nullptr;
}

// ---- scenes ----

std::vector<Scene*> World::loadedScenes() const {
    std::vector<Scene*> out;
    // A scene being built is not loaded until buildScene has finished with it, so it stays out of
    // this list.
    for (const auto& s : scenes_)
        if (s->loaded && !s->dormant) out.push_back(s.get());
    return out;
}

Scene* World::sceneByName(std::string_view name) const {
    for (const auto& s : scenes_)
        if (s->name == name && !s->persistent) return s.get();
    return nullptr;
}

bool World::isSceneLoaded(std::string_view name) const {
    Scene* s = sceneByName(name);
    return s && s->loaded && !s->dormant;
}

Scene& World::createScene(std::string name, int buildIndex, bool dormant) {
    auto s = std::make_unique<Scene>();
    s->handle = nextSceneHandle_++;
    s->name = std::move(name);
    s->buildIndex = buildIndex;
    s->dormant = dormant;
    s->loaded = true;
    Scene& ref = *s;
    scenes_.push_back(std::move(s));
    structureChanged();
    // The first scene that is not dormant becomes active, which gives place a default home for new
    // roots.
    if (!active_ && !dormant) active_ = &ref;
    return ref;
}

const World::LoadRequest World::resolve(LoadRequest req) const {
    // Runs when the load is asked for, so a bad name or index throws to the caller and never
    // enters the queue.
    if (!source_) throw ContentError("cannot load scene '" + req.name + "': no scene source");
    // An empty name means the request is by index; either way both name and index are filled in on
    // return.
    if (req.name.empty()) {
        req.name = source_->nameOf(req.buildIndex);
        if (req.name.empty())
            throw ContentError("no scene has build index " + std::to_string(req.buildIndex));
    } else {
        req.buildIndex = source_->buildIndexOf(req.name);
        if (req.buildIndex < 0)
            throw ContentError("scene '" + req.name + "' is not in the build list");
    }
    return req;
}

void World::loadScene(std::string_view name) {
    loadQueue_.push_back(resolve({LoadRequest::Replace, std::string(name), -1}));
}

void World::loadScene(int buildIndex) {
    loadQueue_.push_back(resolve({LoadRequest::Replace, "", buildIndex}));
}

void World::loadSceneAdditive(std::string_view name) {
    loadQueue_.push_back(resolve({LoadRequest::Additive, std::string(name), -1}));
}

void World::reloadActiveScene() {
    // Only a scene from the build list can be built again, and a negative index means it is not
    // from there.
    if (!active_ || active_->buildIndex < 0) {
        logWarning("reload: the active scene has no build index");
        return;
    }
    loadScene(active_->buildIndex);
}

void World::loadSceneNow(std::string_view name) {
    // Resolved before anything is unloaded, so an unknown name throws with the old scenes still
    // whole.
    LoadRequest req = resolve({LoadRequest::Replace, std::string(name), -1});
    // Frees the old scenes' objects before returning, so the caller must hold no pointers into
    // them afterwards.
    unloadAllButPersistent();
    buildScene(req, true);
    runStarts();
}

void World::applyLoads() {
    // Loads asked for while these scenes wake wait for the next frame, like
    // any other request.
    std::vector<LoadRequest> queue;
    queue.swap(loadQueue_);
    for (const auto& req : queue) {
        // Requests apply in the order made: an additive load after a replace joins it, but one
        // made before is unloaded again.
        if (req.kind == LoadRequest::Replace) unloadAllButPersistent();
        buildScene(req, req.kind == LoadRequest::Replace);
    }
}

void World::unloadAllButPersistent() {
    // Objects marked for destruction in an unloaded scene go now, with it.
    for (size_t i = scenes_.size(); i-- > 0;) {
        Scene& s = *scenes_[i];
        if (s.persistent || s.dormant) continue;
        while (!s.roots.empty()) {
            std::unique_ptr<SceneObject> o = std::move(s.roots.front());
            s.roots.erase(s.roots.begin());
            destroyNow(std::move(o));
        }
    }
    std::erase_if(scenes_,
                  [](const std::unique_ptr<Scene>& s) { return !s->persistent && !s->dormant; });
    // The old active scene has just been freed.
    active_ = nullptr;
    structureChanged();
}

void World::buildScene(const LoadRequest& req, bool replace) {
    auto owned = std::make_unique<Scene>();
    owned->handle = nextSceneHandle_++;
    owned->name = req.name;
    owned->buildIndex = req.buildIndex;
    Scene& s = *owned;
    scenes_.push_back(std::move(owned));
    structureChanged();
    // While this is set, place puts roots without a given scene in here and leaves them asleep.
    building_ = &s;
    try {
        source_->build(*this, s);
    } catch (...) {
        // Cleared before the clean-up, so objects made by a callback do not land in the scene
        // being thrown away. The half-built scene is then removed and the error passed on.
        building_ = nullptr;
        while (!s.roots.empty()) {
            std::unique_ptr<SceneObject> o = std::move(s.roots.back());
            s.roots.pop_back();
            destroyNow(std::move(o));
        }
        std::erase_if(scenes_, [&](const std::unique_ptr<Scene>& p) { return p.get() == &s; });
        structureChanged();
        throw;
    }
    building_ = nullptr;
    // Set before waking, so an awake that searches the world finds the complete scene.
    s.loaded = true;
    structureChanged();
    if (replace || !active_) active_ = &s;
    logInfo("scene '{}' loaded ({} roots)", s.name, s.roots.size());
    std::vector<SceneObject*> roots;
    // Copied because awake may add roots; place wakes those itself now that building_ is clear.
    for (auto& r : s.roots) roots.push_back(r.get());
    for (SceneObject* r : roots) wake(*r);
    // Listeners run after awake and onEnable, but before the new components' start, which waits
    // for runStarts.
    for (auto& fn : onSceneLoaded) fn(s);
}

void World::makePersistent(SceneObject* object) {
    if (!object) return;
    SceneObject& root = object->root();
    if (&root != object)
        logWarning("makePersistent: '{}' is not a root; keeping its root '{}' instead",
                   object->path(), root.name());
    Scene* home = root.scene();
    if (!home || home->persistent) return;
    // The tree moves without being switched off, so no onDisable or onEnable runs.
    auto owned = detach(root);
    if (!owned) return;
    root.scene_ = persistent_;
    persistent_->roots.push_back(std::move(owned));
    treeChanged(root);
}

// ---- systems ----

void World::addSystem(System* system) {
    // Null and repeated systems are ignored; the order of adding is the order in which frame calls
    // them.
    if (system && std::find(systems_.begin(), systems_.end(), system) == systems_.end())
        systems_.push_back(system);
}

void World::removeSystem(System* system) {
    std::erase(systems_, system);
}

void World::registryMismatch(const char* type) {
    std::fprintf(stderr, "roadrules: the kept list of %s differs from a search of the world\n",
                 type);
    // Does not return: the process ends here, after naming the type on stderr.
    std::abort();
}

void World::addPoseWatcher(PoseWatcher* watcher) {
    // Only the pointer is kept, so a watcher must be removed before it is freed.
    if (watcher && std::find(poseWatchers_.begin(), poseWatchers_.end(), watcher) ==
                       poseWatchers_.end())
        poseWatchers_.push_back(watcher);
}

void World::removePoseWatcher(PoseWatcher* watcher) {
    std::erase(poseWatchers_, watcher);
}

}  // namespace rr
