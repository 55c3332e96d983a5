#pragma once

// FollowCamera: chases a target (the player's car) from behind and above,
// smoothly, and looks at it. It swings round behind the target as the target
// turns (rotationDamping) and trails its movement (positionDamping); both are
// rates per second, 0 meaning no lag. It works in world space, so it may sit
// under a rig; attachTo() puts it on one with a zero local pose and detach()
// takes it off where it is; enabled while on a moving rig, it still chases in
// world space. It runs in lateUpdate, after the target moved.
// Each camera that is enabled becomes the active one (CameraRegistry).
//
// It never looks through a wall: when something solid on obstacleLayers, or a
// trigger on viewLayers (tree crowns and other things drawn without a body),
// stands between the target and where the camera wants to be, the camera
// comes in in front of it at once and eases back out once the view is clear.
// A target put somewhere else (a respawn) is cut to, as snap() does.
// shake() jolts it for a moment (a crash), the jolt dying away.

#include <string>

#include "engine/core/SceneObject.h"

namespace rr {

class FollowCamera : public Component {
public:
    Ref<SceneObject> target;
    std::string targetTag = "Player";  // what findTarget() looks for
    float distance = 6.0f;             // behind the target, along the ground
    float height = 2.5f;               // above the target
    float lookAtHeight = 1.0f;         // the point above the target it looks at
    float positionDamping = 4.0f;
    float rotationDamping = 3.0f;
    float turnLead = 0.0f;             // s of the target's turn rate the swing leads by
    int32_t obstacleLayers = 1;       // layer mask of solid colliders it keeps in front of
    int32_t viewLayers = 1 << 10;     // layer mask of triggers that block the view only
    float clearance = 0.4f;           // m kept from what it comes in in front of
    float nearest = 1.2f;             // m: it never comes nearer the look-at point than this
    float shakeDecay = 2.5f;          // share of the shake gone a second

    // Chases this object from wherever the camera is now.
    void setTarget(SceneObject* object);
    // Keeps a live, active target that has the tag; otherwise takes the first
    // active object tagged `targetTag`. With none found the target stays.
    void findTarget();
    // Jumps to the chasing pose at once.
    void snap();
    // Becomes a child of `rig` at local position and rotation zero.
    void attachTo(SceneObject& rig);
    // Back to the top of its scene, keeping its world pose.
    void detach();
    // A jolt of `strength` (0 .. 1; 1 is about half a metre at first), added
    // to what is left of the last one.
    void shake(float strength);
    float shakeLeft() const { return trauma_; }
    // Whether the view to the target was blocked in the last frame.
    bool pulledIn() const { return pulledIn_; }

    void onEnable() override;
    void onDisable() override;
    void start() override;
    void lateUpdate() override;

    static void describe(TypeBuilder<FollowCamera>& t);

private:
    glm::vec3 wantedPosition(const SceneObject& t) const;
    void look(const SceneObject& t);
    // Distance along the ray from `from` (unit `dir`, up to `length`) to the
    // first thing that blocks the view, the target's own colliders aside.
    float clearTo(const SceneObject& t, const glm::vec3& from, const glm::vec3& dir,
                  float length) const;

    // Takes up the chase from where the camera stands now.
    void begin();
    // The target's turn rate, degrees a second towards +x from +z.
    float turnRate(const SceneObject& t, bool hasHeading, float heading, float dt);

    float orbitYaw_ = 0.0f;  // degrees; the bearing the camera looks along
    bool tracking_ = false;  // the state below belongs to the current target and pose
    glm::vec3 pivot_{0.0f};  // the target's position, trailed
    glm::vec3 lastTarget_{0.0f};
    float reach_ = 0.0f;     // distance, eased
    float rise_ = 0.0f;      // height, eased
    glm::vec3 offset_{0.0f}; // from the orbit to where the camera was when the chase began
    float short_ = 0.0f;     // m it still stands in from a pull-in
    float rate_ = 0.0f;      // the target's turn rate, smoothed, degrees a second
    float lastHeading_ = 0.0f;
    bool hadHeading_ = false;
    float trauma_ = 0.0f;
    float shakeTime_ = 0.0f;
    bool pulledIn_ = false;
};

}  // namespace rr
