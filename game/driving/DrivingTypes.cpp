// The registered fields and bindable operations of the driving components.
// Kept together, apart from the headers, because the components refer to one
// another and a field's type must be complete where it is described.

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/camera/FollowCamera.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/Dashboard.h"
#include "game/ads/AdsControllerScript.h"
#include "game/driving/BusCycleLevelsTutorial.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/LevelDataScript.h"
#include "game/driving/LevelScript.h"
#include "game/driving/MsgPanelScript.h"
#include "game/driving/PlayerScript.h"
#include "game/driving/TextTutorialPanelScript.h"
#include "game/driving/WarningPanelScript.h"
#include "game/driving/leveltutsScript.h"
#include "game/panels/CompletePanelScript.h"
#include "game/panels/FailPanelScript.h"
#include "game/panels/PausePanelScript.h"
#include "game/startup/SpecialObjects.h"

namespace rr {

// Registers the manager's data members first and its operations after them. Each entry pairs a
// text name with a pointer to member. The compiler checks the pointer but not the text, so
// changing a string still builds while lookups by the old name stop matching. Renaming only the
// C++ member leaves the registered name as it was. A new member stays unregistered until a line
// for it is added here.
void GameplayManager::describe(TypeBuilder<GameplayManager>& t) {
    using G = GameplayManager;
    // Other driving components depend on several of these. ObjectiveCard waits for controllerPanel
    // to be active, reads currentLevel for its title and ls for the sign posts, and ends early on
    // missionCompleted. It indexes TrafficRules by rule number, so reordering that list changes
    // which sign is shown, and a short list hides it: with 10 entries, rule 16 (speed30) gets no
    // picture. SpeedLimitBadge reads player, and BusCycleLevelsTutorial works on busCycleTutPanel
    // and skipBusCycleLvlTutBtn.
    t.field("shutDownPanelsAtStart", &G::shutDownPanelsAtStart)
        .field("mode1Levels", &G::mode1Levels)
        .field("Vehicles", &G::Vehicles)
        .field("currentLevel", &G::currentLevel)
        .field("currentVehicleno", &G::currentVehicleno)
        .field("currentVehicle", &G::currentVehicle)
        .field("lvlNoTxt", &G::lvlNoTxt)
        .field("gameCurrentScore", &G::gameCurrentScore)
        .field("camscript", &G::camscript)
        .field("missionCompleteScript", &G::missionCompleteScript)
        .field("missionFail", &G::missionFail)
        .field("loadingPanel", &G::loadingPanel)
        .field("testTutorialPanel", &G::testTutorialPanel)
        .field("msgPanel", &G::msgPanel)
        .field("busCycleTutPanel", &G::busCycleTutPanel)
        .field("controllerPanel", &G::controllerPanel)
        .field("SkipTutBtn", &G::SkipTutBtn)
        .field("skipBusCycleLvlTutBtn", &G::skipBusCycleLvlTutBtn)
        .field("handBreakBtn", &G::handBreakBtn)
        .field("ls", &G::ls)
        .field("learning", &G::learning)
        .field("sc", &G::sc)
        .field("loadingScreens", &G::loadingScreens)
        .field("player", &G::player)
        .field("TrafficRules", &G::TrafficRules)
        .field("followPanelActive", &G::followPanelActive)
        .field("ruleFollowPanel", &G::ruleFollowPanel)
        .field("WarningPanel", &G::WarningPanel)
        .field("signShowImage", &G::signShowImage)
        .field("checkImage", &G::checkImage)
        .field("crossImage", &G::crossImage)
        .field("RulesFollowed", &G::RulesFollowed)
        .field("ruleEvaluationText", &G::ruleEvaluationText)
        .field("ruleFollowSound", &G::ruleFollowSound)
        .field("ruleNotFollowSound", &G::ruleNotFollowSound)
        .field("wps", &G::wps)
        .field("speedometer", &G::speedometer)
        .field("kmhSpeed", &G::kmhSpeed)
        .field("blue", &G::blue)
        .field("red", &G::red)
        .field("speed", &G::speed)
        .field("respawningPanel", &G::respawningPanel)
        .field("repawningCount", &G::repawningCount)
        .field("skipTutBool", &G::skipTutBool)
        .field("missionCompleted", &G::missionCompleted)
        .field("levelPoints", &G::levelPoints)
        .field("rateUsPanel", &G::rateUsPanel)
        .field("pauseScript", &G::pauseScript)
        .field("UIBtnSounds", &G::UIBtnSounds)
        .field("hornSound", &G::hornSound)
        .field("forwardGearSound", &G::forwardGearSound)
        .field("reverseGearSound", &G::reverseGearSound)
        .field("levelCompleteSound", &G::levelCompleteSound)
        .field("startEngineSound", &G::startEngineSound)
        .field("reverseSound", &G::reverseSound)
        .field("hornPressed", &G::hornPressed)
        .field("hornBtn", &G::hornBtn)
        .field("leftIndicatorBtn", &G::leftIndicatorBtn)
        .field("rightIndicatorBtn", &G::rightIndicatorBtn)
        .field("hazardIndicatorBtn", &G::hazardIndicatorBtn)
        .field("indicatorBlueSprite", &G::indicatorBlueSprite)
        .field("indicatorOrangeSprite", &G::indicatorOrangeSprite)
        .field("hazardRedSprite", &G::hazardRedSprite)
        .field("hazardOrangeSprite", &G::hazardOrangeSprite)
        .field("leftIn", &G::leftIn)
        .field("rightIn", &G::rightIn)
        .field("hazard", &G::hazard)
        .field("leftTurnHighlighter", &G::leftTurnHighlighter)
        .field("rightTurnHighlighter", &G::rightTurnHighlighter)
        .field("steeringWheel", &G::steeringWheel)
        .field("blueHighlighter", &G::blueHighlighter)
        .field("redHighlighter", &G::redHighlighter)
        .field("acceleratorBtn", &G::acceleratorBtn)
        .field("breakBtn", &G::breakBtn)
        .field("acceleratorBtnPressed", &G::acceleratorBtnPressed)
        .field("acceleratorBtnUnpressed", &G::acceleratorBtnUnpressed)
        .field("breakBtnPressed", &G::breakBtnPressed)
        .field("breakBtnUnpressed", &G::breakBtnUnpressed)
        .field("gearBool", &G::gearBool)
        .field("gameCam", &G::gameCam)
        .field("gearUpBtn", &G::gearUpBtn)
        .field("gearDownBtn", &G::gearDownBtn)
        .field("seatBelt", &G::seatBelt)
        .field("seatBeltBool", &G::seatBeltBool)
        .field("seatBeltRed", &G::seatBeltRed)
        .field("seatBeltBlue", &G::seatBeltBlue)
        .field("signalPanel", &G::signalPanel)
        .field("notifyPanel", &G::notifyPanel)
        .field("ads", &G::ads);
    // "Respawn" is the one entry whose name differs from its method: it runs StartRespawn. The
    // others repeat the method's name exactly, including its capitals, as in
    // AcceleratorPointerDOWN beside HornPointerDown. The horn, steering, accelerator and brake
    // each have separate entries for pressing and releasing, so a control bound to one of a pair
    // needs the other as well.
    t.op("AtAwake", &G::AtAwake)
        .op("SetLoadingScreen", &G::SetLoadingScreen)
        .op("SoundSetting", &G::SoundSetting)
        .op("MusicVolume", &G::MusicVolume)
        .op("setEnviornment", &G::setEnviornment)
        .op("SetCamFar", &G::SetCamFar)
        .op("startlevel", &G::startlevel)
        .op("Pause", &G::Pause)
        .op("Resume", &G::Resume)
        .op("Respawn", &G::StartRespawn)
        .op("closeRespawningPanel", &G::closeRespawningPanel)
        .op("Next", &G::Next)
        .op("Restart", &G::Restart)
        .op("GoToMainMenu", &G::GoToMainMenu)
        .op("LoadLevel", &G::LoadLevel)
        .op("SetLoadingSceneSprite", &G::SetLoadingSceneSprite)
        .op("evaluateRule", &G::evaluateRule)
        .op("removetext", &G::removetext)
        .op("Indicators", &G::Indicators)
        .op("hornFun", &G::hornFun)
        .op("HornPointerDown", &G::HornPointerDown)
        .op("HornPointerUp", &G::HornPointerUp)
        .op("SeatBeltFun", &G::SeatBeltFun)
        .op("GearSettings", &G::GearSettings)
        .op("HighlighterColor", &G::HighlighterColor)
        .op("LeftTurnPointer", &G::LeftTurnPointer)
        .op("RightTurnPointer", &G::RightTurnPointer)
        .op("SteeringPointerDown", &G::SteeringPointerDown)
        .op("SteeringPointerUp", &G::SteeringPointerUp)
        .op("AcceleratorPointerDOWN", &G::AcceleratorPointerDOWN)
        .op("AcceleratorPointerUP", &G::AcceleratorPointerUP)
        .op("BreakPointerDOWN", &G::BreakPointerDOWN)
        .op("BreakPointerUP", &G::BreakPointerUP)
        .op("ControlsSettings", &G::ControlsSettings)
        .op("ShowSignalUI", &G::ShowSignalUI)
        .op("HideSignalUI", &G::HideSignalUI)
        .op("SetNotifyPanel", &G::SetNotifyPanel)
        .op("Starts", &G::Starts)
        .op("SetCam4Tut", &G::SetCam4Tut)
        .op("ShowSkipBtn", &G::ShowSkipBtn)
        .op("skipTutorial", &G::skipTutorial)
        .op("MissionComplete", &G::MissionComplete)
        .op("RatedUs", &G::RatedUs)
        .op("Complete", &G::Complete)
        .op("SetPPOnLevelCompletion", &G::SetPPOnLevelCompletion)
        .op("GiveHundredExtraCoins", &G::GiveHundredExtraCoins);
}

// Being a static member, this function can name private members of the class as well as public
// ones. The entries belong to PlayerScript alone, so sharing a name with another component's
// entry, such as gameplay or wps, causes no clash.
void PlayerScript::describe(TypeBuilder<PlayerScript>& t) {
    using P = PlayerScript;
    // speedZone and speedLimitFloat work as a pair for SpeedLimitBadge: it shows only when the
    // flag is set and the limit is above 0, and it rounds the limit to whole km/h, so 29.6 reads
    // "30". Setting just one of them leaves the badge off.
    t.field("gameplay", &P::gameplay)
        .field("wps", &P::wps)
        .field("controller", &P::controller)
        .field("signColliders", &P::signColliders)
        .field("NOstopORyield", &P::NOstopORyield)
        .field("entryBool", &P::entryBool)
        .field("exitBool", &P::exitBool)
        .field("noUTurnPath", &P::noUTurnPath)
        .field("noUTurnSuccess", &P::noUTurnSuccess)
        .field("correctSignalPath", &P::correctSignalPath)
        .field("yesUTurn", &P::yesUTurn)
        .field("msgShown", &P::msgShown)
        .field("speedLimitBool", &P::speedLimitBool)
        .field("speedZone", &P::speedZone)
        .field("speedLimitFollowed", &P::speedLimitFollowed)
        .field("BicycleBusBool", &P::BicycleBusBool)
        .field("Bool2HelpBicycleBus", &P::Bool2HelpBicycleBus)
        .field("speedLimitFloat", &P::speedLimitFloat)
        .field("textNo", &P::textNo)
        .field("leftLight", &P::leftLight)
        .field("rightLight", &P::rightLight)
        .field("mask", &P::mask)
        .field("renderMode", &P::renderMode)
        .field("enterInd", &P::enterInd);
    // GameplayManager registers a "Starts" too; which one runs depends on the component the
    // operation is bound on.
    t.op("Starts", &P::Starts);
}

void LevelScript::describe(TypeBuilder<LevelScript>& t) {
    using L = LevelScript;
    // levelObjects holds parents, not the sign posts themselves: ObjectiveCard looks at the direct
    // children of each entry for names beginning with "Sign_" and skips empty entries. The order
    // matters, because the first two different rules found become the card's lines. The field time
    // is this script's own member, distinct from the time() clock that components such as
    // ObjectiveCard call. Each traffic list has a flag of the same name ending in Bool, so a new
    // list needs both entries.
    t.field("gm", &L::gm)
        .field("camAnimateObj", &L::camAnimateObj)
        .field("finalPoint", &L::finalPoint)
        .field("obj", &L::obj)
        .field("tutsVehicles", &L::tutsVehicles)
        .field("levelObjects", &L::levelObjects)
        .field("arrowAndRoadBlocks", &L::arrowAndRoadBlocks)
        .field("traffic1n2GB", &L::traffic1n2GB)
        .field("traffic3GB", &L::traffic3GB)
        .field("traffic6PlusGB", &L::traffic6PlusGB)
        .field("traffic1n2GBBool", &L::traffic1n2GBBool)
        .field("traffic3GBBool", &L::traffic3GBBool)
        .field("traffic6PlusGBBool", &L::traffic6PlusGBBool)
        .field("time", &L::time)
        .field("tutorial", &L::tutorial)
        .field("test", &L::test)
        .field("splineTutorial", &L::splineTutorial);
    t.op("ReadyLevel", &L::ReadyLevel)
        .op("DeactivateTutorialPanel", &L::DeactivateTutorialPanel)
        .op("TrafficReduceController", &L::TrafficReduceController);
}

// Only data is registered for this type; it offers no operations to bind.
void TextTutorialPanelScript::describe(TypeBuilder<TextTutorialPanelScript>& t) {
    using X = TextTutorialPanelScript;
    t.field("title", &X::title)
        .field("statement", &X::statement)
        .field("continueBtn", &X::continueBtn)
        .field("TestUIPanels", &X::TestUIPanels);
}

void BusCycleLevelsTutorial::describe(TypeBuilder<BusCycleLevelsTutorial>& t) {
    using X = BusCycleLevelsTutorial;
    // start() replaces this reference with the manager it finds in the world, so a value set
    // beforehand lasts only when that search finds none.
    t.field("gp", &X::gp);
    // These can be called before a manager is known, since each returns without effect then. The
    // first switches on a child of the panel, not the panel itself, so the text is seen only while
    // the panel is active. The last switches the panel off but leaves its children's own active
    // flags alone, so whatever text was on is still on when the panel next opens. start() is an
    // engine callback and is left out.
    t.op("ActivateBusCyclePanelText", &X::ActivateBusCyclePanelText)
        .op("DeactiveBusCyclePanelText", &X::DeactiveBusCyclePanelText)
        .op("DeactiveBusCyclePanel", &X::DeactiveBusCyclePanel);
}

void leveltutsScript::describe(TypeBuilder<leveltutsScript>& t) {
    using X = leveltutsScript;
    // Registered names are case-sensitive text: "GM" here and "gm" in LevelScript are different
    // names, so copy each from its own type.
    t.field("panelanim", &X::panelanim).field("GM", &X::GM);
    // CalledskipTutorial is a separate operation from GameplayManager's skipTutorial; a binding
    // must name the one that belongs to its component.
    t.op("activatepanel", &X::activatepanel)
        .op("deactivatePanel", &X::deactivatePanel)
        .op("CalledskipTutorial", &X::CalledskipTutorial);
}

void MsgPanelScript::describe(TypeBuilder<MsgPanelScript>& t) {
    using X = MsgPanelScript;
    // The string "pscrit" repeats the member's spelling. Respelling the member alone changes
    // nothing for lookups by name, while respelling the string also means updating what refers to
    // it.
    t.field("gp", &X::gp)
        .field("pscrit", &X::pscrit)
        .field("msgPanelTexts", &X::msgPanelTexts)
        .field("boundary", &X::boundary)
        .field("stepAside", &X::stepAside);
    // Text and boundary have their own show and hide operations, and DeactivePanel is a further
    // entry, so a binding can address each separately.
    t.op("ShowTextMsg", &X::ShowTextMsg)
        .op("HideTextMsg", &X::HideTextMsg)
        .op("DeactivePanel", &X::DeactivePanel)
        .op("ShowBoundary", &X::ShowBoundary)
        .op("HideBoundary", &X::HideBoundary);
}

}  // namespace rr
