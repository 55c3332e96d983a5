#pragma once

#include <glm/vec3.hpp>

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class PathFollower;

// A computer-driven traffic car. Its PathFollower does the moving; this picks
// the speed. Three forward rays (centre, left, right) stop the car dead for
// other traffic, the player's car and red-signal barriers (tagged "traffic"
// or "Player"); once they are all clear it eases back up to carSpeed. Two
// marker objects on its way, "noOverTakingON" and "noOverTakingOFF", switch
// its no-overtaking zones, which the player's rule detection looks for.
// While it drives its wheels spin, and the front ones (`frontWheels`, also in
// `Wheel`) steer with the path's bend between the axles.
class TrafficController : public Component {
public:
    static constexpr const char* kOvertakingOnMarker = "noOverTakingON";
    static constexpr const char* kOvertakingOffMarker = "noOverTakingOFF";
    static constexpr float kRetrySeconds = 3.0f;  // StartMoving while held
    // The acceleration factor is SensorLength / kSensorToAcceleration per second.
    static constexpr float kSensorToAcceleration = 15.0f;
    static constexpr float kMaxSteerDegrees = 35.0f;

    int32_t layer = -1;  // layer mask the rays test against
    bool ApplyBrakes = false;
    float carSpeed = 5.2f;         // cruising speed, world units per second
    float currentSpeed = 0.0f;     // handed to the path follower this frame
    float SensorLength = 6.0f;     // reach of each ray; also the acceleration factor
    glm::vec3 sensorOrigin{0.0f};  // centre ray origin from the car, world axes
    std::vector<Ref<SceneObject>> Wheel;
    std::vector<Ref<SceneObject>> frontWheels;  // of Wheel, those that steer
    std::vector<Ref<SceneObject>> brakeLights;
    bool useBrakeLights = false;
    bool Colliding = false;  // held: the car never releases its brakes by itself
    bool stop = false;       // cleared by StartMoving, read by nothing
    Ref<SceneObject> LeftRaycastPosition;
    Ref<SceneObject> RightRaycastPosition;
    Ref<PathFollower> Spline;              // the car's own follower, taken at start
    Ref<SceneObject> overTakingColliders;  // may be absent

    void start() override;
    void fixedUpdate() override { CheckSensors(); }
    void update() override { Move(); }

    void CheckSensors();
    void Move();
    void ActivateOvertakingCollider();
    void DeactivateOvertakingCollider();
    void StartMoving();

    float wheelRotatingSpeed() const { return WheelRotatingSpeed_; }
    float steerDegrees() const { return steer_; }  // + towards the car's +x (its right)
    const glm::vec3& raycastDirection(int ray) const { return directions_[ray]; }

    static void describe(TypeBuilder<TrafficController>& t);

private:
    void setLamps(bool on) const;
    void steer(float dt);

    float WheelRotatingSpeed_ = 0.0f;
    float steer_ = 0.0f;  // the front wheels' turn now, degrees
    glm::vec3 directions_[3]{};  // Raycast1Direction (centre), 2 (left), 3 (right)
};

}  // namespace rr
