#include "game/GameTypes.h"

#include "game/ads/AdsCallerManager.h"
#include "game/ads/ConsentFormManager.h"
#include "game/demo/DemoComponents.h"
#include "game/demo/DemoUi.h"
#include "game/startup/DevMenu.h"
#include "game/startup/MusicScript.h"
#include "game/startup/SpecialObjects.h"
#include "game/startup/splashscreen.h"

namespace rr {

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
    registry.add<DevMenu>("DevMenu");

    registry.add<AdsCallerManager>("AdsCallerManager");
    registry.add<ConsentFormManager>("ConsentFormManager");
}

}  // namespace rr
