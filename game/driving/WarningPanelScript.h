#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// The texts of the driving screen's warning panel; the timed warnings switch
// them on and off. No behaviour of its own.
class WarningPanelScript : public Component {
public:
    Ref<SceneObject> reduceSpeedTxt;
    Ref<SceneObject> noParkingTxt;
    Ref<SceneObject> bicycleLaneTxt;
    Ref<SceneObject> busLaneTxt;

    static void describe(TypeBuilder<WarningPanelScript>& t) {
        t.field("reduceSpeedTxt", &WarningPanelScript::reduceSpeedTxt)
            .field("noParkingTxt", &WarningPanelScript::noParkingTxt)
            .field("bicycleLaneTxt", &WarningPanelScript::bicycleLaneTxt)
            .field("busLaneTxt", &WarningPanelScript::busLaneTxt);
    }
};

}  // namespace rr
