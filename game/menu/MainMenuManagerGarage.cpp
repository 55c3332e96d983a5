// The garage: the display car, browsing, buying cars with coins, the coin
// label and the garage camera's commands.

#include <string>

#include "engine/core/Log.h"
#include "engine/ui/Text.h"
#include "game/menu/MainMenuManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

void setActive(const Ref<SceneObject>& o, bool on) {
    if (SceneObject* p = o.get()) p->setActive(on);
}

}  // namespace

void MainMenuManager::SetAllVehiclesFalse() {
    for (const Ref<SceneObject>& car : vehicles) setActive(car, false);
}

void MainMenuManager::SpawnVehicle() {
    SetAllVehiclesFalse();
    // A stored car the list does not have shows car 0; the store keeps its value.
    const int stored =
        vehicles.empty() ? 0
                         : storedIndex(store(), keys::kCurrentVehicle, vehicles.size(), "MainMenuManager");
    if (!vehicles.empty()) setActive(vehicles[static_cast<size_t>(stored)], true);
    currentVehicle = stored;
    ChangeArrowBtns();
    SetVehicleBuyBtn();
    SetVehicleSelectBtn();
}

void MainMenuManager::ChangeArrowBtns() {
    const int last = static_cast<int>(vehicles.size()) - 1;
    setActive(nextBtn, currentVehicle < last);
    setActive(previousBtn, currentVehicle > 0);
}

void MainMenuManager::SetVehicleBuyBtn() {
    Store& s = store();
    if (s.getInt(keys::vehicleOwned(currentVehicle)) == 1) {
        setActive(buyVehicleBtnCoin, false);
        setActive(modifyVehicleButton, true);
        const bool inUse = s.getInt(keys::kCurrentVehicle) == currentVehicle;
        setActive(selectedVehicleBtn, inUse);
        setActive(selectVehicleBtn, !inUse);
        return;
    }
    if (Text* t = vehicleCoinText.get()) {
        const size_t i = static_cast<size_t>(currentVehicle);
        t->text = i < vehiclesCoinPrice.size() ? std::to_string(vehiclesCoinPrice[i]) : "";
    }
    setActive(buyVehicleBtnCoin, true);
    setActive(modifyVehicleButton, false);
    setActive(selectVehicleBtn, false);
    setActive(selectedVehicleBtn, false);
}

void MainMenuManager::SetVehicleSelectBtn() {
    if (store().getInt(keys::kCurrentVehicle) == currentVehicle) {
        setActive(selectVehicleBtn, false);
        setActive(startLevelBtn, modeNo > 0);
    } else {
        setActive(startLevelBtn, false);
        setActive(selectVehicleBtn, true);
        setActive(modifyVehicleButton, false);
    }
}

void MainMenuManager::OpenGarage() {
    setActive(buyVehicleBtnCoin, false);
    setActive(modifyVehicleButton, false);
    setActive(selectedVehicleBtn, false);
    setActive(selectVehicleBtn, false);
    setActive(startLevelBtn, false);
    SetVehicleBuyBtn();
    SetVehicleSelectBtn();
    ChangeArrowBtns();
    SetGarageCamPos(1);
}

void MainMenuManager::GarageBackBtn() {
    switch (modeNo) {
        case 0:
            setActive(mainMenuPanel, true);
            break;
        case 1:
            setActive(drivingModePanel, true);
            break;
        case 2:
            setActive(parkingModePanel, true);
            break;
        case 3:
            setActive(steeringModePanel, true);
            break;
        default:
            break;
    }
}

void MainMenuManager::UpdateTotalPoints() {
    showCoins();
}

void MainMenuManager::SetGarageCamPos(int point) {
    reverce2GaragePointBool = false;
    store().setInt(keys::kGarageCamPos, point);
}

void MainMenuManager::Reverce2MMPoint() {
    reverce2MMPointBool = true;
}

void MainMenuManager::CamRotationAndSmoothFollow(int a) {
    (void)a;  // the menu camera's follow and the pivot's spin come with the garage camera
}

void MainMenuManager::garageUpkeep() {}

void MainMenuManager::describeGarage(TypeBuilder<MainMenuManager>& t) {
    using M = MainMenuManager;
    t.field("vehicles", &M::vehicles)
        .field("mainCamera", &M::mainCamera)
        .field("reverce2GaragePointBool", &M::reverce2GaragePointBool)
        .field("reverce2MMPointBool", &M::reverce2MMPointBool)
        .field("reverceInt", &M::reverceInt)
        .field("currentVehicle", &M::currentVehicle)
        .field("vehiclesCoinPrice", &M::vehiclesCoinPrice)
        .field("vehicleCoinText", &M::vehicleCoinText)
        .field("buyVehicleBtnCoin", &M::buyVehicleBtnCoin)
        .field("selectVehicleBtn", &M::selectVehicleBtn)
        .field("selectedVehicleBtn", &M::selectedVehicleBtn)
        .field("startLevelBtn", &M::startLevelBtn)
        .field("modifyVehicleButton", &M::modifyVehicleButton)
        .field("nextBtn", &M::nextBtn)
        .field("previousBtn", &M::previousBtn)
        .field("garagePanel", &M::garagePanel);
    t.op("SetAllVehiclesFalse", &M::SetAllVehiclesFalse)
        .op("SpawnVehicle", &M::SpawnVehicle)
        .op("ChangeArrowBtns", &M::ChangeArrowBtns)
        .op("SetVehicleBuyBtn", &M::SetVehicleBuyBtn)
        .op("SetVehicleSelectBtn", &M::SetVehicleSelectBtn)
        .op("OpenGarage", &M::OpenGarage)
        .op("GarageBackBtn", &M::GarageBackBtn)
        .op("UpdateTotalPoints", &M::UpdateTotalPoints)
        .op("SetGarageCamPos", &M::SetGarageCamPos)
        .op("Reverce2MMPoint", &M::Reverce2MMPoint)
        .op("CamRotationAndSmoothFollow", &M::CamRotationAndSmoothFollow);
}

}  // namespace rr
