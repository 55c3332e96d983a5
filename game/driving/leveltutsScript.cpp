/*
 * Sets the panel animator's "start" flag on and off and passes a skip request to the
 * GameplayManager.
 */
#include "game/driving/leveltutsScript.h"

#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "game/driving/GameplayManager.h"

namespace rr {

void leveltutsScript::start() {
    // A manager found here replaces any GM already set; otherwise GM is kept.
    if (auto* g = world().findObjectOfType<GameplayManager>()) GM = g;
}

void leveltutsScript::activatepanel() {
    if (Animator* a = panelanim.get()) a->setBool("start", true);
}

void leveltutsScript::deactivatePanel() {
    if (Animator* a = panelanim.get()) a->setBool("start", false);
}

void leveltutsScript::CalledskipTutorial() {
    if (GameplayManager* g = GM.get()) g->skipTutorial();
}

}  // namespace rr
