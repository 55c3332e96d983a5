#pragma once

// The car's lamps: the lenses of the head, tail, brake, reverse and indicator
// lamps glow through their own material instances' emission. Brake lamps
// follow the car controller's brake, reverse lamps its reverse gear, and the
// indicator lamps whatever switches the indicator lights (`leftSignal`,
// `rightSignal`) on and off. Runs after the car in the frame (lateUpdate).

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rr {

class CarController;
class Light;
class MeshRenderer;

class CarLights : public Component {
public:
    Ref<MeshRenderer> headLamps, tailLamps, reverseLamps, leftIndicatorLamps, rightIndicatorLamps;
    Ref<Light> leftSignal, rightSignal;
    bool headlightsOn = true;  // dipped beams and the tail lamps' glow
    Color headGlow{1.0f, 0.95f, 0.8f, 1.0f};
    Color tailGlow{0.3f, 0.02f, 0.02f, 1.0f};
    Color brakeGlow{1.0f, 0.08f, 0.05f, 1.0f};
    Color reverseGlow{0.9f, 0.9f, 0.9f, 1.0f};
    Color indicatorGlow{1.0f, 0.55f, 0.05f, 1.0f};

    void lateUpdate() override;

    bool braking() const { return braking_; }
    bool reversing() const { return reversing_; }

    static void describe(TypeBuilder<CarLights>& t);

private:
    bool braking_ = false, reversing_ = false;
    // What each lens shows, so materials change only when a lamp switches.
    struct Shown {
        bool known = false;
        Color glow;
    };
    Shown head_, tail_, reverse_, left_, right_;
    void show(const Ref<MeshRenderer>& lens, Shown& shown, const Color& glow);
};

}  // namespace rr
