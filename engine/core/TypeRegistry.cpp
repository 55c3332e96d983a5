/*
 * Converts loosely typed Values into C++ fields under checks, and reads, writes and calls
 * component members by name. A write enters at TypeInfo::set, runs the closure stored in the
 * FieldInfo, which may call checkRange first, and ends in a FieldTraits fromValue that assigns or
 * throws FieldError. Errors gain a prefix on the way out, so the text leads from type and field
 * down to the list element. The registry at the end holds one TypeInfo per name and finds it by
 * name or by exact C++ class.
 */
#include "engine/core/TypeRegistry.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace rr {

std::string TypeDesc::name() const {
    switch (kind) {
        case FieldKind::Bool:
            return "bool";
        case FieldKind::Int:
            return "int";
        case FieldKind::Float:
            return "float";
        case FieldKind::Double:
            return "double";
        case FieldKind::String:
            return "string";
        case FieldKind::Color:
            return "colour";
        case FieldKind::Vec2:
            return "vec2";
        case FieldKind::Vec3:
            return "vec3";
        case FieldKind::Quat:
            return "quat";
        case FieldKind::ObjectRef:
            return "object ref";
        case FieldKind::ComponentRef: {
            // The lookup is by exact class, so a target class that was never registered, such as a
            // shared base, leaves the label at plain "component ref".
            const TypeInfo* t = TypeRegistry::global().find(refType);
            return "component ref" + (t ? " (" + t->name + ")" : std::string());
        }
        case FieldKind::Asset:
            return "asset (" + assetKind + ")";
        case FieldKind::List:
            return "list<" + (element ? element->name() : "?") + ">";
        case FieldKind::Record: {
            // TypeDesc::of sets only the kind, and calling an empty std::function would throw,
            // hence the test first.
            const RecordInfo* r = record ? record() : nullptr;
            return "record" + (r ? " (" + r->name + ")" : std::string());
        }
    }
    return "?";
}

namespace detail {
// Does not return, so callers can read v.as<...>() right after it without an else.
void badValue(const TypeDesc& want, const Value& got) {
    throw FieldError(std::string("expected ") + want.name() + ", got " + got.kindName());
}
}  // namespace detail

void FieldTraits<bool>::fromValue(const Value& v, bool& out) {
    if (!v.is<bool>()) detail::badValue(desc(), v);
    out = v.as<bool>();
}

void FieldTraits<int32_t>::fromValue(const Value& v, int32_t& out) {
    if (v.is<int32_t>()) {
        out = v.as<int32_t>();
        return;
    }
    // Whole numbers that came in as floating point (JSON, scripts) are fine.
    if (v.is<double>() || v.is<float>()) {
        double d = v.number();
        // The limits must be tested before the cast, because casting an out-of-range double to int
        // is undefined. 3.0 gives 3; 2.5, 3e9 and NaN are refused.
        if (std::floor(d) == d && d >= std::numeric_limits<int32_t>::min() &&
            d <= std::numeric_limits<int32_t>::max()) {
            out = static_cast<int32_t>(d);
            return;
        }
        throw FieldError("expected a 32-bit whole number, got " + std::to_string(d));
    }
    detail::badValue(desc(), v);
}

void FieldTraits<float>::fromValue(const Value& v, float& out) {
    // Narrowing may round: the int 16777217 is stored as 16777216.
    if (v.is<float>() || v.is<double>() || v.is<int32_t>()) {
        out = static_cast<float>(v.number());
        return;
    }
    detail::badValue(desc(), v);
}

void FieldTraits<double>::fromValue(const Value& v, double& out) {
    if (v.is<float>() || v.is<double>() || v.is<int32_t>()) {
        out = v.number();
        return;
    }
    detail::badValue(desc(), v);
}

// For types that take their own kind and no other: a vec2 is not widened to a vec3, nor a number
// turned into a string.
#define RR_EXACT_FROM(CppType)                                           \
    void FieldTraits<CppType>::fromValue(const Value& v, CppType& out) { \
        if (!v.is<CppType>()) detail::badValue(desc(), v);               \
        out = v.as<CppType>();                                           \
    }
RR_EXACT_FROM(std::string)
RR_EXACT_FROM(Color)
RR_EXACT_FROM(glm::vec2)
RR_EXACT_FROM(glm::vec3)
RR_EXACT_FROM(glm::quat)
#undef RR_EXACT_FROM

void FieldTraits<Ref<SceneObject>>::fromValue(const Value& v, Ref<SceneObject>& out) {
    if (v.isNull()) {
        out.reset();
        return;
    }
    if (!v.is<ObjectRefValue>()) detail::badValue(desc(), v);
    out = v.as<ObjectRefValue>().ref;
}

namespace {

// `where` is empty or an axis name with a trailing space, so it can stand directly before "must":
// "y must be from 0 to 9, not 12".
void checkNumber(double d, const FieldRange& r, const std::string& where) {
    if (d >= r.min && d <= r.max) return;  // NaN fails both
    throw FieldError(fmt::format("{}must be from {} to {}, not {}", where, r.min, r.max, d));
}

template <class V>
void checkAxes(const V& v, const FieldRange& r) {
    // Four names, so V may have at most four components.
    static const char* kAxes[] = {"x", "y", "z", "w"};
    for (int i = 0; i < V::length(); ++i) checkNumber(v[i], r, std::string(kAxes[i]) + " ");
}

}  // namespace

// Goes by the kind the value holds, not by the field's type. A kind not listed here, such as a
// string, passes unchecked and is left for the field's fromValue to accept or refuse.
void checkRange(const Value& v, const FieldRange& r) {
    if (v.is<int32_t>() || v.is<float>() || v.is<double>()) {
        checkNumber(v.number(), r, "");
    } else if (v.is<glm::vec2>()) {
        checkAxes(v.as<glm::vec2>(), r);
    } else if (v.is<glm::vec3>()) {
        checkAxes(v.as<glm::vec3>(), r);
    } else if (v.is<ValueList>()) {
        const ValueList& list = v.as<ValueList>();
        for (size_t i = 0; i < list.size(); ++i) {
            try {
                checkRange(list[i], r);
            } catch (const FieldError& e) {
                // Nested lists stack these prefixes, outermost first: "element 1: element 0: must
                // be ...".
                throw FieldError("element " + std::to_string(i) + ": " + e.what());
            }
        }
    }
}

const FieldInfo* RecordInfo::field(std::string_view n) const {
    // The result points into `fields`, so it is valid only while that vector is unchanged.
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::op(std::string_view n) const {
    for (const auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

Value TypeInfo::get(const Component& c, std::string_view fieldName) const {
    const FieldInfo* f = field(fieldName);
    if (!f) throw FieldError(name + " has no field '" + std::string(fieldName) + "'");
    // The closures cast their void* straight back to the owner class, so the pointer has to go
    // through toOwner first. The const_cast only satisfies its signature; the getter takes a const
    // owner.
    return f->get(toOwner(const_cast<Component*>(&c)));
}

void TypeInfo::set(Component& c, std::string_view fieldName, const Value& v) const {
    const FieldInfo* f = field(fieldName);
    if (!f) throw FieldError(name + " has no field '" + std::string(fieldName) + "'");
    // The unknown-field error above already names the type, so it stays outside the try and is not
    // prefixed twice.
    try {
        f->set(toOwner(&c), v);
    } catch (const FieldError& e) {
        throw FieldError(name + "." + f->name + ": " + e.what());
    }
}

void TypeInfo::call(Component& c, std::string_view opName, std::optional<int> arg) const {
    const OpInfo* o = op(opName);
    if (!o) throw FieldError(name + " has no operation '" + std::string(opName) + "'");
    if (o->takesInt && !arg) throw FieldError(name + "." + o->name + " takes an int argument");
    if (!o->takesInt && arg) throw FieldError(name + "." + o->name + " takes no argument");
    // The 0 is reached only for operations without an argument, whose closure ignores it.
    o->call(toOwner(&c), arg.value_or(0));
}

TypeRegistry& TypeRegistry::global() {
    // Built on the first call, so static initialisers in other source files can register types
    // whatever order they run in.
    static TypeRegistry registry;
    return registry;
}

TypeInfo& TypeRegistry::insert(std::unique_ptr<TypeInfo> info) {
    auto it = byName_.find(info->name);
    if (it != byName_.end()) {
        // The same name with the same class keeps the first entry and drops the new one, so
        // pointers handed out earlier stay valid.
        if (it->second->cppType != info->cppType)
            throw std::logic_error("component type name '" + info->name +
                                   "' registered twice for different classes");
        return *it->second;  // registering again is harmless
    }
    TypeInfo& ref = *info;
    // Must come before the move below, which empties `info`. A class registered under a second
    // name is found by type as the latest one.
    byType_[info->cppType] = info.get();
    byName_.emplace(info->name, std::move(info));
    return ref;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::of(const Component& c) const {
    // typeid gives the object's dynamic class; a registered base is not found in place of an
    // unregistered derived class.
    return find(typeid(c));
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    // The map is sorted, so the result is in name order.
    for (const auto& [n, t] : byName_) out.push_back(t.get());
    return out;
}

}  // namespace rr
