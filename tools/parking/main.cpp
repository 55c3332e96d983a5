// rr_parking: cooks the parking levels into their scenes and the prefab of
// level descriptors.
//
//   rr_parking <levels.json> <out folder> [cars.json]
//
// With the car catalogue the parked cars are still copies of its cars;
// without it, plain boxes.
//
// writes <out>/scenes/parking/Level<N>.scene.json and
// <out>/prefabs/parking/ParkingLevels.prefab.json.

#include <fmt/format.h>

#include <cstdio>

#include "tools/parking/ParkingCooker.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        fmt::print(stderr, "usage: rr_parking <levels.json> <out folder> [cars.json]\n");
        return 2;
    }
    try {
        const rr::parking::CookedParkingLevels levels =
            rr::parking::cookParkingLevelFile(argv[1], argc == 4 ? argv[3] : "");
        rr::parking::writeParkingLevels(argv[2], levels);
        float metres = 0;
        for (const auto& s : levels.summary) metres += s.metres;
        fmt::print("rr_parking: {} parking levels, {:.0f} m of legs\n", levels.scenes.size(), metres);
    } catch (const std::exception& e) {
        fmt::print(stderr, "rr_parking: error: {}\n", e.what());
        return 1;
    }
    return 0;
}
