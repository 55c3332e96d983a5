// World::instantiate: deep copies of object trees, with references that point
// inside the copied tree moved over to the copy.

#include <unordered_map>

#include "engine/core/World.h"

namespace rr {

namespace {

// Original-to-copy lookup, filled while the structure is built. A miss means the target lies
// outside the copied tree or was skipped because it is being destroyed.
struct CopyMap {
    std::unordered_map<const SceneObject*, SceneObject*> objects;
    std::unordered_map<const Component*, Component*> components;
};

// Rewrites v in place, recursing through lists and records. A reference that is not in the map, a
// null one included, stays as it is, so the copy shares outside targets with its original.
void remap(Value& v, const CopyMap& map) {
    if (v.is<ObjectRefValue>()) {
        auto it = map.objects.find(v.as<ObjectRefValue>().ref.get());
        if (it != map.objects.end()) v = ObjectRefValue{Ref<SceneObject>(it->second)};
    } else if (v.is<ComponentRefValue>()) {
        auto it = map.components.find(v.as<ComponentRefValue>().ref.get());
        if (it != map.components.end()) v = ComponentRefValue{Ref<Component>(it->second)};
    } else if (v.is<ValueList>()) {
        for (Value& e : std::get<ValueList>(v.v)) remap(e, map);
    } else if (v.is<RecordValue>()) {
        for (Value& e : std::get<RecordValue>(v.v).values) remap(e, map);
    }
}

}  // namespace

// With no pose given the root keeps the original's local pose, so under a different parent it can
// end up elsewhere in the world.
SceneObject& World::instantiate(const SceneObject& original, SceneObject* parent) {
    return copyTree(original, parent, nullptr, nullptr);
}

// Shared by both instantiate() overloads. position and rotation are in world space, and either may
// be null to keep the original's local value.
SceneObject& World::copyTree(const SceneObject& original, SceneObject* parent,
                             const glm::vec3* position, const glm::quat* rotation) {
    CopyMap map;
    std::vector<std::pair<const Component*, Component*>> pairs;

    // Structure first (not live, so no callbacks yet), then fields, so every
    // reference target already exists when fields are copied.
    std::function<std::unique_ptr<SceneObject>(const SceneObject&)> copyNode =
        [&](const SceneObject& src) {
            std::unique_ptr<SceneObject> dst = newObject(src.name());
            dst->tag_ = src.tag_;
            dst->layer_ = src.layer_;
            dst->activeSelf_ = src.activeSelf_;
            dst->localPosition_ = src.localPosition_;
            dst->localRotation_ = src.localRotation_;
            dst->localScale_ = src.localScale_;
            map.objects[&src] = dst.get();
            for (const auto& c : src.components_) {
                if (c->destroying_) continue;
                const TypeInfo* type = c->typeInfo();
                // Throwing here frees the half-built tree through its unique_ptrs; it has not been
                // handed to place() yet.
                if (!type || !type->create)
                    throw ContentError("cannot copy '" + src.path() + "': component " +
                                       c->typeName() + " is not registered");
                Component& copy = dst->attach(type->create(), type->callbacks);
                copy.type_ = type;
                copy.enabled_ = c->enabled_;
                map.components[c.get()] = &copy;
                // Remembered in creation order, parents before their children, for the field pass
                // below.
                pairs.emplace_back(c.get(), &copy);
            }
            for (const auto& ch : src.children_) {
                if (ch->destroying_) continue;
                std::unique_ptr<SceneObject> kid = copyNode(*ch);
                kid->parent_ = dst.get();
                dst->children_.push_back(std::move(kid));
            }
            return dst;
        };
    std::unique_ptr<SceneObject> root = copyNode(original);

    for (auto& [src, dst] : pairs) {
        const TypeInfo* type = src->typeInfo();
        void* from = type->toOwner(const_cast<Component*>(src));
        void* to = type->toOwner(dst);
        for (const FieldInfo& f : type->fields) {
            // References are remapped before the setter runs, so it is given the copy's own
            // objects and not the original's.
            Value v = f.get(from);
            remap(v, map);
            try {
                f.set(to, v);
            } catch (const FieldError& e) {
                // The path is that of the tree's root, even when the failing component sits on a
                // deeper node.
                throw ContentError("cannot copy '" + original.path() + "': " + type->name + "." +
                                   f.name + ": " + e.what());
            }
        }
    }

    // The pose goes on before the copy wakes, so awake() sees it.
    if (position)
        root->localPosition_ =
            parent ? glm::vec3(parent->worldToLocal() * glm::vec4(*position, 1.0f)) : *position;
    // World rotation is parent rotation times local rotation, so the parent's part is taken off on
    // the left: with a parent at yaw 90 and a requested yaw of 120, the root gets a local yaw of
    // 30.
    if (rotation)
        root->localRotation_ =
            glm::normalize(parent ? glm::inverse(parent->rotation()) * *rotation : *rotation);

    // A copy made from a template scene lands in the active scene.
    Scene* target = nullptr;
    // With a parent, target stays null. Without one the copy joins the original's scene, unless
    // that scene is missing, dormant or persistent; then the active scene takes it.
    if (!parent) {
        Scene* home = original.scene();
        target = (home && !home->dormant && !home->persistent) ? home : active_;
    }
    return place(std::move(root), parent, target);
}

SceneObject& World::instantiate(const SceneObject& original, const glm::vec3& position,
                                const glm::quat& rotation, SceneObject* parent) {
    return copyTree(original, parent, &position, &rotation);
}

}  // namespace rr
