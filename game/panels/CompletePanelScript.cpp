/*
 * Pays out a finished level's coins and shows the amounts. On start it works out whether the run
 * was driving or parking, then pays the level score, the seat belt bonus and a fixed 100 in turn.
 * The total comes last so that it includes the earlier payments. UpdateCoins redraws the figures
 * without paying again.
 */
#include "game/panels/CompletePanelScript.h"

#include "game/driving/GameplayManager.h"
#include "game/panels/PanelScene.h"
#include "game/startup/SavedGame.h"

namespace rr {

// Runs once, when the panel first opens: a level run opens it at most once,
// so the payments below happen once per finished level.
void CompletePanelScript::start() {
    const PanelScene scene = panelSceneOf(gameManager, parkingManager);
    if (scene.known()) {
        sceneNo = scene.kind == PanelScene::Driving ? 1 : 2;
        // There is no next level to offer after the last one.
        if (scene.lastLevel() && nxtBtn) nxtBtn->setActive(false);
    }
    LevelCoinText();
    SeatBeltCoinText();
    TotalCoinText();
}

void CompletePanelScript::LevelCoinText() {
    Store& store = savedGame(*this);
    if (sceneNo == 1) {
        GameplayManager* gm = gameManager.get();
        if (!gm) return;
        addToBalance(store, gm->gameCurrentScore);
        showNumber(levelCoins, gm->gameCurrentScore);
    } else if (sceneNo == 2) {
        ParkingPanelHost* pm = parkingHostOf(parkingManager);
        if (!pm) return;
        // The reward shrinks with every hit taken: score / allowed hits per hit left.
        const int chances = pm->panelChances();
        // Whole-number division: a score of 500 with 3 chances gives 166 each, so 2 left pay 332.
        // Zero chances pay nothing.
        const int perChance = chances == 0 ? 0 : pm->panelScore() / chances;
        const int score = perChance * pm->panelChancesLeft();
        // Written back so that UpdateCoins shows the reduced reward; a second run would reduce it
        // again.
        pm->setPanelScore(score);
        addToBalance(store, score);
        showNumber(levelCoins, score);
    }
}

void CompletePanelScript::SeatBeltCoinText() {
    if (sceneNo != 1) return;
    GameplayManager* gm = gameManager.get();
    if (gm && gm->seatBeltBool) {
        addToBalance(savedGame(*this), 20);
        showText(seatBeltCoins, "20");
    } else {
        showText(seatBeltCoins, "00");
    }
}

void CompletePanelScript::TotalCoinText() {
    showNumber(totalCoins, addToBalance(savedGame(*this), 100));
}

void CompletePanelScript::UpdateCoins() {
    if (sceneNo == 2) {
        if (ParkingPanelHost* pm = parkingHostOf(parkingManager))
            showNumber(levelCoins, pm->panelScore());
    } else if (sceneNo == 1) {
        if (GameplayManager* gm = gameManager.get()) showNumber(levelCoins, gm->gameCurrentScore);
    }
    // Read from the store, where the payments were added.
    showNumber(totalCoins, savedGame(*this).getInt(keys::kTotalPoints));
}

}  // namespace rr
