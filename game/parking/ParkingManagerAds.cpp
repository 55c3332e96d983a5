// What the parking scene's ad call site (AdsControllerScript) asks of the
// parking controller: the ways out after an ad break, a skip and the extra
// coins after a watched rewarded ad, and the "No Internet" notification.

#include "game/menu/NotificationScript.h"
#include "game/parking/ParkingManager.h"

namespace rr {

void ParkingManager::adNext(int a) {
    Next(a);
}

void ParkingManager::adRestart() {
    Restart();
}

void ParkingManager::adGoToMainMenu() {
    GoToMainMenu();
}

void ParkingManager::adGiveHundredExtraCoins() {
    GiveHundredExtraCoins();
}

void ParkingManager::adNotify(const std::string& message) {
    SetNotifyPanel();
    writeNotification(notifyPanel.get(), message);
}

}  // namespace rr
