#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class SignalGreenRed;
class CurrentSignalScript;

// One signal head of a junction: its lamps, the stop barrier the traffic cars
// see in front of it and the player-side zones. A lamp is lit by colouring its
// own material instance, never by switching its object, so the lamp meshes
// stay visible when dark. Only the junction's cycle (and TempOFF) calls these.
class TrafficSignals : public Component {
public:
    std::vector<Ref<SceneObject>> red;
    std::vector<Ref<SceneObject>> yellow;
    std::vector<Ref<SceneObject>> green;
    Ref<SceneObject> trafficCollider;  // on while the head is not green
    Ref<SceneObject> playerCollider;   // the player-side zones, switched by TempOFF only
    Ref<SignalGreenRed> SGR;
    Color original = Color::white();           // a lit lamp
    Color fade = {0.15f, 0.15f, 0.15f, 1.0f};  // a dark lamp
    Ref<CurrentSignalScript> CS;

    void RedON();
    void RedOFF();
    void YellowON();
    void YellowOFF();
    void GreenON();
    void GreenOFF();
    void PlayerCollidersTRUE();
    void PlayerCollidersFalse();

    static void describe(TypeBuilder<TrafficSignals>& t);

private:
    void paint(const std::vector<Ref<SceneObject>>& lamps, const Color& colour) const;
    void setCurrent(int32_t lamp) const;
};

}  // namespace rr
