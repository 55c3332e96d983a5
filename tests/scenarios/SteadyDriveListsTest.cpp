// The lists the frame keeps of cameras, canvases, controls, cars, lights and
// renderers while a busy level is driven: a brake light, a signal's barrier or
// a HUD panel switching must not make the world search again for what it
// did not touch.

#include <gtest/gtest.h>

#include "ScenarioFixture.h"

#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/SteeringWheel.h"
#include "engine/vehicle/CarController.h"

namespace rr {
namespace {

// One kept list, watched frame by frame: how often the world handed out a
// new one, and how many of those held the same components as the one before.
template <class T>
struct Watched {
    explicit Watched(const char* what) : name(what) {}
    const char* name;
    std::shared_ptr<const std::vector<T*>> last;
    int rebuilt = 0;
    int rebuiltSame = 0;

    void look(const World& world) {
        auto now = world.objectsOfType<T>();
        if (last && now != last) {
            ++rebuilt;
            if (*now == *last) ++rebuiltSame;
        }
        last = now;
    }
};

class scenarioSteadyDrive : public test::ScenarioFixture {};

// Level 23 at graphics step 5: every traffic group, signalled junctions with
// their barriers, a road block's lamps, the HUD's rule panels; the autopilot
// drives it for 10 s after the start.
TEST_F(scenarioSteadyDrive, ListsAreKeptUnlessWhatTheyHoldChanged) {
    const auto report = play(R"([
        {"do": "setStore", "values": {"Mode": 1, "CurrentLevel": 23, "currentvehicle": 0,
            "DrivingLockLevels": 23, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 0,
            "MusicSetting": 0, "GraphicQuality": 5, "TotalPoints": 1000}},
        {"do": "loadScene", "scene": "GameScene"},
        {"do": "autopilot", "on": true},
        {"do": "advance", "seconds": 3}])");
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];

    World& world = game().world();
    Watched<Camera> cameras{"cameras"};
    Watched<Canvas> canvases{"canvases"};
    Watched<AudioListener> listeners{"listeners"};
    Watched<ControlButton> buttons{"control buttons"};
    Watched<SteeringWheel> wheels{"steering wheels"};
    Watched<CarController> cars{"cars"};
    Watched<Light> lights{"lights"};
    Watched<MeshRenderer> renderers{"renderers"};
    const uint64_t versionBefore = world.structureVersion();
    for (int frame = 0; frame < 10 * 60; ++frame) {
        cameras.look(world);
        canvases.look(world);
        listeners.look(world);
        buttons.look(world);
        wheels.look(world);
        cars.look(world);
        lights.look(world);
        renderers.look(world);
        game().runFrames(1);
    }
    // The drive did switch things (else this proves nothing).
    ASSERT_GT(world.structureVersion(), versionBefore);

    // Nothing the drive switches holds one of these.
    EXPECT_EQ(cameras.rebuilt, 0) << cameras.name;
    EXPECT_EQ(canvases.rebuilt, 0) << canvases.name;
    EXPECT_EQ(listeners.rebuilt, 0) << listeners.name;
    EXPECT_EQ(buttons.rebuilt, 0) << buttons.name;
    EXPECT_EQ(wheels.rebuilt, 0) << wheels.name;
    EXPECT_EQ(cars.rebuilt, 0) << cars.name;
    // Brake lights and lamps come and go: their lists follow, and every new
    // list differs from the one before.
    EXPECT_GT(renderers.rebuilt, 0);
    EXPECT_EQ(renderers.rebuiltSame, 0) << renderers.rebuilt << " rebuilt";
    EXPECT_EQ(lights.rebuiltSame, 0) << lights.rebuilt << " rebuilt";
}

}  // namespace
}  // namespace rr
