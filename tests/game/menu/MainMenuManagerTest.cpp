// The menu controller on the real "MainMenu" scene: mode unlocks and their
// refusals, the level lists' faces, level choice and the reward unlock, the
// loading picture, notifications and the settings panel.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/platform/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/menu/MainMenuManager.h"
#include "game/startup/SpecialObjects.h"
#include "tests/scenarios/ScenarioFixture.h"
#include "tests/support/LogWatch.h"

namespace rr {
namespace {

using ::testing::ElementsAre;

// Runs the menu controller inside the running game and judges it by what a player would see and
// what ends up saved. The menu() helper writes a save and loads the scene; the tests then call
// controller methods directly, without going through button clicks. Results are read back from
// store keys, sprite paths, active flags and log lines. The store is shared by the tests and the
// controller, so many cases write a key by hand and then call the method that has to read it
// again.
constexpr int kDrivingLevels = 24;

class menuManager : public test::ScenarioFixture, public test::LogWatch {
protected:
    // The menu as the game reaches it: the splash's persistent objects first,
    // then the menu scene, with the store as given.
    MainMenuManager& menu(const std::string& store = R"({"Mode": 0})") {
        // The store text is pasted into the script as it stands, so it has to be a complete JSON
        // object. The values are written before the scene loads, because the controller already
        // reads the save while it starts; the two frames after the load let that happen before a
        // test looks at it.
        play(R"([{"do": "advance", "frames": 2},
                 {"do": "setStore", "values": )" + store + R"(},
                 {"do": "loadScene", "scene": "MainMenu"},
                 {"do": "advance", "frames": 2}])");
        // The world owns the controller. After a test loads the scene again it has to look the
        // controller up afresh.
        MainMenuManager* m = game().world().findObjectOfType<MainMenuManager>();
        if (!m) throw std::runtime_error("no menu");
        return *m;
    }
    Store& store() { return game().store(); }
    SceneObject& at(const std::string& path) {
        // Tests ask for panels and lock pictures that are switched off, so this lookup has to
        // reach inactive objects as well. A wrong path throws with its name instead of ending in a
        // null dereference.
        SceneObject* o = game().world().find(path, true);
        if (!o) throw std::runtime_error("no " + path);
        return *o;
    }
    // The sprite's path stands for the picture on screen. The object must carry an Image.
    std::string face(const std::string& path) { return at(path).getComponent<Image>()->sprite.path; }
    std::string face(const Ref<SceneObject>& o) { return o->getComponent<Image>()->sprite.path; }
    // Reads the text whether or not the panel is showing, so visibility needs its own check.
    std::string notice() { return at("Canvas/NotifyPanel/Text").getComponent<Text>()->text; }
};

TEST_F(menuManager, TheModesOpenAtTwelveAndTwentyOneUnlockedLevels) {
    MainMenuManager& m = menu();
    struct Case {
        int driving, parking, steering;
        int mode2, mode3;
    };
    // The sums are 3, 11, 12, 20, 21 and 21, which puts a row on each side of both limits. The
    // last two reach 21 with different shares, so it is the sum that counts and not one particular
    // list.
    const Case cases[] = {{1, 1, 1, 0, 0}, {9, 1, 1, 0, 0}, {10, 1, 1, 1, 0},
                          {10, 9, 1, 1, 0}, {10, 9, 2, 1, 1}, {19, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        // An opened mode stays open, so both flags are cleared for each row. Otherwise the row
        // with sum 20 would find Mode2 already set by the row with sum 12 and prove nothing.
        store().setInt("Mode2", 0);
        store().setInt("Mode3", 0);
        store().setInt("DrivingLockLevels", c.driving);
        store().setInt("ParkingLockLevels", c.parking);
        store().setInt("SteeringLockLevels", c.steering);
        m.OpenMode();
        const std::string sum = std::to_string(c.driving + c.parking + c.steering);
        EXPECT_EQ(store().getInt("Mode2"), c.mode2) << "sum " << sum;
        EXPECT_EQ(store().getInt("Mode3"), c.mode3) << "sum " << sum;
        EXPECT_EQ(face("Canvas/ModeSelectionPanel/Parking"),
                  c.mode2 ? "menu/mode_parking" : "menu/mode_parking_locked");
        EXPECT_EQ(at("Canvas/ModeSelectionPanel/Parking/Lock").activeSelf(), c.mode2 == 0);
        EXPECT_EQ(face("Canvas/ModeSelectionPanel/Steering"),
                  c.mode3 ? "menu/mode_steering" : "menu/mode_steering_locked");
        EXPECT_EQ(at("Canvas/ModeSelectionPanel/Steering/Lock").activeSelf(), c.mode3 == 0);
    }
    // Once open a mode stays open, and a stored flag the menu does not know leaves the face be.
    store().setInt("DrivingLockLevels", 1);
    // The sum is now 1 + 2 + 1 or less, far below 12, yet the flag must not fall back to 0.
    m.OpenMode();
    EXPECT_EQ(store().getInt("Mode2"), 1);
    store().setInt("Mode2", 7);
    m.OpenMode();
    EXPECT_EQ(face("Canvas/ModeSelectionPanel/Parking"), "menu/mode_parking");
}

TEST_F(menuManager, ALockedModeSaysWhatOpensItAndChangesNothing) {
    MainMenuManager& m = menu(R"({"Mode2": 0, "Mode3": 0})");
    // Switched on by hand, so that a refusal can be seen to leave the panel open and an accepted
    // choice to close it.
    at("Canvas/ModeSelectionPanel").setActive(true);
    m.SelectMode(2);
    EXPECT_EQ(notice(), "Complete 10 Levels to Open Parking Mode");
    EXPECT_TRUE(at("Canvas/NotifyPanel").activeSelf());
    m.SelectMode(3);
    EXPECT_EQ(notice(), "Complete 20 Levels to Open Steering Mode");
    m.SelectMode(4);
    // These checks cover all three calls above: the two refusals and the number 4 must leave the
    // controller's mode, the saved mode and both panels as they were.
    EXPECT_EQ(m.modeNo, 0);
    EXPECT_EQ(store().getInt("Mode"), 0);
    EXPECT_TRUE(at("Canvas/ModeSelectionPanel").activeSelf());
    EXPECT_FALSE(at("Canvas/ParkingModePanel").activeSelf());
    // Open, the same button leads to its list.
    store().setInt("Mode2", 1);
    // No OpenMode() call comes between the store write and this one, so the flag has to be read
    // from the store at the moment of the choice.
    m.SelectMode(2);
    EXPECT_EQ(m.modeNo, 2);
    EXPECT_EQ(store().getInt("Mode"), 2);
    EXPECT_FALSE(at("Canvas/ModeSelectionPanel").activeSelf());
    EXPECT_TRUE(at("Canvas/ParkingModePanel").activeSelf());
}

TEST_F(menuManager, TheLevelFacesFollowTheLockLevel) {
    MainMenuManager& m = menu();
    // An assertion rather than an expectation, because the loop below indexes the list up to the
    // last level.
    ASSERT_EQ(m.drivingLevelsLockBtns.size(), size_t{kDrivingLevels + 1});
    EXPECT_FALSE(m.drivingLevelsLockBtns[0]);  // entry 0 stands for no level
    // With lock 5, levels 1 to 4 are plain unlocked, 5 is current and the marker sits on 6, which
    // is itself still locked. With lock 24 there is no level 25 to carry the marker. With lock 31
    // no button number equals the stored value, so none gets the current face.
    struct Case {
        int lock;
        int current;  // the level with the current face, 0 for none
        int marker;   // the level with the next-level marker, 0 for none
    };
    // A stored value past the list shows every level open and reads nothing past it.
    for (const Case& c : {Case{1, 1, 2}, Case{5, 5, 6}, Case{kDrivingLevels, kDrivingLevels, 0},
                          Case{kDrivingLevels + 7, 0, 0}}) {
        store().setInt("DrivingLockLevels", c.lock);
        m.SetDrivingLevelLockBtns();
        for (int j = 1; j <= kDrivingLevels; ++j) {
            const Ref<SceneObject>& btn = m.drivingLevelsLockBtns[static_cast<size_t>(j)];
            // The level equal to the stored value is open; the first locked one is the level after
            // it.
            const bool locked = j > c.lock;
            const std::string want = locked ? "menu/level_locked"
                                     : j == c.current ? "menu/level_current"
                                                      : "menu/level_unlocked";
            EXPECT_EQ(face(btn), want) << "L " << c.lock << ", level " << j;
            EXPECT_EQ(btn->getComponent<Button>()->interactable, !locked) << j;
            // The button's children are found by position: child 2 is the picture that gets tinted
            // and child 3 the next-level marker. Reordering them in the scene breaks both checks.
            EXPECT_EQ(btn->child(2)->getComponent<Image>()->color, locked ? m.lvlBtnLock : m.lvlBtnUnlock);
            EXPECT_EQ(btn->child(3)->activeSelf(), j == c.marker) << "L " << c.lock << ", level " << j;
        }
    }
}

TEST_F(menuManager, EveryParkingLevelHasAButtonInBothListsAndNoLevelsSaySo) {
    MainMenuManager& m = menu(R"({"ParkingLockLevels": 3, "SteeringLockLevels": 1})");
    // The size includes the empty entry 0, so more than 1 means at least one level. The checks
    // below index entries 3 and 4, so the scene's set needs four levels or more.
    const size_t parking = m.parkingLevelsLockBtns.size();
    EXPECT_GT(parking, 1u);
    EXPECT_EQ(m.steeringLevelsLockBtns.size(), parking);
    EXPECT_FALSE(at("Canvas/ParkingModePanel/NoLevels").activeSelf());
    m.SetParkingLevelLockBtns();
    m.SetSteeringLevelLockBtns();
    // ParkingLockLevels is 3, so level 3 is current and the marker moves to 4. SteeringLockLevels
    // is 1, so the same level 3 is locked in the other list: each list follows its own key.
    EXPECT_EQ(face(m.parkingLevelsLockBtns[3]), "menu/level_current");
    EXPECT_TRUE(m.parkingLevelsLockBtns[4]->child(2)->activeSelf());  // the marker is child 2 here
    EXPECT_EQ(face(m.steeringLevelsLockBtns[3]), "menu/level_locked");

    // A build without parking levels: empty lists, a line that says so.
    play(R"([{"do": "loadScene", "scene": "MainMenu", "set": {"Menu#MainMenuManager.parkingLevelSet": null}},
             {"do": "advance", "frames": 2}])");
    // The scene was loaded anew, so the controller from before is not used past this point.
    MainMenuManager* empty = game().world().findObjectOfType<MainMenuManager>();
    // Only the entry for no level is left.
    EXPECT_EQ(empty->parkingLevelsLockBtns.size(), 1u);
    EXPECT_TRUE(at("Canvas/ParkingModePanel/NoLevels").activeSelf());
    EXPECT_TRUE(at("Canvas/SteeringModePanel/NoLevels").activeSelf());
    empty->SetParkingLevelLockBtns();  // nothing to refresh, nothing read
    // Mode 2 points the unlock at the parking list, whose last level is now 0. Simply limiting the
    // value to the last level would lower the saved 3 to 0, which is what the check below rules
    // out.
    store().setInt("Mode", 2);
    empty->LevelUnlocked();
    EXPECT_EQ(store().getInt("ParkingLockLevels"), 3);  // no level to open; nothing taken away
}

TEST_F(menuManager, ALockedLevelIsNotChosen) {
    MainMenuManager& m = menu(R"({"DrivingLockLevels": 4, "ParkingLockLevels": 2, "CurrentLevel": 1})");
    store().setInt("Mode", 1);
    // Level 4 equals the lock value and is the highest that may be chosen; 5 is the first refused,
    // and the earlier choice stays saved.
    m.SelectLevel(4);
    EXPECT_EQ(store().getInt("CurrentLevel"), 4);
    m.SelectLevel(5);
    EXPECT_EQ(store().getInt("CurrentLevel"), 4);
    EXPECT_TRUE(logged({"Level 5 is Locked"}));
    // In mode 2 the choice is measured against ParkingLockLevels and saved under a key of its own,
    // so CurrentLevel is not touched.
    store().setInt("Mode", 2);
    m.SelectLevel(2);
    EXPECT_EQ(store().getInt("CurrentParkingLevel"), 2);
    store().setInt("Mode", 0);
    // Level 1 is open in both lists, so only the missing mode can be the reason that neither key
    // changes.
    m.SelectLevel(1);
    EXPECT_EQ(store().getInt("CurrentLevel"), 4);
    EXPECT_EQ(store().getInt("CurrentParkingLevel"), 2);
}

TEST_F(menuManager, TheRewardUnlockRaisesTheModesLevelUpToItsLast) {
    MainMenuManager& m = menu(R"({"DrivingLockLevels": 10, "ParkingLockLevels": 1,
                                 "SteeringLockLevels": 1, "Mode2": 0, "Mode3": 0})");
    // With no mode chosen no level opens, but the mode rule still runs.
    store().setInt("DrivingLockLevels", 10);
    store().setInt("Mode", 0);
    m.LevelUnlocked();
    EXPECT_EQ(store().getInt("DrivingLockLevels"), 10);
    EXPECT_EQ(store().getInt("Mode2"), 1);  // 10 + 1 + 1 = 12
    store().setInt("Mode", 1);
    // The value goes from 10 to 11, and the call also has to refresh the buttons: the test reads
    // the new face without calling SetDrivingLevelLockBtns() itself.
    m.LevelUnlocked();
    EXPECT_EQ(store().getInt("DrivingLockLevels"), 11);
    EXPECT_EQ(face(m.drivingLevelsLockBtns[11]), "menu/level_current");
    // At the last level there is nothing left to open: the value stays.
    store().setInt("DrivingLockLevels", kDrivingLevels);
    // Without the upper limit this call would store 25, a level that has no button.
    m.LevelUnlocked();
    EXPECT_EQ(store().getInt("DrivingLockLevels"), kDrivingLevels);
}

TEST_F(menuManager, EachLevelStartShowsTheNextLoadingPicture) {
    MainMenuManager& m = menu(R"({"LoadingScreen": 1})");
    ASSERT_EQ(m.loadingScreens.size(), 3u);
    const std::string picture = "Canvas/LoadingPanel/Picture";
    // The index is stepped first and the picture shown afterwards: a stored 1 becomes 2, and the
    // next call wraps 2 round to 0 because there are three pictures.
    m.SetLoadingSceneSprite();
    EXPECT_EQ(store().getInt("LoadingScreen"), 2);
    EXPECT_EQ(face(picture), m.loadingScreens[2].path);
    EXPECT_TRUE(at("Canvas/LoadingPanel").activeSelf());
    m.SetLoadingSceneSprite();
    EXPECT_EQ(store().getInt("LoadingScreen"), 0);
    EXPECT_EQ(face(picture), m.loadingScreens[0].path);
    // A stored index that is not one of the pictures shows the first.
    store().setInt("LoadingScreen", 40);
    // This call gets the stored 40 directly, and the log has to name both the key and the value.
    m.SetLoadingScreen();
    EXPECT_EQ(face(picture), m.loadingScreens[0].path);
    EXPECT_TRUE(logged({"LoadingScreen", "40"}));
}

TEST_F(menuManager, ASecondMessageRestartsTheNotification) {
    MainMenuManager& m = menu();
    m.notify("first");
    // The first message appears at 0 s and the second at 2 s. The panel must still be up at 3.5 s
    // and gone at 5 s, which is 3 s after the second message. A timer left over from the first
    // would have hidden the panel by 3 s, before the first check.
    play(R"([{"do": "advance", "seconds": 2}])");
    m.notify("second");
    play(R"([{"do": "advance", "seconds": 1.5}])");
    EXPECT_TRUE(at("Canvas/NotifyPanel").activeSelf()) << "the second message has its own time";
    EXPECT_EQ(notice(), "second");
    play(R"([{"do": "advance", "seconds": 1.5}])");
    EXPECT_FALSE(at("Canvas/NotifyPanel").activeSelf());
}

TEST_F(menuManager, AStoredCarTheListDoesNotHaveShowsCarZero) {
    MainMenuManager& m = menu(R"({"currentvehicle": 99})");
    // The index in use falls back to 0, so it may differ from the saved one until something writes
    // the key.
    EXPECT_EQ(m.currentVehicle, 0);
    EXPECT_TRUE(m.vehicles[0]->activeSelf());
    // Exactly one car may be showing, so the rest are checked too.
    for (size_t i = 1; i < m.vehicles.size(); ++i) EXPECT_FALSE(m.vehicles[i]->activeSelf());
    EXPECT_TRUE(logged({"currentvehicle", "99"}));
    EXPECT_EQ(store().getInt("currentvehicle"), 99);  // the saved game is left as it is
}

TEST_F(menuManager, TheControlAndGearChoices) {
    MainMenuManager& m = menu(R"({"ControlSettings": 1, "AutoGear": 0})");
    const std::string buttons = "Canvas/SettingsPanel/ControlsGroup/Steer/Buttons";
    const std::string wheel = "Canvas/SettingsPanel/ControlsGroup/Steer/Wheel";
    const std::string automatic = "Canvas/SettingsPanel/ControlsGroup/Gears/Auto";
    const std::string manual = "Canvas/SettingsPanel/ControlsGroup/Gears/Manual";
    // Taps 1 and 2 pick the steering, 3 and 4 the gears, and 5 does nothing. The rows build on one
    // another: tap 4 leaves steering at 1 from the rows before. Repeated taps show that a tap sets
    // its value and does not flip it.
    struct Case {
        int tap;
        int controls, gear;  // stored afterwards
    };
    for (const Case& c : {Case{1, 1, 0}, Case{2, 2, 0}, Case{2, 2, 0}, Case{1, 1, 0}, Case{3, 1, 0},
                          Case{4, 1, 1}, Case{4, 1, 1}, Case{3, 1, 0}, Case{5, 1, 0}}) {
        m.ChangeControlSettings(c.tap);
        EXPECT_EQ(store().getInt("ControlSettings"), c.controls) << "tap " << c.tap;
        EXPECT_EQ(store().getInt("AutoGear"), c.gear) << "tap " << c.tap;
        // Page 1 is the controls page; this call brings its pictures in line with the store before
        // they are read.
        m.SetSettingPanel(1);
        EXPECT_EQ(face(buttons), c.controls == 1 ? "menu/choice_on" : "menu/choice_off");
        EXPECT_EQ(face(wheel), c.controls == 1 ? "menu/choice_off" : "menu/choice_on");
        // AutoGear holds 0 for automatic and 1 for manual, the reverse of what the key suggests.
        EXPECT_EQ(face(automatic), c.gear == 0 ? "menu/step_on" : "menu/step_off");
        EXPECT_EQ(face(manual), c.gear == 0 ? "menu/step_off" : "menu/step_on");
    }
    EXPECT_EQ(face("Canvas/SettingsPanel/ControlsTab"), "menu/tab_on");
    EXPECT_EQ(face("Canvas/SettingsPanel/SoundTab"), "menu/tab_off");
}

TEST_F(menuManager, SoundAndMusicGoOffAndOnAtOnce) {
    MainMenuManager& m = menu(R"({"SoundSetting": 1, "MusicSetting": 1})");
    // The music source is reached through this reference, so the test stops here if it is not set.
    ASSERT_TRUE(m.so);
    AudioSource* music = m.so->bgMusic->getComponent<AudioSource>();
    AudioSource* click = m.sounds[0].get();
    const std::string soundBtn = "Canvas/SettingsPanel/SoundGroup/Sound/Toggle";
    const std::string musicBtn = "Canvas/SettingsPanel/SoundGroup/Music/Toggle";
    // Argument 1 flips sound and 2 flips music; the same call switches off and on again.
    m.SetSoundAndMusic(1);
    EXPECT_EQ(store().getInt("SoundSetting"), 0);
    EXPECT_EQ(click->volume(), 0.0f);
    EXPECT_EQ(face(soundBtn), "menu/toggle_off");
    m.SetSoundAndMusic(1);
    EXPECT_EQ(click->volume(), 1.0f);
    EXPECT_EQ(face(soundBtn), "menu/toggle_on");
    m.SetSoundAndMusic(2);
    EXPECT_EQ(store().getInt("MusicSetting"), 0);
    // Sound effects are only checked for volume, but music must also stop playing, so switching it
    // on has to start it again as well as restore its volume of 0.55.
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(music->volume(), 0.0f);
    EXPECT_EQ(face(musicBtn), "menu/toggle_off");
    m.SetSoundAndMusic(2);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FLOAT_EQ(music->volume(), 0.55f);
    EXPECT_EQ(face(musicBtn), "menu/toggle_on");
    // A value the menu does not know is left alone.
    store().setInt("SoundSetting", 5);
    // Only 0 and 1 can be flipped, so 5 must come out unchanged.
    m.SetSoundAndMusic(1);
    EXPECT_EQ(store().getInt("SoundSetting"), 5);
}

TEST_F(menuManager, TheFiveGraphicsStepsAndTheirEngineLevels) {
    MainMenuManager& m = menu(R"({"GraphicQuality": 3})");
    Device& d = game().device();
    // Steps 1 and 2 share engine level 0, and no step leads to engine level 2. The step cannot be
    // worked out from the engine level, so the step itself is what gets saved and lit.
    struct Case {
        int step, engine;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{4, 3}, Case{5, 4}}) {
        m.ManuallySetGraphicQuality(c.step);
        EXPECT_EQ(d.quality().qualityLevel(), c.engine) << c.step;
        EXPECT_EQ(store().getInt("GraphicQuality"), c.step);
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(face(m.GrahicQualityBtns[static_cast<size_t>(i - 1)]),
                      i == c.step ? "menu/step_on" : "menu/step_off");
    }
    // Both neighbours of the range 1 to 5 are ignored, leaving step 5 and its engine level 4 from
    // the last round above.
    for (int outside : {0, 6}) {
        m.ManuallySetGraphicQuality(outside);
        EXPECT_EQ(d.quality().qualityLevel(), 4);
        EXPECT_EQ(store().getInt("GraphicQuality"), 5);
        EXPECT_EQ(face(m.GrahicQualityBtns[4]), "menu/step_on");
    }
}

TEST_F(menuManager, ThePrivacyPolicyAndTheStorePageOpenThroughTheDevice) {
    MainMenuManager& m = menu();
    Device& d = game().device();
    m.PrivacyPolicy();
    m.RateUs();
    // The opener keeps the addresses in the order they were opened, and they are compared with the
    // build settings so that a changed address needs no change here.
    EXPECT_THAT(d.urlOpener().opened(),
                ElementsAre(d.buildSettings().privacyPolicyUrl, d.buildSettings().storePageUrl));
}

}  // namespace
}  // namespace rr
