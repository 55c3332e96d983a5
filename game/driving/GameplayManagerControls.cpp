// The driving screen's own controls: indicators and hazard lights with their
// blinking, horn, seat belt, gears and highlights, pressed looks, the control
// and gear modes, the signal display and the notification panel.

#include <string>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/PlayerScript.h"
#include "game/menu/NotificationScript.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

// A lit half and a dark half make one blink of 1 second.
constexpr float kBlinkHalfPeriod = 0.5f;
constexpr int kNoHornRule = 14;
constexpr int kSeatBeltRule = 21;

// An empty reference and an object without an Image both come back as null, so callers need only
// one test.
Image* imageOn(const Ref<SceneObject>& o) {
    SceneObject* p = o.get();
    return p ? p->getComponent<Image>() : nullptr;
}

Image* imageOnFirstChild(SceneObject* o) {
    SceneObject* first = o ? o->child(0) : nullptr;
    return first ? first->getComponent<Image>() : nullptr;
}

void enableImage(const Ref<Image>& image, bool on) {
    if (Image* i = image.get()) i->setEnabled(on);
}

void setSprite(const Ref<Image>& image, const SpriteHandle& sprite) {
    if (Image* i = image.get()) i->setSprite(sprite);
}

}  // namespace

// The picture that changes sits on the button's first child, not on the button's own object; the
// hazard picture below is on the button object itself.
void GameplayManager::setIndicatorPicture(const Ref<Button>& button, const SpriteHandle& sprite) {
    Button* b = button.get();
    if (Image* picture = imageOnFirstChild(b ? &b->object() : nullptr)) picture->setSprite(sprite);
}

void GameplayManager::setHazardPicture(const SpriteHandle& sprite) {
    if (Image* picture = imageOn(hazardIndicatorBtn)) picture->setSprite(sprite);
}

// ---- indicators ----

void GameplayManager::Indicators(int a) {
    // Each case toggles its own switch and clears the other two, so at most one of the three is on
    // afterwards. The sequence is started even when the toggle switched off: pressing 1 with
    // leftIn set makes it false, and the new left sequence then only puts the blue picture back
    // and ends. Other values of a change nothing.
    switch (a) {
        case 1:
            leftIn = !leftIn;
            rightIn = false;
            hazard = false;
            startSequence(LeftIndicatorBlinkingControler());
            break;
        case 2:
            leftIn = false;
            hazard = false;
            rightIn = !rightIn;
            startSequence(RightIndicatorBlinkingControler());
            break;
        case 3:
            leftIn = false;
            rightIn = false;
            hazard = !hazard;
            startSequence(HazardBlinkingControler());
            break;
        default:
            break;
    }
}

// Each sequence runs one lit-and-dark cycle and starts the next while its
// switch is on; an earlier sequence notices a switch-off at its next cycle.
Sequence GameplayManager::LeftIndicatorBlinkingControler() {
    // The switch is read only here, at the start of a cycle. When another indicator takes over in
    // mid-blink, the running cycle finishes its waits first, and the cycle it starts then restores
    // blue and ends the chain.
    if (!leftIn) {
        setIndicatorPicture(leftIndicatorBtn, indicatorBlueSprite);
        co_return;
    }
    setIndicatorPicture(leftIndicatorBtn, indicatorOrangeSprite);
    co_await waitSeconds(kBlinkHalfPeriod);
    setIndicatorPicture(leftIndicatorBtn, indicatorBlueSprite);
    co_await waitSeconds(kBlinkHalfPeriod);
    setIndicatorPicture(leftIndicatorBtn, indicatorOrangeSprite);
    startSequence(LeftIndicatorBlinkingControler());
}

Sequence GameplayManager::RightIndicatorBlinkingControler() {
    if (!rightIn) {
        setIndicatorPicture(rightIndicatorBtn, indicatorBlueSprite);
        co_return;
    }
    setIndicatorPicture(rightIndicatorBtn, indicatorOrangeSprite);
    co_await waitSeconds(kBlinkHalfPeriod);
    setIndicatorPicture(rightIndicatorBtn, indicatorBlueSprite);
    co_await waitSeconds(kBlinkHalfPeriod);
    setIndicatorPicture(rightIndicatorBtn, indicatorOrangeSprite);
    startSequence(RightIndicatorBlinkingControler());
}

Sequence GameplayManager::HazardBlinkingControler() {
    // Unlike the turn indicators, a hazard cycle begins dark: red until 0.5 seconds, orange until
    // 1 second, then red again as the next cycle starts.
    if (!hazard) {
        setHazardPicture(hazardRedSprite);
        co_return;
    }
    co_await waitSeconds(kBlinkHalfPeriod);
    setHazardPicture(hazardOrangeSprite);
    co_await waitSeconds(kBlinkHalfPeriod);
    setHazardPicture(hazardRedSprite);
    startSequence(HazardBlinkingControler());
}

// ---- horn and seat belt ----

void GameplayManager::hornFun() {
    // Sounding the horn inside a "no_horn" zone is judged at once, with no credit asked for first,
    // so with none pending it costs the penalty. hornPressed tells PlayerScript to withhold its
    // credit when the car leaves that zone. The return after the first match keeps one press from
    // being judged once for each overlapping zone.
    PlayerScript* p = player.get();
    if (!p) return;
    for (const Ref<Collider>& zone : p->signColliders) {
        const Collider* z = zone.get();
        // A listed zone can be gone by now, because PlayerScript prunes its list on its own events
        // and not before this call.
        if (!z || z->object().name() != "no_horn") continue;
        evaluateRule(kNoHornRule);
        hornPressed = true;
        return;
    }
}

// Only the look of the button changes here; the no-horn rule is handled in hornFun.
void GameplayManager::HornPointerDown() {
    if (Image* i = imageOn(hornBtn)) i->setEnabled(true);
}

void GameplayManager::HornPointerUp() {
    if (Image* i = imageOn(hornBtn)) i->setEnabled(false);
}

void GameplayManager::SeatBeltFun() {
    Image* button = imageOn(seatBelt);
    Image* picture = imageOnFirstChild(seatBelt.get());
    if (seatBeltBool) {
        seatBeltBool = false;
        if (button) button->setEnabled(false);
        if (picture) picture->setSprite(seatBeltRed);
    } else {
        seatBeltBool = true;
        if (button) button->setEnabled(true);
        if (picture) picture->setSprite(seatBeltBlue);
        // The credit has to come before the evaluateRule call below. With it pending that call
        // just closes it; without it, fastening would be charged like unfastening.
        checkSign(kSeatBeltRule, playerCar());
    }
    // Fastening closes its own credit at once; unfastening is charged.
    evaluateRule(kSeatBeltRule);
}

// ---- gears and looks ----

void GameplayManager::GearSettings(int a) {
    // gearBool remembers which of the two gear buttons is showing, so that ControlsSettings can
    // bring back the same one. A value other than 0 or 1 leaves everything as it is, since
    // HighlighterColor ignores it too.
    if (a == 0) {
        gearBool = true;
        setActive(gearUpBtn, true);
        setActive(gearDownBtn, false);
    } else if (a == 1) {
        gearBool = false;
        setActive(gearUpBtn, false);
        setActive(gearDownBtn, true);
    }
    HighlighterColor(a);
}

void GameplayManager::HighlighterColor(int col) {
    if (col != 0 && col != 1) return;
    // 0 selects the blue set and 1 the red. The wheel and turn highlights swap sprites, while the
    // speedometer and the speed text keep theirs and are tinted.
    const SpriteHandle& picture = col == 0 ? blueHighlighter : redHighlighter;
    const Color& colour = col == 0 ? blue : red;
    setSprite(steeringWheel, picture);
    setSprite(leftTurnHighlighter, picture);
    setSprite(rightTurnHighlighter, picture);
    if (Image* gauge = imageOn(speedometer)) gauge->color = colour;
    if (SceneObject* readOut = kmhSpeed.get())
        if (Text* t = readOut->getComponent<Text>()) t->color = colour;
}

// 1 shows the highlight and 0 hides it; any other value leaves it alone.
void GameplayManager::LeftTurnPointer(int a) {
    if (a == 1 || a == 0) enableImage(leftTurnHighlighter, a == 1);
}

void GameplayManager::RightTurnPointer(int a) {
    if (a == 1 || a == 0) enableImage(rightTurnHighlighter, a == 1);
}

void GameplayManager::SteeringPointerDown() {
    enableImage(steeringWheel, true);
}

void GameplayManager::SteeringPointerUp() {
    enableImage(steeringWheel, false);
}

void GameplayManager::AcceleratorPointerDOWN() {
    setSprite(acceleratorBtn, acceleratorBtnPressed);
}

void GameplayManager::AcceleratorPointerUP() {
    setSprite(acceleratorBtn, acceleratorBtnUnpressed);
}

void GameplayManager::BreakPointerDOWN() {
    setSprite(breakBtn, breakBtnPressed);
}

void GameplayManager::BreakPointerUP() {
    setSprite(breakBtn, breakBtnUnpressed);
}

// ---- control and gear modes ----

void GameplayManager::ControlsSettings() {
    Store& s = store();
    CarController* car = playerCar();
    if (car) {
        // A stored 1 selects the buttons, and every other value falls back to the steering wheel.
        car->mobileControlType = static_cast<int32_t>(s.getInt(keys::kControlSettings) == 1
                                                          ? MobileControlType::Buttons
                                                          : MobileControlType::SteeringWheel);
    }
    // With 0 the car shifts semi-automatically and one gear button shows, chosen by gearBool. With
    // 1 both are hidden. Any other value leaves the buttons and the car's gear mode unchanged. The
    // buttons are set even when there is no car.
    const int autoGear = s.getInt(keys::kAutoGear);
    if (autoGear == 0) {
        if (car) car->semiAutomatic = true;
        setActive(gearUpBtn, gearBool);
        setActive(gearDownBtn, !gearBool);
    } else if (autoGear == 1) {
        if (car) car->semiAutomatic = false;
        setActive(gearUpBtn, false);
        setActive(gearDownBtn, false);
    }
    // Starts hides this panel for levels whose camera rides a path, and skipTutorial relies on
    // this call to bring it back.
    setActive(controllerPanel, true);
}

// ---- signal display and notifications ----

void GameplayManager::ShowSignalUI(int a) {
    // PlayerScript calls this on every fixed step spent in a "current_signal" zone, so repeating
    // it must do no harm: the panel is switched on only when it is off.
    SceneObject* panel = signalPanel.get();
    if (!panel) return;
    if (!panel->activeSelf()) panel->setActive(true);
    // The first three children are the lamps, and a is the index of the one to light. With a = 1
    // only the middle one is on; a value outside 0 to 2 leaves all three dark.
    for (int i = 0; i < 3; ++i)
        if (SceneObject* lamp = panel->child(static_cast<size_t>(i))) lamp->setActive(i == a);
}

void GameplayManager::HideSignalUI() {
    SceneObject* panel = signalPanel.get();
    if (!panel) return;
    panel->setActive(false);
    for (size_t i = 0; i < 3; ++i)
        if (SceneObject* lamp = panel->child(i)) lamp->setActive(false);
}

void GameplayManager::SetNotifyPanel() {
    SceneObject* panel = notifyPanel.get();
    if (!panel) return;
    // Off and on again, so its appearance starts over.
    if (panel->activeSelf()) panel->setActive(false);
    panel->setActive(true);
}

// A message that arrives while an earlier one is showing restarts the panel and then writes the
// new text.
void GameplayManager::adNotify(const std::string& message) {
    SetNotifyPanel();
    writeNotification(notifyPanel.get(), message);
}

}  // namespace rr
