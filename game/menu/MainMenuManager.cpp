/*
 * Runs the menu from scene start to the loading of a level: it builds the level buttons, leads
 * through the mode, level and garage panels, and picks the scene that fits the mode. Progress is
 * kept in the store as one lock level per mode, and the buttons are redrawn from it. The chosen
 * mode is held twice, in modeNo and under kMode, and the two must change together because
 * SelectLevel and LevelUnlocked read the stored one while LoadScene reads modeNo. The level lists
 * have to be built before a refresh, which takes the number of levels from them.
 */
#include "game/menu/MainMenuManager.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/driving/LevelDataScript.h"
#include "game/menu/NotificationScript.h"
#include "game/startup/SavedGame.h"
#include "game/startup/SpecialObjects.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

// LoadScene looks these names up in the build, so they must match the scene names there exactly.
constexpr const char* kDrivingScene = "GameScene";
constexpr const char* kParkingScene = "ParkingScene";

// Null goes in and null comes out, so a lookup such as a button's child can be passed straight in.
Image* imageOf(SceneObject* o) {
    return o ? o->getComponent<Image>() : nullptr;
}

void setChildActive(SceneObject* o, size_t index, bool on) {
    if (SceneObject* c = o ? o->child(index) : nullptr) c->setActive(on);
}

// The descriptors under a level set, in order; the first is entry 0.
std::vector<LevelDataScript*> descriptorsOf(const Ref<SceneObject>& set) {
    // Children without a descriptor are skipped, so an index here counts descriptors and not child
    // positions. A null set gives an empty list.
    std::vector<LevelDataScript*> out;
    if (SceneObject* s = set.get())
        for (const auto& c : s->children())
            if (LevelDataScript* d = c->getComponent<LevelDataScript>()) out.push_back(d);
    return out;
}

}  // namespace

Store& MainMenuManager::store() const {
    return savedGame(*this);
}

Device* MainMenuManager::device() const {
    return world().service<Device>();
}

// ---- scene start ----

void MainMenuManager::start() {
    buildLevelLists();
    AtAwake();
    SetActiveBannerInt(0);
    RequestInterstitial();
    // This puts the loading panel up and switches the banner to 1; the delayed LoadingPanel call
    // at the end of start takes the panel down again and reveals the menu.
    SetLoadingScreen();
    store().setInt(keys::kGarageCamPos, 0);
    showCoins();
    GBtnController();
    reverce2GaragePointBool = false;
    reverce2MMPointBool = false;
    SetAllVehiclesFalse();
    SpawnVehicle();
    // AtAwake has already cleared the stored mode; this also clears modeNo, so both copies begin
    // at 0.
    SetModeNoZero();
    // A level leaves the busy indicator on for the scene change.
    if (Device* d = device()) d->busyIndicator().stop();
    invoke(&MainMenuManager::LoadingPanel, kLoadingPanelSeconds);
}

void MainMenuManager::AtAwake() {
    world().setTimeScale(1.0f);
    if (Device* d = device()) d->screen().rotateInLandscape();
    for (const Ref<SceneObject>& panel : shutDownPanelsAtStart) setActive(panel, false);
    so = Ref<SpecialObjects>(world().findObjectOfType<SpecialObjects>());
    store().setInt(keys::kMode, 0);
    SoundSetting();
}

// The stored balance is polled, and the label's string is rebuilt only when it differs from
// shownCoins_. Banner upkeep runs on every fifth frame, garage upkeep on each one.
void MainMenuManager::update() {
    // The balance can change under the menu (a reward, a script); keep the label true.
    if (store().getInt(keys::kTotalPoints) != shownCoins_) showCoins();
    // The banner upkeep comes before the reward polling of the same frame.
    if (time().frameCount % 5 == 0) bannerUpkeep();
    garageUpkeep();
}

void MainMenuManager::showCoins() {
    // Remembered even when there is no label, otherwise update would come back here each frame.
    shownCoins_ = store().getInt(keys::kTotalPoints);
    if (Text* t = MM_points.get()) t->text = std::to_string(shownCoins_);
}

void MainMenuManager::SetModeNoZero() {
    modeNo = 0;
    store().setInt(keys::kMode, 0);
}

// ---- level lists ----

void MainMenuManager::buildLevelLists() {
    // The members are references, so filling btns fills the manager's own vectors. The empty Ref
    // given for driving is a temporary, kept alive as long as the array because it is bound
    // through brace initialisation; a constructor on this struct would end that.
    struct ListToBuild {
        std::vector<Ref<SceneObject>>& btns;
        const Ref<SceneObject>& set;
        const Ref<SceneObject>& templ;
        const Ref<SceneObject>& grid;
        const Ref<SceneObject>& emptyLabel;
        int mode;
    };
    // Parking and steering share one level set and one button template, so they get equally many
    // levels, but each has its own grid, button list and stored progress.
    const ListToBuild lists[] = {
        {drivingLevelsLockBtns, drivingLevelSet, drivingLevelBtnTemplate, drivingLevelGrid,
         Ref<SceneObject>(), 1},
        {parkingLevelsLockBtns, parkingLevelSet, parkingLevelBtnTemplate, parkingLevelGrid,
         parkingNoLevels, 2},
        {steeringLevelsLockBtns, parkingLevelSet, parkingLevelBtnTemplate, steeringLevelGrid,
         steeringNoLevels, 3},
    };
    for (const ListToBuild& l : lists) {
        // Entry 0 is not a playable level, so 13 descriptors give 12 levels. The max keeps an
        // empty set at 0 instead of letting the unsigned subtraction wrap around.
        const size_t levels = std::max<size_t>(descriptorsOf(l.set).size(), 1) - 1;
        // A list that already has entries is kept as it is, and no buttons are created for it.
        if (l.btns.empty()) {
            SceneObject* templ = l.templ.get();
            SceneObject* grid = l.grid.get();
            if (templ && grid) {
                l.btns.emplace_back();  // entry 0 stands for no level
                for (size_t j = 1; j <= levels; ++j) {
                    SceneObject& btn = world().instantiate(*templ, grid);
                    btn.setName("Level" + std::to_string(j));
                    btn.setActive(true);
                    if (SceneObject* label = btn.child(0))
                        if (Text* t = label->getComponent<Text>()) t->text = std::to_string(j);
                    if (Button* b = btn.getComponent<Button>()) {
                        // Handlers the copy may carry from its template are dropped, so a click
                        // runs just the two added below: one stores the level, the other moves on
                        // to the garage. They are bound by name, so renaming either method means
                        // changing its string too.
                        b->clearHandlers();
                        b->addHandler(*this, "SelectLevel", static_cast<int32_t>(j));
                        b->addHandler(*this, "OpenLevelGarage");
                    }
                    // The first locked level's marker offers it for a rewarded ad.
                    if (SceneObject* marker = btn.child(l.mode == 1 ? 3 : 2))
                        if (Button* b = marker->getComponent<Button>()) {
                            b->clearHandlers();
                            b->addHandler(*this, "AdDecisionPanel", int32_t{2});
                        }
                    l.btns.emplace_back(&btn);
                }
            }
        }
        // A size of 1 means entry 0 alone, which is still a list without levels.
        setActive(l.emptyLabel, l.btns.size() <= 1);
    }
}

// Redraws a whole list from one number. With six levels and a lock level of 4, buttons 1 to 3 look
// unlocked, 4 is the current one and takes the focus, 5 and 6 are locked and not clickable, and 5
// carries the marker. With a lock level of 6 no marker is shown.
void MainMenuManager::refreshLevelBtns(const std::vector<Ref<SceneObject>>& btns, int lockLevel,
                                       bool driving) {
    const size_t n = btns.size();
    // Driving buttons have their tint image at child 2, so their marker sits at child 3.
    // buildLevelLists uses the same positions when it wires the marker, and the two must agree.
    const size_t markerChild = driving ? 3 : 2;
    for (size_t j = 1; j < n; ++j) {
        SceneObject* btn = btns[j].get();
        if (!btn) continue;
        // The index is made signed for the comparison; left unsigned, a negative lock level would
        // turn into a huge number and unlock everything.
        const bool locked = static_cast<int64_t>(j) > lockLevel;
        if (Button* b = btn->getComponent<Button>()) {
            b->interactable = !locked;
            // Keys and controllers start on the level to play next.
            b->focusFirst = static_cast<int64_t>(j) == lockLevel;
        }
        if (Image* face = imageOf(btn)) {
            if (locked)
                face->setSprite(lockLvlSprite);
            else
                face->setSprite(static_cast<int64_t>(j) == lockLevel ? currentLvlSprite
                                                                     : unlockLvlSprite);
        }
        if (driving)
            if (Image* tint = imageOf(btn->child(2)))
                tint->color = locked ? lvlBtnLock : lvlBtnUnlock;
        // Cleared on every button first, so a marker from an earlier refresh does not stay behind
        // when the lock level moves on.
        setChildActive(btn, markerChild, false);
    }
    // The first locked level carries the marker; a stored value past the list
    // (or below 1) has no such level.
    if (lockLevel >= 0 && static_cast<size_t>(lockLevel) + 1 < n)
        setChildActive(btns[static_cast<size_t>(lockLevel) + 1].get(), markerChild, true);
}

void MainMenuManager::SetDrivingLevelLockBtns() {
    refreshLevelBtns(drivingLevelsLockBtns, store().getInt(keys::kDrivingLockLevels), true);
}

void MainMenuManager::SetParkingLevelLockBtns() {
    refreshLevelBtns(parkingLevelsLockBtns, store().getInt(keys::kParkingLockLevels), false);
}

void MainMenuManager::SetSteeringLevelLockBtns() {
    refreshLevelBtns(steeringLevelsLockBtns, store().getInt(keys::kSteeringLockLevels), false);
}

// ---- modes ----

void MainMenuManager::refreshModeBtn(SceneObject* btn, SceneObject* lockIcon, int open,
                                     const SpriteHandle& openSprite,
                                     const SpriteHandle& lockSprite) {
    // A stored flag other than 0 or 1 leaves the button and its icon as they were.
    if (open != 0 && open != 1) return;
    if (Image* face = imageOf(btn)) face->setSprite(open == 1 ? openSprite : lockSprite);
    if (lockIcon) lockIcon->setActive(open == 0);
}

void MainMenuManager::OpenMode() {
    Store& s = store();
    // Progress is added up across all three modes, in 64 bits so that large stored values cannot
    // overflow. Lock levels of 5, 4 and 3 make 12, which opens mode 2; mode 3 needs at least 21. A
    // flag only goes from 0 to 1 here, so a mode stays open even if the sum drops later.
    const int64_t sum = int64_t{s.getInt(keys::kDrivingLockLevels)} +
                        s.getInt(keys::kParkingLockLevels) + s.getInt(keys::kSteeringLockLevels);
    if (s.getInt(keys::kMode2) == 0 && sum > 11) s.setInt(keys::kMode2, 1);
    if (s.getInt(keys::kMode3) == 0 && sum > 20) s.setInt(keys::kMode3, 1);
    refreshModeBtn(parkingModeBtn.get(), parkingModeLockIcon.get(), s.getInt(keys::kMode2),
                   parkingModeOpenSprite, parkingModeLockSprite);
    refreshModeBtn(steeringModeBtn.get(), steeringModeLockIcon.get(), s.getInt(keys::kMode3),
                   steeringModeOpenSprite, steeringModeLockSprite);
}

void MainMenuManager::openModePanel(int mode, const Ref<SceneObject>& panel) {
    setActive(modeSelectionPanel, false);
    setActive(panel, true);
    store().setInt(keys::kMode, mode);
    modeNo = mode;
    if (mode == 1) SetDrivingLevelLockBtns();
    if (mode == 2) SetParkingLevelLockBtns();
    if (mode == 3) SetSteeringLevelLockBtns();
}

// Mode 1 is open from the start, while 2 and 3 need their stored flag to be exactly 1. A refused
// choice shows a notice and leaves the panels and the current mode untouched.
void MainMenuManager::SelectMode(int no) {
    switch (no) {
        case 1:
            openModePanel(1, drivingModePanel);
            break;
        case 2:
            if (store().getInt(keys::kMode2) == 1)
                openModePanel(2, parkingModePanel);
            else
                notify(kParkingLockedText);
            break;
        case 3:
            if (store().getInt(keys::kMode3) == 1)
                openModePanel(3, steeringModePanel);
            else
                notify(kSteeringLockedText);
            break;
        default:
            break;
    }
}

// Works on the mode in the store, not on modeNo. With kMode at 0 no lock level changes, but the
// mode flags are still checked against the sum.
void MainMenuManager::LevelUnlocked() {
    Store& s = store();
    // Past a mode's last level there is nothing to unlock: the value stays at
    // the number of levels, so it never claims levels that do not exist.
    auto unlockNext = [&s](std::string_view key, const std::vector<Ref<SceneObject>>& btns) {
        const int32_t levels = static_cast<int32_t>(std::max<size_t>(btns.size(), 1) - 1);
        const int32_t now = s.getInt(key);
        // With 12 levels, 11 becomes 12 and 12 stays. An empty list gives no level count to cap
        // against, so the value is then raised without a limit.
        if (btns.empty() || now < levels) s.setInt(key, now + 1);
    };
    switch (s.getInt(keys::kMode)) {
        case 1:
            unlockNext(keys::kDrivingLockLevels, drivingLevelsLockBtns);
            SetDrivingLevelLockBtns();
            break;
        case 2:
            unlockNext(keys::kParkingLockLevels, parkingLevelsLockBtns);
            SetParkingLevelLockBtns();
            break;
        case 3:
            unlockNext(keys::kSteeringLockLevels, steeringLevelsLockBtns);
            SetSteeringLevelLockBtns();
            break;
        default:
            break;
    }
    // The thresholds repeat those in OpenMode and must stay equal to them. Only the flags are
    // written here; the mode buttons are redrawn by OpenMode.
    const int64_t sum = int64_t{s.getInt(keys::kDrivingLockLevels)} +
                        s.getInt(keys::kParkingLockLevels) + s.getInt(keys::kSteeringLockLevels);
    if (s.getInt(keys::kMode2) == 0 && sum > 11) s.setInt(keys::kMode2, 1);
    if (s.getInt(keys::kMode3) == 0 && sum > 20) s.setInt(keys::kMode3, 1);
}

void MainMenuManager::SelectLevel(int no) {
    std::string_view current;
    std::string_view lock;
    switch (store().getInt(keys::kMode)) {
        case 1:
            current = keys::kCurrentLevel;
            lock = keys::kDrivingLockLevels;
            break;
        case 2:
            current = keys::kCurrentParkingLevel;
            lock = keys::kParkingLockLevels;
            break;
        case 3:
            current = keys::kCurrentSteeringLevel;
            lock = keys::kSteeringLockLevels;
            break;
        default:
            return;
    }
    // The lock level itself is playable: at 4, level 4 is stored, while 5 is only logged and the
    // earlier choice stays in place.
    if (store().getInt(lock) >= no)
        store().setInt(current, no);
    else
        logInfo("Level {} is Locked", no);
}

void MainMenuManager::OpenLevelGarage() {
    // All three panels are closed, so the method need not know which mode the player came from.
    setActive(drivingModePanel, false);
    setActive(parkingModePanel, false);
    setActive(steeringModePanel, false);
    setActive(garagePanel, true);
    CamRotationAndSmoothFollow(0);
    OpenGarage();
}

// ---- starting a level ----

int MainMenuManager::loadingScreenIndex() const {
    return storedIndex(store(), keys::kLoadingScreen, loadingScreens.size(), "MainMenuManager");
}

// The connection check has to run before internetAvailable is read. Offline, or without an ad
// break script, the level loads at once; otherwise the ad break shows first and ShowInterstitial
// follows after kAdBreakSeconds.
void MainMenuManager::StartLevel() {
    if (Device* d = device()) d->busyIndicator().start();
    SetLoadingSceneSprite();
    InternetReachable();
    if (!internetAvailable || !adBreakScript) {
        LoadScene();
        return;
    }
    showAdBreak();
    invoke(&MainMenuManager::ShowInterstitial, kAdBreakSeconds);
}

void MainMenuManager::SetLoadingSceneSprite() {
    const int now = store().getInt(keys::kLoadingScreen);
    const int count = static_cast<int>(loadingScreens.size());
    // Steps to the next picture and wraps: with four pictures, 2 becomes 3 and 3 becomes 0. A
    // negative or too large stored value, or an empty list, also gives 0.
    store().setInt(keys::kLoadingScreen, now < count - 1 && now >= 0 ? now + 1 : 0);
    SetLoadingScreen();
}

void MainMenuManager::SetLoadingScreen() {
    SceneObject* panel = loadingPanel.get();
    // The index is asked for only when there is a picture to choose; without one the panel is
    // still shown as it is.
    if (panel && !loadingScreens.empty())
        if (Image* picture = imageOf(panel->child(0)))
            picture->setSprite(loadingScreens[static_cast<size_t>(loadingScreenIndex())]);
    if (panel) panel->setActive(true);
    SetActiveBannerInt(1);
}

void MainMenuManager::LoadingPanel() {
    setActive(loadingPanel, false);
    setActive(mainMenuPanel, true);
    SetActiveBannerInt(2);
}

void MainMenuManager::LoadScene() {
    // Modes 2 and 3 share the parking scene, and the stored mode is what still tells them apart.
    const char* scene = modeNo == 1                    ? kDrivingScene
                        : (modeNo == 2 || modeNo == 3) ? kParkingScene
                                                       : nullptr;
    if (!scene) return;
    SceneSource* scenes = world().sceneSource();
    if (!scenes || scenes->buildIndexOf(scene) < 0) {
        // A build without the mode's scene keeps the player in the menu.
        logWarning("MainMenuManager: mode {} chosen, but this build has no \"{}\" scene", modeNo,
                   scene);
        // Undoes what StartLevel switched on, so that the notice is not left behind a loading
        // screen.
        setActive(loadingPanel, false);
        if (Device* d = device()) d->busyIndicator().stop();
        notify("This mode is not in this build yet");
        return;
    }
    world().loadScene(scene);
}

// ---- notifications ----

void MainMenuManager::SetNotifyPanel() {
    SceneObject* panel = notifyPanel.get();
    if (!panel) return;
    // A panel that is already showing is switched off first, so that a second message activates it
    // anew instead of changing nothing.
    if (panel->activeSelf()) panel->setActive(false);
    panel->setActive(true);
}

void MainMenuManager::notify(const std::string& message) {
    // The panel is activated before the text is written, so the message goes to a panel that is
    // already on.
    SetNotifyPanel();
    writeNotification(notifyPanel.get(), message);
}

void MainMenuManager::NoInternet() {
    notify(kNoInternetText);
}

void MainMenuManager::QuitGame() {
    if (Device* d = device()) d->requestQuit();
}

}  // namespace rr
