#pragma once

// The active player camera of each world: the follow camera enabled last, or
// the one set explicitly. Disabling the active camera keeps it active (the
// game switches it off and on around shows); when it is destroyed, the most
// recently enabled camera that is still enabled takes over, if any.

namespace rr {

class World;
class FollowCamera;

class CameraRegistry {
public:
    // Null when the world has no follow camera left.
    static FollowCamera* active(const World& world);
    // Null clears the choice (the enabled cameras remain to fall back on).
    static void setActive(World& world, FollowCamera* camera);

private:
    friend class FollowCamera;
    static void enabled(FollowCamera& camera);
    static void disabled(FollowCamera& camera);
};

}  // namespace rr
