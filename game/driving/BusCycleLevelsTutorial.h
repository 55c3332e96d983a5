#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class GameplayManager;

// The bus and bicycle lane tutorial panel's texts.
class BusCycleLevelsTutorial : public Component {
public:
    Ref<GameplayManager> gp;

    void start() override;
    void ActivateBusCyclePanelText();
    void DeactiveBusCyclePanelText();
    void DeactiveBusCyclePanel();

    static void describe(TypeBuilder<BusCycleLevelsTutorial>& t);
};

}  // namespace rr
