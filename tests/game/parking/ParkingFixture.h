#pragma once

// The real parking scene on the real content, headless, with a fresh saved
// game per test: "ParkingScene" with its two hand-made levels (1: a car park
// with a gate, a barrier, cones and a fly-over, three hits allowed; 2: a lift
// to an upper deck and a turntable, no hits allowed).
//
//   TEST_F(MyParkingTest, Something) {
//       startScene(2, 1);          // mode 2, level 1
//       pm().skipTut();
//       advance(1.0f);
//   }

#include <gtest/gtest.h>

#include <string>

#include "app/Game.h"
#include "engine/core/Collision.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Store.h"
#include "engine/services/GameServices.h"
#include "engine/vehicle/CarController.h"
#include "game/parking/ParkingLevelScript.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/ParkingPlayerScript.h"
#include "game/startup/StoreKeys.h"
#include "tests/scenarios/ScenarioFixture.h"
#include "tests/support/LogWatch.h"

namespace rr::test {

class ParkingFixture : public ScenarioFixture, public LogWatch {
protected:
    static constexpr float kStep = Game::kHeadlessStep;

    // Loads the parking scene in `mode` with the level key of that mode at
    // `level`, and runs frames until the level scene has started.
    void startScene(int mode, int level, int car = 0) {
        Store& s = game().store();
        s.setInt(keys::kMode, mode);
        s.setInt(mode == 3 ? keys::kCurrentSteeringLevel : keys::kCurrentParkingLevel, level);
        s.setInt(keys::kCurrentVehicle, car);
        if (beforeLoad) beforeLoad(s);
        game().world().loadSceneNow("ParkingScene");
        game().runFrames(3);
    }
    std::function<void(Store&)> beforeLoad;

    World& world() { return game().world(); }
    Store& store() { return game().store(); }
    void advance(float seconds) { game().runFrames(static_cast<int>(seconds / kStep + 0.5f)); }

    ParkingManager& pm() {
        auto* m = world().findObjectOfType<ParkingManager>();
        if (!m) throw std::runtime_error("ParkingScene is not loaded");
        return *m;
    }
    ParkingPlayerScript& player() { return *pm().player; }
    ParkingLevelScript& level() { return *pm().pls; }
    SceneObject& carObject() { return *pm().currentVehicle; }
    CarController& car() { return *carObject().getComponent<CarController>(); }

    SceneObject& obj(const std::string& path) {
        SceneObject* o = world().find(path, true);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    bool active(const std::string& path) { return obj(path).activeInHierarchy(); }

    // The car runs into a solid object of the level, as a contact would report it.
    void hit(const std::string& path) {
        SceneObject& o = obj(path);
        Collision c;
        c.other = Ref<SceneObject>(&o);
        c.collider = Ref<Collider>(o.getComponent<Collider>());
        ASSERT_TRUE(c.collider) << path << " has no collider";
        player().onCollisionEnter(c);
    }
    int balance() { return store().getInt(keys::kTotalPoints); }
    std::vector<std::string> eventNames() {
        std::vector<std::string> out;
        for (const AnalyticsEvent& e : game().services().events()) out.push_back(e.name);
        return out;
    }
};

}  // namespace rr::test
