// The garage: the display car, browsing, buying cars with coins, the coin
// label and the garage camera's commands.

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>

#include "engine/camera/FollowCamera.h"
#include "engine/core/Log.h"
#include "engine/ui/Text.h"
#include "game/menu/GaragePoints.h"
#include "game/menu/MainMenuManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"
#include "game/world/Rotate.h"

namespace rr {

namespace {

// Clamped steps: a step that would reach the target lands on it exactly, so
// arrival is an exact comparison.
glm::vec3 moveTowards(const glm::vec3& from, const glm::vec3& to, float step) {
    const glm::vec3 d = to - from;
    const float dist = std::sqrt(glm::dot(d, d));
    // The zero test also covers a negative step, which would otherwise reach the division below
    // with a distance of 0.
    if (dist <= step || dist == 0.0f) return to;
    // With 10 units to go and a step of 0.5 this moves a twentieth of the way. A negative step
    // counts as 0 and stays put.
    return from + d * (std::max(step, 0.0f) / dist);
}

float degreesBetween(const glm::quat& a, const glm::quat& b) {
    // A quaternion and its negative are the same rotation, hence the absolute value. The cap at 1
    // keeps rounding from pushing acos out of its domain.
    const float c = std::min(1.0f, std::abs(glm::dot(a, b)));
    // The dot product gives the cosine of half the angle: 0.7071 means 45 degrees, doubled to 90.
    return glm::degrees(2.0f * std::acos(c));
}

glm::quat rotateTowards(const glm::quat& from, const glm::quat& to, float stepDegrees) {
    const float angle = degreesBetween(from, to);
    if (angle <= stepDegrees || angle == 0.0f) return to;
    // The step becomes a fraction of the remaining angle: 9 degrees out of 90 is a slerp by 0.1.
    return glm::slerp(from, to, std::max(stepDegrees, 0.0f) / angle);
}

// Arrived: on the target's position and rotation. The transform stores a
// rotation normalised, which may move its last bit, so "equal" allows what
// that can change and no more.
bool sameRotation(const glm::quat& a, const glm::quat& b) {
    // Measured on the half angle, this passes rotations up to about 0.16 degrees apart.
    return std::abs(glm::dot(a, b)) > 1.0f - 1e-6f;
}

bool samePose(const SceneObject& a, const SceneObject& b) {
    const glm::vec3 d = a.position() - b.position();
    // Compares the squared distance, so the limit is a millionth of a unit.
    return glm::dot(d, d) < 1e-12f && sameRotation(a.rotation(), b.rotation());
}

// One clamped step of `camera` towards `target`; true when it was already there.
bool stepTowards(SceneObject& camera, const SceneObject& target, float move, float turnDegrees) {
    // Tested before the move, so the step that lands on the target still returns false and the
    // next call reports arrival. Callers therefore finish a flight one frame after the landing.
    if (samePose(camera, target)) return true;
    // Position and rotation are clamped separately; one may be finished while the other is still
    // under way.
    camera.setPositionAndRotation(moveTowards(camera.position(), target.position(), move),
                                  rotateTowards(camera.rotation(), target.rotation(), turnDegrees));
    return false;
}

}  // namespace

void MainMenuManager::SetAllVehiclesFalse() {
    for (const Ref<SceneObject>& car : vehicles) setActive(car, false);
}

// Puts the display back to the stored car, dropping whatever was being browsed. All cars are
// switched off first so that just one shows.
void MainMenuManager::SpawnVehicle() {
    SetAllVehiclesFalse();
    // A stored car the list does not have shows car 0; the store keeps its value.
    const int stored = vehicles.empty() ? 0
                                        : storedIndex(store(), keys::kCurrentVehicle,
                                                      vehicles.size(), "MainMenuManager");
    if (!vehicles.empty()) setActive(vehicles[static_cast<size_t>(stored)], true);
    // Has to be set before the three calls below, which all work from currentVehicle.
    currentVehicle = stored;
    ChangeArrowBtns();
    SetVehicleBuyBtn();
    SetVehicleSelectBtn();
}

void MainMenuManager::ChangeArrowBtns() {
    // Cast before subtracting: an empty list gives -1, which hides both arrows, where an unsigned
    // size would wrap round. With 5 cars, "next" shows for cars 0 to 3 and "previous" for 1 to 4.
    const int last = static_cast<int>(vehicles.size()) - 1;
    setActive(nextBtn, currentVehicle < last);
    setActive(previousBtn, currentVehicle > 0);
}

void MainMenuManager::showVehicleName() {
    Text* label = vehicleNameText.get();
    if (!label) return;
    const size_t i = static_cast<size_t>(currentVehicle);
    // The sign is tested first, since a negative index cast to size_t turns into a huge number.
    // Without a car the label is emptied.
    const SceneObject* car = currentVehicle >= 0 && i < vehicles.size() ? vehicles[i].get() : nullptr;
    if (!car) {
        label->text.clear();
        return;
    }
    Store& s = store();
    std::string status;
    // The car in use says so on its marker (selectedVehicleBtn) alone.
    if (s.getInt(keys::vehicleOwned(currentVehicle)) == 1) {
        if (s.getInt(keys::kCurrentVehicle) != currentVehicle) status = "Owned";
    } else if (i < vehiclesCoinPrice.size()) {
        status = std::to_string(vehiclesCoinPrice[i]) + " coins";
    }
    label->text = status.empty() ? car->name() : car->name() + "\n" + status;
}

void MainMenuManager::SetVehicleBuyBtn() {
    // Comes before the ownership test because the early return below would skip it for owned cars.
    showVehicleName();
    Store& s = store();
    if (s.getInt(keys::vehicleOwned(currentVehicle)) == 1) {
        setActive(buyVehicleBtnCoin, false);
        setActive(modifyVehicleButton, true);
        const bool inUse = s.getInt(keys::kCurrentVehicle) == currentVehicle;
        // An owned car shows either the "in use" marker or the select button, never both.
        setActive(selectedVehicleBtn, inUse);
        setActive(selectVehicleBtn, !inUse);
        return;
    }
    if (Text* t = vehicleCoinText.get()) {
        const size_t i = static_cast<size_t>(currentVehicle);
        // The bound also catches a negative currentVehicle, which is huge after the cast; the
        // price is then blank.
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
        // Starting needs a chosen mode; with modeNo 0 the garage was entered without one, so the
        // button stays hidden.
        setActive(startLevelBtn, modeNo > 0);
    } else {
        setActive(startLevelBtn, false);
        // Ownership is not looked at here, only whether the car is the stored one.
        // SetVehicleBuyBtn is the method that tells owned cars from unowned ones.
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
    // Only records the request; garageUpkeep flies the camera frame by frame.
    SetGarageCamPos(1);
}

// Opens the panel the player came from, going by modeNo. It does not close the garage panel;
// SelectBtnFun does that itself after calling this.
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
    // garageUpkeep serves the stored position first, so a flag left set would start its own flight
    // as soon as this one ended.
    reverce2GaragePointBool = false;
    store().setInt(keys::kGarageCamPos, point);
}

void MainMenuManager::Reverce2MMPoint() {
    // The return to the menu comes last in garageUpkeep: it waits while a stored position from 1
    // to 7 or a flight back to the garage point is still running.
    reverce2MMPointBool = true;
}

void MainMenuManager::ChangeVehicle(int a) {
    const int last = static_cast<int>(vehicles.size()) - 1;
    // Only -1 and 1 move, and not past the ends: on car 4 of 5 (index 4), a = 1 changes nothing
    // but the buttons are still refreshed.
    const bool back = a == -1 && currentVehicle > 0;
    const bool on = a == 1 && currentVehicle < last;
    if (back || on) {
        if (currentVehicle >= 0 && currentVehicle <= last)
            setActive(vehicles[static_cast<size_t>(currentVehicle)], false);
        currentVehicle += back ? -1 : 1;
        setActive(vehicles[static_cast<size_t>(currentVehicle)], true);
    }
    ChangeArrowBtns();
    SetVehicleSelectBtn();
    // Must follow SetVehicleSelectBtn, which offers the select button for any car that is not the
    // stored one. For an unowned car this call takes it away again; for an owned one it brings the
    // modify button back.
    SetVehicleBuyBtn();
}

void MainMenuManager::SelectVehicle() {
    // Only a car the player owns can become the car in use.
    if (store().getInt(keys::vehicleOwned(currentVehicle)) != 1) {
        logWarning("MainMenuManager: car {} is not owned; it cannot be selected", currentVehicle);
        SetVehicleBuyBtn();
        return;
    }
    setActive(selectVehicleBtn, false);
    // Without a mode the player stays in the garage, so the car can be modified and shows its
    // marker; with one, the start button takes over.
    if (modeNo <= 0) {
        setActive(startLevelBtn, false);
        setActive(modifyVehicleButton, true);
        setActive(selectedVehicleBtn, true);
    } else {
        setActive(startLevelBtn, true);
    }
    store().setInt(keys::kCurrentVehicle, currentVehicle);
    // After the store write, because the label compares the displayed car with the stored one;
    // earlier it would still read "Owned".
    showVehicleName();
}

void MainMenuManager::BuyVehicleByCoins() {
    Store& s = store();
    const int n = currentVehicle;
    // Cars and prices are separate lists that may differ in length, so the index is checked
    // against both before any coins move.
    if (n < 0 || static_cast<size_t>(n) >= vehicles.size() ||
        static_cast<size_t>(n) >= vehiclesCoinPrice.size()) {
        logError("MainMenuManager: car {} has no price ({} cars, {} prices); nothing bought", n,
                 vehicles.size(), vehiclesCoinPrice.size());
        return;
    }
    // Owned already: nothing to pay for.
    if (s.getInt(keys::vehicleOwned(n)) == 1) {
        SetVehicleBuyBtn();
        return;
    }
    SetNotifyPanel();
    const int price = vehiclesCoinPrice[static_cast<size_t>(n)];
    // An exact amount is enough: 500 coins buy a car priced 500 and leave 0.
    if (s.getInt(keys::kTotalPoints) < price) {
        notify(kInsufficientCoinsText);
        return;
    }
    s.setInt(keys::kTotalPoints, s.getInt(keys::kTotalPoints) - price);
    UpdateTotalPoints();
    GiveVehicle(n);
}

void MainMenuManager::GiveVehicle(int car) {
    notify(kVehiclePurchasedText);
    // Written before the calls below: SetVehicleBuyBtn reads it to swap the buttons, and
    // SelectVehicle refuses a car that is not owned.
    store().setInt(keys::vehicleOwned(car), 1);
    SetVehicleBuyBtn();
    ChangeArrowBtns();
    // Acts on currentVehicle, not on car, so the car given has to be the displayed one to become
    // the car in use. BuyVehicleByCoins passes currentVehicle.
    SelectVehicle();
}

void MainMenuManager::SelectBtnFun() {
    if (store().getInt(keys::kMode) != 0) {
        // Only the owned car in use leads on to the start: a browsed car that
        // is not it gives way to the stored car again.
        if (currentVehicle != store().getInt(keys::kCurrentVehicle)) SpawnVehicle();
        // Set after SpawnVehicle, which refreshes these same buttons and would otherwise overrule
        // them.
        setActive(startLevelBtn, true);
        setActive(modifyVehicleButton, true);
        setActive(selectVehicleBtn, false);
        setActive(selectedVehicleBtn, false);
        return;
    }
    GarageBackBtn();
    setActive(garagePanel, false);
    // A car that was browsed but not selected must not stay on display in the menu.
    SpawnVehicle();
    reverce2MMPointBool = true;
}

void MainMenuManager::GiveFreeCoins() {
    SetNotifyPanel();
    // The 500 is also written out in kCoinsAddedText and kCoinsOfferText; change all three
    // together.
    store().setInt(keys::kTotalPoints, store().getInt(keys::kTotalPoints) + 500);
    UpdateTotalPoints();
    notify(kCoinsAddedText);
}

void MainMenuManager::ReverceCamToGaragePoint(int a) {
    // The number of the point being left: garageUpkeep uses its move and turn speeds for the way
    // back.
    reverceInt = a;
    reverce2GaragePointBool = true;
}

void MainMenuManager::CamRotationAndSmoothFollow(int a) {
    GaragePoints* gp = GP.get();
    SceneObject* pivot = gp ? gp->camRotationTarget.get() : nullptr;
    Rotate* spin = pivot ? pivot->getComponent<Rotate>() : nullptr;
    SceneObject* cam = mainCamera.get();
    FollowCamera* follow = cam ? cam->getComponent<FollowCamera>() : nullptr;
    if (a == 1) {
        if (follow) follow->setEnabled(true);
        if (spin) spin->setEnabled(true);
    } else if (a == 0) {
        // 0 stops only the pivot's spin and leaves the follow camera as it is, while 1 switches
        // both on.
        if (spin) spin->setEnabled(false);
    }
}

// The ad's outcome arrives through the store: 1 pays the pending offer, 2 reports no internet and
// drops it, anything else is left alone.
void MainMenuManager::pollReward() {
    Store& s = store();
    const int watch = s.getInt(keys::kRewardWatch);
    if (watch == 2) {
        s.setInt(keys::kRewardWatch, 0);
        s.setInt(keys::kMMRewardPP, 0);
        notify(kNoInternetText);
    } else if (watch == 1) {
        // Cleared before paying, so one result is paid once and not again at the next poll.
        s.setInt(keys::kRewardWatch, 0);
        const int kind = s.getInt(keys::kMMRewardPP);
        if (kind == 1) GiveFreeCoins();
        if (kind == 2) LevelUnlocked();
        // The offer is spent; a later result finds no kind to pay until AdDecisionPanel stores a
        // new one.
        s.setInt(keys::kMMRewardPP, 0);
    }
}

void MainMenuManager::garageUpkeep() {
    // Ahead of the checks below, so rewards are paid even in a scene without garage points or a
    // camera.
    if (time().frameCount % 5 == 0) pollReward();

    GaragePoints* gp = GP.get();
    SceneObject* cam = mainCamera.get();
    if (!gp || !cam) return;
    const float dt = time().deltaTime;
    Store& s = store();
    const int p = s.getInt(keys::kGarageCamPos);
    // One flight at most runs per frame, in this order: the garage entry (1), the close-ups (2 to
    // 7), the way back to the garage point, the way back to the menu.
    if (p == 1) {
        SceneObject* pivot = gp->camRotationTarget.get();
        SceneObject* menuPoint = gp->mmCamPoint.get();
        SceneObject* garage = gp->garageCamPoint.get();
        if (!garage) return;
        // First the pivot comes back to rest, then the camera travels.
        if (pivot && menuPoint) {
            const glm::quat rest = menuPoint->rotation(), now = pivot->rotation();
            if (!sameRotation(now, rest)) {
                pivot->setRotation(rotateTowards(now, rest, gp->rotationSpeed(1) * dt));
                // The camera waits until the pivot's rotation matches the menu point's, which may
                // take many frames.
                return;
            }
        }
        if (samePose(*cam, *garage)) {
            s.setInt(keys::kGarageCamPos, 0);
            return;
        }
        // Switched off when the camera first moves and left off on arrival;
        // CamRotationAndSmoothFollow(1) enables it again at the end of the flight to the menu.
        if (FollowCamera* follow = cam->getComponent<FollowCamera>(); follow && follow->enabled())
            follow->setEnabled(false);
        // At 60 frames a second this is about 0.017 units and 0.18 degrees a frame. The result can
        // be ignored because the samePose test above ends the flight on the next frame.
        stepTowards(*cam, *garage, kGarageFlightSpeed * dt, kGarageFlightTurn * dt);
    } else if (p >= 2 && p <= 7) {
        SceneObject* close = gp->point(p);
        if (!close) return;
        // Position 0 ends the flight and the camera rests at the close-up until another request
        // comes.
        if (stepTowards(*cam, *close, gp->moveSpeed(p) * dt, gp->rotationSpeed(p) * dt))
            s.setInt(keys::kGarageCamPos, 0);
    } else if (reverce2GaragePointBool) {
        SceneObject* garage = gp->garageCamPoint.get();
        if (!garage) return;
        if (stepTowards(*cam, *garage, gp->moveSpeed(reverceInt) * dt,
                        gp->rotationSpeed(reverceInt) * dt)) {
            reverce2GaragePointBool = false;
            s.setInt(keys::kGarageCamPos, 0);
        }
    } else if (reverce2MMPointBool) {
        SceneObject* menuPoint = gp->mmCamPoint.get();
        if (!menuPoint) return;
        if (stepTowards(*cam, *menuPoint, kMenuReturnSpeed * dt, kMenuReturnTurn * dt)) {
            reverce2MMPointBool = false;
            // Only on arrival, so the following and the pivot's spin resume from the menu view and
            // not in mid-flight.
            CamRotationAndSmoothFollow(1);
        }
    }
}

void MainMenuManager::describeGarage(TypeBuilder<MainMenuManager>& t) {
    using M = MainMenuManager;
    // The bound names are plain strings, so renaming a member in C++ does not change them; keep
    // the odd spellings in step with whatever uses them.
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
        .field("garagePanel", &M::garagePanel)
        .field("vehicleNameText", &M::vehicleNameText)
        .field("GP", &M::GP);
    // garageUpkeep, pollReward and showVehicleName are not in this list; they are reached from C++
    // code.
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
        .op("CamRotationAndSmoothFollow", &M::CamRotationAndSmoothFollow)
        .op("ChangeVehicle", &M::ChangeVehicle)
        .op("SelectVehicle", &M::SelectVehicle)
        .op("BuyVehicleByCoins", &M::BuyVehicleByCoins)
        .op("GiveVehicle", &M::GiveVehicle)
        .op("SelectBtnFun", &M::SelectBtnFun)
        .op("GiveFreeCoins", &M::GiveFreeCoins)
        .op("ReverceCamToGaragePoint", &M::ReverceCamToGaragePoint);
}

}  // namespace rr
