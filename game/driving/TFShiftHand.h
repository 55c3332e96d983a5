#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// Switches the driving controls between their right-hand and left-hand
// arrangements.
class TFShiftHand : public Component {
public:
    Ref<SceneObject> rightHandObjects;
    Ref<SceneObject> leftHandObjects;

    // The right-hand arrangement when `active`, otherwise the left-hand one.
    void rightHand(bool active);

    static void describe(TypeBuilder<TFShiftHand>& t) {
        t.field("rightHandObjects", &TFShiftHand::rightHandObjects)
            .field("leftHandObjects", &TFShiftHand::leftHandObjects);
        // Bound controls pass an int: non-zero is the right hand.
        t.op("rightHand", &TFShiftHand::rightHandInt);
    }

private:
    void rightHandInt(int active) { rightHand(active != 0); }
};

}  // namespace rr
