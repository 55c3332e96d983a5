#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class TrafficSignals;

// A junction gives the go phase to one of its heads at a time, in list
// order, round and round. One head's turn:
//   red 1 s (the all-red gap) -> red and yellow 0.5 s -> yellow 0.5 s
//   -> green 4 s -> yellow 0.5 s -> red, and the next head's turn begins.
// Every other head stays red meanwhile. The waits are in game time, so the
// cycle holds while the game is paused; it stops with the junction's object.
class TrafficJunction : public Component {
public:
    static constexpr float kAllRedSeconds = 1.0f;
    static constexpr float kRedYellowSeconds = 0.5f;
    static constexpr float kYellowSeconds = 0.5f;
    static constexpr float kGreenSeconds = 4.0f;
    static constexpr float kPlayerZonesOffSeconds = 4.0f;

    std::vector<Ref<TrafficSignals>> signals;  // in the order they get green

    void start() override;
    // For scene bindings: the player-side zones of every head off for four
    // seconds, then on again.
    void TempOFF();

    // Index in `signals` of the head whose turn runs.
    int32_t turn() const { return i_; }

    static void describe(TypeBuilder<TrafficJunction>& t);

private:
    Sequence SignalHandler();
    Sequence TempOFFSequence();

    int32_t i_ = 0;
};

}  // namespace rr
