#pragma once

#include <string>

#include "engine/core/SceneObject.h"

namespace rr {

// One driving level: where the player's car is placed and which scene holds
// the level itself (loaded on top of "GameScene"). Its object stays inactive
// until its level is chosen.
class LevelDataScript : public Component {
public:
    Ref<SceneObject> Spawnpoint;
    std::string SceneName;

    static void describe(TypeBuilder<LevelDataScript>& t) {
        t.field("Spawnpoint", &LevelDataScript::Spawnpoint)
            .field("SceneName", &LevelDataScript::SceneName);
    }
};

}  // namespace rr
