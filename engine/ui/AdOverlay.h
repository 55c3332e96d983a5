#pragma once

// What the simulated ad SDK and its consent service draw over the game: the
// banners at the top and bottom edge, a full-screen test ad with its close
// control, and the consent form with its choices. The parts are authored UI
// objects on a canvas above every other; this component places and fills
// them each frame from the services' state, and its operations are what the
// overlay's buttons call.
//
// Banners never cover the driving controls: a banner is centred on its edge
// and narrowed to the free span between the on-screen controls (buttons,
// pedals, steering wheels, and panels marked `AdKeepClear`) that reach into
// its strip; where that span is narrower than the smallest banner (320 dp),
// it goes to the widest stretch of the edge between the controls instead,
// and where none is wide enough it is not drawn.

#include <string>

#include "engine/core/SceneObject.h"

namespace rr {

class AdSdk;
class BannerView;
class Canvas;
class ConsentService;
class Text;

class AdOverlay : public Component {
public:
    static constexpr float kMinBannerDp = 320.0f;
    // The banner label's largest type, in the overlay canvas's units.
    static constexpr int kBannerFontSize = 34;

    Ref<SceneObject> topBanner;
    Ref<SceneObject> bottomBanner;
    Ref<SceneObject> fullScreen;
    Ref<Text> fullScreenTitle;
    Ref<Text> fullScreenInfo;
    Ref<SceneObject> closeButton;
    Ref<Text> closeLabel;
    Ref<SceneObject> consentForm;

    // Whether a banner was narrowed or left out to keep the controls clear.
    bool topBannerClipped = false;
    bool bottomBannerClipped = false;

    void awake() override;
    void lateUpdate() override;

    // The overlay's buttons.
    void Close();
    void ClickAd();
    void Consent();
    void DoNotConsent();

    static void describe(TypeBuilder<AdOverlay>& t);

private:
    void placeBanner(const Ref<SceneObject>& part, const BannerView* banner, bool& clipped);
    // Writes the banner's kind and size into its label on one line (width
    // and height in canvas units).
    static void fitBannerLabel(Text& label, const char* kind, long widthDp, long heightDp,
                               float width, float height);
    void fillFullScreen(const AdSdk& sdk);
};

}  // namespace rr
