#pragma once

#include <string>

#include "engine/core/SceneObject.h"
#include "game/ads/ConsentFormManager.h"

namespace rr {

class Device;

// The splash scene's controller: fixes the time scale, lowers the render
// resolution on some screens, picks a graphics step on the first run, starts
// the consent checks and loads "MainMenu" 9 seconds later. While it is up it
// keeps the ad banners hidden.
class splashscreen : public Component {
public:
    double screenwidth = 0.0;
    double screenHeight = 0.0;
    Ref<ConsentFormManager> _consentFormManager;
    std::string consentIdentifier;
    bool isOptInConsentRequired = false;

    static constexpr float kMenuDelaySeconds = 9.0f;

    void start() override;
    void update() override;

    void SetSettings();
    void LoadMainMenu();
    Sequence AnalyticsGDPR();
    Sequence AnalyticsPIPL();

    static void describe(TypeBuilder<splashscreen>& t) {
        t.field("screenwidth", &splashscreen::screenwidth)
            .field("screenHeight", &splashscreen::screenHeight)
            .field("_consentFormManager", &splashscreen::_consentFormManager)
            .field("consentIdentifier", &splashscreen::consentIdentifier)
            .field("isOptInConsentRequired", &splashscreen::isOptInConsentRequired);
        t.op("SetSettings", &splashscreen::SetSettings)
            .op("LoadMainMenu", &splashscreen::LoadMainMenu);
    }

private:
    Device& device() const;
    Sequence ConsentCheck(bool keepFirstConsent);
};

// Prepares the analytics platform and its crash reporter once, when its
// scene starts.
class AnalyticsInitial : public Component {
public:
    void start() override { startSequence(Prepare()); }
    static void describe(TypeBuilder<AnalyticsInitial>&) {}

private:
    Sequence Prepare();
};

}  // namespace rr
