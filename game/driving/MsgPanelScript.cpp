#include "game/driving/MsgPanelScript.h"

#include "engine/core/World.h"
#include "engine/ui/CanvasGroup.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/PlayerScript.h"

namespace rr {

// The panel opens only once a car is in the level, so both are there to find.
void MsgPanelScript::start() { findPlayer(); }

void MsgPanelScript::findPlayer() {
    if (auto* g = world().findObjectOfType<GameplayManager>()) gp = g;
    // The spawned car's rule detection is the controller's; car templates
    // left in the scene carry a PlayerScript too.
    if (GameplayManager* g = gp.get(); g && g->player)
        pscrit = g->player;
    else if (auto* p = world().findObjectOfType<PlayerScript>())
        pscrit = p;
}

// The message zone switches the panel on before it picks the text: the text
// comes on in this frame's delayed calls, before anything is drawn.
void MsgPanelScript::onEnable() {
    drawStepAside(false);
    invoke(&MsgPanelScript::opened, 0.0f);
}

void MsgPanelScript::onDisable() {
    cancelInvoke(&MsgPanelScript::opened);
    drawStepAside(true);
}

void MsgPanelScript::opened() {
    if (!object().activeInHierarchy()) return;
    if (!pscrit) findPlayer();
    ShowTextMsg();
}

void MsgPanelScript::drawStepAside(bool drawn) {
    for (const Ref<SceneObject>& r : stepAside) {
        SceneObject* o = r.get();
        if (!o) continue;
        auto* group = o->getComponent<CanvasGroup>();
        if (!group && drawn) continue;
        if (!group) group = &o->addComponent<CanvasGroup>();
        group->alpha = drawn ? 1.0f : 0.0f;
    }
}

SceneObject* MsgPanelScript::currentText() const {
    const PlayerScript* p = pscrit.get();
    if (!p || p->textNo < 0 || static_cast<size_t>(p->textNo) >= msgPanelTexts.size())
        return nullptr;
    return msgPanelTexts[static_cast<size_t>(p->textNo)].get();
}

void MsgPanelScript::ShowTextMsg() {
    if (SceneObject* text = currentText()) text->setActive(true);
}

void MsgPanelScript::HideTextMsg() {
    if (SceneObject* text = currentText()) text->setActive(false);
    // The message zone slowed the game down while the text was up.
    world().setTimeScale(1.0f);
}

void MsgPanelScript::DeactivePanel() {
    if (GameplayManager* g = gp.get(); g && g->msgPanel) g->msgPanel->setActive(false);
}

void MsgPanelScript::ShowBoundary() {
    if (boundary) boundary->setActive(true);
}

void MsgPanelScript::HideBoundary() {
    if (boundary) boundary->setActive(false);
}

}  // namespace rr
