#pragma once

// The names a UI element's `shortcut` may carry: the key and controller
// actions that press it (docs/controls.md says which keys). Escape presses
// "pause" or "back", whichever is on top.

#include <array>
#include <string>
#include <string_view>

#include "engine/core/TypeRegistry.h"

namespace rr {

inline constexpr std::array<std::string_view, 9> kShortcutNames = {
    "horn", "indicatorLeft", "indicatorRight", "hazard", "seatbelt",
    "gear", "pause",         "back",           "camera"};

// Empty (no shortcut) or one of the names; throws FieldError listing them.
inline void checkShortcutName(std::string_view name) {
    if (name.empty()) return;
    for (std::string_view n : kShortcutNames)
        if (n == name) return;
    std::string known;
    for (std::string_view n : kShortcutNames) (known += known.empty() ? "" : ", ") += n;
    throw FieldError("unknown shortcut '" + std::string(name) + "' (" + known + ", or empty)");
}

}  // namespace rr
