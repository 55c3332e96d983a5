#pragma once

// What images and text labels share: a colour, whether the pointer can hit
// them, and the component's own enabled flag (a disabled graphic is neither
// drawn nor hit; it is also a field here so scripts can read and set it).

#include "engine/core/Component.h"

namespace rr {

class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    // The colour with the alpha of the CanvasGroups above applied.
    Color effectiveColor() const;
    // Drawn and able to catch the pointer.
    bool catchesPointer() const { return raycastTarget && isActiveAndEnabled(); }

    static void describe(TypeBuilder<Graphic>& t) {
        t.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
        t.property<bool>(
            "enabled", [](const Graphic& g) { return g.enabled(); },
            [](Graphic& g, bool on) { g.setEnabled(on); });
    }
};

}  // namespace rr
