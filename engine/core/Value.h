#pragma once

// A field value as the type registry moves it between scene files, scripts,
// reports and components.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Ref.h"

namespace rr {

class SceneObject;
class Component;

struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    bool operator==(const Color&) const = default;
    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
};

// A handle to content by kind and path ("sprite", "ui/tick"); what it points
// at is loaded by whoever uses the kind. Typed fields use AssetHandle<Tag>.
struct AssetRefValue {
    std::string kind;
    std::string path;
    bool operator==(const AssetRefValue&) const = default;
};

template <class Tag>
struct AssetHandle {
    std::string path;
    bool empty() const { return path.empty(); }
    bool operator==(const AssetHandle&) const = default;
};

struct ObjectRefValue {
    Ref<SceneObject> ref;
};
struct ComponentRefValue {
    Ref<Component> ref;
};

struct Value;
using ValueList = std::vector<Value>;

struct RecordValue {
    std::vector<std::string> names;
    ValueList values;
};

struct Value {
    using Variant = std::variant<std::monostate, bool, int32_t, float, double, std::string, Color,
                                 glm::vec2, glm::vec3, glm::quat, ObjectRefValue, ComponentRefValue,
                                 AssetRefValue, ValueList, RecordValue>;
    Variant v;

    Value() = default;
    template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, Value>>>
    Value(T&& x) : v(std::forward<T>(x)) {}

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(v);
    }
    template <class T>
    const T& as() const {
        return std::get<T>(v);
    }
    bool isNull() const { return is<std::monostate>(); }
    // Numbers of any kind as double (bool, int, float, double); throws otherwise.
    double number() const;
    const char* kindName() const;
};

}  // namespace rr
