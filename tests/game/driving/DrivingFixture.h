/*
 * Builds a complete driving scene in memory for each test, then lets the test run frames and look
 * at the result. SetUp opens the saved game, creates the world with its services and physics, and
 * makes the car templates, but loads no scene. startLevel then loads GameScene, which comes back
 * through the nested scene source into buildGameScene, and the frames after it bring in the level
 * scene and the car. The accessors and the speed and time helpers work on that running scene.
 * TearDown takes the pieces down in an order that respects who points at whom.
 */
#pragma once

// A small driving scene built in code, for the driving components' tests:
// "GameScene" with a GameplayManager wired to its panels, texts, images,
// sounds, camera and rule table (rules 0 to 21), level descriptors for the
// levels 1 to levelCount - 1 (each level scene "Level<n>" empty unless a
// test fills it), two car templates (Rigidbody, BoxCollider, CarController,
// a disabled PlayerScript, indicator lamps), a saved game on a temp file with
// the first-run values, a device, an analytics platform and physics.
//
//   TEST_F(MyDrivingTest, Something) {
//       startLevel();                 // builds GameScene, runs its start-up
//       setCarSpeed(2.0f);
//       gm().checkSign(0, &car());
//       advance(2.5f);
//   }
//
// Tests change the scene before it starts through `customize` (called at
// the end of building GameScene) and fill level scenes through
// `levelContent`.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/camera/CameraRegistry.h"
#include "engine/camera/FollowCamera.h"
#include "engine/core/Singleton.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Device.h"
#include "engine/platform/Store.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/services/GameServices.h"
#include "engine/ui/Button.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/Dashboard.h"
#include "game/GameTypes.h"
#include "game/ads/AdsCallerManager.h"
#include "game/ads/AdsControllerScript.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/Gradient.h"
#include "game/driving/LevelDataScript.h"
#include "game/driving/MsgPanelScript.h"
#include "game/driving/PlayerScript.h"
#include "game/driving/WarningPanelScript.h"
#include "game/menu/NotificationScript.h"
#include "game/panels/CompletePanelScript.h"
#include "game/panels/FailPanelScript.h"
#include "game/panels/PausePanelScript.h"
#include "game/startup/SpecialObjects.h"
#include "game/startup/StoreKeys.h"
#include "tests/support/LogWatch.h"

namespace rr::test {

// A test sets customize, levelContent, withSpecialObjects and levelCount before startLevel,
// because they are read while scenes are being built or looked up. A derived fixture that
// overrides SetUp or TearDown has to call the one here too, since the accessors dereference what
// SetUp creates.
class DrivingFixture : public ::testing::Test, public LogWatch {
public:
    // buildGameScene hands over one vehicle per template, so the valid vehicle indices are 0 and
    // 1.
    static constexpr int kCarCount = 2;
    static constexpr float kStep = 1.0f / 60.0f;

    // The rule table: rule i is named "Rule<i>", scores 10 + i and costs
    // 5 + i; rules 0, 1 and 10 count at or under 5 km/h.
    static std::string ruleName(int i) { return "Rule" + std::to_string(i); }
    static int ruleScore(int i) { return 10 + i; }
    static int rulePenalty(int i) { return 5 + i; }
    static constexpr float kRequiredSpeed = 5.0f;

protected:
    // Called at the end of building GameScene, before anything starts.
    std::function<void(World&, GameplayManager&)> customize;
    // Called when level scene n is built (empty when unset).
    std::function<void(World&, Scene&, int level)> levelContent;
    // Put a SpecialObjects with its music in the persistent scene (as the
    // splash scene leaves it) before GameScene starts.
    bool withSpecialObjects = true;
    // Level descriptors 0 to levelCount - 1: levels 1 to levelCount - 1 can be played.
    int levelCount = 5;

    void SetUp() override {
        registerContentTypes(TypeRegistry::global());
        // Singleton slots outlive a single test, so they are emptied here and again in TearDown.
        // Otherwise a test could find an instance registered by the one before it.
        SingletonSlot<SpecialObjects>::reset();
        SingletonSlot<AdsCallerManager>::reset();

        // The process id keeps test processes that run side by side apart, and the test name keeps
        // the tests of one process apart. Whatever an earlier run left under the same path is
        // deleted before the store is opened.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("rr_driving_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        store_ = Store::open(dir_ / "store.db");
        // The first-run values go in first, so that the explicit settings below win for any key
        // that appears in both.
        for (const keys::FirstRunValue& v : keys::kFirstRun) store_->setInt(v.key, v.value);
        // Mode 1 goes with mode1Levels, the level list that buildGameScene fills. Level 1 is the
        // first entry that can be played, and vehicle 0 is the first template.
        store_->setInt(keys::kMode, 1);
        store_->setInt(keys::kCurrentLevel, 1);
        store_->setInt(keys::kCurrentVehicle, 0);
        store_->setInt(keys::kGraphicQuality, 3);

        device_ = std::make_unique<Device>();
        world_ = std::make_unique<World>();
        // The world receives raw pointers, so the fixture keeps ownership of the store, device and
        // services.
        world_->provide<Store>(store_.get());
        world_->provide<Device>(device_.get());
        ServicesConfig config;
        config.initDelayMs = 0;
        config.checkDelayMs = 0;
        services_ = std::make_unique<GameServices>(world_->executor(), config);
        world_->provide<GameServices>(services_.get());
        physics_ = std::make_unique<PhysicsWorld>(*world_);
        // The fixture builds no ground, so with gravity a car would fall away from its spawn point
        // during the first frames. The templates also switch gravity off on their own bodies.
        physics_->setGravity({0.0f, 0.0f, 0.0f});
        // The source reads levelCount and the callbacks through this pointer, so it is set before
        // the world can ask for a scene.
        source_.fixture = this;
        world_->setSceneSource(&source_);
        // This needs the world, and it has to run before GameScene is built, because
        // buildGameScene copies templates_ into the vehicle list.
        buildTemplates();
    }

    void TearDown() override {
        // The services were built on the world's executor and physics on the world itself, so both
        // go before world_. The scenes are unloaded while physics still exists, so components that
        // are destroyed can still reach it.
        services_.reset();
        world_->unloadAll();
        physics_.reset();
        world_.reset();
        SingletonSlot<SpecialObjects>::reset();
        SingletonSlot<AdsCallerManager>::reset();
        // The store is closed before its directory is deleted, so that no open database file is
        // left in it.
        store_.reset();
        std::filesystem::remove_all(dir_);
    }

    // ---- running ----

    // Builds GameScene and runs frames until the level scene has loaded and
    // the car has started.
    void startLevel() {
        // Each call with withSpecialObjects set adds another SpecialObjects to the persistent
        // scene. To reload within a test, load GameScene through world() and then call refind()
        // instead of calling this again.
        if (withSpecialObjects) {
            // Its start steps belong to the start of the game, before the test's
            // own writes: keep the counter it resets.
            const int mission4Rate = store_->getInt(keys::kMission4Rate);
            buildSpecialObjects();
            // One frame of its own lets SpecialObjects go through its start steps before GameScene
            // exists. The saved counter can then be put back before anything in GameScene reads
            // it.
            world_->frame(kStep);
            store_->setInt(keys::kMission4Rate, mission4Rate);
        }
        // This calls Source::build, and with it buildGameScene and customize, before any frame of
        // the new scene runs. refind() then makes gm() usable.
        world_->loadSceneNow("GameScene");
        refind();
        world_->frames(3, kStep);
    }
    // Takes the GameplayManager of the GameScene loaded now (after a reload).
    void refind() { gm_ = Ref<GameplayManager>(world_->findObjectOfType<GameplayManager>()); }
    // Runs frames for about `seconds` of real time (game time follows the time scale).
    void advance(float seconds) {
        // Adding 0.5 before the cut rounds to the nearest whole frame: 2.5 s gives 150 frames and
        // 0.01 s gives 1. Anything under half a step, such as 0.008 s, runs no frame at all.
        const int frames = static_cast<int>(seconds / kStep + 0.5f);
        world_->frames(frames, kStep);
    }
    // Runs frames until game time has moved on by `seconds` (time scale > 0).
    void advanceGame(double seconds) {
        // The small margin absorbs rounding in the summed frame times, which could otherwise cost
        // one extra frame. At a time scale of 0.5 each frame adds 1/120 s, so one second of game
        // time takes 120 frames. At a time scale of 0 the loop would not end.
        const double until = world_->time().time + seconds - 1e-6;
        while (world_->time().time < until) world_->frame(kStep);
    }

    // ---- what the tests look at ----

    World& world() { return *world_; }
    Store& store() { return *store_; }
    Device& device() { return *device_; }
    GameServices& services() { return *services_; }
    // gm_ is empty until refind() has run, and the exception names the missing call instead of
    // letting a test dereference an empty reference. The car accessors below go through here, so
    // they give the same message.
    GameplayManager& gm() {
        if (!gm_) throw std::runtime_error("GameScene is not loaded: call startLevel()");
        return *gm_;
    }
    // The spawned car (after startLevel).
    SceneObject& carObject() { return *gm().currentVehicle; }
    // The component is dereferenced without a check, which relies on the car being made from a
    // template that has a CarController. The same goes for PlayerScript in player().
    CarController& car() { return *carObject().getComponent<CarController>(); }
    PlayerScript& player() { return *carObject().getComponent<PlayerScript>(); }
    // An object of the loaded scenes by path, inactive ones included; fails the test when absent.
    SceneObject& obj(std::string_view path) {
        SceneObject* o = world_->find(path, true);
        if (!o) throw std::runtime_error("no object " + std::string(path));
        return *o;
    }
    // Finds the object through obj(), so inactive ones count, and throws when either the object or
    // the component is absent. GoogleTest reports the exception as a failure of the running test
    // by default.
    template <class T>
    T& comp(std::string_view path) {
        T* c = obj(path).getComponent<T>();
        if (!c) throw std::runtime_error("no such component on " + std::string(path));
        return *c;
    }
    // Looks at the parents as well as the object's own flag. SkipLevelBtn, for example, is created
    // active but reads as inactive for as long as PausePanel is hidden.
    bool active(std::string_view path) { return obj(path).activeInHierarchy(); }
    // Copies the names in the order in which the services hold the events, repeats included, so a
    // test can check both order and count.
    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const AnalyticsEvent& e : services_->events()) out.push_back(e.name);
        return out;
    }
    // Sets the car rolling along its forward axis (negative: backwards).
    void setCarSpeed(float kmh) {
        // Dividing by 3.6 turns km/h into m/s, so 36 becomes 10 m/s. The whole velocity is
        // replaced, sideways motion included. It is set once and not held, so later frames may
        // change it.
        if (Rigidbody* body = carObject().getComponent<Rigidbody>())
            body->setVelocity(carObject().forward() * (kmh / 3.6f));
    }

    // Names in GameScene.
    static constexpr const char* kUi = "Canvas";

private:
    // Answers the world's questions about scenes: which index a name has, which name an index has,
    // and what the scene contains. buildIndexOf and nameOf must stay inverse to each other, so a
    // new scene needs an entry in both.
    class Source : public SceneSource {
    public:
        DrivingFixture* fixture = nullptr;
        int buildIndexOf(std::string_view n) const override {
            if (n == "MainMenu") return 1;
            if (n == "GameScene") return 2;
            // Level n has index 10 + n. With levelCount at 5, "Level4" gives 14 and "Level5" gives
            // -1, the answer for an unknown scene. levelCount is read on each call, so a change
            // takes effect at the next lookup.
            for (int i = 0; i < fixture->levelCount; ++i)
                if (n == "Level" + std::to_string(i)) return 10 + i;
            return -1;
        }
        std::string nameOf(int i) const override {
            if (i == 1) return "MainMenu";
            if (i == 2) return "GameScene";
            if (i >= 10 && i < 10 + fixture->levelCount) return "Level" + std::to_string(i - 10);
            return "";
        }
        // Called for each scene load, so a reload of GameScene builds everything afresh and runs
        // customize again. A name that is neither GameScene nor starts with "Level" gets the bare
        // menu scene.
        void build(World& w, Scene& s) override {
            if (s.name == "GameScene") {
                fixture->buildGameScene(w);
            } else if (s.name.rfind("Level", 0) == 0) {
                w.createObject("LevelRoot");
                // The level number is whatever follows the five letters of "Level", so "Level12"
                // passes 12. std::stoi throws when no digits follow.
                if (fixture->levelContent) fixture->levelContent(w, s, std::stoi(s.name.substr(5)));
            } else {
                w.createObject("MenuRoot");
            }
        }
    };

    // Creates a source that stays quiet until something plays it, so a test can take a playing
    // sound as the result of game code. The clip path comes from the name, for example "sfx/Horn".
    static AudioSource& sound(World& w, SceneObject& parent, const std::string& name) {
        SceneObject& o = w.createObject(name, &parent);
        auto& a = o.addComponent<AudioSource>();
        a.clip.path = "sfx/" + name;
        a.playOnAwake = false;
        return a;
    }
    // The active flag is set before the caller adds components, so a hidden panel is already
    // inactive when its script is attached.
    static SceneObject& child(World& w, SceneObject& parent, const std::string& name,
                              bool active = true) {
        SceneObject& o = w.createObject(name, &parent);
        o.setActive(active);
        return o;
    }
    static Image& image(World& w, SceneObject& parent, const std::string& name,
                        bool active = true) {
        return child(w, parent, name, active).addComponent<Image>();
    }
    static Text& text(World& w, SceneObject& parent, const std::string& name, bool active = true) {
        return child(w, parent, name, active).addComponent<Text>();
    }

    void buildTemplates() {
        templates_.clear();
        // The templates get a scene of their own, apart from GameScene. They have to outlive a
        // reload, because each build of GameScene uses the same templates_ again.
        Scene& templates = world_->createScene("Templates", -1, true);
        for (int i = 0; i < kCarCount; ++i) {
            SceneObject& car = world_->createObject("Car" + std::to_string(i), nullptr, &templates);
            car.setTag("Player");
            auto& body = car.addComponent<Rigidbody>();
            body.mass = 1200.0f;
            body.useGravity = false;
            // A sleeping body would drop out of the simulation while the car stands still, and
            // many driving checks are about a stationary or slow car.
            body.canSleep = false;
            car.addComponent<BoxCollider>().size = {2.0f, 1.5f, 4.0f};
            auto& controller = car.addComponent<CarController>();
            controller.playerCar = true;
            controller.alwaysAwake = true;
            auto& player = car.addComponent<PlayerScript>();
            // Disabled on the template, so the script does not act there. player() still returns
            // it, since getComponent is asked for the component and not for its enabled state.
            player.setEnabled(false);
            player.leftLight = &world_->createObject("LeftLight", &car).addComponent<Light>();
            player.rightLight = &world_->createObject("RightLight", &car).addComponent<Light>();
            player.renderMode = LightRenderMode::Important;
            player.mask = 0x5;
            templates_.push_back(Ref<SceneObject>(&car));
        }
    }

    // The music object is a child of SpecialObjects, so both live in the persistent scene and
    // survive the loading of GameScene. bgMusic is set before startLevel runs the first frame, so
    // it is there when the component starts.
    void buildSpecialObjects() {
        SceneObject& special =
            world_->createObject("SpecialObjects", nullptr, &world_->persistentScene());
        SceneObject& music = world_->createObject("BgMusic", &special);
        auto& source = music.addComponent<AudioSource>();
        source.clip.path = "music/theme";
        source.playOnAwake = false;
        source.setLoop(true);
        special.addComponent<SpecialObjects>().bgMusic = Ref<SceneObject>(&music);
    }

    // Builds the objects and stores references to them in the manager as it goes. Panels that the
    // game opens later are created inactive, while the driving controls and the gauges start
    // visible. Object names are part of the tests' interface, because obj() and comp() look them
    // up by path.
    void buildGameScene(World& w) {
        SceneObject& root = w.createObject("GameplayManager");
        GameplayManager& g = root.addComponent<GameplayManager>();

        // Level descriptors: inactive until chosen; entry 0 is never played.
        SceneObject& levels = w.createObject("Levels");
        // The position in mode1Levels equals the level number, which is why the unplayed entry 0
        // is still added. Level 3 spawns at (30, 0.5, 5) and names the scene "Level3", which
        // Source knows as index 13. The different x positions let a test see which descriptor was
        // used.
        for (int i = 0; i < levelCount; ++i) {
            SceneObject& d = child(w, levels, "Level" + std::to_string(i), false);
            SceneObject& spawn = child(w, d, "Spawnpoint");
            spawn.setPosition({10.0f * static_cast<float>(i), 0.5f, 5.0f});
            // The car starts turned by 90 degrees about the vertical axis, so tests should take
            // its direction from carObject().forward() and not assume the world's z axis.
            spawn.setEulerAngles({0.0f, 90.0f, 0.0f});
            auto& data = d.addComponent<LevelDataScript>();
            data.Spawnpoint = &spawn;
            data.SceneName = "Level" + std::to_string(i);
            g.mode1Levels.push_back(Ref<LevelDataScript>(&data));
        }
        // Shares the templates made in SetUp, so the list has kCarCount entries in template order.
        g.Vehicles = templates_;

        // The driving camera: far plane, finishing animation, follow camera.
        SceneObject& cam = w.createObject("GameCam");
        cam.setTag("MainCamera");
        cam.addComponent<Camera>().farClipPlane = 1000.0f;
        cam.addComponent<Animator>().setEnabled(false);
        // Off until driving begins; an introduction rides the level's rig first.
        auto& follow = cam.addComponent<FollowCamera>();
        follow.setEnabled(false);
        g.camscript = &follow;
        g.gameCam = &cam;

        // Sounds.
        SceneObject& sounds = w.createObject("Sounds");
        g.UIBtnSounds = {Ref<AudioSource>(&sound(w, sounds, "UIBtn0")),
                         Ref<AudioSource>(&sound(w, sounds, "UIBtn1"))};
        g.hornSound = &sound(w, sounds, "Horn");
        g.forwardGearSound = &sound(w, sounds, "ForwardGear");
        g.reverseGearSound = &sound(w, sounds, "ReverseGear");
        g.levelCompleteSound = &sound(w, sounds, "LevelComplete");
        g.startEngineSound = &sound(w, sounds, "StartEngine");
        g.reverseSound = &sound(w, sounds, "Reverse");
        g.ruleFollowSound = &sound(w, sounds, "RuleFollow");
        g.ruleNotFollowSound = &sound(w, sounds, "RuleNotFollow");

        // The screen.
        SceneObject& ui = w.createObject(kUi);
        SceneObject& loading = child(w, ui, "LoadingPanel", false);
        image(w, loading, "Picture");
        g.loadingPanel = &loading;
        g.loadingScreens = {SpriteHandle{"loading/0"}, SpriteHandle{"loading/1"},
                            SpriteHandle{"loading/2"}};
        g.testTutorialPanel = &child(w, ui, "TestTutorialPanel", false);

        SceneObject& msg = child(w, ui, "MsgPanel", false);
        auto& msgScript = msg.addComponent<MsgPanelScript>();
        for (int i = 0; i < 10; ++i)
            msgScript.msgPanelTexts.push_back(
                Ref<SceneObject>(&child(w, msg, "Text" + std::to_string(i), false)));
        // The boundary sits beside MsgPanel under the canvas and not inside it, so hiding the
        // panel does not hide the boundary.
        msgScript.boundary = &child(w, ui, "Boundary", false);
        g.msgPanel = &msg;

        SceneObject& busCycle = child(w, ui, "BusCycleTutPanel", false);
        // Only the panel is handed to the manager, so these texts can be reached just as its
        // children. Keep their names and order when adding to them.
        for (const char* n : {"BusText", "BicycleText", "OtherText"}) child(w, busCycle, n, false);
        g.busCycleTutPanel = &busCycle;

        SceneObject& controls = child(w, ui, "ControllerPanel");
        g.controllerPanel = &controls;
        // The button's picture is on a child called "Picture", so a test of the indicator colour
        // must look there. The hazard button below carries its image on the button object itself.
        auto indicator = [&](const std::string& name) {
            SceneObject& b = child(w, controls, name);
            image(w, b, "Picture").setSprite("ui/indicatorBlue");
            return Ref<Button>(&b.addComponent<Button>());
        };
        g.leftIndicatorBtn = indicator("LeftIndicatorBtn");
        g.rightIndicatorBtn = indicator("RightIndicatorBtn");
        Image& hazard = image(w, controls, "HazardBtn");
        hazard.setSprite("ui/hazardRed");
        g.hazardIndicatorBtn = &hazard.object();
        Image& horn = image(w, controls, "HornBtn");
        // Here the image component is switched off while the object stays active. active()
        // therefore reports true for the horn, and a test has to check the image's enabled flag.
        // The seat belt works the same way, but its child picture stays enabled.
        horn.setEnabled(false);
        g.hornBtn = &horn.object();
        Image& belt = image(w, controls, "SeatBelt");
        belt.setEnabled(false);
        image(w, belt.object(), "Picture").setSprite("ui/seatBeltRed");
        g.seatBelt = &belt.object();
        g.gearUpBtn = &child(w, controls, "GearUp");
        g.gearDownBtn = &child(w, controls, "GearDown");
        g.steeringWheel = &image(w, controls, "SteeringWheel");
        g.leftTurnHighlighter = &image(w, controls, "LeftTurn");
        g.rightTurnHighlighter = &image(w, controls, "RightTurn");
        g.acceleratorBtn = &image(w, controls, "Accelerator");
        g.breakBtn = &image(w, controls, "Brake");
        SceneObject& handBrake = child(w, controls, "HandBrake");
        handBrake.addComponent<ControlButton>().setRole("handbrake");
        g.handBreakBtn = &handBrake;

        g.SkipTutBtn = &child(w, ui, "SkipTutBtn", false).addComponent<Button>();
        SceneObject& skipLane = child(w, ui, "SkipBusCycleBtn", false);
        // The two texts sit one level deeper than the button, under "Inner", so paths and child
        // lookups have to include that step.
        SceneObject& skipLaneInner = child(w, skipLane, "Inner");
        child(w, skipLaneInner, "Text0", false);
        child(w, skipLaneInner, "Text1", false);
        g.skipBusCycleLvlTutBtn = &skipLane.addComponent<Button>();

        SceneObject& result = child(w, ui, "RuleFollowPanel", false);
        result.addComponent<Gradient>();
        g.ruleFollowPanel = &result;
        // The sign and both marks start hidden one by one, so opening the panel shows none of them
        // until each is activated itself.
        g.signShowImage = &image(w, result, "Sign", false);
        g.checkImage = &image(w, result, "Check", false);
        g.crossImage = &image(w, result, "Cross", false);
        g.ruleEvaluationText = &text(w, result, "Text");

        // Warning panel children in their authored order: the third one
        // (index 2) is the no-parking text.
        SceneObject& warning = child(w, ui, "WarningPanel", false);
        auto& texts = warning.addComponent<WarningPanelScript>();
        texts.reduceSpeedTxt = &child(w, warning, "ReduceSpeedTxt", false);
        texts.bicycleLaneTxt = &child(w, warning, "BicycleLaneTxt", false);
        texts.noParkingTxt = &child(w, warning, "NoParkingTxt", false);
        texts.busLaneTxt = &child(w, warning, "BusLaneTxt", false);
        g.WarningPanel = &warning;

        Image& gauge = image(w, ui, "Speedometer");
        gauge.fillMethod = FillMethod::Radial360;
        g.speedometer = &gauge.object();
        Text& kmh = text(w, ui, "KmhSpeed");
        g.kmhSpeed = &kmh.object();
        // The Dashboard is on the same object as the speed text, so kmhSpeed and speed refer to
        // one object, once as the object and once as its component.
        g.speed = &kmh.object().addComponent<Dashboard>();
        g.blue = Color{0.0f, 0.4f, 1.0f, 1.0f};
        g.red = Color{1.0f, 0.1f, 0.1f, 1.0f};
        g.blueHighlighter = SpriteHandle{"ui/highlightBlue"};
        g.redHighlighter = SpriteHandle{"ui/highlightRed"};

        SceneObject& respawn = child(w, ui, "RespawningPanel", false);
        // The names count from 1 but the list counts from 0, so "Count1" is entry 0 and "Count3"
        // is entry 2.
        for (int i = 1; i <= 3; ++i)
            g.repawningCount.push_back(
                Ref<SceneObject>(&child(w, respawn, "Count" + std::to_string(i), false)));
        g.respawningPanel = &respawn;

        g.levelPoints = &text(w, ui, "LevelPoints");
        g.lvlNoTxt = &text(w, ui, "LvlNo");
        g.rateUsPanel = &child(w, ui, "RateUsPanel", false);

        SceneObject& pause = child(w, ui, "PausePanel", false);
        auto& pauseScript = pause.addComponent<PausePanelScript>();
        pauseScript.gameManager = &g;
        // 1 is the build index that Source gives to MainMenu, so the two must change together.
        pauseScript.sceneNo = 1;
        pauseScript.skipLevelBtn = &child(w, pause, "SkipLevelBtn");
        pauseScript.controlsSettings = &child(w, pause, "ControlsSettings");
        pauseScript.buttonControl = &image(w, pause, "ButtonControl");
        pauseScript.steeringControl = &image(w, pause, "SteeringControl");
        pauseScript.autoGearBtn = &image(w, pause, "AutoGear");
        pauseScript.manualGearBtn = &image(w, pause, "ManualGear");
        pauseScript.controlsSelectedSprite = SpriteHandle{"ui/selected"};
        pauseScript.controlsDeselectedSprite = SpriteHandle{"ui/deselected"};
        pauseScript.selectedGearBtnSprite = SpriteHandle{"ui/gearSelected"};
        pauseScript.deselectedGearBtnSprite = SpriteHandle{"ui/gearDeselected"};
        g.pauseScript = &pauseScript;

        SceneObject& complete = child(w, ui, "CompletePanel", false);
        auto& completeScript = complete.addComponent<CompletePanelScript>();
        completeScript.gameManager = &g;
        completeScript.nxtBtn = &child(w, complete, "NextBtn");
        completeScript.levelCoins = &text(w, complete, "LevelCoins");
        completeScript.seatBeltCoins = &text(w, complete, "SeatBeltCoins");
        completeScript.totalCoins = &text(w, complete, "TotalCoins");
        g.missionCompleteScript = &completeScript;

        SceneObject& fail = child(w, ui, "FailPanel", false);
        auto& failScript = fail.addComponent<FailPanelScript>();
        failScript.gameManager = &g;
        failScript.skipLvlBtn = &child(w, fail, "SkipLvlBtn");
        // The message box is hidden separately from the panel, so it stays hidden when FailPanel
        // opens until it is activated itself.
        failScript.msgBox = &child(w, fail, "MsgBox", false);
        failScript.totalCoins = &text(w, fail, "TotalCoins");
        g.missionFail = &failScript;

        SceneObject& signal = child(w, ui, "SignalPanel", false);
        // All three lights start inactive, so opening the signal panel alone shows no colour.
        for (const char* n : {"Red", "Yellow", "Green"}) child(w, signal, n, false);
        g.signalPanel = &signal;

        SceneObject& notify = child(w, ui, "NotifyPanel", false);
        notify.addComponent<NotificationScript>().texts = &text(w, notify, "Text");
        g.notifyPanel = &notify;

        // The rule table.
        for (int i = 0; i < GameplayManager::kRuleCount; ++i) {
            // Rule 10, for example, is "Rule10" with sign "signs/rule10", required speed 5, score
            // 20 and penalty 15. No two rules share a score or a penalty, so a changed total can
            // be traced to the rule that caused it.
            GameplayManager::trafficRules r;
            r.name = ruleName(i);
            r.signNo = i;
            r.Sign = SpriteHandle{"signs/rule" + std::to_string(i)};
            // The three indices repeat the ones named at the rule table's helpers above, so the
            // two places must be changed together. The other rules get 0.
            r.requiredSpeed = (i == 0 || i == 1 || i == 10) ? kRequiredSpeed : 0.0f;
            r.score = ruleScore(i);
            r.penalty = rulePenalty(i);
            g.TrafficRules.push_back(r);
        }

        // These three panels are already created inactive. A test that wants to see them closed at
        // the start has to activate one in customize first.
        g.shutDownPanelsAtStart = {Ref<SceneObject>(&result), Ref<SceneObject>(&warning),
                                   Ref<SceneObject>(&respawn)};
        // Runs last, when the manager's references are all set, so a test can replace or clear any
        // of them before the first frame.
        if (customize) customize(w, g);
    }

    std::filesystem::path dir_;
    std::unique_ptr<Store> store_;
    // TearDown does not reset the device, so it lives until the fixture is destroyed. The world,
    // which holds a raw pointer to it, is gone by then.
    std::unique_ptr<Device> device_;
    std::unique_ptr<World> world_;
    std::unique_ptr<GameServices> services_;
    std::unique_ptr<PhysicsWorld> physics_;
    // The world keeps the address of this member, so it must stay in place for as long as world_
    // exists.
    Source source_;
    std::vector<Ref<SceneObject>> templates_;
    Ref<GameplayManager> gm_;
};

}  // namespace rr::test
