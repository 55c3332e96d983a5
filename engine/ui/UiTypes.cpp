/*
 * Ties UI component classes to the names content refers to them by, through one function that
 * fills the registry it is given.
 */
#include "engine/ui/UiTypes.h"

#include "engine/ui/AdKeepClear.h"
#include "engine/ui/AdOverlay.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/ObjectSwitch.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/SteeringWheel.h"
#include "engine/ui/Text.h"

namespace rr {

void registerUiTypes(TypeRegistry& registry) {
    // A name here has to stay as it is when a class is renamed, or content using it no longer
    // finds the type. A new component needs its line here and its header above.
    registry.add<Canvas>("Canvas");
    registry.add<RectTransform>("RectTransform");
    registry.add<Image>("Image");
    registry.add<Text>("Text");
    registry.add<Button>("Button");
    registry.add<AdOverlay>("AdOverlay");
    registry.add<AdKeepClear>("AdKeepClear");
    registry.add<CanvasGroup>("CanvasGroup");
    registry.add<PointerEvents>("PointerEvents");
    registry.add<ControlButton>("ControlButton");
    registry.add<SteeringWheel>("SteeringWheel");
    registry.add<WheelGrip>("WheelGrip");
    registry.add<ObjectSwitch>("ObjectSwitch");
    registry.add<GridLayout>("GridLayout");
    registry.add<ScrollRect>("ScrollRect");
}

}  // namespace rr
