/*
 * Turns the steps of a junction's cycle into lamp colours, a lamp number, a barrier and a rule
 * flag. Barrier and flag change together: RedON and GreenOFF raise both, GreenON clears both, and
 * the yellow steps touch neither. RedON alone repaints all three colours; the other lamp steps
 * paint one, which is how red and yellow can show together until RedOFF.
 */
#include "game/world/TrafficSignals.h"

#include "engine/render/MeshRenderer.h"
#include "game/world/CurrentSignalScript.h"
#include "game/world/SignalGreenRed.h"

namespace rr {

void TrafficSignals::paint(const std::vector<Ref<SceneObject>>& lamps, const Color& colour) const {
    for (const Ref<SceneObject>& lamp : lamps) {
        SceneObject* o = lamp.get();
        if (!o) continue;
        MeshRenderer* mesh = o->getComponent<MeshRenderer>();
        if (!mesh || mesh->materialCount() == 0) continue;
        // The lamp's own instance: heads sharing a lamp material light apart.
        mesh->material(0).setColor("_Color", colour);
    }
}

// The OFF steps leave this number alone, so it names the lamp lit last: after RedON and YellowON
// it is 1, though red still shows.
void TrafficSignals::setCurrent(int32_t lamp) const {
    if (CurrentSignalScript* cs = CS.get()) cs->value = lamp;
}

void TrafficSignals::RedON() {
    setCurrent(0);
    paint(yellow, fade);
    paint(green, fade);
    paint(red, original);
    setActive(trafficCollider, true);
    if (SignalGreenRed* s = SGR.get()) s->SignalGreen();
}

void TrafficSignals::RedOFF() {
    paint(red, fade);
}

void TrafficSignals::YellowON() {
    setCurrent(1);
    paint(yellow, original);
}

void TrafficSignals::YellowOFF() {
    paint(yellow, fade);
}

void TrafficSignals::GreenON() {
    setCurrent(2);
    paint(green, original);
    setActive(trafficCollider, false);
    if (SignalGreenRed* s = SGR.get()) s->SignalRed();
}

// The barrier returns here and not at RedON, so traffic cars already meet it during the closing
// yellow.
void TrafficSignals::GreenOFF() {
    paint(green, fade);
    setActive(trafficCollider, true);
    if (SignalGreenRed* s = SGR.get()) s->SignalGreen();
}

void TrafficSignals::PlayerCollidersTRUE() {
    setActive(playerCollider, true);
}

// No lamp step switches these zones back, so they stay off until PlayerCollidersTRUE.
void TrafficSignals::PlayerCollidersFalse() {
    setActive(playerCollider, false);
}

void TrafficSignals::describe(TypeBuilder<TrafficSignals>& t) {
    using S = TrafficSignals;
    t.field("red", &S::red)
        .field("yellow", &S::yellow)
        .field("green", &S::green)
        .field("trafficCollider", &S::trafficCollider)
        .field("playerCollider", &S::playerCollider)
        .field("SGR", &S::SGR)
        .field("original", &S::original)
        .field("fade", &S::fade)
        .field("CS", &S::CS);
    t.op("RedON", &S::RedON)
        .op("RedOFF", &S::RedOFF)
        .op("YellowON", &S::YellowON)
        .op("YellowOFF", &S::YellowOFF)
        .op("GreenON", &S::GreenON)
        .op("GreenOFF", &S::GreenOFF)
        .op("PlayerCollidersTRUE", &S::PlayerCollidersTRUE)
        .op("PlayerCollidersFalse", &S::PlayerCollidersFalse);
}

}  // namespace rr
