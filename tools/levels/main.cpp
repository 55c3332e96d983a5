// rr_levels: cooks the driving levels into their scenes and the prefab of
// level descriptors.
//
//   rr_levels <city.json> <levels.json> <out folder>
//
// writes <out>/scenes/levels/Level<N>.scene.json and
// <out>/prefabs/levels/Levels.prefab.json.

#include <fmt/format.h>

#include <cstdio>

#include "tools/levels/LevelCooker.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fmt::print(stderr, "usage: rr_levels <city.json> <levels.json> <out folder>\n");
        return 2;
    }
    try {
        const rr::levels::CookedLevels levels = rr::levels::cookLevelFiles(argv[1], argv[2]);
        rr::levels::writeLevels(argv[3], levels);
        float metres = 0;
        for (const auto& s : levels.summary) metres += s.metres;
        fmt::print("rr_levels: {} levels, {:.0f} m of routes\n", levels.scenes.size(), metres);
    } catch (const std::exception& e) {
        fmt::print(stderr, "rr_levels: error: {}\n", e.what());
        return 1;
    }
    return 0;
}
