/*
 * Shows and changes the stored control layout and gear mode. ChangeControlSettings writes a choice
 * to the saved game, then ControleBtnsSetting or GearAutoManual reads it back and repaints the
 * buttons, so the pictures follow the store. start runs both repaints so that the panel opens on
 * the current choices, and hides the skip button on the last level.
 */
#include "game/panels/PausePanelScript.h"

#include "engine/ui/Image.h"
#include "game/panels/PanelScene.h"
#include "game/startup/SavedGame.h"

namespace rr {

namespace {

void setPicture(const Ref<Image>& image, const SpriteHandle& sprite) {
    if (Image* i = image.get()) i->setSprite(sprite);
}

}  // namespace

void PausePanelScript::start() {
    const PanelScene scene = panelSceneOf(gameManager, parkingManager);
    if (scene.lastLevel() && skipLevelBtn) skipLevelBtn->setActive(false);
    ControleBtnsSetting();
    GearAutoManual();
}

// The choices are only stored here; Resume applies them to the car.
void PausePanelScript::ChangeControlSettings(int a) {
    Store& store = savedGame(*this);
    if (a == 3 || a == 4) {
        const int32_t autoGear = store.getInt(keys::kAutoGear);
        // Stored 0 pairs with button 3 and stored 1 with button 4: with 1 stored, pressing 4 ends
        // here and pressing 3 goes on to store 0.
        if (a == autoGear + 3) return;  // already the chosen gear mode
        if (autoGear != 0) {
            store.setInt(keys::kAutoGear, 0);
        } else {
            store.setInt(keys::kAutoGear, 1);
            // Leaving the semi-automatic mode starts from the forward gear.
            if (sceneNo == 2) {
                // Null when the reference is unset or not a parking controller; the gear choice is
                // stored all the same.
                if (ParkingPanelHost* pm = parkingHostOf(parkingManager))
                    pm->setPanelGearBool(true);
            } else if (sceneNo == 1) {
                if (GameplayManager* gm = gameManager.get()) gm->gearBool = true;
            }
        }
        GearAutoManual();
    } else if (a == 1 || a == 2) {
        const int32_t controls = store.getInt(keys::kControlSettings);
        if (a == controls) return;
        store.setInt(keys::kControlSettings, controls == 1 ? 2 : 1);
        ControleBtnsSetting();
    }
}

void PausePanelScript::ControleBtnsSetting() {
    Store& store = savedGame(*this);
    // The steering mode drives with the wheel only: no layout to choose.
    if (store.getInt(keys::kMode) == 3) {
        if (controlsSettings) controlsSettings->setActive(false);
        return;
    }
    // Any stored value other than 1 shows as steering.
    const bool buttons = store.getInt(keys::kControlSettings) == 1;
    setPicture(buttonControl, buttons ? controlsSelectedSprite : controlsDeselectedSprite);
    setPicture(steeringControl, buttons ? controlsDeselectedSprite : controlsSelectedSprite);
}

void PausePanelScript::GearAutoManual() {
    const int32_t autoGear = savedGame(*this).getInt(keys::kAutoGear);
    // A value outside 0 and 1 leaves both pictures as they are.
    if (autoGear != 0 && autoGear != 1) return;
    const bool automatic = autoGear == 0;
    setPicture(autoGearBtn, automatic ? selectedGearBtnSprite : deselectedGearBtnSprite);
    setPicture(manualGearBtn, automatic ? deselectedGearBtnSprite : selectedGearBtnSprite);
}

}  // namespace rr
