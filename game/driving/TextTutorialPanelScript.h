#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

// The test levels' introduction panel: title and statement, then the level's
// own page, then the continue control.
class TextTutorialPanelScript : public Component {
public:
    Ref<SceneObject> title;
    Ref<SceneObject> statement;
    Ref<SceneObject> continueBtn;
    std::vector<Ref<SceneObject>> TestUIPanels;  // one per test level: 6, 12, 18, 24

    void start() override;
    Sequence TestLoadingPanelActive();

    static void describe(TypeBuilder<TextTutorialPanelScript>& t);
};

}  // namespace rr
