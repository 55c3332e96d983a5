#pragma once

// The speed read-out: the car's speed in whole km/h, whichever way it rolls.
// Its car is `car`, else a car on its object or above, else the player car.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rr {

class CarController;

class Dashboard : public Component {
public:
    Ref<CarController> car;

    CarController* target() const;
    int32_t displayedSpeed() const;  // 0 without a car

    static void describe(TypeBuilder<Dashboard>& t);
};

}  // namespace rr
