#pragma once

#include "engine/core/TypeRegistry.h"

namespace rr {

// Registers the UI component types under the names content uses: Canvas,
// RectTransform, Image, Text, Button, CanvasGroup, PointerEvents,
// ControlButton, SteeringWheel.
void registerUiTypes(TypeRegistry& registry);

}  // namespace rr
