#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// On the player-side zone "signal_rule_decision" of a signal head: whether
// driving through now breaks the signal rule. The head keeps it false exactly
// while its green lamp is lit (SignalRed when green comes on, SignalGreen when
// red comes on or green goes off).
class SignalGreenRed : public Component {
public:
    bool signalStatus = false;

    void SignalGreen() { signalStatus = true; }
    void SignalRed() { signalStatus = false; }

    static void describe(TypeBuilder<SignalGreenRed>& t) {
        t.field("signalStatus", &SignalGreenRed::signalStatus);
        t.op("SignalGreen", &SignalGreenRed::SignalGreen)
            .op("SignalRed", &SignalGreenRed::SignalRed);
    }
};

}  // namespace rr
