/*
 * Builds the list of component types that content can name. registerContentTypes() is the full
 * entry point: it calls the engine modules' register functions, then registerGameTypes(), then
 * registerJudgeTypes(). registerGameTypes() adds single classes by name and leaves the menu,
 * parking, city, traffic and replay groups to functions of their own. Both fill the registry
 * passed in and keep no state here.
 */
#include "game/GameTypes.h"

#include "engine/anim/AnimTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/camera/CameraTypes.h"
#include "engine/path/PathTypes.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UiTypes.h"
#include "engine/vehicle/VehicleTypes.h"
#include "game/ads/AdBreakScript.h"
#include "game/ads/AdsCallerManager.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/autopilot/ParkingRoute.h"
#include "game/ads/AdsControllerScript.h"
#include "game/ads/ConsentFormManager.h"
#include "game/ads/PrivacyScript.h"
#include "game/demo/DemoComponents.h"
#include "game/demo/DemoUi.h"
#include "game/driving/DrivingHud.h"
#include "game/driving/Autopilot.h"
#include "game/driving/AutopilotRoute.h"
#include "game/driving/BusCycleLevelsTutorial.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/Gradient.h"
#include "game/driving/LevelDataScript.h"
#include "game/driving/LevelScript.h"
#include "game/driving/MsgPanelScript.h"
#include "game/driving/PlayerScript.h"
#include "game/driving/TFShiftHand.h"
#include "game/driving/TextTutorialPanelScript.h"
#include "game/driving/WarningPanelScript.h"
#include "game/driving/leveltutsScript.h"
#include "game/menu/GaragePoints.h"
#include "game/menu/MenuTypes.h"
#include "game/menu/vehicledata.h"
#include "game/panels/CompletePanelScript.h"
#include "game/panels/FailPanelScript.h"
#include "game/panels/HandChoice.h"
#include "game/panels/LevelPanels.h"
#include "game/panels/PausePanelScript.h"
#include "game/parking/ParkingTypes.h"
#include "game/replay/RunRulesList.h"
#include "game/startup/MusicScript.h"
#include "game/startup/SpecialObjects.h"
#include "game/startup/splashscreen.h"
#include "game/world/JudgeView.h"
#include "game/world/WorldTypes.h"

namespace rr {

// A new game component needs its header included above and a line here, or a line in one of the
// group functions called below. The string is the name content uses, so changing it cuts off
// content that still has the old one.
void registerGameTypes(TypeRegistry& registry) {
    registry.add<LifecycleLogger>("LifecycleLogger");
    registry.add<DemoDirector>("DemoDirector");
    registry.add<Spinner>("Spinner");
    registry.add<DemoPictureSwapper>("DemoPictureSwapper");
    registry.add<DemoPanels>("DemoPanels");
    registry.add<DemoToggle>("DemoToggle");

    registry.add<SpecialObjects>("SpecialObjects");
    registry.add<MusicScript>("MusicScript");
    registry.add<GraphicController>("GraphicController");
    registry.add<splashscreen>("splashscreen");
    registry.add<AnalyticsInitial>("AnalyticsInitial");

    registry.add<AdsCallerManager>("AdsCallerManager");
    registry.add<ConsentFormManager>("ConsentFormManager");
    registry.add<AdsControllerScript>("AdsControllerScript");
    registry.add<AdBreakScript>("AdBreakScript");
    registry.add<PrivacyScript>("PrivacyScript");

    registry.add<GameplayManager>("GameplayManager");
    registry.add<LevelDataScript>("LevelDataScript");
    registry.add<PlayerScript>("PlayerScript");
    registry.add<LevelScript>("LevelScript");
    registry.add<TextTutorialPanelScript>("TextTutorialPanelScript");
    registry.add<BusCycleLevelsTutorial>("BusCycleLevelsTutorial");
    registry.add<leveltutsScript>("leveltutsScript");
    registry.add<CompletePanelScript>("CompletePanelScript");
    registry.add<FailPanelScript>("FailPanelScript");
    registry.add<PausePanelScript>("PausePanelScript");
    registry.add<HandChoice>("HandChoice");
    registry.add<LevelPanels>("LevelPanels");
    registry.add<MsgPanelScript>("MsgPanelScript");
    registry.add<ObjectiveCard>("ObjectiveCard");
    registry.add<SpeedLimitBadge>("SpeedLimitBadge");
    registry.add<WarningPanelScript>("WarningPanelScript");
    registry.add<TFShiftHand>("TFShiftHand");
    registry.add<ControlArrangement>("ControlArrangement");
    registry.add<Gradient>("Gradient");
    registry.add<AutopilotRoute>("AutopilotRoute");
    registry.add<Autopilot>("Autopilot");
    registry.add<ParkingRoute>("ParkingRoute");
    registry.add<ParkingAutopilot>("ParkingAutopilot");

    registerMenuTypes(registry);
    // These two have their headers in the menu folder but are added here by name, beside the call
    // to registerMenuTypes(), so a search for a menu type has to cover both places.
    registry.add<vehicledata>("vehicledata");
    registry.add<GaragePoints>("GaragePoints");

    // These calls stand for whole groups, so a class with no line of its own in this list may
    // still be registered.
    registerParkingTypes(registry);
    registerCityTypes(registry);
    registerTrafficTypes(registry);
    registerReplayTypes(registry);
}

// Use this one when scenes are to be loaded: the body of registerGameTypes() makes no call for the
// UI, render, audio, animation, path, camera, physics or vehicle types.
void registerContentTypes(TypeRegistry& registry) {
    registerUiTypes(registry);
    registerRenderTypes(registry);
    registerAudioTypes(registry);
    registerAnimTypes(registry);
    registerPathTypes(registry);
    registerCameraTypes(registry);
    registerPhysicsTypes(registry);
    registerVehicleTypes(registry);
    registerGameTypes(registry);
    // The judge types get their call here and not in the body of registerGameTypes(), so code that
    // fills a registry through that function has to add this call itself.
    registerJudgeTypes(registry);
}

}  // namespace rr
