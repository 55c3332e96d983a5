// The driving level controller: level set-up and its fallbacks, far plane,
// sound policy, speed gauge, pause and resume, respawn countdown, the ways
// out of a level and the loading pictures.

#include <gtest/gtest.h>

#include "DrivingFixture.h"

namespace rr {
namespace {

// Checks the driving level controller by writing stored settings, starting a level and reading
// back the canvas, camera, sounds, events and store. The level, car and picture numbers are read
// while the level starts, so they must be stored before startLevel; graphics, sound and
// loading-picture settings are read again by the calls under test. Frames run when a test asks for
// them, which lets it look at the state before a countdown step or scene reload takes effect. A
// test that needs several starts may tear the fixture down and set it up again for each case.
class GameplayManagerTest : public test::DrivingFixture {
protected:
    std::string loadingPicture() { return comp<Image>("Canvas/LoadingPanel/Picture").sprite.path; }
};

TEST_F(GameplayManagerTest, SetUpSpawnsTheStoredCarAtTheLevelsSpawnPointAndWiresIt) {
    store().setInt(keys::kCurrentLevel, 3);
    store().setInt(keys::kCurrentVehicle, 1);
    store().setInt(keys::kLoadingScreen, 2);
    startLevel();

    EXPECT_EQ(gm().currentLevel, 3);
    EXPECT_EQ(gm().currentVehicleno, 1);
    EXPECT_EQ(comp<Text>("Canvas/LvlNo").text, "3");
    EXPECT_EQ(comp<Text>("Canvas/LevelPoints").text, "0");
    EXPECT_TRUE(active("Levels/Level3"));
    EXPECT_FALSE(active("Levels/Level2"));
    EXPECT_TRUE(world().isSceneLoaded("Level3"));
    EXPECT_EQ(eventNames(), std::vector<std::string>{"drivingMode_3_start"});

    SceneObject& car = carObject();
    // rfind from position 0 can match just at the start, so this is a prefix test that allows a
    // suffix on the spawned object's name.
    EXPECT_EQ(car.name().rfind("Car1", 0), 0u) << car.name();
    const SceneObject& spawn = obj("Levels/Level3/Spawnpoint");
    EXPECT_NEAR(glm::distance(car.position(), spawn.position()), 0.0f, 0.05f);
    EXPECT_TRUE(player().enabled());
    EXPECT_EQ(gm().player.get(), &player());
    EXPECT_EQ(player().gameplay.get(), &gm());
    EXPECT_EQ(player().wps.get(), &comp<WarningPanelScript>("Canvas/WarningPanel"));
    EXPECT_EQ(gm().wps.get(), player().wps.get());
    EXPECT_EQ(gm().camscript->target.get(), &car);

    // Loading screen up with the stored picture; controls wait for the level script.
    EXPECT_TRUE(active("Canvas/LoadingPanel"));
    EXPECT_EQ(loadingPicture(), "loading/2");
    EXPECT_FALSE(active("Canvas/ControllerPanel"));
    for (const char* panel :
         {"Canvas/RuleFollowPanel", "Canvas/WarningPanel", "Canvas/RespawningPanel"})
        EXPECT_FALSE(active(panel)) << panel;
    EXPECT_EQ(world().timeScale(), 1.0f);
    EXPECT_FALSE(device().screen().allows(ScreenOrientation::Portrait));
    EXPECT_TRUE(device().screen().allows(ScreenOrientation::LandscapeRight));
    EXPECT_TRUE(gm().sc);
}

TEST_F(GameplayManagerTest, BadStoredIndexesFallBackToLevelOneCarZeroAndPictureZero) {
    struct Case {
        int level, car, picture;
        bool levelFallback, carFallback, pictureFallback;
    };
    // Valid numbers are levels 1 to 4, cars 0 and 1, and pictures 0 to 2. A failing row has one
    // bad number, so its warning can be tied to that number; the last row has the highest valid
    // value of all three.
    const Case cases[] = {
        {0, 0, 0, true, false, false},  {-2, 1, 1, true, false, false},
        {5, 0, 0, true, false, false},  {99, 0, 0, true, false, false},
        {2, 2, 0, false, true, false},  {2, -1, 0, false, true, false},
        {2, 0, 3, false, false, true},  {2, 0, -1, false, false, true},
        {4, 1, 2, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "level " << c.level << " car " << c.car << " picture " << c.picture);
        TearDown();
        SetUp();
        store().setInt(keys::kCurrentLevel, c.level);
        store().setInt(keys::kCurrentVehicle, c.car);
        store().setInt(keys::kLoadingScreen, c.picture);
        startLevel();
        const int level = c.levelFallback ? 1 : c.level;
        EXPECT_EQ(gm().currentLevel, level);
        // The replaced level is also written back, so a stored 99 becomes 1 for the next start
        // too.
        EXPECT_EQ(store().getInt(keys::kCurrentLevel), level);
        EXPECT_TRUE(world().isSceneLoaded("Level" + std::to_string(level)));
        EXPECT_EQ(gm().currentVehicleno, c.carFallback ? 0 : c.car);
        ASSERT_TRUE(gm().currentVehicle);
        EXPECT_EQ(loadingPicture(), "loading/" + std::to_string(c.pictureFallback ? 0 : c.picture));
        EXPECT_EQ(logged({"CurrentLevel"}, LogLevel::Warning), c.levelFallback);
        EXPECT_EQ(logged({"currentvehicle"}, LogLevel::Warning), c.carFallback);
        EXPECT_EQ(logged({"LoadingScreen"}, LogLevel::Warning), c.pictureFallback);
        // Moves the mark to the end of the log, so warnings from this case are not found in the
        // next.
        logMark_ = Log::get().sequence();
    }
}

TEST_F(GameplayManagerTest, FarPlaneFollowsTheGraphicsStep) {
    // Steps 1 to 5 have set distances, with 1 and 2 sharing one; 0 and 6 end with the 1000 set
    // before the call.
    const std::pair<int, float> cases[] = {{0, 1000.0f}, {1, 200.0f}, {2, 200.0f}, {3, 250.0f},
                                           {4, 300.0f},  {5, 360.0f}, {6, 1000.0f}};
    startLevel();
    Camera& camera = comp<Camera>("GameCam");
    for (auto [quality, far] : cases) {
        // Without this reset, step 6 would be judged on the 360 left by step 5 if the call leaves
        // the plane alone.
        camera.farClipPlane = 1000.0f;
        store().setInt(keys::kGraphicQuality, quality);
        gm().SetCamFar();
        EXPECT_EQ(camera.farClipPlane, far) << "GraphicQuality " << quality;
    }
}

// Volumes after SoundSetting(a); -1 means the source was left alone.
TEST_F(GameplayManagerTest, SoundSettingSetsEachSourceByCaseAndSoundChoice) {
    struct Case {
        int a;
        bool soundOn, musicOn;
        float ui, complete, horn, gears, engine, reverse, rules, music;
    };
    // Case 0 follows the sound choice and skips the music. Case 1 silences the driving sounds and
    // sets the music to 0.45 whatever is stored. Case 2 brings the driving sounds back when sound
    // is on, leaves them as they were when it is off, and sets the music by its own choice. The
    // unknown number 7 changes nothing.
    const Case cases[] = {
        {0, true, true, 1, 0.6f, 0.4f, 1, 1, 0.25f, 0.6f, -1},
        {0, false, true, 0, 0, 0, 0, 0, 0, 0, -1},
        {1, true, true, -1, -1, 0, 0, 0, 0, 0, 0.45f},
        {1, false, false, -1, -1, 0, 0, 0, 0, 0, 0.45f},
        {2, true, true, -1, -1, 0.4f, 1, 0.6f, 0.25f, 0.6f, 0.15f},
        {2, true, false, -1, -1, 0.4f, 1, 0.6f, 0.25f, 0.6f, 0.0f},
        {2, false, true, -1, -1, -1, -1, -1, -1, -1, 0.15f},
        {7, true, true, -1, -1, -1, -1, -1, -1, -1, -1},
    };
    startLevel();
    AudioSource& music = comp<AudioSource>("SpecialObjects/BgMusic");
    // Differs from each volume in the table, so a source that was left alone can be told from one
    // that was set.
    constexpr float kUntouched = 0.77f;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "a " << c.a << " sound " << c.soundOn << " music " << c.musicOn);
        store().setInt(keys::kSoundSetting, c.soundOn ? 1 : 0);
        store().setInt(keys::kMusicSetting, c.musicOn ? 1 : 0);
        GameplayManager& g = gm();
        // A copy of the list, so adding the other sources does not lengthen the controller's own;
        // the entries still refer to the same sources.
        std::vector<Ref<AudioSource>> all = g.UIBtnSounds;
        for (auto* s :
             {&g.levelCompleteSound, &g.hornSound, &g.forwardGearSound, &g.reverseGearSound,
              &g.startEngineSound, &g.reverseSound, &g.ruleFollowSound, &g.ruleNotFollowSound})
            all.push_back(*s);
        for (auto& s : all) s->setVolume(kUntouched);
        music.setVolume(kUntouched);

        g.SoundSetting(c.a);
        auto expect = [&](const Ref<AudioSource>& s, float want, const char* what) {
            EXPECT_FLOAT_EQ(s->volume(), want < 0 ? kUntouched : want) << what;
        };
        for (auto& s : g.UIBtnSounds) expect(s, c.ui, "ui button");
        expect(g.levelCompleteSound, c.complete, "level complete");
        expect(g.hornSound, c.horn, "horn");
        expect(g.forwardGearSound, c.gears, "forward gear");
        expect(g.reverseGearSound, c.gears, "reverse gear");
        expect(g.startEngineSound, c.engine, "start engine");
        expect(g.reverseSound, c.reverse, "reverse");
        expect(g.ruleFollowSound, c.rules, "rule followed");
        expect(g.ruleNotFollowSound, c.rules, "rule broken");
        EXPECT_FLOAT_EQ(music.volume(), c.music < 0 ? kUntouched : c.music) << "music";
    }
}

TEST_F(GameplayManagerTest, WithoutSpecialObjectsTheMusicIsLeftAlone) {
    withSpecialObjects = false;
    startLevel();
    EXPECT_FALSE(gm().sc);
    // These calls reach for music that is not there and must return normally; SoundSetting(2) must
    // still set the horn.
    gm().SoundSetting(1);
    gm().SoundSetting(2);
    gm().MusicVolume();
    EXPECT_FLOAT_EQ(gm().hornSound->volume(), 0.4f);
}

TEST_F(GameplayManagerTest, PauseThenResumeWithSoundOffKeepsCarAndRuleSoundsMuted) {
    store().setInt(keys::kSoundSetting, 0);
    startLevel();
    gm().ControlsSettings();
    gm().Pause();
    EXPECT_EQ(world().timeScale(), 0.0f);
    EXPECT_TRUE(active("Canvas/PausePanel"));
    EXPECT_FALSE(active("Canvas/ControllerPanel"));

    // Unlike the level's 40 points, so the text shown after Resume tells which number was used.
    store().setInt(keys::kTotalPoints, 1234);
    gm().gameCurrentScore = 40;
    gm().Resume();
    EXPECT_EQ(world().timeScale(), 1.0f);
    EXPECT_TRUE(active("Canvas/ControllerPanel"));
    EXPECT_TRUE(active("Canvas/PausePanel")) << "the resume control's wiring closes it";
    EXPECT_EQ(comp<Text>("Canvas/LevelPoints").text, "40") << "the level's points, not the balance";
    GameplayManager& g = gm();
    // Resuming with sound off leaves these sources as they are, as in case 2 of the sound table,
    // so their earlier silence has to last.
    for (auto* s : {&g.hornSound, &g.forwardGearSound, &g.reverseGearSound, &g.startEngineSound,
                    &g.reverseSound, &g.ruleFollowSound, &g.ruleNotFollowSound})
        EXPECT_EQ((*s)->volume(), 0.0f) << (*s)->object().name();
    EXPECT_FLOAT_EQ(comp<AudioSource>("SpecialObjects/BgMusic").volume(), 0.15f);

    // The next judgement shows the level score again.
    gm().evaluateRule(3);
    EXPECT_EQ(comp<Text>("Canvas/LevelPoints").text, std::to_string(40 - rulePenalty(3)));
}

TEST_F(GameplayManagerTest, SpeedGaugeFillsToOneHundredKmh) {
    // Fill is the speed without its sign divided by 100 and capped at 1: -20 gives 0.2 and 150
    // gives 1.
    const std::pair<float, float> cases[] = {
        {0.0f, 0.0f}, {50.0f, 0.5f}, {100.0f, 1.0f}, {150.0f, 1.0f}, {-20.0f, 0.2f}};
    startLevel();
    Image& gauge = comp<Image>("Canvas/Speedometer");
    for (auto [kmh, fill] : cases) {
        setCarSpeed(kmh);
        world().frame(kStep);
        EXPECT_NEAR(gauge.fillAmount(), fill, 0.011f) << kmh << " km/h";
    }
}

TEST_F(GameplayManagerTest, AfterCompletionTheGaugeStopsAndTheHandBrakeIsHeld) {
    startLevel();
    setCarSpeed(50.0f);
    world().frame(kStep);
    gm().missionCompleted = true;
    setCarSpeed(90.0f);
    world().frame(kStep);
    // Still the 50 km/h reading: 0.9 would mean the gauge goes on following the car, 0 that it was
    // cleared.
    EXPECT_NEAR(comp<Image>("Canvas/Speedometer").fillAmount(), 0.5f, 0.011f);
    EXPECT_TRUE(comp<ControlButton>("Canvas/ControllerPanel/HandBrake").pressed());
}

TEST_F(GameplayManagerTest, StartLevelPutsTheCameraOnTheCarAndShowsTheControls) {
    startLevel();
    SceneObject& rig = world().createObject("Rig");
    // Hung under another object first, so that the missing parent below shows that startlevel
    // detached the camera.
    gm().camscript->attachTo(rig);
    obj("Canvas/SkipTutBtn").setActive(true);
    gm().startlevel();
    FollowCamera& cam = *gm().camscript;
    EXPECT_EQ(cam.object().parent(), nullptr);
    EXPECT_TRUE(cam.enabled());
    EXPECT_EQ(CameraRegistry::active(world()), &cam);
    EXPECT_TRUE(gm().startEngineSound->isPlaying());
    EXPECT_FALSE(active("Canvas/SkipTutBtn"));
    EXPECT_FALSE(active("Canvas/SkipBusCycleBtn"));
    EXPECT_TRUE(active("Canvas/ControllerPanel"));
    EXPECT_FLOAT_EQ(comp<AudioSource>("SpecialObjects/BgMusic").volume(), 0.15f);
}

TEST_F(GameplayManagerTest, RespawnShowsThreeOneSecondSteps) {
    startLevel();
    gm().StartRespawn();
    const char* steps[] = {"Canvas/RespawningPanel/Count1", "Canvas/RespawningPanel/Count2",
                           "Canvas/RespawningPanel/Count3"};
    for (int i = 0; i < 3; ++i) {
        // Looks at the middle of a step, at 0.5, 1.5 and 2.5 seconds, where a small timing
        // difference cannot change which count is showing.
        advanceGame(0.5);
        EXPECT_TRUE(active("Canvas/RespawningPanel")) << i;
        for (int j = 0; j < 3; ++j) EXPECT_EQ(active(steps[j]), i == j) << i << " " << j;
        advanceGame(0.5);
    }
    advanceGame(0.05);
    EXPECT_FALSE(active("Canvas/RespawningPanel"));
    for (const char* s : steps) EXPECT_FALSE(obj(s).activeSelf());
}

TEST_F(GameplayManagerTest, RespawnAfterCompletionClosesAtOnceButOneRunningGoesOn) {
    startLevel();
    gm().StartRespawn();
    advanceGame(0.5);
    gm().missionCompleted = true;
    // At 1.5 seconds the second count shows although the level finished at 0.5: completion is
    // tested when a respawn starts, not during the countdown.
    advanceGame(1.0);
    EXPECT_TRUE(active("Canvas/RespawningPanel/Count2"));
    advanceGame(1.6);
    EXPECT_FALSE(active("Canvas/RespawningPanel"));

    // Opened by hand so there is something to close. No time is advanced after StartRespawn, so
    // the closing has to happen within the call.
    obj("Canvas/RespawningPanel").setActive(true);
    obj("Canvas/RespawningPanel/Count2").setActive(true);
    gm().StartRespawn();
    EXPECT_FALSE(obj("Canvas/RespawningPanel").activeSelf());
    EXPECT_FALSE(obj("Canvas/RespawningPanel/Count2").activeSelf());
}

TEST_F(GameplayManagerTest, LoadingPictureAdvancesAndWraps) {
    // The number goes up by one and returns to 0 past the last picture, so 2 and 7 both give 0.
    // From -3 the store gets -2, which is no picture, and picture 0 is shown while the store keeps
    // -2.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 0}, {7, 0}, {-3, -2}};
    startLevel();
    for (auto [before, after] : cases) {
        store().setInt(keys::kLoadingScreen, before);
        // Closed first, since the panel is already open after startLevel and the check below would
        // prove nothing.
        obj("Canvas/LoadingPanel").setActive(false);
        gm().SetLoadingSceneSprite();
        EXPECT_EQ(store().getInt(keys::kLoadingScreen), after) << before;
        EXPECT_TRUE(active("Canvas/LoadingPanel"));
        EXPECT_EQ(loadingPicture(), "loading/" + std::to_string(after >= 0 ? after : 0)) << before;
    }
}

TEST_F(GameplayManagerTest, LevelExitsWriteTheStoreSendEventsAndReload) {
    struct Case {
        const char* what;
        int level, lock;
        std::function<void(GameplayManager&)> exit;
        int levelAfter, lockAfter;
        std::vector<std::string> events;  // after the start event of the level left
        const char* sceneAfter;
    };
    // With any of the three arguments Next moves on one level and stops at 4. Argument 2 also
    // raises the lock to at least the level after the one left: leaving 2 gives 3, an existing 4
    // stays, and leaving 4 gives 5 although the level itself stays 4. Argument 1 leaves the lock
    // alone, and 0 does too but sends no event of its own.
    const Case cases[] = {
        {"next",
         1,
         1,
         [](GameplayManager& g) { g.Next(1); },
         2,
         1,
         {"drivingMode_1_next", "drivingMode_2_start"},
         "GameScene"},
        {"next from the last level",
         4,
         4,
         [](GameplayManager& g) { g.Next(1); },
         4,
         4,
         {"drivingMode_4_next", "drivingMode_4_start"},
         "GameScene"},
        {"skip",
         2,
         2,
         [](GameplayManager& g) { g.Next(2); },
         3,
         3,
         {"drivingMode_2_skipped", "drivingMode_3_start"},
         "GameScene"},
        {"skip below the highest unlocked",
         2,
         4,
         [](GameplayManager& g) { g.Next(2); },
         3,
         4,
         {"drivingMode_2_skipped", "drivingMode_3_start"},
         "GameScene"},
        {"skip the last level",
         4,
         4,
         [](GameplayManager& g) { g.Next(2); },
         4,
         5,
         {"drivingMode_4_skipped", "drivingMode_4_start"},
         "GameScene"},
        {"next with another argument",
         1,
         1,
         [](GameplayManager& g) { g.Next(0); },
         2,
         1,
         {"drivingMode_2_start"},
         "GameScene"},
        {"restart",
         3,
         3,
         [](GameplayManager& g) { g.Restart(); },
         3,
         3,
         {"drivingMode_3_restart", "drivingMode_3_start"},
         "GameScene"},
        {"main menu", 3, 3, [](GameplayManager& g) { g.GoToMainMenu(); }, 3, 3, {}, "MainMenu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        store().setInt(keys::kCurrentLevel, c.level);
        store().setInt(keys::kDrivingLockLevels, c.lock);
        store().setInt(keys::kLoadingScreen, 1);
        startLevel();
        const int busyStarts = device().busyIndicator().starts();
        c.exit(gm());
        // Read before any frame runs, while the panel of the level being left can still be looked
        // up. The stored 1 becomes 2, one advance per exit.
        EXPECT_EQ(store().getInt(keys::kLoadingScreen), 2);
        EXPECT_EQ(loadingPicture(), "loading/2");
        world().frames(3, kStep);

        EXPECT_EQ(store().getInt(keys::kCurrentLevel), c.levelAfter);
        EXPECT_EQ(store().getInt(keys::kDrivingLockLevels), c.lockAfter);
        std::vector<std::string> events = c.events;
        // The full list covers the case from its first start, so skip gives drivingMode_2_start,
        // drivingMode_2_skipped and drivingMode_3_start.
        events.insert(events.begin(), "drivingMode_" + std::to_string(c.level) + "_start");
        EXPECT_EQ(eventNames(), events);
        EXPECT_TRUE(world().isSceneLoaded(c.sceneAfter));
        const bool menu = std::string(c.sceneAfter) == "MainMenu";
        EXPECT_EQ(world().findObjectOfType<GameplayManager>() == nullptr, menu);
        if (!menu) {
            // The reload replaced the controller, so the fixture's references must be renewed
            // before gm() is used.
            refind();
            EXPECT_EQ(gm().currentLevel, c.levelAfter);
            EXPECT_TRUE(world().isSceneLoaded("Level" + std::to_string(c.levelAfter)));
        }
        // Restart and the menu show the busy indicator; a fresh GameScene stops it.
        const bool busyShown = std::string(c.what) == "restart" || menu;
        EXPECT_EQ(device().busyIndicator().starts(), busyStarts + (busyShown ? 1 : 0));
        EXPECT_EQ(device().busyIndicator().active(), menu);
    }
}

}  // namespace
}  // namespace rr
