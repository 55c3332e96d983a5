#pragma once

// A button: a tap (press and release on it) runs its click handlers in order
// while it is interactable. A button that is not interactable still catches
// taps, so they do not reach what is behind or above it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/Shortcuts.h"
#include "engine/ui/PointerReceiver.h"
#include "engine/ui/UiCall.h"

namespace rr {

class Button : public Component, public PointerReceiver {
public:
    bool interactable = true;
    std::vector<UiCall> onClick;
    // The key or controller action that clicks it ("gear", "pause", ...;
    // docs/controls.md lists them); empty for none.
    std::string shortcut;
    // Keys and controllers can move the focus onto it (UiFocus); the one
    // marked focusFirst takes the focus when its panel comes up.
    bool focusable = true;
    bool focusFirst = false;

    // Interactable itself, under interactable CanvasGroups, and active and enabled.
    bool isInteractable() const;
    // Held down by the pointer right now.
    bool pressed() const { return pressed_; }
    // What a tap does; nothing when not interactable. Returns whether it clicked.
    bool click();

    void setHandlers(std::vector<UiCall> calls) { onClick = std::move(calls); }
    void clearHandlers() { onClick.clear(); }
    void addHandler(UiCall call) { onClick.push_back(std::move(call)); }
    // This very component's operation; throws FieldError when it does not fit.
    void addHandler(Component& target, std::string op, std::optional<int32_t> arg = {}) {
        addHandler(UiCall::bind(target, std::move(op), arg));
    }
    void addHandler(std::function<void()> fn, std::string label = "callback") {
        addHandler(UiCall::code(std::move(fn), std::move(label)));
    }

    bool takesPointer(PointerPhase phase) const override;
    void onPointer(const PointerEvent& event) override;
    void onDisable() override { pressed_ = false; }

    static void describe(TypeBuilder<Button>& t) {
        t.field("interactable", &Button::interactable)
            .field("onClick", &Button::onClick)
            .field("focusable", &Button::focusable)
            .field("focusFirst", &Button::focusFirst)
            .property<std::string>(
                "shortcut", [](const Button& b) { return b.shortcut; },
                [](Button& b, std::string s) {
                    checkShortcutName(s);
                    b.shortcut = std::move(s);
                });
    }

private:
    bool pressed_ = false;
};

}  // namespace rr
