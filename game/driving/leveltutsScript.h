#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class Animator;
class GameplayManager;

// A tutorial panel's animation switch and its skip control.
class leveltutsScript : public Component {
public:
    Ref<Animator> panelanim;
    Ref<GameplayManager> GM;

    void start() override;
    void activatepanel();
    void deactivatePanel();
    void CalledskipTutorial();

    static void describe(TypeBuilder<leveltutsScript>& t);
};

}  // namespace rr
