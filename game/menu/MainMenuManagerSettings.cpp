// The settings panel: controls, gears, sound, music, graphics step and the two
// web pages. Every choice is stored at once; the levels read them when they load.

#include <array>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/platform/Device.h"
#include "engine/ui/Image.h"
#include "game/menu/MainMenuManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/SpecialObjects.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

// An unset reference, or an object without an Image, is skipped, so a missing button costs no more
// than its picture.
void showFace(const Ref<SceneObject>& o, const SpriteHandle& sprite) {
    if (SceneObject* p = o.get())
        if (Image* i = p->getComponent<Image>()) i->setSprite(sprite);
}

// The engine preset for each graphics step 1 to 5: steps 1 and 2 share the
// lowest preset and differ only in what the levels read from the store.
constexpr std::array<int, 5> kEngineLevelOfStep = {0, 0, 1, 3, 4};

}  // namespace

// Values 1, 2 and 3 light audioPanelBtn, qualityPanelBtn and gearPanelBtn in that order; any other
// value returns before a tab is repainted. The first two also redraw their buttons from the store,
// so the panel opens on the saved choices.
void MainMenuManager::SetSettingPanel(int a) {
    const Ref<SceneObject>* selected = nullptr;
    switch (a) {
        case 1:
            ControlesSetting();
            GearAutoManual();
            selected = &audioPanelBtn;
            break;
        case 2:
            SoundSetting();
            MusicSetting();
            selected = &qualityPanelBtn;
            break;
        case 3:
            selected = &gearPanelBtn;
            break;
        default:
            return;
    }
    // The addresses of the three members are compared, not the objects they refer to, so exactly
    // one tab gets the selected sprite.
    for (const Ref<SceneObject>* tab : {&audioPanelBtn, &qualityPanelBtn, &gearPanelBtn})
        showFace(*tab, tab == selected ? selectedSettingsSprite : unselectedSettingsSprite);
    if (a == 3) AdPrivacy(0);
}

void MainMenuManager::ChangeControlSettings(int a) {
    Store& s = store();
    // Here the argument and the stored value share their numbers: with 1 stored, pressing 1
    // returns early and pressing 2 stores 2.
    if (a == 1 || a == 2) {
        const int now = s.getInt(keys::kControlSettings);
        if (a == now) return;
        s.setInt(keys::kControlSettings, now == 1 ? 2 : 1);
        ControlesSetting();
    } else if (a == 3 || a == 4) {
        const int now = s.getInt(keys::kAutoGear);
        // Buttons 3 and 4 stand for stored 0 and 1: with 0 stored, 3 equals 0 + 3 and returns,
        // while 4 flips the store to 1.
        if (a == now + 3) return;
        s.setInt(keys::kAutoGear, now == 0 ? 1 : 0);
        GearAutoManual();
    }
}

void MainMenuManager::ControlesSetting() {
    // One flag drives both pictures, so exactly one of the pair looks selected; a stored value
    // other than 1 selects steering.
    const bool buttons = store().getInt(keys::kControlSettings) == 1;
    showFace(buttonControl, buttons ? controlsSelectedSprite : controlsDeselectedSprite);
    showFace(steeringControl, buttons ? controlsDeselectedSprite : controlsSelectedSprite);
}

void MainMenuManager::GearAutoManual() {
    const bool automatic = store().getInt(keys::kAutoGear) == 0;
    showFace(autoGearBtn, automatic ? selectedBtnSprite : deselectedRedBtnSprite);
    showFace(manualGearBtn, automatic ? deselectedRedBtnSprite : selectedBtnSprite);
}

void MainMenuManager::SetSoundAndMusic(int a) {
    Store& s = store();
    if (a == 1) {
        const int now = s.getInt(keys::kSoundSetting);
        // A stored value other than 0 or 1 is left alone, and SoundSetting ignores it too, so the
        // button keeps its picture.
        if (now == 1 || now == 0) s.setInt(keys::kSoundSetting, now == 1 ? 0 : 1);
        SoundSetting();
    } else if (a == 2) {
        const int now = s.getInt(keys::kMusicSetting);
        AudioSource* music = musicOf(so);
        // Playback starts and stops here. MusicSetting changes just the picture and the volume,
        // and must run after the store is written because it reads the value back.
        if (now == 1) {
            s.setInt(keys::kMusicSetting, 0);
            if (music) music->stop();
        } else if (now == 0) {
            s.setInt(keys::kMusicSetting, 1);
            if (music) music->play();
        }
        MusicSetting();
    }
}

void MainMenuManager::SoundSetting() {
    const int on = store().getInt(keys::kSoundSetting);
    if (on != 0 && on != 1) return;
    showFace(soundBtn, on == 1 ? btnOnSprite : btnOffSprite);
    for (const Ref<AudioSource>& source : sounds) setVolume(source, on == 1 ? 1.0f : 0.0f);
}

void MainMenuManager::MusicSetting() {
    const int on = store().getInt(keys::kMusicSetting);
    if (on != 0 && on != 1) return;
    showFace(musicBtn, on == 1 ? btnOnSprite : btnOffSprite);
    if (AudioSource* music = musicOf(so))
        music->setVolume(on == 1 ? SpecialObjects::kMusicVolume : 0.0f);
}

void MainMenuManager::ManuallySetGraphicQuality(int q) {
    // Step 4 becomes index 3, engine preset 3. The step is stored even when there is no device;
    // one outside 1 to 5 changes nothing.
    if (q >= 1 && q <= static_cast<int>(kEngineLevelOfStep.size())) {
        if (Device* d = device())
            d->quality().setQualityLevel(kEngineLevelOfStep[static_cast<size_t>(q - 1)]);
        store().setInt(keys::kGraphicQuality, q);
    }
    GBtnController();
}

void MainMenuManager::GBtnController() {
    const int stored = store().getInt(keys::kGraphicQuality);
    // Counted from 1 to match the step numbers; a stored value that matches no button leaves them
    // all unselected.
    for (size_t i = 1; i <= GrahicQualityBtns.size(); ++i)
        showFace(GrahicQualityBtns[i - 1],
                 static_cast<int>(i) == stored ? selectedBtnSprite : deselectedRedBtnSprite);
}

void MainMenuManager::PrivacyPolicy() {
    if (Device* d = device()) d->urlOpener().open(d->buildSettings().privacyPolicyUrl);
}

void MainMenuManager::RateUs() {
    if (Device* d = device()) d->urlOpener().open(d->buildSettings().storePageUrl);
}

}  // namespace rr
