#pragma once

// Press-state controls: the intent record between whoever drives (a finger on
// an on-screen button, a key, a game controller, the autopilot, a script) and
// what reads it (the car). Writers set the state; readers only look.
//
// A button reads pressed() and value() 0 or 1; a steering wheel reads a value
// from -1 (full left) to +1 (full right) and pressed() while it is held.
//
// byHand() tells a press from a key, a game controller or a finger on the
// screen (all or nothing, which the car eases in) from a value held by code.

#include <algorithm>

#include "engine/core/Component.h"

namespace rr {

class PressControl : public Component {
public:
    bool pressed() const {
        if (fed_) return fedPressed_;
        return pointerDown_ || held_ || deviceDown_;
    }
    float value() const {
        if (fed_) return fedValue_;
        if (held_) return heldValue_;
        if (pointerDown_ || deviceDown_) return std::clamp(pressValue_, -1.0f, 1.0f);
        return restValue();
    }
    // Pressed through the pointer or a device rather than held by code (a
    // hold wins over them, as it does for the value).
    bool byHand() const {
        if (fed_) return fedByHand_;
        return !held_ && (pointerDown_ || deviceDown_);
    }

    // Held by code (scripts, tutorials, the autopilot) until released.
    void hold(float value = 1.0f) {
        held_ = true;
        heldValue_ = std::clamp(value, -1.0f, 1.0f);
    }
    void releaseHold() { held_ = false; }
    bool isHeld() const { return held_; }

    // The pointer path (on-screen controls) and devices (keys, game
    // controllers) write through these.
    void setPointerDown(bool down, float value = 1.0f) {
        pointerDown_ = down;
        if (down) pressValue_ = value;
    }
    void setDeviceDown(bool down, float value = 1.0f) {
        deviceDown_ = down;
        if (down) pressValue_ = value;
    }

    // A replay's reading: while fed, the control reads what the recorded run
    // read at that moment, whoever else presses it, by hand or by code as it was.
    void feed(bool pressed, float value, bool byHand = false) {
        fed_ = true;
        fedPressed_ = pressed;
        fedValue_ = value;
        fedByHand_ = byHand;
    }
    void stopFeeding() { fed_ = false; }
    bool isFed() const { return fed_; }

    static void describe(TypeBuilder<PressControl>& t) {
        t.property<bool>(
            "pressed", [](const PressControl& c) { return c.pressed(); },
            [](PressControl& c, bool on) {
                if (on)
                    c.hold(1.0f);
                else
                    c.releaseHold();
            });
        // Writing the value it already reads changes nothing, so copying a
        // control that nobody holds does not leave the copy held.
        t.property<float>(
            "value", [](const PressControl& c) { return c.value(); },
            [](PressControl& c, float v) {
                if (v != c.value()) c.hold(v);
            });
    }

protected:
    // What value() reads when nobody presses (a wheel returning to centre
    // overrides this).
    virtual float restValue() const { return 0.0f; }

private:
    bool pointerDown_ = false;
    bool deviceDown_ = false;
    bool held_ = false;
    float heldValue_ = 0.0f;
    float pressValue_ = 1.0f;
    bool fed_ = false;
    bool fedPressed_ = false;
    bool fedByHand_ = false;
    float fedValue_ = 0.0f;
};

}  // namespace rr
