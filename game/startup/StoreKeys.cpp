/*
 * Builds the text keys for a car's ownership and modifications. The strings are the stored format,
 * so changing a word here would cut existing saves off from their values.
 */
#include "game/startup/StoreKeys.h"

#include <stdexcept>

namespace rr::keys {

std::string_view familyWord(ModFamily family) {
    switch (family) {
        case ModFamily::BodyColor:
            return "bodycolor";
        case ModFamily::WindowColor:
            return "windowcolor";
        case ModFamily::RimColor:
            return "rimcolor";
        case ModFamily::SpoilerColor:
            return "spoilercolor";
        case ModFamily::CamberSetting:
            return "cambersetting";
        case ModFamily::SuspensionSetting:
            return "suspensionsetting";
    }
    // Reached only by a value outside the cases above, such as one cast from an integer.
    return "bodycolor";
}

namespace {
// Indexes are never negative in the store's keys: "vehicle-1" would be a key
// nothing else can ever read back.
std::string number(int n) {
    if (n < 0) throw std::out_of_range("store keys take indexes from 0, not " + std::to_string(n));
    return std::to_string(n);
}
}  // namespace

std::string vehicleOwned(int car) {
    return "vehicle" + number(car);
}

std::string vehicleMod(int car, ModFamily family) {
    return "vehicle" + number(car) + std::string(familyWord(family));
}

// Car 3, RimColor, option 2 gives "vehicle3rimcolor2". The word between the numbers keeps car 1
// with option 12 apart from car 11 with option 2.
std::string vehicleModOwned(int car, ModFamily family, int option) {
    return vehicleMod(car, family) + number(option);
}

}  // namespace rr::keys
