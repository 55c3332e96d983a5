/*
 * Saves which side the pedals go on, moves the scene's controls and repaints the two buttons.
 * ShowChoice reads the choice back from the saved game, so it has to follow the store.
 */
#include "game/panels/HandChoice.h"

#include "engine/ui/Image.h"
#include "game/driving/TFShiftHand.h"
#include "game/startup/SavedGame.h"

namespace rr {

void HandChoice::ChangeHand(int a) {
    if (a != 1 && a != 2) return;
    const bool right = a == 1;
    storeRightHand(savedGame(*this), right);
    // The controls are optional: without them the choice is still saved and shown.
    if (TFShiftHand* shift = shiftHand.get()) shift->rightHand(right);
    ShowChoice();
}

// With the right hand stored, rightBtn gets selectedSprite and leftBtn deselectedSprite.
void HandChoice::ShowChoice() {
    const bool right = storedRightHand(savedGame(*this));
    if (Image* b = rightBtn.get()) b->setSprite(right ? selectedSprite : deselectedSprite);
    if (Image* b = leftBtn.get()) b->setSprite(right ? deselectedSprite : selectedSprite);
}

void HandChoice::describe(TypeBuilder<HandChoice>& t) {
    t.field("shiftHand", &HandChoice::shiftHand)
        .field("rightBtn", &HandChoice::rightBtn)
        .field("leftBtn", &HandChoice::leftBtn)
        .field("selectedSprite", &HandChoice::selectedSprite)
        .field("deselectedSprite", &HandChoice::deselectedSprite);
    t.op("ChangeHand", &HandChoice::ChangeHand);
}

}  // namespace rr
