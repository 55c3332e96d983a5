#pragma once

// Press, release and drag bindings on any UI object (a pedal's pressed look,
// a drag that turns the garage camera). Each list runs like a button's click
// handlers. Only the kinds that have bindings are taken, so an object with
// press bindings alone still lets taps reach a button above it. Under a
// CanvasGroup that is not interactable nothing runs.

#include <functional>
#include <string>
#include <vector>

#include "engine/input/Shortcuts.h"
#include "engine/ui/PointerReceiver.h"
#include "engine/ui/UiCall.h"

namespace rr {

class PointerEvents : public Component, public PointerReceiver {
public:
    std::vector<UiCall> onPress;
    std::vector<UiCall> onRelease;
    std::vector<UiCall> onDrag;
    // The key or controller action that presses it while held ("horn", ...;
    // docs/controls.md lists them); empty for none.
    std::string shortcut;

    bool pressed() const { return pressed_; }

    bool takesPointer(PointerPhase phase) const override;
    void onPointer(const PointerEvent& event) override;
    void onDisable() override { pressed_ = false; }

    static void describe(TypeBuilder<PointerEvents>& t) {
        t.field("onPress", &PointerEvents::onPress)
            .field("onRelease", &PointerEvents::onRelease)
            .field("onDrag", &PointerEvents::onDrag)
            .property<std::string>(
                "shortcut", [](const PointerEvents& b) { return b.shortcut; },
                [](PointerEvents& b, std::string s) {
                    checkShortcutName(s);
                    b.shortcut = std::move(s);
                });
    }

private:
    bool pressed_ = false;
};

}  // namespace rr
