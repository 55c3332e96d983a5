#pragma once

// A picture: a sprite (its content path; the renderer loads it), tinted by
// the colour, optionally drawn only in part (gauges, timers). Without a sprite
// it is a plain rectangle of its colour. A frame (a panel, a button) sets
// `border`: its sprite is then drawn in nine slices, the corners `border` of
// the sprite's own pixels shown as many units large at every size (never more
// than half the rect), the edges stretched along and the middle across, so a
// frame keeps its round corners and outline however large it is drawn.

#include <string>
#include <string_view>

#include "engine/core/AssetKinds.h"
#include "engine/ui/Graphic.h"

namespace rr {

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

// "none", "horizontal", "vertical", "radial360"; throws FieldError naming the
// choices for anything else.
FillMethod parseFillMethod(std::string_view name);
const char* fillMethodName(FillMethod method);

class Image : public Graphic {
public:
    SpriteHandle sprite;
    FillMethod fillMethod = FillMethod::None;
    float border = 0.0f;  // 0: the whole sprite stretched over the rect

    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1 (not-a-number reads as 0): a gauge never draws past its ends.
    void setFillAmount(float amount);
    void setSprite(SpriteHandle s) { sprite = std::move(s); }
    void setSprite(std::string path) { sprite.path = std::move(path); }

    static void describe(TypeBuilder<Image>& t) {
        t.inherit<Graphic>();
        t.field("sprite", &Image::sprite);
        t.field("border", &Image::border).range(0, 4096);
        t.property<std::string>(
            "fillMethod", [](const Image& i) { return std::string(fillMethodName(i.fillMethod)); },
            [](Image& i, std::string name) { i.fillMethod = parseFillMethod(name); });
        t.property<float>(
            "fillAmount", [](const Image& i) { return i.fillAmount(); },
            [](Image& i, float v) { i.setFillAmount(v); });
    }

private:
    float fillAmount_ = 1.0f;
};

}  // namespace rr
