#pragma once

// An on-screen driving button (gas, brake, hand brake, left, right): pressed
// from the moment the pointer goes down on it until the pointer is lifted,
// wherever it is by then, as a finger resting on a pedal slides a little.
// Keys, game controllers and code press the same control (PressControl).

#include <string>
#include <string_view>

#include "engine/input/PressControl.h"
#include "engine/ui/PointerReceiver.h"

namespace rr {

class ControlButton : public PressControl, public PointerReceiver {
public:
    // What the button is for, so devices can find it: "gas", "brake",
    // "handbrake", "left", "right" or empty.
    const std::string& role() const { return role_; }
    // Throws FieldError naming the roles for any other text.
    void setRole(std::string role);

    bool takesPointer(PointerPhase phase) const override;
    void onPointer(const PointerEvent& event) override;
    // A hidden control lets go, so the car never keeps a pedal down.
    void onDisable() override { setPointerDown(false); }

    static void describe(TypeBuilder<ControlButton>& t) {
        t.inherit<PressControl>();
        t.property<std::string>(
            "role", [](const ControlButton& b) { return b.role(); },
            [](ControlButton& b, std::string r) { b.setRole(std::move(r)); });
    }

private:
    std::string role_;
};

}  // namespace rr
