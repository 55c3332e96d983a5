/*
 * Sets up the level failed panel: hides the skip button on the last level, otherwise schedules the
 * message box, and shows the stored coin balance.
 */
#include "game/panels/FailPanelScript.h"

#include "game/panels/PanelScene.h"
#include "game/startup/SavedGame.h"

namespace rr {

void FailPanelScript::start() {
    const PanelScene scene = panelSceneOf(gameManager, parkingManager);
    if (scene.known()) {
        // There is nothing to skip to from the last level.
        if (scene.lastLevel()) {
            if (skipLvlBtn) skipLvlBtn->setActive(false);
        } else {
            invoke(&FailPanelScript::MsgBox, 2.0f);
        }
    }
    // Outside the check, so the balance shows even when no controller is known.
    UpdateCoins();
}

void FailPanelScript::MsgBox() {
    if (msgBox) msgBox->setActive(true);
}

void FailPanelScript::UpdateCoins() {
    showNumber(totalCoins, savedGame(*this).getInt(keys::kTotalPoints));
}

}  // namespace rr
