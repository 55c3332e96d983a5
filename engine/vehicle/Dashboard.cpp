/*
 * Finds a car, rounds its speed to a whole number and keeps a text label in step with it; the same
 * number can be read as the `speed` property.
 */
#include "engine/vehicle/Dashboard.h"

#include <cmath>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"

namespace rr {

CarController* Dashboard::target() const {
    if (CarController* c = car.get()) return c;
    if (CarController* c = getComponentInParent<CarController>()) return c;
    return CarController::activePlayer(world(), player_);
}

int32_t Dashboard::displayedSpeed() const {
    const CarController* c = target();
    // The sign is dropped first, then lround rounds halves up: -42.5 gives 43.
    return c ? static_cast<int32_t>(std::lround(std::abs(c->speedKmh()))) : 0;
}

void Dashboard::lateUpdate() {
    Text* label = speedText.get();
    if (!label) return;
    std::string shown = std::to_string(displayedSpeed());
    if (label->text != shown) label->text = std::move(shown);
}

void Dashboard::describe(TypeBuilder<Dashboard>& t) {
    t.field("car", &Dashboard::car).field("speedText", &Dashboard::speedText);
    t.property<int32_t>(
        "speed", [](const Dashboard& d) { return d.displayedSpeed(); },
        [](Dashboard& d, int32_t) {
            // A write throws while the component is active and enabled, and is otherwise ignored.
            if (d.isActiveAndEnabled()) throw FieldError("speed is read-only");
        });
}

}  // namespace rr
