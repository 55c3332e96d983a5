#pragma once

#include "engine/core/Component.h"

namespace rr {

// What the shared result and pause panels need from the parking controller.
// The panels hold that controller as a plain component reference and reach
// it through this interface, so they build before the parking controller
// exists; the parking controller implements it.
class ParkingPanelHost {
public:
    virtual ~ParkingPanelHost() = default;
    virtual int panelCurrentLevel() const = 0;
    virtual int panelLevelCount() const = 0;
    virtual int panelScore() const = 0;
    virtual void setPanelScore(int score) = 0;
    // Hits its level script allows (`chances`).
    virtual int panelChances() const = 0;
    // Hits its car has left (`countChances`).
    virtual int panelChancesLeft() const = 0;
    virtual void setPanelGearBool(bool forward) = 0;
};

// The host behind a panel's parkingManager reference, or null when it is
// unset, gone or not a parking controller.
inline ParkingPanelHost* parkingHostOf(const Ref<Component>& ref) {
    return dynamic_cast<ParkingPanelHost*>(ref.get());
}

}  // namespace rr
