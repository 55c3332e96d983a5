#pragma once

// The speed read-out: the car's speed in whole km/h, whichever way it rolls.
// Its car is `car`, else a car on its object or above, else the player car.
// With `speedText` set it writes the speed there each frame, as a number.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rr {

class CarController;
class Text;

class Dashboard : public Component {
public:
    Ref<CarController> car;
    Ref<Text> speedText;

    CarController* target() const;
    int32_t displayedSpeed() const;  // 0 without a car
    void lateUpdate() override;

    static void describe(TypeBuilder<Dashboard>& t);

private:
    mutable Ref<CarController> player_;  // the player car found last
};

}  // namespace rr
