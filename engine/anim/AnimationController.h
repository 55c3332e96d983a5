#pragma once

// An animation controller asset (content/animations/PATH.animation.json):
// boolean parameters, states that pick a clip by those parameters, and clips
// of keyframe tracks and timed events. Parsed once, shared read-only by every
// Animator that uses it. The format is described in docs/animation_files.md.

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

enum class KeyInterpolation { Linear, Step };

struct Keyframe {
    float time = 0.0f;
    std::array<float, 4> value{0.0f, 0.0f, 0.0f, 0.0f};
};

// Where a track writes or an event calls: "Panel/Title#Image.color" is the
// object at Panel/Title below the animator's object ("" is the animator's own
// object), its first Image component and member "color". The pseudo types
// "Transform" (localPosition, localEulerAngles, localScale) and "Object"
// (active) reach the object itself.
struct MemberPath {
    std::string text;  // as written, for messages
    std::string objectPath;
    std::string typeName;
    std::string member;
};

struct AnimationTrack {
    MemberPath target;
    KeyInterpolation interpolation = KeyInterpolation::Linear;
    int width = 1;               // numbers per key: 1 (float, bool), 2, 3 or 4 (colour)
    bool boolKeys = false;       // written as true/false
    std::vector<Keyframe> keys;  // by time, at least one

    // The value at time t; before the first key the first, after the last the
    // last. `step` holds each key until the next whatever the interpolation.
    std::array<float, 4> sample(float t, bool step = false) const;
};

struct AnimationEvent {
    float time = 0.0f;
    MemberPath call;  // "Path#Type.Op"
    std::optional<int> arg;
};

struct AnimationClip {
    std::string name;
    float length = 0.0f;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;  // by time, then as authored
};

struct AnimatorState {
    std::string name;
    int clip = -1;  // none: the state holds whatever pose it finds
    // Entered when every condition holds, from one of `from` (empty: any state).
    std::vector<std::pair<int, bool>> when;  // parameter index, wanted value
    std::vector<int> from;
    int next = -1;  // entered when a clamped clip has played to its end
};

struct AnimationController {
    std::string file;  // where it came from, for messages
    std::vector<std::string> parameterNames;
    std::vector<bool> parameterDefaults;
    std::vector<AnimationClip> clips;
    std::vector<AnimatorState> states;
    int defaultState = 0;

    int parameterIndex(std::string_view name) const;
    int stateIndex(std::string_view name) const;

    // Throws ContentError naming `file` and what is wrong in it.
    static std::shared_ptr<const AnimationController> parse(const nlohmann::json& doc,
                                                            const std::string& file);
};

// "Path#Type.member" split up; throws std::invalid_argument when it is not of that shape.
MemberPath parseMemberPath(const std::string& text);

// Content asset paths ("ui/panel") stay inside the content folder: letters,
// digits, '_', '-', ' ' and '.' in segments separated by '/', no "." or ".."
// segment.
bool isSafeAssetPath(std::string_view path);

}  // namespace rr
