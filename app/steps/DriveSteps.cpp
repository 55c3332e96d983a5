/*
 * Holds press-state controls and records values over time for scripts. A hold with a duration runs
 * the frames itself and then lets go; without one the control stays held for later steps, until it
 * is released. Recording first resolves its named fields and object paths into channels, so
 * mistakes in the step surface before a frame runs. It then advances the world frame by frame and
 * appends samples to the run's report.
 */
#include "app/steps/DriveSteps.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/ScriptRunner.h"
#include "engine/core/JsonRead.h"
#include "engine/input/PressControl.h"
#include "engine/scene/SceneFile.h"

namespace rr {

namespace {

using nlohmann::json;

constexpr int kMaxFrames = 100'000'000;

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::string inQuotes(const std::string& s) {
    return "'" + s + "'";
}

// "Path" (its first control) or "Path#Type". "PressControl" names any
// control whatever its kind; another type name must be that type exactly.
PressControl& controlOf(ScriptRun& run, const std::string& text) {
    // Without a '#', find gives npos and the first substr takes the whole text as the path.
    // "A/B#T" splits into path "A/B" and type "T".
    const size_t hash = text.find('#');
    const std::string path = text.substr(0, hash);
    const std::string type = hash == std::string::npos ? "" : text.substr(hash + 1);
    if (path.empty() || (hash != std::string::npos && type.empty()))
        fail("target " + inQuotes(text) + " must read \"Path\" or \"Path#Type\"");
    // Checked before the object is looked up, so a misspelled type is reported as unknown and not
    // as missing from the object.
    if (!type.empty() && !TypeRegistry::global().find(type))
        fail("no component type " + inQuotes(type) + " is registered");
    SceneObject& o = run.findObject(path);
    std::vector<std::string> has;
    for (const auto& c : o.components()) {
        // A component on its way out neither matches nor appears in the list of what the object
        // has.
        if (c->isBeingDestroyed()) continue;
        auto* control = dynamic_cast<PressControl*>(c.get());
        if (type.empty() || type == "PressControl") {
            if (control) return *control;
        } else if (c->typeName() == type) {
            if (!control) fail(type + " on " + inQuotes(path) + " is not a press-state control");
            return *control;
        }
        has.push_back(c->typeName());
    }
    // Reached only when nothing matched; the list of types found shows the script's writer what
    // could be named instead.
    std::string list;
    for (const auto& h : has) list += (list.empty() ? "" : ", ") + h;
    fail(inQuotes(path) + " has no " + (type.empty() ? std::string("press-state control") : type) +
         (has.empty() ? " (it has no components)" : " (it has: " + list + ")"));
}

// Returns -1 when neither key is given and none is required; holdStep takes that as an open-ended
// hold.
int durationFrames(const json& step, bool required) {
    const bool frames = step.contains("frames"), seconds = step.contains("seconds");
    if (frames && seconds) fail("takes \"frames\" or \"seconds\", not both");
    if (frames) return script::count(step, "frames", kMaxFrames);
    if (seconds) return ScriptRun::framesFor(script::seconds(step, "seconds"));
    if (required) fail("needs \"frames\" or \"seconds\"");
    return -1;
}

void holdStep(ScriptRun& run, const json& step) {
    PressControl& control = controlOf(run, script::text(step, "target"));
    float value = 1.0f;
    if (step.contains("value")) {
        const json& v = step["value"];
        // Tested as a double, before narrowing, so a value just above 1 cannot round to 1.0f and
        // slip through.
        if (!v.is_number() || v.get<double>() < -1.0 || v.get<double>() > 1.0)
            fail("\"value\" must be a number from -1 to 1, not " + jsonExcerpt(v));
        value = v.get<float>();
    }
    // Worked out before the hold begins, so a bad duration leaves the control as it was.
    const int frames = durationFrames(step, false);
    control.hold(value);
    if (frames < 0) return;  // held until a releaseHold
    run.runFrames(frames);
    control.releaseHold();
}

void releaseHoldStep(ScriptRun& run, const json& step) {
    const std::string target = script::text(step, "target");
    PressControl& control = controlOf(run, target);
    // A release without a matching hold fails the step, which catches scripts whose holds and
    // releases do not pair up.
    if (!control.isHeld()) fail(inQuotes(target) + " is not held");
    control.releaseHold();
}

// ---- record ----

struct Channel {
    std::string name;
    bool position = false;
    std::string path;  // position: the object
    ScriptTarget target;
    // Both are looked up once when the recording starts and reused for each sample; they stay null
    // for a position channel.
    const TypeInfo* type = nullptr;
    const FieldInfo* field = nullptr;
};

// One sample is an object with the frame, the time and an entry per channel under the channel's
// name.
json sample(ScriptRun& run, const std::vector<Channel>& channels) {
    const Time& t = run.world().time();
    json s = {{"frame", t.frameCount}, {"time", t.time}};
    for (const Channel& c : channels) {
        if (c.position) {
            // A missing object (destroyed, say) records null rather than stopping the run.
            SceneObject* o = run.world().find(c.path, true);
            s[c.name] = o ? json::array({o->position().x, o->position().y, o->position().z})
                          : json(nullptr);
            continue;
        }
        std::string whyNot;
        // Looked up afresh for each sample, since the component may go away while frames run. A
        // missing one records null, and the reason in whyNot is dropped.
        Component* comp = run.tryFindComponent(c.target, whyNot);
        s[c.name] = comp ? valueToJson(c.field->get(c.type->toOwner(comp))) : json(nullptr);
    }
    return s;
}

void recordStep(ScriptRun& run, const json& step) {
    const std::string name = script::text(step, "name");
    const int frames = durationFrames(step, true);
    int every = 1;
    if (step.contains("every")) every = script::count(step, "every", kMaxFrames);
    // The sampling loop divides by this, so zero must not get through.
    if (every < 1) fail("\"every\" must be at least 1 frame");

    std::vector<Channel> channels;
    // Throws if the name cannot be used. Names become keys of the sample object, where a repeated
    // one would overwrite the earlier value; values and positions share the same namespace.
    auto taken = [&](const std::string& n) {
        if (n == "frame" || n == "time")
            fail(inQuotes(n) + " is recorded anyway; pick another name");
        for (const Channel& c : channels)
            if (c.name == n) fail(inQuotes(n) + " is named twice");
    };
    if (step.contains("values")) {
        const json& values = step["values"];
        if (!values.is_object()) fail("\"values\" must map names to \"Path#Type.field\" targets");
        for (const auto& [n, target] : values.items()) {
            if (!target.is_string())
                fail(inQuotes(n) + ": a target is \"Path#Type.field\", not " + jsonExcerpt(target));
            taken(n);
            Channel c;
            c.name = n;
            c.target = ScriptRun::parseTarget(target.get<std::string>(), "field");
            Component& comp = run.findComponent(c.target);  // present at the start
            c.type = comp.typeInfo();
            c.field = c.type->field(c.target.member);
            if (!c.field) fail(c.type->name + " has no field " + inQuotes(c.target.member));
            channels.push_back(std::move(c));
        }
    }
    if (step.contains("positions")) {
        const json& positions = step["positions"];
        if (!positions.is_object()) fail("\"positions\" must map names to object paths");
        for (const auto& [n, path] : positions.items()) {
            if (!path.is_string() || path.get<std::string>().empty())
                fail(inQuotes(n) + ": a position is an object path, not " + jsonExcerpt(path));
            taken(n);
            Channel c;
            c.name = n;
            c.position = true;
            c.path = path.get<std::string>();
            // Called only for its check: a wrong path fails here, whereas sample would quietly
            // record null for it.
            run.findObject(c.path);
            channels.push_back(std::move(c));
        }
    }
    if (channels.empty()) fail("needs \"values\" or \"positions\" to record");

    // Samples go into the report as they are taken: a later failure keeps them.
    json& recordings = run.report()["recordings"];
    if (!recordings.is_object()) recordings = json::object();
    json& series = recordings[name];
    // A series already there is kept, so recording again under the same name appends to it.
    if (!series.is_array()) series = json::array();
    // The state before the first frame, so a recording has a starting point.
    series.push_back(sample(run, channels));
    for (int i = 1; i <= frames; ++i) {
        run.runFrames(1);
        // The last frame is sampled even when it is no multiple of the interval: 10 frames with
        // "every" 4 give samples after 0, 4, 8 and 10 frames.
        if (i % every == 0 || i == frames) series.push_back(sample(run, channels));
    }
}

}  // namespace

void registerDriveSteps(ScriptSteps& steps) {
    steps.add("hold", {{"target", "value", "frames", "seconds"}, holdStep});
    steps.add("releaseHold", {{"target"}, releaseHoldStep});
    steps.add("record",
              {{"name", "values", "positions", "every", "frames", "seconds"}, recordStep});
}

}  // namespace rr
