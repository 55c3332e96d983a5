#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class GameplayManager;
class PlayerScript;

// The instruction message panel: shows the text chosen by the message zone
// and ends the slow motion when it closes.
class MsgPanelScript : public Component {
public:
    Ref<GameplayManager> gp;
    Ref<PlayerScript> pscrit;
    std::vector<Ref<SceneObject>> msgPanelTexts;  // indexed by PlayerScript::textNo
    Ref<SceneObject> boundary;

    void start() override;
    void ShowTextMsg();
    void HideTextMsg();
    void DeactivePanel();
    void ShowBoundary();
    void HideBoundary();

    static void describe(TypeBuilder<MsgPanelScript>& t);

private:
    // The text picked by the player's textNo, or null when out of range.
    SceneObject* currentText() const;
};

}  // namespace rr
