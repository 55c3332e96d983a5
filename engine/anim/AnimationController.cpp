/*
 * Turns the JSON of an animation controller into one read-only object, throwing a ContentError at
 * the first thing wrong. Parameters are read first, then clips, then states, because a state's
 * names for parameters, clips and other states are looked up and stored as indexes into the
 * vectors filled before. The small readers for numbers, text, key values and member paths are
 * handed a `where` string that grows as the parse goes deeper, so an error names its place.
 * Sampling a track later relies on the key order enforced here and does not check it again.
 */
#include "engine/anim/AnimationController.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "engine/core/JsonRead.h"
#include "engine/core/World.h"

namespace rr {

using nlohmann::json;

namespace {

// Collects where in the file we are, so every message reads
// "FILE: clip 'show', track 'Title#Image.color': key 2: ...".
[[noreturn]] void fail(const std::string& file, const std::string& where, const std::string& what) {
    // An empty `where` stands for the top level of the file and is left out, with its colon.
    throw ContentError(file + ": " + (where.empty() ? "" : where + ": ") + what);
}

// Refuses any key outside `allowed`, so a misspelt optional key such as "lop" stops the load
// instead of being ignored and leaving the default in force.
void checkKeys(const json& obj, std::initializer_list<const char*> allowed, const std::string& file,
               const std::string& where) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool known = false;
        for (const char* k : allowed)
            if (it.key() == k) known = true;
        if (!known) fail(file, where, "unknown key '" + it.key() + "'");
    }
}

// `what` is the subject of the message ("the time" gives "the time must be a number"). JSON
// true/false does not count as a number and is refused here.
float number(const json& j, const std::string& file, const std::string& where, const char* what) {
    if (!j.is_number()) fail(file, where, std::string(what) + " must be a number");
    const double d = j.get<double>();
    if (!std::isfinite(d)) fail(file, where, std::string(what) + " must be finite");
    return static_cast<float>(d);
}

// Takes both letter cases, so 'c' and 'C' give 12; -1 marks anything that is not a hex digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A key value: a number, true/false, a list of 1 to 4 numbers or "#RRGGBB[AA]".
// Returns the width; `isBool` says it was written as true/false.
int keyValue(const json& j, std::array<float, 4>& out, bool& isBool, const std::string& file,
             const std::string& where) {
    isBool = false;
    if (j.is_boolean()) {
        isBool = true;
        // Writes the first slot alone; the others keep the zeros a new Keyframe starts with.
        out[0] = j.get<bool>() ? 1.0f : 0.0f;
        return 1;
    }
    if (j.is_number()) {
        out[0] = number(j, file, where, "the value");
        return 1;
    }
    if (j.is_array()) {
        // The upper limit also protects `out`, which has four slots.
        if (j.empty() || j.size() > 4) fail(file, where, "a value list holds 1 to 4 numbers");
        for (size_t i = 0; i < j.size(); ++i) out[i] = number(j[i], file, where, "each value");
        return static_cast<int>(j.size());
    }
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s.size() == 7 || s.size() == 9) {
            if (s[0] == '#') {
                bool ok = true;
                // Alpha starts at 1, so "#RRGGBB" comes out opaque and still has width 4, the same
                // as "#RRGGBBAA".
                std::array<float, 4> c{0, 0, 0, 1};
                // Each step takes one pair of digits: i = 1, 3, 5 (and 7 with alpha) fill slots 0,
                // 1, 2 (and 3). "#FF8000" gives 255/255 = 1, 128/255 = 0.502, 0 and the default
                // alpha 1.
                for (size_t i = 1; i + 1 < s.size(); i += 2) {
                    const int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
                    if (hi < 0 || lo < 0) ok = false;
                    c[(i - 1) / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
                }
                if (ok) {
                    // Copied over only once every digit has proved good, as a bad one leaves a
                    // meaningless number in `c`.
                    out = c;
                    return 4;
                }
            }
        }
        // Wrong length, missing '#' and bad digit all end up here.
        fail(file, where, "'" + s + "' is not a colour (\"#RRGGBB\" or \"#RRGGBBAA\")");
    }
    fail(file, where, "a value is a number, true/false, a list of numbers or a colour");
}

// For keys that must be there; callers with an optional key test for it first. An empty string
// passes.
std::string text(const json& obj, const char* key, const std::string& file,
                 const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end()) fail(file, where, std::string("'") + key + "' is missing");
    if (!it->is_string()) fail(file, where, std::string("'") + key + "' must be text");
    return it->get<std::string>();
}

// parseMemberPath knows nothing of files, so its error is caught here and thrown again with the
// place added.
MemberPath memberPath(const std::string& s, const std::string& file, const std::string& where) {
    try {
        return parseMemberPath(s);
    } catch (const std::invalid_argument& e) {
        fail(file, where, e.what());
    }
}

AnimationTrack parseTrack(const json& j, const std::string& file, const std::string& where0) {
    if (!j.is_object()) fail(file, where0, "a track is an object");
    checkKeys(j, {"target", "keys", "interpolation"}, file, where0);
    AnimationTrack t;
    t.target = memberPath(text(j, "target", file, where0), file, where0);
    // From here on messages can name the track by its target; before the target is read there is
    // only the clip to name.
    const std::string where = where0 + ", track '" + t.target.text + "'";
    if (auto it = j.find("interpolation"); it != j.end()) {
        // A mode that is not text becomes "", which matches neither name and so gets the same
        // error as an unknown one.
        const std::string mode = it->is_string() ? it->get<std::string>() : "";
        if (mode == "linear")
            t.interpolation = KeyInterpolation::Linear;
        else if (mode == "step")
            t.interpolation = KeyInterpolation::Step;
        else
            fail(file, where, "interpolation is \"linear\" or \"step\"");
    }
    auto keys = j.find("keys");
    if (keys == j.end() || !keys->is_array() || keys->empty())
        fail(file, where, "'keys' must be a list of at least one [time, value]");
    for (size_t i = 0; i < keys->size(); ++i) {
        const json& k = (*keys)[i];
        const std::string at = where + ": key " + std::to_string(i);
        if (!k.is_array() || k.size() != 2) fail(file, at, "a key is [time, value]");
        Keyframe key;
        key.time = number(k[0], file, at, "the time");
        if (key.time < 0.0f) fail(file, at, "the time must not be negative");
        // Compared after the conversion to float, so two times that differ only beyond float
        // precision are refused as well. sample() divides by the gap between neighbouring keys,
        // which must therefore be above 0.
        if (!t.keys.empty() && key.time <= t.keys.back().time)
            fail(file, at, "times must increase from key to key");
        bool isBool = false;
        const int width = keyValue(k[1], key.value, isBool, file, at);
        // Key 0 decides the kind for the whole track. A number and a one-number list mix, as both
        // have width 1, and so do a colour and a list of four; true and 1 do not, because of
        // `isBool`.
        if (i == 0) {
            t.width = width;
            t.boolKeys = isBool;
        } else if (width != t.width || isBool != t.boolKeys) {
            fail(file, at, "every key of a track has the same kind of value as key 0");
        }
        t.keys.push_back(key);
    }
    // Overrides even a written "linear": blending false into true would give values in between,
    // such as 0.5, that are neither.
    if (t.boolKeys) t.interpolation = KeyInterpolation::Step;
    return t;
}

}  // namespace

// Cuts at the '#' and at the first '.' after it. "Panel/Title#Image.color" has them at 11 and 17,
// which gives "Panel/Title", "Image" (5 characters from 12) and "color".
MemberPath parseMemberPath(const std::string& s) {
    const size_t hash = s.find('#');
    if (hash == std::string::npos || s.find('#', hash + 1) != std::string::npos)
        throw std::invalid_argument("'" + s + "' is not \"Path#Type.member\"");
    // The search starts at the '#', so object names may hold dots. The type and the member must
    // each have at least one character.
    const size_t dot = s.find('.', hash);
    if (dot == std::string::npos || dot == hash + 1 || dot + 1 == s.size())
        throw std::invalid_argument("'" + s + "' is not \"Path#Type.member\"");
    MemberPath m;
    m.text = s;
    m.objectPath = s.substr(0, hash);
    m.typeName = s.substr(hash + 1, dot - hash - 1);
    m.member = s.substr(dot + 1);
    // An empty path is allowed and means the animator's own object. Otherwise each '/' must stand
    // between two names.
    if (!m.objectPath.empty() && (m.objectPath.front() == '/' || m.objectPath.back() == '/' ||
                                  m.objectPath.find("//") != std::string::npos))
        throw std::invalid_argument("'" + s + "': the object path is \"Child/Grandchild\"");
    return m;
}

// Walks the path segment by segment; one bad segment or character refuses it all.
bool isSafeAssetPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    size_t start = 0;
    // The last segment ends at size(), which moves `start` to size() + 1 and ends the loop: for
    // "ui/panel" it goes 0, 3, 9.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view seg = path.substr(start, slash - start);
        // An empty segment comes from "//" inside the path; the ends were checked above.
        if (seg.empty() || seg == "." || seg == "..") return false;
        for (char c : seg) {
            // A fixed ASCII list, so backslashes, colons and the bytes of accented letters are
            // refused whatever the locale.
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ' ' || c == '.';
            if (!ok) return false;
        }
        start = slash + 1;
    }
    return true;
}

// Needs at least one key, which parseTrack guarantees.
std::array<float, 4> AnimationTrack::sample(float t, bool step) const {
    // These two returns also keep the search below within bounds: with t strictly between the
    // first and last times, upper_bound finds neither begin() nor end(), so both `it` and `it - 1`
    // are real keys.
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The last key at or before t.
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float x, const Keyframe& k) { return x < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    if (step || interpolation == KeyInterpolation::Step) return a.value;
    // With keys of 0 at 0 s and 10 at 2 s, t = 0.5 gives u = 0.25 and the value 2.5. All four
    // slots are blended; those beyond the track's width are 0 in both keys and stay 0.
    const float u = (t - a.time) / (b.time - a.time);
    std::array<float, 4> out{};
    for (int i = 0; i < 4; ++i) out[i] = a.value[i] + (b.value[i] - a.value[i]) * u;
    return out;
}

// -1 when there is no such name, which parse() turns into an error.
int AnimationController::parameterIndex(std::string_view name) const {
    for (size_t i = 0; i < parameterNames.size(); ++i)
        if (parameterNames[i] == name) return static_cast<int>(i);
    return -1;
}

int AnimationController::stateIndex(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// The controller is filled through a plain pointer and handed out as const at the end. An error on
// the way throws, so a half-read controller does not get out.
std::shared_ptr<const AnimationController> AnimationController::parse(const json& doc,
                                                                      const std::string& file) {
    if (!doc.is_object()) fail(file, "", "an animation controller is a JSON object");
    checkKeys(doc, {"comment", "parameters", "clips", "states", "default"}, file, "");
    auto c = std::make_shared<AnimationController>();
    c->file = file;

    if (auto p = doc.find("parameters"); p != doc.end()) {
        if (!p->is_object()) fail(file, "parameters", "an object of name: true/false");
        // The JSON library walks an object in key order, not in file order, so parameter indexes
        // follow the sorted names. Names and defaults are pushed together and share an index.
        for (auto it = p->begin(); it != p->end(); ++it) {
            if (!it->is_boolean())
                fail(file, "parameter '" + it.key() + "'", "the default must be true or false");
            c->parameterNames.push_back(it.key());
            c->parameterDefaults.push_back(it->get<bool>());
        }
    }

    auto clips = doc.find("clips");
    if (clips != doc.end()) {
        if (!clips->is_object()) fail(file, "clips", "an object of name: clip");
        for (auto it = clips->begin(); it != clips->end(); ++it) {
            const std::string where = "clip '" + it.key() + "'";
            const json& cj = *it;
            if (!cj.is_object()) fail(file, where, "a clip is an object");
            checkKeys(cj, {"comment", "length", "loop", "tracks", "events"}, file, where);
            AnimationClip clip;
            clip.name = it.key();
            if (auto l = cj.find("loop"); l != cj.end()) {
                if (!l->is_boolean()) fail(file, where, "'loop' must be true or false");
                clip.loop = l->get<bool>();
            }
            // Latest key or event time in the clip, in seconds of clip time; it becomes the
            // default length and the lower limit for a written one.
            float lastTime = 0.0f;
            if (auto tr = cj.find("tracks"); tr != cj.end()) {
                if (!tr->is_array()) fail(file, where, "'tracks' must be a list");
                for (const json& t : *tr) {
                    clip.tracks.push_back(parseTrack(t, file, where));
                    lastTime = std::max(lastTime, clip.tracks.back().keys.back().time);
                }
            }
            if (auto ev = cj.find("events"); ev != cj.end()) {
                if (!ev->is_array()) fail(file, where, "'events' must be a list");
                for (size_t i = 0; i < ev->size(); ++i) {
                    const json& e = (*ev)[i];
                    const std::string at = where + ", event " + std::to_string(i);
                    if (!e.is_object()) fail(file, at, "an event is an object");
                    checkKeys(e, {"time", "call", "arg"}, file, at);
                    AnimationEvent event;
                    auto tj = e.find("time");
                    if (tj == e.end()) fail(file, at, "'time' is missing");
                    event.time = number(*tj, file, at, "the time");
                    if (event.time < 0.0f) fail(file, at, "the time must not be negative");
                    event.call = memberPath(text(e, "call", file, at), file, at);
                    // These two pseudo types reach the object itself and are there for tracks to
                    // write to, so an event cannot call them.
                    if (event.call.typeName == "Transform" || event.call.typeName == "Object")
                        fail(file, at, "events call operations of components");
                    if (auto a = e.find("arg"); a != e.end()) {
                        if (!a->is_number_integer()) fail(file, at, "'arg' must be a whole number");
                        // Read as 64 bits first, so that 3000000000 is seen to be too large
                        // instead of being cut down to some other int.
                        const auto v = a->get<int64_t>();
                        if (v < INT32_MIN || v > INT32_MAX)
                            fail(file, at, "'arg' must fit in 32 bits");
                        event.arg = static_cast<int>(v);
                    }
                    lastTime = std::max(lastTime, event.time);
                    clip.events.push_back(std::move(event));
                }
            }
            // Keys up to 1.5 and an event at 2.0 give a length of 2.0. A written 1.8 is refused,
            // as it would cut off the event; a written 3.0 is kept and leaves a second after the
            // event.
            clip.length = lastTime;
            if (auto l = cj.find("length"); l != cj.end()) {
                clip.length = number(*l, file, where, "'length'");
                if (clip.length < lastTime)
                    fail(file, where, "'length' is shorter than its last key or event");
            }
            // A length of 0 is fine for a clip that plays once, but a loop would have no period to
            // repeat.
            if (clip.loop && clip.length <= 0.0f)
                fail(file, where, "a looping clip needs a length above 0");
            // Stable, so events at the same time keep the order they were written in. Sorting
            // comes last because the messages above count events as they stand in the file.
            std::stable_sort(
                clip.events.begin(), clip.events.end(),
                [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
            c->clips.push_back(std::move(clip));
        }
    }

    auto states = doc.find("states");
    if (states == doc.end() || !states->is_array() || states->empty())
        fail(file, "", "'states' must be a list of at least one state");
    // Names first, so "from" and "next" may point forwards.
    std::set<std::string> seen;
    for (size_t i = 0; i < states->size(); ++i) {
        const json& s = (*states)[i];
        const std::string at = "state " + std::to_string(i);
        if (!s.is_object()) fail(file, at, "a state is an object");
        AnimatorState st;
        st.name = text(s, "name", file, at);
        // Names must be unique because "from", "next" and "default" refer to states by name, and a
        // lookup would stop at the first match.
        if (!seen.insert(st.name).second) fail(file, at, "a second state named '" + st.name + "'");
        c->states.push_back(std::move(st));
    }
    auto clipIndex = [&](const std::string& name) {
        for (size_t i = 0; i < c->clips.size(); ++i)
            if (c->clips[i].name == name) return static_cast<int>(i);
        return -1;
    };
    // Second pass: `states` has its final size by now, so the reference `st` stays valid and entry
    // i matches item i of the JSON list.
    for (size_t i = 0; i < states->size(); ++i) {
        const json& s = (*states)[i];
        AnimatorState& st = c->states[i];
        const std::string where = "state '" + st.name + "'";
        checkKeys(s, {"comment", "name", "clip", "when", "from", "next"}, file, where);
        // Without "clip" the index stays -1, a state with no clip of its own; a name that is not
        // found is an error, so the two cases cannot be confused.
        if (s.contains("clip")) {
            const std::string clip = text(s, "clip", file, where);
            st.clip = clipIndex(clip);
            if (st.clip < 0) fail(file, where, "no clip named '" + clip + "'");
        }
        if (auto w = s.find("when"); w != s.end()) {
            // An empty object is refused; a state without conditions leaves "when" out.
            if (!w->is_object() || w->empty())
                fail(file, where, "'when' is an object of parameter: true/false");
            for (auto it = w->begin(); it != w->end(); ++it) {
                const int p = c->parameterIndex(it.key());
                if (p < 0) fail(file, where, "'when' names unknown parameter '" + it.key() + "'");
                if (!it->is_boolean())
                    fail(file, where, "'when' wants true or false for '" + it.key() + "'");
                st.when.emplace_back(p, it->get<bool>());
            }
        }
        // An empty list is accepted and means the same as no "from" at all: any state.
        if (auto f = s.find("from"); f != s.end()) {
            if (!f->is_array()) fail(file, where, "'from' must be a list of state names");
            for (const json& n : *f) {
                // An entry that is not text takes the same path as an unknown name, hence the
                // excerpt of the raw JSON in the message.
                const int from = n.is_string() ? c->stateIndex(n.get<std::string>()) : -1;
                if (from < 0) fail(file, where, "'from' names unknown state " + jsonExcerpt(n));
                st.from.push_back(from);
            }
        }
        if (s.contains("next")) {
            const std::string next = text(s, "next", file, where);
            st.next = c->stateIndex(next);
            if (st.next < 0) fail(file, where, "'next' names unknown state '" + next + "'");
        }
    }
    // Without "default" the index stays 0, the first state in the list, which exists because an
    // empty list was refused above.
    if (doc.contains("default")) {
        const std::string def = text(doc, "default", file, "");
        c->defaultState = c->stateIndex(def);
        if (c->defaultState < 0) fail(file, "", "'default' names unknown state '" + def + "'");
    }
    return c;
}

}  // namespace rr
