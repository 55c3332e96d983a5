#pragma once

// Settings for a whole subtree: its alpha multiplies every graphic below (UI
// fades through it), `interactable` false makes every button and control below
// ignore the pointer (they still catch it), `blocksRaycasts` false lets the
// pointer through to whatever is behind. A disabled group has no effect; one
// with ignoreParentGroups starts afresh.

#include "engine/core/Component.h"

namespace rr {

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    static void describe(TypeBuilder<CanvasGroup>& t) {
        t.field("alpha", &CanvasGroup::alpha)
            .field("interactable", &CanvasGroup::interactable)
            .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
            .field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    }
};

}  // namespace rr
