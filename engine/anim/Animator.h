#pragma once

// Animator: plays an animation controller asset on its object. Boolean
// parameters pick the state (setBool("start", true)); the state's clip moves
// transforms and fields of the objects below and calls bound operations at
// authored times. It advances in update() by the frame's scaled delta time, so
// it holds at time scale 0; a disabled animator is frozen where it is.
//
//   {"type": "Animator", "fields": {"controller": "ui/panel"}}
//
// loads content/animations/ui/panel.animation.json (docs/animation_files.md).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationController.h"
#include "engine/core/AssetKinds.h"
#include "engine/core/SceneObject.h"

namespace rr {

class Animator : public Component {
public:
    AnimationHandle controller;  // the asset; loaded when first needed
    bool unscaledTime = false;   // advance by real time (menus shown while paused)

    // Uses a controller made in code instead of the asset (tests, tools); the
    // animator starts over in its default state.
    void setController(std::shared_ptr<const AnimationController> data);
    // The controller in use, loading the asset if needed; null when there is
    // none or it failed to load (the reason is logged once).
    const AnimationController* data();

    // Unknown parameters are logged and otherwise ignored, as game code calls
    // these from its per-frame logic.
    void setBool(std::string_view parameter, bool value);
    bool getBool(std::string_view parameter);
    bool hasParameter(std::string_view parameter);

    // Jumps to a state at its clip's start; false (and logged) for an unknown name.
    bool play(std::string_view state);
    // Back to the default state with the parameters at their defaults.
    void resetToDefault();

    // "" before the controller is loaded.
    std::string stateName() const;
    float stateTime() const { return time_; }

    void awake() override;
    void update() override;

    static void describe(TypeBuilder<Animator>& t);

private:
    struct TrackBinding {
        enum Kind { None, Position, Euler, Scale, Active, Field } kind = None;
        Ref<SceneObject> object;
        Ref<Component> component;
        const TypeInfo* type = nullptr;
        const FieldInfo* field = nullptr;
    };
    struct EventBinding {
        const TypeInfo* type = nullptr;  // null: reported at bind, never called
        bool takesInt = false;
        bool warnedMissing = false;
    };

    bool ensureLoaded();
    void bind();
    TrackBinding bindTrack(const AnimationClip& clip, const AnimationTrack& track);
    EventBinding bindEvent(const AnimationClip& clip, const AnimationEvent& event);
    void enter(int state);
    bool transition();
    void advance(float dt);
    void applyPose(int clip, float t);
    void fire(int clip, size_t event);
    std::string where(const AnimationClip& clip, const std::string& what) const;

    std::shared_ptr<const AnimationController> data_;
    bool loadTried_ = false;
    bool fromCode_ = false;
    bool warnedEmpty_ = false;
    std::string loadedPath_;
    bool bound_ = false;
    std::vector<bool> params_;
    int state_ = -1;
    float time_ = 0.0f;
    bool fresh_ = true;     // entered and not yet advanced: events at time 0 are still ahead
    uint64_t entries_ = 0;  // counts state entries, so events can tell one was made
    std::vector<std::vector<TrackBinding>> tracks_;  // per clip, per track
    std::vector<std::vector<EventBinding>> events_;  // per clip, per event
};

}  // namespace rr
