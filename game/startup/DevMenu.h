#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class Text;

// The stand-in main menu until the real one arrives: shows the coin balance
// and lets a developer start a driving level by number.
class DevMenu : public Component {
public:
    Ref<Text> coinsLabel;
    Ref<Text> levelLabel;
    Ref<Text> statusLabel;
    int32_t level = 1;

    void start() override { refresh(); }
    void update() override;

    void NextLevel();
    void PreviousLevel();
    // Stores the driving mode and the chosen level, then loads the driving scene.
    void StartLevel();

    static constexpr int kMaxLevel = 99;

    static void describe(TypeBuilder<DevMenu>& t) {
        t.field("coinsLabel", &DevMenu::coinsLabel)
            .field("levelLabel", &DevMenu::levelLabel)
            .field("statusLabel", &DevMenu::statusLabel)
            .field("level", &DevMenu::level);
        t.op("NextLevel", &DevMenu::NextLevel)
            .op("PreviousLevel", &DevMenu::PreviousLevel)
            .op("StartLevel", &DevMenu::StartLevel);
    }

private:
    void refresh();
    int32_t shownCoins_ = -1;
};

}  // namespace rr
