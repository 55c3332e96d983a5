#pragma once

// Switches its own object on and off from a button or an animation event: a
// panel's close button, say, where the panel's own logic leaves closing to the
// wiring.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace rr {

class ObjectSwitch : public Component {
public:
    void Show() { object().setActive(true); }
    void Hide() { object().setActive(false); }
    void Toggle() { object().setActive(!object().activeSelf()); }

    static void describe(TypeBuilder<ObjectSwitch>& t) {
        t.op("Show", &ObjectSwitch::Show)
            .op("Hide", &ObjectSwitch::Hide)
            .op("Toggle", &ObjectSwitch::Toggle);
    }
};

}  // namespace rr
