/*
 * Switches the parts of the lane tutorial panel on and off through the GameplayManager found at
 * start. The methods do nothing while there is no manager, and missing panels or children are
 * skipped.
 */
#include "game/driving/BusCycleLevelsTutorial.h"

#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "game/driving/GameplayManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

void setChild(SceneObject* parent, size_t index, bool active) {
    if (!parent) return;
    if (SceneObject* c = parent->child(index)) c->setActive(active);
}

}  // namespace

void BusCycleLevelsTutorial::start() {
    // A manager already set in gp is kept when the search finds none.
    if (auto* g = world().findObjectOfType<GameplayManager>()) gp = g;
}

// Child 0 explains bus lanes (level 22), child 1 bicycle lanes (level 19).
void BusCycleLevelsTutorial::ActivateBusCyclePanelText() {
    GameplayManager* g = gp.get();
    if (!g) return;
    // The level comes from the saved game, not from the manager's currentLevel. Any level other
    // than 22 and 19 selects child 2.
    const int32_t level = savedGame(*this).getInt(keys::kCurrentLevel);
    const size_t k = level == 22 ? 0 : level == 19 ? 1 : 2;
    setChild(g->busCycleTutPanel.get(), k, true);
}

void BusCycleLevelsTutorial::DeactiveBusCyclePanelText() {
    GameplayManager* g = gp.get();
    if (!g) return;
    setChild(g->busCycleTutPanel.get(), 0, false);
    if (Button* skip = g->skipBusCycleLvlTutBtn.get()) {
        // The button's first child holds two faces; this shows face 1 in place of face 0.
        SceneObject* face = skip->object().child(0);
        setChild(face, 1, true);
        setChild(face, 0, false);
    }
}

void BusCycleLevelsTutorial::DeactiveBusCyclePanel() {
    GameplayManager* g = gp.get();
    if (g && g->busCycleTutPanel) g->busCycleTutPanel->setActive(false);
}

}  // namespace rr
