/*
 * Runs a state machine of animation clips. An update with a positive time step makes sure a
 * controller is loaded, resolves its tracks and events against the scene once, lets transition()
 * change the state at most once, then moves the clip time, writes the pose and fires the events
 * passed on the way. The tables in tracks_ and events_ use the same indexes as the clips in data_,
 * so a new controller must clear bound_ before the next pose. State changes go through enter(),
 * which restarts the clip time and raises entries_.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/scene/ContentLibrary.h"

namespace rr {

namespace {

// A looping clip far shorter than a frame would otherwise fire its events
// thousands of times in one frame; past this many laps the rest are skipped.
constexpr int kMaxLapsPerFrame = 64;

// Null doubles as the answer that a kind of field cannot be animated, which bindTrack checks
// before it looks at the width. A kind added here also needs its case in widthFits and toValue.
const char* widthNeed(FieldKind k) {
    switch (k) {
        case FieldKind::Float:
        case FieldKind::Double:
        case FieldKind::Int:
        case FieldKind::Bool:
            return "one number";
        case FieldKind::Vec2:
            return "2 numbers";
        case FieldKind::Vec3:
            return "3 numbers";
        case FieldKind::Color:
            return "3 or 4 numbers or \"#RRGGBB\"";
        default:
            return nullptr;
    }
}

bool widthFits(FieldKind k, int width) {
    switch (k) {
        case FieldKind::Float:
        case FieldKind::Double:
        case FieldKind::Int:
        case FieldKind::Bool:
            return width == 1;
        case FieldKind::Vec2:
            return width == 2;
        case FieldKind::Vec3:
            return width == 3;
        case FieldKind::Color:
            return width == 3 || width == 4;
        default:
            return false;
    }
}

// Ints round to the nearest with halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3; a
// bool is true from 0.5 up. A colour keyed with 3 numbers has no authored alpha and gets 1.
Value toValue(FieldKind k, int width, const std::array<float, 4>& v) {
    switch (k) {
        case FieldKind::Float:
            return Value(v[0]);
        case FieldKind::Double:
            return Value(static_cast<double>(v[0]));
        case FieldKind::Int:
            return Value(static_cast<int32_t>(std::lround(v[0])));
        case FieldKind::Bool:
            return Value(v[0] >= 0.5f);
        case FieldKind::Vec2:
            return Value(glm::vec2(v[0], v[1]));
        case FieldKind::Vec3:
            return Value(glm::vec3(v[0], v[1], v[2]));
        case FieldKind::Color:
            return Value(Color{v[0], v[1], v[2], width == 4 ? v[3] : 1.0f});
        default:
            return Value();
    }
}

}  // namespace

void Animator::describe(TypeBuilder<Animator>& t) {
    t.field("controller", &Animator::controller).field("unscaledTime", &Animator::unscaledTime);
    // Read by scripts; setting it plays that state (empty: leave it).
    t.property<std::string>(
        "state", [](const Animator& a) { return a.stateName(); },
        [](Animator& a, std::string s) {
            // stateName() gives an empty string before the controller is loaded, so writing that
            // value back must not count as an unknown state.
            if (!s.empty()) a.play(s);
        });
}

// ---- the controller ----

void Animator::setController(std::shared_ptr<const AnimationController> data) {
    // With loadTried_ and fromCode_ both set, ensureLoaded no longer reads the asset, even when
    // data is null or the path changes later. Clearing bound_ makes the next advancing update
    // resolve the new controller's tracks, as the old bindings follow the old clip list.
    data_ = std::move(data);
    loadTried_ = true;
    loadedPath_ = controller.path;
    fromCode_ = true;
    bound_ = false;
    if (data_) resetToDefault();
}

const AnimationController* Animator::data() {
    return ensureLoaded() ? data_.get() : nullptr;
}

// Tries a path once and remembers the outcome: after a failure data_ stays null and loadTried_
// stays set, so calls made every frame return false without logging again. Only a path that
// differs from loadedPath_ opens the way for another try.
bool Animator::ensureLoaded() {
    // A controller path changed since the load (a script, a copy) loads the new one.
    if (!fromCode_ && loadTried_ && controller.path != loadedPath_) {
        data_.reset();
        loadTried_ = false;
    }
    if (data_) return true;
    if (loadTried_) return false;
    loadTried_ = true;
    loadedPath_ = controller.path;
    bound_ = false;
    if (controller.empty()) return false;  // code may give it one; update() says so if not
    if (!isSafeAssetPath(controller.path)) {
        logError("Animator on '{}': animation '{}' is not a path inside the content folder",
                 object().path(), controller.path);
        return false;
    }
    auto* library = world().service<ContentLibrary>();
    if (!library) {
        logError("Animator on '{}': no content library to load animation '{}' from",
                 object().path(), controller.path);
        return false;
    }
    const std::filesystem::path rel =
        std::filesystem::path("animations") / (controller.path + ".animation.json");
    try {
        data_ =
            AnimationController::parse(library->document(rel), (library->root() / rel).string());
    } catch (const ContentError& e) {
        logError("Animator on '{}': {}", object().path(), e.what());
        return false;
    }
    resetToDefault();
    return true;
}

std::string Animator::where(const AnimationClip& clip, const std::string& what) const {
    return fmt::format("Animator on '{}': {}: clip '{}', {}", object().path(), data_->file,
                       clip.name, what);
}

// Resolves every clip up front, not just the current one, so a state change needs no lookups. A
// track or event that fails still gets an empty entry; leaving it out would shift the later ones
// away from their indexes in the clip.
void Animator::bind() {
    bound_ = true;
    tracks_.assign(data_->clips.size(), {});
    events_.assign(data_->clips.size(), {});
    for (size_t c = 0; c < data_->clips.size(); ++c) {
        const AnimationClip& clip = data_->clips[c];
        for (const AnimationTrack& t : clip.tracks) tracks_[c].push_back(bindTrack(clip, t));
        for (const AnimationEvent& e : clip.events) events_[c].push_back(bindEvent(clip, e));
    }
}

// Turns a track's text target into pointers that applyPose can use each frame. Mistakes in the
// asset are errors, while an object or component absent from this scene is a warning; both give a
// binding of kind None. The lookup is not repeated while the controller stays, so an object added
// below later is not picked up.
Animator::TrackBinding Animator::bindTrack(const AnimationClip& clip, const AnimationTrack& track) {
    const MemberPath& m = track.target;
    const std::string at = "track '" + m.text + "'";
    TrackBinding b;
    // What the track names must exist whatever the scene holds: check that first.
    if (m.typeName == "Transform") {
        if (m.member == "localPosition")
            b.kind = TrackBinding::Position;
        else if (m.member == "localEulerAngles")
            b.kind = TrackBinding::Euler;
        else if (m.member == "localScale")
            b.kind = TrackBinding::Scale;
        else {
            logError("{}: Transform animates localPosition, localEulerAngles and localScale",
                     where(clip, at));
            return {};
        }
        if (track.width != 3) {
            logError("{}: Transform.{} keys hold 3 numbers", where(clip, at), m.member);
            return {};
        }
    } else if (m.typeName == "Object") {
        if (m.member != "active" || track.width != 1) {
            logError("{}: Object animates 'active', with true/false keys", where(clip, at));
            return {};
        }
        b.kind = TrackBinding::Active;
    } else {
        const TypeInfo* type = TypeRegistry::global().find(m.typeName);
        if (!type) {
            logError("{}: no component type '{}'", where(clip, at), m.typeName);
            return {};
        }
        const FieldInfo* field = type->field(m.member);
        if (!field) {
            logError("{}: {} has no field '{}'", where(clip, at), m.typeName, m.member);
            return {};
        }
        const char* need = widthNeed(field->type.kind);
        if (!need) {
            logError(
                "{}: {}.{} is a {}; tracks animate float, double, int, bool, vec2, vec3 "
                "and colour fields",
                where(clip, at), m.typeName, m.member, field->type.name());
            return {};
        }
        if (!widthFits(field->type.kind, track.width)) {
            logError("{}: {}.{} is a {}: its keys hold {}", where(clip, at), m.typeName, m.member,
                     field->type.name(), need);
            return {};
        }
        b.kind = TrackBinding::Field;
        b.field = field;
        b.type = type;
    }
    // An empty object path means the animator's own object; other paths are searched from it.
    SceneObject* o = m.objectPath.empty() ? &object() : object().find(m.objectPath);
    if (!o) {
        logWarning("{}: no object '{}' below it; the track is skipped", where(clip, at),
                   m.objectPath);
        return {};
    }
    b.object = o;
    if (b.kind == TrackBinding::Field) {
        Component* c = o->getComponent(m.typeName);
        if (!c) {
            logWarning("{}: '{}' has no {}; the track is skipped", where(clip, at), o->path(),
                       m.typeName);
            return {};
        }
        b.component = c;
    }
    return b;
}

// Checks only the component type and operation here. The target object is looked up in fire() each
// time, so an event, unlike a track, can reach an object that appears after binding.
Animator::EventBinding Animator::bindEvent(const AnimationClip& clip, const AnimationEvent& event) {
    const std::string at = fmt::format("event at {} s '{}'", event.time, event.call.text);
    const TypeInfo* type = TypeRegistry::global().find(event.call.typeName);
    if (!type) {
        logError("{}: no component type '{}'", where(clip, at), event.call.typeName);
        return {};
    }
    const OpInfo* op = type->op(event.call.member);
    if (!op) {
        logError("{}: {} has no operation '{}'", where(clip, at), type->name, event.call.member);
        return {};
    }
    // Tests whether an argument was written at all, so an explicit 0 is also refused for an
    // operation that takes none.
    if (!op->takesInt && event.arg) {
        logError("{}: {}.{} takes no argument", where(clip, at), type->name, op->name);
        return {};
    }
    return {type, op->takesInt, false};
}

// ---- parameters and states ----

void Animator::setBool(std::string_view parameter, bool value) {
    if (!ensureLoaded()) return;
    const int i = data_->parameterIndex(parameter);
    if (i < 0) {
        logWarning("Animator on '{}': {} has no parameter '{}'", object().path(), data_->file,
                   parameter);
        return;
    }
    params_[static_cast<size_t>(i)] = value;
}

bool Animator::getBool(std::string_view parameter) {
    if (!ensureLoaded()) return false;
    const int i = data_->parameterIndex(parameter);
    if (i < 0) {
        logWarning("Animator on '{}': {} has no parameter '{}'", object().path(), data_->file,
                   parameter);
        return false;
    }
    return params_[static_cast<size_t>(i)];
}

bool Animator::hasParameter(std::string_view parameter) {
    return ensureLoaded() && data_->parameterIndex(parameter) >= 0;
}

bool Animator::play(std::string_view state) {
    if (!ensureLoaded()) return false;
    const int i = data_->stateIndex(state);
    if (i < 0) {
        logWarning("Animator on '{}': {} has no state '{}'", object().path(), data_->file, state);
        return false;
    }
    enter(i);
    return true;
}

// Also gives params_ one entry per parameter of the controller, which setBool, getBool and
// transition rely on when they index it.
void Animator::resetToDefault() {
    params_ = data_->parameterDefaults;
    enter(data_->defaultState);
}

std::string Animator::stateName() const {
    return data_ && state_ >= 0 ? data_->states[static_cast<size_t>(state_)].name : std::string();
}

// Entering the state that is already current counts as a new entry too: its clip starts over and
// its events at time 0 become due again.
void Animator::enter(int state) {
    state_ = state;
    time_ = 0.0f;
    fresh_ = true;
    ++entries_;
}

// Looks at the states in file order and takes the first whose conditions hold and which may follow
// the current one; only when none does is the current state's own successor considered. It returns
// after one change, so a chain of states takes one update per step.
bool Animator::transition() {
    const auto& states = data_->states;
    const AnimatorState& current = states[static_cast<size_t>(state_)];
    auto holds = [&](const AnimatorState& s) {
        // A state without conditions is never picked by parameters; it is reached by play(), as
        // the default, or as another state's successor.
        if (s.when.empty()) return false;
        for (auto [p, want] : s.when)
            if (params_[static_cast<size_t>(p)] != want) return false;
        return true;
    };
    const bool currentHolds = holds(current);
    for (size_t i = 0; i < states.size(); ++i) {
        if (static_cast<int>(i) == state_ || !holds(states[i])) continue;
        // A state that lists its predecessors may interrupt one of them even while that one's
        // conditions still hold. A state without such a list has to wait until the current
        // conditions fail. With open as the current state and its condition true, an unrestricted
        // idle state stays out, but one listing open goes ahead.
        const auto& from = states[i].from;
        const bool allowed = from.empty()
                                 ? !currentHolds
                                 : std::find(from.begin(), from.end(), state_) != from.end();
        if (allowed) {
            enter(static_cast<int>(i));
            return true;
        }
    }
    // A state just entered must get through one advance() first, otherwise a state without a clip
    // would be left before it had its frame. A looping clip never ends, so its successor is not
    // taken.
    if (current.next >= 0 && !fresh_) {
        const AnimationClip* clip =
            current.clip >= 0 ? &data_->clips[static_cast<size_t>(current.clip)] : nullptr;
        if (!clip || (!clip->loop && time_ >= clip->length)) {
            enter(current.next);
            return true;
        }
    }
    return false;
}

// ---- playing ----

void Animator::awake() {
    // Loads early so that a bad asset is reported at once. An empty path stays silent here, which
    // leaves code time to call setController before the first update.
    ensureLoaded();
}

void Animator::update() {
    const float dt = unscaledTime ? time().unscaledDeltaTime : time().deltaTime;
    if (dt <= 0.0f) return;  // paused: nothing moves, nothing fires
    if (!ensureLoaded()) {
        if (controller.empty() && !fromCode_ && !warnedEmpty_)
            logWarning("Animator on '{}' has no controller", object().path());
        warnedEmpty_ = true;
        return;
    }
    if (!bound_) bind();
    // Runs before the time moves, so parameters set since the last update take effect now and the
    // new clip advances in the same frame. A clip that reaches its end in advance() therefore
    // shows its last pose for that frame and hands over on the next update.
    transition();
    advance(dt);
}

// Gathers the due events first, then stores the new time, applies the pose and fires them, so the
// called operations find the objects already posed for the end of this step.
void Animator::advance(float dt) {
    const AnimatorState& st = data_->states[static_cast<size_t>(state_)];
    if (st.clip < 0) {
        fresh_ = false;
        return;
    }
    const int clipIndex = st.clip;
    const AnimationClip& clip = data_->clips[static_cast<size_t>(clipIndex)];
    const float length = clip.length;

    // Events crossed on the way from time_ to time_ + dt; the start counts only
    // right after entering (or a lap), so each crossing fires once.
    std::vector<size_t> due;
    auto collect = [&](float from, float to, bool withStart) {
        for (size_t i = 0; i < clip.events.size(); ++i) {
            const float t = clip.events[i].time;
            if ((withStart ? t >= from : t > from) && t <= to) due.push_back(i);
        }
    };
    float t = time_;
    bool withStart = fresh_;
    if (clip.loop) {
        float rest = dt;
        int laps = 0;
        // Each pass finishes one lap and carries the remainder on. With a length of 1.0, a time of
        // 0.9 and a step of 0.3, it collects events after 0.9 up to 1.0, then from 0 to 0.2
        // inclusive. When a step ends exactly on the loop point, the time is 0 and withStart stays
        // true, so an event at 0 fires next frame, once.
        while (t + rest >= length) {
            if (laps < kMaxLapsPerFrame) collect(t, length, withStart);
            rest -= length - t;
            t = 0.0f;
            withStart = true;
            // Taking the remainder drops the whole laps still left, which ends the loop while
            // keeping the right phase within the clip.
            if (++laps == kMaxLapsPerFrame) rest = std::fmod(rest, length);
        }
        if (rest > 0.0f) {
            collect(t, t + rest, withStart);
            t += rest;
            withStart = false;
        }
    } else {
        // Stops exactly at the length, which transition() compares against. Later updates then
        // cover an empty span: the last pose is applied again but no event repeats.
        const float end = std::min(t + dt, length);
        collect(t, end, withStart);
        t = end;
        withStart = false;
    }
    // Stored before the pose and the events run, as their calls may reach play(); writing these
    // afterwards would overwrite the start of the state it entered.
    time_ = t;
    fresh_ = withStart;

    applyPose(clipIndex, t);

    // A pose or event that switched the state, or switched the animator or its
    // object off, ends this frame's events.
    const uint64_t entry = entries_;
    // Compares the entry count rather than state_, because an event may play the same state again,
    // and the remaining events belong to the earlier run.
    for (size_t e : due) {
        if (entries_ != entry || !isActiveAndEnabled()) break;
        fire(clipIndex, e);
    }
}

// Writes each resolved track at time t. Objects and components are held by Ref and checked every
// time, so a track whose target has been destroyed is passed over.
void Animator::applyPose(int clipIndex, float t) {
    const AnimationClip& clip = data_->clips[static_cast<size_t>(clipIndex)];
    auto& bindings = tracks_[static_cast<size_t>(clipIndex)];
    for (size_t i = 0; i < clip.tracks.size(); ++i) {
        TrackBinding& b = bindings[i];
        SceneObject* o = b.object.get();
        if (b.kind == TrackBinding::None || !o) continue;
        const AnimationTrack& track = clip.tracks[i];
        // On/off values and whole numbers are sampled in steps, as blending between two keys would
        // give values nobody authored.
        const bool step =
            b.kind == TrackBinding::Active || (b.field && (b.field->type.kind == FieldKind::Int ||
                                                           b.field->type.kind == FieldKind::Bool));
        const std::array<float, 4> v = track.sample(t, step);
        switch (b.kind) {
            case TrackBinding::Position:
                o->setLocalPosition({v[0], v[1], v[2]});
                break;
            case TrackBinding::Euler:
                o->setLocalEulerAngles({v[0], v[1], v[2]});
                break;
            case TrackBinding::Scale:
                o->setLocalScale({v[0], v[1], v[2]});
                break;
            case TrackBinding::Active:
                o->setActive(v[0] >= 0.5f);
                break;
            case TrackBinding::Field: {
                Component* c = b.component.get();
                if (!c) break;
                try {
                    b.field->set(b.type->toOwner(c), toValue(b.field->type.kind, track.width, v));
                } catch (const std::exception& e) {
                    logError("{}: {}", where(clip, "track '" + track.target.text + "'"), e.what());
                    // Turns the track off after its first failure; otherwise the same error would
                    // be logged every frame.
                    b.kind = TrackBinding::None;
                }
                break;
            }
            case TrackBinding::None:
                break;
        }
    }
}

// Finds the target anew for each firing and warns only the first time it is missing. The event
// stays usable, so it works again once the object or component is there.
void Animator::fire(int clipIndex, size_t index) {
    const AnimationClip& clip = data_->clips[static_cast<size_t>(clipIndex)];
    const AnimationEvent& event = clip.events[index];
    EventBinding& b = events_[static_cast<size_t>(clipIndex)][index];
    if (!b.type) return;  // reported when bound
    const MemberPath& m = event.call;
    SceneObject* o = m.objectPath.empty() ? &object() : object().find(m.objectPath);
    Component* c = o ? o->getComponent(m.typeName) : nullptr;
    if (!c) {
        if (!b.warnedMissing)
            logWarning("{}: {} is not there; the event is skipped",
                       where(clip, fmt::format("event at {} s '{}'", event.time, m.text)),
                       o ? o->path() + "#" + m.typeName : "'" + m.objectPath + "'");
        b.warnedMissing = true;
        return;
    }
    // An operation that takes a number gets 0 when the event gives none.
    const std::optional<int> arg =
        b.takesInt ? std::optional<int>(event.arg.value_or(0)) : std::nullopt;
    const TypeInfo* type = b.type;
    world().guarded(*c, "animation event", [&] { type->call(*c, m.member, arg); });
}

}  // namespace rr
