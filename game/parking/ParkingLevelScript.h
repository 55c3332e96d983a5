#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class ParkingManager;
class ParkingPlayerScript;

// One per parking level scene: the hits the level allows and its optional
// opening camera fly-over (one or two camera paths, each an object moved by
// a path follower with the camera riding on its first child). It starts the
// level when its scene starts: the player gets the camera at once, or after
// the fly-over or its skip.
class ParkingLevelScript : public Component {
public:
    Ref<ParkingPlayerScript> player;
    Ref<ParkingManager> pm;
    Ref<SceneObject> camAnimateObj;
    Ref<SceneObject> camAnimateObj2;
    bool tutorial = false;
    int32_t chances = 0;
    Ref<SceneObject> finalPoint;

    void start() override;
    // End event of the first camera path: the second path takes the camera.
    void CamAnimObj2();
    // End event of the last camera path: the player takes over 1.5 s later.
    void CallSplineEnd();

    static void describe(TypeBuilder<ParkingLevelScript>& t);

private:
    Sequence showSkipBtn();
    Sequence SplineEnd();
    void ride(const Ref<SceneObject>& path);
};

}  // namespace rr
