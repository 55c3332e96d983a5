#pragma once

// A driving level scene with a LevelScript, on top of the driving fixture:
// the kind flags, a camera rig, stopping colliders, a tutorial vehicle,
// level objects and three traffic groups. Tests choose the kind in `level`
// before startLevel() and measure every delay from the moment the level
// script started.

#include <gtest/gtest.h>

#include <string>

#include "DrivingFixture.h"
#include "engine/path/PathFollower.h"
#include "game/driving/LevelScript.h"

namespace rr::test {

// Notes the game time at which its object's components started.
class StartProbe : public Component {
public:
    double startedAt = -1.0;
    void start() override { startedAt = world().time().time; }
};

struct TestLevelKind {
    bool tutorial = false;
    bool test = false;
    bool splineTutorial = false;
    float time = 5.0f;
    // The "CurrentLevel" the level scene runs under; 0 keeps the fixture's 1.
    // Set while the level scene is built, after the controller chose the
    // level, so numbers beyond the fixture's short level list work too.
    int storedLevel = 0;
};

class LevelScriptFixture : public DrivingFixture {
protected:
    static constexpr int kStoppingColliders = 3;

    TestLevelKind level;
    // Extra set-up of GameScene (the fixture's `customize` is taken).
    std::function<void(World&, GameplayManager&)> customizeScene;

    void SetUp() override {
        DrivingFixture::SetUp();
        customize = [this](World& w, GameplayManager& g) {
            // GameScene as shipped leaves the ad call site unset; the tests
            // give it one to see the banner state.
            g.ads = &w.createObject("Ads").addComponent<AdsControllerScript>();
            // The skip controls call skipTutorial, as wired in the scene.
            g.SkipTutBtn->addHandler(g, "skipTutorial");
            g.skipBusCycleLvlTutBtn->addHandler(g, "skipTutorial");
            if (customizeScene) customizeScene(w, g);
        };
        levelContent = [this](World& w, Scene&, int) { buildLevel(w); };
    }

    void buildLevel(World& w) {
        if (level.storedLevel != 0) store().setInt(keys::kCurrentLevel, level.storedLevel);
        SceneObject& root = w.createObject("Level");
        probe_ = &root.addComponent<StartProbe>();
        LevelScript& ls = root.addComponent<LevelScript>();
        ls.tutorial = level.tutorial;
        ls.test = level.test;
        ls.splineTutorial = level.splineTutorial;
        ls.time = level.time;

        SceneObject& rig = w.createObject("CamRig", &root);
        rig.addComponent<Animator>().setEnabled(false);
        rig.addComponent<PathFollower>().setEnabled(false);
        ls.camAnimateObj = &rig;
        ls.finalPoint = &w.createObject("FinalPoint", &root);

        for (int i = 0; i < kStoppingColliders; ++i)
            ls.obj.push_back(Ref<SceneObject>(&w.createObject("Stop" + std::to_string(i), &root)));
        ls.tutsVehicles.push_back(Ref<SceneObject>(&w.createObject("TutCar", &root)));
        for (int i = 0; i < 2; ++i)
            ls.levelObjects.push_back(
                Ref<SceneObject>(&w.createObject("LevelObject" + std::to_string(i), &root)));
        ls.arrowAndRoadBlocks.push_back(Ref<SceneObject>(&w.createObject("Arrow", &root)));
        auto group = [&](const std::string& name) {
            std::vector<Ref<SceneObject>> out;
            for (int i = 0; i < 2; ++i)
                out.push_back(Ref<SceneObject>(&w.createObject(name + std::to_string(i), &root)));
            return out;
        };
        ls.traffic1n2GB = group("Traffic1n2_");
        ls.traffic3GB = group("Traffic3_");
        ls.traffic6PlusGB = group("Traffic6_");
        script_ = &ls;
    }

    LevelScript& script() {
        if (!script_) throw std::runtime_error("the level scene is not built");
        return *script_;
    }
    // Game seconds since the level script started.
    double sinceLevelStart() { return world().time().time - probe_->startedAt; }
    // Runs frames until `seconds` of game time have passed since the level started.
    void runToLevelTime(double seconds) {
        if (!probe_ || probe_->startedAt < 0.0)
            throw std::runtime_error("the level has not started");
        while (sinceLevelStart() < seconds) world().frame(kStep);
    }

    // Driving has begun: startlevel showed the controls.
    bool driving() { return gm().controllerPanel->activeSelf(); }
    SceneObject& levelObject(int i) { return *script().levelObjects.at(i); }
    AdsControllerScript& ads() { return *gm().ads; }

private:
    Ref<StartProbe> probe_;
    Ref<LevelScript> script_;
};

}  // namespace rr::test
