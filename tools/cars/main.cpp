// rr_cars: cooks the car catalogue into the cars' meshes and prefabs.
//
//   rr_cars <cars.json> <cooked folder>

#include <fmt/format.h>

#include <cstdio>

#include "tools/cars/CarCooker.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: rr_cars <cars.json> <cooked folder>\n");
        return 2;
    }
    try {
        const rr::cars::Catalogue catalogue = rr::cars::readCatalogueFile(argv[1]);
        const int files = rr::cars::writeCooked(catalogue, argv[2]);
        fmt::print("rr_cars: {} cars, {} files\n", catalogue.cars.size(), files);
    } catch (const std::exception& e) {
        fmt::print(stderr, "rr_cars: error: {}\n", e.what());
        return 1;
    }
    return 0;
}
