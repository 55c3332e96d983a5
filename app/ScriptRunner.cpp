/*
 * Plays a JSON test script against a running game and returns a JSON report of what happened.
 * runScript checks the script, starts a scene, then looks up each step's "do" in the ScriptSteps
 * table, rejects keys the step does not take, and calls its function. Step functions act through
 * ScriptRun, which holds the frame count, log marks, keepers, pending sets and the growing report.
 * They signal trouble by throwing through fail(); runScript catches it, adds the step's index and
 * kind, and throws a ScriptError that carries the finished report. Steps that wait advance the
 * game through ScriptRun::runFrames, so keepers and load-time sets are handled on each of those
 * frames.
 */
#include "app/ScriptRunner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "engine/core/JsonRead.h"
#include "engine/core/Log.h"
#include "engine/services/GameServices.h"
#include "engine/services/OutsideServices.h"

namespace rr {

using nlohmann::json;

namespace {

// Bounds "frames" in one advance step. Times given in seconds are bounded by kMaxSeconds instead,
// which comes to 5,184,000 frames at 60 a second and so fits an int.
constexpr int kMaxFrames = 100'000'000;
// The error text in script::seconds spells this limit out as 86400, so the two must change
// together.
constexpr double kMaxSeconds = 86400.0;
// Seconds of game time, not real time: a waitUntil with no "timeout" runs at most 600 frames.
constexpr double kDefaultTimeout = 10.0;
constexpr double kDefaultTolerance = 1e-4;
// The longest test script is a few kilobytes.
constexpr std::uintmax_t kMaxScriptBytes = 4u << 20;

// Being noreturn, it can end a function that returns a value or a reference. The message carries
// no step number, because runScript puts that in front.
[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

std::string inQuotes(const std::string& s) {
    return "'" + s + "'";
}

// Persistent scenes are left out, so both the report and the "loaded:" lists in messages show just
// the scenes that come and go.
std::vector<std::string> sceneNames(const World& world) {
    std::vector<std::string> out;
    for (Scene* s : world.loadedScenes())
        if (!s->persistent) out.push_back(s->name);
    return out;
}

// Starting from an object makes an empty store read {} in the report and not null.
json storeJson(const Store& store) {
    json out = json::object();
    for (const auto& [key, value] : store.snapshot()) out[key] = value;
    return out;
}

json logJson(const std::vector<LogLine>& lines) {
    json out = json::array();
    for (const LogLine& l : lines)
        out.push_back({{"level", logLevelName(l.level)}, {"frame", l.frame}, {"text", l.text}});
    return out;
}

// The reference points into the type's own field list and is good for as long as that description
// stays in place. A wrong name fails with the list of the fields there are.
const FieldInfo& fieldOf(const TypeInfo& type, const std::string& name) {
    if (const FieldInfo* f = type.field(name)) return *f;
    std::vector<std::string> names;
    for (const auto& f : type.fields) names.push_back(f.name);
    fail(type.name + " has no field " + inQuotes(name) +
         (names.empty() ? " (it has none)" : " (fields: " + joined(names) + ")"));
}

// Works like fieldOf, but lists each operation with "(int)" or "()" so the message also shows
// whether "arg" is needed.
const OpInfo& opOf(const TypeInfo& type, const std::string& name) {
    if (const OpInfo* o = type.op(name)) return *o;
    std::vector<std::string> names;
    for (const auto& o : type.ops) names.push_back(o.name + (o.takesInt ? "(int)" : "()"));
    fail(type.name + " has no operation " + inQuotes(name) +
         (names.empty() ? " (it has none)" : " (operations: " + joined(names) + ")"));
}

// ---- comparing values ----

bool isNullish(const Value& v) {
    // An object or component reference whose target is gone, and an asset reference with an empty
    // path, count as null. A script can then write null for any kind of empty reference.
    if (v.isNull()) return true;
    if (v.is<ObjectRefValue>()) return !v.as<ObjectRefValue>().ref.get();
    if (v.is<ComponentRefValue>()) return !v.as<ComponentRefValue>().ref.get();
    if (v.is<AssetRefValue>()) return v.as<AssetRefValue>().path.empty();
    return false;
}

// The bound is inclusive, so a tolerance of 0 asks for exact equality. A NaN on either side never
// matches.
bool near(double a, double b, double tolerance) {
    return std::abs(a - b) <= tolerance;
}

// Floats (alone or inside colours, vectors, lists and records) compare within
// the tolerance; a record compares only the fields the script gave.
bool sameValue(const Value& got, const Value& want, double tol) {
    // Null is settled before types are compared: a null in the script matches an empty object
    // reference although the two hold different types, and null against a real value is a mismatch
    // either way round.
    if (isNullish(want) || isNullish(got)) return isNullish(want) && isNullish(got);
    // The visit goes by the type of the wanted value, and each branch must check that the found
    // value fits before reading it with as<T>().
    return std::visit(
        [&](const auto& w) -> bool {
            using T = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return false;  // handled above
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                // Float and double match each other here, but an int does not pass as a float.
                return (got.is<float>() || got.is<double>()) && near(got.number(), w, tol);
            } else if constexpr (std::is_same_v<T, Color>) {
                if (!got.is<Color>()) return false;
                const Color& g = got.as<Color>();
                return near(g.r, w.r, tol) && near(g.g, w.g, tol) && near(g.b, w.b, tol) &&
                       near(g.a, w.a, tol);
            } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3>) {
                if (!got.is<T>()) return false;
                const T& g = got.as<T>();
                for (int i = 0; i < T::length(); ++i)
                    if (!near(g[i], w[i], tol)) return false;
                return true;
            } else if constexpr (std::is_same_v<T, glm::quat>) {
                if (!got.is<glm::quat>()) return false;
                // q and -q are the same rotation.
                const glm::quat& g = got.as<glm::quat>();
                // The sign has to flip for all four components together, hence two running flags.
                // Allowing either sign per component would let (0.5, 0.5, 0.5, 0.5) match (0.5,
                // 0.5, 0.5, -0.5), which is another rotation.
                bool same = true, opposite = true;
                for (int i = 0; i < 4; ++i) {
                    same = same && near(g[i], w[i], tol);
                    opposite = opposite && near(g[i], -w[i], tol);
                }
                return same || opposite;
            } else if constexpr (std::is_same_v<T, ObjectRefValue>) {
                // Compares identity: two different objects with equal contents do not match.
                return got.is<T>() && got.as<T>().ref.get() == w.ref.get();
            } else if constexpr (std::is_same_v<T, ComponentRefValue>) {
                return got.is<T>() && got.as<T>().ref.get() == w.ref.get();
            } else if constexpr (std::is_same_v<T, AssetRefValue>) {
                return got.is<T>() && got.as<T>().path == w.path;
            } else if constexpr (std::is_same_v<T, ValueList>) {
                // Lists must agree in length and order; the sizes are compared first so the loop
                // can index both.
                if (!got.is<ValueList>() || got.as<ValueList>().size() != w.size()) return false;
                for (size_t i = 0; i < w.size(); ++i)
                    if (!sameValue(got.as<ValueList>()[i], w[i], tol)) return false;
                return true;
            } else if constexpr (std::is_same_v<T, RecordValue>) {
                if (!got.is<RecordValue>()) return false;
                const RecordValue& g = got.as<RecordValue>();
                // Fields are paired by name, so their order may differ. A wanted name that the
                // found record lacks is a mismatch, while extra fields in the found record are
                // ignored.
                for (size_t i = 0; i < w.names.size(); ++i) {
                    size_t j = 0;
                    while (j < g.names.size() && g.names[j] != w.names[i]) ++j;
                    if (j == g.names.size() || !sameValue(g.values[j], w.values[i], tol))
                        return false;
                }
                return true;
            } else {
                return got.is<T>() && got.as<T>() == w;  // bool, int, string
            }
        },
        want.v);
}

// Converts by the field's declared type and looks up any references through the run's resolver.
// The prefix in "what" tells the reader which target or key the bad value belonged to.
Value toFieldValue(const json& j, const FieldInfo& f, ScriptRun& run, const std::string& what) {
    try {
        return jsonToValue(j, f.type, run.resolver());
    } catch (const FieldError& e) {
        fail(what + ": " + e.what());
    }
}

// ---- conditions (waitUntil, expect) ----

struct Condition {
    // Put into "expected ..." and "waiting until ...", so it must read as a clause without a full
    // stop.
    std::string text;  // "'Sign' is active"
    // True when it holds; otherwise `now` says what is there instead.
    std::function<bool(std::string& now)> holds;
};

// A step must hold exactly one of these; parseCondition counts them.
const std::vector<std::string> kConditionKinds = {"active", "inactive", "field", "sceneLoaded",
                                                  "store"};
// The kinds together with the keys that qualify them. The step table accepts all of these for
// waitUntil and expect, and parseCondition then refuses the combinations that make no sense.
const std::vector<std::string> kConditionKeys = {"active",    "inactive",    "field", "equals",
                                                 "tolerance", "sceneLoaded", "store"};

Condition activeCondition(ScriptRun& run, const std::string& path, bool want) {
    return {inQuotes(path) + (want ? " is active" : " is inactive"),
            [&run, path, want](std::string& now) {
                // Looked up anew at each check, so a wait also works for an object that appears
                // later or is replaced by a scene load. A missing object satisfies neither
                // "active" nor "inactive".
                SceneObject* o = run.world().find(path, true);
                if (!o) {
                    now = run.describeMissingObject(path);
                    return false;
                }
                // The test counts ancestors: an object that is itself on under an inactive parent
                // is inactive, and the message then points at the ancestor.
                if (o->activeInHierarchy() == want) return true;
                now = want ? (o->activeSelf() ? "it is inactive (an ancestor is inactive)"
                                              : "it is inactive")
                           : "it is active";
                return false;
            }};
}

Condition fieldCondition(ScriptRun& run, const json& step) {
    ScriptTarget t = ScriptRun::parseTarget(script::text(step, "field"), "field");
    // The type, field name, value and tolerance are all checked while the condition is built, so a
    // typing mistake fails at once and does not use up the whole timeout.
    const TypeInfo* type = TypeRegistry::global().find(t.type);
    if (!type) fail("no component type " + inQuotes(t.type) + " is registered");
    // The condition keeps this by reference, so the registered type must not change while a step
    // is waiting on it.
    const FieldInfo& f = fieldOf(*type, t.member);
    const json& equals = script::required(step, "equals");
    // References in "equals" are looked up once, when the step begins.
    Value want = toFieldValue(equals, f, run, "\"equals\" for " + t.text);
    double tol = kDefaultTolerance;
    if (step.contains("tolerance")) {
        const json& j = step["tolerance"];
        // Written as "not at least 0" so that a NaN is refused as well as a negative number.
        if (!j.is_number() || !(j.get<double>() >= 0.0))
            fail("\"tolerance\" must be a number from 0 up, not " + jsonExcerpt(j));
        tol = j.get<double>();
    }
    return {t.text + " equals " + jsonExcerpt(equals),
            [&run, t, type, &f, want, tol](std::string& now) {
                // A missing object or component just means "not yet": tryFindComponent puts the
                // reason in now, and a wait carries on to the next frame.
                Component* c = run.tryFindComponent(t, now);
                if (!c) return false;
                Value got = f.get(type->toOwner(c));
                if (sameValue(got, want, tol)) return true;
                now = "it is " + jsonExcerpt(valueToJson(got));
                return false;
            }};
}

Condition sceneCondition(ScriptRun& run, const json& step) {
    std::string name = script::text(step, "sceneLoaded");
    SceneSource* source = run.world().sceneSource();
    // A name outside the build list could never satisfy the wait, so it is refused before any
    // frame runs. Having no scene source at all gives the same failure.
    if (!source || source->buildIndexOf(name) < 0)
        fail("scene " + inQuotes(name) + " is not in the build list");
    return {"scene " + inQuotes(name) + " is loaded", [&run, name](std::string& now) {
                if (run.world().isSceneLoaded(name)) return true;
                std::vector<std::string> loaded = sceneNames(run.world());
                now =
                    "it is not loaded (loaded: " + (loaded.empty() ? "none" : joined(loaded)) + ")";
                return false;
            }};
}

// Store conditions compare integers exactly. A key that was never set reads 0, so "equals": 0
// holds for it too; the hasKey test only changes the wording of a failure.
Condition storeCondition(ScriptRun& run, const json& step) {
    std::string key = script::text(step, "store");
    int32_t want = script::int32(script::required(step, "equals"), "\"equals\"");
    return {"store key " + inQuotes(key) + " equals " + std::to_string(want),
            [&run, key, want](std::string& now) {
                const Store& s = run.game().store();
                if (s.getInt(key) == want) return true;
                now = s.hasKey(key) ? "it is " + std::to_string(s.getInt(key))
                                    : "it is not set (reads 0)";
                return false;
            }};
}

// Turns the condition keys of a step into one Condition. Nothing is tested against the game here;
// the caller decides when and how often to call holds.
Condition parseCondition(ScriptRun& run, const json& step) {
    std::vector<std::string> given;
    for (const auto& k : kConditionKinds)
        if (step.contains(k)) given.push_back("\"" + k + "\"");
    if (given.size() != 1)
        fail(
            (given.empty() ? std::string("needs a condition")
                           : "takes one condition, not " + joined(given)) +
            ": \"active\", \"inactive\", \"field\" (with \"equals\"), \"sceneLoaded\" or \"store\" "
            "(with \"equals\")");
    // Catches qualifiers on the wrong kind, which the key list lets through: {"active": "Sign",
    // "equals": 1} fails here. A missing "equals" is caught later by the builders of the kinds
    // that need it.
    const bool valued = step.contains("field") || step.contains("store");
    if (!valued && step.contains("equals")) fail("\"equals\" goes with \"field\" or \"store\"");
    if (!step.contains("field") && step.contains("tolerance"))
        fail("\"tolerance\" goes with \"field\"");
    if (step.contains("active")) return activeCondition(run, script::text(step, "active"), true);
    if (step.contains("inactive"))
        return activeCondition(run, script::text(step, "inactive"), false);
    if (step.contains("field")) return fieldCondition(run, step);
    if (step.contains("sceneLoaded")) return sceneCondition(run, step);
    // Exactly one kind is present and the other four have been ruled out, so this must be "store".
    return storeCondition(run, step);
}

// Adds the shared condition keys to a step's own, which keeps waitUntil and expect in agreement
// about what a condition may contain.
std::vector<std::string> withConditionKeys(std::vector<std::string> keys) {
    keys.insert(keys.end(), kConditionKeys.begin(), kConditionKeys.end());
    return keys;
}

// ---- the built-in steps ----

void setStoreStep(ScriptRun& run, const json& step) {
    // An empty object is refused too, since a step that writes nothing is more likely a mistake
    // than a wish.
    const json& values = script::required(step, "values");
    if (!values.is_object() || values.empty())
        fail(
            "\"values\" must be an object of store keys and integers, like {\"TotalPoints\": 500}");
    // Every value is checked before the first write, so a bad one writes nothing.
    std::vector<std::pair<std::string, int32_t>> writes;
    for (const auto& [key, value] : values.items()) {
        if (key.empty()) fail("a store key cannot be empty");
        writes.emplace_back(key, script::int32(value, inQuotes(key)));
    }
    for (const auto& [key, value] : writes) run.game().store().setInt(key, value);
}

void setField(ScriptRun& run, const std::string& target, const json& value);

// Loads a scene by name or build index: in place with "now", beside the loaded ones with
// "additive", otherwise as an ordinary replace load. Values under "set" wait for the scene's
// loaded event.
void loadSceneStep(ScriptRun& run, const json& step) {
    const json& scene = script::required(step, "scene");
    std::string name;
    if (scene.is_string() && !scene.get<std::string>().empty()) {
        name = scene.get<std::string>();
    } else if (scene.is_number_integer()) {
        const int32_t index = script::int32(scene, "\"scene\"");
        SceneSource* source = run.world().sceneSource();
        // No scene source and an index without a scene both end as an empty name, so one check
        // covers them.
        name = source ? source->nameOf(index) : "";
        if (name.empty()) fail("no scene has build index " + std::to_string(index));
    } else {
        fail("\"scene\" must be a scene name or a build index, not " + jsonExcerpt(scene));
    }
    const bool additive = script::flag(step, "additive", false);
    const bool now = script::flag(step, "now", false);
    if (additive && now) fail("\"now\" works with replace loads only, not with \"additive\"");
    if (step.contains("set")) {
        const json& set = step["set"];
        if (!set.is_object() || set.empty())
            fail("\"set\" must map \"Path#Type.field\" targets to values");
        for (const auto& [target, value] : set.items())
            ScriptRun::parseTarget(target, "field");  // malformed targets fail before the load
        // Must come before the load is asked for, so that the handler is already in place if the
        // scene finishes loading inside the call.
        run.setWhenLoaded(name, set);
    }
    if (now) {
        run.world().loadSceneNow(name);
        // No frame has run yet, so an error caught by the loaded handler is raised here, under
        // this step, and not at the next advance.
        run.throwSetErrors();
    } else if (additive)
        run.world().loadSceneAdditive(name);
    else
        run.world().loadScene(name);
}

void advanceStep(ScriptRun& run, const json& step) {
    const bool frames = step.contains("frames"), seconds = step.contains("seconds");
    // Equal flags mean that both keys were given or neither was; one test refuses both cases.
    if (frames == seconds) fail("takes either \"frames\" or \"seconds\"");
    run.runFrames(frames ? script::count(step, "frames", kMaxFrames)
                         : ScriptRun::framesFor(script::seconds(step, "seconds")));
}

// A stream drops trailing zeros, giving "10" or "0.5" where std::to_string would give "10.000000".
std::string secondsText(double s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

void waitUntilStep(ScriptRun& run, const json& step) {
    Condition c = parseCondition(run, step);
    const double timeout =
        step.contains("timeout") ? script::seconds(step, "timeout") : kDefaultTimeout;
    const int limit = ScriptRun::framesFor(timeout);
    std::string now;
    // A condition that already holds costs no frames, so the step after it sees the game
    // unchanged.
    if (c.holds(now)) return;
    for (int i = 0; i < limit; ++i) {
        run.runFrames(1);
        if (c.holds(now)) return;
    }
    fail("timed out after " + secondsText(timeout) + " s (" + std::to_string(limit) +
         " frames) waiting until " + c.text + "; " + now);
}

// Tests once and runs no frame. Something that needs time to come true belongs in waitUntil.
void expectStep(ScriptRun& run, const json& step) {
    Condition c = parseCondition(run, step);
    std::string now;
    if (!c.holds(now)) fail("expected " + c.text + "; " + now);
}

// Calls an operation on a component that must exist now; unlike a condition, a missing one fails
// at once.
void callStep(ScriptRun& run, const json& step) {
    ScriptTarget t = ScriptRun::parseTarget(script::text(step, "target"), "operation");
    Component& c = run.findComponent(t);
    const TypeInfo& type = *c.typeInfo();
    const OpInfo& op = opOf(type, t.member);
    // Kept optional so that "arg": 0 can be told from no argument. An argument that is missing or
    // not wanted is an error and is never silently filled in or dropped.
    std::optional<int> arg;
    if (step.contains("arg")) arg = script::int32(step["arg"], "\"arg\"");
    if (op.takesInt && !arg) fail(t.text + " takes an int argument: add \"arg\"");
    if (!op.takesInt && arg) fail(t.text + " takes no argument: drop \"arg\"");
    try {
        // toOwner turns the component pointer into the one the type's operations and fields
        // expect. The 0 is passed only to operations that take no int.
        op.call(type.toOwner(&c), arg.value_or(0));
    } catch (const std::exception& e) {
        fail(t.text + " threw: " + e.what());
    }
}

// Shared by the "set" step and by the values applied when a scene loads. Component, field and
// value are all resolved before f.set runs, so a failure up to that point leaves the component as
// it was.
void setField(ScriptRun& run, const std::string& target, const json& value) {
    ScriptTarget t = ScriptRun::parseTarget(target, "field");
    Component& c = run.findComponent(t);
    const TypeInfo& type = *c.typeInfo();
    const FieldInfo& f = fieldOf(type, t.member);
    Value v = toFieldValue(value, f, run, t.text);
    try {
        f.set(type.toOwner(&c), v);
    } catch (const FieldError& e) {
        fail(t.text + ": " + e.what());
    }
}

void setStep(ScriptRun& run, const json& step) {
    setField(run, script::text(step, "target"), script::required(step, "value"));
}

// Three forms of target: "Path" gives whether the object is active in the hierarchy, "Path#Type"
// gives an object of all its fields, and "Path#Type.field" gives that one value.
json inspectTarget(ScriptRun& run, const std::string& text) {
    if (text.find('#') == std::string::npos) return run.findObject(text).activeInHierarchy();
    // A null member word makes the field part optional, which the test on t.member below relies
    // on.
    ScriptTarget t = ScriptRun::parseTarget(text, nullptr);
    Component& c = run.findComponent(t);
    const TypeInfo& type = *c.typeInfo();
    if (!t.member.empty()) return valueToJson(fieldOf(type, t.member).get(type.toOwner(&c)));
    json all = json::object();
    for (const auto& f : type.fields) all[f.name] = valueToJson(f.get(type.toOwner(&c)));
    return all;
}

void inspectStep(ScriptRun& run, const json& step) {
    const json& values = script::required(step, "values");
    if (!values.is_object() || values.empty())
        fail(
            "\"values\" must be an object of names and targets, like {\"beats\": "
            "\"Director#DemoDirector.beats\"}");
    // All targets are read before the first one is recorded, so a bad target leaves nothing from
    // this step in the report.
    std::vector<std::pair<std::string, json>> found;
    for (const auto& [name, target] : values.items()) {
        if (!target.is_string())
            fail(inQuotes(name) +
                 ": a target is \"Path\", \"Path#Type\" or \"Path#Type.field\", not " +
                 jsonExcerpt(target));
        found.emplace_back(name, inspectTarget(run, target.get<std::string>()));
    }
    for (auto& [name, value] : found) run.inspect(name, std::move(value));
}

void snapshotStep(ScriptRun& run, const json& step) {
    // Each flag defaults to true only when the other key is absent. With neither given both are
    // taken; "store": true alone takes just the store; "store": false alone takes nothing and
    // fails below.
    const bool store = script::flag(step, "store", !step.contains("log"));
    const bool log = script::flag(step, "log", !step.contains("store"));
    if (!store && !log) fail("has nothing to take: set \"store\" or \"log\" to true");
    const Time& time = run.world().time();
    json snap = {{"step", run.stepIndex()}, {"frame", time.frameCount}, {"time", time.time}};
    if (step.contains("name")) snap["name"] = script::text(step, "name");
    if (store) snap["store"] = storeJson(run.game().store());
    // Taking the log moves the mark, so the next snapshot with a log starts where this one ended.
    // A snapshot without the log leaves the mark alone.
    if (log) snap["log"] = run.takeLog();
    run.report()["snapshots"].push_back(std::move(snap));
}

}  // namespace

// ---- argument readers ----

namespace script {

// Returns a reference into the step, not a copy. A key that is present with a null value counts as
// given.
const json& required(const json& step, const char* key) {
    if (!step.contains(key)) fail(std::string("needs \"") + key + "\"");
    return step[key];
}

// An empty string is refused as firmly as a wrong type, so callers need not check for an empty
// path, name or key.
std::string text(const json& step, const char* key) {
    const json& j = required(step, key);
    if (!j.is_string() || j.get<std::string>().empty())
        fail(std::string("\"") + key + "\" must be a non-empty string, not " + jsonExcerpt(j));
    return j.get<std::string>();
}

int32_t int32(const json& v, const std::string& what) {
    // Unsigned has to be tested first, because is_number_integer is true for unsigned values as
    // well. 3000000000 enters this branch, exceeds the limit and falls through to the failure; 5.0
    // is a float and enters neither.
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return static_cast<int32_t>(v.get<uint64_t>());
    } else if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
            return static_cast<int32_t>(i);
    }
    fail(what + " must be a 32-bit integer (-2147483648 to 2147483647), not " + jsonExcerpt(v));
}

int count(const json& step, const char* key, int max) {
    const json& j = required(step, key);
    // A large unsigned value is compared as unsigned first, since reading 18446744073709551615 as
    // int64_t would give -1. Fractions and floats such as 30.0 are refused.
    if (j.is_number_integer() && !(j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(max)) &&
        j.get<int64_t>() >= 0 && j.get<int64_t>() <= max)
        return static_cast<int>(j.get<int64_t>());
    fail(std::string("\"") + key + "\" must be a whole number from 0 to " + std::to_string(max) +
         ", not " + jsonExcerpt(j));
}

double seconds(const json& step, const char* key) {
    const json& j = required(step, key);
    // Whole numbers and fractions are both accepted, and both ends of the range are included.
    if (j.is_number() && j.get<double>() >= 0.0 && j.get<double>() <= kMaxSeconds)
        return j.get<double>();
    fail(std::string("\"") + key + "\" must be seconds from 0 to 86400, not " + jsonExcerpt(j));
}

// Only JSON true and false count; 1 or "true" fails. The fallback applies when the key is absent,
// not when its value is wrong.
bool flag(const json& step, const char* key, bool fallback) {
    if (!step.contains(key)) return fallback;
    if (!step[key].is_boolean())
        fail(std::string("\"") + key + "\" must be true or false, not " + jsonExcerpt(step[key]));
    return step[key].get<bool>();
}

}  // namespace script

// ---- the step table ----

ScriptSteps& ScriptSteps::global() {
    // Built on the first call, with the built-in steps already registered by the constructor, and
    // shared from then on.
    static ScriptSteps steps;
    return steps;
}

// Each entry pairs the keys a step accepts with its function. runScript refuses other keys before
// the function runs, so a step that learns to read a new key needs it listed here too. "do" and
// "comment" are accepted everywhere.
ScriptSteps::ScriptSteps() {
    add("setStore", {{"values"}, setStoreStep});
    add("loadScene", {{"scene", "additive", "now", "set"}, loadSceneStep});
    add("advance", {{"frames", "seconds"}, advanceStep});
    add("waitUntil", {withConditionKeys({"timeout"}), waitUntilStep});
    add("expect", {withConditionKeys({}), expectStep});
    add("call", {{"target", "arg"}, callStep});
    add("set", {{"target", "value"}, setStep});
    add("inspect", {{"values"}, inspectStep});
    add("snapshot", {{"name", "store", "log"}, snapshotStep});
}

// Adding a name that is already in the table replaces that step.
void ScriptSteps::add(std::string name, ScriptStep step) {
    steps_[std::move(name)] = std::move(step);
}

// Null means there is no such step. The pointer leads into the table itself.
const ScriptStep* ScriptSteps::find(std::string_view name) const {
    auto it = steps_.find(name);
    return it == steps_.end() ? nullptr : &it->second;
}

std::vector<std::string> ScriptSteps::names() const {
    std::vector<std::string> out;
    for (const auto& [name, step] : steps_) out.push_back(name);
    return out;
}

// ---- one run ----

ScriptRun::ScriptRun(Game& game, std::string fileName) : game_(game) {
    // Two marks from one start: logStart_ stays put for the full log in the final report, while
    // logTaken_ moves on with each takeLog.
    logStart_ = logTaken_ = game.takeLogStart();
    // These keys exist from the start, so a run that fails before its first step still reports
    // them.
    report_ = {{"script", std::move(fileName)},
               {"completed", false},
               {"error", nullptr},
               {"failedStep", nullptr},
               {"stepsRun", 0},
               {"inspected", json::object()},
               {"snapshots", json::array()},
               {"analytics", json::array()}};
}

ScriptRun::Keeper* ScriptRun::keeper(const std::string& name) const {
    const auto it = keepers_.find(name);
    return it == keepers_.end() ? nullptr : it->second.get();
}

// Keeping a second keeper under the same name destroys the first, so a reference returned earlier
// for that name must no longer be used.
ScriptRun::Keeper& ScriptRun::keep(const std::string& name, std::unique_ptr<Keeper> keeper) {
    auto& slot = keepers_[name];
    slot = std::move(keeper);
    return *slot;
}

// Runs frames singly, even for a long advance, so that keepers act before each one and a failed
// load-time set stops the run on the frame where it happened.
void ScriptRun::runFrames(int count) {
    for (int i = 0; i < count; ++i) {
        for (auto& [name, k] : keepers_) k->beforeFrame();
        game_.runFrames(1);
        ++frames_;
        throwSetErrors();
    }
}

void ScriptRun::setWhenLoaded(const std::string& scene, json values) {
    // Shared between this run and the handler, because the handler stays in the world's list. The
    // handler also captures this run, so it must look at live before touching anything else.
    auto pending = std::make_shared<PendingSets>();
    pending->scene = scene;
    pending->values = std::move(values);
    pendingSets_.push_back(pending);
    world().onSceneLoaded.push_back([this, pending](Scene& loaded) {
        if (!pending->live || loaded.name != pending->scene) return;
        // Cleared before the values are applied, so they are set once even if the scene loads
        // again or one of them fails.
        pending->live = false;
        // The error is kept as text and not thrown into the middle of a scene load; throwSetErrors
        // raises it afterwards. The first bad target stops the rest, and those already set stay
        // set.
        try {
            for (const auto& [target, value] : pending->values.items())
                setField(*this, target, value);
        } catch (const std::exception& e) {
            pending->error = e.what();
        }
    });
}

// The exchange empties the error as it is raised, so the same one is not reported twice. If
// several are waiting, each call raises one.
void ScriptRun::throwSetErrors() {
    for (auto& pending : pendingSets_)
        if (!pending->error.empty())
            fail("\"set\" when '" + pending->scene +
                 "' loaded: " + std::exchange(pending->error, {}));
}

// Rounds up, so the game runs for at least the time asked: 0.51 s is 30.6 steps and gives 31
// frames, while 0 s gives 0.
int ScriptRun::framesFor(double seconds) {
    // The epsilon keeps 0.5 s at exactly 30 frames despite rounding in the step.
    return static_cast<int>(std::ceil(seconds / Game::kHeadlessStep - 1e-9));
}

// Names are unique over the whole run; a repeat fails so that it cannot overwrite an earlier
// reading.
void ScriptRun::inspect(const std::string& name, json value) {
    json& inspected = report_["inspected"];
    if (inspected.contains(name)) fail(inQuotes(name) + " was already inspected");
    inspected[name] = std::move(value);
}

// Hands out the lines since the previous call and moves the mark. The final report does not use
// this mark, so it still holds those lines.
json ScriptRun::takeLog() {
    json out = logJson(Log::get().linesSince(logTaken_));
    logTaken_ = Log::get().sequence();
    return out;
}

// The callbacks capture this run, so the resolver must not be used after the run is gone.
RefResolver ScriptRun::resolver() {
    RefResolver r;
    r.path = [this](const std::string& path) { return world().find(path, true); };
    r.prefab = [this](const std::string& name) { return &game_.content().prefab(world(), name); };
    return r;
}

// Finds the first part of a path that does not exist, to make the message useful. For
// "Road/Signs/Stop" it looks for Road, then Road/Signs, then the whole; if the second is missing
// it says 'Road' has no child 'Signs'.
std::string ScriptRun::describeMissingObject(const std::string& path) const {
    World& w = game_.world();
    if (path.empty()) return "the object path is empty";
    size_t slash = path.find('/');
    std::string prefix = path.substr(0, slash);
    if (!w.find(prefix, true)) {
        std::vector<std::string> loaded = sceneNames(w);
        return "no root object " + inQuotes(prefix) + " in the loaded scenes (" +
               (loaded.empty() ? "none" : joined(loaded)) + ")";
    }
    // prefix is known to exist and ends at slash; longer reaches to the next slash or the end. For
    // "A/B", slash is 1 and next is npos, so longer is the whole path and the child named is B.
    while (slash != std::string::npos) {
        const size_t next = path.find('/', slash + 1);
        const std::string longer = path.substr(0, next);
        if (!w.find(longer, true))
            return inQuotes(prefix) + " has no child " +
                   inQuotes(
                       path.substr(slash + 1, next == std::string::npos ? next : next - slash - 1));
        prefix = longer;
        slash = next;
    }
    return "no object at " + inQuotes(path);
}

SceneObject& ScriptRun::findObject(const std::string& path) {
    if (SceneObject* o = world().find(path, true)) return *o;
    fail(describeMissingObject(path));
}

// Splits at the first '#' and then at the first '.' after it, so "Director#DemoDirector.beats"
// gives Director, DemoDirector and beats, and a dot in the path does no harm. member is the word
// used in the message; when it is not null, that part is required.
ScriptTarget ScriptRun::parseTarget(const std::string& text, const char* member) {
    const std::string form = member ? std::string("\"Path#Type.") + member + "\""
                                    : std::string("\"Path#Type\" or \"Path#Type.field\"");
    ScriptTarget t;
    t.text = text;
    const size_t hash = text.find('#');
    if (hash == std::string::npos || hash == 0)
        fail("target " + inQuotes(text) + " must read " + form);
    t.path = text.substr(0, hash);
    const std::string rest = text.substr(hash + 1);
    const size_t dot = rest.find('.');
    t.type = rest.substr(0, dot);
    if (dot != std::string::npos) t.member = rest.substr(dot + 1);
    // A trailing dot, as in "Path#Type.", is refused even where the field is optional.
    if (t.type.empty() || (dot != std::string::npos && t.member.empty()) ||
        (member && t.member.empty()))
        fail("target " + inQuotes(text) + " must read " + form);
    return t;
}

// A type that is not registered throws, since no amount of waiting would change that. A missing
// object or component returns null with the reason, because it may still appear.
Component* ScriptRun::tryFindComponent(const ScriptTarget& t, std::string& whyNot) const {
    if (!TypeRegistry::global().find(t.type))
        fail("no component type " + inQuotes(t.type) + " is registered");
    SceneObject* o = game_.world().find(t.path, true);
    if (!o) {
        whyNot = describeMissingObject(t.path);
        return nullptr;
    }
    if (Component* c = o->getComponent(t.type)) return c;
    std::vector<std::string> has;
    for (const auto& c : o->components()) has.push_back(c->typeName());
    whyNot = inQuotes(t.path) + " has no " + t.type + " component" +
             (has.empty() ? " (it has none)" : " (it has: " + joined(has) + ")");
    return nullptr;
}

// For steps that need the component now: the reason that a condition would hold on to becomes the
// failure.
Component& ScriptRun::findComponent(const ScriptTarget& t) {
    std::string whyNot;
    if (Component* c = tryFindComponent(t, whyNot)) return *c;
    fail(whyNot);
}

json ScriptRun::finish(const std::string& error) {
    // Turns off sets whose scene never loaded, so a later load does not reach back into this run.
    for (auto& pending : pendingSets_) pending->live = false;  // the handlers outlive the run
    const Time& t = world().time();
    report_["completed"] = error.empty();
    report_["error"] = error.empty() ? json(nullptr) : json(error);
    // A negative step_ means no step was under way, so a failure while checking the script or
    // starting the game reports null here.
    report_["failedStep"] = error.empty() || step_ < 0 ? json(nullptr) : json(step_);
    report_["frames"] = frames_;
    report_["frameCount"] = t.frameCount;
    report_["time"] = t.time;
    report_["unscaledTime"] = t.unscaledTime;
    report_["scenes"] = sceneNames(world());
    report_["store"] = storeJson(game_.store());
    const auto& aside = game_.store().keptAsidePath();
    report_["storeKeptAside"] = aside.empty() ? json(nullptr) : json(aside.string());
    // This key and "storeProblem" appear only when they apply, so a reader of the report has to
    // test for them.
    if (game_.store().readOnly()) report_["storeReadOnly"] = true;
    if (!game_.store().problem().empty()) report_["storeProblem"] = game_.store().problem();
    report_["log"] = logJson(Log::get().linesSince(logStart_));
    // The log keeps its last few thousand lines; say so when the run wrote more.
    if (const uint64_t written = Log::get().sequence() - logStart_; written > report_["log"].size())
        report_["logLinesDropped"] = written - report_["log"].size();
    // Every event the game has sent so far, as the analytics platform took it.
    if (const GameServices* services = world().service<GameServices>()) {
        // Replaces the empty list from the constructor; without a GameServices service that empty
        // list stays.
        json events = json::array();
        for (const AnalyticsEvent& e : services->events())
            events.push_back({{"name", e.name}, {"time", e.time}, {"frame", e.frame}});
        report_["analytics"] = std::move(events);
    }
    // The ads requested and shown, as the ad SDK saw them.
    if (const AdSdk* ads = world().service<AdSdk>()) report_["ads"] = adsReportJson(*ads);
    return report_;
}

// ---- running ----

json runScript(Game& game, const json& script, const std::string& fileName) {
    ScriptRun run(game, fileName);
    // Finishes the run and wraps its report together with the message, so each failure from here
    // on carries the state of the game at that moment.
    auto error = [&](const std::string& message) {
        return ScriptError(message, run.finish(message));
    };

    if (!script.is_object()) throw error("a script is a JSON object: {\"steps\": [...]}");
    for (const auto& [key, value] : script.items())
        if (key != "steps" && key != "scene" && key != "comment")
            throw error("unknown top-level key " + inQuotes(key) +
                        " (a script takes \"steps\", \"scene\" and \"comment\")");
    if (!script.contains("steps") || !script["steps"].is_array())
        throw error("\"steps\" must be a list of steps");
    if (script.contains("scene") &&
        (!script["scene"].is_string() || script["scene"].get<std::string>().empty()))
        throw error("\"scene\" must be the name of the scene to start in");

    // A scene named by the script is loaded at once. Otherwise the game is started only if no
    // scene is active and none is about to load, so a caller that has already started it is left
    // alone. Failures here are reported without a step number.
    std::string startError;
    try {
        if (script.contains("scene"))
            game.world().loadSceneNow(script["scene"].get<std::string>());
        else if (!game.world().activeScene() && !game.world().hasPendingLoads())
            game.start();
    } catch (const std::exception& e) {
        startError = std::string("starting the game: ") + e.what();
    }
    if (!startError.empty()) throw error(startError);

    const json& steps = script["steps"];
    for (size_t i = 0; i < steps.size(); ++i) {
        // Set before the step is checked, so a malformed step is also named in "failedStep". Steps
        // count from 0.
        run.step_ = static_cast<int>(i);
        const std::string at = "step " + std::to_string(i);
        const json& s = steps[i];
        if (!s.is_object() || !s.contains("do") || !s["do"].is_string())
            throw error(at + ": a step is an object with \"do\": one of " +
                        joined(ScriptSteps::global().names()));
        const std::string kind = s["do"].get<std::string>();
        const std::string where = at + " (" + kind + ")";
        const ScriptStep* def = ScriptSteps::global().find(kind);
        if (!def)
            throw error(where + ": unknown step; the steps are " +
                        joined(ScriptSteps::global().names()));
        for (const auto& [key, value] : s.items()) {
            if (key == "do" || key == "comment") continue;
            // An unknown key stops the run, so a misspelt "timeout" cannot quietly fall back to
            // the default.
            if (std::find(def->keys.begin(), def->keys.end(), key) == def->keys.end())
                throw error(where + ": unknown key " + inQuotes(key) + " (" + kind + " takes " +
                            (def->keys.empty() ? "no keys" : "only " + joined(def->keys)) + ")");
        }
        // Collects the reason from whatever the step throws, including things that are not
        // std::exception, so one place adds the step's index and kind.
        std::string message;
        try {
            def->run(run, s);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = "unknown exception";
        }
        if (!message.empty()) throw error(where + ": " + message);
        // Counts finished steps: if step 2 fails, "stepsRun" is 2 and "failedStep" is 2 as well,
        // because steps 0 and 1 were done.
        run.report_["stepsRun"] = static_cast<int>(i) + 1;
    }
    run.step_ = -1;
    return run.finish("");
}

json runScript(Game& game, const std::filesystem::path& file) {
    const std::string name = file.string();
    // Reading and parsing come before the real run exists, so a failure makes a run just to
    // produce a report of the usual shape. On success the other runScript makes the only one.
    auto error = [&](const std::string& message) {
        ScriptRun run(game, name);
        return ScriptError(message, run.finish(message));
    };
    std::string text;
    try {
        text = readTextFile(file, kMaxScriptBytes);
    } catch (const JsonReadError& e) {
        // "cannot read it: ..." from the reader; said of the script here.
        std::string why = e.what();
        // 14 is the length of "cannot read it". Just those opening words are replaced and the
        // reason after them is kept; other messages pass through unchanged.
        if (why.rfind("cannot read it", 0) == 0) why.replace(0, 14, "cannot read the script");
        throw error(why);
    }
    json doc;
    try {
        doc = parseJson(text);
    } catch (const JsonReadError& e) {
        throw error(std::string("not valid JSON: ") + e.what());
    }
    return runScript(game, doc, name);
}

}  // namespace rr
