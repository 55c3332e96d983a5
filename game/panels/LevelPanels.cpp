/*
 * Connects the shared panels to whichever level controller the scene names. On waking it works out
 * whether that controller is for driving or parking and gives it to the panels left without one.
 * After that each button method goes through forward, which calls the controller's operation by
 * name. The controller must be set before awake for the panels to receive it, while forward reads
 * it afresh at each press.
 */
#include "game/panels/LevelPanels.h"

#include <vector>

#include "engine/core/Log.h"
#include "engine/ui/UiCall.h"
#include "game/driving/GameplayManager.h"
#include "game/panels/CompletePanelScript.h"
#include "game/panels/FailPanelScript.h"
#include "game/panels/ParkingPanelHost.h"
#include "game/panels/PausePanelScript.h"

namespace rr {

namespace {

// Gives a panel the scene's controller unless the scene set one itself.
template <typename Panel>
void wire(Panel& panel, GameplayManager* driving, Component* parking) {
    // One reference already set leaves both alone: adding the other kind would make panelSceneOf
    // see two controllers and report None.
    if (!panel.gameManager && !panel.parkingManager) {
        if (driving) panel.gameManager = Ref<GameplayManager>(driving);
        if (parking) panel.parkingManager = Ref<Component>(parking);
    }
}

}  // namespace

void LevelPanels::awake() {
    Component* c = controller.get();
    if (!c) {
        logWarning("LevelPanels on '{}': no level controller is set; its buttons do nothing",
                   object().path());
        return;
    }
    auto* driving = dynamic_cast<GameplayManager*>(c);
    // Kept as a Component because the panels hold it that way; the cast only tests for the
    // interface.
    Component* parking = dynamic_cast<ParkingPanelHost*>(c) ? c : nullptr;
    const int sceneNo = driving ? 1 : parking ? 2 : 0;
    for (CompletePanelScript* p : object().getComponentsInChildren<CompletePanelScript>(true))
        wire(*p, driving, parking);
    for (FailPanelScript* p : object().getComponentsInChildren<FailPanelScript>(true))
        wire(*p, driving, parking);
    for (PausePanelScript* p : object().getComponentsInChildren<PausePanelScript>(true)) {
        wire(*p, driving, parking);
        // A scene number given beforehand stays; 0 means none was given.
        if (p->sceneNo == 0) p->sceneNo = sceneNo;
    }
}

void LevelPanels::forward(const char* op, std::optional<int32_t> arg) {
    Component* c = controller.get();
    if (!c) return;
    // A FieldError from the call ends as a warning here instead of passing out through the button
    // press.
    try {
        runCalls({UiCall::bind(*c, op, arg)}, *this, op);
    } catch (const FieldError& e) {
        logWarning("LevelPanels on '{}': {}", object().path(), e.what());
    }
}

void LevelPanels::Next(int a) {
    forward("Next", a);
}

void LevelPanels::Restart() {
    forward("Restart");
}

void LevelPanels::GoToMainMenu() {
    forward("GoToMainMenu");
}

void LevelPanels::RatedUs(int a) {
    forward("RatedUs", a);
}

void LevelPanels::Resume() {
    forward("Resume");
}

void LevelPanels::GiveHundredExtraCoins() {
    forward("GiveHundredExtraCoins");
}

}  // namespace rr
