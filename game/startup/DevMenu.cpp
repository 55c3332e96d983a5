/*
 * Shows the coin balance and the chosen level, and starts that level. The level buttons change the
 * number and leave the labels to refresh(), which update() also calls when the stored balance
 * differs from the one last shown.
 */
#include "game/startup/DevMenu.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/platform/Device.h"
#include "engine/ui/Text.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {
constexpr const char* kDrivingScene = "GameScene";
}

void DevMenu::update() {
    // The balance can change under us (a script, a reward); redraw when it does.
    if (savedGame(*this).getInt(keys::kTotalPoints) != shownCoins_) refresh();
}

void DevMenu::refresh() {
    Store& store = savedGame(*this);
    shownCoins_ = store.getInt(keys::kTotalPoints);
    // Level 1 counts as unlocked even when the store holds 0.
    const int32_t unlocked = std::max(1, store.getInt(keys::kDrivingLockLevels));
    // level is an exposed field, so a value set from outside is brought into range before it is
    // shown.
    level = std::clamp(level, 1, kMaxLevel);
    if (Text* t = coinsLabel.get()) t->text = "Coins: " + std::to_string(shownCoins_);
    if (Text* t = levelLabel.get())
        t->text = "Level " + std::to_string(level) + (level > unlocked ? " (locked)" : "");
}

void DevMenu::NextLevel() {
    level = std::min(level + 1, kMaxLevel);
    refresh();
}

void DevMenu::PreviousLevel() {
    level = std::max(level - 1, 1);
    refresh();
}

void DevMenu::StartLevel() {
    Store& store = savedGame(*this);
    // Both values are written before the scene check, so they stay stored even when the scene
    // cannot be loaded.
    store.setInt(keys::kMode, 1);
    store.setInt(keys::kCurrentLevel, level);
    SceneSource* scenes = world().sceneSource();
    if (!scenes || scenes->buildIndexOf(kDrivingScene) < 0) {
        logWarning("menu: driving level {} chosen, but this build has no \"{}\" scene yet", level,
                   kDrivingScene);
        if (Text* t = statusLabel.get()) t->text = "The driving mode is not in this build yet";
        return;
    }
    if (Device* d = world().service<Device>()) d->busyIndicator().start();
    world().loadScene(kDrivingScene);
}

}  // namespace rr
