// Registered fields and operations of the panels both level scenes share.

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/driving/GameplayManager.h"
#include "game/panels/CompletePanelScript.h"
#include "game/panels/FailPanelScript.h"
#include "game/panels/LevelPanels.h"
#include "game/panels/PausePanelScript.h"

namespace rr {

// Each string is the name a member is registered under, separate from the C++ name beside it, so
// renaming a member does not rename its entry.
void CompletePanelScript::describe(TypeBuilder<CompletePanelScript>& t) {
    using X = CompletePanelScript;
    t.field("gameManager", &X::gameManager)
        .field("parkingManager", &X::parkingManager)
        .field("sceneNo", &X::sceneNo)
        .field("nxtBtn", &X::nxtBtn)
        .field("levelCoins", &X::levelCoins)
        .field("seatBeltCoins", &X::seatBeltCoins)
        .field("totalCoins", &X::totalCoins);
    t.op("LevelCoinText", &X::LevelCoinText)
        .op("SeatBeltCoinText", &X::SeatBeltCoinText)
        .op("TotalCoinText", &X::TotalCoinText)
        .op("UpdateCoins", &X::UpdateCoins);
}

// No sceneNo here: the panel learns its scene from the two controller references through
// panelSceneOf.
void FailPanelScript::describe(TypeBuilder<FailPanelScript>& t) {
    using X = FailPanelScript;
    t.field("gameManager", &X::gameManager)
        .field("parkingManager", &X::parkingManager)
        .field("skipLvlBtn", &X::skipLvlBtn)
        .field("msgBox", &X::msgBox)
        .field("totalCoins", &X::totalCoins);
    // The operation MsgBox and the field msgBox differ only in case; the operation switches the
    // field's object on.
    t.op("MsgBox", &X::MsgBox).op("UpdateCoins", &X::UpdateCoins);
}

void PausePanelScript::describe(TypeBuilder<PausePanelScript>& t) {
    using X = PausePanelScript;
    // A sceneNo left at 0 is filled in by LevelPanels::awake when the panel sits under it and the
    // controller is of a known kind.
    t.field("gameManager", &X::gameManager)
        .field("parkingManager", &X::parkingManager)
        .field("sceneNo", &X::sceneNo)
        .field("skipLevelBtn", &X::skipLevelBtn)
        .field("controlsSettings", &X::controlsSettings)
        .field("buttonControl", &X::buttonControl)
        .field("steeringControl", &X::steeringControl)
        .field("autoGearBtn", &X::autoGearBtn)
        .field("manualGearBtn", &X::manualGearBtn)
        .field("controlsSelectedSprite", &X::controlsSelectedSprite)
        .field("controlsDeselectedSprite", &X::controlsDeselectedSprite)
        .field("selectedGearBtnSprite", &X::selectedGearBtnSprite)
        .field("deselectedGearBtnSprite", &X::deselectedGearBtnSprite);
    // ChangeControlSettings takes the button's number: 1 or 2 for the control layout, 3 or 4 for
    // the gear mode. The other two take nothing and only repaint.
    t.op("ChangeControlSettings", &X::ChangeControlSettings)
        .op("ControleBtnsSetting", &X::ControleBtnsSetting)
        .op("GearAutoManual", &X::GearAutoManual);
}

void LevelPanels::describe(TypeBuilder<LevelPanels>& t) {
    using X = LevelPanels;
    // The one reference the scene supplies; awake shares it with the panels below.
    t.field("controller", &X::controller);
    // These names match the strings given to forward, which looks for the same names on the
    // controller. Next and RatedUs take a number that is passed along.
    t.op("Next", &X::Next)
        .op("Restart", &X::Restart)
        .op("GoToMainMenu", &X::GoToMainMenu)
        .op("RatedUs", &X::RatedUs)
        .op("Resume", &X::Resume)
        .op("GiveHundredExtraCoins", &X::GiveHundredExtraCoins);
}

}  // namespace rr
