// The introductions of tutorial, test and lane-tutorial levels: the camera
// rides the level's rig until the level script starts driving.

#include "engine/anim/Animator.h"
#include "engine/camera/FollowCamera.h"
#include "engine/path/PathFollower.h"
#include "engine/ui/Button.h"
#include "game/ads/AdsControllerScript.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/LevelScript.h"

namespace rr {

namespace {

// A plain tutorial rides the rig's animation; test levels and lane tutorials its path.
bool ridesPath(const LevelScript& level) {
    return level.test || level.splineTutorial;
}

}  // namespace

void GameplayManager::Starts() {
    LevelScript* level = ls.get();
    if (!level) return;
    FollowCamera* cam = camscript.get();
    if (cam)
        if (SceneObject* rig = level->camAnimateObj.get()) cam->attachTo(*rig);
    if (!ridesPath(*level)) {
        invoke(&GameplayManager::SetCam4Tut, 3.0f);
        invoke(&GameplayManager::ShowSkipBtn, 5.0f);
        return;
    }
    setActive(controllerPanel, false);
    // The rig's path runs towards the car; the camera looks back along it.
    if (cam) cam->object().setLocalEulerAngles({0.0f, 180.0f, 0.0f});
    if (level->splineTutorial)
        startSequence(SplineTutorialFunction());
    else
        setActive(testTutorialPanel, true);
    invoke(&GameplayManager::SetCam4Tut, 1.0f);
}

void GameplayManager::SetCam4Tut() {
    if (LevelScript* level = ls.get()) {
        if (SceneObject* rig = level->camAnimateObj.get()) {
            if (ridesPath(*level)) {
                if (PathFollower* path = rig->getComponent<PathFollower>()) path->setEnabled(true);
            } else if (Animator* anim = rig->getComponent<Animator>()) {
                anim->setEnabled(true);
            }
        }
    }
    if (AdsControllerScript* a = ads.get()) a->SetActiveBannerInt(0);
    setActive(loadingPanel, false);
}

void GameplayManager::ShowSkipBtn() {
    if (Button* b = SkipTutBtn.get()) b->object().setActive(true);
}

void GameplayManager::skipTutorial() {
    if (skipTutBool) return;  // one skip per run
    skipTutBool = true;
    setActive(testTutorialPanel, false);
    if (AdsControllerScript* a = ads.get()) a->SetActiveBannerInt(0);
    if (LevelScript* level = ls.get()) level->ReadyLevel();
    ControlsSettings();
}

Sequence GameplayManager::SplineTutorialFunction() {
    co_await waitSeconds(3.0f);
    setActive(busCycleTutPanel, true);
    co_await waitSeconds(4.0f);
    if (Button* b = skipBusCycleLvlTutBtn.get()) {
        b->object().setActive(true);
        if (SceneObject* inner = b->object().child(0))
            if (SceneObject* first = inner->child(0)) first->setActive(true);
    }
    co_await waitSeconds(13.0f);
    if (LevelScript* level = ls.get()) level->ReadyLevel();
}

}  // namespace rr
