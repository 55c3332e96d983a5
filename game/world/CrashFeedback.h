#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class AudioSource;
class FollowCamera;

// On the player's car: a hit the player feels. When the car's body runs into
// something (not the ground it drives on) at more than minImpact m/s, the
// follow camera shakes by how hard the hit was (full at fullImpact) and the
// crash sound plays, louder for a harder hit. Scoring is not touched.
class CrashFeedback : public Component {
public:
    float minImpact = 2.5f;   // m/s into what was hit: about 9 km/h
    float fullImpact = 12.0f;  // m/s: the strongest shake and the loudest sound
    float cooldown = 0.4f;     // s: one reaction for one crash, however many contacts
    Ref<AudioSource> sound;
    Ref<FollowCamera> camera;  // found when unset

    void update() override;
    void onCollisionEnter(const Collision& collision) override;

    int32_t crashes() const { return crashes_; }
    float lastImpact() const { return lastImpact_; }

    static void describe(TypeBuilder<CrashFeedback>& t);

private:
    float quiet_ = 0.0f;
    int32_t crashes_ = 0;
    float lastImpact_ = 0.0f;
};

}  // namespace rr
