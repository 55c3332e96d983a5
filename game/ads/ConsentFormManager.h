#pragma once

#include "engine/core/Component.h"
#include "engine/core/Log.h"

namespace rr {

// Asks the ad SDK's consent service for the consent form, once a run, from
// the splash screen. The consent service arrives with the ad SDK; until then
// the request is only logged.
class ConsentFormManager : public Component {
public:
    virtual void ConsentCall() { logInfo("consent: no consent service in this build"); }
    static void describe(TypeBuilder<ConsentFormManager>& t) {
        t.op("ConsentCall", &ConsentFormManager::ConsentCall);
    }
};

}  // namespace rr
