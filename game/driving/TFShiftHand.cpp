/*
 * Reads and writes the saved hand choice, shows one of two control arrangements by switching their
 * objects, and moves each listed control to its place when an arrangement is applied.
 */
#include "game/driving/TFShiftHand.h"

#include "engine/core/World.h"
#include "engine/platform/Store.h"
#include "engine/ui/RectTransform.h"
#include "game/startup/StoreKeys.h"

namespace rr {

void ControlArrangement::apply() const {
    for (const ControlPlace& place : places) {
        SceneObject* control = place.control.get();
        RectTransform* rt = control ? control->getComponent<RectTransform>() : nullptr;
        if (!rt) continue;
        rt->anchorMin = place.anchorMin;
        rt->anchorMax = place.anchorMax;
        rt->pivot = place.pivot;
        rt->anchoredPosition = place.anchoredPosition;
    }
}

bool storedRightHand(const Store& store) {
    // Only a stored 1 means the left hand; any other number reads as the right.
    return store.getInt(keys::kHandLayout) != 1;
}

void storeRightHand(Store& store, bool right) {
    store.setInt(keys::kHandLayout, right ? 0 : 1);
}

void TFShiftHand::awake() {
    if (const Store* store = world().service<Store>()) rightHand(storedRightHand(*store));
}

void TFShiftHand::rightHand(bool active) {
    // Either reference may be empty; the other object is still switched.
    if (SceneObject* right = rightHandObjects.get()) right->setActive(active);
    if (SceneObject* left = leftHandObjects.get()) left->setActive(!active);
}

}  // namespace rr
