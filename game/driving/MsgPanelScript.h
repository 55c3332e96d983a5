#pragma once

#include <vector>

#include "engine/core/SceneObject.h"

namespace rr {

class GameplayManager;
class PlayerScript;

// The instruction message panel: shows the text chosen by the message zone
// on the frame it opens and ends the slow motion when it closes. While it is
// open the panels listed in `stepAside` are not drawn (their owners still
// switch them on and off); they show again, if still on, once it closes.
class MsgPanelScript : public Component {
public:
    Ref<GameplayManager> gp;
    Ref<PlayerScript> pscrit;
    std::vector<Ref<SceneObject>> msgPanelTexts;  // indexed by PlayerScript::textNo
    Ref<SceneObject> boundary;
    std::vector<Ref<SceneObject>> stepAside;

    void start() override;
    void onEnable() override;
    void onDisable() override;
    void ShowTextMsg();
    void HideTextMsg();
    void DeactivePanel();
    void ShowBoundary();
    void HideBoundary();

    static void describe(TypeBuilder<MsgPanelScript>& t);

private:
    void findPlayer();
    // Shows the chosen text once the zone that opened the panel has chosen it.
    void opened();
    void drawStepAside(bool drawn);
    // The text picked by the player's textNo, or null when out of range.
    SceneObject* currentText() const;
};

}  // namespace rr
