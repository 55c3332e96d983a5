/*
 * Lights a bay's lines in list order and turns them all on when the bay is switched off.
 */
#include "game/parking/ParkingArea.h"

namespace rr {

void ParkingArea::onEnable() {
    startSequence(setLines());
}

void ParkingArea::onDisable() {
    for (const Ref<SceneObject>& line : parkingLines)
        if (SceneObject* l = line.get()) l->setActive(true);
}

Sequence ParkingArea::setLines() {
    for (const Ref<SceneObject>& line : parkingLines) {
        if (SceneObject* l = line.get()) l->setActive(true);
        // Unset entries wait too, so the third entry comes about 0.2 s after the first.
        co_await waitSeconds(kLineSeconds);
    }
}

}  // namespace rr
