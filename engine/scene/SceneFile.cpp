/*
 * Turns parsed JSON into scene objects, and converts single values between JSON and Value.
 * buildSceneFile gives each file its own FileBuilder, which creates objects and components first
 * and queues their fields and prefab overrides, then applies the two queues in that order. A
 * prefab inside a file goes through a nested buildSceneFile, so its own fields are already set
 * when the outer file's overrides reach it. The converters throw FieldError, which knows only the
 * value at fault; FileBuilder catches it and throws a ContentError that adds the file, object and
 * field. The queues point into the JSON document, which must therefore outlive the build.
 */
#include "engine/scene/SceneFile.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>

#include "engine/core/JsonRead.h"
#include "engine/scene/ContentLibrary.h"

namespace rr {

using nlohmann::json;

namespace {

// Stops a prefab that contains itself from recursing without end. A scene file starts at depth 0,
// so instances may be made at depths 0 to 15 and the attempt at 16 fails.
constexpr int kMaxPrefabDepth = 16;
// Far beyond any level (the city is a few kilometres across), and small
// enough that physics and the camera still have float precision to work with.
constexpr float kMaxCoordinate = 1e6f;
constexpr float kMaxScale = 1e4f;
// One level of objects takes two levels of JSON, the object and its "children" list, hence half
// the JSON limit.
constexpr int kMaxObjectDepth = kMaxJsonDepth / 2;

std::string describe(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "a list of " + std::to_string(j.size());
        case json::value_t::object:
            return "an object";
        default:
            return "an unknown value";
    }
}

// Being noreturn, it lets callers go on after a failed check as if the value had the right type,
// and lets a switch case end with it.
[[noreturn]] void expected(const std::string& what, const json& got) {
    throw FieldError("expected " + what + ", got " + describe(got));
}

// Checks the length before any element. A wrong length or a non-number is reported against the
// whole list, so [1, 2] for a position reads "expected [x, y, z], got a list of 2".
std::vector<float> numbers(const json& j, size_t minCount, size_t maxCount,
                           const std::string& what) {
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) expected(what, j);
    std::vector<float> out;
    for (const auto& e : j) {
        if (!e.is_number()) expected(what, j);
        // Read as a double first, because converting a double beyond float's range straight to
        // float is undefined. 1e39 is caught by the next test.
        double d = e.get<double>();
        if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
            throw FieldError("expected " + what + ", got " + jsonExcerpt(j) +
                             " (a number does not fit a float)");
        out.push_back(static_cast<float>(d));
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Color parseColor(const json& j) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float c[4] = {1, 1, 1, 1};
            bool ok = true;
            // Each round takes two digits after the '#': three rounds for 7 characters, four for
            // 9. "#FF8000" gives 255, 128 and 0, so 1.0, about 0.502 and 0.0, while alpha keeps
            // its initial 1.
            for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
                int hi = hexDigit(s[1 + i * 2]), lo = hexDigit(s[2 + i * 2]);
                // The loop carries on after a bad digit, but the numbers it then makes are thrown
                // away, since ok is false and the text ends in the error below.
                if (hi < 0 || lo < 0) ok = false;
                c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) return {c[0], c[1], c[2], c[3]};
        }
        expected("a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)])", j);
    }
    auto n = numbers(j, 3, 4, "a colour ([r, g, b] or [r, g, b, a], 0 to 1)");
    return {n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.0f};
}

glm::quat parseQuat(const json& j) {
    if (j.is_object() && j.contains("quat")) {
        auto n = numbers(j["quat"], 4, 4, "a quaternion {\"quat\": [x, y, z, w]}");
        // The file has w last while glm's constructor takes it first, hence n[3] in front.
        // Normalizing makes a unit rotation out of numbers that were rounded when written.
        return glm::normalize(glm::quat(n[3], n[0], n[1], n[2]));
    }
    auto n = numbers(j, 3, 3, "a rotation: Euler degrees [x, y, z] or {\"quat\": [x, y, z, w]}");
    return eulerToQuat({n[0], n[1], n[2]});
}

glm::vec3 parseVec3(const json& j, const char* what = "[x, y, z]") {
    auto n = numbers(j, 3, 3, what);
    return {n[0], n[1], n[2]};
}

// The range is the same on both sides of zero, so negative coordinates and mirroring scales are
// allowed up to the same size as positive ones.
glm::vec3 bounded(glm::vec3 v, float limit) {
    checkRange(Value(v), FieldRange{-limit, limit});
    return v;
}

// Splits "path#Type" into the path and the component type name.
std::pair<std::string, std::string> splitRef(const std::string& s) {
    // "Root/Car#Text" splits into "Root/Car" and "Text"; without a '#' the type is empty, which
    // callers take as no type asked for. Splitting at the first '#' is enough because buildObject
    // refuses names that contain one.
    const size_t hash = s.find('#');
    if (hash == std::string::npos) return {s, ""};
    return {s.substr(0, hash), s.substr(hash + 1)};
}

// Takes either a path string or an object whose single key is "prefab". A "#Type" suffix is
// dropped here, and the ComponentRef case reads it again for itself. Callers deal with null
// beforehand, so null ends in the error about the path.
SceneObject* resolveObject(const json& j, const RefResolver& r) {
    if (j.is_object()) {
        if (j.size() == 1 && j.contains("prefab") && j["prefab"].is_string()) {
            if (!r.prefab) throw FieldError("prefab references are not available here");
            return r.prefab(j["prefab"].get<std::string>());
        }
        expected("an object path or {\"prefab\": name}", j);
    }
    if (!j.is_string()) expected("an object path (\"Root/Child\") or null", j);
    const std::string path = splitRef(j.get<std::string>()).first;
    // A resolver without a path function is treated like a path that leads nowhere.
    SceneObject* o = r.path ? r.path(path) : nullptr;
    if (!o) throw FieldError("no object at path '" + path + "'");
    return o;
}

}  // namespace

// The field's type, not the JSON's, decides how a value is read, so the same [1, 2, 3] may become
// a vector, a colour or Euler angles. Lists and records call this again for their parts. Errors
// carry no location beyond the element or key, which callers put in front on the way out.
Value jsonToValue(const json& j, const TypeDesc& type, const RefResolver& resolve) {
    switch (type.kind) {
        case FieldKind::Bool:
            if (!j.is_boolean()) expected("true or false", j);
            return Value(j.get<bool>());
        case FieldKind::Int: {
            if (j.is_number_integer()) {
                auto i = j.get<int64_t>();
                if (i < std::numeric_limits<int32_t>::min() ||
                    i > std::numeric_limits<int32_t>::max())
                    throw FieldError("integer " + std::to_string(i) + " does not fit 32 bits");
                return Value(static_cast<int32_t>(i));
            }
            if (j.is_number_unsigned()) throw FieldError("integer does not fit 32 bits");
            // A number written with a fraction ends here even when it is whole: 3.0 is a float in
            // JSON and is not rounded to 3.
            expected("an integer", j);
        }
        case FieldKind::Float:
        case FieldKind::Double: {
            if (!j.is_number()) expected("a number", j);
            double d = j.get<double>();
            if (!std::isfinite(d)) expected("a finite number", j);
            // Only Float fields have this limit; a Double field takes 1e39 as it is.
            if (type.kind == FieldKind::Float && std::abs(d) > std::numeric_limits<float>::max())
                throw FieldError(jsonExcerpt(j) + " does not fit a float");
            return type.kind == FieldKind::Float ? Value(static_cast<float>(d)) : Value(d);
        }
        case FieldKind::String:
            if (!j.is_string()) expected("a string", j);
            return Value(j.get<std::string>());
        case FieldKind::Color:
            return Value(parseColor(j));
        case FieldKind::Vec2: {
            auto n = numbers(j, 2, 2, "[x, y]");
            return Value(glm::vec2(n[0], n[1]));
        }
        case FieldKind::Vec3:
            return Value(parseVec3(j));
        case FieldKind::Quat:
            return Value(parseQuat(j));
        case FieldKind::ObjectRef:
            if (j.is_null()) return Value();
            return Value(ObjectRefValue{Ref<SceneObject>(resolveObject(j, resolve))});
        case FieldKind::ComponentRef: {
            if (j.is_null()) return Value();
            SceneObject* o = resolveObject(j, resolve);
            // Only the string form can name a type. A prefab reference leaves it empty, and the
            // component is then picked by the field's type alone.
            std::string typeName = j.is_string() ? splitRef(j.get<std::string>()).second : "";
            Component* found = nullptr;
            // The first component that passes both tests wins, in the object's own order. A type
            // named after the '#' must still be one the field accepts, so naming a wrong type
            // fails rather than storing a ref the field cannot hold.
            for (const auto& c : o->components()) {
                if (!typeName.empty() && c->typeName() != typeName) continue;
                if (type.accepts && !type.accepts(c.get())) continue;
                found = c.get();
                break;
            }
            if (!found)
                throw FieldError("'" + o->path() + "' has no " +
                                 (typeName.empty() ? type.name() : "component " + typeName) +
                                 (typeName.empty() ? "" : " of the field's type"));
            return Value(ComponentRefValue{Ref<Component>(found)});
        }
        case FieldKind::Asset:
            if (j.is_null()) return Value();
            if (!j.is_string()) expected("an asset path (string) or null", j);
            // Only the kind and the path are stored; whether such an asset exists is not checked
            // here.
            return Value(AssetRefValue{type.assetKind, j.get<std::string>()});
        case FieldKind::List: {
            if (!j.is_array()) expected("a list", j);
            ValueList out;
            out.reserve(j.size());
            for (size_t i = 0; i < j.size(); ++i) {
                try {
                    out.push_back(jsonToValue(j[i], *type.element, resolve));
                } catch (const FieldError& e) {
                    // Prefixes add up from the inside out: a bad value in a list of lists reads
                    // "element 2: element 0: expected a number, got a string".
                    throw FieldError("element " + std::to_string(i) + ": " + e.what());
                }
            }
            return Value(std::move(out));
        }
        case FieldKind::Record: {
            if (!j.is_object()) expected("an object of fields", j);
            const RecordInfo* info = type.record();
            // Holds just the keys the JSON gives, as two parallel lists; fields left out are
            // absent, not filled with defaults. If a conversion throws between the two push_backs,
            // the whole record is dropped, so the lists never get out of step.
            RecordValue r;
            for (const auto& [key, val] : j.items()) {
                const FieldInfo* f = info->field(key);
                if (!f) throw FieldError(info->name + " has no field '" + key + "'");
                try {
                    r.values.push_back(jsonToValue(val, f->type, resolve));
                } catch (const FieldError& e) {
                    throw FieldError(key + ": " + e.what());
                }
                r.names.push_back(key);
            }
            return Value(std::move(r));
        }
    }
    throw FieldError("unsupported field type");
}

// Writes the forms jsonToValue reads, though not always the form a file used: colours come out as
// four numbers, never "#RRGGBB", and rotations as Euler angles, never "quat". Dead refs and empty
// asset paths become null.
json valueToJson(const Value& v) {
    return std::visit(
        [](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int32_t> ||
                                 std::is_same_v<T, std::string>) {
                return x;
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                // Every finite float fits a double exactly, so narrowing it again in jsonToValue
                // gives back the same value.
                return static_cast<double>(x);
            } else if constexpr (std::is_same_v<T, Color>) {
                return json::array({x.r, x.g, x.b, x.a});
            } else if constexpr (std::is_same_v<T, glm::vec2>) {
                return json::array({x.x, x.y});
            } else if constexpr (std::is_same_v<T, glm::vec3>) {
                return json::array({x.x, x.y, x.z});
            } else if constexpr (std::is_same_v<T, glm::quat>) {
                glm::vec3 e = quatToEuler(x);
                return json::array({e.x, e.y, e.z});
            } else if constexpr (std::is_same_v<T, ObjectRefValue>) {
                SceneObject* o = x.ref.get();
                return o ? json(o->path()) : json(nullptr);
            } else if constexpr (std::is_same_v<T, ComponentRefValue>) {
                Component* c = x.ref.get();
                // The same "path#Type" form that splitRef takes apart.
                return c ? json(c->object().path() + "#" + c->typeName()) : json(nullptr);
            } else if constexpr (std::is_same_v<T, AssetRefValue>) {
                return x.path.empty() ? json(nullptr) : json(x.path);
            } else if constexpr (std::is_same_v<T, ValueList>) {
                json out = json::array();
                for (const auto& e : x) out.push_back(valueToJson(e));
                return out;
            } else {
                // What remains is a record, whose names and values are read side by side by index.
                json out = json::object();
                for (size_t i = 0; i < x.names.size(); ++i)
                    out[x.names[i]] = valueToJson(x.values[i]);
                return out;
            }
        },
        v.v);
}

namespace {

// Builds one file: objects first, then fields, so references may point
// anywhere in the file, forwards or backwards.
class FileBuilder {
public:
    FileBuilder(const std::string& file, SceneFileContext ctx) : file_(file), ctx_(ctx) {}

    // The order of the three loops matters. Fields may name objects that come later in the file,
    // so the tree must be complete first. Overrides go last so that they win: if an instance also
    // lists a component of its own with fields, a "set" on that component replaces them.
    std::vector<SceneObject*> run(const json& doc) {
        if (!doc.is_object()) fail("", "", "the file must hold a JSON object");
        // Unknown keys are an error, so a misspelt one is noticed instead of ignored. "scene" and
        // "comment" are accepted but not used here.
        for (const auto& [key, val] : doc.items())
            if (key != "objects" && key != "scene" && key != "comment")
                fail("", "", "unknown key '" + key + "' (expected \"objects\")");
        if (!doc.contains("objects") || !doc["objects"].is_array())
            fail("", "", "\"objects\" must be a list of objects");
        for (const auto& o : doc["objects"]) tops_.push_back(&buildObject(o, ctx_.parent, ""));
        for (auto& p : pending_) applyFields(p);
        for (auto& s : overrides_) applyOverride(s);
        return tops_;
    }

private:
    struct PendingFields {
        Component* component;
        std::string objectPath;
        // Points into the document being built from, as does the value in PendingOverride; neither
        // owns anything.
        const json* fields;
    };
    struct PendingOverride {
        SceneObject* instance;
        std::string objectPath;
        std::string target;  // "Child/Path#Type.field"
        const json* value;
    };

    // Joins the parts that are given, for example "scenes/A.scene.json: object 'Root/Car':
    // position: expected [x, y, z], got a list of 2".
    [[noreturn]] void fail(const std::string& objectPath, const std::string& field,
                           const std::string& message) const {
        std::string where = file_;
        if (!objectPath.empty()) where += ": object '" + objectPath + "'";
        if (!field.empty()) where += ": " + field;
        throw ContentError(where + ": " + message);
    }

    // Creates the object, then its plain properties, components and children, going down depth
    // first so that a parent exists before its children need it. Component fields and "set"
    // entries are only queued.
    SceneObject& buildObject(const json& j, SceneObject* parent, const std::string& parentPath) {
        if (!j.is_object()) fail(parentPath, "", "each object must be a JSON object");
        const bool isPrefab = j.contains("prefab");
        std::string name;
        if (j.contains("name")) {
            if (!j["name"].is_string()) fail(parentPath, "name", "must be a string");
            name = j["name"].get<std::string>();
        } else if (!isPrefab) {
            fail(parentPath, "", "an object needs a \"name\"");
        }
        // Both characters separate parts of a reference, so an object with one in its name could
        // not be found by path.
        if (!name.empty() && name.find_first_of("/#") != std::string::npos)
            fail(parentPath, "name", "'" + name + "' must not contain '/' or '#'");

        SceneObject* o = nullptr;
        std::string path;
        if (isPrefab) {
            if (!j["prefab"].is_string()) fail(parentPath, "prefab", "must be a prefab name");
            const std::string prefabName = j["prefab"].get<std::string>();
            // This path serves error messages; lookups walk the live objects instead. An unnamed
            // instance appears in it under its prefab's name, though the object itself keeps the
            // name from the prefab file.
            path = parentPath.empty() ? (name.empty() ? prefabName : name)
                                      : parentPath + "/" + (name.empty() ? prefabName : name);
            o = &instancePrefab(prefabName, parent, path);
            if (!name.empty()) o->setName(name);
        } else {
            path = parentPath.empty() ? name : parentPath + "/" + name;
            // A top object is given the scene, a child its parent and no scene.
            o = &ctx_.world.createObject(name, parent, parent ? nullptr : ctx_.scene);
        }

        // This runs for prefab instances too, after the prefab is built, so a position or tag
        // given here replaces the prefab's own.
        for (const auto& [key, val] : j.items()) {
            try {
                if (key == "name" || key == "prefab" || key == "children" || key == "components" ||
                    key == "set" || key == "comment") {
                    continue;
                } else if (key == "tag") {
                    if (!val.is_string()) expected("a string", val);
                    o->setTag(val.get<std::string>());
                } else if (key == "layer") {
                    if (!val.is_number_integer() || val.get<int64_t>() < 0 ||
                        val.get<int64_t>() > 31)
                        expected("a layer number 0 to 31", val);
                    o->setLayer(val.get<int>());
                } else if (key == "active") {
                    if (!val.is_boolean()) expected("true or false", val);
                    o->setActive(val.get<bool>());
                } else if (key == "position") {
                    o->setLocalPosition(bounded(parseVec3(val), kMaxCoordinate));
                } else if (key == "rotation") {
                    o->setLocalRotation(parseQuat(val));
                } else if (key == "scale") {
                    if (val.is_number()) {
                        // Spreads the one number over three and sends it through the same checks
                        // as a list: a scale of 2 becomes [2, 2, 2].
                        const float s =
                            bounded(parseVec3(json::array({val, val, val})), kMaxScale).x;
                        o->setLocalScale({s, s, s});
                    } else {
                        o->setLocalScale(bounded(parseVec3(val), kMaxScale));
                    }
                } else {
                    throw FieldError(
                        "unknown key (expected name, tag, layer, active, position, "
                        "rotation, scale, components, children, prefab, set)");
                }
            } catch (const FieldError& e) {
                fail(path, key, e.what());
            }
        }

        if (j.contains("components")) {
            const json& comps = j["components"];
            if (!comps.is_array()) fail(path, "components", "must be a list");
            for (size_t i = 0; i < comps.size(); ++i) addComponent(*o, path, comps[i], i);
        }
        if (j.contains("children")) {
            const json& kids = j["children"];
            if (!kids.is_array()) fail(path, "children", "must be a list of objects");
            // Files are depth-limited when read; a document made in code is not.
            if (++depth_ > kMaxObjectDepth)
                fail(path, "children",
                     "objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
            for (const auto& k : kids) buildObject(k, o, path);
            // Siblings share a level, so the count goes down again once the list is done. A throw
            // skips this, but the whole builder is given up then.
            --depth_;
        }
        if (j.contains("set")) {
            if (!isPrefab) fail(path, "set", "only prefab instances take \"set\"");
            const json& set = j["set"];
            if (!set.is_object()) fail(path, "set", "must map \"Path#Type.field\" to values");
            // Only noted here, because the values may refer to objects of this file that do not
            // exist yet.
            for (const auto& [target, val] : set.items())
                overrides_.push_back({o, path, target, &val});
        }
        return *o;
    }

    // Builds the prefab's file anew under the given parent for each instance, rather than copying
    // the template that ContentLibrary::prefab keeps. The nested build finishes completely, fields
    // included, before this returns.
    SceneObject& instancePrefab(const std::string& prefabName, SceneObject* parent,
                                const std::string& path) {
        if (!ctx_.library) fail(path, "prefab", "prefabs are not available here");
        if (ctx_.prefabDepth >= kMaxPrefabDepth)
            fail(path, "prefab", "prefabs nest too deep (a prefab that contains itself?)");
        const std::filesystem::path rel = ctx_.library->prefabFile(prefabName);
        const json* doc = nullptr;
        // During a library build the parsed file stays in the library's map, so a prefab placed
        // many times is parsed once and doc stays valid while it is used.
        try {
            // The content folder's prefab, else the one the build cooked.
            doc = &ctx_.library->prefabDocument(prefabName);
        } catch (const ContentError& e) {
            fail(path, "prefab", e.what());
        }
        // World, scene and library carry over; only the parent and the depth differ for the nested
        // file.
        SceneFileContext sub = ctx_;
        sub.parent = parent;
        sub.prefabDepth = ctx_.prefabDepth + 1;
        auto tops = buildSceneFile(*doc, rel.string(), sub);
        if (tops.size() != 1)
            fail(path, "prefab", "prefab '" + prefabName + "' must hold exactly one top object");
        return *tops.front();
    }

    // Checks the type and the keys before adding the component. "enabled" takes effect at once,
    // while "fields" waits for applyFields.
    void addComponent(SceneObject& o, const std::string& path, const json& c, size_t index) {
        const std::string where = "component " + std::to_string(index);
        if (!c.is_object()) fail(path, where, "must be an object with a \"type\"");
        if (!c.contains("type") || !c["type"].is_string())
            fail(path, where, "needs a \"type\" naming a component type");
        const std::string typeName = c["type"].get<std::string>();
        const TypeInfo* type = TypeRegistry::global().find(typeName);
        if (!type) fail(path, where, "unknown component type '" + typeName + "'");
        if (!type->create) fail(path, typeName, "this type cannot be created from content");
        for (const auto& [key, val] : c.items())
            if (key != "type" && key != "enabled" && key != "fields" && key != "comment")
                fail(path, typeName, "unknown key '" + key + "' (expected type, enabled, fields)");
        Component& comp = o.addComponent(*type);
        if (c.contains("enabled")) {
            if (!c["enabled"].is_boolean())
                fail(path, typeName + ".enabled", "must be true or false");
            comp.setEnabled(c["enabled"].get<bool>());
        }
        if (c.contains("fields")) {
            if (!c["fields"].is_object()) fail(path, typeName + ".fields", "must be an object");
            pending_.push_back({&comp, path, &c["fields"]});
        }
    }

    RefResolver resolver() {
        RefResolver r;
        r.path = [this](const std::string& p) { return findInFile(p); };
        if (ctx_.library) {
            // A field that refers to a prefab gets the library's shared template, not a new
            // instance. Without a library this function stays empty, and resolveObject reports
            // that prefabs are not available.
            r.prefab = [this](const std::string& name) -> SceneObject* {
                return &ctx_.library->prefab(ctx_.world, name);
            };
        }
        return r;
    }

    // Paths start at this file's top objects, so a prefab's fields cannot name objects of the
    // scene it is placed in. For "Root/Car/Wheel" the top is "Root" and find gets "Car/Wheel". If
    // several tops share a name, the search goes on to the next when the rest of the path is not
    // under the first.
    SceneObject* findInFile(const std::string& p) const {
        const size_t slash = p.find('/');
        const std::string first = p.substr(0, slash);
        for (SceneObject* top : tops_) {
            if (top->name() != first) continue;
            if (slash == std::string::npos) return top;
            if (SceneObject* o = top->find(std::string_view(p).substr(slash + 1))) return o;
        }
        return nullptr;
    }

    // Sets the fields named in the JSON and leaves the others as the component was created.
    // toOwner turns the component pointer into the one the field's setter works on.
    void applyFields(const PendingFields& p) {
        const TypeInfo* type = p.component->typeInfo();
        const RefResolver r = resolver();
        for (const auto& [key, val] : p.fields->items()) {
            const FieldInfo* f = type->field(key);
            if (!f) fail(p.objectPath, type->name + "." + key, "no such field");
            try {
                f->set(type->toOwner(p.component), jsonToValue(val, f->type, r));
            } catch (const FieldError& e) {
                fail(p.objectPath, type->name + "." + key, e.what());
            }
        }
    }

    void applyOverride(const PendingOverride& s) {
        // "Child/Path#Type.field", or "#Type.field" for the instance root.
        const size_t hash = s.target.find('#');
        // The last dot is taken, so dots in object names do no harm: "Lamp.001#Light.range" gives
        // "Lamp.001", "Light" and "range". With "A.b#Type" the last dot lies before the '#', so no
        // field is named and the entry is refused.
        const size_t dot = s.target.rfind('.');
        if (hash == std::string::npos || dot == std::string::npos || dot < hash)
            fail(s.objectPath, "set", "'" + s.target + "' must read \"Path#Type.field\"");
        const std::string childPath = s.target.substr(0, hash);
        const std::string typeName = s.target.substr(hash + 1, dot - hash - 1);
        const std::string fieldName = s.target.substr(dot + 1);
        SceneObject* o = childPath.empty() ? s.instance : s.instance->find(childPath);
        if (!o)
            fail(s.objectPath, "set " + s.target, "no object '" + childPath + "' in the prefab");
        Component* c = o->getComponent(typeName);
        if (!c) fail(s.objectPath, "set " + s.target, "no component " + typeName + " there");
        const FieldInfo* f = c->typeInfo()->field(fieldName);
        if (!f) fail(s.objectPath, "set " + s.target, "no such field");
        try {
            // The resolver is this file's, so a path in the value starts from the objects of the
            // file that holds the "set", not from the prefab's root.
            f->set(c->typeInfo()->toOwner(c), jsonToValue(*s.value, f->type, resolver()));
        } catch (const FieldError& e) {
            fail(s.objectPath, "set " + s.target, e.what());
        }
    }

    // A reference, so the caller's string must live as long as the builder. It does, as the
    // builder lasts only for the call to buildSceneFile.
    const std::string& file_;
    SceneFileContext ctx_;
    int depth_ = 0;
    std::vector<SceneObject*> tops_;
    std::vector<PendingFields> pending_;
    std::vector<PendingOverride> overrides_;
};

}  // namespace

std::vector<SceneObject*> buildSceneFile(const json& doc, const std::string& file,
                                         SceneFileContext ctx) {
    // A builder for each file keeps the queues, the depth count and the path lookups of nested
    // prefabs apart from those of the file around them.
    FileBuilder b(file, ctx);
    return b.run(doc);
}

}  // namespace rr
