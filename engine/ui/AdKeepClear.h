#pragma once

// Marks an on-screen panel that the ad banners keep clear of, as they do the
// controls: the level's number and points in the corner, which a banner
// reaching across the top edge would otherwise hide.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace rr {

class AdKeepClear : public Component {
public:
    static void describe(TypeBuilder<AdKeepClear>&) {}
};

}  // namespace rr
