#pragma once

#include "engine/core/AssetKinds.h"
#include "engine/core/SceneObject.h"

namespace rr {

class Image;
class TFShiftHand;

// The pause panel's choice of hand: the pedals on the right (the usual
// arrangement) or on the left. The choice goes into the saved game and the
// scene's controls move at once; each button shows whether it is the one
// chosen.
class HandChoice : public Component {
public:
    Ref<TFShiftHand> shiftHand;  // the scene's, set where the panels are placed
    Ref<Image> rightBtn;
    Ref<Image> leftBtn;
    SpriteHandle selectedSprite;
    SpriteHandle deselectedSprite;

    void onEnable() override { ShowChoice(); }
    // 1 right, 2 left; anything else changes nothing.
    void ChangeHand(int a);
    void ShowChoice();

    static void describe(TypeBuilder<HandChoice>& t);
};

}  // namespace rr
