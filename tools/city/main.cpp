// rr_city: cooks the city description into the prefab the driving scene places.
//
//   rr_city <city.json> <out/City.prefab.json> [cars.json]
//
// With the car catalogue the traffic drives its cars; without it, boxes.

#include <fmt/format.h>

#include <cstdio>

#include "tools/city/CityCooker.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        fmt::print(stderr, "usage: rr_city <city.json> <City.prefab.json> [cars.json]\n");
        return 2;
    }
    try {
        const rr::city::CookedCity city = rr::city::cookCityFile(argv[1], argc == 4 ? argv[3] : "");
        rr::city::writePrefab(argv[2], city);
        fmt::print("rr_city: {} objects, {} buildings, {} traffic cars\n", city.objects,
                   city.buildings, city.trafficCars);
    } catch (const std::exception& e) {
        fmt::print(stderr, "rr_city: error: {}\n", e.what());
        return 1;
    }
    return 0;
}
