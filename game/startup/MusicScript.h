#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// Keeps one object (the scene gives it its audio) alive across every scene
// change; a copy that wakes in a newly loaded scene removes its own object.
class MusicScript : public Component {
public:
    static MusicScript* Instance();
    void awake() override;
    static void describe(TypeBuilder<MusicScript>&) {}
};

// Switches three groups of shadow objects by the stored graphics step when
// its scene starts.
class GraphicController : public Component {
public:
    Ref<SceneObject> treeShadow;
    Ref<SceneObject> vehicleShadow;
    Ref<SceneObject> otherShadow;

    void start() override { ShadowFunction(); }
    void ShadowFunction();

    static void describe(TypeBuilder<GraphicController>& t) {
        t.field("treeShadow", &GraphicController::treeShadow)
            .field("vehicleShadow", &GraphicController::vehicleShadow)
            .field("otherShadow", &GraphicController::otherShadow);
        t.op("ShadowFunction", &GraphicController::ShadowFunction);
    }
};

}  // namespace rr
