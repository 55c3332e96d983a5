// Registered fields and operations of the parking and steering modes.

#include "game/parking/ParkingTypes.h"
#include "engine/audio/AudioSource.h"
#include "engine/camera/FollowCamera.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/MobileControls.h"
#include "game/ads/AdsControllerScript.h"
#include "game/driving/LevelDataScript.h"
#include "game/panels/CompletePanelScript.h"
#include "game/panels/FailPanelScript.h"
#include "game/panels/PausePanelScript.h"
#include "game/parking/ElevatorController.h"
#include "game/parking/IconData.h"
#include "game/parking/MeshSize.h"
#include "game/parking/ParkingArea.h"
#include "game/parking/ParkingCameraView.h"
#include "game/parking/ParkingGate.h"
#include "game/parking/ParkingLevelScript.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/ParkingPlayerScript.h"
#include "game/parking/RotatePlatform.h"
#include "game/parking/StoppingBarrier.h"
#include "game/startup/SpecialObjects.h"

namespace rr {

// Pairs each name with a pointer to a member, so no manager object has to exist when this runs.
// The compiler checks the pointer but not the string: a misspelt name still builds, and renaming a
// C++ member leaves its registered name as it was. A new member stays unknown to the registry
// until it gets a line here.
void ParkingManager::describe(TypeBuilder<ParkingManager>& t) {
    using X = ParkingManager;
    // Other components work on some of these directly: StoppingBarrier::update reads gamePause on
    // each frame, and ParkingPlayerScript::SetChances writes the text of chancesTxt. Changing the
    // type or meaning of such a field therefore reaches beyond this table.
    t.field("shutDownPanelsAtStart", &X::shutDownPanelsAtStart)
        .field("currentLevel", &X::currentLevel)
        .field("currentVehicle", &X::currentVehicle)
        .field("Vehicles", &X::Vehicles)
        .field("gameCurrentScore", &X::gameCurrentScore)
        .field("camScript", &X::camScript)
        .field("UIMobBtn", &X::UIMobBtn)
        .field("gameCam", &X::gameCam)
        .field("skipBtn", &X::skipBtn)
        .field("missionCompleted", &X::missionCompleted)
        .field("mode2Levels", &X::mode2Levels)
        .field("loadingPanel", &X::loadingPanel)
        .field("controllerBtnsUI", &X::controllerBtnsUI)
        .field("gamePause", &X::gamePause)
        .field("floor", &X::floor)
        .field("lvlNoTxt", &X::lvlNoTxt)
        .field("chancesTxt", &X::chancesTxt)
        .field("player", &X::player)
        .field("pls", &X::pls)
        .field("sc", &X::sc)
        .field("handbreakBtn", &X::handbreakBtn)
        .field("floorTextures", &X::floorTextures)
        .field("loadingScreens", &X::loadingScreens)
        .field("gearBool", &X::gearBool)
        .field("gearUpBtn", &X::gearUpBtn)
        .field("gearDownBtn", &X::gearDownBtn)
        .field("leftTurnHighlighter", &X::leftTurnHighlighter)
        .field("rightTurnHighlighter", &X::rightTurnHighlighter)
        .field("UIBtnSounds", &X::UIBtnSounds)
        .field("forwardGearSound", &X::forwardGearSound)
        .field("reverseGearSound", &X::reverseGearSound)
        .field("levelCompleteSound", &X::levelCompleteSound)
        .field("levelFailSound", &X::levelFailSound)
        .field("startEngineSound", &X::startEngineSound)
        .field("reverseSound", &X::reverseSound)
        .field("btnPanel", &X::btnPanel)
        .field("steeringWheel", &X::steeringWheel)
        .field("steeringWheelHighlighter", &X::steeringWheelHighlighter)
        .field("blueHighlighter", &X::blueHighlighter)
        .field("redHighlighter", &X::redHighlighter)
        .field("acceleratorBtnPressed", &X::acceleratorBtnPressed)
        .field("acceleratorBtnUnpressed", &X::acceleratorBtnUnpressed)
        .field("breakBtnPressed", &X::breakBtnPressed)
        .field("breakBtnUnpressed", &X::breakBtnUnpressed)
        .field("acceleratorBtn", &X::acceleratorBtn)
        .field("breakBtn", &X::breakBtn)
        .field("crashIcon", &X::crashIcon)
        .field("tempCrashIcon", &X::tempCrashIcon)
        .field("pauseScript", &X::pauseScript)
        .field("missionCompleteScript", &X::missionCompleteScript)
        .field("missionFailScript", &X::missionFailScript)
        .field("rateUsPanel", &X::rateUsPanel)
        .field("notifyPanel", &X::notifyPanel)
        .field("ads", &X::ads);
    // The strings keep the exact letter case of the methods, which is not uniform:
    // "SteeringPointerUp" stands beside "AcceleratorPointerUP" and "BreakPointerUP".
    // MissionComplete and MissionFail are also called straight from the car's collision handler,
    // so they can be entered by either route. Crashed, which that handler calls as well, has no
    // entry here.
    t.op("skipTut", &X::skipTut)
        .op("Pause", &X::Pause)
        .op("Resume", &X::Resume)
        .op("DeactivateLoadingPanel", &X::DeactivateLoadingPanel)
        .op("GearSettings", &X::GearSettings)
        .op("HighlighterColor", &X::HighlighterColor)
        .op("LeftTurnPointer", &X::LeftTurnPointer)
        .op("RightTurnPointer", &X::RightTurnPointer)
        .op("SteeringPointerUp", &X::SteeringPointerUp)
        .op("SteeringPointerDown", &X::SteeringPointerDown)
        .op("AcceleratorPointerUP", &X::AcceleratorPointerUP)
        .op("AcceleratorPointerDOWN", &X::AcceleratorPointerDOWN)
        .op("BreakPointerUP", &X::BreakPointerUP)
        .op("BreakPointerDOWN", &X::BreakPointerDOWN)
        .op("ControlsSettings", &X::ControlsSettings)
        .op("MissionComplete", &X::MissionComplete)
        .op("MissionFail", &X::MissionFail)
        .op("RatedUs", &X::RatedUs)
        .op("Complete", &X::Complete)
        .op("ShowCompletePanel", &X::ShowCompletePanel)
        .op("GiveHundredExtraCoins", &X::GiveHundredExtraCoins)
        .op("Next", &X::Next)
        .op("Restart", &X::Restart)
        .op("GoToMainMenu", &X::GoToMainMenu)
        .op("SetNotifyPanel", &X::SetNotifyPanel);
}

void ParkingLevelScript::describe(TypeBuilder<ParkingLevelScript>& t) {
    using X = ParkingLevelScript;
    t.field("player", &X::player)
        .field("pm", &X::pm)
        .field("camAnimateObj", &X::camAnimateObj)
        .field("camAnimateObj2", &X::camAnimateObj2)
        .field("tutorial", &X::tutorial)
        .field("chances", &X::chances)
        .field("finalPoint", &X::finalPoint);
    // Both are registered by name in addition to being ordinary methods, so a rename in C++ has to
    // keep these strings or change whatever uses them.
    t.op("CamAnimObj2", &X::CamAnimObj2).op("CallSplineEnd", &X::CallSplineEnd);
}

void ParkingPlayerScript::describe(TypeBuilder<ParkingPlayerScript>& t) {
    using X = ParkingPlayerScript;
    // The collider lists and the lift flag are left out because they are the state of one run,
    // filled and cleared by the contact callbacks. The mask and render mode have to be in place
    // before Starts() copies them to the headlights, one second after start().
    t.field("pm", &X::pm)
        .field("pls", &X::pls)
        .field("leftLight", &X::leftLight)
        .field("rightLight", &X::rightLight)
        .field("mask", &X::mask)
        .field("renderMode", &X::renderMode)
        .field("countChances", &X::countChances);
    // Starts takes no argument and InitializeChances takes an int, so a caller of the second by
    // name has to supply the number of chances. SetChances is not offered, as it would change the
    // text without the count.
    t.op("Starts", &X::Starts).op("InitializeChances", &X::InitializeChances);
}

void MeshSize::describe(TypeBuilder<MeshSize>& t) {
    t.field("meshFilter", &MeshSize::meshFilter);
}

void IconData::describe(TypeBuilder<IconData>& t) {
    t.field("renderer", &IconData::renderer)
        .field("clr", &IconData::clr)
        .field("iconTargetPosition", &IconData::iconTargetPosition);
    // The car's collision handler enables the component first and then calls this same method, on
    // the first hit of an obstacle that carries an icon.
    t.op("StartRendering", &IconData::StartRendering);
}

// Only data is registered here; there is no operation to call by name.
void ParkingArea::describe(TypeBuilder<ParkingArea>& t) {
    t.field("parkingLines", &ParkingArea::parkingLines)
        .field("greenRings", &ParkingArea::greenRings);
}

void ParkingGate::describe(TypeBuilder<ParkingGate>& t) {
    using X = ParkingGate;
    // Much the same set as StoppingBarrier below, but with a rotationSpeed in place of movingSpeed
    // and without an activeStopwatch switch.
    t.field("pole", &X::pole)
        .field("upperPoint", &X::upperPoint)
        .field("lowerPoint", &X::lowerPoint)
        .field("upTime", &X::upTime)
        .field("downTime", &X::downTime)
        .field("rotationSpeed", &X::rotationSpeed)
        .field("stopwatch", &X::stopwatch)
        .field("pm", &X::pm);
    // Called directly by ParkingPlayerScript when the car first hits an object named "Pole" whose
    // parent carries this component.
    t.op("FinalCollided", &X::FinalCollided);
}

void StoppingBarrier::describe(TypeBuilder<StoppingBarrier>& t) {
    using X = StoppingBarrier;
    // The two times are whole seconds, being int32_t, while movingSpeed is a float distance per
    // second. A pm set here before start() does not last, because start() looks the manager up
    // again and overwrites it. The private flags start_, up_ and collied_ are not registered;
    // start() sets all three.
    t.field("mainObj", &X::mainObj)
        .field("upperPoint", &X::upperPoint)
        .field("lowerPoint", &X::lowerPoint)
        .field("upTime", &X::upTime)
        .field("downTime", &X::downTime)
        .field("movingSpeed", &X::movingSpeed)
        .field("stopwatch", &X::stopwatch)
        .field("activeStopwatch", &X::activeStopwatch)
        .field("pm", &X::pm);
    t.op("FinalCollided", &X::FinalCollided);
}

void ElevatorController::describe(TypeBuilder<ElevatorController>& t) {
    using X = ElevatorController;
    // Here a registered name and its member differ: "start" is bound to start_. Making the two
    // alike by editing the string would change the name the registry knows.
    t.field("originalPoint", &X::originalPoint)
        .field("finalPoint", &X::finalPoint)
        .field("stripes", &X::stripes)
        .field("movingSpeed", &X::movingSpeed)
        .field("rotationSpeed", &X::rotationSpeed)
        .field("called", &X::called)
        .field("start", &X::start_)
        .field("final", &X::final)
        .field("orgClr", &X::orgClr)
        .field("waitingTime", &X::waitingTime);
    // SetPlatform is missing from the operations because the car reaches it in C++, from
    // onTriggerStay.
    t.op("Complete", &X::Complete);
}

void textureMoving::describe(TypeBuilder<textureMoving>& t) {
    t.field("horizontalScrollSpeed", &textureMoving::horizontalScrollSpeed)
        .field("verticalScrollSpeed", &textureMoving::verticalScrollSpeed);
    t.op("DoActivateTrigger", &textureMoving::DoActivateTrigger);
}

void RotatePlatform::describe(TypeBuilder<RotatePlatform>& t) {
    using X = RotatePlatform;
    // Values given to xSpeed and yspeed before start() are replaced there by 45 and 5, so a
    // different speed has to be set afterwards. The lower-case s in "yspeed" follows the member.
    t.field("xSpeed", &X::xSpeed)
        .field("yspeed", &X::yspeed)
        .field("platform", &X::platform)
        .field("target", &X::target);
    // The pair belongs together: Click1 begins the turning and click2 ends it and starts the swing
    // back. Without the second call the platform goes on following the pointer.
    t.op("Click1", &X::Click1).op("click2", &X::click2);
}

void ParkingCameraView::describe(TypeBuilder<ParkingCameraView>& t) {
    using X = ParkingCameraView;
    t.field("camScript", &X::camScript)
        .field("overheadHeight", &X::overheadHeight)
        .field("overheadDistance", &X::overheadDistance)
        .field("overheadLookAtHeight", &X::overheadLookAtHeight)
        .field("overheadIcon", &X::overheadIcon)
        .field("followIcon", &X::followIcon);
    // The only operation of the view; the heights, distance and icons above are plain data.
    t.op("ToggleOverhead", &X::ToggleOverhead);
}

// Gives the registry thirteen component types, each under a string equal to its class name. The
// string is separate from the template argument, so a renamed class can keep its registered name.
// A new component needs a line here as well as its describe().
void registerParkingTypes(TypeRegistry& registry) {
    registry.add<ParkingManager>("ParkingManager");
    registry.add<ParkingLevelScript>("ParkingLevelScript");
    registry.add<ParkingPlayerScript>("ParkingPlayerScript");
    // Its describe() is empty, so this type is known by name alone, without fields or operations.
    registry.add<parkingcolScript>("parkingcolScript");
    registry.add<MeshSize>("MeshSize");
    registry.add<IconData>("IconData");
    registry.add<ParkingArea>("ParkingArea");
    registry.add<ParkingGate>("ParkingGate");
    registry.add<StoppingBarrier>("StoppingBarrier");
    registry.add<ElevatorController>("ElevatorController");
    registry.add<textureMoving>("textureMoving");
    registry.add<RotatePlatform>("RotatePlatform");
    registry.add<ParkingCameraView>("ParkingCameraView");
}

}  // namespace rr
