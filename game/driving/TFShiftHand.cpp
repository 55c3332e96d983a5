#include "game/driving/TFShiftHand.h"

namespace rr {

void TFShiftHand::rightHand(bool active) {
    if (SceneObject* right = rightHandObjects.get()) right->setActive(active);
    if (SceneObject* left = leftHandObjects.get()) left->setActive(!active);
}

}  // namespace rr
