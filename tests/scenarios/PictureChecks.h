#pragma once

// A picture drawn much larger than it is blurs and stretches its outline and
// corners, and one drawn out of its own shape squeezes them: what is drawn so
// is a frame in nine slices. These find the pictures under a root that are
// drawn so without slices, at the screen size of the moment.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Assets.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiLayout.h"

namespace rr::test {

struct PictureRule {
    float larger = 1.25f;   // shown this many times its own size, either way
    float squeezed = 0.0f;  // its width to height this far off its own (0: not checked)
    std::function<bool(const Image&)> exempt;  // pictures that may be drawn so
};

// One line for each picture drawn so without slices, active or not.
inline std::vector<std::string> stretchedPictures(World& world, SceneObject& root,
                                                  const PictureRule& rule) {
    std::vector<std::string> found;
    Assets* assets = world.service<Assets>();
    if (!assets) return {"the world has no Assets service"};
    std::function<void(SceneObject&)> visit = [&](SceneObject& o) {
        const Image* image = o.getComponent<Image>();
        if (image && !image->sprite.empty() && image->border <= 0.0f &&
            !(rule.exempt && rule.exempt(*image))) {
            const ImageInfo& info = assets->sprite(image->sprite);
            const auto p = placeUi(o);
            const glm::vec2 shown =
                p ? p->canvasBounds().size() * p->canvas->scaleFactor() : glm::vec2(0.0f);
            const float w = static_cast<float>(info.width), h = static_cast<float>(info.height);
            const bool larger = shown.x > rule.larger * w || shown.y > rule.larger * h;
            const float shape = shown.y > 0.0f && h > 0.0f ? (shown.x / shown.y) / (w / h) : 1.0f;
            const bool squeezed = rule.squeezed > 0.0f && (shape > 1.0f + rule.squeezed ||
                                                           shape < 1.0f / (1.0f + rule.squeezed));
            if (larger || squeezed)
                found.push_back(
                    fmt::format("{} draws {} ({} x {}) at {:.0f} x {:.0f} without slices", o.path(),
                                image->sprite.path, info.width, info.height, shown.x, shown.y));
        }
        for (const auto& c : o.children()) visit(*c);
    };
    visit(root);
    return found;
}

}  // namespace rr::test
