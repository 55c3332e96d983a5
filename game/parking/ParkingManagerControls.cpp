// The controls of a parking or steering level: which inputs drive the car in
// each mode and gear setting, and the looks of the on-screen controls.

#include "engine/core/SceneObject.h"
#include "engine/input/PressControl.h"
#include "engine/ui/Image.h"
#include "engine/ui/SteeringWheel.h"
#include "engine/vehicle/CarController.h"
#include "game/parking/ParkingManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

// Overload for image references; it switches the object the image sits on, not the image
// component.
void setActive(const Ref<Image>& image, bool on) {
    if (Image* i = image.get()) i->object().setActive(on);
}

void setSprite(const Ref<Image>& image, const SpriteHandle& sprite) {
    if (Image* i = image.get()) i->setSprite(sprite);
}

// A pedal's picture is its first child.
SceneObject* pictureOf(const Ref<SceneObject>& button) {
    SceneObject* b = button.get();
    return b ? b->child(0) : nullptr;
}

}  // namespace

// Handed out as a PressControl so that the wheel can stand in for a pedal as the car's gas input.
PressControl* ParkingManager::wheelGrip() const {
    SceneObject* wheel = steeringWheel.get();
    return wheel ? wheel->getComponent<WheelGrip>() : nullptr;
}

void ParkingManager::setButtonPicture(const Ref<SceneObject>& button, const SpriteHandle& sprite) {
    SceneObject* picture = pictureOf(button);
    if (Image* i = picture ? picture->getComponent<Image>() : nullptr) i->setSprite(sprite);
}

// Shows one of the two buttons at a time: gearBool true shows the gear-up button and hides the
// other.
void ParkingManager::showGearButton() {
    setActive(gearUpBtn, gearBool);
    setActive(gearDownBtn, !gearBool);
}

// Applies mode, control choice and gear choice to the car and the screen. skipTut and Resume both
// call it, so it must stay harmless to repeat. The car and the grip may be null, in which case the
// on-screen part is still set. Modes other than 2 and 3 only get the button panel shown.
void ParkingManager::ControlsSettings() {
    Store& s = store();
    CarController* car = playerCar();
    PressControl* grip = wheelGrip();
    const int m = mode();
    if (m == 2) {
        if (car) {
            car->brakeInput = Ref<PressControl>(controlOn(breakBtn));
            car->gasInput = Ref<PressControl>(controlOn(acceleratorBtn));
        }
        setActive(btnPanel, false);
        for (const Ref<SceneObject>* pedal : {&acceleratorBtn, &breakBtn})
            if (SceneObject* picture = pictureOf(*pedal)) picture->setActive(true);
        // A stored 1 selects the buttons; every other value selects the wheel.
        if (s.getInt(keys::kControlSettings) == 1) {
            if (car) car->mobileControlType = static_cast<int32_t>(MobileControlType::Buttons);
        } else {
            // The wheel only steers here; the pedals drive.
            if (grip) grip->setEnabled(false);
            if (car)
                car->mobileControlType = static_cast<int32_t>(MobileControlType::SteeringWheel);
        }
        const int autoGear = s.getInt(keys::kAutoGear);
        // 0 means the player shifts, with the gear button on screen; 1 shifts automatically and
        // hides both buttons. Any other value leaves the car's gearing and the buttons as they
        // were.
        if (autoGear == 0) {
            if (car) car->semiAutomatic = true;
            showGearButton();
        } else if (autoGear == 1) {
            if (car) car->semiAutomatic = false;
            setActive(gearUpBtn, false);
            setActive(gearDownBtn, false);
        }
    } else if (m == 3) {
        if (car) {
            car->mobileControlType = static_cast<int32_t>(MobileControlType::SteeringWheel);
            car->semiAutomatic = true;
            // The brake control stays connected although its picture is hidden below: update holds
            // this very control when the wheel is let go, and that is how the car brakes in
            // steering mode.
            car->brakeInput = Ref<PressControl>(controlOn(breakBtn));
        }
        // Holding the wheel is the throttle.
        if (grip) grip->setEnabled(true);
        if (car) car->gasInput = Ref<PressControl>(grip);
        for (const Ref<SceneObject>* pedal : {&acceleratorBtn, &breakBtn})
            if (SceneObject* picture = pictureOf(*pedal)) picture->setActive(false);
        setActive(btnPanel, true);
        showGearButton();
    }
    setActive(controllerBtnsUI, true);
}

// 0 is forward and 1 is reverse. Other values change neither the gear flag nor the colours, since
// HighlighterColor applies the same test.
void ParkingManager::GearSettings(int a) {
    if (a == 0 || a == 1) {
        gearBool = a == 0;
        showGearButton();
    }
    HighlighterColor(a);
}

// Tints the wheel and both turn highlights together, blue for 0 and red for 1, so they match the
// gear chosen in GearSettings.
void ParkingManager::HighlighterColor(int col) {
    if (col != 0 && col != 1) return;
    const SpriteHandle& look = col == 0 ? blueHighlighter : redHighlighter;
    setSprite(steeringWheelHighlighter, look);
    setSprite(leftTurnHighlighter, look);
    setSprite(rightTurnHighlighter, look);
}

// 1 shows the highlight and 0 hides it; other values are ignored, as in RightTurnPointer.
void ParkingManager::LeftTurnPointer(int a) {
    if (a == 0 || a == 1) setActive(leftTurnHighlighter, a == 1);
}

void ParkingManager::RightTurnPointer(int a) {
    if (a == 0 || a == 1) setActive(rightTurnHighlighter, a == 1);
}

void ParkingManager::SteeringPointerDown() {
    setActive(steeringWheelHighlighter, true);
    // Tracked in steering mode only, where update reads it to decide whether the brake is
    // released.
    if (mode() == 3) steeringBtnUP_ = false;
}

void ParkingManager::SteeringPointerUp() {
    setActive(steeringWheelHighlighter, false);
    // The brake is not applied here: update does it on its next run, unless the grip still reports
    // a press from another input.
    if (mode() == 3) steeringBtnUP_ = true;
}

// This and the three handlers below change only the pedal's picture. The car gets its input from
// the PressControl objects that ControlsSettings connected.
void ParkingManager::AcceleratorPointerDOWN() {
    setButtonPicture(acceleratorBtn, acceleratorBtnPressed);
}

void ParkingManager::AcceleratorPointerUP() {
    setButtonPicture(acceleratorBtn, acceleratorBtnUnpressed);
}

void ParkingManager::BreakPointerDOWN() {
    setButtonPicture(breakBtn, breakBtnPressed);
}

void ParkingManager::BreakPointerUP() {
    setButtonPicture(breakBtn, breakBtnUnpressed);
}

}  // namespace rr
