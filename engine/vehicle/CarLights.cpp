/*
 * Works out once a frame what glow five groups of lamps should show and writes it to their
 * materials. lateUpdate() reads the car's brake and gear and the state of the two signal lights,
 * picks a colour for each lens and hands it to show(), which changes the material only when the
 * colour differs from the last one recorded.
 */
#include "engine/vehicle/CarLights.h"

#include "engine/core/SceneObject.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/vehicle/CarController.h"

namespace rr {

namespace {

bool lit(const Ref<Light>& l) {
    const Light* light = l.get();
    return light && light->isActiveAndEnabled();
}

}  // namespace

// A lens that is missing or has no material returns before `shown` is updated, so it is tried
// again next frame and gets its colour once it appears.
void CarLights::show(const Ref<MeshRenderer>& lens, Shown& shown, const Color& glow) {
    MeshRenderer* r = lens.get();
    if (!r || r->materialCount() == 0) return;
    // `known` lets the first call through even if the wanted colour equals the one Shown starts
    // with.
    if (shown.known && shown.glow == glow) return;
    Material& m = r->material(0);
    if (m.hasProperty("_EmissionColor")) m.setColor("_EmissionColor", glow);
    shown = {true, glow};
}

void CarLights::lateUpdate() {
    const CarController* car = getComponent<CarController>();
    braking_ = car && car->braking() > 0.0f;
    reversing_ = car && car->gear() < 0;
    const Color off = Color::black();
    show(headLamps, head_, headlightsOn ? headGlow : off);
    // Braking outranks the headlights: with both on, the lens gets brakeGlow, not tailGlow.
    show(tailLamps, tail_, braking_ ? brakeGlow : headlightsOn ? tailGlow : off);
    show(reverseLamps, reverse_, reversing_ ? reverseGlow : off);
    show(leftIndicatorLamps, left_, lit(leftSignal) ? indicatorGlow : off);
    show(rightIndicatorLamps, right_, lit(rightSignal) ? indicatorGlow : off);
}

void CarLights::describe(TypeBuilder<CarLights>& t) {
    t.field("headLamps", &CarLights::headLamps)
        .field("tailLamps", &CarLights::tailLamps)
        .field("reverseLamps", &CarLights::reverseLamps)
        .field("leftIndicatorLamps", &CarLights::leftIndicatorLamps)
        .field("rightIndicatorLamps", &CarLights::rightIndicatorLamps)
        .field("leftSignal", &CarLights::leftSignal)
        .field("rightSignal", &CarLights::rightSignal)
        .field("headlightsOn", &CarLights::headlightsOn)
        .field("headGlow", &CarLights::headGlow)
        .field("tailGlow", &CarLights::tailGlow)
        .field("brakeGlow", &CarLights::brakeGlow)
        .field("reverseGlow", &CarLights::reverseGlow)
        .field("indicatorGlow", &CarLights::indicatorGlow);
}

}  // namespace rr
