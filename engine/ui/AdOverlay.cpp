/*
 * Draws the simulated ads and the consent form by copying the state of the ad SDK and consent
 * service into scene objects. lateUpdate polls both services, so visibility, texts and banner
 * geometry are worked out afresh each time instead of being kept up by events. Banner placement
 * works in screen pixels, avoids controls on other canvases and converts to canvas units at the
 * end. Taps go the other way: the button handlers only tell the service, and the change shows at a
 * later lateUpdate.
 */
#include "engine/ui/AdOverlay.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/services/AdSdk.h"
#include "engine/services/ConsentService.h"
#include "engine/ui/AdKeepClear.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SteeringWheel.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiSystem.h"

namespace rr {

void AdOverlay::describe(TypeBuilder<AdOverlay>& t) {
    t.field("topBanner", &AdOverlay::topBanner)
        .field("bottomBanner", &AdOverlay::bottomBanner)
        .field("fullScreen", &AdOverlay::fullScreen)
        .field("fullScreenTitle", &AdOverlay::fullScreenTitle)
        .field("fullScreenInfo", &AdOverlay::fullScreenInfo)
        .field("closeButton", &AdOverlay::closeButton)
        .field("closeLabel", &AdOverlay::closeLabel)
        .field("consentForm", &AdOverlay::consentForm)
        .field("topBannerClipped", &AdOverlay::topBannerClipped)
        .field("bottomBannerClipped", &AdOverlay::bottomBannerClipped);
    t.op("Close", &AdOverlay::Close)
        .op("ClickAd", &AdOverlay::ClickAd)
        .op("Consent", &AdOverlay::Consent)
        .op("DoNotConsent", &AdOverlay::DoNotConsent);
}

namespace {

// Counts characters by skipping UTF-8 continuation bytes, whose top two bits are 10. The middle
// dot takes two bytes but counts once, so "Test Ad · 320 x 50" is 18 characters in 19 bytes.
size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

struct PixelRect {
    float x0, y0, x1, y1;  // screen pixels, y down
};

// Screen rects of the on-screen controls (and the panels marked to keep
// clear) outside the overlay's own canvas.
std::vector<PixelRect> controlRects(const World& world, const Canvas* own, glm::vec2 screen) {
    std::vector<PixelRect> out;
    walkUi(world, [&](const UiNode& node) {
        // The overlay's own buttons must not push its banners aside.
        if (&node.canvas == own) return;
        SceneObject& o = node.object;
        const bool control = o.getComponent<ControlButton>() || o.getComponent<SteeringWheel>() ||
                             o.getComponent<Button>() || o.getComponent<AdKeepClear>();
        if (!control) return;
        const UiRect b = node.placement.canvasBounds();
        // Either axis may change direction between canvas and screen, so the corners are sorted
        // below to keep x0 <= x1 and y0 <= y1.
        const glm::vec2 a = node.canvas.canvasToScreen(b.min);
        const glm::vec2 c = node.canvas.canvasToScreen(b.max);
        PixelRect r{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
        // A full-screen catcher is a backdrop, not a control to keep clear.
        if (r.x1 - r.x0 > screen.x * 0.5f && r.y1 - r.y0 > screen.y * 0.5f) return;
        out.push_back(r);
    });
    return out;
}

}  // namespace

// Everything starts hidden; lateUpdate shows what the services call for.
void AdOverlay::awake() {
    setActive(topBanner, false);
    setActive(bottomBanner, false);
    setActive(fullScreen, false);
    setActive(consentForm, false);
}

void AdOverlay::placeBanner(const Ref<SceneObject>& part, const BannerView* banner, bool& clipped) {
    SceneObject* o = part.get();
    if (!o) return;
    const Canvas* canvas = rootCanvasOf(*o);
    const UiSystem* ui = world().service<UiSystem>();
    const Device* device = world().service<Device>();
    // A banner that is not on screen is hidden and does not count as clipped.
    if (!banner || !banner->onScreen() || !canvas || !ui) {
        setActive(part, false);
        clipped = false;
        return;
    }
    const glm::vec2 screen = ui->screenSize();
    // At 160 dpi one dp is one pixel, so the fallback makes the two units equal.
    const float dpi = device ? device->profile().dpi : 160.0f;
    const BannerRect r =
        banner->rectOn(static_cast<int>(screen.x), static_cast<int>(screen.y), dpi);
    // Where the banner goes along its edge: centred as far as the controls in
    // its strip allow; where that leaves less than the smallest banner, the
    // widest stretch of the edge between the controls. A layout that crowds
    // the middle of the edge (the indicator buttons by the gauge) keeps its
    // banner beside its controls, never over them.
    const float centre = screen.x * 0.5f;
    // Half the width the banner may have while staying centred; each control beside the centre can
    // only shrink it. On a 1920 pixel screen a 1000 pixel banner starts at 500; a control spanning
    // 100 to 600 cuts that to 360, giving a 720 pixel banner from 600 to 1320.
    float half = r.width * 0.5f;
    bool blocked = false;
    std::vector<std::pair<float, float>> taken;
    for (const PixelRect& c : controlRects(world(), canvas, screen)) {
        if (c.y1 <= r.y || c.y0 >= r.y + r.height) continue;  // not in the strip
        // Every control in the strip is kept, including those that did not narrow the centred
        // banner, because the search for a free stretch below needs them all.
        taken.emplace_back(c.x0, c.x1);
        if (c.x0 <= centre && c.x1 >= centre)
            blocked = true;
        else
            half = std::min(half, c.x1 < centre ? centre - c.x1 : c.x0 - centre);
    }
    const float minWidth = kMinBannerDp * dpi / 160.0f;
    float left = centre - half, width = blocked ? 0.0f : half * 2.0f;
    // Sweeps the controls from left to right for the widest free stretch. from is the furthest
    // right edge so far, so overlapping controls leave no false gap. On a 1000 pixel edge with
    // controls at 400 to 600 and 450 to 500, the stretches are 0 to 400 and 600 to 1000; on a tie
    // the left one wins.
    if (width < minWidth) {
        std::sort(taken.begin(), taken.end());
        float from = 0.0f, bestFrom = 0.0f, bestTo = 0.0f;
        auto consider = [&](float to) {
            if (to - from > bestTo - bestFrom) bestFrom = from, bestTo = to;
        };
        for (const auto& [x0, x1] : taken) {
            consider(std::min(x0, screen.x));
            from = std::max(from, x1);
        }
        consider(screen.x);
        // A wide stretch does not make the banner wider than the size it asked for.
        const float stretch = std::min(bestTo - bestFrom, static_cast<float>(r.width));
        // The centred place is given up only for a gain of more than half a pixel.
        if (stretch > width + 0.5f) {
            width = stretch;
            // Against the screen's edge where the stretch reaches it, else in its middle.
            left = bestFrom <= 0.0f     ? 0.0f
                   : bestTo >= screen.x ? screen.x - stretch
                                        : (bestFrom + bestTo - stretch) * 0.5f;
        }
    }
    // Set before the check for the smallest width, so a banner squeezed out altogether is hidden
    // but still reported as clipped. The half pixel absorbs rounding.
    clipped = width < r.width - 0.5f;
    if (width < minWidth) {
        setActive(part, false);
        return;
    }
    // Rounded down so that the banner does not grow into a neighbouring control.
    width = std::floor(width);
    setActive(part, true);
    const float scale = canvas->scaleFactor();
    if (RectTransform* rt = o->getComponent<RectTransform>()) {
        const bool top = banner->position() == AdPosition::Top;
        // Anchor and pivot sit at the middle of the banner's own edge, so the position below is
        // the offset of the banner's centre from the screen's centre. A banner from 0 to 400 on a
        // 1000 pixel screen gets -300 pixels, or -150 units at a scale factor of 2.
        rt->anchorMin = rt->anchorMax = {0.5f, top ? 1.0f : 0.0f};
        rt->pivot = {0.5f, top ? 1.0f : 0.0f};
        rt->anchoredPosition = {(left + width * 0.5f - centre) / scale, 0.0f};
        rt->sizeDelta = {width / scale, static_cast<float>(r.height) / scale};
    }
    // The label states the width the banner really got, converted back to dp, not the width it
    // asked for.
    if (Text* label = o->getComponentInChildren<Text>(true))
        fitBannerLabel(*label, banner->size() == BannerSize::Smart ? "smart" : "adaptive",
                       std::lround(width * 160.0f / dpi), std::lround(r.height * 160.0f / dpi),
                       width / scale, static_cast<float>(r.height) / scale);
}

void AdOverlay::fitBannerLabel(Text& label, const char* kind, long widthDp, long heightDp,
                               float width, float height) {
    // The label stays on one line: the longest form that fits the banner at a
    // readable size, else the shortest. Widths are estimated from the font's
    // average glyph (about half an em; digits are wider, spaces narrower).
    constexpr float kEm = 0.5f;
    constexpr int kMinFont = 14;
    constexpr int kReadableFont = 24;
    // The font takes at most 55 percent of the banner's height: 50 units high allows 27, unless
    // kBannerFontSize is lower. Very low banners still get kMinFont.
    const int tallest =
        std::max(kMinFont, std::min(kBannerFontSize, static_cast<int>(height * 0.55f)));
    // Ordered from longest to shortest, as the loop takes the first that fits. The last one is the
    // fallback and is recognised by its index 3, so adding or removing a form means changing that
    // index too.
    const std::string forms[] = {
        fmt::format("Test Ad  ·  {} banner  {} x {} dp", kind, widthDp, heightDp),
        fmt::format("Test Ad · {} {} x {} dp", kind, widthDp, heightDp),
        fmt::format("Test Ad · {} x {}", widthDp, heightDp),
        std::string("Test Ad"),
    };
    const float room = std::max(0.0f, width - 12.0f);
    for (const std::string& form : forms) {
        const int chars = std::max<int>(static_cast<int>(utf8Length(form)), 1);
        // The font size at which this form would just fill the room. With 348 units, a 37
        // character form fits at 18 and a 27 character one at 25, so where 24 is required the
        // second is taken. A banner too low for 24 only asks for its own tallest size.
        const int fits = static_cast<int>(room / (kEm * static_cast<float>(chars)));
        if (fits >= std::min(kReadableFont, tallest) || &form == &forms[3]) {
            label.text = form;
            label.fontSize = std::max(kMinFont, std::min(tallest, fits));
            // One line whatever the estimate said: the renderer shrinks it to fit.
            label.wrap = false;
            label.minFontSize = kMinFont - 4;
            return;
        }
    }
}

void AdOverlay::fillFullScreen(const AdSdk& sdk) {
    const FullScreenAd* ad = sdk.showing();
    setActive(fullScreen, ad != nullptr);
    if (!ad) return;
    const AdTiming timing = adTimingOf(ad->format());
    const double shown = sdk.showingSeconds();
    const char* kind = ad->format() == AdFormat::RewardedInterstitial ? "Rewarded ad"
                       : ad->format() == AdFormat::AppOpen            ? "App-open ad"
                                                                      : "Interstitial ad";
    if (Text* t = fullScreenTitle.get()) t->text = fmt::format("Test Ad  ·  {}", kind);
    if (Text* t = fullScreenInfo.get()) {
        // Rounded up, so 4.2 seconds left shows as 5, and 0 appears only once the full length has
        // been shown.
        const int left = static_cast<int>(std::ceil(std::max(0.0, timing.length - shown)));
        if (ad->format() == AdFormat::RewardedInterstitial)
            t->text = left > 0 ? fmt::format("Watch to the end for your reward: {} s", left)
                               : std::string("Reward earned. You can close the ad.");
        else
            t->text = left > 0 ? fmt::format("This test ad ends in {} s", left)
                               : std::string("The ad has ended.");
    }
    // The SDK decides when the ad may be closed; the countdown above does not control it.
    setActive(closeButton, sdk.closeControlShown());
    // Warns about losing the reward only while a rewarded ad is still short of its full length.
    if (Text* t = closeLabel.get())
        t->text = ad->format() == AdFormat::RewardedInterstitial && shown < timing.length
                      ? "Close (no reward)"
                      : "Close  X";
}

void AdOverlay::lateUpdate() {
    const AdSdk* sdk = world().service<AdSdk>();
    const BannerView* top = nullptr;
    const BannerView* bottom = nullptr;
    if (sdk) {
        // There is one slot for each edge: if several banners are on screen at the same edge, the
        // last in the list is shown.
        for (const auto& b : sdk->banners()) {
            if (!b->onScreen()) continue;
            (b->position() == AdPosition::Top ? top : bottom) = b.get();
        }
        fillFullScreen(*sdk);
    } else {
        setActive(fullScreen, false);
    }
    // Without an SDK both pointers are null, which hides the banners and clears their clipped
    // flags.
    placeBanner(topBanner, top, topBannerClipped);
    placeBanner(bottomBanner, bottom, bottomBannerClipped);
    const ConsentService* consent = world().service<ConsentService>();
    setActive(consentForm, consent && consent->formShowing());
}

// Hides nothing itself: the ad goes away when lateUpdate finds that the SDK no longer shows one.
void AdOverlay::Close() {
    if (AdSdk* sdk = world().service<AdSdk>()) sdk->tapClose();
}

void AdOverlay::ClickAd() {
    if (AdSdk* sdk = world().service<AdSdk>()) sdk->click();
}

// Both consent buttons pass an answer to the service, and the form closes once formShowing() turns
// false. Without a consent service the tap does nothing.
void AdOverlay::Consent() {
    if (ConsentService* c = world().service<ConsentService>()) c->answer(true);
}

void AdOverlay::DoNotConsent() {
    if (ConsentService* c = world().service<ConsentService>()) c->answer(false);
}

}  // namespace rr
