#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class GameplayManager;
class Text;

// The level complete panel, shared by the driving and parking scenes: when
// it opens it pays the level's coins, the seat belt bonus (driving) and the
// 100 completion coins into the balance and shows them.
class CompletePanelScript : public Component {
public:
    Ref<GameplayManager> gameManager;
    Ref<Component> parkingManager;  // the parking controller (a ParkingPanelHost)
    int32_t sceneNo = 0;            // 1 driving, 2 parking; set when the panel starts
    Ref<SceneObject> nxtBtn;
    Ref<Text> levelCoins;
    Ref<Text> seatBeltCoins;
    Ref<Text> totalCoins;

    void start() override;
    void LevelCoinText();
    void SeatBeltCoinText();
    void TotalCoinText();
    void UpdateCoins();

    static void describe(TypeBuilder<CompletePanelScript>& t);
};

}  // namespace rr
