#pragma once

// The script step that loads the driving scene with the test track
// ("levels/DrivingTest1", far east of the city) as level 1: the track holds
// one zone of every rule kind at known places.

#include <string>

namespace rr::test {

inline const std::string kLoadTestTrack = R"({"do": "loadScene", "scene": "GameScene", "set": {
    "Levels/Level1#LevelDataScript.SceneName": "levels/DrivingTest1",
    "Levels/Level1#LevelDataScript.Spawnpoint": "DevLevels/TestTrack/Spawnpoint"}})";

}  // namespace rr::test
